#!/usr/bin/python3
"""Documents with hostile numbers, opened by the real Tessel.

Run as: python3 hostile_numbers_client.py TESSEL [CORPUS_FOLDER]. python3's plistlib writes a
document whose session record, strips and layers, view state, stored function parameters and a
saved graph's parameters and layout hold ordinary numbers; each number in turn is set to NaN, +inf, -inf, 1e300,
-1e300, -1 and 0. Every document opens, the main thread keeps answering within a second, every
strip is shown, and a save and a reopen keep every object and every strip. With a corpus folder
the documents are written there as well, for the fuzz targets.
"""

import copy
import math
import os
import plistlib
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tessel_client import TesselSession, check, run_checks  # noqa: E402

HOSTILE = [math.nan, math.inf, -math.inf, 1e300, -1e300, -1.0, 0.0]
STRIPS = 7
SEQUENCE = "5B0C6E1A-0000-4000-8000-000000000001"
ENVELOPE = "5B0C6E1A-0000-4000-8000-000000000002"
GRAPH = "5B0C6E1A-0000-4000-8000-0000000000AA"


def layer(strip, number, object_id):
    return {"id": f"L{strip}-{number}", "name": f"Layer {number}", "containerType": "TesselObject",
            "objectID": object_id, "hidden": False, "snapXEnabled": True, "snapXStep": 250.0,
            "snapYEnabled": False, "snapYStep": 1.0}


def strip(number):
    return {"id": f"S{number}", "name": f"Strip {number}", "layers": [layer(number, 1, SEQUENCE)],
            "activeLayerID": f"L{number}-1", "height": 180.0, "valueWindow": [-60.0, 0.0],
            "clampRange": [-90.0, 6.0], "showGrid": True, "muted": False, "solo": False}


def session_record():
    return {"strips": [strip(n) for n in range(STRIPS)], "activeStripID": "S0", "pixelsPerSecond": 40.0,
            "scrollSeconds": 2.0, "showPool": True, "showInspector": True, "showStripControls": True,
            "showPlaybackPanel": True, "showNotationPreview": False, "notationPreviewWidth": 320.0,
            "windowFrame": {"x": 40.0, "y": 40.0, "width": 1200.0, "height": 800.0, "fullScreen": False}}


def objects():
    events = [{"type": "TesselObject", "id": f"5B0C6E1A-0000-4000-8000-1000000000{k:02d}", "name": f"e{k}",
               "start": float(k), "duration": 0.5, "frequency": 440.0, "volume": -12.0} for k in range(4)]
    # Links whose transfers would run past any interrupt, or leave their wrapper.
    events[1]["volumeLink"] = {"sourceID": events[1]["id"], "sourceKey": "start",
                               "transfer": "Array(5e8).fill(1).length"}
    events[2]["volumeLink"] = {"sourceID": events[2]["id"], "sourceKey": "start",
                               "transfer": "x); } finally { return 42; } try { (0"}
    sequence = {"type": "TesselObject", "id": SEQUENCE, "name": "Sequence", "start": 0.0, "duration": 4.0,
                "subObjects": events}
    # What an analysis function stored: its parameters beside the frames it made.
    envelope = {"type": "Envelope", "id": ENVELOPE, "name": "Envelope", "start": 0.0, "duration": 1.0,
                "sampleRate": 48000.0, "samplesPerWindow": 480, "windowDuration": 0.01,
                "envelope": [0.25, 0.5, 1.0, 0.5]}
    return [sequence, envelope]


def graph_file():
    return {"name": "Odd numbers", "graph": {
        "type": "TesselFunctionGraph", "outputNodeId": "Output",
        "nodes": [{"id": "Input_1", "kind": "input", "name": "Input"},
                  {"id": "Transpose_1", "function": "Transpose", "parameters": {"transposeFactor": 2.0}},
                  {"id": "Output", "kind": "output"}],
        "edges": [{"from": "Input_1", "to": "Transpose_1", "purpose": "source"},
                  {"from": "Transpose_1", "to": "Output", "purpose": "result"}]},
        "layout": {"Input_1": {"x": 120.0, "y": 80.0}, "Transpose_1": {"x": 260.0, "y": 160.0},
                   "Output": {"x": 400.0, "y": 300.0}}}


def numeric_paths(value, path=()):
    """Every path to a number (not a truth value) inside `value`."""
    if isinstance(value, bool):
        return
    if isinstance(value, (int, float)):
        yield path
    elif isinstance(value, dict):
        for key, item in value.items():
            yield from numeric_paths(item, path + (key,))
    elif isinstance(value, list):
        for index, item in enumerate(value):
            yield from numeric_paths(item, path + (index,))


def with_value(value, path, number):
    changed = copy.deepcopy(value)
    holder = changed
    for step in path[:-1]:
        holder = holder[step]
    # An integer field keeps its type: only values an integer can hold are given to it.
    if isinstance(holder[path[-1]], int):
        if not math.isfinite(number):
            return None
        number = int(max(min(number, 2 ** 63 - 1), -2 ** 63))
    holder[path[-1]] = number
    return changed


def document(record, pool):
    return {"objects": pool, "nextTesselNumber": 5,
            "tesselZendrySession": plistlib.dumps(record, fmt=plistlib.FMT_BINARY)}


def cases():
    """(label, document, graph file) for every number of every part, and each hostile value."""
    record, pool, graph = session_record(), objects(), graph_file()
    # Every strip is read by the same rules: the first one stands for all seven.
    paths = [p for p in numeric_paths(record) if p[0] != "strips" or p[1] == 0]
    for path in paths:
        for number in HOSTILE:
            changed = with_value(record, path, number)
            if changed is not None:
                yield f"session {path} = {number}", document(changed, pool), graph
    # The frames and the events are data, not numbers of a view: only the stored parameters vary.
    for key in ("sampleRate", "samplesPerWindow", "windowDuration"):
        for number in HOSTILE:
            changed = with_value(pool, (1, key), number)
            if changed is not None:
                yield f"parameter {key} = {number}", document(record, changed), graph
    # A saved graph: its node's stored parameters and its layout.
    for path in numeric_paths(graph):
        for number in HOSTILE:
            yield f"graph {path} = {number}", document(record, pool), with_value(graph, path, number)


def timed_ping(session):
    started = time.monotonic()
    session.call("app.mainPing", timeout=5)
    return time.monotonic() - started


def objects_of(pool):
    return [{"id": o["id"], "name": o["name"], "type": o["type"], "children": len(o.get("subObjects", []))}
            for o in pool]


def hostile_checks(session, corpus):
    graphs = os.path.join(session.root, "graphs")
    os.makedirs(graphs, exist_ok=True)
    folder = os.path.join(session.root, "documents")
    os.makedirs(folder, exist_ok=True)
    session.call("document.new", {"discard": True}, timeout=30)
    count = 0
    for number, (label, contents, graph) in enumerate(cases()):
        path = os.path.join(folder, f"case{number}.tessel")
        with open(path, "wb") as out:
            plistlib.dump(contents, out, fmt=plistlib.FMT_XML)
        with open(os.path.join(graphs, GRAPH + ".tesselgraph"), "wb") as out:
            plistlib.dump(graph, out, fmt=plistlib.FMT_XML)
        if corpus:
            with open(os.path.join(corpus, f"hostile-{number:03d}.tessel"), "wb") as out:
                plistlib.dump(contents, out, fmt=plistlib.FMT_BINARY)
        with open(path, "rb") as source:
            expected = objects_of(plistlib.load(source)["objects"])

        session.call("document.open", {"path": path, "discard": True}, timeout=60)
        check(timed_ping(session) < 1, f"{label}: the main thread answers within a second")
        session.call("graphs.list", timeout=10)
        check(timed_ping(session) < 1, f"{label}: the main thread answers after the graph library is read")
        strips = session.call("strips.list")["strips"]
        check(len(strips) == STRIPS, f"{label}: {len(strips)} strips shown of {STRIPS}")
        check(session.call("objects.list") == expected, f"{label}: objects as plistlib reads them")

        saved = os.path.join(folder, f"case{number}-saved.tessel")
        session.call("document.save", {"path": saved}, timeout=30)
        session.call("document.open", {"path": saved, "discard": True}, timeout=60)
        check(timed_ping(session) < 1, f"{label}: the main thread answers after reopening")
        with open(saved, "rb") as source:
            check(objects_of(plistlib.load(source)["objects"]) == expected, f"{label}: the saved file keeps every object")
        check(session.call("objects.list") == expected, f"{label}: every object after the reopen")
        check(session.call("strips.list")["strips"] == strips, f"{label}: every strip after the reopen")
        count += 1
    check(count > 100, f"only {count} cases")
    session.call("app.quit", {"discard": True})
    check(session.wait_for_exit() == 0, "exit code")


if __name__ == "__main__":
    corpus_folder = sys.argv[2] if len(sys.argv) > 2 else None
    session_root = TesselSession(sys.argv[1])
    session_root.extra_environment = {"TESSEL_SCRIPTING_GRAPH_LIBRARY": os.path.join(session_root.root, "graphs")}
    run_checks(sys.argv[1], "hostile_numbers_client", lambda s: hostile_checks(s, corpus_folder), session=session_root)
