#!/usr/bin/env bash
# The runner's options and exit statuses, as a user meets them.
set -uo pipefail
VORLA=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
failed=0
# A pattern matches a line of the file; "-" stands for an empty file.
matches() {
  if [ "$1" = "-" ]; then [ ! -s "$2" ]; else grep -qE -- "$1" "$2"; fi
}
# expect STATUS STDOUT-PATTERN STDERR-PATTERN -- ARGS...
expect() {
  local status=$1 out=$2 err=$3; shift 4
  "$VORLA" "$@" >out.txt 2>err.txt
  local got=$?
  if [ "$got" -ne "$status" ] || ! matches "$out" out.txt || ! matches "$err" err.txt; then
    echo "FAIL vorla $*: status $got (expected $status)"; echo "stdout:"; cat out.txt; echo "stderr:"; cat err.txt
    failed=1
  fi
}
printf 'var a = 1;\nprint("a=" + a);\n' >good.vrl
printf 'var a = 1;\nvar = 2;\n' >bad.vrl
printf 'var v = [];\nv[2] = 1;\n' >fails.vrl
expect 0 '^a=1$' - -- good.vrl
expect 0 - - -- --check good.vrl
expect 0 - - -- --compile good.vrl
expect 1 - '^\[bad\.vrl:2\] ' -- --check bad.vrl
expect 1 - '^\[fails\.vrl:2\] ' -- fails.vrl
expect 0 'Code for function' - -- --listing good.vrl
expect 0 '^7$' - -- -e 'print("" + (3 + 4));'
expect 0 '^7$' - -- --no-fast-forms -e 'print("" + (3 + 4));'
# The imports of -e text start at the working directory.
mkdir lib && printf 'function twice(x) { return 2 * x; }\n' >lib/twice.vrl
expect 0 '^8$' - -- -e 'import "lib/twice.vrl"; print("" + twice(4));'
# A failure the log reports is an entry of the error store too, which the
# runner prints.
expect 1 - "^\\[host\\] I can't open file \"missing.vrl\"$" -- missing.vrl
expect 0 'usage: vorla FILE' - -- --help
# What the source itself holds: a NUL byte and a block comment never closed are
# errors at their line; a UTF-8 byte-order mark is skipped; "/*" in a text or
# a line comment opens nothing.
printf 'print("a");\nprint("b");\0print("c");\n' >nul.vrl
expect 1 - '^\[nul\.vrl:2\] NUL byte in source$' -- nul.vrl
printf 'print("a");\n/* open\nprint("b");\n' >comment.vrl
expect 1 - '^\[comment\.vrl:2\] Comment "/\*" opened here is never closed$' -- comment.vrl
printf '\xEF\xBB\xBFvar x = 1;\nprint("x=" + x);\n' >bom.vrl
expect 0 '^x=1$' - -- bom.vrl
printf 'print("/* in a text");\n// a line comment /*\n/* closed */ print("ok");\n' >notcomments.vrl
expect 0 '^ok$' - -- notcomments.vrl
# An integer literal needing more than 32 bits is refused at its line.
for literal in 4294967296 99999999999999999999 0x100000000 111111111111111111111111111111111b; do
  printf 'var a = 1;\nprint("" + %s);\n' "$literal" >range.vrl
  expect 1 - '^\[range\.vrl:2\] Number literal out of range$' -- range.vrl
done
expect 1 - 'unknown option --bogus' -- --bogus x
expect 1 - 'needs one argument' -- -e
expect 1 - 'extra arguments after --check' -- --check good.vrl more
expect 0 '^vorla [0-9]+\.[0-9]+\.[0-9]+$' - -- --version
# The source of -e is named -e, its messages are whole, and a run past
# --timeout is interrupted at its line.
expect 1 - '^\[-e:1\] Expected .;. at expression starting "print\(1\)"$' -- -e 'print(1)'
expect 1 - '^\[-e:1\] Expected .;. at expression starting "a_rather_long_name \+ another_long_name \+\.\.\."$' \
  -- -e 'var a_rather_long_name; var another_long_name; a_rather_long_name + another_long_name + 1'
expect 1 - '^\[-e:1\] Not closed parenthesis starting "\(1 \+ 2"$' -- -e 'var a = (1 + 2;'
printf 'var i = 0;\nwhile (true) {\n    i++;\n}\n' >endless.vrl
expect 1 - '^\[endless\.vrl:[23]\] Execution interrupted$' -- --timeout 0.2 endless.vrl
expect 0 '^a=1$' - -- --timeout 5 good.vrl
expect 1 - 'needs a number of seconds' -- --timeout soon good.vrl
# args(): the texts after the script, for each form of run; a script's own
# "args" (a variable, a function with the same argument count) wins.
printf 'var a = args();\nprint("" + a.size() + ":" + a[0] + "," + a[1]);\n' >args.vrl
expect 0 '^2:x,y z$' - -- args.vrl x 'y z'
expect 0 '^0$' - -- -e 'print("" + args().size());'
expect 0 '^1:-e' - -- -e 'var a = args(); print("" + a.size() + ":" + a[0]);' -e
for own in 'var args = 7; print("" + args);' 'function args() { return 7; } print("" + args());' \
           'function f() { return args; } var args = 7; print("" + f());'; do
  expect 0 '^7$' - -- -e "$own" x
done
# Standard output is the script's own: the library's messages go to standard
# error, each a whole line, and linking a nested function prints nothing.
# only STATUS STDOUT STDERR-PATTERN -- ARGS...: STDOUT is all of standard output.
only() {
  local status=$1 out=$2 err=$3; shift 4
  "$VORLA" "$@" >out.txt 2>err.txt
  local got=$?
  if [ "$got" -ne "$status" ] || [ "$(cat out.txt)" != "$out" ] || ! matches "$err" err.txt; then
    echo "FAIL vorla $*: status $got (expected $status)"; echo "stdout:"; cat out.txt; echo "stderr:"; cat err.txt
    failed=1
  fi
}
only 0 'x=undefined' '^pop\(\): error stack already empty$' -- -e 'var v = []; v.pop(); var x; print("x=" + x);'
only 0 'done' '^Delete: expected scriptvar var! \(internal error\)$' -- -e 'var a = 1; delete a; print("done");'
only 0 'r1' - -- -e 'function outer() { function inner() { return 1; } return inner(); } print("r" + outer());'
only 1 '' '^\[host\] class "A" doesn.t exist!$' -- -e 'class A : A { };'
# Standard input: "-" and no arguments at all read the script from it, named
# stdin in messages; standard output holds only what the script prints.
stdin_run() {
  local status=$1 out=$2 err=$3 input=$4; shift 5
  printf '%b' "$input" | "$VORLA" "$@" >out.txt 2>err.txt
  local got=$?
  if [ "$got" -ne "$status" ] || [ "$(cat out.txt)" != "$out" ] || ! matches "$err" err.txt; then
    echo "FAIL vorla $* <<< $input: status $got (expected $status)"; echo "stdout:"; cat out.txt; echo "stderr:"; cat err.txt
    failed=1
  fi
}
stdin_run 0 'in 2 b' - 'print("in " + args().size() + " " + args()[1]);' -- - a b
stdin_run 0 'in' - 'print("in");' --
stdin_run 1 'one' '^\[stdin:2\] Index vector out of bounds' 'print("one");\nvar v = []; v[1] = 2;\nprint("two");' -- -
stdin_run 1 '' '^\[stdin:1\] ' 'var = 1;' --
stdin_run 0 '' - '' --
# A program far beyond 32767 syntax-tree nodes, lines and classes: 3,000
# units of 12 lines, each a class with a constructor and a method, and a
# function that makes an object of it and calls the method in a loop. Each
# unit adds 6 * (1 + K), 3N(N + 1) in all; a failure on the last line names
# the line past 32767.
units=3000
awk -v n=$units 'BEGIN { print "var total = 0;"; for (k = 0; k < n; k++) {
  printf "class K%d {\n    var v;\n    function K%d(a) { this.v = a + %d; }\n", k, k, k
  printf "    function twice() { return this.v * 2; }\n};\nfunction f%d(n) {\n    var o = new K%d(n);\n", k, k
  printf "    var t = 0;\n    for (var i = 0; i < 3; i++) { t += o.twice(); }\n    return t;\n}\n"
  printf "total = total + f%d(1);\n", k } print "print(\"total \" + total);" }' >big.vrl
only 0 "total $((3 * units * (units + 1)))" - -- big.vrl
printf 'var v = [];\nv[2] = 1;\n' >>big.vrl
expect 1 "^total " "^\\[big\\.vrl:$((units * 12 + 4))\\] " -- big.vrl
# Classes up to the registry's cap of 65535 (the built-in ones among them);
# a method of the last one is called through the caches of its loads, which
# keep class indexes beyond 32767.
awk 'BEGIN { for (k = 0; k < 65000; k++) printf "class C%d { var x; };\n", k
  print "class Last { var x; function Last(a) { this.x = a; } function get() { return this.x; } };"
  print "var c = new Last(7); var s = 0;"
  print "for (var i = 0; i < 3; i++) { s += c.get(); }"
  print "print(\"s=\" + s);" }' >classes.vrl
only 0 's=21' - -- classes.vrl
awk 'BEGIN { for (k = 0; k < 66000; k++) printf "class C%d { };\n", k }' >classes.vrl
expect 1 - '^\[classes\.vrl:[0-9]+\] Too many classes \(more than 65535\)$' -- classes.vrl
# A member a derived class declares again, in text without a file name:
# standard output holds the script's output and nothing else.
"$VORLA" -e 'class A { var x; }; class B : A { var x; }; var b = new B(); b.x = 1; print("" + b.x);' >out.txt 2>err.txt
if [ "$(cat out.txt)" != "1" ]; then
  echo "FAIL vorla -e with a redeclared member: stdout:"; cat out.txt
  failed=1
fi
exit "$failed"
