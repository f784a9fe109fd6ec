#!/usr/bin/python3
"""A pool row's context menu opens at every right-click, through the real window under openbox:
python3 row_menu_client.py TESSEL.

Each round right-clicks a row, presses Escape on the menu that opens and right-clicks the row again at
once, as a person who dismissed the menu asks for it again: the second click comes within the
double-click time of the first, at the same place, so Qt hands it on as a double click. The menu must
then be on screen, as the accessibility bus lists it, with the row's items. A round whose clicks came
further apart than the double-click time shows nothing, so each row is tried several times.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from accessibility_client import AccessibilityTimeout, AccessibleTessel  # noqa: E402
from import_client import media  # noqa: E402
from menu_walk import close_installation_check, close_row_menu, drained, open_popups, pool_row  # noqa: E402
from tessel_client import TesselSession, check, handled_input, run_checks  # noqa: E402

# A row of each kind of menu the pool builds for a file: its name and an item its menu lists.
ROWS = [("tune.mid", "Locate…"), ("notes.txt", "Open in Text Editor…")]
ROUNDS = 6


def shown_menu(tessel):
    """The names of the entries of the popup menu on screen, or none."""
    for popup in tessel._children(tessel.application):
        if popup.getRoleName() == "popup menu" and tessel._showing(popup):
            return [entry.name for entry in tessel._menu_entries(popup)] or None
    return None


def reopen_checks(session):
    tessel = AccessibleTessel(session)
    close_installation_check(session, tessel)
    _, midi, text, _ = media(session.root)
    ids = session.call("pool.addFiles", {"paths": [midi, text]}, timeout=60)
    check(len(ids) == 2, f"the files in the pool: {ids}")
    drained(session)
    failures = []
    for name, item in ROWS:
        extents = pool_row(tessel, name).queryComponent().getExtents(0)
        middle = (str(extents.x + extents.width // 2), str(extents.y + extents.height // 2))
        for round_ in range(ROUNDS):
            # Each answers once Tessel has handled its input: the menu is open before the Escape.
            handled_input(session, "mousemove", *middle, "click", "3")
            handled_input(session, "key", "Escape", "click", "3")
            try:
                entries = tessel._wait(lambda: shown_menu(tessel), f"the menu of {name!r}", timeout=60)
            except AccessibilityTimeout:
                failures.append(f"{name}, round {round_ + 1}: no menu after Escape and a right-click at once")
                break
            if item not in entries:
                failures.append(f"{name}, round {round_ + 1}: the menu lists {entries}, not {item!r}")
            close_row_menu(session, tessel)
            tessel._wait(lambda: not open_popups(tessel), f"the menu of {name!r} closed", timeout=60)
    check(not failures, "\n".join(failures))


if __name__ == "__main__":
    executable = sys.argv[1]
    run_checks(executable, "row_menu_client", reopen_checks, TesselSession(executable))
