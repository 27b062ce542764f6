#!/usr/bin/env bash
# Runs the File programs of a folder through the script runner in a scratch
# folder of their own, so that what they write never lands in the sources.
set -euo pipefail
RUNNER=$1 VORLA=$2 SOURCES=$3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp "$SOURCES"/*.vrl "$WORK"
"$RUNNER" "$VORLA" "$WORK"
