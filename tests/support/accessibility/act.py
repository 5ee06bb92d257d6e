#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Does what a person does to one object of an application's window, through
# the accessibility bus: types a text into a field, or presses a button.
# The object is the first of that role and name in the window of that name.
# Exits 1 when there is no such object or it refuses.
#
#   act.py APPLICATION WINDOW ROLE NAME set-text TEXT
#   act.py APPLICATION WINDOW ROLE NAME press
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

app_name, window_name, role, name, action = sys.argv[1:6]


def find(node, depth=0):
    if node.get_role_name() == role and node.get_name() == name:
        return node
    if depth < 6:
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            found = child and find(child, depth + 1)
            if found:
                return found
    return None


def target():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_name() != app_name:
            continue
        for j in range(app.get_child_count()):
            window = app.get_child_at_index(j)
            if window is not None and window.get_name() == window_name:
                return find(window)
    return None


node = target()
if node is None:
    sys.exit(1)
if action == "set-text":
    ok = node.set_text_contents(sys.argv[6])
else:
    # By the action's name, which Atspi's Python binding offers only by this
    # older call.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        ok = any(node.get_action_name(i) in ("press", "Press", "click") and node.do_action(i)
                 for i in range(node.get_n_actions()))
sys.exit(0 if ok else 1)
