#!/usr/bin/python3
"""Text that is no finite number typed into inspector rows of the real window, with xdotool.

python3 typed_values_client.py TESSEL: opens the "walk" fixture, selects a note and types into the
rows of its numeric keys each of "abc", "nan", "inf", "-inf" and "1e999", then a number, which goes
through. A refused text changes no value, records no undo step, and the row
reads out the reason beside the field; `app.mainPing` answers within a second throughout.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from scenarios import fixture  # noqa: E402
from tessel_client import TesselProcess, check, run_checks  # noqa: E402
from undo_walk import Window, inspector_row  # noqa: E402

# A number for each key that keeps the note where the pointer finds it.
KEYS = {"start": "0.125", "duration": "0.25", "pitch": "62", "volume": "-3"}
REFUSED = {"abc": "not a number", "nan": "not a finite number", "inf": "not a finite number",
           "-inf": "not a finite number", "1e999": "not a finite number"}
KEYSYMS = {"-": "minus", ".": "period", "+": "plus"}


def typed_into_inspector(window, key, text):
    """A click on the value of `key`'s row of the first note opens its field; the text replaces
    what it holds and Return commits it."""
    x, y, width, height = inspector_row(window, key, "SEQ-1")
    window.click((x + width - 12, y + height / 2))
    window.focused(key, "text")
    # The field's first show settles before the keys come, so none of them reaches another widget.
    window.process.call("ui.finishEvent")
    time.sleep(0.3)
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


def typed_checks(process):
    fixture(process, "walk")
    process.call("app.activate")
    window = Window(process)
    time.sleep(0.5)
    tessel = window.tessel()
    failures = []
    # The first click on a row after the window came up goes to the window's own first focus change
    # and opens no field: a click that opens nothing takes that turn.
    x, y, width, height = inspector_row(window, "pitch", "SEQ-1")
    window.click((x + width - 12, y + height / 2))
    process.call("ui.finishEvent")
    time.sleep(0.5)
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
    check(not failures, "\n".join(failures))


if __name__ == "__main__":
    run_checks(sys.argv[1], "typed_values_client", typed_checks, TesselProcess(sys.argv[1], "typed_values"),
               finish=True)
