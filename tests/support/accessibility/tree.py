#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints what the accessibility bus of the session shows of one
# application's windows, as far as they are on the screen (hidden ones and
# what they hold left out), one object a line: its depth as two spaces each,
# its role and its name ("  list item: welcome.txt"). Reads what any
# toolkit shows, on X11 and Wayland alike.
#
#   tree.py APPLICATION
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

MAX_DEPTH = 6


def walk(node, depth):
    try:
        if not node.get_state_set().contains(Atspi.StateType.SHOWING):
            return
        print("  " * depth + f"{node.get_role_name()}: {node.get_name()}")
        if depth < MAX_DEPTH:
            for i in range(node.get_child_count()):
                child = node.get_child_at_index(i)
                if child is not None:
                    walk(child, depth + 1)
    except gi.repository.GLib.GError:
        pass  # gone while being read


desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app is not None and app.get_name() == sys.argv[1]:
        for j in range(app.get_child_count()):
            walk(app.get_child_at_index(j), 0)
