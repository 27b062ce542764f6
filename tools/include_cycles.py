#!/usr/bin/env python3
"""Prints the include cycles of the library that span more than one folder.

A module is a header with its source file (core/vm/CVirtualMachine.h and
.cpp are one); module A depends on module B when a file of A includes a
header of B. Cycles inside one folder are a folder's own business; a cycle
through two folders means those subsystems cannot be read, built or tested
one without the other. Exit status 1 when there is such a cycle.

    tools/include_cycles.py [ROOT]
"""
import os
import re
import sys

INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')


def modules(root):
    files = []
    for top in ("core", "utils"):
        for folder, _, names in os.walk(os.path.join(root, top)):
            files += [os.path.relpath(os.path.join(folder, n), root) for n in names if n.endswith((".h", ".cpp"))]
    return files + [f for f in ("CVorla.h", "CVorla.cpp") if os.path.exists(os.path.join(root, f))]


def dependencies(root, files):
    known = set(files)
    edges = {}
    for path in files:
        module = os.path.splitext(path)[0]
        targets = edges.setdefault(module, set())
        with open(os.path.join(root, path), encoding="utf-8") as text:
            for line in text:
                match = INCLUDE.match(line)
                if match and match.group(1) in known:
                    target = os.path.splitext(match.group(1))[0]
                    if target != module:
                        targets.add(target)
    return edges


def strongly_connected(edges):
    """Tarjan's algorithm, iterative; returns the components of two or more modules."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = counter
                    counter += 1
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(edges.get(successor, ())))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    edges = dependencies(root, modules(root))
    spanning = [c for c in strongly_connected(edges) if len({os.path.dirname(m) for m in c}) > 1]
    for component in spanning:
        print(f"include cycle through {len(component)} modules:")
        members = set(component)
        for module in component:
            print(f"  {module} -> {', '.join(sorted(edges[module] & members))}")
    if not spanning:
        print("no include cycle spans two folders")
    return 1 if spanning else 0


if __name__ == "__main__":
    sys.exit(main())
