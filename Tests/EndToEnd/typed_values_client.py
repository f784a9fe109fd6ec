#!/usr/bin/python3
"""Typed values that their key cannot hold, typed into inspector rows of the real window with xdotool.

python3 typed_values_client.py TESSEL: opens the "walk" fixture, selects a note and types into the
rows of every kind of key (a plain number, one of 0 or more, one above 0, a pan within the output
setup's line, a whole number within its range) each text the key refuses, then a value it takes,
which goes through as one step. A refused text changes no value, records no undo step, and the row
reads out the reason beside the field; `app.mainPing` answers within a second throughout. Two notes
selected, a "Multiple Values" row asks first (Return is "Edit"), refuses what its key cannot hold and
sets every selected note to a value it takes, as one step.
Then the same texts, with -1, 1e308 and 6.5, go into the number, whole-number and number-list fields
of the CreateTimeGrid sheet: each is refused with its reason under the field, or said to be rounded,
or taken; the field keeps the value before a refusal, and the sheet's run makes finite events. A
Transpose sheet whose field shows a refusal does not run; once the field takes a number it runs
with that number.
"""

import math
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from accessibility_client import window_titles_over_socket  # noqa: E402
from scenarios import fixture  # noqa: E402
from tessel_client import TesselProcess, check, handled_input, run_checks  # noqa: E402
from undo_walk import Window, inspector_row, key_added  # noqa: E402

# A value for each key that keeps the note where the pointer finds it, and what the key takes.
KEYS = {"start": ("0.125", "a finite number"), "duration": ("0.25", "a finite number of 0 or more"),
        "pitch": ("62", "a finite number"), "pitchF": ("62.5", "a finite number"),
        "frequency": ("300", "a finite number above 0"), "volume": ("-3", "a finite number")}
REFUSED = {"abc": "not a number", "nan": "not a finite number", "inf": "not a finite number",
           "-inf": "not a finite number", "1e999": "not a finite number"}
# Numbers beyond a key's range, each with the words that say so.
OUT_OF_RANGE = {"duration": ["-1"], "frequency": ["-440", "0"]}
# Keys the note gets from the add-key row first, with the value added, another value they take, what
# they take, and what each refuses beyond texts that are no number (the whole-number keys are the
# model tests').
ADDED = {"pan": ("2", "1.5", "a number from 1 to 2, a place among the output setup\u2019s channels",
                 [("6.5", "out of range"), ("0.5", "out of range")])}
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


def typed_into_inspector(window, key, text, multiple=False):
    """A click on the value of `key`'s row of the first note opens its field; the text replaces
    what it holds and Return commits it. With `multiple` the row is the selection's, which asks
    first: Return takes the question's default, "Edit"."""
    if multiple:
        x, y, width, height = window.named(key, "filler")
        window.click((x + width - 12, y + height / 2))
        question = "Edit this parameter on every selected object?"
        tessel = window.tessel()
        tessel.wait_for_window(question)
        # The question is a sheet of the document's window.
        asked = tessel._wait(lambda: next((w for w in window.process.call("app.windows")
                                           if int(w["number"]) != window.number and w.get("sheet")), None),
                             "the question's window")
        window.take_keyboard(int(asked["number"]))
        window.keys("Return")
        window.take_keyboard(window.number)
    else:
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


def refusal_checked(process, window, tessel, failures, key, text, want, state, multiple=False):
    """`text` typed into `key`'s row is refused: `state()` stays, no step, the row reads `want`."""
    label = f"{text!r} typed into {key}" + (" of the selection" if multiple else "")
    before, info = state(), process.call("document.info")
    typed_into_inspector(window, key, text, multiple)
    process.call("ui.finishEvent")
    if timed_ping(process) >= 1:
        failures.append(f"{label}: the main thread is slow to answer")
    after, now = state(), process.call("document.info")
    if after != before:
        failures.append(f"{label}: the notes changed from {before} to {after}")
    if (now["canUndo"], now["undoName"]) != (info["canUndo"], info["undoName"]):
        failures.append(f"{label}: a step {now['undoName']!r} was recorded")
    try:
        tessel._wait(lambda: reason(tessel, key) == want, f"the reason {want!r}", timeout=5)
    except AssertionError:
        failures.append(f"{label}: the row reads {reason(tessel, key)!r}, not {want!r} ({before} {after} {info} {now})")


def multiple_values_checks(process, window, tessel, failures):
    """Two notes of different pitches: the "Multiple Values" row refuses what pitch cannot hold and
    sets both notes to a pitch it takes, as one step."""
    process.call("selection.set", {"ids": ["SEQ-1", "SEQ-2"]})
    process.call("ui.finishEvent")
    pitches = lambda: {e["name"]: e["pitch"] for e in process.call("events.list", {"object": "SEQ"})["events"]
                       if e["name"] in ("SEQ-1", "SEQ-2")}
    tessel._wait(lambda: sorted(process.call("selection.get")) == ["SEQ-1", "SEQ-2"], "the two notes selected")
    if len(set(pitches().values())) != 2:
        failures.append(f"the two notes hold {pitches()}")
        return
    refusal_checked(process, window, tessel, failures, "pitch", "abc",
                    "\u201Cabc\u201D is not a number: pitch takes a finite number", pitches, multiple=True)
    typed_into_inspector(window, "pitch", "64", multiple=True)
    process.call("ui.finishEvent")
    info = process.call("document.info")
    if pitches() != {"SEQ-1": 64, "SEQ-2": 64} or info["undoName"] != "Edit pitch (2 events)":
        failures.append(f"64 typed into the selection's pitch: {pitches()}, {info['undoName']!r}")
    process.call("document.undo")
    if len(set(pitches().values())) != 2:
        failures.append(f"one undo gives both pitches back: {pitches()}")
    process.call("selection.set", {"ids": ["SEQ-1"]})
    process.call("ui.finishEvent")


def transpose_checks(process, window, tessel, failures):
    """A Transpose sheet whose Semitones field shows a refusal does not run: Run is disabled and
    Return runs nothing; once it takes 3 the run transposes by 3 semitones."""
    window.take_keyboard(window.number)
    # The notes' sequence selected in the pool is what the sheet's input offers first.
    window.click(window.named_centre("SEQ", "list item"))
    process.call("ui.finishEvent")
    tessel.press_menu("Functions", "Pitch & Frequency", "Transpose\u2026")
    tessel.wait_for_window("Transpose")
    sheet = next(w for w in process.call("app.windows") if w["title"] == "Transpose")
    window.take_keyboard(int(sheet["number"]))
    field = tessel.find("Semitones", "text", window="Transpose")
    before = {o["id"] for o in process.call("objects.list")}

    def typed(*keys):
        clicked_into(process, sheet, field, tessel)
        process.call("ui.finishEvent")
        window.typing_into(int(sheet["number"]))
        window.keys("ctrl+a", *keys)
        process.call("ui.finishEvent")

    typed("2", "Tab")
    typed("a", "b", "c", "Tab")
    said = "\u201Cabc\u201D is not a number"
    try:
        tessel.find(said, "label", window="Transpose")
    except AssertionError:
        failures.append(f"the Transpose sheet does not say {said!r}")
    run = tessel.find("Run", "push button", window="Transpose")
    if tessel._enabled(run):
        failures.append("Run is enabled while a field shows a refusal")
    # Return in the field ends its editing, which refuses it again; the sheet stays.
    typed("a", "b", "c", "Return")
    process.call("ui.finishEvent")
    titles = [w["title"] for w in process.call("app.windows")]
    made = [o for o in process.call("objects.list") if o["id"] not in before]
    if "Transpose" not in titles or made:
        failures.append(f"a sheet showing a refusal ran: windows {titles}, made {made}")
        return
    typed("3", "Tab")
    tessel.press("Run", role="push button", window="Transpose")
    window_titles_over_socket(process, lambda titles: "Transpose" not in titles, "closes the Transpose sheet")
    made = [o for o in process.call("objects.list") if o["id"] not in before]
    if len(made) != 1:
        failures.append(f"the Transpose run made {made}")
        return
    # The notes of each in time order; a note's frequency follows its pitch.
    notes = lambda object_id: [e.get("frequency", 0) for e in sorted(
        process.call("events.list", {"object": object_id})["events"], key=lambda e: e.get("start", 0))
        if e["children"] == 0]
    source, result = notes("SEQ"), notes(made[0]["id"])
    ratio = 2 ** (3 / 12)
    if len(source) != len(result) or any(abs(r / s - ratio) > 1e-9 for r, s in zip(result, source)):
        failures.append(f"the run transposed {source} Hz to {result} Hz, not by 3 semitones")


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
    for key, (first, _, _, _) in ADDED.items():
        key_added(list(key), [KEYSYMS.get(c, c) for c in first])(window)
        process.call("ui.finishEvent")
    table = {key: (value, takes, [(text, words) for text, words in REFUSED.items()]
                   + [(text, "out of range") for text in OUT_OF_RANGE.get(key, [])])
             for key, (value, takes) in KEYS.items()}
    table.update({key: (value, takes, list(REFUSED.items()) + refused)
                  for key, (_, value, takes, refused) in ADDED.items()})
    for key, (value, takes, refused) in table.items():
        # A value it takes goes through, as one step under the key's name; then the texts it refuses.
        typed_into_inspector(window, key, value)
        process.call("ui.finishEvent")
        info = process.call("document.info")
        if info["undoName"] != f"Edit {key}" or float(note(process)[key]) != float(value):
            failures.append(f"{value} typed into {key}: {info['undoName']!r}, {note(process)}")
        if reason(tessel, key):
            failures.append(f"{value} typed into {key}: the reason stays: {reason(tessel, key)!r}")
        for text, words in refused:
            refusal_checked(process, window, tessel, failures, key, text, f"\u201C{text}\u201D is {words}: {key} "
                            f"takes {takes}", lambda: note(process))
    multiple_values_checks(process, window, tessel, failures)
    sheet_checks(process, window, tessel, failures)
    transpose_checks(process, window, tessel, failures)
    check(not failures, "\n".join(failures))


if __name__ == "__main__":
    run_checks(sys.argv[1], "typed_values_client", typed_checks, TesselProcess(sys.argv[1], "typed_values"),
               finish=True)
