#!/usr/bin/python3
"""Every edit a composer makes in the window is one undo step that undo takes back exactly.

python3 undo_walk.py TESSEL: opens the "walk" fixture in the real Tessel and makes each gesture of
GESTURES as a person does, with the pointer (`ui.click`, `ui.drag`), the keyboard (xdotool) and the accessibility bus (inspector rows, header buttons and pool rows
found by the names assistive tools read). After each: exactly one new undo step under the gesture's
own name, the fingerprint changed (or unchanged where the row says the step changes nothing),
`document.undo` gives back the fingerprint from before and `document.redo` the one after. Every key
the canvas takes and every item of the Edit and View menus that edits has a row.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from accessibility_client import AccessibleTessel, window_titles_over_socket  # noqa: E402
from scenarios import fixture, installation_checked, settled_frame  # noqa: E402
from tessel_client import (ScriptFailure, TesselProcess, check, document_windows, handled_input,  # noqa: E402
                           run_checks, wait_until)


# How long a state the next step needs may take to come on a loaded machine.
STATE_WAIT = 60


def held(condition, what, interval=0.05):
    """Waits for `condition`; fails as the rows' checks do, naming `what`."""
    try:
        wait_until(condition, STATE_WAIT, what, interval)
    except TimeoutError as error:
        raise AssertionError(str(error)) from None


class Window:
    """The document window as the pointer and the keyboard reach it."""

    def __init__(self, process):
        self.process = process
        self.number = int(document_windows(process)[0]["number"])
        self._tessel = None

    def tessel(self):
        """The application as assistive tools reach it."""
        if self._tessel is None:
            self._tessel = AccessibleTessel(self.process)
        return self._tessel

    def named(self, name, role=None, topmost=False):
        """The frame, in the window, of the showing object assistive tools read as `name`: the first in
        the window's tree, or with `topmost` the one highest on screen."""
        tessel = self.tessel()
        # The window's points count from the top left of its frame.
        frame = next(w["frame"] for w in document_windows(self.process) if int(w["number"]) == self.number)
        frames = []
        for found in tessel.find_all(name, role) if topmost else [tessel.find(name, role)]:
            extents = found.queryComponent().getExtents(tessel.pyatspi.DESKTOP_COORDS)
            frames.append((extents.x - frame[0], extents.y - frame[1], extents.width, extents.height))
        return min(frames, key=lambda f: f[1])

    def named_centre(self, name, role=None):
        x, y, width, height = self.named(name, role)
        return x + width / 2, y + height / 2

    def focused(self, name, role):
        """Waits until the object assistive tools read as `name` has the keyboard focus."""
        tessel = self.tessel()
        found = tessel.find(name, role)
        tessel._wait(lambda: tessel._has(found, tessel.pyatspi.STATE_FOCUSED), f"{name!r} ({role}) focused")

    def press(self, name, topmost=False):
        """A click on the push button assistive tools read as `name`."""
        x, y, width, height = self.named(name, "push button", topmost)
        self.click((x + width / 2, y + height / 2))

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
        handled_input(self.process, "key", "--delay", "60", *names)

    def take_keyboard(self, number):
        """Makes the window `number` the one the keyboard types into, as a click on its title bar does."""
        environment = dict(os.environ, DISPLAY=self.process.display)

        def focused():
            subprocess.run(["xdotool", "windowactivate", "--sync", str(number)], timeout=30, env=environment)
            return subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True, timeout=30,
                                  env=environment).stdout.strip() == str(number)
        held(focused, f"the window {number} taking the keyboard", interval=0.3)

    def typing_into(self, number):
        """Waits until the X server sends the keyboard's keys to the window `number`."""
        environment = dict(os.environ, DISPLAY=self.process.display)
        held(lambda: subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True, timeout=30,
                                    env=environment).stdout.strip() == str(number),
             f"the keyboard typing into the window {number}")

    def placed(self):
        """Waits until the window stays where the window manager put it, as the application has it too."""
        settled_frame(self.process, self.number, timeout=STATE_WAIT)

    def started_up(self):
        """Waits for the first start's installation check, closes the window it opens by itself (which
        would take the keyboard and the focus from a field at any moment) and takes the keyboard."""
        check(installation_checked(self.process), "the automatic installation check ran")
        self.close_window("Check Installation")

    def menu_shown(self):
        tessel = self.tessel()
        return any(popup.getRoleName() == "popup menu" and tessel._showing(popup)
                   for popup in tessel._children(tessel.application))

    def close_window(self, title):
        """Closes the application's window titled `title`, when it shows, as the window manager's
        close does (Alt-F4 on the window made active); the document's window takes the keyboard back."""
        tessel = self.tessel()
        environment = dict(os.environ, DISPLAY=self.process.display)
        for _ in range(3):
            if title not in tessel.window_titles():
                self.take_keyboard(self.number)
                return
            subprocess.run(["xdotool", "search", "--name", f"^{title}$", "windowactivate", "--sync"], timeout=30,
                           env=environment)
            # Alt-F4 closes whichever window has the keyboard: the document's, once this one has gone.
            focused = subprocess.run(["xdotool", "getwindowfocus", "getwindowname"], capture_output=True, text=True,
                                     timeout=30, env=environment).stdout.strip()
            if focused == title:
                subprocess.run(["xdotool", "key", "alt+F4"], timeout=30, env=environment)
            try:
                tessel._wait(lambda: title not in tessel.window_titles(), f"the window {title!r} closed", timeout=3)
            except AssertionError:
                continue
        check(title not in tessel.window_titles(), f"the window {title!r} closes")
        self.take_keyboard(self.number)

    def menu_choice(self, at, *keys, right=True):
        """A click at `at` (the right button's unless `right` is false), then `keys` in the menu it
        opens; answers when the menu is closed."""
        process = self.process
        request = {"jsonrpc": "2.0", "method": "ui.click", "id": process.next_id,
                   "params": {"window": self.number, "x": at[0], "y": at[1], "right": right}}
        process.next_id += 1
        process.connection.sendall(json.dumps(request).encode() + b"\n")
        self.tessel()._wait(self.menu_shown, f"the menu opened by the click at {at}", timeout=STATE_WAIT)
        # Not `keys`: its round trip over the socket would wait behind the click, which answers
        # only once the menu has closed.
        subprocess.run(["xdotool", "key", "--delay", "60", *keys, "getmouselocation"], check=True,
                       capture_output=True, timeout=STATE_WAIT, env=dict(os.environ, DISPLAY=process.display))
        process.connection.settimeout(STATE_WAIT)
        while b"\n" not in process.buffer:
            process.buffer += process.connection.recv(65536)
        line, process.buffer = process.buffer.split(b"\n", 1)
        reply = json.loads(line)
        check(reply.get("result") == {"clicked": True}, f"the click answered {reply}")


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


def inspector_row(window, key, event):
    """The inspector's row for `key`, with `event` selected on the canvas first (or, when `event`
    is a pool object's name, its pool row clicked)."""
    if event in POOL_OBJECTS:
        window.click(window.named_centre(event, "list item"))
    else:
        select(window, event)
    window.process.call("ui.finishEvent")
    return window.named(key, "filler")


POOL_OBJECTS = ("SEQ", "AU")


def typed_into_inspector(key, *keys, event="SEQ-1"):
    """A click on the value of `key`'s row opens its field; `keys` replace the text and Return commits it."""
    def act(window):
        x, y, width, height = inspector_row(window, key, event)
        window.click((x + width - 12, y + height / 2))
        window.focused(key, "text")
        window.keys("ctrl+a", *keys, "Return")
    return act


def inspector_menu(key, *keys, event="SEQ-1"):
    """`keys` in the menu of `key`'s row, opened over its label."""
    def act(window):
        x, y, _, height = inspector_row(window, key, event)
        window.menu_choice((x + 20, y + height / 2), *keys)
    return act


def key_added(key, value, event="SEQ-1"):
    """A new key and its value typed into the add-key row, Return adding them."""
    def act(window):
        inspector_row(window, "name", event)
        window.click(window.named_centre("new key", "text"))
        window.focused("new key", "text")
        window.keys("ctrl+a", *key, "Tab", "ctrl+a", *value, "Return")
    return act


def strip_renamed(*keys):
    """A double-click on the strip's title opens its field; `keys` replace the name and Return commits it."""
    def act(window):
        # The title sits left of the header's first button.
        x, y, _, height = window.named("Add a layer", "push button")
        window.click((x - 40, y + height / 2), count=2)
        window.keys("ctrl+a", *keys, "Return")
    return act


def colour_picked(event="SEQ-1"):
    """Edit ▸ Set Colour… opens the colour panel for the selected event; a click on one of its basic
    colours picks it, and closing the panel ends the edit."""
    def act(window):
        select(window, event)
        tessel = window.tessel()
        # The installation check's window stays above the panel: a person closes it first.
        window.close_window("Check Installation")
        tessel.press_menu("Edit", "Set Colour…")
        field = tessel.find("HTML:", role="text")
        before = field.queryText().getText(0, -1)
        # The basic colours sit above the "Pick Screen Color" button: the third row's second. The
        # panel is placed by the window manager after it shows: its point is read once it is inside.
        button = tessel.find("Pick Screen Color", role="push button").queryComponent()

        def swatch():
            panel = next(w for w in window.process.call("app.windows") if w["title"] == "Select Color")
            at = button.getExtents(tessel.pyatspi.DESKTOP_COORDS)
            x, y = at.x + 42 - panel["frame"][0], at.y + at.height / 2 - 101 - panel["frame"][1]
            inside = 0 < x < panel["frame"][2] and 0 < y < panel["frame"][3]
            return inside and {"window": panel["number"], "x": x, "y": y}
        # A loaded machine can take openbox most of a minute to place a new window.
        window.process.call("ui.click", tessel._wait(swatch, "the colour panel placed on screen", timeout=60))
        tessel._wait(lambda: field.queryText().getText(0, -1) != before, "a basic colour picked")
        window.close_window("Select Color")
    return act


PFIELDS = "Csound P-Field Matrix"
INSTRUMENTS = "Csound Instrument Matrix"
# The patch window's button for each Csound window.
OPENED_BY = {PFIELDS: "P-Field Matrix…", INSTRUMENTS: "Instrument Matrix…"}


class CsoundWindow(Window):
    """The p-field matrix window, opened as a person opens it (Players ▸ Csound Patch…, then the
    patch window's "P-Field Matrix…"), as the pointer and the keyboard reach it."""

    def __init__(self, process, title=PFIELDS):
        self.process = process
        self._tessel = None
        self.title = title
        tessel = self.tessel()
        if title not in tessel.window_titles():
            if "Csound Patch" not in tessel.window_titles():
                tessel.press_menu("Players", "Csound Patch…")
            tessel.press(OPENED_BY[title], role="push button", window="Csound Patch")
            tessel.wait_for_window(title)
        self.number = int(next(w["number"] for w in process.call("app.windows") if w["title"] == title))
        # The window manager places a new window after it shows: its points are read once it stays put.
        self.placed()

    def frame(self):
        return next(w["frame"] for w in self.process.call("app.windows") if int(w["number"]) == self.number)

    def named(self, name, role=None, topmost=False):
        """The frame, in this window, of the showing object assistive tools read as `name` in it."""
        tessel = self.tessel()
        frame = self.frame()
        extents = tessel.find(name, role, window=self.title).queryComponent().getExtents(tessel.pyatspi.DESKTOP_COORDS)
        return extents.x - frame[0], extents.y - frame[1], extents.width, extents.height

    def cell(self, instrument, column):
        """The middle of a cell of the row of `instrument`: `column` 0 is its number, 1 its p4, 2 its p5,
        …; "+" and "−" are its buttons, right of the longest row's keys."""
        x, y, width, height = self.named(str(instrument), "table cell")
        fields = self.process.call("csound.fingerprint")["fieldColumns"]
        if column == 0:
            return x + width / 2, y + height / 2
        offset = {"+": fields * 110 + 13, "−": fields * 110 + 39}[column] if column in ("+", "−") \
            else (column - 1) * 110 + 55
        return x + width + offset, y + height / 2

    def typed(self, at, *keys):
        """A click at `at` takes the keyboard there; `keys` go in."""
        self.take_keyboard(self.number)
        self.click(at)
        self.keys(*keys)


class DocumentSteps:
    """The document's undo steps and its fingerprint, as the rows read them."""

    def __init__(self, process):
        self.process = process

    def info(self):
        return self.process.call("document.info")

    def finished(self):
        """The summary once the event in progress has ended (its undo group closed)."""
        return self.process.call("ui.finishEvent")

    def fingerprint(self):
        return self.process.call("document.fingerprint")

    def undo(self):
        return self.process.call("document.undo")

    def redo(self):
        return self.process.call("document.redo")


class CsoundSteps(DocumentSteps):
    """A Csound window's own undo steps, and as the fingerprint the patch's with the document's,
    which its edits leave alone."""

    def __init__(self, process, title=PFIELDS):
        super().__init__(process)
        self.window = {"window": CsoundWindow(process, title).number}

    def info(self):
        return self.process.call("window.undoInfo", self.window)

    def finished(self):
        self.process.call("ui.finishEvent")
        return self.info()

    def fingerprint(self):
        return {"patch": self.process.call("csound.fingerprint"), "document": super().fingerprint()}

    def undo(self):
        return self.process.call("window.undo", self.window)

    def redo(self):
        return self.process.call("window.redo", self.window)


def in_pfields(act):
    """A row made in the p-field matrix window: `act` gets that window, the row's step is its own."""
    def made(window):
        act(CsoundWindow(window.process))
    made.steps = CsoundSteps
    return made


def in_instruments(act):
    """A row made in the instrument matrix window or its sheets: `act` gets that window, the row's
    step is its own (a sheet's steps are its window's)."""
    def made(window):
        act(CsoundWindow(window.process, INSTRUMENTS))
    made.steps = lambda process: CsoundSteps(process, INSTRUMENTS)
    return made


def sheet_then(opener, *keys, press=(), close=False):
    """`opener` pressed in the instrument matrix window opens its sheet; `keys` go to the sheet's
    focused field, then each of `press` is pressed in it, and with `close` "Done" closes it."""
    def act(instruments):
        tessel = instruments.tessel()
        if not [w for w in instruments.process.call("app.windows") if w["sheet"]]:
            instruments.press(opener)
        sheet = tessel._wait(lambda: next((w for w in instruments.process.call("app.windows") if w["sheet"]), None),
                             f"the sheet of {opener!r}")
        if keys:
            instruments.take_keyboard(int(sheet["number"]))
            instruments.keys(*keys)
        for name in press:
            tessel.press(name, role="push button")
        if close:
            tessel.press("Done", role="push button")
            tessel._wait(lambda: not [w for w in instruments.process.call("app.windows") if w["sheet"]],
                         "the sheet closed")
    return act


def first_check_box_toggled(instruments):
    """The look editor's first check box (class 0's "~") clicked."""
    sheet_then("Edit Look…")(instruments)
    tessel = instruments.tessel()
    sheet = next(w for w in instruments.process.call("app.windows") if w["sheet"])
    queue = [tessel._window(sheet["title"])]
    while queue:
        accessible = queue.pop(0)
        if accessible.getRoleName() == "check box" and tessel._showing(accessible):
            at = accessible.queryComponent().getExtents(tessel.pyatspi.DESKTOP_COORDS)
            instruments.process.call("ui.click", {"window": sheet["number"],
                                                  "x": at.x + at.width / 2 - sheet["frame"][0],
                                                  "y": at.y + at.height / 2 - sheet["frame"][1]})
            return
        queue.extend(tessel._children(accessible))
    check(False, "a check box in the look editor")


def row_selected_then(instrument, *buttons):
    """A click on the number of `instrument`'s row selects it alone; then a click on each button."""
    def act(pfields):
        pfields.click(pfields.cell(instrument, 0))
        for button in buttons:
            pfields.press(button)
    return act


def row_menu(instrument, *keys):
    """`keys` in the menu of `instrument`'s row, selected alone first."""
    def act(pfields):
        pfields.click(pfields.cell(instrument, 0))
        pfields.menu_choice(pfields.cell(instrument, 0), *keys)
    return act


def field_map_imported(pfields):
    """"Import Field Map…" answered with a field map file of one new instrument."""
    path = os.path.join(pfields.process.folder, "walk Field Map.json")
    with open(path, "w") as out:
        json.dump({"instruments": [{"number": 9, "fieldMap": ["amp"]}]}, out)
    pfields.process.call("panels.answerNext", {"path": path})
    pfields.press("Import Field Map…")


def field_map_exported(pfields):
    """"Export Field Map…" answered with a new file: the patch stays as it is."""
    path = os.path.join(pfields.process.folder, "walk export Field Map.json")
    pfields.process.call("panels.answerNext", {"path": path})
    pfields.press("Export Field Map…")
    check(pfields.tessel()._wait(lambda: os.path.exists(path), f"the field map written to {path}"), "exported")


# The p-field matrix window's buttons that have rows above, and those that point the patch at a file
# (the design keeps file choices out of undo); any other button the window shows fails the walk.
PFIELD_BUTTONS_WITH_ROWS = {"Add", "Copy Field Map", "Paste to Selected", "Select All", "Clear Selection", "Delete",
                            "Export Field Map…", "Import Field Map…"}
PFIELD_FILE_BUTTONS = {"Save Matrix As…", "Choose Matrix File…", "Show in File Manager", "Keep in Document"}


def csound_windows_closed(window):
    """Closes the Csound windows, once the p-field matrix window is found to show no button without a row."""
    tessel = window.tessel()
    queue, buttons = [tessel._window(PFIELDS)], set()
    while queue:
        accessible = queue.pop(0)
        if accessible.getRoleName() == "push button" and tessel._showing(accessible):
            buttons.add(accessible.name)
        queue.extend(tessel._children(accessible))
    unlisted = buttons - PFIELD_BUTTONS_WITH_ROWS - PFIELD_FILE_BUTTONS
    check(not unlisted, f"p-field matrix buttons with no row: {sorted(unlisted)}")
    for title in (PFIELDS, INSTRUMENTS, "Csound Patch"):
        window.close_window(title)


def pool_menu(name, *keys):
    """`keys` in the menu of the pool's row for `name`."""
    return lambda w: w.menu_choice(w.named_centre(name, "list item"), *keys)


def on_screen(window, accessible):
    """The centre, in the window, of an object assistive tools read."""
    frame = next(w["frame"] for w in document_windows(window.process) if int(w["number"]) == window.number)
    extents = accessible.queryComponent().getExtents(window.tessel().pyatspi.DESKTOP_COORDS)
    return extents.x - frame[0] + extents.width / 2, extents.y - frame[1] + extents.height / 2


def in_header(window, strip_index, name, role="push button"):
    """The centre of the control named `name` beside the strip at `strip_index`, in its header or
    its layer rows."""
    _, top, _, height = window.canvas(strip_index)["frame"]
    for found in window.tessel().find_all(name, role):
        at = on_screen(window, found)
        if top <= at[1] < top + height:
            return at
    check(False, f"{name!r} ({role}) beside strip {strip_index}")


def popped_up(window, at, title):
    """A click at `at` that opens the pop-up assistive tools read as `title`; a window that comes up
    meanwhile (the installation check) closes it, as any pop-up closes then: the click is made again."""
    tessel = window.tessel()
    # The keys typed into the pop-up reach it through the window that has the keyboard.
    window.take_keyboard(window.number)
    for _ in range(3):
        window.click(at)
        try:
            return tessel._wait(lambda: title in tessel.window_titles(), f"the pop-up {title!r}", timeout=3)
        except AssertionError:
            continue
    check(False, f"a click opens the pop-up {title!r}")


def in_popup(window, title, name, role="push button"):
    return on_screen(window, window.tessel().find(name, role, window=title))


def closed(window, title):
    """Escape closes the pop-up `title`, as a person leaves a popover they are done with; on a busy
    machine the key may reach the window before the pop-up holds the keyboard, and a click beside
    the pop-up (on the transport bar's empty middle) closes it then."""
    tessel = window.tessel()
    for attempt in range(3):
        if title not in tessel.window_titles():
            return
        if attempt < 2:
            window.take_keyboard(window.number)
            window.keys("Escape")
        else:
            x, y, _, height = window.named("Play", "push button")
            window.click((x - 150, y + height / 2))
        try:
            tessel._wait(lambda: title not in tessel.window_titles(), f"the pop-up {title!r} closed", timeout=2)
        except AssertionError:
            continue
    check(title not in tessel.window_titles(), f"the pop-up {title!r} closes")


def menu_picked(strip_index, menu, trigger, choice):
    """`choice` clicked in the list of the strip's small menu read as `menu`, opened from its
    trigger showing `trigger`."""
    def act(window):
        popped_up(window, in_header(window, strip_index, trigger), menu)
        window.click(in_popup(window, menu, choice))
        window.tessel()._wait(lambda: menu not in window.tessel().window_titles(), f"the list {menu!r} closed")
    return act


def in_popover(strip_index, title, opener, then):
    """The popover `title` opened from the strip's button `opener`; `then(window)` works in it and
    the popover is closed after."""
    def act(window):
        popped_up(window, in_header(window, strip_index, opener), title)
        then(window)
        closed(window, title)
    return act


def strip_options(strip_index, then):
    return in_popover(strip_index, "Strip Options", "Strip Options", then)


def ticked(title, box):
    return lambda window: window.click(in_popup(window, title, box, "check box"))


def typed_into_field(title, field, *keys):
    """A click into the field `field` of the pop-up `title`; `keys` replace its text."""
    def act(window):
        window.click(in_popup(window, title, field, "text"))
        window.focused(field, "text")
        window.keys("ctrl+a", *keys)
    return act


def picked_in_popover(title, menu, choice):
    """`choice` in the list of the menu `menu` inside the pop-up `title`."""
    def act(window):
        popped_up(window, in_popup(window, title, menu, "filler"), menu)
        window.click(in_popup(window, menu, choice))
        window.tessel()._wait(lambda: menu not in window.tessel().window_titles(), f"the list {menu!r} closed")
    return act


def pressed_until_changed(name):
    """A press on the button `name` whose change reaches the document once the live zoom settles."""
    def act(window):
        before = window.process.call("document.fingerprint")
        window.press(name)
        deadline = time.monotonic() + 60
        while window.process.call("document.fingerprint") == before and time.monotonic() < deadline:
            time.sleep(0.1)
    return act


def suggestion_picked(key):
    """The key `key` picked in the list of parameters Strip Options suggests."""
    def act(window):
        tessel = window.tessel()
        window.click(in_popup(window, "Strip Options", "Add a Parameter"))
        row = tessel.find(key, "push button")
        window.click(on_screen(window, row))
        tessel._wait(lambda: not tessel._showing(row), f"the suggestions closed after {key!r}")
    return act


def height_dragged(strip_index, dy):
    """The strip's lower edge dragged by `dy`."""
    def act(window):
        left, top, _, height = window.canvas(strip_index)["frame"]
        drag_by(window, (left + 100, top + height - 3), 0, dy)
    return act


def strip_settings(strip_index, player, then):
    return in_popover(strip_index, "Strip Settings", f"{player} settings for this strip", then)


def pool_row_dragged(name, above):
    """The pool's row `name` dragged with the pointer onto the top of the row `above`, as a person
    drags it: the drag runs the window system's own drag loop, which only the real pointer drives."""
    def act(window):
        tessel = window.tessel()
        start = tessel.find(name, "list item").queryComponent().getExtents(tessel.pyatspi.DESKTOP_COORDS)
        target = tessel.find(above, "list item").queryComponent().getExtents(tessel.pyatspi.DESKTOP_COORDS)
        x0, y0 = start.x + start.width // 2, start.y + start.height // 2
        # Inside the top quarter of the row: before it.
        x1, y1 = target.x + target.width // 2, target.y + 2
        environment = dict(os.environ, DISPLAY=window.process.display)
        # The pointer goes back where it was: the rows after pick from menus it would otherwise hover.
        rest = re.findall(r"[xy]:(\d+)", subprocess.run(["xdotool", "getmouselocation"], capture_output=True,
                                                           text=True, timeout=30, env=environment).stdout)
        steps = 10
        moves = [("mousemove", "--sync", str(x0), str(y0)), ("mousedown", "1")]
        moves += [("mousemove", str(x0 + (x1 - x0) * k // steps), str(y0 + (y1 - y0) * k // steps))
                  for k in range(1, steps + 1)]
        for command in moves + [("mousemove", str(x1 + 1), str(y1)), ("mouseup", "1"), ("mousemove", *rest)]:
            handled_input(window.process, *command)
        # The drag's own window took the keyboard with it.
        window.take_keyboard(window.number)
    return act


# (gesture, the strip made active first (None: none is, the row's buttons and menus need no active
# strip), the undo step's name, whether the document changes (None: a
# random order, which may be the one before), the act).
# A row on the strip that is not active (EVENTS with CURVE active) shows the inactive strip's gestures.
# Each row starts from the document the rows above left, redone.
GESTURES = [
    # A function's run is one step even where it changes nothing: Legato on one event has no next one.
    ("l (Legato) on one event", EVENTS, "Legato", False, selected_then("l", event="SEQ-1")),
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
    ("a value typed into an inspector row", EVENTS, "Edit pitch", True, typed_into_inspector("pitch", "7", "2")),
    ("Lock Parameter in an inspector row's menu", EVENTS, "Lock pitch", True,
     inspector_menu("pitch", "Down", "Down", "Down", "Return")),
    ("Unlock Parameter in an inspector row's menu", EVENTS, "Unlock pitch", True,
     inspector_menu("pitch", "Down", "Down", "Return")),
    ("a key added in the inspector's add-key row", EVENTS, "Edit gain", True, key_added("gain", "3")),
    ("a key added to a pool object in the inspector's add-key row", None, "Edit depth", True,
     key_added("depth", "3", event="SEQ")),
    ("Link Automation in an inspector row's menu", None, "Link depth", True,
     inspector_menu("depth", "Up", "Up", "Right", "Right", "Return", event="SEQ")),
    ("Curve Adds to Value in a linked row's menu", None, "Link Mode", True,
     inspector_menu("depth", "Up", "Up", "Up", "Up", "Up", "Return", event="SEQ")),
    ("Remove Link in a linked row's menu", None, "Remove Link", True,
     inspector_menu("depth", "Up", "Up", "Return", event="SEQ")),
    ("Link Parameter to in an inspector row's menu", None, "Link depth", True,
     inspector_menu("depth", "Up", "Right", "Return", event="SEQ")),
    ("Remove Parameter Link in a parameter-linked row's menu", None, "Remove Link", True,
     inspector_menu("depth", "Up", "Return", event="SEQ")),
    ("M in a strip's header", None, "Mute Strip", True, lambda w: w.press("M")),
    ("M in a muted strip's header", None, "Unmute Strip", True, lambda w: w.press("M")),
    ("S in a strip's header", None, "Solo Strip", True, lambda w: w.press("S")),
    ("a strip renamed in its header", None, "Rename Strip", True, strip_renamed(*"notes")),
    ("Add a layer in a strip's header", None, "Add Layer", True, lambda w: w.press("Add a layer")),
    ("Remove this layer on the new layer's row", None, "Remove Layer", True,
     lambda w: w.press("Remove this layer", topmost=True)),
    ("Hide on a layer row", None, "Hide Layer", True, lambda w: w.press("Hide")),
    ("Show on a hidden layer row", None, "Show Layer", True, lambda w: w.press("Show")),
    ("a player kind chosen in a strip header's player menu", None, "Set Player", True,
     menu_picked(EVENTS, "Player kind for this strip", "MIDI", "OSC")),
    ("the strip's first player kind chosen again", None, "Set Player", True,
     menu_picked(EVENTS, "Player kind for this strip", "OSC", "MIDI")),
    ("a message kind chosen in a strip's settings", None, "Set MIDI Message Override", True,
     strip_settings(EVENTS, "MIDI", picked_in_popover("Strip Settings", "Message kind", "Control Change"))),
    ("a channel typed into a strip's settings", None, "Set MIDI Channel Override", True,
     strip_settings(EVENTS, "MIDI", typed_into_field("Strip Settings", "Channel (1–16, blank = Preferences default)",
                                                      "3"))),
    ("a parameter chosen in Strip Options' parameter menu", None, "Set Strip Parameter", True,
     strip_options(CURVE, picked_in_popover("Strip Options", "Parameter", "frequency"))),
    ("a new parameter key typed into Strip Options", None, "Set Strip Parameter", True,
     strip_options(CURVE, typed_into_field("Strip Options", "or new key…", *"gain", "Return"))),
    ("a parameter picked in Strip Options' suggestions", None, "Set Strip Parameter", True,
     strip_options(CURVE, suggestion_picked("spread"))),
    ("Limit turned on in Strip Options", None, "Set Value Limit", True,
     strip_options(CURVE, ticked("Strip Options", "Limit:"))),
    ("a limit's bound typed into Strip Options", None, "Set Value Limit", True,
     strip_options(CURVE, typed_into_field("Strip Options", "Limit lower bound", "1"))),
    ("Limit turned off in Strip Options", None, "Set Value Limit", True,
     strip_options(CURVE, ticked("Strip Options", "Limit:"))),
    # The value window is view state, kept without a step.
    ("a range's bound typed into Strip Options", None, None, True,
     strip_options(CURVE, typed_into_field("Strip Options", "Range lower bound", "2"))),
    ("X ticked in a layer's Snap popover", None, "Snap", True,
     in_popover(EVENTS, "Snap", "Snap", ticked("Snap", "X"))),
    ("a step typed into a layer's Snap popover", None, "Snap", True,
     in_popover(EVENTS, "Snap", "Snap", typed_into_field("Snap", "X step", *"250", "Return"))),
    ("a layer type chosen in a layer's type menu", None, "Set Layer Type", True,
     menu_picked(CURVE, "Container type", "Automation", "Panning")),
    ("Flip vertical axis in a panning strip's Strip Options", None, "Flip Axis", True,
     strip_options(CURVE, ticked("Strip Options", "Flip vertical axis"))),
    ("the layer's first type chosen again", None, "Set Layer Type", True,
     menu_picked(CURVE, "Container type", "Panning", "Automation")),
    ("Show the grid in a strip's header", None, "Show Grid", True, lambda w: w.press("Show the grid")),
    ("Show the grid again in the header of a strip that shows it", None, "Hide Grid", True,
     lambda w: w.press("Show the grid")),
    # The value window and the strip's height are kept without a step.
    ("Zoom in (Y axis) in a strip's header", None, None, True, pressed_until_changed("Zoom in (Y axis)")),
    ("Zoom out (Y axis) in a strip's header", None, None, True, pressed_until_changed("Zoom out (Y axis)")),
    ("Bird's eye in a strip's header", None, None, True,
     lambda w: w.press("Bird's eye: fit the Y-axis range to this strip's events")),
    ("Reset the Y-axis range in a strip's header", None, None, True,
     lambda w: w.press("Reset the Y-axis range and strip height")),
    # Strip heights are kept outside undo as well.
    ("a strip's lower edge dragged", None, None, True, height_dragged(EVENTS, 30)),
    ("a pool row dragged above another", None, "Reorder AU", True, pool_row_dragged("AU", "SEQ")),
    ("Duplicate in a pool row's menu", None, "Duplicate SEQ", True, pool_menu("SEQ", "Down", "Return")),
    ("Mute in a pool row's menu", None, "Mute", True, pool_menu("SEQ", "Up", "Up", "Return")),
    ("Lock in a pool row's menu", None, "Lock", True, pool_menu("SEQ", "Up", "Return")),
    ("Unlock in a pool row's menu", None, "Unlock", True, pool_menu("SEQ", "Up", "Return")),
    ("an Option-drag on the empty canvas (a value pan: view state, kept without a step)", EVENTS, None, True,
     lambda w: drag_by(w, w.empty(EVENTS, 15), 0, 20, ["option"])),
    ("a basic colour picked in the colour panel", EVENTS, "Set Colour", True, colour_picked()),
    # The p-field matrix window keeps steps of its own; its rows read them and the patch it edits.
    ("Add in the p-field matrix, its field empty", None, "Add Instrument", True,
     in_pfields(lambda c: c.press("Add"))),
    ("a number typed into the p-field matrix's add field, Return adding it", None, "Add Instrument", True,
     in_pfields(lambda c: c.typed(c.named_centre("instr", "text"), "7", "Return"))),
    ("+ on a p-field matrix row", None, "Add P-Field", True, in_pfields(lambda c: c.click(c.cell(1, "+")))),
    ("a key typed into a p-field cell", None, "Edit p4", True,
     in_pfields(lambda c: c.typed(c.cell(1, 1), *"freq", "Return"))),
    ("+ on another p-field matrix row", None, "Add P-Field", True, in_pfields(lambda c: c.click(c.cell(7, "+")))),
    ("− on a p-field matrix row", None, "Remove P-Field", True, in_pfields(lambda c: c.click(c.cell(7, "−")))),
    ("Move Down in a p-field matrix row's menu", None, "Move Instrument", True,
     in_pfields(row_menu(1, "Down", "Down", "Return"))),
    ("Move Up in a p-field matrix row's menu", None, "Move Instrument", True,
     in_pfields(row_menu(1, "Down", "Return"))),
    ("Copy Field Map on a p-field matrix row (the clipboard only: no step)", None, None, False,
     in_pfields(row_selected_then(1, "Copy Field Map"))),
    ("Paste to Selected on another p-field matrix row", None, "Paste Field Map", True,
     in_pfields(row_selected_then(7, "Paste to Selected"))),
    ("Import Field Map… in the p-field matrix", None, "Import Field Map", True, in_pfields(field_map_imported)),
    ("Delete on a selected p-field matrix row", None, "Delete Instrument", True,
     in_pfields(row_selected_then(9, "Delete"))),
    ("the Delete key on a selected p-field matrix row", None, "Delete Instrument", True,
     in_pfields(lambda c: c.typed(c.cell(7, 0), "Delete"))),
    ("Select All in the p-field matrix (the selection only: no step)", None, None, False,
     in_pfields(lambda c: c.press("Select All"))),
    ("Clear Selection in the p-field matrix (no step)", None, None, False,
     in_pfields(lambda c: c.press("Clear Selection"))),
    ("Export Field Map… in the p-field matrix (a file written: no step)", None, None, False,
     in_pfields(field_map_exported)),
    # The instrument matrix window (the KLV plug-in's): its sheets' edits are steps of the window.
    ("a class name typed into the names editor, Tab leaving it", None, "Rename", True,
     in_instruments(sheet_then("Edit Names…", "ctrl+a", *"Rest", "Tab"))),
    ("Built-in Names in the names editor", None, "Rename", True,
     in_instruments(sheet_then("Edit Names…", press=("Built-in Names",), close=True))),
    ("a check box of the look editor", None, "Change Look", True, in_instruments(first_check_box_toggled)),
    ("KLV Look in the look editor", None, "Change Look", True,
     in_instruments(sheet_then("Edit Look…", press=("KLV Look",), close=True))),
    ("the Csound windows closed (no step, no change)", None, None, False, csound_windows_closed),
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


# The menu bar's menus of edits: Edit (the pool's commands among them) and View (the strips'). Their
# items that make a step, each with its step's name ({event}: an event's name; None: the item changes
# the document with no step); the walk presses every item these menus offer with an event selected
# and fails on any that makes a step or changes the document with no entry here. An item whose name ends in "…" opens a window (the menu walk's rows), Undo and Redo are what
# the walk checks with, and the column and preview switches only show and hide panes.
MENU_STEPS = {
    ("Edit", "Cut"): "Cut",
    ("Edit", "Paste"): "Paste",
    ("Edit", "Delete"): "Delete",
    ("Edit", "Move Out of Sequence"): "Move {event} Out of Sequence",
    ("Edit", "Copy Out of Sequence"): "Copy {event} Out of Sequence",
    ("Edit", "Fold Selection"): "Fold Selection",
    ("Edit", "Unfold"): "Unfold",
    ("Edit", "Mute"): "Mute",
    ("Edit", "Unmute"): "Unmute",
    ("Edit", "Lock"): "Lock",
    ("Edit", "Unlock"): "Unlock",
    ("View", "Add Strip"): "Add Strip",
    ("View", "Duplicate Strip"): "Duplicate Strip",
    # Strip heights are kept outside undo: the document changes with no step.
    ("View", "Set All Strips to Same Height"): None,
    ("View", "Set Strips to Default Height"): None,
}
MENUS_PROBED = ("Edit", "View")


def probed(path):
    menu, name = path[0], path[-1]
    return menu in MENUS_PROBED and not name.endswith("…") and not name.startswith(("Undo", "Redo")) \
        and not (menu == "View" and name.startswith(("Hide ", "Show ")))


def menu_failures(process, window):
    """Presses every probed menu item offered with the first event selected, as an assistive tool's
    user does; an item with a row is checked as the rows are, then undone, so each starts alike."""
    tessel = AccessibleTessel(process, timeout=5)
    failures = []
    unlisted = []

    def select_first():
        window.activate(EVENTS)
        first = window.canvas(EVENTS)["events"][0]["id"]
        select(window, first)
        process.call("ui.finishEvent")
        return first

    select_first()
    offered = [path for path, enabled in tessel.menu_paths() if enabled]
    # An item that opens a submenu stands for its entries.
    leaves = [path for path in offered if not any(other[:len(path)] == path and other != path for other in offered)]
    for path in filter(probed, leaves):
        label = " ▸ ".join(path)
        try:
            # The strips' items need no selection, and the strips they add and take away move the canvases.
            if path[0] == "Edit":
                select_first()
        except AssertionError as error:
            failures.append(f"before {label}: {error}")
            continue
        before_info = process.call("document.info")
        before = process.call("document.fingerprint")
        try:
            tessel.press_menu(*path)
        except AssertionError:
            continue  # not offered in this state
        if path in MENU_STEPS:
            name = MENU_STEPS[path]
            if name and "{event}" in name:
                # The pool's commands name the object they moved: any event of the strip's.
                pattern = re.escape(name).replace(re.escape("{event}"), ".+")
                named = settled(process, lambda info: re.fullmatch(pattern, info.get("undoName") or ""))
                name = named["undoName"] if re.fullmatch(pattern, named.get("undoName") or "") else name
            problems = step_problems(process, before_info, before, name, None)
            if problems:
                failures.append(f"{label}: " + "; ".join(problems))
        else:
            after_info = settled(process, lambda info: top_step(info) != top_step(before_info), seconds=1)
            if top_step(after_info) != top_step(before_info) or process.call("document.fingerprint") != before:
                unlisted.append(f"{label} ({after_info.get('undoName')!r})")
        now = process.call("document.info")
        if top_step(now) != top_step(before_info):
            if not now.get("canUndo"):
                failures.append(f"{label}: the undo history is gone")
                continue
            process.call("document.undo")
    if unlisted:
        failures.append("menu items that edit with no row: " + ", ".join(unlisted))
    return failures


def settled(process, done, seconds=STATE_WAIT, steps=None):
    """The summary once `done(summary)` holds, or when the time is up: a Function's run ends later."""
    steps = steps or DocumentSteps(process)
    deadline = time.monotonic() + seconds
    while True:
        info = steps.finished()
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


def step_problems(process, before_info, before, name, changes, exact_undo=True, steps=None):
    """What is wrong with the step an edit just made: its name, whether the document changed, and
    undo and redo giving back the documents from before and after (one undo must suffice). `name`
    None: the edit makes no step, the top of the stack stays as it was. Without `exact_undo` the
    undone document is not compared: the design gives it back in another order. `steps`: where the
    step is kept (the document's by default)."""
    steps = steps or DocumentSteps(process)
    after_info = settled(process, lambda info: info.get("undoName") == name if name is not None else False,
                         seconds=STATE_WAIT if name is not None else 1, steps=steps)
    after = steps.fingerprint()
    problems = []
    if name is None:
        if top_step(after_info) != top_step(before_info):
            problems.append(f"it makes the step {after_info.get('undoName')!r}")
    elif after_info.get("undoName") != name:
        problems.append(f"the step is {after_info.get('undoName')!r}, not {name!r}")
    if changes is not None and (after != before) != changes:
        problems.append("the document changed" if after != before else "the document did not change")
    if name is not None and after_info.get("canUndo"):
        undone = steps.undo()
        if exact_undo and steps.fingerprint() != before:
            problems.append("undo does not give back the document from before")
        if top_step(undone) != top_step(before_info):
            problems.append(f"one undo leaves {undone.get('undoName')!r} on top, not "
                            f"{before_info.get('undoName')!r}: more than one step")
        steps.redo()
        if steps.fingerprint() != after:
            problems.append("redo does not give back the document from after")
    return problems


def empty_layer_failures(process, window):
    """An inspector edit of several events while the active layer shows nothing: a strip just added
    is active and the selection is the events of a sequence no layer it shows (an undo gives back
    the selection of its step). The edit is one step the Edit menu's Undo names, and it marks the
    saved document edited, so that Ctrl+Q asks before the edit is lost."""
    tessel = window.tessel()
    steps = DocumentSteps(process)
    added = len(process.call("strips.list")["strips"])
    tessel.press_menu("View", "Add Strip")
    held(lambda: len(process.call("strips.list")["strips"]) > added, "the strip added")
    window.activate(EVENTS)
    select(window, window.canvas(EVENTS)["events"][0]["id"])
    window.keys("ctrl+a", "Right")
    chosen = set(process.call("selection.get"))
    check(len(chosen) >= 2, f"several events selected: {chosen}")
    held(lambda: steps.finished().get("undoName") == "Nudge Start", "the nudge's step")
    window.activate(added)
    check(not window.canvas(added)["events"], "the strip just added shows nothing")
    steps.undo()
    check(set(process.call("selection.get")) == chosen, "the undo gives the nudge's selection back")
    check(window.canvas(added)["interactive"], "the strip just added is still the one edited")
    window.keys("ctrl+s")
    held(lambda: not steps.info()["edited"], "the document saved")
    before = steps.fingerprint()
    # The add-key row adds the key to each selected event.
    window.click(window.named_centre("new key", "text"))
    window.focused("new key", "text")
    window.keys("ctrl+a", *"reverb", "Tab", "ctrl+a", "4", "Return")
    name = f"Edit reverb ({len(chosen)} events)"
    info = settled(process, lambda info: info.get("undoName") == name)
    failures = []
    if info.get("undoName") != name or not info.get("edited") or steps.fingerprint() == before:
        failures.append(f"the edit on an empty layer made {info}, the document "
                        f"{'changed' if steps.fingerprint() != before else 'unchanged'}")
    if (("Edit", "Undo " + name), True) not in tessel.menu_paths():
        failures.append(f"the Edit menu offers no {'Undo ' + name!r}")
    titles = [w["title"] for w in process.call("app.windows")]
    failures = [f"an inspector edit on an empty layer: {failure}" for failure in failures]
    try:
        window.keys("ctrl+q")
        tessel.find("Discard", role="push button")
    except (AssertionError, OSError):
        # Nothing more can be walked.
        check(False, "\n".join(failures + ["Ctrl+Q after an inspector edit on an empty layer quits without asking"]))
    tessel.press("Cancel", role="push button")
    window_titles_over_socket(process, lambda now: now == titles, "the quit question answered")
    check(process.process.poll() is None and steps.info()["edited"], "Cancel keeps Tessel and the edit")
    # The strips as the fixture has them again, for the rows.
    steps.undo()
    steps.undo()
    held(lambda: len(process.call("strips.list")["strips"]) == added, "the strip taken away again")
    return failures


def walk(process, start=None):
    fixture(process, "walk")
    process.call("app.activate")
    window = Window(process)
    window.placed()
    window.started_up()
    failures = []
    # First, while the fixture's strips are as the rows expect them; each probe is undone.
    if start is None:
        failures += empty_layer_failures(process, window)
    unlisted = unlisted_keys(process, window) if start is None else []
    if unlisted:
        failures.append("keys that edit with no row: " + ", ".join(unlisted))
    for gesture, strip, name, changes, act in GESTURES:
        if start is not None:
            if start not in gesture:
                continue
            start = None
        try:
            if strip is not None:
                window.activate(strip)
            steps = getattr(act, "steps", DocumentSteps)(process)
            process.call("ui.finishEvent")
            before_info = steps.info()
            before = steps.fingerprint()
            act(window)
        except (AssertionError, ScriptFailure) as error:
            failures.append(f"{gesture}: {error}")
            continue
        problems = step_problems(process, before_info, before, name, changes, steps=steps)
        if problems:
            failures.append(f"{gesture}: " + "; ".join(problems))
    failures += menu_failures(process, window)
    check(not failures, "\n".join(failures))

if __name__ == "__main__":
    # A second argument starts the walk at the first row whose gesture holds it, without the key probe.
    executable, start = sys.argv[1], (sys.argv[2] if len(sys.argv) > 2 else None)
    session = TesselProcess(executable, "undo_walk")
    # The Csound windows' instrument matrix comes with a KLV child-view plug-in.
    plugins = os.path.join(session.folder, "data", "Tessel", "Plugins", "ChildViews")
    os.makedirs(plugins)
    shutil.copy(os.environ["TESSEL_KLV_PLUGIN"], plugins)
    run_checks(executable, "undo_walk", lambda process: walk(process, start), session, finish=True)
