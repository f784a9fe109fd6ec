#!/usr/bin/python3
"""Menus by the keyboard, on the real Tessel under openbox: python3 mnemonic_walk.py TESSEL [--fixture].

Every menu of the document window's menu bar and every item of those menus and their submenus has an
Alt mnemonic unique in its menu (read over the socket's `ui.menus`, which gives the titles as read out
and their letters); the accessibility bus names the same entries without the mark; Alt and each menu's
letter, typed with xdotool, opens that menu on the bus; a letter typed in an open menu chooses its item
(Help's About, Edit's Preferences); and no window's bar has an application menu or a Window menu.
--fixture starts from the fixture writer's "menus" document (objects of every kind, notes selected), whose
menus hold more items.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from accessibility_client import AccessibleTessel  # noqa: E402
from menu_walk import STATE_WAIT, close_installation_check, close_new_windows, open_fixture, titles, wait_for  # noqa: E402
from tessel_client import TesselSession, check, document_windows, handled_input, run_checks  # noqa: E402

FIXTURE = "--fixture" in sys.argv
# Linux has no application menu; its items live in File, Edit and Help.
NOT_ON_LINUX = {"Tessel", "Window"}


def mnemonic_failures(entries, path=()):
    """Entries without a letter, and letters two entries of one menu share, down every submenu."""
    failures = []
    seen = {}
    for entry in entries:
        where = " ▸ ".join(path + (entry["title"],))
        letter = entry["mnemonic"]
        if not letter:
            failures.append(f"{where} has no mnemonic")
        elif letter in seen:
            failures.append(f"{where} shares its mnemonic {letter!r} with {seen[letter]}")
        else:
            seen[letter] = entry["title"]
        failures += mnemonic_failures(entry["entries"], path + (entry["title"],))
    return failures


def socket_paths(bar):
    """(menu, entry[, subentry]) as `AccessibleTessel.menu_paths` lists them, from `ui.menus`."""
    paths = set()
    for menu in bar:
        for entry in menu["entries"]:
            paths.add((menu["title"], entry["title"]))
            for subentry in entry["entries"]:
                paths.add((menu["title"], entry["title"], subentry["title"]))
    return paths


def window_number(session):
    return document_windows(session)[0]["number"]


def activate(session):
    """The document window in front, with the keyboard, and no menu open."""
    number = window_number(session)
    subprocess.run(["xdotool", "windowactivate", "--sync", str(number)],
                   env=dict(os.environ, DISPLAY=session.display), capture_output=True, timeout=10)
    wait_for(lambda: any(w["key"] and w["number"] == number for w in session.call("app.windows")))


def bar_entry(tessel, title):
    return tessel._wait(lambda: next((e for e in tessel._menu_entries(tessel._menu_bar()) if e.name == title), None),
                        f"the menu bar's {title!r}")


def menu_open(tessel, title):
    menu = tessel._submenu(bar_entry(tessel, title))
    return menu is not None and tessel._showing(menu)


def close_menus(session, tessel, title):
    for _ in range(3):
        if not menu_open(tessel, title):
            break
        handled_input(session, "key", "Escape")
    # The bar keeps the keyboard after its menu closed: one more Escape gives it back to the window.
    handled_input(session, "key", "Escape")


def letter_of(bar, *path):
    entries = bar
    entry = None
    for title in path:
        entry = next((e for e in entries if e["title"] == title), None)
        check(entry is not None, f"{' ▸ '.join(path)} in the menus: {[e['title'] for e in entries]}")
        entries = entry["entries"]
    return entry["mnemonic"]


def walk_checks(session):
    check(len(document_windows(session)) == 1, "a document window to start from")
    tessel = AccessibleTessel(session)
    close_installation_check(session, tessel)
    if FIXTURE:
        open_fixture(session, tessel)
        tessel._wait(lambda: any(w.name.startswith("walk") for w in tessel._windows()),
                     "the fixture's window on the accessibility bus", timeout=STATE_WAIT)
    session.call("ui.finishEvent")

    # The letters are given a turn after the entries change: read once two readings agree.
    def settled():
        first = session.call("ui.menus", {"window": window_number(session)})
        session.call("ui.finishEvent")
        return first if first == session.call("ui.menus", {"window": window_number(session)}) else None
    bar = tessel._wait(settled, "two readings of the menus that agree")
    menus = [menu["title"] for menu in bar]
    check(menus[:3] == ["File", "Edit", "View"] and menus[-1] == "Help", f"the document window's menus: {menus}")
    check(not NOT_ON_LINUX & set(menus), f"no application menu and no Window menu: {menus}")
    check(letter_of(bar, "File", "Quit Tessel") and letter_of(bar, "Edit", "Preferences…")
          and letter_of(bar, "Help", "About Tessel"), "Quit in File, Preferences in Edit, About in Help")
    failures = mnemonic_failures(bar)

    # The bus reads the titles without the mark, as the socket does.
    on_bus = {path for path, _ in tessel.menu_paths()}
    failures += [f"{' ▸ '.join(path)} reads so on the socket, not on the bus" for path in sorted(socket_paths(bar) - on_bus)]
    failures += [f"{' ▸ '.join(path)} reads so on the bus, not on the socket" for path in sorted(on_bus - socket_paths(bar))]
    check(not failures, "\n".join(failures))

    # Alt and its letter open each menu of the bar.
    for menu in bar:
        activate(session)
        handled_input(session, "key", "alt+" + menu["mnemonic"])
        if not wait_for(lambda: menu_open(tessel, menu["title"]), 20):
            failures.append(f"Alt+{menu['mnemonic']} does not open {menu['title']}")
        close_menus(session, tessel, menu["title"])
    check(not failures, "\n".join(failures))

    # In an open menu an item's letter chooses it.
    for path, window in ((("Help", "About Tessel"), "About Tessel"),
                         (("Edit", "Preferences…"), "Preferences – Appearance")):
        before = titles(session)
        activate(session)
        handled_input(session, "key", "alt+" + letter_of(bar, path[0]))
        check(wait_for(lambda: menu_open(tessel, path[0]), 20), f"{path[0]} opened by its letter")
        handled_input(session, "key", letter_of(bar, *path))
        check(wait_for(lambda: window in titles(session)), f"{' ▸ '.join(path)} by its letter opens {window!r}: "
                                                           f"{titles(session)}")
        close_new_windows(session, tessel, before)


if __name__ == "__main__":
    run_checks(sys.argv[1], "mnemonic_walk", walk_checks, TesselSession(sys.argv[1]))
