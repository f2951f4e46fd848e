"""A desktop's settings portal on the test's bus, for the end-to-end tests: it owns
org.freedesktop.portal.Desktop and answers org.freedesktop.portal.Settings for
org.freedesktop.appearance's color-scheme (Read, as older portals do: a variant in a variant;
and ReadOne). Run under Debian's python3:

  settings_portal.py BUS_ADDRESS COLOR_SCHEME      (0 no preference, 1 dark, 2 light)
"""

import sys

from gi.repository import Gio, GLib

XML = """<node><interface name="org.freedesktop.portal.Settings">
  <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  <property name="version" type="u" access="read"/>
</interface></node>"""


def main(address, scheme):
    conn = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]

    def on_call(connection, sender, path, interface, method, params, invocation):
        space, key = params.unpack()
        if (space, key) != ("org.freedesktop.appearance", "color-scheme"):
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")
            return
        value = GLib.Variant("u", scheme)
        wrapped = GLib.Variant("v", value) if method == "Read" else value
        invocation.return_value(GLib.Variant.new_tuple(GLib.Variant("v", wrapped)))

    def on_get(connection, sender, path, interface, prop):
        return GLib.Variant("u", 1)

    conn.register_object("/org/freedesktop/portal/desktop", info, on_call, on_get, None)
    loop = GLib.MainLoop()
    Gio.bus_own_name_on_connection(conn, "org.freedesktop.portal.Desktop",
                                   Gio.BusNameOwnerFlags.NONE, lambda *a: print("ready", flush=True),
                                   lambda *a: loop.quit())
    for signum in (15, 2):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signum, lambda *a: (loop.quit(), False)[1])
    loop.run()


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
