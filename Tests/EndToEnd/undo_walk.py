#!/usr/bin/python3
"""Every edit a composer makes in the window is one undo step that undo takes back exactly.

python3 undo_walk.py TESSEL: opens the "walk" fixture in the real Tessel and makes each gesture of
GESTURES as a person does, with the pointer (`ui.click`, `ui.drag`) and the keyboard (xdotool). After
each: exactly one new undo step under the gesture's own name, the fingerprint changed (or unchanged
where the row says the step changes nothing), `document.undo` gives back the fingerprint from before
and `document.redo` the one after. Every gesture the canvases offer has a row.
"""

import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from accessibility_client import AccessibleTessel, window_titles_over_socket  # noqa: E402
from scenarios import fixture  # noqa: E402
from tessel_client import TesselProcess, check, document_windows, run_checks  # noqa: E402


class Window:
    """The document window as the pointer and the keyboard reach it."""

    def __init__(self, process):
        self.process = process
        self.number = int(document_windows(process)[0]["number"])

    def canvas(self, strip_index):
        """The canvas of the strip at `strip_index` (top first), with its events by id."""
        canvases = [c for c in self.process.call("canvas.layout") if c["window"] == self.number]
        check(len(canvases) > strip_index, f"a canvas for strip {strip_index}: {canvases}")
        return canvases[strip_index]

    def activate(self, strip_index):
        """A click on an empty place of the strip, as a person makes the strip the one they edit."""
        for _ in range(3):
            if self.canvas(strip_index)["interactive"]:
                return
            self.click(self.empty(strip_index, 15))
            self.process.call("ui.finishEvent")
        check(self.canvas(strip_index)["interactive"], f"strip {strip_index} is active after a click")

    def event(self, strip_index, event_id):
        canvas = self.canvas(strip_index)
        found = [e for e in canvas["events"] if e["id"] == event_id]
        check(found, f"{event_id} on screen: {canvas['events']}")
        x, y, width, height = found[0]["rect"]
        return canvas["frame"][0] + x, canvas["frame"][1] + y, width, height

    def centre(self, strip_index, event_id):
        x, y, width, height = self.event(strip_index, event_id)
        return x + width / 2, y + height / 2

    def segment(self, strip_index, first, second):
        """The middle of the curve between two points, inside the segment's hit area."""
        (x0, y0), (x1, y1) = self.centre(strip_index, first), self.centre(strip_index, second)
        return (x0 + x1) / 2, (y0 + y1) / 2

    def empty(self, strip_index, seconds):
        canvas = self.canvas(strip_index)
        left, top, _, height = canvas["frame"]
        return left + seconds * canvas["pixelsPerSecond"], top + height * 0.9

    def drop(self, object_id, strip, layer=None):
        """A pool row let go over a strip's row (a point of it outside its layer rows) or a layer row."""
        targets = self.process.call("pool.dropTargets", {"window": self.number})
        found = [t for t in targets if t["strip"] == strip and t.get("layer") == layer]
        check(found, f"a drop target {strip} {layer}: {targets}")
        x, y, width, height = found[0]["frame"]
        at = (x + width / 2, y + height / 2) if layer else (x + 8, y + 8)
        self.process.call("pool.dropOnStrip", {"object": object_id, "window": self.number, "x": at[0], "y": at[1]})

    def click(self, at, count=1, modifiers=()):
        self.process.call("ui.click", {"window": self.number, "x": at[0], "y": at[1], "count": count,
                                       "modifiers": list(modifiers)})

    def drag(self, start, end, modifiers=()):
        self.process.call("ui.drag", {"window": self.number, "x0": start[0], "y0": start[1], "x1": end[0],
                                      "y1": end[1], "modifiers": list(modifiers)})

    def keys(self, *names):
        subprocess.run(["xdotool", "key", "--delay", "60", *names], check=True, timeout=30,
                       env=dict(os.environ, DISPLAY=self.process.display))
        time.sleep(0.2)

    def menu_choice(self, at, *keys):
        """A right click at `at`, then `keys` in the menu it opens; answers when the menu is closed."""
        process = self.process
        request = {"jsonrpc": "2.0", "method": "ui.click", "id": process.next_id,
                   "params": {"window": self.number, "x": at[0], "y": at[1], "right": True}}
        process.next_id += 1
        process.connection.sendall(json.dumps(request).encode() + b"\n")
        time.sleep(0.5)
        self.keys(*keys)
        process.connection.settimeout(20)
        while b"\n" not in process.buffer:
            process.buffer += process.connection.recv(65536)
        line, process.buffer = process.buffer.split(b"\n", 1)
        reply = json.loads(line)
        check(reply.get("result") == {"clicked": True}, f"the right click answered {reply}")


EVENTS, CURVE = 0, 1


def sheet_run(group, function):
    """The function's sheet opened from the Functions menu and run as it comes up, over the
    accessibility bus as an assistive tool's user does it."""
    def act(window):
        tessel = AccessibleTessel(window.process)
        title = function.rstrip("…")
        tessel.press_menu("Functions", group, function)
        tessel.wait_for_window(title)
        tessel.press("Run", role="push button", window=title)
        window_titles_over_socket(window.process, lambda titles: title not in titles, f"closes the {title} sheet")
    return act


def select(window, event_id):
    window.click(window.centre(EVENTS, event_id))


def selected_then(*keys, event="SEQ-2"):
    def act(window):
        select(window, event)
        window.keys(*keys)
    return act


def folded_then(*keys):
    """`keys` on the folded event, which its fold left selected."""
    def act(window):
        check([e for e in window.canvas(EVENTS)["events"] if e["folded"] and e["selected"]],
              "a folded event selected")
        window.keys(*keys)
    return act


def drag_by(window, start, dx, dy, modifiers=()):
    window.drag(start, (start[0] + dx, start[1] + dy), modifiers)


def end_of(window, event_id):
    x, y, width, height = window.event(EVENTS, event_id)
    return x + width - 1, y + height / 2


# (gesture, the strip made active first, the undo step's name, whether the document changes (None: a
# random order, which may be the one before), the act).
# A row on the strip that is not active (EVENTS with CURVE active) shows the inactive strip's gestures.
# Each row starts from the document the rows above left, redone.
GESTURES = [
    ("l (Legato) on every event", EVENTS, "Legato", True, selected_then("ctrl+a", "l")),
    ("drag an event", EVENTS, "Move", True, lambda w: drag_by(w, w.centre(EVENTS, "SEQ-1"), 40, 0)),
    ("drag an event's end", EVENTS, "Resize", True, lambda w: drag_by(w, end_of(w, "SEQ-3"), 90, 0)),
    ("Function-Shift-drag an event", EVENTS, "Trim Start", True,
     lambda w: drag_by(w, w.centre(EVENTS, "SEQ-2"), 12, 0, ["function", "shift"])),
    ("Option-drag an event", EVENTS, "Duplicate", True,
     lambda w: drag_by(w, w.centre(EVENTS, "SEQ-2"), 0, 30, ["option"])),
    ("double-click on the empty canvas", EVENTS, "New Event", True, lambda w: w.click(w.empty(EVENTS, 4.5), count=2)),
    ("Right arrow on a selected event", EVENTS, "Nudge Start", True, selected_then("Right")),
    ("Up arrow on a selected event", EVENTS, "Nudge Value", True, selected_then("Up")),
    ("m on a selected event", EVENTS, "Toggle Mute", True, selected_then("m")),
    ("r (ReverseLegato) on every event", EVENTS, "ReverseLegato", True, selected_then("ctrl+a", "r")),
    ("a (AlignOnVolume) on every event", EVENTS, "AlignOnVolume", True, selected_then("ctrl+a", "a")),
    ("p (AlignOnFreq) on every event", EVENTS, "AlignOnFreq", True, selected_then("ctrl+a", "p")),
    ("s (Shuffle) on every event", EVENTS, "Shuffle", None, selected_then("ctrl+a", "s")),
    ("drag an event of the strip that is not active", CURVE, "Move", True,
     lambda w: drag_by(w, w.centre(EVENTS, "SEQ-1"), 40, 0)),
    ("double-click on the strip that is not active", CURVE, "New Event", True,
     lambda w: w.click(w.empty(EVENTS, 12), count=2)),
    ("double-click on the automation curve", CURVE, "New Event", True,
     lambda w: w.click(w.segment(CURVE, "AU-1", "AU-2"), count=2)),
    ("a progression from the segment's menu", CURVE, "Edit Curve", True,
     lambda w: w.menu_choice(w.segment(CURVE, "AU-2", "AU-3"), "Down", "Down", "Return")),
    ("a bend of the curve with the command key", CURVE, "Edit Curve", True,
     lambda w: drag_by(w, w.segment(CURVE, "AU-2", "AU-3"), 0, -60, ["command"])),
    ("f on every event", EVENTS, "Fold", True, selected_then("ctrl+a", "f")),
    ("F on a folded event", EVENTS, "Unfold", True, folded_then("F")),
    ("Command-X on a selected event", EVENTS, "Cut", True, selected_then("ctrl+x")),
    ("Command-V over the canvas", EVENTS, "Paste", True, selected_then("ctrl+v", event="SEQ-1")),
    ("Delete on a selected event", EVENTS, "Delete", True, selected_then("Delete", event="SEQ-3")),
    ("a run of a function sheet", EVENTS, "CreateTimeGrid", True, sheet_run("Time & Rhythm", "CreateTimeGrid…")),
    ("a pool row dropped on a strip", EVENTS, "Load into Layer", True, lambda w: w.drop("AU", "EVENTS")),
    ("a pool row dropped on a layer row", EVENTS, "Load into Layer", True,
     lambda w: w.drop("SEQ", "EVENTS", "EVENTS-L1")),
]


# Keys a person may press over a selected event; the walk presses each and fails on any that edits the
# document without a row above. Space (playback) and modified keys (the menus' shortcuts) stay out.
PROBED_KEYS = ([chr(c) for c in range(ord("a"), ord("z") + 1)] + [chr(c) for c in range(ord("A"), ord("Z") + 1)]
               + [str(d) for d in range(10)]
               + ["Left", "Right", "Up", "Down", "shift+Left", "shift+Up", "Delete", "BackSpace", "bracketleft",
                  "bracketright", "Return", "Tab", "minus", "plus", "comma", "period", "slash"])
# The probed keys the rows above press (the arrows and Delete in every form the canvas takes them).
KEYS_WITH_ROWS = {"Left", "Right", "Up", "Down", "shift+Left", "shift+Up", "f", "F", "m", "l", "r", "a", "p", "s",
                  "Delete", "BackSpace"}


def settled(process, done, seconds=5):
    """The summary once `done(summary)` holds, or when the time is up: a Function's run ends later."""
    deadline = time.monotonic() + seconds
    while True:
        info = process.call("ui.finishEvent")
        if done(info) or time.monotonic() > deadline:
            return info
        time.sleep(0.1)


def top_step(info):
    return info.get("undoName"), info.get("canUndo")


def unlisted_keys(process, window):
    """The probed keys that make an undo step or change the document, with no row of their own."""
    found = []
    for key in PROBED_KEYS:
        process.call("ui.finishEvent")
        before_info = process.call("document.info")
        before = process.call("document.fingerprint")
        window.activate(EVENTS)
        select(window, window.canvas(EVENTS)["events"][0]["id"])
        window.keys(key)
        after_info = settled(process, lambda info: top_step(info) != top_step(before_info), seconds=1)
        stepped = top_step(after_info) != top_step(before_info)
        if (stepped or process.call("document.fingerprint") != before) and key not in KEYS_WITH_ROWS:
            found.append(f"{key} ({after_info.get('undoName')!r})")
        if stepped:
            process.call("document.undo")
        window.keys("Escape")
    return found


def walk(process):
    fixture(process, "walk")
    process.call("app.activate")
    window = Window(process)
    time.sleep(0.5)
    failures = []
    # First, while the fixture's strips are as the rows expect them; each probe is undone.
    unlisted = unlisted_keys(process, window)
    if unlisted:
        failures.append("keys that edit with no row: " + ", ".join(unlisted))
    for gesture, strip, name, changes, act in GESTURES:
        window.activate(strip)
        process.call("ui.finishEvent")
        before_info = process.call("document.info")
        before = process.call("document.fingerprint")
        try:
            act(window)
        except AssertionError as error:
            failures.append(f"{gesture}: {error}")
            continue
        after_info = settled(process, lambda info: info.get("undoName") == name)
        after = process.call("document.fingerprint")
        problems = []
        if after_info.get("undoName") != name:
            problems.append(f"the step is {after_info.get('undoName')!r}, not {name!r}")
        if changes is not None and (after != before) != changes:
            problems.append("the document changed" if after != before else "the document did not change")
        if after_info.get("canUndo"):
            undone = process.call("document.undo")
            if process.call("document.fingerprint") != before:
                problems.append("undo does not give back the document from before")
            if top_step(undone) != top_step(before_info):
                problems.append(f"one undo leaves {undone.get('undoName')!r} on top, not "
                                f"{before_info.get('undoName')!r}: more than one step")
            process.call("document.redo")
            if process.call("document.fingerprint") != after:
                problems.append("redo does not give back the document from after")
        if problems:
            failures.append(f"{gesture}: " + "; ".join(problems))
    check(not failures, "\n".join(failures))


if __name__ == "__main__":
    executable = sys.argv[1]
    run_checks(executable, "undo_walk", walk, TesselProcess(executable, "undo_walk"), finish=True)
