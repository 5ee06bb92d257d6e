#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the accessibility tree of the running applications whose name
# starts with argv[1], as a screen reader reads it over AT-SPI: one node a
# line, "depth<TAB>role<TAB>name<TAB>description<TAB>states".
import sys

import pyatspi


def walk(node, depth, out):
    try:
        states = ",".join(sorted(pyatspi.stateToString(s) for s in node.getState().getStates()))
        out.append("\t".join([str(depth), node.getRoleName(), node.name or "",
                              node.description or "", states]))
        count = node.childCount
    except Exception:
        return
    if depth > 12:
        return
    for i in range(min(count, 200)):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            walk(child, depth + 1, out)


def main():
    prefix = sys.argv[1].lower()
    out = []
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and (app.name or "").lower().startswith(prefix):
            walk(app, 0, out)
    print("\n".join(out))


main()
