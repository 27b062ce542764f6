#!/usr/bin/env bash
# Builds every ```cpp block of a Markdown document as a host program against
# the library of a build folder, runs it, and compares its standard output
# with the "// expect: TEXT" comments of the block.
#
#   check_cpp_examples.sh DOCUMENT.md SOURCE_DIR LIBRARY_DIR [EXTRA_FLAGS...]
set -euo pipefail
DOC=$1; SOURCE=$(realpath "$2"); LIBDIR=$(realpath "$3"); shift 3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
awk -v dir="$WORK" '
  /^```cpp$/ { n++; file = sprintf("%s/example_%d.cpp", dir, n); inblock = 1; next }
  /^```$/ && inblock { inblock = 0; close(file); next }
  inblock { print > file }' "$DOC"
failed=0; count=0
for example in "$WORK"/example_*.cpp; do
  [ -e "$example" ] || continue
  count=$((count + 1))
  name=$(basename "$example" .cpp)
  if ! c++ -std=c++17 -Wall -Wextra "$@" -I"$SOURCE" "$example" -o "$WORK/$name" -L"$LIBDIR" -lvorla \
       -Wl,-rpath,"$LIBDIR" 2>"$WORK/$name.log"; then
    echo "FAIL $name: does not build"; cat "$WORK/$name.log"; failed=1; continue
  fi
  sed -n 's|.*// expect: \{0,1\}||p' "$example" >"$WORK/$name.expected"
  if ! (cd "$WORK" && "./$name") >"$WORK/$name.out" 2>"$WORK/$name.err"; then
    echo "FAIL $name: exit status"; cat "$WORK/$name.err"; failed=1; continue
  fi
  if ! diff -u "$WORK/$name.expected" "$WORK/$name.out"; then echo "FAIL $name: output"; failed=1; fi
done
echo "$count C++ examples checked"
exit "$failed"
