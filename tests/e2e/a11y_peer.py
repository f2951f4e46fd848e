"""The screen reader's side of the accessibility bus, for the end-to-end tests: reads the
program's accessibility tree, presses a control, and records events, with AT-SPI (libatspi
through GObject introspection, under Debian's own python3).

  a11y_peer.py tree                  the program's tree as JSON (role, name, states, actions)
  a11y_peer.py press ROLE NAME       runs the "press" action of the first such control
  a11y_peer.py watch FILE            appends the events a reader hears as JSON lines until killed

The bus is found the way every AT-SPI client finds it: AT_SPI_BUS_ADDRESS, else the session
bus's org.a11y.Bus (the test's own, with its own bus launcher).
"""

import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# The program's application on the bus is named by its identifier, com.brenvale.desktop.
PROGRAM = "com.brenvale.desktop"
STATES = ("focused", "focusable", "busy", "showing", "visible", "sensitive", "enabled", "modal",
          "editable")


def program_app():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == PROGRAM:
            return app
    return None


def node(acc, depth=0, limit=60):
    states = acc.get_state_set()
    out = {"role": acc.get_role_name(), "name": acc.get_name() or "",
           "states": [s for s in STATES if states.contains(getattr(Atspi.StateType, s.upper()))]}
    action = acc.get_action_iface() if hasattr(acc, "get_action_iface") else None
    if action is not None:
        names = [action.get_action_name(i) for i in range(action.get_n_actions())]
        names = [n for n in names if n]
        if names:
            out["actions"] = names
    attributes = acc.get_attributes() or {}
    if attributes.get("live"):
        out["live"] = attributes["live"]
    text = acc.get_text_iface() if hasattr(acc, "get_text_iface") else None
    if text is not None and out["role"] in ("status bar", "entry", "label", "paragraph"):
        out["text"] = Atspi.Text.get_text(acc, 0, Atspi.Text.get_character_count(acc))
    if depth < limit:
        out["children"] = [node(acc.get_child_at_index(i), depth + 1, limit)
                           for i in range(acc.get_child_count())
                           if acc.get_child_at_index(i) is not None]
    return out


def find(tree, test):
    if test(tree):
        yield tree
    for child in tree.get("children", []):
        yield from find(child, test)


def tree_with_document(timeout=20.0):
    """The engine builds the page's tree on the first question: ask until it is there."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        app = program_app()
        if app is not None:
            last = node(app)
            if any(find(last, lambda n: n["role"] == "document web")):
                return last
        time.sleep(0.3)
    return last


def accessible_path(acc, role, name, depth=0):
    if acc is None or depth > 60:
        return None
    if acc.get_role_name() == role and (acc.get_name() or "") == name:
        return acc
    for i in range(acc.get_child_count()):
        found = accessible_path(acc.get_child_at_index(i), role, name, depth + 1)
        if found is not None:
            return found
    return None


def press(role, name):
    tree_with_document()
    target = accessible_path(program_app(), role, name)
    if target is None:
        return {"pressed": False, "why": f"no {role} named {name!r}"}
    action = target.get_action_iface()
    for i in range(action.get_n_actions()):
        if action.get_action_name(i) in ("press", "click"):
            return {"pressed": bool(action.do_action(i))}
    return {"pressed": False, "why": "no press action"}


EVENTS = ("object:state-changed:focused", "object:state-changed:busy", "object:text-changed",
          "object:children-changed", "object:announcement", "object:property-change:accessible-name",
          "object:state-changed:showing")


def watch(path):
    out = open(path, "a", buffering=1)

    def heard(event):
        source = event.source
        try:
            role, name = source.get_role_name(), source.get_name() or ""
        except Exception:  # the object went away meanwhile
            role, name = None, None
        data = event.any_data
        out.write(json.dumps({"t": time.time(), "type": event.type, "role": role, "name": name,
                              "detail1": event.detail1,
                              "data": data if isinstance(data, (str, int, float)) else None}) + "\n")

    listener = Atspi.EventListener.new(heard)
    for kind in EVENTS:
        listener.register(kind)
    tree_with_document()   # the page's tree exists from here on, so its events are sent
    out.write(json.dumps({"t": time.time(), "type": "ready"}) + "\n")
    Atspi.event_main()


def app_names():
    desktop = Atspi.get_desktop(0)
    return [(desktop.get_child_at_index(i).get_name() if desktop.get_child_at_index(i) else None)
            for i in range(desktop.get_child_count())]


def main():
    command = sys.argv[1]
    if command == "tree":
        tree = tree_with_document()
        if tree is None:
            raise SystemExit(f"the program is not on the accessibility bus; applications: {app_names()}")
        print(json.dumps(tree))
    elif command == "press":
        print(json.dumps(press(sys.argv[2], sys.argv[3])))
    elif command == "watch":
        watch(sys.argv[2])
    else:
        raise SystemExit(f"unknown command {command}")


if __name__ == "__main__":
    main()
