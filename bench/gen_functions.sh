#!/usr/bin/env bash
# Writes the same program of N functions in this language and in Lua
# (functions.vrl and functions.lua in DIR), for timing parse and compile.
# SHAPE "small" (the default) gives each function a local, an if and a call;
# "empty" gives empty bodies, the shape whose 10,000 functions fit in the
# syntax tree's 32767 nodes.
#
#   gen_functions.sh N DIR [small|empty]
set -euo pipefail
N=$1; DIR=$2; SHAPE=${3:-small}
if [ "$SHAPE" = empty ]; then
  awk -v n="$N" 'BEGIN { for (i = 0; i < n; i++) printf "function f%d() {\n}\n", i }' >"$DIR/functions.vrl"
  awk -v n="$N" 'BEGIN { for (i = 0; i < n; i++) printf "function f%d()\nend\n", i }' >"$DIR/functions.lua"
  exit 0
fi
awk -v n="$N" 'BEGIN {
  for (i = 0; i < n; i++) {
    printf "function f%d(a, b) {\n    var c = a * %d + b;\n    if (c > 10) {\n        return c - 1;\n    }\n    return c + f%d(b, a);\n}\n", i, i, (i + 1) % n
  }
}' >"$DIR/functions.vrl"
awk -v n="$N" 'BEGIN {
  for (i = 0; i < n; i++) {
    printf "function f%d(a, b)\n    local c = a * %d + b\n    if c > 10 then\n        return c - 1\n    end\n    return c + f%d(b, a)\nend\n", i, i, (i + 1) % n
  }
}' >"$DIR/functions.lua"
