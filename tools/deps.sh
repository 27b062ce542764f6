#!/usr/bin/env bash
# Installs the build and test dependencies that are missing (Debian/Ubuntu).
set -euo pipefail

PACKAGES=(build-essential cmake pkg-config libgtest-dev libbenchmark-dev clang libclang-rt-14-dev valgrind
          libsdl2-dev libsdl2-image-dev libvorbis-dev nlohmann-json3-dev xvfb xdotool x11-apps python3 bc
          libedit-dev gnuplot-nox evilwm time lua5.4)

missing=()
for package in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
