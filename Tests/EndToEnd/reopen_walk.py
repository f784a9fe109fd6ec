#!/usr/bin/python3
"""What the live session says after each edit is what the saved document says when opened afresh.

python3 reopen_walk.py TESSEL: opens the "walk" fixture in the real Tessel under openbox and makes
each edit of EDITS as a person does (the pointer, the keyboard, the inspector's rows and menus, the
pool's row menu and the strip headers, found over the accessibility bus). After each the document is
saved and opened in a second Tessel of its own, and the two must agree on `players.events` of every
strip, each strip's readiness badge as assistive tools read it, `document.fingerprint` and
`strips.list`. A first pass makes the same edits without saving: `document.undoAll` then gives back
the fingerprint the document opened with, and the document reads unedited.

Run as `reopen_walk.py --readiness` (with the session's display and buses in the environment and the
application's pid) it prints the readiness texts of that application, top strip first: a process has
one accessibility bus, and each Tessel runs on a display of its own.
"""

import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

# Marks what a readiness badge reads: "All 3 events can be played", "0 of 1 events can be played — …".
READINESS = " events can be played"


def readiness_texts(pyatspi, application):
    """The readiness badges on screen below `application`, top first."""
    found = []
    queue = [application]
    while queue:
        accessible = queue.pop(0)
        name = accessible.name or ""
        if READINESS in name and accessible.getState().contains(pyatspi.STATE_SHOWING):
            extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            found.append((extents.y, extents.x, name))
        queue.extend(accessible.getChildAtIndex(i) for i in range(accessible.childCount))
    return [name for _, _, name in sorted(found)]


if __name__ == "__main__" and sys.argv[1:2] == ["--readiness"]:
    import pyatspi  # noqa: E402
    pid = int(sys.argv[2])
    desktop = pyatspi.Registry.getDesktop(0)
    tessel = next(desktop.getChildAtIndex(i) for i in range(desktop.childCount)
                  if desktop.getChildAtIndex(i) and desktop.getChildAtIndex(i).get_process_id() == pid)
    print(json.dumps(readiness_texts(pyatspi, tessel)))
    sys.exit(0)

from menu_walk import click, open_row_menu  # noqa: E402
from scenarios import fixture  # noqa: E402
from tessel_client import ScriptFailure, TesselProcess, check, run_checks  # noqa: E402
from undo_walk import (CURVE, EVENTS, Window, drag_by, inspector_menu, key_added, menu_picked,  # noqa: E402
                       selected_then, typed_into_inspector)


def readiness(process):
    """The readiness texts `process` shows, read in a process of their own on its accessibility bus."""
    environment = dict(os.environ, DISPLAY=process.display, DBUS_SESSION_BUS_ADDRESS=process.bus_address,
                       AT_SPI_BUS_ADDRESS=process.accessibility_bus_address)
    read = subprocess.run([sys.executable, os.path.abspath(__file__), "--readiness", str(process.process.pid)],
                          env=environment, capture_output=True, text=True, timeout=60)
    check(read.returncode == 0, f"the readiness badges read: {read.stderr}")
    return json.loads(read.stdout)


def state(process):
    """What the session says of the document: what the players are handed, strip by strip, the
    badges, the fingerprint and the strips."""
    strips = process.call("strips.list")["strips"]
    return {
        "players.events": {s["id"]: process.call("players.events", {"strip": s["id"]}) for s in strips},
        "readiness": readiness(process),
        "document.fingerprint": process.call("document.fingerprint"),
        "strips.list": strips,
    }


def differences(live, reopened):
    return [key for key in live if live[key] != reopened[key]]


def agreeing(live_process, reader, path, seconds=20):
    """The keys on which the live session and the saved document opened in `reader` still differ
    when both have settled (badges follow edits within their throttle, and a document opening draws
    later): empty when they agree."""
    info = reader.call("document.open", {"path": path, "discard": True}, timeout=90)
    check(info.get("open") is True, f"the saved document opened afresh: {info}")
    deadline = time.monotonic() + seconds
    while True:
        live, reopened = state(live_process), state(reader)
        different = differences(live, reopened)
        if not different or time.monotonic() > deadline:
            return [f"{key}: live {live[key]} / reopened {reopened[key]}" for key in different]
        time.sleep(0.2)


def undone(window):
    window.process.call("document.undo")


def pool_deleted(name):
    """Delete in the pool row's menu, clicked as a person clicks it, and Delete in the question."""
    def act(window):
        tessel = window.tessel()
        chosen = next(e for e in open_row_menu(window.process, tessel, name) if e.name == "Delete")
        click(window.process, chosen)
        tessel.press("Delete", role="push button")
    return act


# The kitchen's window takes its pot's name.
KITCHEN = "POT"


class Kitchen:
    """The pot's kitchen as a person uses it: opened from the pot's pool row menu, the grid's width a
    page wider on its slider, Cook; then Ctrl+Z in the kitchen and Done."""

    def __init__(self):
        self.before_cook = None

    def opened(self, window):
        """The kitchen with the keyboard, opened first when it is not on screen."""
        process, tessel = window.process, window.tessel()
        if KITCHEN not in tessel.window_titles():
            chosen = next(e for e in open_row_menu(process, tessel, "POT") if e.name == "Open Kitchen…")
            click(process, chosen)
            tessel.wait_for_window(KITCHEN)
        number = int(next(w["number"] for w in process.call("app.windows") if w["title"] == KITCHEN))
        window.take_keyboard(number)

    def cook(self, window):
        """A cook the grid's strip plays: a walk whose jelly no strip holds would test nothing."""
        process, tessel = window.process, window.tessel()
        self.before_cook = process.call("document.fingerprint")
        played = process.call("players.events", {"strip": "GRID"})
        check(played, "the grid's strip plays the jelly")
        self.opened(window)
        label = tessel.find("Grid width: ", "label", window=KITCHEN, exact=False)
        width = label.name
        tessel.find("Width", "slider", window=KITCHEN).queryComponent().grabFocus()
        window.keys("Page_Up")
        tessel._wait(lambda: label.name != width, f"the slider moved off {width!r}")
        tessel.press("Cook", role="push button", window=KITCHEN)
        tessel._wait(lambda: process.call("players.events", {"strip": "GRID"}) != played,
                     "the grid's strip playing the cook")

    def undone(self, window):
        """The cook taken back gives the jelly and the pantry as they were, exactly."""
        process, tessel = window.process, window.tessel()
        self.opened(window)
        cooked = process.call("document.fingerprint")
        window.keys("ctrl+z")
        tessel._wait(lambda: process.call("document.fingerprint") != cooked, "the cook undone", timeout=10)
        check(process.call("document.fingerprint") == self.before_cook,
              "the cook undone gives back the document from before it")
        tessel.press("Done", role="push button", window=KITCHEN)
        tessel._wait(lambda: KITCHEN not in tessel.window_titles(), "the kitchen closed")
        window.take_keyboard(window.number)


KITCHEN_STEPS = Kitchen()

# (edit, the strip made active first (None: none need be), the act). Each starts from the document the
# rows above left.
EDITS = [
    ("an event dragged", EVENTS, lambda w: drag_by(w, w.centre(EVENTS, "SEQ-1"), 40, 0)),
    ("a duration typed into an event's inspector row", EVENTS, typed_into_inspector("duration", "2", event="SEQ-2")),
    ("a volume typed into an event's inspector row", EVENTS,
     typed_into_inspector("volume", "minus", "6", event="SEQ-3")),
    ("a start typed into the sequence's inspector row", None, typed_into_inspector("start", "1", event="SEQ")),
    ("a duration typed into the sequence's inspector row", None, typed_into_inspector("duration", "5", event="SEQ")),
    ("a key added to the sequence in the inspector", None, key_added("depth", "3", event="SEQ")),
    ("Link Automation in the key's row menu", None,
     inspector_menu("depth", "Up", "Up", "Right", "Right", "Return", event="SEQ")),
    ("Remove Link in the linked row's menu", None, inspector_menu("depth", "Up", "Up", "Return", event="SEQ")),
    ("Link Automation in an event's volume row menu", EVENTS,
     inspector_menu("volume", "Up", "Up", "Right", "Right", "Return", event="SEQ-1")),
    ("Remove Link in the event's linked volume row menu", EVENTS,
     inspector_menu("volume", "Up", "Up", "Return", event="SEQ-1")),
    ("l (Legato) on every event", EVENTS, selected_then("ctrl+a", "l")),
    ("the Legato undone", None, undone),
    ("a player kind chosen in a strip header's player menu", None,
     menu_picked(EVENTS, "Player kind for this strip", "MIDI", "OSC")),
    ("a player kind its events lack files for", None,
     menu_picked(EVENTS, "Player kind for this strip", "OSC", "Audio")),
    ("the automation dropped on the notes' layer row", EVENTS, lambda w: w.drop("AU", "EVENTS", "EVENTS-L1")),
    ("Delete in the automation's pool row menu", None, pool_deleted("AU")),
    ("the delete undone", None, undone),
    ("a cook in the pot's kitchen", None, KITCHEN_STEPS.cook),
    ("the cook undone in the kitchen", None, KITCHEN_STEPS.undone),
    ("a double-click on the automation curve", CURVE, lambda w: w.click(w.segment(CURVE, "AU-1", "AU-2"), count=2)),
]


def changed(process, before, seconds=10):
    """Whether the document's fingerprint moves from `before` within `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        process.call("ui.finishEvent")
        if process.call("document.fingerprint") != before:
            return True
        time.sleep(0.1)
    return False


def edit(window, label, strip, act):
    """Makes one edit; answers what went wrong, if anything."""
    process = window.process
    before = process.call("document.fingerprint")
    # A gesture a busy machine lost (a field that opened too late for its keys) is made once more,
    # as a person would, as long as it changed nothing.
    for attempt in range(2):
        try:
            if strip is not None:
                window.activate(strip)
            process.call("ui.finishEvent")
            act(window)
        except (AssertionError, ScriptFailure, StopIteration) as error:
            if attempt == 0 and process.call("document.fingerprint") == before:
                window.keys("Escape")
                continue
            return f"{label}: {error!r}"
        if changed(process, before):
            return None
    return f"{label}: the document did not change"


def walk(process, reader):
    path = fixture(process, "walk")
    process.call("app.activate")
    window = Window(process)
    opened = process.call("document.fingerprint")
    failures = []

    # Unsaved, every step undone: the document as it opened, and unedited.
    for label, strip, act in EDITS:
        failure = edit(window, label, strip, act)
        if failure:
            failures.append("unsaved: " + failure)
    info = process.call("document.undoAll")
    if process.call("document.fingerprint") != opened:
        failures.append(f"after every step undone ({info.get('undone')}) the document is not the one opened")
    if process.call("document.info").get("edited"):
        failures.append("after every step undone the document reads edited")

    # Saved after each edit, and opened afresh beside.
    check(fixture(process, "walk") == path, "the fixture written again")
    window = Window(process)
    for number, (label, strip, act) in enumerate(EDITS):
        failure = edit(window, label, strip, act)
        if failure:
            failures.append(failure)
            continue
        # A file of its own each time: the reader opens it afresh, not the one it has open.
        saved = os.path.join(process.folder, f"saved-{number}.tessel")
        process.call("document.save", {"path": saved}, timeout=60)
        failures += [f"{label}: {difference}" for difference in agreeing(process, reader, saved)]
    check(not failures, "\n".join(failures))


if __name__ == "__main__":
    executable = sys.argv[1]
    reader = TesselProcess(executable, "reopen_walk_reader")
    try:
        reader.start()
        run_checks(executable, "reopen_walk", lambda process: walk(process, reader),
                   TesselProcess(executable, "reopen_walk"), finish=True)
    finally:
        reader.close()
