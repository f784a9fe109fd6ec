#!/usr/bin/python3
"""Every item of every menu of the menu bar pressed as a person using a screen reader presses it, on
the real Tessel under openbox: python3 menu_walk.py TESSEL [--observe].

The items are found over the accessibility bus by their names, submenus to their first level; each
must have a row in WALK saying what its press does, checked over the scripting socket: the window it
opens (`app.windows`, by title), the document change (the undo name, `document.fingerprint`), the
column it hides, what it hands to the desktop's opener (a stub `xdg-open` that writes down its
arguments), or that it is disabled in the starting state. An item on screen without a row fails the
walk, so a new command cannot be left unwalked, and so does a row whose item is not listed. --observe
prints what each press did instead.
"""

import os
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from accessibility_client import AccessibleTessel  # noqa: E402
from import_client import media  # noqa: E402
from tessel_client import TesselSession, check, document_windows, run_checks  # noqa: E402

# What a press does:
#   ("window", title)  a window or sheet with this title comes up (it is closed again afterwards)
#   ("undo", name)     the document changes, and Undo names this step (undone afterwards)
#   ("toggles", other) the item now reads `other` (pressed again afterwards)
#   ("opener", text)   the desktop's opener is handed an argument containing `text`
#   ("panel",)         a file panel is asked for; the guarded panels answer none and nothing changes
#   ("nothing",)       nothing visible changes (the document stays as it was)
#   ("disabled",)      not enabled in the starting state: an untitled document, no selection
#   ("menu",)          opens a menu, whose items have rows of their own
#   ("unchecked",)     on screen but not yet walked, for the reason its row gives
#   ("last",)          ends the walk or the document: pressed by its own step at the end
WALK = {
    ("File", "New"): ("nothing",),
    ("File", "Open…"): ("panel",),
    ("File", "Open Recent"): ("menu",),
    ("File", "Open Recent", "Clear Menu"): ("disabled",),
    ("File", "Add Audio File…"): ("panel",),
    ("File", "Add Audio File, Ready to Play…"): ("panel",),
    ("File", "Add Video File…"): ("panel",),
    ("File", "Add MIDI File…"): ("panel",),
    ("File", "Add MusicXML File…"): ("panel",),
    ("File", "Add Sequence File…"): ("panel",),
    ("File", "Add FFT File…"): ("panel",),
    ("File", "Add Text File…"): ("panel",),
    ("File", "Add Data File…"): ("panel",),
    ("File", "Export Csound…"): ("disabled",),
    ("File", "Close"): ("last",),
    ("File", "Save"): ("panel",),
    ("File", "Save As…"): ("panel",),
    ("File", "Quit Tessel"): ("last",),
    ("Edit", "Undo"): ("disabled",),
    ("Edit", "Redo"): ("disabled",),
    ("Edit", "Select by Parameter…"): ("disabled",),
    ("Edit", "Select Unplayable Events"): ("disabled",),
    ("Edit", "Set Colour…"): ("disabled",),
    ("Edit", "Move Out of Sequence"): ("disabled",),
    ("Edit", "Copy Out of Sequence"): ("disabled",),
    ("Edit", "Fold Selection"): ("disabled",),
    ("Edit", "Unfold"): ("disabled",),
    ("Edit", "Recompute Envelope"): ("disabled",),
    ("Edit", "Recompute FFT"): ("disabled",),
    ("Edit", "Edit FFT…"): ("disabled",),
    ("Edit", "Create Envelope from Audio File…"): ("disabled",),
    ("Edit", "Create Split Channel Envelopes"): ("disabled",),
    ("Edit", "Create FFT from Audio File…"): ("disabled",),
    ("Edit", "Export FFT as FFT File…"): ("disabled",),
    ("Edit", "Unmute"): ("disabled",),
    ("Edit", "Unlock"): ("disabled",),
    ("Edit", "Renumber Duplicate Names"): ("nothing",),
    ("Edit", "Preferences…"): ("window", "Preferences – Appearance"),
    ("View", "Hide Inspector Column"): ("toggles", "Show Inspector Column"),
    ("View", "Hide Pool Column"): ("toggles", "Show Pool Column"),
    ("View", "Show Notation Preview"): ("toggles", "Hide Notation Preview"),
    ("View", "Add Strip"): ("undo", "Add Strip"),
    ("View", "Duplicate Strip"): ("disabled",),
    ("View", "Set All Strips to Same Height"): ("disabled",),
    ("View", "Set Strips to Default Height"): ("disabled",),
    ("View", "Player Log…"): ("window", "Log"),
    ("View", "Shell Output…"): ("window", "Log"),
    ("View", "Csound Log…"): ("window", "Log"),
    ("View", "Script Console…"): ("window", "Log"),
    ("View", "Reveal in Pool"): ("disabled",),
    ("View", "Show Connections…"): ("window", "Connections"),
    ("Players", "Output Setup…"): ("window", "Output Setup"),
    ("Players", "Csound Patch…"): ("window", "Csound Patch"),
    ("Players", "Video Preview…"): ("window", "Video Preview"),
    ("Players", "Player Log…"): ("window", "Log"),
    ("Players", "Shell Output…"): ("window", "Log"),
    ("Players", "Csound Log…"): ("window", "Log"),
    ("Players", "Bounce to Disk…"): ("window", "Bounce to Disk"),
    ("Players", "Render Video to File…"): ("window", "Render Video to File"),
    ("Help", "Tessel Help"): ("window", "Tessel Help"),
    # No manual is built beside a development build: the alert says so.
    ("Help", "Open User Manual (PDF)"): ("window", "Manual Not Found"),
    ("Help", "Video Tutorials"): ("opener", "https://tessel.dravolt.de/videos/"),
    ("Help", "Check Installation…"): ("window", "Check Installation"),
    ("Help", "Send Feedback…"): ("opener", "https://dravolt.de/tessel/feedback?version="),
    ("Help", "About Tessel"): ("window", "About Tessel"),
    ("Help", "Check for Updates…"): ("window", "Tessel"),
}

# The document window's toolbar, by the names its buttons give assistive tools.
TOOLBAR = {
    "Pool column": ("toggles", ("View", "Show Pool Column")),
    "Add Strip": ("undo", "Add Strip"),
    "Add Audio File, Ready to Play": ("panel",),
    # Its popover of New Sequence and New Automation does not reach the accessibility bus yet.
    "Add": ("unchecked",),
    "Zoom in (time axis)": ("nothing",),
    "Zoom out (time axis)": ("nothing",),
    "Inspector column": ("toggles", ("View", "Show Inspector Column")),
    "Show Notation Preview": ("toggles", ("View", "Hide Notation Preview")),
}

# The Functions menu's groups: each function opens its sheet, titled with its name; the Batch
# submenu holds the same groups as menus of their own. The Selection menu's functions act on the
# selected events, of which the starting state has none.
FUNCTIONS = {
    "Analysis": ["ApplyFFT…", "Audio2Envelope…", "Audio2FFT…", "Env2Seq…", "FFT2PitchContour…", "FFT2Seq…", "ResampleEnvelope…"],
    "Conversion": ["Auto2Env…", "Auto2Seq…", "Coll2Seq…", "Env2Auto…", "Freq2Seq…", "Midi2Seq…", "MusicXML2Seq…", "PiCo2Auto…", "Seq2Auto…", "Seq2PitchContour…"],
    "Dynamics": ["AlignOnVolume…", "ApplyEnvelope…", "Cresc…", "Decresc…", "EnvPow…", "EnvelopeGate…", "EqlDstrbtn_Volume…", "ExtractEnvSequence…", "Gate…", "Normalise…", "NormaliseEnvelope…", "Sum…"],
    "Export": ["ExportDescriptionListing…", "ExportFFTFile…", "ExportLilyPond…", "ExportMIDIFile…", "ExportMusicXML…", "ExportParameterListing…", "ExportSequence…", "ExportSubObjects…"],
    "Mapping & Parameters": ["ApplyFormula…", "ApplyValueList…", "ApplyValuesFromSeq…", "ColourByKey…", "CopyValues…", "FilterMidi…", "FoldByParameter…", "MapDynamicExpr…", "MapValues…", "RemoveParameter…", "SetCSInstr…", "SetParameter…"],
    "Pitch & Frequency": ["AlignOnFreq…", "ApplyPitchContour…", "CreatePitchGrid…", "EqlDstrbtn_Freq…", "EqlDstrbtn_Pitch…", "ExtractFrequencyVertexes…", "FilterGlissandi…", "FixGlissandoEndPoints…", "FixGlissandoStartPoints…", "PitchQuantisation…", "Transpose…"],
    "Set Operations": ["Sets_Difference…", "Sets_Intersection…", "Sets_SymDiff…", "Sets_Union…", "Sets_UnionNoDoubles…"],
    "Structure & Order": ["Join…", "JoinSimilar…", "MainVoice…", "Sort…"],
    "Time & Rhythm": ["CreateTimeGrid…", "EqlDstrbtn_Start…", "Legato…", "ReverseLegato…", "Shuffle…", "SplitWithSeq…", "TempoChange…", "TimeQuantisation…", "WarpToGrid…"],
}
SELECTION = {
    "Dynamics": ["AlignOnVolume", "Cresc", "Decresc", "EqlDstrbtn_Volume", "ExtractEnvSequence…", "Gate…", "Normalise"],
    "Export": ["ExportDescriptionListing", "ExportLilyPond…", "ExportMIDIFile…", "ExportMusicXML…", "ExportParameterListing…", "ExportSequence", "ExportSubObjects"],
    "Mapping & Parameters": ["ApplyFormula…", "ColourByKey…", "CopyValues…", "FilterMidi…", "FoldByParameter…", "MapDynamicExpr…", "MapValues…", "RemoveParameter…", "SetCSInstr…", "SetParameter…"],
    "Pitch & Frequency": ["AlignOnFreq", "EqlDstrbtn_Freq", "EqlDstrbtn_Pitch", "ExtractFrequencyVertexes", "FilterGlissandi…", "FixGlissandoEndPoints", "FixGlissandoStartPoints", "Transpose…"],
    "Structure & Order": ["Join", "JoinSimilar…", "MainVoice…", "Sort…"],
    "Time & Rhythm": ["EqlDstrbtn_Start", "Legato", "ReverseLegato", "Shuffle", "TempoChange…"],
}
WALK.update({("Functions", "Function Graph Editor…"): ("window", "Function Graph Editor"),
             ("Functions", "Custom Function Editor…"): ("window", "Custom Function Editor"),
             ("Functions", "Batch"): ("menu",)})
for group, names in FUNCTIONS.items():
    WALK[("Functions", group)] = ("menu",)
    WALK[("Functions", "Batch", group)] = ("menu",)
    WALK.update({("Functions", group, name): ("window", name.rstrip("…")) for name in names})
for group, names in SELECTION.items():
    WALK[("Selection", group)] = ("menu",)
    WALK.update({("Selection", group, name): ("disabled",) for name in names})

# The document the walk starts from: an untitled one, or with --fixture the fixture writer's.
FIXTURE = "--fixture" in sys.argv

OPENER = """#!/bin/sh
printf '%s\\n' "$*" >> "{log}"
"""


def install_opener(root):
    """A stub xdg-open first on PATH that only writes down what it was handed."""
    folder = os.path.join(root, "opener")
    os.makedirs(folder, exist_ok=True)
    log = os.path.join(folder, "opened.log")
    path = os.path.join(folder, "xdg-open")
    with open(path, "w") as out:
        out.write(OPENER.format(log=log))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
    return folder, log


def opened(log):
    try:
        with open(log) as handle:
            return handle.read().splitlines()
    except FileNotFoundError:
        return []


def titles(session):
    """The titles of the windows besides the document window."""
    return [w["title"] for w in session.call("app.windows") if w["class"] != "DocumentWindow"]


def settle(seconds=0.6):
    time.sleep(seconds)


def close_new_windows(session, tessel, before):
    """Closes what a press brought up: its Cancel, Close, Done or OK button, else Escape, else the
    window manager's close."""
    display = dict(os.environ, DISPLAY=session.display)
    for title in [t for t in titles(session) if t not in before]:
        if not title:  # a question sheet without a title of its own: its Cancel
            button = tessel._search(tessel._windows(), "Cancel", "push button")
            if button is not None:
                tessel._act(button, "Cancel")
                settle(0.4)
            continue
        window = next((w for w in tessel._windows() if w.name == title), None)
        button = None
        for name in ("Cancel", "Close", "Done", "OK"):
            button = tessel._search([window], name, "push button") if window is not None else None
            if button is not None:
                tessel._act(button, name)
                break
        settle(0.3)
        for command in (["key", "Escape"], ["windowclose"]):
            if title not in titles(session):
                break
            subprocess.run(["xdotool", "search", "--name", "^" + title + "$", "windowactivate", "--sync"] + command,
                           env=display, capture_output=True, timeout=10)
            settle(0.4)


def press_and_observe(session, tessel, path, log, press=None):
    before_titles = titles(session)
    before_print = session.call("document.fingerprint")
    before_info = session.call("document.info")
    before_opened = len(opened(log))
    try:
        press() if press else tessel.press_menu(*path)
    except Exception as error:  # an action whose window goes away may leave the bus without a reply
        if "reply" not in str(error):
            raise
    settle()
    after_titles = titles(session)
    new = [t for t in after_titles if t not in before_titles]
    info = session.call("document.info")
    observed = {
        "windows": new,
        "undo": info.get("undoName") if info.get("undoName") != before_info.get("undoName") else None,
        "changed": session.call("document.fingerprint") != before_print,
        "opened": opened(log)[before_opened:],
    }
    return observed, before_titles


def toolbar_buttons(tessel):
    window = next(w for w in tessel._windows() if w.name.startswith("walk" if FIXTURE else "Untitled"))
    bar = tessel._search([window], "Toolbar", "tool bar")
    check(bar is not None, "the document window's toolbar on the accessibility bus")
    buttons, queue = [], [bar]
    while queue:
        node = queue.pop(0)
        for child in tessel._children(node):
            if child.getRoleName() == "push button" and tessel._showing(child):
                buttons.append(child)
            queue.append(child)
    return buttons


def walk_toolbar(session, tessel, observe):
    failures = []
    buttons = toolbar_buttons(tessel)
    names = [b.name for b in buttons]
    unwalked = [name or "(a button without a name)" for name in names if name not in TOOLBAR]
    check(not unwalked, "toolbar buttons without a row: " + "; ".join(unwalked))
    check(set(names) == set(TOOLBAR), f"toolbar rows whose buttons are not on screen: {set(TOOLBAR) - set(names)}")
    for button in buttons:
        expected = TOOLBAR[button.name]
        if expected[0] == "unchecked":
            continue
        name = "Toolbar ▸ " + button.name
        observed, before = press_and_observe(session, tessel, None, session.opener_log,
                                             press=lambda: tessel._act(button, name))
        kind = expected[0]
        if observe:
            print(f"{name}: {observed}")
        if kind == "undo" and observed["undo"] != expected[1]:
            failures.append(f"{name}: undo names {observed['undo']!r}, not {expected[1]!r}")
        elif kind in ("panel", "nothing") and (observed["windows"] or observed["changed"]):
            failures.append(f"{name} did {observed}")
        elif kind == "toggles":
            if expected[1] not in dict(tessel.menu_paths()):
                failures.append(f"{name}: the menu does not read {' ▸ '.join(expected[1])} afterwards")
            tessel._act(button, name)
            settle()
        close_new_windows(session, tessel, before)
        if kind == "undo" and observed["undo"]:
            session.call("document.undo")
            settle(0.3)
    return failures


def question_shown(session):
    return any(w["identifier"] == "previewCacheQuestion" for w in session.call("app.windows"))


def open_fixture(session, tessel):
    """A strip of every player kind, an object of every kind in the pool and an event selected."""
    path = os.path.join(session.root, "walk.tessel")
    subprocess.run([os.environ["TESSEL_FIXTURE_WRITER"], "menus", path], check=True, timeout=60)
    info = session.call("document.open", {"path": path, "discard": True}, timeout=90)
    check(info.get("open") is True, f"the walk's document opened: {info}")
    wav, midi, text, _ = media(session.root)
    clip = os.path.join(session.root, "clip.mp4")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "1",
                    "-pix_fmt", "yuv420p", clip], check=True, timeout=60)
    data = os.path.join(session.root, "values.csv")
    with open(data, "w") as out:
        out.write("1,2,3\n")
    ids = session.call("pool.addFiles", {"paths": [wav, midi, text, clip, data]}, timeout=60)
    check(len(ids) == 5, f"the walk's files in the pool: {ids}")
    # The video's preview cache is asked about: not now.
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and not question_shown(session):
        time.sleep(0.2)
    button = tessel._search(tessel._windows(), "Not Now", "push button")
    check(button is not None, "the preview cache question's Not Now")
    tessel._act(button, "Not Now")
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and question_shown(session):
        time.sleep(0.2)
    check(not question_shown(session), "the preview cache question answered")
    selected = session.call("selection.set", {"ids": ["CSOUND-NOTES-1"]})
    check(selected == ["CSOUND-NOTES-1"], f"an event selected: {selected}")


def walk_checks(session, observe):
    check(len(document_windows(session)) == 1, "a document window to start from")
    tessel = AccessibleTessel(session)
    # The installation check comes up by itself two seconds after the start: it goes first.
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and "Check Installation" not in titles(session):
        time.sleep(0.2)
    close_new_windows(session, tessel, [])
    if FIXTURE:
        open_fixture(session, tessel)
        settle(2)
        if observe:
            print("after the fixture:", session.call("app.windows"))
    paths = tessel.menu_paths()
    failures = []
    unwalked = [" ▸ ".join(path) for path, _ in paths if path not in WALK]
    for path, enabled in paths:
        expected = WALK.get(path)
        name = " ▸ ".join(path)
        if expected is None:
            continue
        kind = expected[0]
        if kind == "disabled":
            if enabled:
                failures.append(f"{name} is enabled")
            continue
        if not enabled:
            failures.append(f"{name} is disabled")
            continue
        if kind in ("last", "menu"):
            continue
        observed, before = press_and_observe(session, tessel, path, session.opener_log)
        if observe:
            print(f"{name}: {observed}")
        elif kind == "window":
            if expected[1] not in titles(session):
                failures.append(f"{name} opened {observed['windows']}, not {expected[1]!r}")
        elif kind == "undo":
            if observed["undo"] != expected[1]:
                failures.append(f"{name}: undo names {observed['undo']!r}, not {expected[1]!r}")
        elif kind == "opener":
            if not any(expected[1] in line for line in observed["opened"]):
                failures.append(f"{name} handed the opener {observed['opened']}")
        elif kind in ("panel", "nothing"):
            if observed["windows"] or observed["changed"]:
                failures.append(f"{name} did {observed}")
        elif kind == "toggles":
            now = dict(tessel.menu_paths())
            if (path[0], expected[1]) not in now:
                failures.append(f"{name} does not read {expected[1]!r} afterwards")
            else:
                tessel.press_menu(path[0], expected[1])
                settle()
        close_new_windows(session, tessel, before)
        if kind == "undo" and observed["undo"]:
            session.call("document.undo")
    failures += walk_toolbar(session, tessel, observe)
    check(not unwalked, "items on screen without a row: " + "; ".join(unwalked))
    # And the other way round: a menu that lists nothing to assistive tools hides its items.
    shown = {path for path, _ in paths}
    missing = [" ▸ ".join(path) for path in WALK if path not in shown]
    check(not missing, "rows whose items are not on screen: " + "; ".join(missing))
    check(observe or not failures, "\n".join(failures))
    # The last two end the document and the application.
    tessel.press_menu("File", "Close")
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and document_windows(session, timeout=1):
        time.sleep(0.2)
    check(not document_windows(session, timeout=1), "File ▸ Close closes the document window")


if __name__ == "__main__":
    executable = sys.argv[1]
    session = TesselSession(executable)
    folder, log = install_opener(session.root)
    session.extra_environment["PATH"] = folder + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")
    session.opener_log = log
    run_checks(executable, "menu_walk", lambda s: walk_checks(s, "--observe" in sys.argv), session)
