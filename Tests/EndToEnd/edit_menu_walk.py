#!/usr/bin/python3
"""The Edit menu's Cut, Copy, Paste, Delete and Select All in the real window, the first point of an
automation, and the selection the menus act on: python3 edit_menu_walk.py TESSEL.

From the fixture writer's "editing" document (notes above two automation lanes without points): the
five items read, with the menus closed as assistive tools read them, what the view that has the
keyboard can do (the canvas, the pool's list, a text field of the inspector); a copy pastes at the
pointer over a canvas, from the key, the menu and the event's menu, and at the playhead without one; a
double-click on an empty automation lane makes its first point as one step that undo takes back; Lock
acts on the events chosen after a pool row; Fold Selection leaves the new sequence selected.
"""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from accessibility_client import AccessibleTessel  # noqa: E402
from scenarios import fixture  # noqa: E402
from tessel_client import TesselProcess, check, document_windows, handled_input, run_checks  # noqa: E402
from undo_walk import STATE_WAIT, Window, held  # noqa: E402

EVENTS, LANE, CURVE = 0, 1, 2
ITEMS = ("Cut", "Copy", "Paste", "Delete", "Select All")


def edit_items(process, tessel):
    """The five items' enabled states, read with the menus closed once two readings agree."""
    def read():
        process.call("ui.finishEvent")
        paths = dict(tessel.menu_paths())
        return {name: paths.get(("Edit", name)) for name in ITEMS}
    readings = []

    def agreed():
        readings.append(read())
        return len(readings) > 1 and readings[-1] == readings[-2]
    held(agreed, "two readings of the Edit menu that agree")
    return readings[-1]


def expect_items(process, tessel, where, enabled):
    expected = {name: name in enabled for name in ITEMS}
    try:
        held(lambda: edit_items(process, tessel) == expected, f"the Edit menu {where}")
    except AssertionError:
        check(False, f"{where}: the Edit menu reads {edit_items(process, tessel)}, not {expected}")


def starts(process, strip_object=None):
    listed = process.call("events.list", {"object": strip_object} if strip_object else None)
    return sorted(round(e["start"], 2) for e in listed["events"])


def pointer_to(window, at):
    """The real pointer moved to `at`, a point of the window, as a hand moves it."""
    frame = next(w["frame"] for w in document_windows(window.process) if int(w["number"]) == window.number)
    handled_input(window.process, "mousemove", "--sync", str(int(frame[0] + at[0])), str(int(frame[1] + at[1])))


def event_menu_entries(window, at):
    """The names of the event menu's entries opened by a right click at `at`, closed again."""
    tessel = window.tessel()
    names = []

    def read():
        for popup in tessel._children(tessel.application):
            if popup.getRoleName() == "popup menu" and tessel._showing(popup):
                entries = [entry.name for entry in tessel._menu_entries(popup) if entry.name]
                if entries:
                    names.extend(entries)
                    return True
        return False

    process = window.process
    # Sent without waiting for the answer, which comes once the menu has closed.
    request = {"jsonrpc": "2.0", "method": "ui.click", "id": process.next_id,
               "params": {"window": window.number, "x": at[0], "y": at[1], "right": True}}
    process.next_id += 1
    process.connection.sendall(json.dumps(request).encode() + b"\n")
    tessel._wait(read, "the event menu on the accessibility bus", timeout=STATE_WAIT)
    subprocess.run(["xdotool", "key", "Escape"], check=True, capture_output=True, timeout=STATE_WAIT,
                   env=dict(os.environ, DISPLAY=process.display))
    process.connection.settimeout(STATE_WAIT)
    while b"\n" not in process.buffer:
        process.buffer += process.connection.recv(65536)
    _, process.buffer = process.buffer.split(b"\n", 1)
    return names


def stepped(process, name, act):
    """`act` makes exactly one step named `name`; one undo gives the document back."""
    process.call("ui.finishEvent")
    before = process.call("document.fingerprint")
    act()
    held(lambda: process.call("ui.finishEvent").get("undoName") == name, f"the step {name!r}")
    check(process.call("document.fingerprint") != before, f"{name} changed the document")
    process.call("document.undo")
    check(process.call("document.fingerprint") == before, f"one undo takes {name} back")


def menus_follow_the_view(process, window, tessel):
    window.activate(EVENTS)
    window.click(window.centre(EVENTS, "SEQ-1"))
    expect_items(process, tessel, "with an event chosen on the canvas, nothing copied yet",
                 {"Cut", "Copy", "Delete", "Select All"})
    tessel.press_menu("Edit", "Copy")
    expect_items(process, tessel, "after Edit ▸ Copy", {"Cut", "Copy", "Paste", "Delete", "Select All"})

    window.click(window.named_centre("SEQ", "list item"))
    expect_items(process, tessel, "with a pool row chosen", {"Delete", "Select All"})

    # A text field of the inspector: its own text, selected, can be cut and copied.
    window.click(window.centre(EVENTS, "SEQ-2"))
    process.call("ui.finishEvent")
    x, y, width, height = window.named("pitch", "filler")
    window.click((x + width - 12, y + height / 2))
    window.focused("pitch", "text")
    window.keys("ctrl+a", "7", "2")
    expect_items(process, tessel, "in a text field with its text not selected", {"Select All"})
    window.keys("ctrl+a")
    expect_items(process, tessel, "in a text field with its text selected", {"Cut", "Copy", "Delete", "Select All"})
    # Its copy goes to the desktop's clipboard, which it can then paste.
    window.keys("ctrl+c")
    expect_items(process, tessel, "in a text field after a copy", {"Cut", "Copy", "Paste", "Delete", "Select All"})
    window.keys("Escape")


def pastes_at_the_pointer(process, window, tessel):
    window.activate(EVENTS)
    window.click(window.centre(EVENTS, "SEQ-2"))
    tessel.press_menu("Edit", "Copy")
    canvas = window.canvas(EVENTS)
    left, top, _, height = canvas["frame"]
    pps = canvas["pixelsPerSecond"]
    tolerance = 2 / pps

    def pasted_at(seconds, act):
        before = starts(process)
        stepped(process, "Paste", lambda: (act(), held(lambda: len(starts(process)) > len(before), "the paste")))
        # The step is undone; the paste is made again to read where it landed.
        process.call("document.redo")
        added = [s for s in starts(process) if s not in before or starts(process).count(s) > before.count(s)]
        process.call("document.undo")
        check(any(abs(s - seconds) <= tolerance for s in added), f"pasted at {added}, not at {seconds} s")

    # Ctrl+V with the pointer over the canvas at 6 s.
    at_six = (left + 6 * pps, top + height * 0.8)
    pointer_to(window, at_six)
    pasted_at(6, lambda: window.keys("ctrl+v"))
    # Edit ▸ Paste pressed while the pointer rests over the canvas at 7.5 s.
    pointer_to(window, (left + 7.5 * pps, top + height * 0.8))
    pasted_at(7.5, lambda: tessel.press_menu("Edit", "Paste"))
    # The event's own menu pastes at the time under the right click.
    x, y, width, h = window.event(EVENTS, "SEQ-3")
    at = (x + width / 2, y + h / 2)
    time_at = 2 + (width / 2) / pps

    def from_event_menu():
        pointer_to(window, at)
        # The entries before Paste depend on the strip (a Csound strip's class menus): counted.
        names = event_menu_entries(window, at)
        window.menu_choice(at, *(["Down"] * (names.index("Paste") + 1)), "Return")
    pasted_at(time_at, from_event_menu)
    # With the pointer over no canvas the paste lands at the playhead, at 0.
    pointer_to(window, window.named_centre("SEQ", "list item"))
    window.click(window.centre(EVENTS, "SEQ-2"))
    pasted_at(0, lambda: tessel.press_menu("Edit", "Paste"))


def first_automation_point(process, window, tessel):
    # The lane in front that shows no object, with no click before (which would go to another
    # strip's catcher): the double-click makes the automation and its first point.
    check(window.canvas(LANE)["interactive"], "the empty lane is the one edited")
    lane = window.canvas(LANE)
    left, top, _, height = lane["frame"]
    at = (left + 3 * lane["pixelsPerSecond"], top + height / 2)
    stepped(process, "New Automation", lambda: window.click(at, count=2))
    process.call("document.redo")
    layer = next(s for s in process.call("strips.list")["strips"] if s["id"] == "LANE")["layers"][0]
    check(layer.get("object"), f"the lane shows the new automation: {layer}")
    check(3 in starts(process, layer["object"]), f"a point at 3 s: {starts(process, layer['object'])}")
    process.call("document.undo")
    # A drag on the lane brings its first point out at the press and carries it to the release.
    stepped(process, "New Automation", lambda: window.drag(at, (at[0] + 2 * lane["pixelsPerSecond"], at[1])))
    process.call("document.redo")
    layer = next(s for s in process.call("strips.list")["strips"] if s["id"] == "LANE")["layers"][0]
    points = starts(process, layer["object"])
    check(any(abs(p - 5) <= 2 / lane["pixelsPerSecond"] for p in points), f"the point carried to 5 s: {points}")
    process.call("document.undo")
    # A lane that shows an automation without points: the double-click adds its first.
    window.activate(CURVE)
    curve = window.canvas(CURVE)
    left, top, _, height = curve["frame"]
    stepped(process, "New Event", lambda: window.click((left + 2 * curve["pixelsPerSecond"], top + height / 2),
                                                        count=2))
    process.call("document.redo")
    check(2 in starts(process, "AU"), f"the automation's first point at 2 s: {starts(process, 'AU')}")
    expect_items(process, tessel, "with the new point selected", {"Cut", "Copy", "Delete", "Select All"})
    process.call("document.undo")
    check(starts(process, "AU") == [], "undo takes the first point back")


def lock_follows_the_selection(process, window, tessel):
    window.click(window.named_centre("SEQ", "list item"))
    held(lambda: process.call("objects.selected") == ["SEQ"], "the pool row chosen")
    window.activate(EVENTS)
    window.click(window.centre(EVENTS, "SEQ-2"))
    held(lambda: process.call("objects.selected") == [], "the pool row given up for the event")
    stepped(process, "Lock", lambda: tessel.press_menu("Edit", "Lock"))
    process.call("document.redo")
    locked = {e["id"]: e["locked"] for e in process.call("events.list", {"object": "SEQ"})["events"]}
    check(locked == {"SEQ-1": False, "SEQ-2": True, "SEQ-3": False}, f"the event chosen since is locked: {locked}")
    process.call("document.undo")


def fold_selects(process, window, tessel):
    window.activate(EVENTS)
    window.click(window.centre(EVENTS, "SEQ-1"))
    window.keys("ctrl+a")
    stepped(process, "Fold Selection", lambda: tessel.press_menu("Edit", "Fold Selection"))
    process.call("document.redo")
    held(lambda: [e for e in window.canvas(EVENTS)["events"] if e["folded"] and e["selected"]],
         "the new sequence selected on the canvas")
    process.call("document.undo")


def walk(process):
    fixture(process, "editing")
    process.call("app.activate")
    window = Window(process)
    window.placed()
    window.started_up()
    tessel = window.tessel()
    first_automation_point(process, window, tessel)
    menus_follow_the_view(process, window, tessel)
    pastes_at_the_pointer(process, window, tessel)
    lock_follows_the_selection(process, window, tessel)
    fold_selects(process, window, tessel)


if __name__ == "__main__":
    executable = sys.argv[1]
    session = TesselProcess(executable, "edit_menu_walk")
    run_checks(executable, "edit_menu_walk", walk, session, finish=True)
