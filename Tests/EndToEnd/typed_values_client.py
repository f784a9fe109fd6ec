#!/usr/bin/python3
"""Text that is no finite number typed into inspector rows of the real window, with xdotool.

python3 typed_values_client.py TESSEL: opens the "walk" fixture, selects a note and types into the
rows of its numeric keys each of "abc", "nan", "inf", "-inf" and "1e999", then a number, which goes
through. A refused text changes no value, records no undo step, and the row
reads out the reason beside the field; `app.mainPing` answers within a second throughout.
Then the same texts, with -1, 1e308 and 6.5, go into the number, whole-number and number-list fields
of the CreateTimeGrid sheet: each is refused with its reason under the field, or said to be rounded,
or taken; the field keeps the value before a refusal, and the sheet's run makes finite events.
"""

import math
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from accessibility_client import window_titles_over_socket  # noqa: E402
from scenarios import fixture  # noqa: E402
from tessel_client import TesselProcess, check, handled_input, run_checks  # noqa: E402
from undo_walk import Window, inspector_row  # noqa: E402

# A number for each key that keeps the note where the pointer finds it.
KEYS = {"start": "0.125", "duration": "0.25", "pitch": "62", "volume": "-3"}
REFUSED = {"abc": "not a number", "nan": "not a finite number", "inf": "not a finite number",
           "-inf": "not a finite number", "1e999": "not a finite number"}
KEYSYMS = {"-": "minus", ".": "period", "+": "plus", ",": "comma", " ": "space"}
SHEET = "CreateTimeGrid"


# (field, role, [(typed, what the field says: None when it takes the text silently)]); the last
# text of each field is a good one, so that the run has what it was last given.
SHEET_FIELDS = [
    ("Duration (s)", "text", [("abc", "is not a number"), ("nan", "is not a finite number"),
                              ("inf", "is not a finite number"), ("-inf", "is not a finite number"),
                              ("1e308", None), ("-1", None), ("1.5", None)]),
    ("Blocks", "spin button", [("abc", "is not a number"), ("nan", "is not a finite number"),
                               ("inf", "is not a finite number"), ("-inf", "is not a finite number"),
                               ("1e308", "is beyond the whole numbers this field holds"),
                               ("6.5", "was rounded to 7: this field takes whole numbers"), ("-1", None), ("2", None)]),
    ("Dividers", "text", [("2, abc", "\u201Cabc\u201D is not a number"),
                          ("2, nan", "\u201Cnan\u201D is not a finite number"),
                          ("inf", "is not a finite number"), ("3, -inf", "\u201C-inf\u201D is not a finite number"),
                          ("2, 3", None)]),
]


def typed_into_inspector(window, key, text):
    """A click on the value of `key`'s row of the first note opens its field; the text replaces
    what it holds and Return commits it."""
    x, y, width, height = inspector_row(window, key, "SEQ-1")
    window.click((x + width - 12, y + height / 2))
    window.focused(key, "text")
    # The field's first show settles before the keys come, so none of them reaches another widget.
    window.process.call("ui.finishEvent")
    window.typing_into(window.number)
    window.keys("ctrl+a", *[KEYSYMS.get(c, c) for c in text], "Return")


def reason(tessel, key):
    """What the row of `key` reads out beside its name, read afresh from the application."""
    row = tessel.find(key, "filler")
    row.clearCache()
    return row.description


def note(process):
    return next(e for e in process.call("events.list", {"object": "SEQ"})["events"] if e["name"] == "SEQ-1")


def timed_ping(process):
    started = time.monotonic()
    process.call("app.mainPing", timeout=5)
    return time.monotonic() - started


def clicked_into(process, sheet, accessible, tessel):
    """A click in the middle of `accessible`, in the sheet's window, until it has the keyboard."""
    extents = accessible.queryComponent().getExtents(tessel.pyatspi.DESKTOP_COORDS)
    at = {"window": sheet["number"], "x": extents.x + extents.width / 2 - sheet["frame"][0],
          "y": extents.y + extents.height / 2 - sheet["frame"][1]}
    # The first click after the window came up may go to the window manager's activation of it.
    for attempt in range(3):
        process.call("ui.click", at)
        try:
            tessel._wait(lambda: accessible.clearCache() or tessel._has(accessible, tessel.pyatspi.STATE_FOCUSED),
                         "the field has the keyboard", timeout=5 if attempt < 2 else 20)
            return
        except AssertionError:
            if attempt == 2:
                raise


def field_value(accessible, role):
    if role == "spin button":
        return accessible.queryValue().currentValue
    text = accessible.queryText()
    return text.getText(0, text.characterCount)


def sheet_checks(process, window, tessel, failures):
    tessel.press_menu("Functions", "Time & Rhythm", SHEET + "\u2026")
    tessel.wait_for_window(SHEET)
    sheet = next(w for w in process.call("app.windows") if w["title"] == SHEET)
    window.take_keyboard(int(sheet["number"]))
    before = {o["id"] for o in process.call("objects.list")}
    for name, role, typed in SHEET_FIELDS:
        field = tessel.find(name, role, window=SHEET)
        for text, words in typed:
            label = f"{text!r} typed into the sheet's {name}"
            kept = field_value(field, role)
            clicked_into(process, sheet, field, tessel)
            # As in the inspector: the field's focus settles before the keys come.
            process.call("ui.finishEvent")
            window.typing_into(int(sheet["number"]))
            # Tab leaves the field, which commits it; Return would run the sheet.
            window.keys("ctrl+a", *[KEYSYMS.get(c, c) for c in text], "Tab")
            process.call("ui.finishEvent")
            if timed_ping(process) >= 1:
                failures.append(f"{label}: the main thread is slow to answer")
            if words is None:
                continue
            # A list names the piece it refuses; a single value is named whole.
            said = words if words.startswith("\u201C") else f"\u201C{text}\u201D {words}"
            try:
                tessel.find(said, "label", window=SHEET)
            except AssertionError:
                failures.append(f"{label}: the sheet does not say {said!r}; the field reads "
                                f"{field_value(field, role)!r}")
                continue
            if "rounded" not in words and role == "spin button" and field_value(field, role) != kept:
                failures.append(f"{label}: the field went from {kept} to {field_value(field, role)}")
    tessel.press("Run", role="push button", window=SHEET)
    window_titles_over_socket(process, lambda titles: SHEET not in titles, f"closes the {SHEET} sheet")
    made = [o for o in process.call("objects.list") if o["id"] not in before]
    if len(made) != 1 or not made[0]["children"]:
        failures.append(f"the sheet's run made {made}")
        return
    for event in process.call("events.list", {"object": made[0]["id"]})["events"]:
        if not (math.isfinite(event["start"]) and math.isfinite(event["duration"])):
            failures.append(f"the run carries a value that is no finite number: {event}")


def typed_checks(process):
    fixture(process, "walk")
    process.call("app.activate")
    window = Window(process)
    window.placed()
    window.started_up()
    tessel = window.tessel()
    failures = []
    # The first click on a row after the window came up goes to the window's own first focus change
    # and opens no field: a click that opens nothing takes that turn.
    x, y, width, height = inspector_row(window, "pitch", "SEQ-1")
    window.click((x + width - 12, y + height / 2))
    # The focus change it takes comes back from the X server.
    handled_input(process)
    window.keys("Escape")
    for key, number in KEYS.items():
        # A number goes through, as one step under the key's name; then the texts that are none.
        typed_into_inspector(window, key, number)
        process.call("ui.finishEvent")
        info = process.call("document.info")
        if info["undoName"] != f"Edit {key}" or note(process)[key] != float(number):
            failures.append(f"{number} typed into {key}: {info['undoName']!r}, {note(process)}")
        if reason(tessel, key):
            failures.append(f"{number} typed into {key}: the reason stays: {reason(tessel, key)!r}")
        for text, words in REFUSED.items():
            label = f"{text!r} typed into {key}"
            before, info = note(process), process.call("document.info")
            typed_into_inspector(window, key, text)
            process.call("ui.finishEvent")
            if timed_ping(process) >= 1:
                failures.append(f"{label}: the main thread is slow to answer")
            after, now = note(process), process.call("document.info")
            if after != before:
                failures.append(f"{label}: the note changed from {before} to {after}")
            if (now["canUndo"], now["undoName"]) != (info["canUndo"], info["undoName"]):
                failures.append(f"{label}: a step {now['undoName']!r} was recorded")
            want = f"\u201C{text}\u201D is {words}: {key} takes a finite number"
            try:
                tessel._wait(lambda: reason(tessel, key) == want, f"the reason {want!r}", timeout=5)
            except AssertionError:
                failures.append(f"{label}: the row reads {reason(tessel, key)!r}, not {want!r} ({before} {after} {info} {now})")
    sheet_checks(process, window, tessel, failures)
    check(not failures, "\n".join(failures))


if __name__ == "__main__":
    run_checks(sys.argv[1], "typed_values_client", typed_checks, TesselProcess(sys.argv[1], "typed_values"),
               finish=True)
