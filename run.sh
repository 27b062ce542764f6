#!/usr/bin/env bash
# Installs what is missing, builds, and runs the project's main job.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j"$(nproc)"
build/release/tools/vorla --check examples/hello.vrl && echo "examples/hello.vrl: no syntax errors"
build/release/tools/vorla examples/hello.vrl
