#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A notification server for tests: owns org.freedesktop.Notifications on the
# session bus it is started on, answers GetCapabilities with the names given
# on the command line, writes every Notify call as one JSON line to the log
# file, and on the test's word (org.parvane.test.NotificationRecorder on
# /Recorder) emits what a real server emits when the user clicks a notice or
# it goes away.
#
#   recorder.py LOG [CAPABILITY...]
import json
import sys

from gi.repository import Gio, GLib

SERVER_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/>
      <arg direction="out" type="u"/>
    </method>
    <method name="CloseNotification"><arg direction="in" type="u"/></method>
    <method name="GetServerInformation">
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""
CONTROL_XML = """
<node>
  <interface name="org.parvane.test.NotificationRecorder">
    <method name="Invoke">
      <arg direction="in" type="u"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/>
    </method>
    <method name="Close"><arg direction="in" type="u"/></method>
  </interface>
</node>
"""
IFACE = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"

log_path = sys.argv[1]
capabilities = sys.argv[2:]
shown = set()
next_id = [1]
loop = GLib.MainLoop()


def hint_value(name, value):
    if name == "image-data":
        width, height, stride, alpha, bits, channels, data = value
        return {"width": width, "height": height, "stride": stride, "alpha": alpha,
                "bits": bits, "channels": channels, "bytes": len(data)}
    return value


def emit(conn, signal, signature, args):
    conn.emit_signal(None, PATH, IFACE, signal, GLib.Variant(signature, args))


def on_server_call(conn, sender, path, iface, method, params, invocation):
    if method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (capabilities,)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("recorder", "parvane-tests", "1", "1.2")))
    elif method == "CloseNotification":
        (nid,) = params.unpack()
        if nid in shown:
            shown.discard(nid)
            emit(conn, "NotificationClosed", "(uu)", (nid, 3))
        invocation.return_value(None)
    elif method == "Notify":
        app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
        if replaces in shown:
            nid = replaces
        else:
            nid = next_id[0]
            next_id[0] += 1
        shown.add(nid)
        record = {"id": nid, "app_name": app, "replaces_id": replaces, "app_icon": icon,
                  "summary": summary, "body": body, "actions": actions,
                  "hints": {k: hint_value(k, v) for k, v in hints.items()},
                  # The type of the urgency as sent: the protocol wants a byte.
                  "urgency_type": params.get_child_value(6).lookup_value("urgency", None)
                  .get_type_string() if "urgency" in hints else "",
                  "expire_timeout": timeout}
        with open(log_path, "a") as log:
            log.write(json.dumps(record) + "\n")
        invocation.return_value(GLib.Variant("(u)", (nid,)))


def on_control_call(conn, sender, path, iface, method, params, invocation):
    if method == "Invoke":
        nid, action, token = params.unpack()
        if token:
            emit(conn, "ActivationToken", "(us)", (nid, token))
        emit(conn, "ActionInvoked", "(us)", (nid, action))
        # A real server takes the notice away after its default action.
        shown.discard(nid)
        emit(conn, "NotificationClosed", "(uu)", (nid, 2))
    elif method == "Close":
        (nid,) = params.unpack()
        shown.discard(nid)
        emit(conn, "NotificationClosed", "(uu)", (nid, 2))
    invocation.return_value(None)


def on_bus(conn, name):
    server = Gio.DBusNodeInfo.new_for_xml(SERVER_XML).interfaces[0]
    control = Gio.DBusNodeInfo.new_for_xml(CONTROL_XML).interfaces[0]
    conn.register_object(PATH, server, on_server_call, None, None)
    conn.register_object("/Recorder", control, on_control_call, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, IFACE, Gio.BusNameOwnerFlags.NONE, on_bus, None,
                 lambda conn, name: loop.quit())
loop.run()
