#!/usr/bin/python3
"""Documents with a bad value in every kind of object, opened by the real Tessel.

Run as: python3 hostile_values_client.py TESSEL [CORPUS_FOLDER]. python3's plistlib writes a
document of events in a sequence, an envelope, a spectrum, an automation with its points, a pot,
two strips with their layers and the session record; each value of each kind of object is set in
turn to NaN, +inf, -inf, 1e308, -1e308, -1 and a value of the wrong type, and each id is given
twice or made to name nothing. Every document either opens valid (`document.validate` finds
nothing), with a notice whenever this file's own reading says it needed repairing, or is refused
with its reason while the document open before stays open; `app.mainPing` answers within a second
throughout. With a corpus folder the documents are written there as well, for the fuzz targets.
Then documents large in one direction (10,000 strips, 5,000 layers in a strip, a long name) come up
in the window with the main thread answering.
"""

import copy
import math
import os
import plistlib
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tessel_client import (SANITIZED, ScriptError, TesselSession, check, check_answered_within,  # noqa: E402
                           run_checks)

BAD = [("nan", math.nan), ("inf", math.inf), ("-inf", -math.inf), ("1e308", 1e308), ("-1e308", -1e308),
       ("-1", -1.0), ("wrong type", "hello")]
SESSION = "tesselZendrySession"


def event(number, start):
    return {"type": "TesselObject", "id": f"EV{number}", "name": f"e{number}", "start": start, "duration": 0.5,
            "frequency": 440.0, "pitch": 69, "volume": -12.0, "pan": 1.0, "subObjects": []}


def pool():
    sequence = {"type": "TesselObject", "id": "SEQ", "name": "seq", "start": 0.0, "duration": 2.0,
                "volume": 0, "subObjects": [event(1, 0.0), event(2, 1.0)]}
    envelope = {"type": "Envelope", "id": "ENV", "name": "env", "start": 0.0, "duration": 1.0,
                "sampleRate": 48000.0, "samplesPerWindow": 480, "windowDuration": 0.01, "subObjects": []}
    spectrum = {"type": "FFT", "id": "FFT", "name": "fft", "start": 0.0, "duration": 1.0, "fftSize": 1024,
                "hopSize": 256, "subObjects": []}
    points = [{"type": "TesselObject", "id": f"PT{k}", "name": f"p{k}", "start": float(k), "duration": 0.0,
               "volume": -6.0 * k, "autoExp": 1.0, "subObjects": []} for k in range(2)]
    automation = {"type": "Automation", "id": "AUTO", "name": "auto", "start": 0.0, "duration": 1.0,
                  "subObjects": points}
    pot = {"type": "Pot", "id": "POT", "name": "pot", "start": 0.0, "duration": 1.0, "volume": -3.0,
           "subObjects": []}
    return [sequence, envelope, spectrum, automation, pot]


def layer(strip, number, object_id):
    return {"id": f"L{strip}-{number}", "name": f"Layer {number}", "containerType": "TesselObject",
            "objectID": object_id, "hidden": False, "snapXEnabled": True, "snapXStep": 250.0,
            "snapYEnabled": False, "snapYStep": 1.0}


def session_record():
    strips = [{"id": f"S{n}", "name": f"Strip {n}", "layers": [layer(n, 1, "SEQ"), layer(n, 2, "AUTO")],
               "activeLayerID": f"L{n}-1", "height": 180.0, "valueWindow": [-60.0, 0.0],
               "clampRange": [-90.0, 6.0], "showGrid": True, "muted": False, "solo": False} for n in range(2)]
    return {"strips": strips, "activeStripID": "S0", "pixelsPerSecond": 40.0, "scrollSeconds": 2.0}


def document(objects, record):
    return {"objects": objects, SESSION: plistlib.dumps(record, fmt=plistlib.FMT_BINARY)}


def objects_of(objects):
    for o in objects:
        yield o
        yield from objects_of(o.get("subObjects", []))


def needs_repair(objects, record):
    """What this file holds that the model never holds, by this file's own reading."""
    ids = set()
    for o in objects_of(objects):
        for key, value in o.items():
            if isinstance(value, float) and not math.isfinite(value):
                return True
        duration = o.get("duration")
        if isinstance(duration, (int, float)) and not isinstance(duration, bool) and duration < 0:
            return True
        if not isinstance(o.get("id"), str) or o["id"] in ids:
            return True
        ids.add(o["id"])
    strip_ids = set()
    for strip in record["strips"]:
        if strip["id"] in strip_ids:
            return True
        strip_ids.add(strip["id"])
        layer_ids = set()
        for one in strip["layers"]:
            if one["id"] in layer_ids or one.get("objectID") not in ids:
                return True
            layer_ids.add(one["id"])
        if strip.get("activeLayerID") not in layer_ids:
            return True
    return record.get("activeStripID") not in strip_ids


def object_paths(objects):
    """(kind label, path) of one object of each kind: the list indices down to it."""
    yield "event", (0, "subObjects", 0)
    yield "sequence", (0,)
    yield "envelope", (1,)
    yield "spectrum", (2,)
    yield "automation", (3,)
    yield "automation point", (3, "subObjects", 1)
    yield "pot", (4,)


def holder(value, path):
    for step in path:
        value = value[step]
    return value


def cases():
    """(label, objects, session record) for every value of every kind, each bad value, and the ids."""
    objects, record = pool(), session_record()
    for kind, path in object_paths(objects):
        for key, value in holder(objects, path).items():
            if key in ("type", "subObjects", "name") or isinstance(value, (str, bool)):
                continue
            for label, bad in BAD:
                changed = copy.deepcopy(objects)
                holder(changed, path)[key] = bad
                yield f"{kind} {key} = {label}", changed, record
        changed = copy.deepcopy(objects)
        holder(changed, path)["id"] = "EV1" if path != (0, "subObjects", 0) else "SEQ"
        yield f"{kind}: a duplicated id", changed, record
        changed = copy.deepcopy(objects)
        holder(changed, path)["id"] = 12
        yield f"{kind}: an id of the wrong type", changed, record
    for strip_key in ("height", "valueWindow", "clampRange"):
        for label, bad in BAD:
            changed = copy.deepcopy(record)
            changed["strips"][0][strip_key] = bad if strip_key == "height" else [bad, 0.0]
            yield f"strip {strip_key} = {label}", objects, changed
    for layer_key in ("snapXStep", "snapYStep"):
        for label, bad in BAD:
            changed = copy.deepcopy(record)
            changed["strips"][0]["layers"][0][layer_key] = bad
            yield f"layer {layer_key} = {label}", objects, changed
    for session_key in ("pixelsPerSecond", "scrollSeconds"):
        for label, bad in BAD:
            changed = copy.deepcopy(record)
            changed[session_key] = bad
            yield f"session {session_key} = {label}", objects, changed
    changed = copy.deepcopy(record)
    changed["strips"][1]["id"] = "S0"
    yield "strip: a duplicated id", objects, changed
    changed = copy.deepcopy(record)
    changed["strips"][0]["layers"][1]["id"] = "L0-1"
    yield "layer: a duplicated id", objects, changed
    changed = copy.deepcopy(record)
    changed["strips"][0]["layers"][0]["objectID"] = "GONE"
    yield "layer: an object id that names nothing", objects, changed
    changed = copy.deepcopy(record)
    changed["strips"][0]["activeLayerID"] = "L9"
    yield "strip: an active layer that names nothing", objects, changed
    changed = copy.deepcopy(record)
    changed["activeStripID"] = "S9"
    yield "session: an active strip that names nothing", objects, changed


def layered(count):
    """One strip of `count` layers, every one of the sequence."""
    record = session_record()
    record["strips"] = record["strips"][:1]
    record["strips"][0]["layers"] = [layer(0, k, "SEQ") for k in range(count)]
    record["strips"][0]["activeLayerID"] = "L0-0"
    return pool(), record


def striped(count):
    record = session_record()
    record["strips"] = [{"id": f"S{k}", "name": f"Strip {k}", "layers": [layer(k, 1, "SEQ")],
                         "activeLayerID": f"L{k}-1", "height": 180.0, "showGrid": True, "muted": False, "solo": False}
                        for k in range(count)]
    return pool(), record


def named(length):
    """The sequence named with `length` letters and spaces, so that nothing takes the name for a number."""
    objects = pool()
    objects[0]["name"] = ("aaaaaaa " * (length // 8 + 1))[:length]
    return objects, session_record()


# (label, made): each opens in the window.
LARGE = [("a strip of 500 layers", lambda: layered(500)),
         ("500 strips", lambda: striped(500)),
         ("a name of 1 MB", lambda: named(1 << 20)),
         ("a name of 10 MB", lambda: named(10 << 20)),
         ("10,000 strips", lambda: striped(10000)),
         ("a strip of 5,000 layers", lambda: layered(5000))]


def shown_title(session):
    windows = [w for w in session.call("app.windows", timeout=5) if w["class"] == "DocumentWindow"]
    return windows[0]["title"] if len(windows) == 1 and windows[0]["frame"][2] > 0 else None


def large_checks(session, folder, base):
    """Documents large in one direction: each comes up in its window, and the main thread answers
    within a second throughout."""
    for number, (label, made) in enumerate(LARGE):
        path = os.path.join(folder, f"large{number}.tessel")
        with open(path, "wb") as out:
            plistlib.dump(document(*made()), out, fmt=plistlib.FMT_BINARY)
        session.call("document.open", {"path": path, "discard": True}, timeout=300)
        # Generous for a loaded machine; every answer on the way within a second.
        deadline = time.monotonic() + 120
        while True:
            ping = timed_ping(session)
            check_answered_within(ping, 1, f"{label}: the main thread took {ping:.2f} s to answer")
            if shown_title(session) == os.path.basename(path):
                break
            check(time.monotonic() < deadline, f"{label}: the window did not come up: {shown_title(session)}")
        for _ in range(5):
            ping = timed_ping(session)
            check_answered_within(ping, 1, f"{label}: once shown, the main thread took {ping:.2f} s to answer")
        check(session.call("document.validate")["problems"] == [], f"{label}: opens valid")
        session.call("document.open", {"path": base, "discard": True}, timeout=60)


def timed_ping(session):
    started = time.monotonic()
    # Answered in time or not, the answer must come; a sanitized build takes several times as long.
    session.call("app.mainPing", timeout=60 if SANITIZED else 5)
    return time.monotonic() - started


def hostile_checks(session, corpus):
    folder = os.path.join(session.root, "documents")
    os.makedirs(folder)
    base = os.path.join(folder, "base.tessel")
    with open(base, "wb") as out:
        plistlib.dump(document(pool(), session_record()), out, fmt=plistlib.FMT_XML)
    opened = session.call("document.open", {"path": base, "discard": True}, timeout=60)
    check(session.call("document.validate")["problems"] == [], "the base document is valid")
    check(opened["notice"] is None, f"the base document opens without a notice: {opened['notice']}")
    written = list(cases())
    # Roots a reader cannot take: refused, and the base stays open.
    unreadable = [("objects that are a text", {"objects": "hello"}), ("objects that are a number", {"objects": 5}),
                  ("a root that is a list", [1, 2])]
    counts = {"repaired": 0, "valid": 0, "refused": 0}
    for number, (label, objects, record) in enumerate(written + [(label, None, root) for label, root in unreadable]):
        contents = document(objects, record) if objects is not None else record
        path = os.path.join(folder, f"case{number}.tessel")
        with open(path, "wb") as out:
            plistlib.dump(contents, out, fmt=plistlib.FMT_BINARY)
        if corpus:
            with open(os.path.join(corpus, f"hostile-value-{number:03d}.tessel"), "wb") as out:
                plistlib.dump(contents, out, fmt=plistlib.FMT_BINARY)
        try:
            info = session.call("document.open", {"path": path, "discard": True}, timeout=60)
        except ScriptError as error:
            check(error.message, f"{label}: refused with a reason")
            check(timed_ping(session) < 1, f"{label}: the main thread answers after the refusal")
            still = session.call("document.info")
            check(still["path"] == base, f"{label}: the open document survives the refusal: {still}")
            check(still["objects"] == 5, f"{label}: with every object: {still}")
            counts["refused"] += 1
            continue
        check(objects is not None, f"{label}: an unreadable root is refused, not opened: {info}")
        check(timed_ping(session) < 1, f"{label}: the main thread answers within a second")
        problems = session.call("document.validate")["problems"]
        check(problems == [], f"{label}: opens valid, but {problems}")
        check(info["objects"] == 5, f"{label}: every top-level object is there: {info}")
        if needs_repair(objects, record):
            check(info["notice"], f"{label}: repaired without a word")
            counts["repaired"] += 1
        else:
            counts["valid"] += 1
        # Back to the base document, so that a refusal has something to keep.
        session.call("document.open", {"path": base, "discard": True}, timeout=60)
    check(counts["refused"] == len(unreadable), f"refusals {counts}")
    check(counts["repaired"] > 100, f"repairs {counts}")
    print(f"hostile_values_client: {counts}")
    large_checks(session, folder, base)
    session.call("app.quit", {"discard": True})
    check(session.wait_for_exit() == 0, "exit code")


if __name__ == "__main__":
    corpus_folder = sys.argv[2] if len(sys.argv) > 2 else None
    run_checks(sys.argv[1], "hostile_values_client", lambda s: hostile_checks(s, corpus_folder),
               session=TesselSession(sys.argv[1]))
