#!/usr/bin/python3
"""Whole user stories on the real Tessel, one scenario per ctest: python3 scenarios.py TESSEL NAME.

Each scenario runs in a TesselProcess of its own (Testing/e2e/<name>/ keeps its request log, Tessel's
output and its screenshots) and checks what Tessel writes with real peers where it writes files.
"""

import json
import os
import plistlib
import re
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from import_client import media  # noqa: E402
from tessel_client import (ScriptFailure, check, document_windows, expect_failure, frame_extents,  # noqa: E402
                           run_scenario, wait_until, window_frame, window_geometry)


def raw_reply(connection, payload, buffer):
    """Sends raw bytes and reads one reply line; answers (reply, rest of the buffer)."""
    connection.sendall(payload)
    while b"\n" not in buffer:
        chunk = connection.recv(1 << 20)
        if not chunk:
            raise AssertionError("the connection closed")
        buffer += chunk
    line, buffer = buffer.split(b"\n", 1)
    return json.loads(line), buffer


def connect(process):
    connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    connection.connect(process.socket_path)
    connection.settimeout(60)
    return connection


def protocol(process):
    connection = connect(process)
    buffer = b""
    table = [
        (b"not json\n", -32700),
        (b"[1, 2]\n", -32600),
        (b'{"jsonrpc":"2.0","id":1}\n', -32600),
        (b'{"jsonrpc":"2.0","method":"no.such","id":2}\n', -32601),
        (b"[" * 513 + b"]" * 513 + b"\n", -32700),
        (b'"' + b"a" * (16 << 20) + b'"\n', -32700),
    ]
    for payload, code in table:
        reply, buffer = raw_reply(connection, payload, buffer)
        check(reply.get("error", {}).get("code") == code, f"{payload[:40]!r}…: {str(reply)[:200]}")
    # A notification gets no answer: the next reply is the next request's.
    reply, buffer = raw_reply(connection, b'{"jsonrpc":"2.0","method":"app.ping"}\n'
                                          b'{"jsonrpc":"2.0","method":"app.ping","id":7}\n', buffer)
    check(reply.get("id") == 7 and reply.get("result", {}).get("pong") is True, f"after a notification: {reply}")
    connection.close()

    # Eight connections at once, each answered in its own order.
    failures = []

    def pings(index):
        try:
            own = connect(process)
            rest = b""
            for n in range(200):
                request_id = index * 1000 + n
                answer, rest = raw_reply(
                    own, json.dumps({"jsonrpc": "2.0", "method": "app.ping", "id": request_id}).encode() + b"\n", rest)
                if answer.get("id") != request_id:
                    failures.append(f"connection {index}: {answer} for {request_id}")
                    return
            own.close()
        except Exception as error:  # reported below
            failures.append(f"connection {index}: {error}")

    threads = [threading.Thread(target=pings, args=(i,)) for i in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(120)
    check(not failures, "; ".join(failures))

    # app.ping is answered off the main thread while a run is under way on another connection.
    process.call("document.new", {"discard": True}, timeout=30)
    makers = [f["name"] for f in process.call("functions.list") if f.get("needsInput") is False]
    running = connect(process)
    running.sendall(json.dumps({"jsonrpc": "2.0", "method": "functions.run", "id": 1,
                                "params": {"name": makers[0]}}).encode() + b"\n")
    check(process.call("app.ping", timeout=5).get("pong") is True, "app.ping beside a run")
    reply, _ = raw_reply(running, b"", b"")
    check("result" in reply, f"the run answered {reply}")
    running.close()


def write_graph(folder, graph_id, name, function, loose=False):
    nodes = [{"id": "in", "kind": "input", "name": "Source"},
             {"id": "f", "function": function, "parameters": {}},
             {"id": "out", "kind": "output"}]
    if loose:
        nodes.append({"id": "loose", "function": function, "parameters": {}})
    graph = {"type": "TesselFunctionGraph", "name": name, "nodes": nodes,
             "edges": [{"from": "in", "to": "f", "purpose": "source"},
                       {"from": "f", "to": "out", "purpose": "result"}]}
    with open(os.path.join(folder, graph_id + ".tesselgraph"), "wb") as out:
        plistlib.dump({"name": name, "graph": graph, "layout": {"f": {"x": 10.0, "y": 20.0}}}, out)


OUTCOMES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Fixtures", "e2e", "function-outcomes.tsv")


def input_objects(process):
    """One object of every input kind, made as a composer makes them: imported files, and what the
    built-in Functions derive from them. Answers the first object id of each type."""
    wav, midi, _, _ = media(process.folder)
    values = os.path.join(process.folder, "values.coll")
    with open(values, "w") as out:
        out.write("1, 60 0.5;\n2, 62 0.5;\n3, 64 0.5;\n")
    musicxml = os.path.join(os.path.dirname(OUTCOMES), "..", "Import", "TwoParts.musicxml")
    process.call("document.new", {"discard": True}, timeout=30)
    process.call("pool.addFiles", {"paths": [wav, midi, values, os.path.abspath(musicxml)]}, timeout=60)

    def first(kind):
        return next((o["id"] for o in process.call("objects.list") if o["type"] == kind), None)

    for function, kind, made in (("Midi2Seq", "MIDIFile", "TesselObject"), ("Audio2Envelope", "AudioFile", "Envelope"),
                                 ("Audio2FFT", "AudioFile", "FFT"), ("FFT2PitchContour", "FFT", "PitchContour"),
                                 ("Seq2Auto", "TesselObject", "Automation")):
        if first(made) is None and first(kind) is not None:
            process.call("functions.run", {"name": function, "inputs": {"source": first(kind)}}, timeout=120)
    kinds = {}
    for entry in process.call("objects.list"):
        kinds.setdefault(entry["type"], entry["id"])
    return kinds


def outcome(before, after, ran):
    if after != before:
        return "changes"
    if ran.get("error"):
        return "error: " + ran["error"]
    if ran.get("notice"):
        return "notice: " + ran["notice"]
    return "nothing"


def undo(process):
    kinds = input_objects(process)
    for kind in ("TesselObject", "Envelope", "FFT", "PitchContour", "AudioFile", "Automation", "MIDIFile",
                 "MusicXMLFile", "DataFile"):
        check(kind in kinds, f"an object of kind {kind}: {kinds}")
    check(process.call("document.save", {"path": os.path.join(process.folder, "inputs.tessel")}, timeout=60)
          .get("open") is True, "the inputs are saved")
    expected = {}
    if os.path.exists(OUTCOMES):
        with open(OUTCOMES) as table:
            for line in table:
                if line.strip() and not line.startswith("#"):
                    name, _, result = line.rstrip("\n").partition("\t")
                    expected[name] = result
    seen = {}
    for function in process.call("functions.list"):
        name = function["name"]
        process.call("document.open", {"path": os.path.join(process.folder, "inputs.tessel"), "discard": True},
                     timeout=90)
        inputs = {i["purpose"]: kinds[i["type"]] for i in function.get("inputs", []) if i["type"] in kinds}
        f0 = process.call("document.fingerprint")
        try:
            ran = process.call("functions.run", {"name": name, "inputs": inputs}, timeout=120)
        except ScriptFailure as failure:
            ran = {"error": failure.message}
        f1 = process.call("document.fingerprint")
        seen[name] = outcome(f0, f1, ran)
        check(process.call("document.validate") == {"problems": []}, f"{name}: the document validates")
        if f1 != f0:
            process.call("document.undo")
            check(process.call("document.fingerprint") == f0, f"{name}: undo gives the document back")
            process.call("document.redo")
            check(process.call("document.fingerprint") == f1, f"{name}: redo gives the result back")
    with open(os.path.join(process.folder, "function-outcomes.tsv"), "w") as out:
        for name in sorted(seen):
            out.write(f"{name}\t{seen[name]}\n")
    silent = sorted(name for name, result in seen.items() if result == "nothing")
    check(not silent, f"runs that neither changed the document nor said why: {silent}")
    differing = {name: (expected.get(name), result) for name, result in seen.items() if expected.get(name) != result}
    check(not differing, f"outcomes that differ from {OUTCOMES}: {differing}")


def roundtrip(process):
    from digest_oracle import expected_replies, read_objects

    process.call("document.new", {"discard": True}, timeout=30)
    wav, midi, text, folder = media(process.folder)
    table = os.path.join(process.folder, "table.csv")
    with open(table, "w") as out:
        out.write("time,value\n0,1\n1,2\n")
    musicxml = os.path.abspath(os.path.join(os.path.dirname(OUTCOMES), "..", "Import", "TwoParts.musicxml"))
    ids = process.call("pool.addFiles", {"paths": [wav, midi, musicxml, text, table, folder]}, timeout=60)
    check(len(ids) >= 5 and len(set(ids)) == len(ids), f"ids of five files {ids}")
    info = process.call("document.info")
    check(info["notice"] and "folder" in info["notice"], f"the folder notice {info['notice']!r}")
    check(process.call("document.validate") == {"problems": []}, "the imports validate")
    digest = process.call("document.digest")
    fingerprint = process.call("document.fingerprint")
    path = os.path.join(process.folder, "imported.tessel")
    process.call("document.save", {"path": path}, timeout=60)
    process.call("document.close", {"discard": True})
    process.call("document.open", {"path": path, "discard": True}, timeout=130)
    check(process.call("document.digest") == digest, "the digest survives the round trip")
    check(process.call("document.fingerprint")["contents"] == fingerprint["contents"], "so does the fingerprint")
    expected = expected_replies(read_objects(path))
    check(process.call("document.digest") == expected["digest"], "the digest oracle agrees")
    check(process.call("document.fingerprint")["contents"] == expected["contents"], "the fingerprint oracle agrees")


def exports(process):
    fixture(process, "players")
    process.call("objects.select", {"ids": ["MIDI-NOTES"]})
    before = process.call("app.health")["filePanelsAnswered"]
    files = {}
    for function, extension in (("ExportLilyPond", "ly"), ("ExportMusicXML", "musicxml"), ("ExportMIDIFile", "mid"),
                                ("ExportSequence", "tesselseq")):
        path = os.path.join(process.folder, f"export-{function}.{extension}")
        check(process.call("panels.answerNext", {"path": path}) == {"answering": True}, "answerNext")
        ran = process.call("functions.run", {"name": function, "inputs": {"source": "MIDI-NOTES"}}, timeout=120)
        check(ran["error"] is None, f"{function}: {ran}")
        deadline = time.monotonic() + 30
        while not os.path.exists(path) and time.monotonic() < deadline:
            time.sleep(0.1)
        check(os.path.getsize(path) > 0, f"{function} wrote {path}")
        files[function] = path
    check(process.call("app.health")["filePanelsAnswered"] == before + 4, "four panels answered")

    engraved = subprocess.run(["lilypond", "-o", os.path.join(process.folder, "engraved"), files["ExportLilyPond"]],
                              capture_output=True, text=True, timeout=180)
    check(engraved.returncode == 0 and "barcheck failed" not in engraved.stderr, f"lilypond: {engraved.stderr}")
    subprocess.run(["xmllint", "--noout", files["ExportMusicXML"]], check=True, capture_output=True, timeout=60)
    read_back = subprocess.run(["musicxml2ly", "-o", os.path.join(process.folder, "from-musicxml.ly"),
                                files["ExportMusicXML"]], capture_output=True, text=True, timeout=120)
    check(read_back.returncode == 0, f"musicxml2ly: {read_back.stderr}")
    csv = subprocess.run(["midicsv", files["ExportMIDIFile"]], check=True, capture_output=True, text=True,
                         timeout=60).stdout
    notes = [int(fields[4]) for fields in (line.split(", ") for line in csv.splitlines())
             if len(fields) > 5 and fields[2] == "Note_on_c" and int(fields[5]) > 0]
    pitches = [e["values"]["pitch"] for e in process.call("players.events", {"strip": "MIDI", "keys": ["pitch"]})]
    check(notes == pitches, f"midicsv notes {notes} against the events' pitches {pitches}")
    with open(files["ExportSequence"], "rb") as sequence:
        check(isinstance(plistlib.load(sequence), dict), "plistlib reads the sequence file")


def graphs(process):
    takers = [f for f in process.call("functions.list")
              if f.get("inputs") == [{"purpose": "source", "type": "TesselObject"}] and f.get("onSelection")]
    check(takers, "a Function that takes one object")
    function = takers[0]["name"]
    write_graph(process.graphs, "GOOD", "Good", function)
    write_graph(process.graphs, "LOOSE", "Loose", function, loose=True)
    with open(os.path.join(process.graphs, "BROKEN.tesselgraph"), "wb") as out:
        out.write(b"not a property list")
    library = process.call("graphs.list")
    check(library["directory"] == process.graphs, f"directory {library['directory']}")
    listed = {g["id"]: g for g in library["graphs"]}
    check(sorted(listed) == ["GOOD", "LOOSE"], f"listed {sorted(listed)}")
    check("error" not in listed["GOOD"] and listed["LOOSE"].get("error"), f"errors {library['graphs']}")
    check(listed["GOOD"]["inputs"][0]["slot"] == "in", f"inputs {listed['GOOD']['inputs']}")

    process.call("document.new", {"discard": True}, timeout=30)
    made = [f["name"] for f in process.call("functions.list") if f.get("needsInput") is False]
    process.call("functions.run", {"name": made[0]}, timeout=60)
    # A graph written after the listing runs at once.
    write_graph(process.graphs, "LATE", "Late", function)
    ran = process.call("graphs.run", {"id": "LATE"}, timeout=60)
    check("error" in ran, f"graphs.run answered {ran}")
    expect_failure(process, "graphs.run", {"id": "../GOOD"}, -32000, "No Function Graph ../GOOD")
    report = process.call("functions.batch", {"graph": "GOOD"}, timeout=60)
    check("ran" in report, f"a batch of a graph: {report}")


def fixture(process, kind):
    """A document written by the fixture writer through the model's API, opened in Tessel."""
    path = os.path.join(process.folder, kind + ".tessel")
    subprocess.run([os.environ["TESSEL_FIXTURE_WRITER"], kind, path], check=True, timeout=60)
    plistlib.load(open(path, "rb"))
    info = process.call("document.open", {"path": path, "discard": True}, timeout=90)
    check(info.get("open") is True, f"opened {info}")
    return path


def colours(process):
    fixture(process, "colours")
    types = {o["id"]: o["type"] for o in process.call("objects.list")}
    check(types.get("ENV") == "Envelope" and types.get("SPECTRUM") == "FFT", f"the fixture's objects {types}")
    before = process.call("document.fingerprint")
    for hex_colour in ("aa0000", "bb0000", "cc0000"):
        check(process.call("colour.setObjectColour", {"id": "ENV", "hex": hex_colour}) == {"type": "Envelope"},
              "a pick")
    check(process.call("document.fingerprint") != before, "the picks changed the document")
    process.call("document.undo")
    check(process.call("document.fingerprint") == before, "three picks are one step")
    process.call("colour.setObjectColour", {"id": "ENV", "hex": "aa0000"})
    process.call("colour.setObjectColour", {"id": "ENV", "hex": "bb0000"})
    middle = process.call("document.fingerprint")
    check(process.call("colour.endObjectColourEdit") == {"ended": True}, "end")
    process.call("colour.setObjectColour", {"id": "ENV", "hex": "cc0000"})
    process.call("document.undo")
    check(process.call("document.fingerprint") == middle, "an ended edit starts a new step")
    check(process.call("colour.setObjectColour", {"id": "SPECTRUM", "mid": "102030", "high": "405060"}) ==
          {"type": "FFT"}, "spectrum colours")
    expect_failure(process, "colour.setObjectColour", {"id": "SEQ", "hex": "ff0000"}, -32000,
                   "Not an envelope, pitch contour or FFT")
    expect_failure(process, "colour.setObjectColour", {"id": "SPECTRUM", "hex": "ff0000"}, -32602,
                   "'mid' must be a string")


def players(process):
    fixture(process, "players")
    events = process.call("players.events")
    by_strip = {}
    for event in events:
        check(sorted(event) == ["duration", "object", "strip", "time", "values"], f"five keys: {event}")
        by_strip.setdefault(event["strip"], []).append(event)
    check("OSC" not in by_strip, "the muted OSC strip plays nothing")
    for strip in ("CSOUND", "MIDI"):
        check([e["object"] for e in by_strip.get(strip, [])] == [f"{strip}-NOTES-{i}" for i in (1, 2, 3)],
              f"{strip} events in gathering order: {by_strip.get(strip)}")
        check([e["time"] for e in by_strip[strip]] == [0, 1, 2], f"{strip} times")
    midi = by_strip["MIDI"]
    check([e["values"].get("pitch") for e in midi] == [60, 61, 62], f"MIDI pitches {midi}")
    check(process.call("players.events", {"strip": "OSC"}) == [], "a muted strip")
    only = process.call("players.events", {"strip": "MIDI", "keys": ["pitch", 3, None]})
    check([e["values"] for e in only] == [{"pitch": 60}, {"pitch": 61}, {"pitch": 62}], f"the keys filter {only}")
    check(all(e["values"] == {} for e in process.call("players.events", {"keys": []})), "no keys, no values")
    expect_failure(process, "players.events", {"strip": "NOWHERE"}, -32000, "No such strip")
    expect_failure(process, "players.events", {"keys": "pitch"}, -32602, "'keys' must be an array")
    # A solo silences every other strip.
    fixture(process, "solo")
    check({e["strip"] for e in process.call("players.events")} == {"MIDI"}, "only the soloed strip plays")
    check(process.call("players.events", {"strip": "CSOUND"}) == [], "a strip silenced by a solo")


def windows(process):
    documents = document_windows(process)
    check(len(documents) == 1, f"one document window: {documents}")
    settled_frame(process, int(documents[0]["number"]))
    window = [w for w in process.call("app.windows") if w["class"] == "DocumentWindow"][0]
    check(window_frame(process.display, int(window["number"])) == window["frame"], "xwininfo agrees")
    check(process.call("app.activate") == {"active": True}, "activate")
    width, height = window["frame"][2], window["frame"][3]
    check(process.call("ui.click", {"window": window["number"], "x": width / 2, "y": height / 2}) ==
          {"clicked": True}, "a click on the document window")
    expect_failure(process, "ui.click", {"window": window["number"], "x": width + 1, "y": 1}, -32602,
                   "The point is outside the window")
    check(isinstance(process.call("canvas.layout"), list), "canvas.layout")
    check(process.call("pool.dropTargets", {"window": window["number"]}) == [], "no strip rows shown yet")
    info = process.call("ui.finishEvent")
    check(info.get("open") is True, f"ui.finishEvent answers the summary: {info}")
    check(os.path.getsize(process.screenshot("document-window")) > 1000, "a screenshot")


def drag(display, start, end, button=1, modifier=None, steps=10):
    """Presses `button` at `start` (holding `modifier`), moves to `end` in steps and lets go: a user's
    drag."""
    moves = []
    for step in range(1, steps + 1):
        moves += ["mousemove", str(start[0] + (end[0] - start[0]) * step // steps),
                  str(start[1] + (end[1] - start[1]) * step // steps), "sleep", "0.02"]
    held = ["keydown", modifier] if modifier else []
    let_go = ["keyup", modifier] if modifier else []
    # Paced as a hand moves: openbox is to see a press held, then motion, then a release, not one burst.
    subprocess.run(["xdotool", "mousemove", str(start[0]), str(start[1]), "sleep", "0.1"] + held
                   + ["mousedown", str(button), "sleep", "0.1"] + moves
                   + ["sleep", "0.1", "mouseup", str(button)] + let_go,
                   env=dict(os.environ, DISPLAY=display), check=True, timeout=30)


def settled_frame(process, number, timeout=60):
    """The frame a user sees once it stays the same for a moment, and the application agrees."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        time.sleep(0.2)
        seen = window_frame(process.display, number)
        reported = [w["frame"] for w in process.call("app.windows") if int(w["number"]) == number]
        if seen == last and reported == [seen]:
            return seen
        last = seen
    raise AssertionError(f"the frame did not settle: xwininfo {last}, app.windows {reported}")


def frames(process):
    """A window the user moved and resized through openbox comes back, to the pixel, after a save,
    a close and a reopen."""
    documents = document_windows(process)
    check(len(documents) == 1, f"one document window: {documents}")
    number = int(documents[0]["number"])
    path = os.path.join(process.folder, "Frames.tessel")
    process.call("document.save", {"path": path}, timeout=30)
    # openbox resizes the window from its bottom right quarter (Alt and the right button, as its
    # default bindings have it), then moves it by its title bar.
    x, y, width, height = settled_frame(process, number)
    drag(process.display, (x + width * 3 // 4, y + height * 3 // 4),
         (x + width * 3 // 4 - 331, y + height * 3 // 4 - 217), button=3, modifier="alt")
    x, y, width, height = settled_frame(process, number)
    check((width, height) != tuple(documents[0]["frame"][2:]), f"openbox resized the window: {width}x{height}")
    top = frame_extents(process.display, number)[2]
    drag(process.display, (x + width // 2, y + top // 2), (x + width // 2 + 137, y + top // 2 + 71))
    moved = settled_frame(process, number)
    check(moved[:2] != [x, y], f"openbox moved the window: {moved}")
    process.call("document.save", timeout=30)
    check(process.call("document.close", {"discard": True}) == {"open": False}, "close")
    process.call("document.open", {"path": path, "discard": True}, timeout=60)
    reopened = document_windows(process)
    check(len(reopened) == 1, f"one document window again: {reopened}")
    frame = settled_frame(process, int(reopened[0]["number"]))
    check(frame == moved, f"the frame comes back: {frame} against {moved}")


def updates(process):
    status = process.call("updates.status")
    check(status == {"busy": False, "checks": 0, "lastOutcome": "none", "setting": "notAsked", "skipped": None},
          f"fresh status {status}")
    check(process.call("updates.useFeed", {"json": "{}", "path": "/nowhere"}) == {"source": "text"}, "json wins")
    home = os.path.expanduser("~")
    check(process.call("updates.useFeed", {"path": "~/version.json"}) == {"source": home + "/version.json"},
          "the tilde is expanded")
    server = process.call("updates.useFeed")["source"]
    check(server.startswith("https://") and server.endswith("/about/version.json"), f"server {server}")
    started = process.call("updates.checkNow")
    check(started == {"started": True, "checksBefore": 0}, f"checkNow {started}")
    deadline = time.monotonic() + 20
    while process.call("updates.status")["checks"] == 0 and time.monotonic() < deadline:
        time.sleep(0.05)
    status = process.call("updates.status")
    check(status["checks"] == 1 and status["lastOutcome"] in ("failed", "skipped", "newer", "upToDate")
          and not status["busy"], f"after a check {status}")
    check(process.call("updates.firstRunQuestion") == {"shown": True}, "first-run question")


def video(process):
    process.call("document.new", {"discard": True}, timeout=30)
    clip = os.path.join(process.folder, "clip.mp4")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10",
                    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "1", "-pix_fmt", "yuv420p",
                    "-shortest", clip], check=True, timeout=60)
    ids = process.call("pool.addFiles", {"paths": [clip]}, timeout=60)
    check(len(ids) == 1, f"one video in the pool: {ids}")
    deadline = time.monotonic() + 30
    questions = {}
    while time.monotonic() < deadline:
        questions = process.call("video.questions")
        if ids[0] in questions["audio"] or ids[0] in questions["cache"]:
            break
        time.sleep(0.1)
    check(ids[0] in questions["audio"] or ids[0] in questions["cache"], f"video questions {questions}")


def installation_checked(process, timeout=60):
    """The version the first start's automatic installation check recorded, once it has (None when it
    does not within `timeout` s); once the queue has run past the record, the window it opens shows."""
    checked = None
    deadline = time.monotonic() + timeout
    while checked is None and time.monotonic() < deadline:
        time.sleep(0.2)
        try:
            with open(process.suite, "rb") as suite:
                checked = plistlib.load(suite).get("installationCheck.lastCheckedVersion")
        except (OSError, plistlib.InvalidFileException, ValueError):
            pass
    # Its window opens right after the record.
    process.call("ui.finishEvent")
    return checked


def first_start(process):
    """On JACK, whose only output device is device 0, the first start's check finds nothing missing."""
    checked = installation_checked(process)
    check(checked, "the automatic check ran and recorded this version")
    titles = [w["title"] for w in process.call("app.windows")]
    check("Check Installation" not in titles, f"the check opened its window by itself: {titles}")


def root_windows(display, name):
    """The window ids of a root window property the window manager keeps (xprop)."""
    output = subprocess.run(["xprop", "-display", display, "-root", name], capture_output=True, text=True,
                            timeout=10).stdout
    _, _, values = output.partition("#")
    return [int(v, 16) for v in values.replace(" ", "").split(",") if v.strip()]


def settled_active_window(display):
    """The window openbox keeps active once it stays the same for half a second."""
    seen = []

    def steady():
        seen.append(root_windows(display, "_NET_ACTIVE_WINDOW"))
        return len(seen) >= 10 and all(s == seen[-1] for s in seen[-10:])
    wait_until(steady, 60, "the active window to settle")
    return seen[-1][0] if seen[-1] else None


def check_in_front(process, title, behind):
    """`title` is the active window and above the window numbered `behind` in openbox's stacking."""
    window = next(w for w in process.call("app.windows") if w["title"] == title)
    number = int(window["number"])
    active = settled_active_window(process.display)
    check(active == number, f"{title}: the active window is {active}, not {number}: {process.call('app.windows')}")
    stacking = root_windows(process.display, "_NET_CLIENT_LIST_STACKING")
    check(number in stacking and behind in stacking and stacking.index(number) > stacking.index(behind),
          f"{title} is stacked under the document window: {stacking}")
    return number


def lines_across(process, number, name):
    """The rows of the window's lower half, as the X server shows them, that a line of another colour
    runs across: nine tenths of the row's middle half far from the window's own background."""
    _, _, width, height = window_geometry(process.display, number)
    raw = subprocess.run(["import", "-display", process.display, "-window", str(number), "-depth", "8", "rgb:-"],
                         capture_output=True, check=True, timeout=30).stdout
    process.screenshot(name)
    check(len(raw) == width * height * 3, f"{name}: {len(raw)} bytes for {width}x{height}")

    def pixels(y):
        return [tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width // 4, width * 3 // 4)]
    # The background: the commonest colour of the lower half.
    counts = {}
    for y in range(height // 2, height):
        for pixel in pixels(y)[::7]:
            counts[pixel] = counts.get(pixel, 0) + 1
    background = max(counts, key=counts.get)
    lines = []
    for y in range(height // 2, height):
        row = pixels(y)
        bright = sum(1 for pixel in row if sum(pixel) - sum(background) > 150)
        if bright >= len(row) * 9 // 10:
            lines.append(y)
    return lines, height


def close_by_window_manager(process, number):
    """openbox's Alt+F4 on the window numbered `number`, sent while it is the active one, until it closes."""
    environment = dict(os.environ, DISPLAY=process.display)

    def closed():
        if all(int(w["number"]) != number for w in process.call("app.windows")):
            return True
        subprocess.run(["xdotool", "windowactivate", "--sync", str(number)], env=environment, capture_output=True,
                       timeout=10)
        if root_windows(process.display, "_NET_ACTIVE_WINDOW") == [number]:
            subprocess.run(["xdotool", "key", "alt+F4"], env=environment, timeout=10)
        return False
    wait_until(closed, 30, f"window {number} closing", interval=0.5)


def check_window(process):
    """The installation check opens in front of the document window, by itself at the first start and
    from Help; neither it nor a function sheet has a bright line across its lower part."""
    from accessibility_client import AccessibleTessel

    documents = document_windows(process)
    check(len(documents) == 1, f"one document window: {documents}")
    document = int(documents[0]["number"])
    wait_until(lambda: any(w["title"] == "Check Installation" for w in process.call("app.windows")), 30,
               "the installation check opening by itself")
    number = check_in_front(process, "Check Installation", document)
    lines, height = lines_across(process, number, "check-installation")
    check(not lines, f"bright lines across the installation check at rows {lines} of {height}")
    environment = dict(os.environ, DISPLAY=process.display)
    close_by_window_manager(process, number)
    tessel = AccessibleTessel(process)
    subprocess.run(["xdotool", "windowactivate", "--sync", str(document)], env=environment, timeout=10)
    tessel.press_menu("Help", "Check Installation…")
    wait_until(lambda: any(w["title"] == "Check Installation" for w in process.call("app.windows")), 30,
               "Help ▸ Check Installation…")
    close_by_window_manager(process, check_in_front(process, "Check Installation", document))
    tessel.press_menu("Functions", "Time & Rhythm", "CreateTimeGrid…")
    wait_until(lambda: any(w["title"] == "CreateTimeGrid" for w in process.call("app.windows")), 30,
               "the CreateTimeGrid sheet")
    sheet = check_in_front(process, "CreateTimeGrid", document)
    lines, height = lines_across(process, sheet, "sheet-CreateTimeGrid")
    check(not lines, f"bright lines across the CreateTimeGrid sheet at rows {lines} of {height}")


CHAPTERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Sources", "TesselApp", "Resources",
                        "Help", "chapters")
MENU_CHAIN = re.compile(r"\\menu\{([^{}]*)\}((?:\s*\\textrightarrow(?:\{\})?\s*\\menu\{[^{}]*\})+)")
MENU_NAME = re.compile(r"\\menu\{([^{}]*)\}")


def manual_menu_paths():
    """Every menu path the manual's chapters name (\\menu{A} \\textrightarrow{} \\menu{B} …), as the
    menus spell them, with the chapter that names it."""
    def plain(name):
        return name.replace("\\ldots", "…").replace("\\&", "&").strip()
    paths = []
    for name in sorted(os.listdir(CHAPTERS)):
        if not name.endswith(".tex"):
            continue
        with open(os.path.join(CHAPTERS, name), encoding="utf-8") as chapter:
            text = " ".join(chapter.read().split())
        for chain in MENU_CHAIN.finditer(text):
            paths.append((name, (plain(chain.group(1)),) + tuple(plain(n) for n in MENU_NAME.findall(chain.group(2)))))
    return paths


def help_menus(process):
    """Each menu path the manual names is an item of the real menus, read over the accessibility bus;
    Help ▸ About Tessel answers its press and shows the panel."""
    from accessibility_client import AccessibleTessel

    check(len(document_windows(process)) == 1, "a document window to start from")
    tessel = AccessibleTessel(process)
    real = {path for path, _ in tessel.menu_paths()}
    named = manual_menu_paths()
    check(len(named) >= 10, f"the manual names menu paths: {named}")
    missing = [f"{chapter}: {' ▸ '.join(path)}" for chapter, path in named if path not in real]
    check(not missing, f"menu paths the manual names that are no item of the menus: {missing}")
    tessel.press_menu("Help", "About Tessel", answered=True)
    wait_until(lambda: any(w["title"] == "About Tessel" for w in process.call("app.windows")), 30,
               "the About panel")


SCENARIOS = {
    "protocol": protocol,
    "players": players,
    "exports": exports,
    "undo": undo,
    "roundtrip": roundtrip,
    "graphs": graphs,
    "colours": colours,
    "windows": windows,
    "frames": frames,
    "updates": updates,
    "video": video,
    "firststart": first_start,
    "checkwindow": check_window,
    "helpmenus": help_menus,
}

# Scenarios that run beside a JACK dummy server of their own.
AUDIO_SCENARIOS = {"firststart"}

if __name__ == "__main__":
    run_scenario(sys.argv[1], sys.argv[2], SCENARIOS[sys.argv[2]], audio=sys.argv[2] in AUDIO_SCENARIOS)
