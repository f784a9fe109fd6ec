#!/usr/bin/python3
"""The real Tessel driven the way assistive tools drive it: over the accessibility bus.

`AccessibleTessel(session)` finds the application of a running `TesselSession` on that session's
accessibility bus (python3-pyatspi) and reads and presses its menus, buttons and labels by their names.
Every lookup waits for what it looks for and fails with a message naming what was not found, and where.
Run as a program it presses View ▸ Show Connections… and checks the socket's `app.windows`, answers a
modal dialog, and reads the functions the Shortcuts preferences offer:
/usr/bin/python3 accessibility_client.py TESSEL.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tessel_client import TesselSession, check, document_windows, run_checks  # noqa: E402

_connected_bus = None


def _atspi(session):
    """pyatspi connected to the session's accessibility bus (the library keeps one bus per process)."""
    global _connected_bus
    os.environ["DISPLAY"] = session.display
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = session.bus_address
    os.environ["AT_SPI_BUS_ADDRESS"] = session.accessibility_bus_address
    import pyatspi
    from gi.repository import Atspi
    if _connected_bus not in (None, session.accessibility_bus_address):
        Atspi.exit()
        Atspi.init()
    _connected_bus = session.accessibility_bus_address
    return pyatspi


class AccessibilityTimeout(AssertionError):
    pass


# The entries of a menu bar or menu; separators have none of these roles.
_MENU_ROLES = ("menu", "menu item", "check menu item", "radio menu item")
# What a menu entry opens: Qt gives an entry with a submenu a popup menu child.
_SUBMENU_ROLES = ("popup menu", "menu")
_PRESSING = ("press", "click", "activate", "toggle")


class AccessibleTessel:
    def __init__(self, session, timeout=20):
        self.session = session
        self.timeout = timeout
        self._bus = None
        self.pyatspi = _atspi(session)
        self.application = self._wait(self._find_application,
                                      f"Tessel (pid {session.process.pid}) on the accessibility bus")

    # -- waiting ---------------------------------------------------------------------------------

    def _wait(self, probe, what, timeout=None):
        """The first true answer of `probe`; fails naming `what` when none comes in time."""
        timeout = self.timeout if timeout is None else timeout
        deadline = time.monotonic() + timeout
        refreshed = time.monotonic()
        last_error = None
        while True:
            try:
                answer = probe()
                if answer:
                    return answer
            except Exception as error:  # objects vanish while menus open and close: try again
                last_error = error
            if time.monotonic() > deadline:
                detail = f" (last error: {last_error})" if last_error else ""
                raise AccessibilityTimeout(f"not found within {timeout} s: {what}{detail}")
            time.sleep(0.1)
            # The library keeps what it read (children, states) until an event tells it otherwise,
            # and a busy machine delivers those late: a window shown after the first read stayed
            # "not showing" for good. A try a second after the last fresh read reads the tree afresh
            # (each fresh read of a large window costs a round trip per object).
            application = getattr(self, "application", None)
            if application is not None and time.monotonic() - refreshed >= 1:
                application.clear_cache()
                refreshed = time.monotonic()

    def _find_application(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is not None and application.get_process_id() == self.session.process.pid:
                return application
        return None

    # -- the tree --------------------------------------------------------------------------------

    @staticmethod
    def _children(accessible):
        for index in range(accessible.childCount):
            child = accessible.getChildAtIndex(index)
            if child is not None:
                yield child

    def _has(self, accessible, state):
        return accessible.getState().contains(state)

    def _showing(self, accessible):
        return self._has(accessible, self.pyatspi.STATE_SHOWING)

    def _enabled(self, accessible):
        return self._has(accessible, self.pyatspi.STATE_ENABLED) or self._has(accessible, self.pyatspi.STATE_SENSITIVE)

    def _windows(self):
        return [w for w in self._children(self.application) if self._showing(w)]

    def window_titles(self):
        """The titles of the application's windows on screen, in the order the bus lists them."""
        return [w.name for w in self._windows()]

    def wait_for_window(self, title):
        """The application's window titled `title` once it is on screen."""
        return self._window(title)

    def _window(self, title):
        if title is None:
            return None
        return self._wait(lambda: next((w for w in self._windows() if w.name == title), None),
                          f"a window titled {title!r} (windows: {self._titles_or_none()})")

    def _titles_or_none(self):
        """The showing windows' titles, and those of the windows the bus lists but not as showing."""
        try:
            titles = self.window_titles()
            hidden = [w.name for w in self._children(self.application) if not self._showing(w)]
            return f"{titles}; not showing: {hidden}" if hidden else titles
        except Exception:
            return "unreadable"

    def _search(self, roots, name, role, exact=True, limit=20000):
        """Breadth first below `roots`: the first showing object with this name (or a name starting
        with it) and role name."""
        queue = list(roots)
        seen = 0
        while queue and seen < limit:
            accessible = queue.pop(0)
            seen += 1
            named = accessible.name == name if exact else (accessible.name or "").startswith(name)
            if named and (role is None or accessible.getRoleName() == role) and self._showing(accessible):
                return accessible
            queue.extend(self._children(accessible))
        return None

    def find(self, name, role=None, window=None, exact=True):
        """The showing object named `name` (of role name `role`, e.g. "push button", "label"), in the
        window titled `window` or in any window; with `exact` false, a name that starts with `name`."""
        def probe():
            roots = [self._window(window)] if window is not None else self._windows()
            return self._search(roots, name, role, exact)
        where = f"in the window {window!r}" if window is not None else f"in the windows {self._titles_or_none()}"
        kind = f" ({role})" if role else ""
        return self._wait(probe, f"{name!r}{kind} {where}")

    def find_all(self, name, role=None, window=None, limit=20000):
        """Every showing object named `name` (of role name `role`), in the window titled `window` or
        in any window, in the order of the tree; waits for the first."""
        self.find(name, role, window)
        queue = [self._window(window)] if window is not None else self._windows()
        found = []
        seen = 0
        while queue and seen < limit:
            accessible = queue.pop(0)
            seen += 1
            if accessible.name == name and (role is None or accessible.getRoleName() == role) \
                    and self._showing(accessible):
                found.append(accessible)
            queue.extend(self._children(accessible))
        return found

    def _act(self, accessible, what, preferring=_PRESSING):
        """Does the first of the object's actions named in `preferring` (else its first) as assistive
        tools do; answers the action's name."""
        actions = accessible.queryAction()
        names = [actions.getName(i) for i in range(actions.nActions)]
        if not names:
            raise AssertionError(f"{what} offers no action")
        for preferred in preferring:
            for index, action in enumerate(names):
                if action.lower().replace(" ", "") == preferred:
                    self._do_action(accessible, index)
                    return action
        self._do_action(accessible, 0)
        return names[0]

    def _do_action(self, accessible, index):
        """Sends the action without waiting for its answer: Qt answers only once the action is done,
        and an action that opens a modal dialog is done only when the dialog closes."""
        from gi.repository import Gio, GLib
        if self._bus is None:
            self._bus = Gio.DBusConnection.new_for_address_sync(
                self.session.accessibility_bus_address,
                Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        message = Gio.DBusMessage.new_method_call(accessible.app.bus_name, accessible.path, "org.a11y.atspi.Action",
                                                  "DoAction")
        message.set_body(GLib.Variant("(i)", (index,)))
        message.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
        self._bus.send_message(message, Gio.DBusSendMessageFlags.NONE)
        self._bus.flush_sync()

    def click(self, accessible, window):
        """A click on the middle of `accessible`, in the window titled `window`, through the socket's
        `ui.click`: for what has no action that does it (a list row made current)."""
        frame = next(w for w in self.session.call("app.windows") if w["title"] == window)
        extents = accessible.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        self.session.call("ui.click", {"window": frame["number"],
                                       "x": extents.x - frame["frame"][0] + extents.width / 2,
                                       "y": extents.y - frame["frame"][1] + extents.height / 2})

    def press(self, name, role=None, window=None):
        """Presses the enabled object named `name` (a button, a check box, ...)."""
        accessible = self.find(name, role, window)
        self._wait(lambda: self._enabled(accessible), f"{name!r} enabled")
        return self._act(accessible, repr(name))

    # -- menus -----------------------------------------------------------------------------------

    def _menu_bar(self):
        def probe():
            for window in self._windows():
                bar = self._first_role(window, "menu bar")
                if bar is not None:
                    return bar
            return None
        return self._wait(probe, f"a menu bar in the windows {self._titles_or_none()}")

    def _first_role(self, root, role, depth=4):
        if root.getRoleName() == role:
            return root
        if depth == 0:
            return None
        for child in self._children(root):
            found = self._first_role(child, role, depth - 1)
            if found is not None:
                return found
        return None

    def _menu_entries(self, container):
        """The named entries of a menu bar or menu (separators left out); a menu item that opens a
        submenu stands for that submenu."""
        entries = []
        for child in self._children(container):
            if child.getRoleName() in _MENU_ROLES and child.name:
                entries.append(child)
        return entries

    def _submenu(self, entry):
        """The menu an entry opens, or none: the entry itself when it is the menu, else its menu child."""
        if entry.getRoleName() in _SUBMENU_ROLES:
            return entry
        for child in self._children(entry):
            if child.getRoleName() in _SUBMENU_ROLES:
                return child
        return None

    def menu_paths(self):
        """Every menu bar menu's entries, and the entries of their submenus one level down, as
        ((menu, entry[, subentry]), enabled) in menu order."""
        paths = []
        for menu in self._menu_entries(self._menu_bar()):
            menu_list = self._submenu(menu)
            for entry in self._menu_entries(menu_list) if menu_list is not None else []:
                enabled = self._enabled(entry)
                paths.append(((menu.name, entry.name), enabled))
                submenu = self._submenu(entry)
                if submenu is not None and submenu is not menu_list:
                    for subentry in self._menu_entries(submenu):
                        paths.append(((menu.name, entry.name, subentry.name), self._enabled(subentry)))
        return paths

    def press_menu(self, *names, answered=False):
        """Opens each menu of the chain in turn, closes them again and activates the last entry, as a
        screen reader's user does: View ▸ Show Connections… is press_menu("View", "Show Connections…").
        Answers the name of the action done; with `answered`, only once Tessel has answered the press
        (an AssertionError when it does not within 20 s)."""
        if len(names) < 2:
            raise ValueError("press_menu needs a menu and an entry")
        container = self._menu_bar()
        bar_entry = None
        walked = []
        try:
            for depth, name in enumerate(names):
                walked.append(name)
                path = " ▸ ".join(walked)
                entry = self._wait(
                    lambda: next((e for e in self._menu_entries(container) if e.name == name), None),
                    f"the menu entry {path} (entries here: {self._entry_names(container)})")
                self._wait(lambda: self._showing(entry) and self._enabled(entry), f"{path} shown and enabled")
                if depth == len(names) - 1:
                    break
                submenu = self._submenu(entry)
                if submenu is None:
                    raise AssertionError(f"{path} opens no menu")
                self._act(entry, path, preferring=("showmenu",) + _PRESSING)
                bar_entry = bar_entry or entry
                self._wait(lambda: self._showing(submenu) and self._menu_entries(submenu), f"the menu {path} open")
                container = submenu
        finally:
            self._close_menu(bar_entry)
        if answered:
            return self._act_answered(entry, path)
        return self._act(entry, path)

    def _act_answered(self, accessible, what, timeout=20):
        """The object's first action, waiting for Tessel's reply as a screen reader does."""
        from gi.repository import Gio, GLib
        actions = accessible.queryAction()
        if actions.nActions == 0:
            raise AssertionError(f"{what} offers no action")
        bus = Gio.DBusConnection.new_for_address_sync(
            self.session.accessibility_bus_address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        try:
            bus.call_sync(accessible.app.bus_name, accessible.path, "org.a11y.atspi.Action", "DoAction",
                          GLib.Variant("(i)", (0,)), None, Gio.DBusCallFlags.NONE, timeout * 1000)
        except GLib.Error as error:
            raise AssertionError(f"{what}: the press got no answer within {timeout} s ({error.message})")
        return actions.getName(0)

    def _close_menu(self, bar_entry):
        """Closes the menu bar menu `bar_entry` opened (with the submenus open in it)."""
        if bar_entry is None:
            return
        menu = self._submenu(bar_entry)
        if menu is not None and self._showing(menu):
            self._act(bar_entry, bar_entry.name, preferring=("showmenu",))
            self._wait(lambda: not self._showing(menu), f"the menu {bar_entry.name} closed")

    def _entry_names(self, container):
        try:
            return [e.name for e in self._menu_entries(container)]
        except Exception:
            return "unreadable"


def connections_window_checks(session):
    check(len(document_windows(session)) == 1, "a document window to start from")
    tessel = AccessibleTessel(session)
    paths = dict(tessel.menu_paths())
    check(paths.get(("View", "Show Connections…")) is True, f"View ▸ Show Connections… is offered: {sorted(paths)}")
    tessel.press_menu("View", "Show Connections…")
    window_titles_over_socket(session, lambda titles: "Connections" in titles, "names the Connections window")
    check(tessel.wait_for_window("Connections").name == "Connections", "the accessibility bus lists it too")


def windows_over_socket(session, holds, what):
    """The windows `app.windows` answers, once `holds(windows)` (fails naming `what` after 20 s)."""
    deadline = time.monotonic() + 20
    while True:
        windows = session.call("app.windows")
        if holds(windows):
            return windows
        if time.monotonic() > deadline:
            raise AssertionError(f"app.windows {what}: {windows}")
        time.sleep(0.1)


def window_titles_over_socket(session, holds, what):
    """The titles `app.windows` answers, once `holds(titles)` (fails naming `what` after 20 s)."""
    windows = windows_over_socket(session, lambda windows: holds([w["title"] for w in windows]), what)
    return [w["title"] for w in windows]


def modal_dialog_checks(session):
    # A menu entry that opens a modal dialog: the press comes back at once, the dialog's text and its
    # button are found by name, and the button closes it.
    tessel = AccessibleTessel(session)
    tessel.press_menu("Help", "About Tessel")
    tessel.wait_for_window("About Tessel")
    window_titles_over_socket(session, lambda titles: "About Tessel" in titles, "names the About window")
    version = tessel.find("Tessel\nVersion", role="label", window="About Tessel", exact=False)
    check(version.name.startswith("Tessel\nVersion "), f"the version label {version.name!r}")
    tessel.press("OK", role="push button", window="About Tessel")
    window_titles_over_socket(session, lambda titles: "About Tessel" not in titles, "no longer names it")


def shortcuts_pane_checks(session):
    # The preferences stand below the functions, which the start-up hands to the Shortcuts pane: its
    # pickers offer the Selection menu's functions, in the catalog's order.
    offered = [entry["name"] for entry in session.call("functions.list") if entry.get("onSelection")]
    check(offered, "functions that work on the selection")
    tessel = AccessibleTessel(session)
    tessel.press_menu("Edit", "Preferences…")
    first = tessel.wait_for_window("Preferences – Appearance").name
    tessel.click(tessel.find("Shortcuts", role="list item", window=first), first)
    shortcuts = tessel.wait_for_window("Preferences – Shortcuts").name
    # A new shortcut's picker shows the first function offered.
    tessel.press("Add shortcut", role="push button", window=shortcuts)
    listed = []

    def lists_them():
        # The rows are made again after the press, and the bus learns a picker's items one by one.
        picker = tessel.find(offered[0], role="combo box", window=shortcuts)
        listed[:] = [item.name for menu in tessel._children(picker) for item in tessel._children(menu)]
        return listed == offered
    try:
        tessel._wait(lists_them, "the Selection menu's functions in a picker")
    except AccessibilityTimeout:
        raise AssertionError(f"the picker offers {listed}, the Selection menu {offered}") from None


def accessibility_checks(session):
    connections_window_checks(session)
    modal_dialog_checks(session)
    shortcuts_pane_checks(session)


if __name__ == "__main__":
    run_checks(sys.argv[1], "accessibility_client", accessibility_checks, TesselSession(sys.argv[1]))
