#!/usr/bin/python3
"""Every item of every menu of the menu bar pressed as a person using a screen reader presses it, on
the real Tessel under openbox: python3 menu_walk.py TESSEL [--fixture | --rows] [--observe].

The items are found over the accessibility bus by their names, submenus to their first level; each
must have a row in WALK saying what its press does, checked over the scripting socket: the window it
opens (`app.windows`, by title), the document change (the undo name, `document.fingerprint`), the
column it hides, what it hands to the desktop's opener (a stub `xdg-open` that writes down its
arguments), or that it is disabled in the starting state. An item on screen without a row fails the
walk, so a new command cannot be left unwalked, and so does a row whose item is not listed. --fixture
starts from the fixture writer's "menus" document (a strip of every player kind, an object of every
kind, notes selected) instead of an untitled one, and first reads every item with the menus closed after
each of two selections against what opening the menus shows; --rows, from the same document, walks the pool's row
menus (right-clicked) and the strip headers' and transport bar's controls instead of the menu bar.
--observe prints what each press did instead.
"""

import os
import re
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from accessibility_client import AccessibleTessel  # noqa: E402
from import_client import media  # noqa: E402
from tessel_client import TesselSession, check, document_windows, handled_input, run_checks, wait_until  # noqa: E402

# What a press does:
#   ("window", title)  a window or sheet with this title comes up (it is closed again afterwards)
#   ("undo", name)     the document changes, and Undo names this step (undone afterwards)
#   ("toggles", other) the item now reads `other` (pressed again afterwards)
#   ("opener", text)   the desktop's opener is handed an argument containing `text`
#   ("panel",)         a file panel is asked for; the guarded panels answer none and nothing changes
#   ("nothing",)       nothing visible changes (the document stays as it was)
#   ("asks",)          a question sheet comes up (its Cancel afterwards)
#   ("view",)          at most the view changes: no window, no undo step (zooms, which may find it so)
#   ("changes",)       the document changes outside the undo list (what the view keeps, such as heights)
#   ("disabled",)      not enabled in the starting state: an untitled document, no selection
#   ("menu",)          opens a menu, whose items have rows of their own
#   ("log",)           brings up the Log window, whether none is open or it is behind the document
#   ("unchecked",)     on screen but not yet walked, for the reason its row gives
#   ("last",)          ends the walk or the document: pressed by its own step at the end
#   ("popover", rows)  a toolbar button's popover, whose buttons each have a row in `rows`
#   ("popup", items)   a popup comes up listing these buttons (closed again with Escape)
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
    # The clipboard's items act on the view that has the keyboard: nothing to act on at the start.
    ("Edit", "Cut"): ("disabled",),
    ("Edit", "Copy"): ("disabled",),
    ("Edit", "Paste"): ("disabled",),
    ("Edit", "Delete"): ("disabled",),
    ("Edit", "Select All"): ("disabled",),
    ("Edit", "Select by Parameter…"): ("disabled",),
    ("Edit", "Select Unplayable Events"): ("disabled",),
    ("Edit", "Set Colour…"): ("disabled",),
    ("Edit", "Move Out of Sequence"): ("disabled",),
    ("Edit", "Copy Out of Sequence"): ("disabled",),
    ("Edit", "Fold Selection"): ("disabled",),
    ("Edit", "Unfold"): ("disabled",),
    ("Edit", "Analysis"): ("menu",),
    ("Edit", "Analysis", "Recompute Envelope"): ("disabled",),
    ("Edit", "Analysis", "Recompute FFT"): ("disabled",),
    ("Edit", "Analysis", "Edit FFT…"): ("disabled",),
    ("Edit", "Analysis", "Create Envelope from Audio File…"): ("disabled",),
    ("Edit", "Analysis", "Create Split Channel Envelopes"): ("disabled",),
    ("Edit", "Analysis", "Create FFT from Audio File…"): ("disabled",),
    ("Edit", "Analysis", "Export FFT as FFT File…"): ("disabled",),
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
    ("View", "Player Log…"): ("log",),
    ("View", "Shell Output…"): ("log",),
    ("View", "Csound Log…"): ("log",),
    ("View", "Script Console…"): ("log",),
    ("View", "Reveal in Pool"): ("disabled",),
    ("View", "Show Connections…"): ("window", "Connections"),
    ("Players", "Output Setup…"): ("window", "Output Setup"),
    ("Players", "Csound Patch…"): ("window", "Csound Patch"),
    ("Players", "Video Preview…"): ("window", "Video Preview"),
    ("Players", "Player Log…"): ("log",),
    ("Players", "Shell Output…"): ("log",),
    ("Players", "Csound Log…"): ("log",),
    ("Players", "Bounce to Disk…"): ("window", "Bounce to Disk"),
    ("Players", "Render Video to File…"): ("window", "Render Video to File"),
    ("Help", "Tessel Help"): ("window", "Tessel Help"),
    # The manual typeset at build time, beside the help in share/tessel.
    ("Help", "Open User Manual (PDF)"): ("opener", "share/tessel/tessel-manual.pdf"),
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
    "Add": ("popover", {"New Sequence": ("undo", "New Sequence"), "New Automation": ("undo", "New Automation")}),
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
# With the fixture's notes selected: a Function with parameters opens its sheet, one without runs as
# one undo step named after it, and an export without parameters asks for its file.
SELECTION_EXPORTS = {"ExportDescriptionListing", "ExportSequence", "ExportSubObjects"}
SELECTION_RUNS = {}
for group, names in SELECTION.items():
    WALK[("Selection", group)] = ("menu",)
    WALK.update({("Selection", group, name): ("disabled",) for name in names})
    SELECTION_RUNS.update({("Selection", group, name): ("window", name.rstrip("…")) if name.endswith("…")
                           else ("panel",) if name in SELECTION_EXPORTS else ("undo", name) for name in names})

# How long a state the walk needs (a window closed, in front, shown) may take on a loaded machine;
# each wait ends as soon as the state holds.
STATE_WAIT = 60
# The document the walk starts from: an untitled one, or with --fixture the fixture writer's, whose
# rows differ from the untitled ones as FIXTURE_WALK says.
FIXTURE = "--fixture" in sys.argv or "--rows" in sys.argv
# With --rows, the fixture's pool row menus and strip and transport controls instead of its menus.
ROWS = "--rows" in sys.argv
FIXTURE_WALK = {
    ("File", "New"): ("asks",),
    ("File", "Open Recent", "walk.tessel"): ("nothing",),
    ("File", "Open Recent", "Clear Menu"): ("nothing",),
    ("File", "Export Csound…"): ("panel",),
    # The canvas has the notes selected; nothing is copied yet.
    ("Edit", "Cut"): ("undo", "Cut"),
    ("Edit", "Copy"): ("nothing",),
    ("Edit", "Delete"): ("undo", "Delete"),
    ("Edit", "Select All"): ("nothing",),
    ("Edit", "Select by Parameter…"): ("window", "Select by Parameter"),
    ("Edit", "Select Unplayable Events"): ("nothing",),
    ("Edit", "Set Colour…"): ("window", "Select Color"),
    # The step is named after one of the three notes, whichever the set yields first.
    ("Edit", "Move Out of Sequence"): ("undo", re.compile(r"Move CSOUND-NOTES-[123] Out of Sequence")),
    ("Edit", "Copy Out of Sequence"): ("undo", re.compile(r"Copy CSOUND-NOTES-[123] Out of Sequence")),
    ("Edit", "Fold Selection"): ("undo", "Fold Selection"),
    ("Edit", "Mute"): ("undo", "Mute"),
    ("Edit", "Lock"): ("undo", "Lock"),
    ("View", "Duplicate Strip"): ("undo", "Duplicate Strip"),
    ("View", "Set All Strips to Same Height"): ("changes",),
    ("View", "Set Strips to Default Height"): ("changes",),
}
# The notes are neither muted nor locked: the items read Mute and Lock.
FIXTURE_GONE = {("Edit", "Unmute"), ("Edit", "Unlock")}
FIXTURE_WALK.update(SELECTION_RUNS)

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


def drained(session):
    """Answers once the application's queue has run past what came before, so that what the last
    step changed shows."""
    session.call("ui.finishEvent", timeout=STATE_WAIT)


def wait_for(condition, seconds=STATE_WAIT):
    """Whether `condition` came to hold within `seconds`."""
    try:
        wait_until(condition, seconds, "a state of the walk", interval=0.1)
        return True
    except TimeoutError:
        return False


def close_new_windows(session, tessel, before):
    """Closes what a press brought up: its Cancel, Close, Done or OK button, else Escape, else the
    window manager's close."""
    display = dict(os.environ, DISPLAY=session.display)
    for title in [t for t in titles(session) if t not in before]:
        if not title:  # a question sheet without a title of its own: its Cancel
            button = tessel._search(tessel._windows(), "Cancel", "push button")
            if button is not None:
                questions = titles(session).count("")
                tessel._act(button, "Cancel")
                wait_for(lambda: titles(session).count("") < questions)
            continue
        window = next((w for w in tessel._windows() if w.name == title), None)
        button = None
        for name in ("Cancel", "Close", "Done", "OK"):
            button = tessel._search([window], name, "push button") if window is not None else None
            if button is not None:
                tessel._act(button, name)
                break
        if button is not None:
            wait_for(lambda: title not in titles(session), 20)
        if title in titles(session):
            # The key as a keyboard types it (XTEST), to the window in front: a key event sent to one
            # window (XSendEvent) leaves the menu bar unable to open its menus afterwards.
            subprocess.run(["xdotool", "search", "--name", "^" + title + "$", "windowactivate", "--sync"],
                           env=display, capture_output=True, timeout=10)
            for attempt in range(2):
                try:
                    handled_input(session, "key", "Escape")
                    break
                except subprocess.CalledProcessError:
                    # xdotool fails when the window in front goes while it sends the key; a window
                    # that went by itself needs no key.
                    if title not in titles(session):
                        break
                    if attempt == 1:
                        raise
        close_by_window_manager(session, title)


def close_by_window_manager(session, title):
    """openbox's Alt+F4, which asks the window to close as its title bar's close button does; sent
    only while that window is the one in front, so that it never reaches the document window."""
    window = next((w for w in session.call("app.windows") if w["title"] == title), None)
    if window is None:
        return
    display = dict(os.environ, DISPLAY=session.display)
    subprocess.run(["xdotool", "windowactivate", "--sync", str(window["number"])], env=display,
                   capture_output=True, timeout=10)
    if key_window(session) == title:
        subprocess.run(["xdotool", "key", "alt+F4"], env=display, capture_output=True, timeout=10)
        deadline = time.monotonic() + STATE_WAIT
        while time.monotonic() < deadline and title in titles(session):
            time.sleep(0.1)


def opened_menu_paths(tessel):
    """What `menu_paths` answers, read with each menu bar menu open: menus bring their items up to
    date as they open, so a closed menu may list what its user never sees."""
    paths = []
    names = [menu.name for menu in tessel._menu_entries(tessel._menu_bar())]
    for title in names:
        def bar_entry():
            return next(e for e in tessel._menu_entries(tessel._menu_bar()) if e.name == title)

        def read():
            # Items rebuilt while the menu opens vanish under the reader: it reads again.
            menu_list = tessel._submenu(bar_entry())
            if not tessel._showing(menu_list):
                return None
            read_paths = []
            for entry in tessel._menu_entries(menu_list):
                read_paths.append(((title, entry.name), tessel._enabled(entry)))
                submenu = tessel._submenu(entry)
                if submenu is not None and submenu is not menu_list:
                    for subentry in tessel._menu_entries(submenu):
                        read_paths.append(((title, entry.name, subentry.name), tessel._enabled(subentry)))
            return read_paths or None

        tessel._act(bar_entry(), title, preferring=("showmenu",))
        try:
            drained(tessel.session)
            paths += tessel._wait(read, f"the menu {title} open and read")
        finally:
            tessel._wait(lambda: tessel._close_menu(bar_entry()) or True, f"the menu {title} closed")
    return paths


def closed_menu_paths(session, tessel):
    """What `menu_paths` answers with no menu opened since the last change: as assistive tools read
    the items. Read until two readings agree, the application's queue emptied between them."""
    def read():
        session.call("ui.finishEvent")
        first = tessel.menu_paths()
        session.call("ui.finishEvent")
        return first if tessel.menu_paths() == first else None
    return tessel._wait(read, "two readings of the closed menus that agree")


def closed_menu_failures(session, tessel):
    """For each selection in turn, set with every menu closed: the items' titles and enabled states
    read with the menus closed against what opening each menu shows."""
    failures = []
    for what, ids in (("nothing selected", []), ("the notes selected", SELECTED)):
        session.call("objects.select", {"ids": []})
        session.call("selection.set", {"ids": ids})
        closed = dict(closed_menu_paths(session, tessel))
        opened = dict(opened_menu_paths(tessel))
        for path in sorted(set(closed) | set(opened)):
            name = " ▸ ".join(path)
            if path not in closed:
                failures.append(f"{what}: {name} shows when its menu opens, not when closed")
            elif path not in opened:
                failures.append(f"{what}: {name} reads so with its menu closed, not when it opens")
            elif closed[path] != opened[path]:
                failures.append(f"{what}: {name} reads {'enabled' if closed[path] else 'disabled'} with its menu "
                                f"closed, {'enabled' if opened[path] else 'disabled'} when it opens")
    select_fixture_event(session)
    return failures


def key_window(session):
    return next((w["title"] for w in session.call("app.windows") if w["key"]), None)


def activate_document_window(session):
    window = document_windows(session)[0]
    subprocess.run(["xdotool", "windowactivate", "--sync", str(window["number"])],
                   env=dict(os.environ, DISPLAY=session.display), capture_output=True, timeout=10)
    deadline = time.monotonic() + STATE_WAIT
    while time.monotonic() < deadline and key_window(session) != window["title"]:
        time.sleep(0.1)


# What a row's press brings about, which its observation waits for; the other rows' presses leave
# things as they were, and their observation comes once the application's queue has run past them.
AWAITED = ("window", "undo", "opener", "asks", "changes", "popup")


def press_and_observe(session, tessel, path, log, press=None, patience=0, expected=None):
    """What a press did, once the `expected` row's outcome shows (within STATE_WAIT); with
    `patience`, waits up to that many seconds for an undo step (a Function runs off the main thread)."""
    before_titles = titles(session)
    before_print = session.call("document.fingerprint")
    before_info = session.call("document.info")
    before_opened = len(opened(log))
    try:
        press() if press else tessel.press_menu(*path)
    except Exception as error:  # an action whose window goes away may leave the bus without a reply
        if "reply" not in str(error):
            raise
    drained(session)

    def observation():
        info = session.call("document.info")
        return {
            "windows": [t for t in titles(session) if t not in before_titles],
            "undo": info.get("undoName") if info.get("undoName") != before_info.get("undoName") else None,
            "changed": session.call("document.fingerprint") != before_print,
            "opened": opened(log)[before_opened:],
            "popup": bool(open_popups(tessel)),
        }
    if expected is not None and expected[0] in AWAITED:
        wait_for(lambda: observation()["popup"] if expected[0] == "popup"
                 else not mismatches("", expected, observation()))
    deadline = time.monotonic() + patience
    while time.monotonic() < deadline and session.call("document.info").get("undoName") == before_info.get("undoName"):
        time.sleep(0.2)
    return observation(), before_titles


def toolbar_buttons(tessel):
    window = next(w for w in tessel._windows() if w.name.startswith("walk" if FIXTURE else "Untitled"))
    bar = tessel._search([window], "Toolbar", "tool bar")
    check(bar is not None, "the document window's toolbar on the accessibility bus")
    return showing_below(tessel, bar, ("push button",))


def showing_below(tessel, root, roles):
    """The objects of these roles on screen below `root`, breadth first; those without a name too, so
    that a nameless button fails its walk."""
    found, queue = [], [root]
    while queue:
        node = queue.pop(0)
        for child in tessel._children(node):
            if not tessel._showing(child):
                continue
            if child.getRoleName() in roles:
                found.append(child)
            queue.append(child)
    return found


def popover_buttons(tessel, button, name):
    """The buttons of the popover `button` opened, as the accessibility bus lists them."""
    def probe():
        popover = next((popup for popup in open_popups(tessel) if popup.name == button.name), None)
        return popover and popup_buttons(tessel, popover)
    return tessel._wait(probe, f"the popover of {name} on the accessibility bus")


POPUP_ITEM_ROLES = ("push button", "menu item", "check menu item", "radio menu item", "menu", "check box",
                    "radio button")


def popup_buttons(tessel, popup):
    return showing_below(tessel, popup, POPUP_ITEM_ROLES)


def walk_popover(session, tessel, button, name, rows, observe):
    failures = []
    tessel._act(button, name)
    names = [item.name for item in popover_buttons(tessel, button, name)]
    handled_input(session, "key", "Escape")
    wait_for(lambda: not open_popups(tessel))
    failures += [f"{name} ▸ {item or '(a button without a name)'} has no row" for item in names if item not in rows]
    failures += [f"{name} ▸ {item} is not in the popover" for item in rows if item not in names]
    for item, expected in rows.items():
        if item not in names:
            continue

        def press():
            tessel._act(button, name)
            chosen = next(b for b in popover_buttons(tessel, button, name) if b.name == item)
            tessel._act(chosen, f"{name} ▸ {item}")
        observed, before = press_and_observe(session, tessel, None, session.opener_log, press=press,
                                             expected=None if observe else expected)
        if observe:
            print(f"{name} ▸ {item}: {observed}")
        if expected[0] == "undo" and observed["undo"] != expected[1]:
            failures.append(f"{name} ▸ {item}: undo names {observed['undo']!r}, not {expected[1]!r}")
        close_new_windows(session, tessel, before)
        if observed["undo"]:
            session.call("document.undo")
            drained(session)
    return failures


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
        if expected[0] == "popover":
            failures += walk_popover(session, tessel, button, name, expected[1], observe)
            continue
        observed, before = press_and_observe(session, tessel, None, session.opener_log,
                                             press=lambda: tessel._act(button, name),
                                             expected=None if observe else expected)
        kind = expected[0]
        if observe:
            print(f"{name}: {observed}")
        if kind == "undo" and observed["undo"] != expected[1]:
            failures.append(f"{name}: undo names {observed['undo']!r}, not {expected[1]!r}")
        elif kind in ("panel", "nothing") and (observed["windows"] or observed["changed"]):
            failures.append(f"{name} did {observed}")
        elif kind == "toggles":
            if not wait_for(lambda: expected[1] in dict(tessel.menu_paths())):
                failures.append(f"{name}: the menu does not read {' ▸ '.join(expected[1])} afterwards")
            tessel._act(button, name)
            wait_for(lambda: expected[1] not in dict(tessel.menu_paths()))
        close_new_windows(session, tessel, before)
        if kind == "undo" and observed["undo"]:
            session.call("document.undo")
            drained(session)
    return failures


# The pool's row menus, one row of each object kind of the fixture: (kind, row name) -> item -> what its
# press does. A submenu's entries are the document's own names ("menu" rows).
def object_rows(name, *extra, alias=True, links=True, flags=True):
    rows = {"Duplicate": ("undo", "Duplicate " + name), "Delete": ("asks",)}
    if alias:
        rows["Create Alias"] = ("undo", "Create Alias")
    if links:
        rows.update({"Link Audio File": ("menu",), "Link Video File": ("menu",)})
    rows.update(extra)
    if flags:
        rows.update({"Mute": ("undo", "Mute"), "Lock": ("undo", "Lock")})
    return rows


def file_rows(name, *extra, alias=True, flags=True, media=False):
    files = (("Show in File Manager", ("opener", "file://")), ("Locate…", ("panel",)))
    return object_rows(name, *extra, *files, alias=alias, links=not media, flags=flags)


POOL = {
    ("sequence", "CSOUND-NOTES"): object_rows("CSOUND-NOTES", ("Unfold", ("undo", "Unfold"))),
    ("envelope", "ENV"): object_rows("ENV"),
    ("pitch contour", "CONTOUR"): object_rows("CONTOUR"),
    ("FFT", "SPECTRUM"): object_rows("SPECTRUM", ("Export as FFT File…", ("panel",))),
    ("automation", "AUTOMATION"): object_rows("AUTOMATION"),
    ("pot", "POT"): object_rows("POT", ("Open Kitchen…", ("window", "POT"))),
    ("audio file", "tone.wav"): file_rows("tone.wav", ("Preview", ("window", "Preview — tone.wav")),
                                          ("Create Envelope", ("window", "Audio2Envelope")),
                                          ("Create FFT", ("window", "Audio2FFT")), media=True),
    ("MIDI file", "tune.mid"): file_rows("tune.mid"),
    ("text file", "notes.txt"): file_rows("notes.txt", ("Open in Text Editor…", ("window", "notes.txt")),
                                          alias=False, flags=False),
    ("video", "clip.mp4"): file_rows("clip.mp4", ("Preview", ("window", "Preview — clip.mp4")),
                                     ("Generate Preview Cache…", ("asks",)), ("Extract Audio…", ("panel",)),
                                     media=True),
    ("data file", "values.csv"): file_rows("values.csv", ("Open in Text Editor…", ("window", "values.csv")),
                                           alias=False, flags=False),
}


def pool_row(tessel, name):
    return tessel._wait(lambda: tessel._search(tessel._windows(), name, "list item"), f"the pool row {name!r}")


def click(session, accessible, button=1):
    """A click in the middle of what the accessibility bus says `accessible` covers on the screen."""
    extents = accessible.queryComponent().getExtents(0)
    handled_input(session, "mousemove", str(extents.x + extents.width // 2), str(extents.y + extents.height // 2),
                  "click", str(button))


def open_row_menu(session, tessel, name):
    """Right-clicks the pool row as a person does; answers the menu's entries as the accessibility bus
    lists them."""
    click(session, pool_row(tessel, name), 3)

    def probe():
        for popup in tessel._children(tessel.application):
            if popup.getRoleName() == "popup menu" and tessel._showing(popup):
                return tessel._menu_entries(popup) or None
        return None
    # A busy bus can take most of a minute to list a menu the first time.
    return tessel._wait(probe, f"the row menu of {name!r} on the accessibility bus", timeout=60)


def open_popups(tessel):
    """The popups on screen: menus, popovers and small menus' lists, which the application lists
    beside its windows but `app.windows` does not."""
    windows = {w["title"] for w in tessel.session.call("app.windows")}
    return [popup for popup in tessel._children(tessel.application) if tessel._showing(popup)
            and (popup.getRoleName() == "popup menu" or popup.name not in windows)]


def close_row_menu(session, tessel):
    for _ in range(3):
        if not open_popups(tessel):
            return
        handled_input(session, "key", "Escape")


def walk_pool(session, tessel, observe):
    failures = []
    for (kind, row), items in POOL.items():
        entries = open_row_menu(session, tessel, row)
        shown = [(entry.name, tessel._enabled(entry)) for entry in entries]
        submenus = {entry.name for entry in entries if tessel._submenu(entry) is not None}
        close_row_menu(session, tessel)
        where = f"Pool ▸ {row} ({kind})"
        failures += [f"{where} ▸ {item} has no row" for item, _ in shown if item not in items]
        failures += [f"{where} ▸ {item} is not in the menu" for item in items if item not in dict(shown)]
        for item, enabled in shown:
            expected = items.get(item) or (("menu",) if observe and item in submenus else None)
            expected = expected or (("observe",) if observe else None)
            if expected is None:
                continue
            name = f"{where} ▸ {item}"
            if (expected[0] == "menu") != (item in submenus):
                failures.append(f"{name}: its row says {expected}, the bus {'a' if item in submenus else 'no'} submenu")
                continue
            if expected[0] == "disabled" or not enabled:
                if enabled != (expected[0] != "disabled"):
                    failures.append(f"{name} is {'enabled' if enabled else 'disabled'}")
                continue
            if expected[0] == "menu":
                continue

            def press():
                # Clicked, as a context menu's item is: its accessible action would leave the menu open.
                chosen = next(e for e in open_row_menu(session, tessel, row) if e.name == item)
                click(session, chosen)
            observed, before = press_and_observe(session, tessel, None, session.opener_log, press=press,
                                                 expected=expected)
            if observe:
                print(f"{name}: {observed}")
            failures += mismatches(name, expected, observed)
            take_back(session, tessel, observed, before)
    return failures


def take_back(session, tessel, observed, before):
    """Closes what a press opened and undoes what it did, back to the fixture's selection."""
    close_row_menu(session, tessel)
    close_new_windows(session, tessel, before)
    if observed["undo"]:
        session.call("document.undo")
        drained(session)
        select_fixture_event(session)


def undo_named(name, expected):
    return bool(name and expected.fullmatch(name)) if isinstance(expected, re.Pattern) else name == expected


def mismatches(name, expected, observed):
    """What a press did against its row, for the rows every part of the walk shares."""
    kind = expected[0]
    if kind == "asks" and "" not in observed["windows"]:
        return [f"{name} opened {observed['windows']}, not a question"]
    if kind == "window" and expected[1] not in observed["windows"]:
        return [f"{name} opened {observed['windows']}, not {expected[1]!r}"]
    if kind == "undo" and not undo_named(observed["undo"], expected[1]):
        return [f"{name}: undo names {observed['undo']!r}, not {expected[1]!r}"]
    if kind == "opener" and not any(expected[1] in line for line in observed["opened"]):
        return [f"{name} handed the opener {observed['opened']}"]
    if kind == "changes" and (observed["windows"] or observed["undo"] or not observed["changed"]):
        return [f"{name} did {observed}, not an edit outside the undo list"]
    if kind == "view" and (observed["windows"] or observed["undo"]):
        return [f"{name} did {observed}, not a change of the view"]
    if kind in ("panel", "nothing") and (observed["windows"] or observed["changed"]):
        return [f"{name} did {observed}"]
    return []


# The strip headers' and the transport bar's controls, by the names they give assistive tools. A name
# each strip repeats is pressed on the first strip that shows it.
KINDS = ["—", "Audio", "Csound", "MIDI", "OSC", "Shell", "Video"]
STRIP_CONTROLS = {
    "Hide layer controls": ("toggles", "Show layer controls"),
    "Logs": ("window", "Log"),
    "Jump to 00:00": ("nothing",),
    # No audio output on the test machine: the alert says so.
    "Play": ("asks",),
    "Pause": ("disabled",),
    # The pool's and the inspector's auxiliary panel menus.
    "None": ("popup", ["None", "Meters", "Video", "Logs"]),
    "Add a layer": ("undo", "Add Layer"),
    "Remove this strip": ("asks",),
    "Zoom out (Y axis)": ("view",),
    "Zoom in (Y axis)": ("view",),
    "Reset the Y-axis range and strip height": ("view",),
    "Bird's eye: fit the Y-axis range to this strip's events": ("view",),
    "Show the grid": ("undo", "Show Grid"),
    "M": ("undo", "Mute Strip"),
    "S": ("undo", "Solo Strip"),
    # Its popover holds the value range fields, no buttons.
    "Strip Options": ("popup", []),
    "Csound settings for this strip": ("popup", ["Csound Playback reference"]),
    "MIDI settings for this strip": ("popup", ["MIDI Playback reference", "Default (Note On/Off)"]),
    "OSC settings for this strip": ("popup", ["OSC Playback reference"]),
    "Audio settings for this strip": ("popup", ["Audio Playback reference", "—"]),
    # Then the shells installed here.
    "Shell settings for this strip": ("popup", ["Shell Playback reference", "(default)", "bash"], "and more"),
    "Video settings for this strip": ("popup", ["Video Playback reference", "—"]),
    # Each strip's player kind; the DMX strip's reads "—".
    **{kind: ("popup", KINDS) for kind in KINDS},
    "Remove this layer": ("undo", "Remove Layer"),
    "Hide": ("undo", "Hide Layer"),
    "Snap": ("popup", ["X", "Y", "Done"]),
    "Volume": ("popup", ["Annotation", "Automation", "Cent", "Envelope", "FFT(lin)", "FFT(log)", "Flex", "Frequency",
                         "Glissando", "Opacity", "Panning", "Pitch", "PitchContour", "PitchGrid", "Structure",
                         "TimeGrid", "Volume"]),
    # The layer's Load takes the pool's selection, of which there is none.
    "Load": ("disabled",),
}


def strip_controls(tessel):
    """The showing buttons of the strips' column (headers and transport bar), the first of each name."""
    column = tessel._wait(lambda: tessel._search(tessel._windows(), "Jump to 00:00", "push button"),
                          "the transport bar on the accessibility bus")
    while not any(tessel._search([column], name, "push button") for name in ("Hide layer controls",
                                                                            "Show layer controls")):
        column = column.parent
    buttons = []
    for button in showing_below(tessel, column, ("push button",)):
        if button.name not in [b.name for b in buttons]:
            buttons.append(button)
    return buttons


def control_row(name):
    """The row of a strip control: the Logs button's name leads with what the logs hold (events that
    cannot play are logged as soon as the document opens)."""
    return "Logs" if name.endswith(" \u2014 Logs") else name


def walk_strips(session, tessel, observe):
    failures = []
    buttons = strip_controls(tessel)
    names = [control_row(button.name) for button in buttons]
    failures += [f"Strips ▸ {name or '(a button without a name)'} has no row" for name in names
                 if name not in STRIP_CONTROLS and not observe]
    failures += [f"Strips ▸ {name} is not on screen" for name in STRIP_CONTROLS if name not in names]
    for name in names:
        expected = STRIP_CONTROLS.get(name) or (("observe",) if observe else None)
        if expected is None:
            continue
        where = "Strips ▸ " + name
        button = next(b for b in strip_controls(tessel) if control_row(b.name) == name)
        enabled = tessel._enabled(button)
        if expected[0] == "disabled" or not enabled:
            if enabled != (expected[0] != "disabled"):
                failures.append(f"{where} is {'enabled' if enabled else 'disabled'}")
            if not observe or not enabled:
                continue
        observed, before = press_and_observe(session, tessel, None, session.opener_log,
                                             press=lambda: tessel._act(button, where), expected=expected)
        if observe:
            items = [b.name for popup in open_popups(tessel) for b in popup_buttons(tessel, popup)]
            print(f"{where}: {observed} {items}")
        failures += mismatches(where, expected, observed)
        if expected[0] == "toggles":
            def shown(button_name):
                return next((b for b in strip_controls(tessel) if b.name == button_name), None)
            wait_for(lambda: shown(expected[1]))
            other = shown(expected[1])
            if other is None:
                failures.append(f"{where} does not read {expected[1]!r} afterwards")
            else:
                tessel._act(other, expected[1])
                wait_for(lambda: shown(name))
        if expected[0] == "popup":
            def items():
                return [b.name for popup in open_popups(tessel) for b in popup_buttons(tessel, popup)]

            def listed():
                return (items()[:len(expected[1])] if len(expected) > 2 else items()) == expected[1]
            if not wait_for(listed):
                failures.append(f"{where} opened a popup of {items()}, not {expected[1]}")
        take_back(session, tessel, observed, before)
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
    deadline = time.monotonic() + STATE_WAIT
    while time.monotonic() < deadline and not question_shown(session):
        time.sleep(0.2)
    button = tessel._search(tessel._windows(), "Not Now", "push button")
    check(button is not None, "the preview cache question's Not Now")
    tessel._act(button, "Not Now")
    deadline = time.monotonic() + STATE_WAIT
    while time.monotonic() < deadline and question_shown(session):
        time.sleep(0.2)
    check(not question_shown(session), "the preview cache question answered")
    select_fixture_event(session)


# The Csound strip's notes, so that the Selection menu's Functions have a span to act on.
SELECTED = ["CSOUND-NOTES-1", "CSOUND-NOTES-2", "CSOUND-NOTES-3"]


def select_fixture_event(session):
    """The Csound strip's notes selected, which the Edit menu acts on too while the pool has no
    selection of its own; a press may leave another selection."""
    session.call("objects.select", {"ids": []})
    selected = session.call("selection.set", {"ids": SELECTED})
    check(selected == SELECTED, f"the events selected: {selected}")


def close_log(session, tessel):
    if "Log" in titles(session):
        close_new_windows(session, tessel, [t for t in titles(session) if t != "Log"])


def press_log(session, tessel, path, name):
    """A log row: its press opens the Log window when none is open, and brings it back over the
    document window when one is."""
    failures = []
    close_log(session, tessel)
    for state in ("closed", "behind the document window"):
        if state != "closed":
            activate_document_window(session)
            if key_window(session) == "Log":
                return failures + [f"{name}: the document window could not be brought to the front"]
        tessel.press_menu(*path)
        deadline = time.monotonic() + STATE_WAIT
        while time.monotonic() < deadline and key_window(session) != "Log":
            time.sleep(0.1)
        if key_window(session) != "Log":
            failures.append(f"{name} with the Log window {state}: the front window is {key_window(session)!r}")
    close_log(session, tessel)
    return failures


def close_installation_check(session, tessel):
    """The installation check comes up by itself two seconds after the start: it goes first."""
    deadline = time.monotonic() + STATE_WAIT
    while time.monotonic() < deadline and "Check Installation" not in titles(session):
        time.sleep(0.2)
    close_new_windows(session, tessel, [])


def walk_checks(session, observe):
    check(len(document_windows(session)) == 1, "a document window to start from")
    tessel = AccessibleTessel(session)
    close_installation_check(session, tessel)
    walk = WALK
    if FIXTURE:
        open_fixture(session, tessel)
        tessel._wait(lambda: any(w.name.startswith("walk") for w in tessel._windows()),
                     "the fixture's window on the accessibility bus", timeout=STATE_WAIT)
        drained(session)
        walk = {path: row for path, row in {**WALK, **FIXTURE_WALK}.items() if path not in FIXTURE_GONE}
        if observe:
            print("after the fixture:", session.call("app.windows"))
    failures = []
    # Assistive tools read the menus without opening them: first, before any press opens one.
    if FIXTURE and not ROWS:
        failures += closed_menu_failures(session, tessel)
    # The rows pass walks the pool and the strips only: each pass stays well inside its test's time.
    paths = [] if ROWS else opened_menu_paths(tessel)
    unwalked = [" ▸ ".join(path) for path, _ in paths if path not in walk]
    for path, enabled in paths:
        expected = walk.get(path)
        name = " ▸ ".join(path)
        if expected is None:
            continue
        kind = expected[0]
        if observe:
            print(f"{name}: enabled={enabled} row={expected}")
        if kind == "disabled" and not (observe and enabled):
            if enabled:
                failures.append(f"{name} is enabled")
            continue
        if not enabled:
            failures.append(f"{name} is disabled")
            continue
        if kind in ("last", "menu", "unchecked"):
            continue
        if kind == "log":
            failures += press_log(session, tessel, path, name)
            continue
        observed, before = press_and_observe(session, tessel, path, session.opener_log,
                                             patience=5 if observe and path[0] == "Selection" else 0,
                                             expected=None if observe else expected)
        if observe:
            print(f"{name}: {observed}")
        elif kind != "toggles":
            failures += mismatches(name, expected, observed)
        if kind == "toggles":
            if not wait_for(lambda: (path[0], expected[1]) in dict(tessel.menu_paths())):
                failures.append(f"{name} does not read {expected[1]!r} afterwards")
            else:
                tessel.press_menu(path[0], expected[1])
                wait_for(lambda: path in dict(tessel.menu_paths()))
        close_new_windows(session, tessel, before)
        if (kind == "undo" or observe) and observed["undo"]:
            session.call("document.undo")
            drained(session)
        if FIXTURE:  # a press may have chosen other events (Select Unplayable Events does)
            select_fixture_event(session)
    if ROWS:
        failures += walk_pool(session, tessel, observe)
        failures += walk_strips(session, tessel, observe)
    else:
        failures += walk_toolbar(session, tessel, observe)
    if observe:
        print("\n".join(["failures:"] + failures + ["unwalked:"] + unwalked))
    if unwalked:
        failures.append("items on screen without a row: " + "; ".join(unwalked))
    # And the other way round: a menu that lists nothing to assistive tools hides its items.
    shown = {path for path, _ in paths}
    missing = [] if ROWS else [" ▸ ".join(path) for path in walk if path not in shown]
    if missing:
        failures.append("rows whose items are not on screen: " + "; ".join(missing))
    check(observe or not failures, "\n".join(failures))
    # The last two end the document and the application.
    tessel.press_menu("File", "Close")
    if FIXTURE:  # the walk leaves the fixture edited (strip heights): the save question comes first
        tessel.press("Discard", role="push button")
    deadline = time.monotonic() + STATE_WAIT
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
