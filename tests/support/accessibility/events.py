#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the events a screen reader hears from the applications whose name
# starts with argv[1], as they come, one a line: "type<TAB>role<TAB>name",
# until it is ended. Prints "listening" once it is registered.
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

prefix = sys.argv[1].lower()


def on_event(event):
    try:
        source = event.source
        app = source.get_application()
        if app is None or not (app.get_name() or "").lower().startswith(prefix):
            return
        print("\t".join([event.type, source.get_role_name(), source.get_name() or ""]), flush=True)
    except Exception:  # a source gone meanwhile
        pass


listener = Atspi.EventListener.new(on_event)
for kind in ("window:create", "window:activate", "object:state-changed:showing",
             "object:state-changed:active", "object:announcement", "object:children-changed"):
    listener.register(kind)
print("listening", flush=True)
Atspi.event_main()
