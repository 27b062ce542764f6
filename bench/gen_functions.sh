#!/usr/bin/env bash
# Writes the same program of N small functions in this language and in Lua
# (functions.vrl and functions.lua in DIR), for timing parse and compile.
set -euo pipefail
N=$1; DIR=$2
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
