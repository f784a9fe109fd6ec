#!/usr/bin/python3
"""Keys and files the windows follow, through the real window.

python3 window_keys_client.py TESSEL: opens the "csound" fixture, whose strip plays instrument 1 of the
orchestra file beside the document. The orchestra is rewritten on disk without instrument 1: the
strip's readiness badge, read over the accessibility bus, follows without a Play; made a MIDI strip
while no MIDI port is chosen, it counts its notes short. Delete pressed three
times quickly on a pool row asks one question, which takes the keyboard's Escape; so do Edit > Delete
with the key pressed after it, and the strip header's delete button clicked three times (the clicks
after the first would hand the keyboard back to the window beneath); Delete on the canvas asks
nothing. Then, in the KLV Look sheet of the instrument matrix window, a check box
clicked is a step of that window, and Ctrl+Z typed into the sheet takes it back; Ctrl+Shift+Z makes it
again.
"""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from reopen_walk import readiness  # noqa: E402
from scenarios import fixture  # noqa: E402
from tessel_client import TesselProcess, check, document_windows, handled_input, run_checks, wait_until  # noqa: E402
from undo_walk import INSTRUMENTS, CsoundWindow, Window, first_check_box_toggled, menu_picked  # noqa: E402


def readiness_checks(process, path, failures):
    """The orchestra beside the document loses instrument 1: the badge reads 0 of 2 on its own."""
    window = Window(process)
    window.placed()
    window.started_up()
    try:
        wait_until(lambda: readiness(process) == ["All 2 events can be played"], 60, "the badge reads 2 of 2")
    except TimeoutError:
        failures.append(f"before the edit the badge reads {readiness(process)}")
        return window
    with open(os.path.join(os.path.dirname(path), "patch.orc"), "w") as orchestra:
        orchestra.write("instr 2\nendin\n")
    want = "0 of 2 events can be played"
    try:
        wait_until(lambda: any(text.startswith(want) for text in readiness(process)), 60, f"the badge reads {want!r}")
    except TimeoutError:
        failures.append(f"after the orchestra lost instrument 1 the badge reads {readiness(process)}")
    return window


def midi_readiness_checks(process, failures):
    """The strip made a MIDI strip: its notes have every value MIDI needs, but no MIDI port is chosen
    (the session has none): the badge counts them short before any Play. Undone after."""
    window = Window(process)
    before = process.call("document.fingerprint")
    menu_picked(0, "Player kind for this strip", "Csound", "MIDI")(window)
    want = "0 of 2 events can be played"
    try:
        wait_until(lambda: any(text.startswith(want) for text in readiness(process)), 60, f"the badge reads {want!r}")
    except TimeoutError:
        failures.append(f"a MIDI strip without a port reads {readiness(process)}")
    process.call("document.undo")
    if process.call("document.fingerprint") != before:
        failures.append("undo did not give the strip its Csound player back")


def look_undo_checks(process, window, failures):
    """A check box of the KLV Look sheet, then Ctrl+Z and Ctrl+Shift+Z typed into the sheet."""
    instruments = CsoundWindow(process, INSTRUMENTS)
    before = process.call("csound.fingerprint")
    first_check_box_toggled(instruments)
    process.call("ui.finishEvent")
    changed = process.call("csound.fingerprint")
    info = process.call("window.undoInfo", {"window": instruments.number})
    if changed == before or info.get("undoName") != "Change Look":
        failures.append(f"the check box made no step of the window: {info}")
        return
    sheet = next(w for w in process.call("app.windows") if w["sheet"])
    window.take_keyboard(int(sheet["number"]))
    environment = dict(os.environ, DISPLAY=process.display)
    for keys, want, what in (("ctrl+z", before, "Ctrl+Z takes the look back"),
                             ("ctrl+shift+z", changed, "Ctrl+Shift+Z makes it again")):
        subprocess.run(["xdotool", "key", keys], check=True, timeout=30, env=environment)
        try:
            wait_until(lambda: process.call("csound.fingerprint") == want, 20, what)
        except TimeoutError:
            failures.append(f"in the KLV Look sheet, {what}: {process.call('window.undoInfo', {'window': instruments.number})}")


def delete_question_checks(process, window, failures):
    """Delete pressed three times quickly on a pool row asks one question, which has the keyboard:
    Escape answers it, and nothing is deleted."""
    window.take_keyboard(window.number)
    window.click(window.named_centre("CSOUND-NOTES", "list item"))
    process.call("ui.finishEvent")
    objects = process.call("objects.list")
    environment = dict(os.environ, DISPLAY=process.display)
    subprocess.run(["xdotool", "key", "--delay", "15", "Delete", "Delete", "Delete"], check=True, timeout=30,
                   env=environment)
    window.tessel().wait_for_window("Delete \"CSOUND-NOTES\"?")
    process.call("ui.finishEvent")
    questions = [w for w in process.call("app.windows") if w["sheet"]]
    if len(questions) != 1:
        failures.append(f"three Deletes asked {len(questions)} questions: {questions}")
    subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=30, env=environment)
    try:
        wait_until(lambda: not [w for w in process.call("app.windows") if w["sheet"]], 20, "the question answered")
    except TimeoutError:
        failures.append(f"Escape did not reach the question: {process.call('app.windows')}")
    if process.call("objects.list") != objects:
        failures.append("the question's Escape deleted something")


def questions(process):
    return [w for w in process.call("app.windows") if w["sheet"]]


def asks_once(process, window, failures, what, title, ask):
    """`ask` raises the same question several times quickly: one question stands, it has the keyboard
    (Escape answers it) and nothing in the document changed."""
    before = process.call("document.fingerprint")
    ask()
    try:
        window.tessel().wait_for_window(title)
    except Exception as error:  # noqa: BLE001 - the report names what was asked instead
        failures.append(f"{what}: no {title!r} ({error}); windows {process.call('app.windows')}")
        return
    process.call("ui.finishEvent")
    asked = questions(process)
    if len(asked) != 1:
        failures.append(f"{what} asked {len(asked)} questions: {asked}")
    environment = dict(os.environ, DISPLAY=process.display)
    focus = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True, timeout=30,
                           env=environment).stdout.strip()
    if asked and focus != str(int(asked[0]["number"])):
        failures.append(f"{what}: the keyboard types into {focus}, not the question {asked[0]}")
    subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=30, env=environment)
    try:
        wait_until(lambda: not questions(process), 20, "the question answered")
    except TimeoutError:
        failures.append(f"{what}: Escape did not reach the question: {process.call('app.windows')}")
        for _ in questions(process):
            subprocess.run(["xdotool", "key", "Escape"], timeout=30, env=environment)
    process.call("ui.finishEvent")
    if process.call("document.fingerprint") != before:
        failures.append(f"{what}: the question's Escape changed the document")


def delete_paths_checks(process, window, failures):
    """Edit ▸ Delete from the menu, then the key, on a pool row; the strip header's delete button
    clicked three times quickly; Delete three times quickly on the canvas with events chosen."""
    environment = dict(os.environ, DISPLAY=process.display)
    tessel = window.tessel()

    def from_the_menu():
        window.take_keyboard(window.number)
        window.click(window.named_centre("CSOUND-NOTES", "list item"))
        process.call("ui.finishEvent")
        tessel.press_menu("Edit", "Delete")
        subprocess.run(["xdotool", "key", "--delay", "15", "Delete", "Delete"], check=True, timeout=30,
                       env=environment)
    asks_once(process, window, failures, "Edit > Delete and the key on a pool row", "Delete \"CSOUND-NOTES\"?",
              from_the_menu)

    def strip_button():
        window.take_keyboard(window.number)
        x, y, width, height = window.named("Remove this strip", "push button")
        frame = next(w["frame"] for w in document_windows(process) if int(w["number"]) == window.number)
        handled_input(process, "mousemove", "--sync", str(int(frame[0] + x + width / 2)),
                      str(int(frame[1] + y + height / 2)), "click", "--repeat", "3", "--delay", "40", "1")
    strip = process.call("strips.list")["strips"][0]
    asks_once(process, window, failures, "the strip's delete button", f"Remove \"{strip['name']}\"?", strip_button)

    window.take_keyboard(window.number)
    window.activate(0)
    process.call("ui.finishEvent")
    before = process.call("document.fingerprint")
    subprocess.run(["xdotool", "key", "ctrl+a"], check=True, timeout=30, env=environment)
    process.call("ui.finishEvent")
    subprocess.run(["xdotool", "key", "--delay", "15", "Delete", "Delete", "Delete"], check=True, timeout=30,
                   env=environment)
    process.call("ui.finishEvent")
    if questions(process):
        failures.append(f"Delete on the canvas asked {questions(process)}")
    if process.call("document.fingerprint") == before:
        failures.append("Delete on the canvas with every event chosen deleted nothing")


def window_checks(process):
    path = fixture(process, "csound")
    process.call("app.activate")
    failures = []
    window = readiness_checks(process, path, failures)
    midi_readiness_checks(process, failures)
    delete_question_checks(process, window, failures)
    delete_paths_checks(process, window, failures)
    look_undo_checks(process, window, failures)
    check(not failures, "\n".join(failures))


if __name__ == "__main__":
    session = TesselProcess(sys.argv[1], "window_keys")
    # The instrument matrix window comes with a KLV child-view plug-in.
    plugins = os.path.join(session.folder, "data", "Tessel", "Plugins", "ChildViews")
    os.makedirs(plugins)
    shutil.copy(os.environ["TESSEL_KLV_PLUGIN"], plugins)
    run_checks(sys.argv[1], "window_keys_client", window_checks, session, finish=True)
