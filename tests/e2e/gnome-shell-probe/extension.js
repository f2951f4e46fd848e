/* The end-to-end tests' window into GNOME Shell, on the test's own session bus: what it shows
 * (the windows and which has the focus, every notification it put up, the tray icons of the
 * AppIndicator extension and the items of an open menu, with their places on the screen) and
 * where the pointer should go. It changes nothing in the shell; the tests click and type
 * through mutter's remote-desktop interface like a user. */
/* exported init */

const { Gio, GLib, Meta } = imports.gi;
const Main = imports.ui.main;
const PopupMenu = imports.ui.popupMenu;

const IFACE = `
<node>
  <interface name="com.brenvale.tests.Probe">
    <method name="State"><arg type="s" direction="out"/></method>
    <method name="HideOverview"/>
    <method name="Warp"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  </interface>
</node>`;

function box(actor) {
    if (!actor || !actor.mapped)
        return null;
    const [x, y] = actor.get_transformed_position();
    const [w, h] = actor.get_transformed_size();
    return { x: Math.round(x), y: Math.round(y), w: Math.round(w), h: Math.round(h) };
}

class Probe {
    constructor() {
        this._notifications = [];
        this._events = [];
    }

    enable() {
        this._trayId = Main.messageTray.connect('source-added', (tray, source) => this._watch(source));
        Main.messageTray.getSources().forEach(source => this._watch(source));
        const record = kind => (display, window) => this._events.push({
            kind, title: window?.get_title() ?? null, time: GLib.get_monotonic_time(),
        });
        this._displayIds = [
            global.display.connect('window-demands-attention', record('demands-attention')),
            global.display.connect('window-marked-urgent', record('urgent')),
            global.display.connect('notify::focus-window',
                display => record('focus')(display, display.focus_window)),
        ];
        this._dbus = Gio.DBusExportedObject.wrapJSObject(IFACE, this);
        this._dbus.export(Gio.DBus.session, '/com/brenvale/tests/Probe');
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, 'com.brenvale.tests.Probe',
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        Gio.bus_unown_name(this._name);
        this._dbus.unexport();
        Main.messageTray.disconnect(this._trayId);
        this._displayIds.forEach(id => global.display.disconnect(id));
    }

    _watch(source) {
        source.connect('notification-added', (s, notification) => {
            const entry = {
                source: source.title,
                title: notification.title,
                body: notification.bannerBodyText,
                time: GLib.get_monotonic_time(),
                gone: null,
            };
            this._notifications.push(entry);
            notification.connect('destroy', () => (entry.gone = GLib.get_monotonic_time()));
        });
    }

    _windows() {
        return global.get_window_actors().map(actor => actor.meta_window).map(w => {
            const rect = w.get_frame_rect();
            return {
                title: w.get_title(),
                wm_class: w.get_wm_class(),
                x11: w.get_client_type() === Meta.WindowClientType.X11,
                minimized: w.minimized,
                focus: w.has_focus(),
                urgent: w.urgent,
                demands_attention: w.demands_attention,
                x: rect.x, y: rect.y, w: rect.width, h: rect.height,
                user_time: w.get_user_time(),
            };
        });
    }

    _tray() {
        return Object.entries(Main.panel.statusArea)
            .filter(([id, item]) => item && id.startsWith('appindicator-'))
            .map(([id, item]) => ({ id, box: box(item), menu_open: item.menu?.isOpen ?? false }));
    }

    _menuItems() {
        const items = [];
        const visit = actor => {
            if (actor instanceof PopupMenu.PopupBaseMenuItem && actor.mapped && actor.label)
                items.push({ label: actor.label.text, box: box(actor) });
            actor.get_children().forEach(visit);
        };
        visit(global.stage);
        return items;
    }

    State() {
        const banner = Main.messageTray._bannerBin;
        return JSON.stringify({
            focus: global.display.focus_window?.get_title() ?? null,
            windows: this._windows(),
            notifications: this._notifications,
            events: this._events,
            banner: banner && banner.visible ? box(banner) : null,
            banner_title: banner && banner.visible ? Main.messageTray._notification?.title ?? null : null,
            overview: Main.overview.visible,
            tray: this._tray(),
            menu_items: this._menuItems(),
            dash: this._dash(),
            pointer: global.get_pointer().slice(0, 2),
            monitor: { scale: Main.layoutManager.primaryMonitor?.geometry_scale ?? 1 },
        });
    }

    _dash() {
        const found = [];
        const visit = actor => {
            if (actor.app && actor.mapped && typeof actor.app.get_id === 'function')
                found.push({ app: actor.app.get_id(), running: actor.app.state !== 0, box: box(actor) });
            actor.get_children().forEach(visit);
        };
        visit(Main.layoutManager.uiGroup);
        return found;
    }

    HideOverview() {
        Main.overview.hide();
    }

    Warp(x, y) {
        const seat = imports.gi.Clutter.get_default_backend().get_default_seat();
        seat.warp_pointer(x, y);
    }
}

function init() {
    return new Probe();
}
