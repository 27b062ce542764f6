#!/usr/bin/env python3
"""The runner's interactive session as a user meets it: entries typed into a
pseudo-terminal, one after another, in one growing program."""
import os
import pty
import re
import select
import sys
import tempfile
import time

VORLA = sys.argv[1]
home = tempfile.mkdtemp()
pid, fd = pty.fork()
if pid == 0:
    os.environ["HOME"] = home
    os.execv(VORLA, [VORLA])

seen = b""
failed = False


def wait_for(pattern, seconds=30):
    """Reads the terminal until `pattern` shows after what was matched before."""
    global seen, failed
    regex = re.compile(pattern.encode())
    deadline = time.time() + seconds
    while time.time() < deadline:
        match = regex.search(seen)
        if match:
            seen = seen[match.end():]
            return True
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                data = os.read(fd, 4096)
            except OSError:
                break
            if not data:
                break
            seen += data
    print(f"FAIL: no {pattern!r} in {seen.decode(errors='replace')!r}")
    failed = True
    return False


def enter(line):
    os.write(fd, (line + "\n").encode())


# (what is typed, what the terminal shows after it). An entry left open goes
# on at the continuation prompt; an expression entry prints its value
# (without its last ";" too); an error is printed and the session goes on
# with what earlier entries declared.
steps = [
    ("var x = 40;", r"> "),
    ("function twice(a) {", r"\.\.\. "),
    ("    return a * 2;", r"\.\.\. "),
    ("}", r"> "),
    ("twice(x) + 2", r"\r\n82\r\n> "),
    # Many new constants: the functions of earlier entries still run right.
    ("twice(x) + 0 * (" + " + ".join(str(n) for n in range(1001, 1201)) + ");", r"\r\n80\r\n> "),
    ("class P { var v; function P(a) { this.v = a; } function get() { return this.v; } };", r"> "),
    ("var p = new P(x);", r"> "),
    ("nosuch + 1;", r"\[stdin:1\]  ?variable \"nosuch\" not defined\r\n> "),
    ("var v = []; v[3] = 1;", r"\[stdin:1\] Index vector out of bounds \(3\)!\r\n> "),
    # An entry that fails to compile leaves nothing of itself behind.
    ("function g() { return nosuch; }", r"\[stdin:1\]  ?variable \"nosuch\" not defined\r\n> "),
    ("function g() { return 5; }", r"> "),
    ("g();", r"\r\n5\r\n> "),
    ("x = x + 1;", r"> "),
    ("p.get() + x;", r"\r\n81\r\n> "),
    ('"text " + (x > 40);', r"\r\ntext true\r\n> "),
    ('print("printed");', r"\r\nprinted\r\n> "),
    # Every value has its text; a class's toString() runs.
    ('[twice(1), "two", null];', r'\r\n\[2, "two", null\]\r\n> '),
    ('class T { function toString() { return "T" + x; } }; new T();', r"\r\nT41\r\n> "),
    # Closures made in a block keep its variables in later entries, one for
    # each turn of a loop; a later global of the same name is another variable.
    ("var fs = []; for (var i = 0; i < 3; i++) { var j = i * 10; fs.add(function() { j++; return j; }); }", r"> "),
    ('"" + fs[0]() + " " + fs[2]() + " " + fs[2]();', r"\r\n1 21 22\r\n> "),
    ("var j = 7; function seven() { return j; }", r"> "),
    ('"" + fs[1]() + " " + j + " " + seven();', r"\r\n11 7 7\r\n> "),
]
wait_for(r"> ")
for line, shown in steps:
    enter(line)
    wait_for(shown)

# Ctrl-C interrupts a running entry, and the session goes on.
enter('print("looping"); while (true) { x++; }')
if wait_for(r"looping\r\n"):
    os.write(fd, b"\x03")
    wait_for(r"Execution interrupted\r\n> ")
enter("x > 41;")
wait_for(r"\r\ntrue\r\n> ")

# Ctrl-D ends the session with status 0; the entries are in the history.
os.write(fd, b"\x04")
status = None
deadline = time.time() + 30
while status is None and time.time() < deadline:
    done, code = os.waitpid(pid, os.WNOHANG)
    if done:
        status = code
    else:
        time.sleep(0.05)
if status is None:
    # A session that missed an earlier step may still be running an entry.
    os.kill(pid, 9)
    _, status = os.waitpid(pid, 0)
if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
    print(f"FAIL: the session ended with status {status}")
    failed = True
with open(os.path.join(home, ".vorla_history"), encoding="utf-8", errors="replace") as history:
    text = history.read()
for entry in ["twice(x)", "p.get()"]:
    if entry.replace(" ", "\\040") not in text and entry not in text:
        print(f"FAIL: {entry!r} is not in the history: {text!r}")
        failed = True
sys.exit(1 if failed else 0)
