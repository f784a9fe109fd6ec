#!/usr/bin/python3
"""The socket's document.open of a large piece keeps the real window's main thread answering.

Run as: python3 large_open_client.py TESSEL. python3's plistlib writes a piece of 64 MIDI strips of
1,000 notes each (no MIDI port is chosen, so every note counts short in its strip's readiness); it is
opened over the socket from an untitled document while a second connection asks app.mainPing in a
loop. The slowest answer stays under a bound the window build of that piece in one turn (its
readiness counted at once) crossed, and the piece opens whole.
"""

import json
import os
import plistlib
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tessel_client import check, check_answered_within, run_checks, wait_until  # noqa: E402

STRIPS = 64
NOTES = 1000
# Built in one turn, its readiness counted at once, the window held the main thread about 300 ms with
# this piece; sliced, 75-95 ms on the same busy machine.
LONGEST_ANSWER = 0.15


def object_id(number):
    return f"5B0C6E1A-0000-4000-8000-{number:012X}"


def piece():
    pool, strips = [], []
    for s in range(STRIPS):
        sequence = object_id(s + 1)
        notes = [{"type": "TesselObject", "id": object_id(100000 + s * NOTES + n), "start": n * 0.25,
                  "duration": 0.2, "pitch": 48 + n % 36} for n in range(NOTES)]
        pool.append({"type": "TesselObject", "id": sequence, "name": f"SEQ{s}", "start": 0.0,
                     "duration": NOTES * 0.25, "subObjects": notes})
        strips.append({"id": f"S{s}", "name": f"SEQ{s}", "playerKind": "midi", "height": 60.0,
                       "activeLayerID": f"S{s}-L1", "valueWindow": [-60.0, 0.0], "clampRange": [-90.0, 6.0],
                       "showGrid": True, "muted": False, "solo": False,
                       "layers": [{"id": f"S{s}-L1", "name": "Layer", "containerType": "Volume",
                                   "objectID": sequence, "hidden": False, "snapXEnabled": True,
                                   "snapXStep": 250.0, "snapYEnabled": False, "snapYStep": 1.0}]})
    record = {"strips": strips, "activeStripID": "S0", "pixelsPerSecond": 40.0, "scrollSeconds": 0.0,
              "showPool": True, "showInspector": True, "showStripControls": True, "showPlaybackPanel": True,
              "showNotationPreview": False, "notationPreviewWidth": 320.0,
              "windowFrame": {"x": 40.0, "y": 40.0, "width": 1200.0, "height": 800.0, "fullScreen": False}}
    return {"objects": pool, "tesselZendrySession": plistlib.dumps(record, fmt=plistlib.FMT_BINARY)}


class Pinger(threading.Thread):
    """app.mainPing in a loop on a connection of its own; `longest` is the slowest answer."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.connection.connect(path)
        self.connection.settimeout(60)
        self.stopping = threading.Event()
        self.longest = 0.0
        self.answers = 0

    def run(self):
        buffer = b""
        request = 0
        while not self.stopping.is_set():
            request += 1
            started = time.monotonic()
            self.connection.sendall(json.dumps({"jsonrpc": "2.0", "method": "app.mainPing", "id": request}).encode()
                                    + b"\n")
            while b"\n" not in buffer:
                chunk = self.connection.recv(65536)
                if not chunk:
                    return
                buffer += chunk
            _, buffer = buffer.split(b"\n", 1)
            self.longest = max(self.longest, time.monotonic() - started)
            self.answers += 1

    def stop(self):
        self.stopping.set()
        self.join(60)
        self.connection.close()


def large_open_checks(session):
    path = os.path.join(session.root, "large.tessel")
    with open(path, "wb") as out:
        plistlib.dump(piece(), out, fmt=plistlib.FMT_BINARY)
    # Once to warm the caches a first open fills; the second is the one timed, from an untitled document.
    session.call("document.open", {"path": path, "discard": True}, timeout=120)
    session.call("document.new", {"discard": True}, timeout=120)
    time.sleep(0.5)
    pinger = Pinger(session.socket_path)
    pinger.start()
    wait_until(lambda: pinger.answers > 0, 30, "the first ping")
    opened = session.call("document.open", {"path": path, "discard": True}, timeout=120)
    # What the window does once the piece shows (its strips' readiness) counts too.
    time.sleep(1.0)
    pinger.stop()
    check(opened["strips"] == STRIPS and not opened["notice"], f"the piece as it opened: {opened}")
    check(opened["events"] == STRIPS * (NOTES + 1), f"the piece's objects: {opened}")
    check_answered_within(pinger.longest, LONGEST_ANSWER,
          f"the main thread was held {pinger.longest * 1000:.0f} ms while the piece opened ({pinger.answers} answers)")
    print(f"longest main-thread answer while the piece opened: {pinger.longest * 1000:.0f} ms")
    listed = session.call("events.list", {"object": object_id(STRIPS)}, timeout=60)["events"]
    check(len(listed) == NOTES, f"the last strip's notes: {len(listed)}")


if __name__ == "__main__":
    run_checks(sys.argv[1], "large_open_client", large_open_checks)
