"""The desktop around the program, as real D-Bus and X peers: a StatusNotifierWatcher that
plays the tray host, a dbusmenu client, the notification server's call record, window
operations that xdotool lacks, and real desktop programs (notification servers, panels) started
on the test's bus.

Two halves share this file:

- imported by the tests (any python3): classes that start and query the peers;
- run as a script by Debian's own python3 (python3-gi lives there), one command a run:

    desktop_peers.py watcher --address A --log FILE [--no-host]
    desktop_peers.py item-properties --address A --name BUS_NAME
    desktop_peers.py menu-layout --address A --name BUS_NAME
    desktop_peers.py menu-click --address A --name BUS_NAME --id ITEM_ID
    desktop_peers.py notify-calls --address A
    desktop_peers.py close-notifications --address A --first N --last M
    desktop_peers.py maximize --window XID
    desktop_peers.py own-name --address A --name BUS_NAME --log FILE

  Each query prints one JSON value on standard output.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

from harness import NotificationServer, _run, end_process, wait_until

HERE = Path(__file__).resolve()

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
ITEM_PATH = "/StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
NOTIFICATIONS = "org.freedesktop.Notifications"
NOTIFICATIONS_PATH = "/org/freedesktop/Notifications"
MOCK_INTERFACE = "org.freedesktop.DBus.Mock"
NOTIFY_THREAD = "brenvale-notify"


# =============================================================================================
# The tests' half
# =============================================================================================

def _debian_python():
    return "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"


class PeerError(AssertionError):
    pass


def peer(*args, timeout=20):
    """Runs one command of this file under Debian's python3 and returns its JSON answer."""
    done = subprocess.run([_debian_python(), str(HERE), *args], capture_output=True, text=True,
                          timeout=timeout)
    if done.returncode != 0:
        raise PeerError(f"desktop_peers.py {' '.join(args)} failed: {done.stderr.strip()}")
    return json.loads(done.stdout) if done.stdout.strip() else None


class TrayWatcher:
    """The test's StatusNotifierWatcher on the test's bus. It also stands for the tray host
    (IsStatusNotifierHostRegistered true) unless started with host=False. Everything it sees
    goes to a log of JSON lines."""

    def __init__(self, address, log_dir, host=True, name="watcher"):
        self.address = address
        self.log = log_dir / f"{name}.jsonl"
        self.log.write_text("")
        self._err = open(log_dir / f"{name}.stderr", "w")
        args = [_debian_python(), str(HERE), "watcher", "--address", address,
                "--log", str(self.log)]
        if not host:
            args.append("--no-host")
        self.proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=self._err)
        wait_until(lambda: self._ready(), 15, "the StatusNotifierWatcher to own its name")

    def _ready(self):
        if self.proc.poll() is not None:
            raise PeerError(f"the watcher ended; see {self._err.name}")
        return any(e["event"] == "ready" for e in self.events())

    def events(self):
        try:
            lines = self.log.read_text().splitlines()
        except OSError:
            return []
        return [json.loads(line) for line in lines if line.strip()]

    def items(self):
        """The services registered so far, in order."""
        return [e["service"] for e in self.events() if e["event"] == "item-registered"]

    def wait_item(self, timeout=30):
        """The first item registered with this watcher."""
        return wait_until(self.items, timeout, "a StatusNotifierItem to register")[0]

    def wait_host_asked(self, sender=None, timeout=30):
        """Waits until a client (of this unique name, if given) read whether a host is there."""
        def asked():
            return [e for e in self.events() if e["event"] == "property-read"
                    and e["property"] == "IsStatusNotifierHostRegistered"
                    and (sender is None or e["sender"] == sender)]
        return wait_until(asked, timeout, "the item to ask the watcher for a tray host")[0]

    def sender_of(self, service):
        for e in self.events():
            if e["event"] == "item-registered" and e["service"] == service:
                return e["sender"]
        return None

    def stop(self):
        end_process(self.proc)
        self._err.close()


class DesktopProgram:
    """A real desktop program (a notification server, a panel) on the test's bus and display,
    with its log; ready once it owns `owns`."""

    def __init__(self, case, name, command, owns, env=None):
        executable = command[0]
        if shutil.which(executable) is None and not os.access(executable, os.X_OK):
            case.fail(f"{name} is not installed: scripts/bootstrap installs it")
        self.case = case
        self.name = name
        self.env = env or case.env()
        self._log = open(case.log_dir / f"{name}.log", "w")
        self.proc = subprocess.Popen(command, env=self.env, stdout=self._log,
                                     stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        case.addCleanup(self.stop)
        wait_until(lambda: self._owns(owns), 20, f"{name} to own {owns}", interval=0.2)

    def _owns(self, bus_name):
        if self.proc.poll() is not None:
            self.case.fail(f"{self.name} ended; see {self._log.name}")
        out = _run(["gdbus", "call", "--address", self.case.bus, "--dest", "org.freedesktop.DBus",
                    "--object-path", "/org/freedesktop/DBus", "--method",
                    "org.freedesktop.DBus.NameHasOwner", bus_name]).stdout
        return "true" in out

    def stop(self):
        end_process(self.proc)
        if not self._log.closed:
            self._log.close()


def watcher_items(address):
    """The items that the StatusNotifierWatcher on the bus holds, as it names them: a bus name,
    with the object path after it for the watchers that keep one."""
    out = _run(["gdbus", "call", "--address", address, "--dest", WATCHER_NAME, "--object-path",
                WATCHER_PATH, "--method", "org.freedesktop.DBus.Properties.Get", WATCHER_NAME,
                "RegisteredStatusNotifierItems"]).stdout
    return out.split("'")[1::2]


def wait_watcher_item(address, timeout=30):
    """The first item of the watcher on the bus, split into its bus name and object path."""
    item = wait_until(lambda: watcher_items(address), timeout,
                      "the tray icon to register with the tray's watcher")[0]
    service, slash, path = item.partition("/")
    return service, slash + path if slash else ITEM_PATH


class TrayItem:
    """A registered StatusNotifierItem, read and driven over D-Bus."""

    def __init__(self, address, service):
        self.address = address
        self.service = service

    def properties(self):
        return peer("item-properties", "--address", self.address, "--name", self.service)

    def tooltip_title(self):
        return self.properties()["ToolTip"][2]

    def layout(self):
        return peer("menu-layout", "--address", self.address, "--name", self.service)

    def entries(self):
        """The menu's top-level entries: (id, properties) in order."""
        return [(child["id"], child["properties"]) for child in self.layout()["children"]]

    def entry_id(self, label):
        for item_id, props in self.entries():
            if props.get("label") == label:
                return item_id
        raise PeerError(f"no menu entry labelled {label!r}")

    def click(self, label):
        peer("menu-click", "--address", self.address, "--name", self.service,
             "--id", str(self.entry_id(label)))

    def toggle_state(self, label):
        for _, props in self.entries():
            if props.get("label") == label:
                return props.get("toggle-state")
        raise PeerError(f"no menu entry labelled {label!r}")


def notification_calls(address, timeout=20):
    """The Notify calls that python3-dbusmock's notification server received, in order:
    dicts of app_name, replaces_id, icon, summary, body, actions, hints, timeout."""
    return peer("notify-calls", "--address", address, timeout=timeout)


class NotificationPeer(NotificationServer):
    """python3-dbusmock's notification server, optionally with other capabilities than its
    default ones (which include "body-markup"), and with its record of Notify calls."""

    def __init__(self, address, log_dir, capabilities=None, name="notification-server"):
        self.address = address
        self.log = log_dir / f"{name}.calls"
        self._err = open(log_dir / f"{name}.log", "w")
        args = [_debian_python(), "-m", "dbusmock", "--template", "notification_daemon",
                "-l", str(self.log)]
        if capabilities is not None:
            args += ["-p", json.dumps({"capabilities": " ".join(capabilities)})]
        self.proc = subprocess.Popen(args, env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address),
                                     stdout=subprocess.DEVNULL, stderr=self._err)
        wait_until(self._owns_name, 15, "the notification server on the bus", interval=0.2)

    def calls(self):
        return notification_calls(self.address)

    def wait_calls(self, count, timeout=20):
        # Each look reads the server's whole record, which takes a while once thousands of
        # calls came on a busy machine: a look may take what is left of the wait, and one
        # that runs out of it is not yet enough.
        deadline = time.monotonic() + timeout

        def enough():
            try:
                calls = notification_calls(self.address,
                                           timeout=max(deadline - time.monotonic(), 1.0))
            except subprocess.TimeoutExpired:
                return None
            return calls if len(calls) >= count else None
        return wait_until(enough, timeout, f"{count} Notify call(s) at the notification server",
                     interval=0.2)

    def close_range(self, first, last):
        """Closes the notifications first..last as the server does when they expire: its own
        CloseNotification, which announces each with NotificationClosed."""
        peer("close-notifications", "--address", self.address, "--first", str(first),
             "--last", str(last), timeout=120)

    def close(self, notification_id, reason=2):
        """What the server sends when the user dismisses the notification (reason 2)."""
        self._gdbus("--dest", NOTIFICATIONS, "--object-path", NOTIFICATIONS_PATH, "--method",
                    "org.freedesktop.DBus.Mock.EmitSignal", NOTIFICATIONS, "NotificationClosed",
                    "uu", f"[<uint32 {notification_id}>, <uint32 {reason}>]")


class NameOwner:
    """A peer that owns one bus name until stopped, as a dock owns com.canonical.Unity while
    it runs."""

    def __init__(self, address, log_dir, name, label="name-owner"):
        self.log = log_dir / f"{label}.log"
        self.log.write_text("")
        self.proc = subprocess.Popen([_debian_python(), str(HERE), "own-name", "--address",
                                      address, "--name", name, "--log", str(self.log)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        wait_until(lambda: "acquired" in self.log.read_text() or self.proc.poll() is not None,
                   15, f"a peer to own {name}")
        if self.proc.poll() is not None:
            raise PeerError(f"the peer owning {name} ended; see {self.log}")

    def stop(self):
        end_process(self.proc)


def notify_threads(pid):
    """How many threads of the process carry the notification worker's name."""
    count = 0
    for comm in Path(f"/proc/{pid}/task").glob("*/comm"):
        try:
            if comm.read_text().strip() == NOTIFY_THREAD:
                count += 1
        except OSError:
            pass
    return count


def maximize(wid):
    """Asks the window manager to maximize a window, as its title-bar button would."""
    peer("maximize", "--window", str(wid))


def net_wm_state(wid):
    out = subprocess.run(["xprop", "-id", str(wid), "_NET_WM_STATE"], capture_output=True,
                         text=True, timeout=10).stdout
    return set(re.findall(r"_NET_WM_STATE_\w+", out))


def is_maximized(wid):
    return {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= net_wm_state(wid)


def activate(wid):
    subprocess.run(["xdotool", "windowactivate", "--sync", str(wid)], capture_output=True,
                   timeout=10)


def press(wid, keys):
    """Focuses the window and types a key combination into it through the X server, so the
    window manager's own bindings (Alt+F4) apply as well as the program's."""
    activate(wid)
    subprocess.run(["xdotool", "key", "--clearmodifiers", keys], capture_output=True,
                   timeout=10, check=True)


def launcher_updates(monitor_text):
    """The dock-badge updates in a dbus-monitor log: (application URI, count, count-visible)."""
    updates = []
    for block in monitor_text.split("\nsignal ")[1:]:
        if "member=Update" not in block.split("\n", 1)[0]:
            continue
        uri = re.search(r'^\s+string "([^"]*)"', block, re.M)
        count = re.search(r'string "count"\s+variant\s+int64 (\d+)', block)
        visible = re.search(r'string "count-visible"\s+variant\s+boolean (\w+)', block)
        updates.append((uri.group(1) if uri else None, int(count.group(1)) if count else None,
                        visible.group(1) == "true" if visible else None))
    return updates


# =============================================================================================
# The peers' half: run by Debian's python3 with python3-gi
# =============================================================================================

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>
"""


def _connect(address):
    from gi.repository import Gio
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
             | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def _call(conn, name, path, interface, method, params=None, timeout_ms=10000):
    from gi.repository import Gio
    reply = conn.call_sync(name, path, interface, method, params, None,
                           Gio.DBusCallFlags.NO_AUTO_START, timeout_ms, None)
    return reply.unpack() if reply is not None else None


def _plain(value):
    """Unpacked GLib values as JSON-friendly ones (byte arrays as lists of numbers)."""
    if isinstance(value, (bytes, bytearray)):
        return list(value)
    if isinstance(value, dict):
        return {str(k): _plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [_plain(v) for v in value]
    return value


def run_watcher(address, log_path, host):
    from gi.repository import Gio, GLib

    log = open(log_path, "a", buffering=1)

    def record(event, **fields):
        log.write(json.dumps(dict(fields, event=event, t=time.time())) + "\n")

    conn = _connect(address)
    info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
    items = []

    def emit(signal, params=None):
        conn.emit_signal(None, WATCHER_PATH, WATCHER_NAME, signal, params)

    def on_call(connection, sender, path, interface, method, params, invocation):
        service = params.unpack()[0]
        if method == "RegisterStatusNotifierItem":
            # An object path stands for that path on the caller's own connection.
            full = sender + service if service.startswith("/") else service
            if full not in items:
                items.append(full)
            record("item-registered", service=full, sender=sender)
            invocation.return_value(None)
            emit("StatusNotifierItemRegistered", GLib.Variant("(s)", (full,)))
        elif method == "RegisterStatusNotifierHost":
            record("host-registered", service=service, sender=sender)
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def on_get(connection, sender, path, interface, prop):
        record("property-read", property=prop, sender=sender)
        if prop == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", items)
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", host)
        if prop == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    conn.register_object(WATCHER_PATH, info, on_call, on_get, None)
    loop = GLib.MainLoop()

    def acquired(connection, name):
        record("ready", host=host)
        if host:
            emit("StatusNotifierHostRegistered")

    def lost(connection, name):
        record("name-lost")
        loop.quit()

    Gio.bus_own_name_on_connection(conn, WATCHER_NAME, Gio.BusNameOwnerFlags.NONE, acquired,
                                   lost)
    for signum in (15, 2):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signum, lambda *a: (loop.quit(), False)[1])
    loop.run()
    conn.flush_sync(None)


def item_properties(address, name):
    conn = _connect(address)
    props = _call(conn, name, ITEM_PATH, "org.freedesktop.DBus.Properties", "GetAll",
                  _variant("(s)", (ITEM_INTERFACE,)))[0]
    return _plain(props)


def _variant(signature, value):
    from gi.repository import GLib
    return GLib.Variant(signature, value)


def _layout_node(node):
    item_id, props, children = node
    return {"id": item_id, "properties": _plain(props),
            "children": [_layout_node(child) for child in children]}


def _menu_path(conn, name):
    return _call(conn, name, ITEM_PATH, "org.freedesktop.DBus.Properties", "Get",
                 _variant("(ss)", (ITEM_INTERFACE, "Menu")))[0]


def menu_layout(address, name):
    conn = _connect(address)
    revision, root = _call(conn, name, _menu_path(conn, name), MENU_INTERFACE, "GetLayout",
                           _variant("(iias)", (0, -1, [])))
    layout = _layout_node(root)
    layout["revision"] = revision
    return layout


def menu_click(address, name, item_id):
    from gi.repository import GLib
    conn = _connect(address)
    _call(conn, name, _menu_path(conn, name), MENU_INTERFACE, "Event",
          GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)))
    return None


NOTIFY_ARGS = ("app_name", "replaces_id", "icon", "summary", "body", "actions", "hints",
               "timeout")


def notify_calls(address):
    conn = _connect(address)
    calls = _call(conn, NOTIFICATIONS, NOTIFICATIONS_PATH, MOCK_INTERFACE, "GetCalls")[0]
    return [dict(zip(NOTIFY_ARGS, _plain(args))) for _, method, args in calls
            if method == "Notify"]


def close_notifications(address, first, last):
    from gi.repository import GLib
    conn = _connect(address)
    for notification_id in range(first, last + 1):
        # python3-dbusmock's server declares the id as a signed integer.
        _call(conn, NOTIFICATIONS, NOTIFICATIONS_PATH, NOTIFICATIONS, "CloseNotification",
              GLib.Variant("(i)", (notification_id,)))
    return None


def maximize_window(xid):
    import gi
    gi.require_version("Gdk", "3.0")
    gi.require_version("GdkX11", "3.0")
    from gi.repository import Gdk, GdkX11
    Gdk.init([])
    display = Gdk.Display.get_default()
    window = GdkX11.X11Window.foreign_new_for_display(display, xid)
    window.maximize()
    display.flush()
    return None


def own_name(address, name, log_path):
    from gi.repository import Gio, GLib
    conn = _connect(address)
    loop = GLib.MainLoop()

    def acquired(connection, owned):
        with open(log_path, "a") as log:
            log.write("acquired\n")

    Gio.bus_own_name_on_connection(conn, name, Gio.BusNameOwnerFlags.NONE, acquired,
                                   lambda *a: loop.quit())
    for signum in (15, 2):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signum, lambda *a: (loop.quit(), False)[1])
    loop.run()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("command", choices=["watcher", "item-properties", "menu-layout",
                                            "menu-click", "notify-calls",
                                            "close-notifications", "maximize", "own-name"])
    parser.add_argument("--address")
    parser.add_argument("--log")
    parser.add_argument("--no-host", action="store_true")
    parser.add_argument("--name")
    parser.add_argument("--id", type=int)
    parser.add_argument("--window", type=int)
    parser.add_argument("--first", type=int)
    parser.add_argument("--last", type=int)
    a = parser.parse_args(argv)
    if a.command == "watcher":
        run_watcher(a.address, a.log, not a.no_host)
        return 0
    if a.command == "own-name":
        own_name(a.address, a.name, a.log)
        return 0
    answers = {
        "item-properties": lambda: item_properties(a.address, a.name),
        "menu-layout": lambda: menu_layout(a.address, a.name),
        "menu-click": lambda: menu_click(a.address, a.name, a.id),
        "notify-calls": lambda: notify_calls(a.address),
        "close-notifications": lambda: close_notifications(a.address, a.first, a.last),
        "maximize": lambda: maximize_window(a.window),
    }
    json.dump(answers[a.command](), sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
