#!/usr/bin/env bash
# Installs what is missing, builds, and starts the demo game. Without a
# display it plays the demo for a few seconds under a virtual X server,
# saves a screenshot and says where it is.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j"$(nproc)"
exec engine/run-demo.sh build/release
