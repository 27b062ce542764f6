#!/usr/bin/env bash
# Installs the project into a scratch prefix, builds a small host against the
# installed CMake package and the pkg-config file, and runs both builds.
set -euo pipefail
SOURCE=$1; BUILD=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cmake --install "$BUILD" --prefix "$WORK/prefix" >/dev/null
test -x "$WORK/prefix/bin/vorla"
cmake -S "$SOURCE/tests/install" -B "$WORK/host" -DCMAKE_PREFIX_PATH="$WORK/prefix" >/dev/null
cmake --build "$WORK/host" >/dev/null
LD_LIBRARY_PATH="$WORK/prefix/lib" "$WORK/host/host" | grep -qx "twice 21 = 42"
PKG_CONFIG_PATH="$WORK/prefix/lib/pkgconfig" c++ "$SOURCE/tests/install/host.cpp" -o "$WORK/host-pc" \
  $(PKG_CONFIG_PATH="$WORK/prefix/lib/pkgconfig" pkg-config --cflags --libs vorla)
LD_LIBRARY_PATH="$WORK/prefix/lib" "$WORK/host-pc" | grep -qx "twice 21 = 42"
echo "installed package works"
