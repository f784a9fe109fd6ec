#!/usr/bin/python3
"""End-to-end check of the document commands on the real Tessel, through tessel_client's session.

Run as: python3 document_client.py TESSEL. Makes a document, fingerprints it, saves, closes and
reopens it and compares what the commands say before and after; then checks the error answers. A
document with a video strip, saved as a copy in another folder, names the copy's own preview cache.
"""

import os
import plistlib
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tessel_client import ScriptError, check, run_checks  # noqa: E402

EMPTY_HASH = "4f53cda18c2baa0c0354bb5f9a3ecbe5ed12ab4d8e11ba873c2f11161202b945"
INFO_KEYS = {"open", "ready", "path", "name", "edited", "canUndo", "canRedo", "undoName", "undoGrouping",
             "redoName", "objects", "events", "strips", "playing", "notice"}


def expect_error(session, method, params, code, message, timeout=20):
    try:
        reply = session.call(method, params, timeout=timeout)
    except ScriptError as error:
        check(error.code == code and error.message == message, f"{method}: {error.code} {error.message!r}")
        return
    raise AssertionError(f"{method} answered {reply} instead of failing")


VIDEO = "5B0C6E1A-0000-4000-8000-0000000000F1"


def video_document(clip):
    """A video strip whose sequence plays `clip`, as plistlib writes the file."""
    events = [{"type": "TesselObject", "id": f"5B0C6E1A-0000-4000-8000-2000000000{k:02d}", "name": f"v{k}",
               "start": float(k), "duration": 0.5} for k in range(2)]
    sequence = {"type": "TesselObject", "id": "5B0C6E1A-0000-4000-8000-0000000000F2", "name": "Film",
                "start": 0.0, "duration": 2.0, "videoFile": "clip.mp4", "subObjects": events}
    video = {"type": "VideoFile", "id": VIDEO, "name": "clip.mp4", "filePath": clip, "duration": 1.0,
             "frameRate": 10.0, "width": 160, "height": 120, "hasAudioTrack": False}
    strip = {"id": "S0", "name": "Film", "playerKind": "video", "activeLayerID": "L0", "height": 180.0,
             "valueWindow": [-60.0, 0.0], "clampRange": [-90.0, 6.0], "showGrid": True, "muted": False,
             "solo": False, "layers": [{"id": "L0", "name": "Layer 1", "containerType": "TesselObject",
                                        "objectID": sequence["id"], "hidden": False, "snapXEnabled": True,
                                        "snapXStep": 250.0, "snapYEnabled": False, "snapYStep": 1.0}]}
    record = {"strips": [strip], "activeStripID": "S0", "pixelsPerSecond": 40.0, "scrollSeconds": 0.0}
    return {"objects": [video, sequence], "nextTesselNumber": 1,
            "tesselZendrySession": plistlib.dumps(record, fmt=plistlib.FMT_BINARY)}


def named_caches(session):
    return sorted({e["values"].get("videoCacheURL") for e in session.call("players.events", timeout=60)})


def preview_cache_checks(session):
    """A preview made in the cache folder goes with a Save As into another folder: the saved document, and
    the copy opened again, name the copy's cache, which is there."""
    media = os.path.join(session.root, "media")
    first = os.path.join(session.root, "first")
    elsewhere = os.path.join(session.root, "elsewhere")
    for folder in (media, first, elsewhere):
        os.makedirs(folder, exist_ok=True)
    clip = os.path.join(media, "clip.mp4")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "1",
                    "-pix_fmt", "yuv420p", clip], check=True, timeout=60)
    piece = os.path.join(first, "Piece.tessel")
    with open(piece, "wb") as out:
        plistlib.dump(video_document(clip), out, fmt=plistlib.FMT_BINARY)
    session.call("document.open", {"path": piece, "discard": True}, timeout=130)
    made = os.path.join(first, "Piece.tesselcache", VIDEO + ".tesselpreview")
    check(named_caches(session) == [made], f"the first document's cache {named_caches(session)}")
    os.makedirs(os.path.dirname(made), exist_ok=True)
    with open(made, "wb") as out:
        out.write(b"frames")

    copy = os.path.join(elsewhere, "Copy.tessel")
    session.call("document.save", {"path": copy}, timeout=30)
    carried = os.path.join(elsewhere, "Copy.tesselcache", VIDEO + ".tesselpreview")
    check(named_caches(session) == [carried], f"the saved copy names its own cache: {named_caches(session)}")
    with open(carried, "rb") as cache:
        check(cache.read() == b"frames", "the copy's cache is the one made before the Save As")
    session.call("document.close", {"discard": True})
    session.call("document.open", {"path": copy, "discard": True}, timeout=130)
    check(named_caches(session) == [carried], f"the copy opened again names it: {named_caches(session)}")
    check(os.path.isfile(made), "the first document keeps its own")
    session.call("document.close", {"discard": True})


def document_checks(session):
    info = session.call("document.new", {"discard": True}, timeout=30)
    check(set(info) == INFO_KEYS, f"document.info keys {sorted(info)}")
    info = session.call("document.info")
    check(set(info) == INFO_KEYS and info["path"] is None and info["open"] and info["ready"], f"info {info}")

    fingerprint = session.call("document.fingerprint")
    check(fingerprint["contents"] == EMPTY_HASH, f"empty fingerprint {fingerprint}")
    expect_error(session, "document.undo", None, -32000, "Nothing to undo")
    expect_error(session, "document.save", None, -32602, "The document has no file yet: give a 'path'")

    digest = session.call("document.digest")
    dump = session.call("document.dump")
    path = os.path.join(session.root, "saved.tessel")
    saved = session.call("document.save", {"path": path}, timeout=30)
    check(saved["path"] == path and not saved["edited"], f"saved {saved}")
    check(os.path.isfile(path), "the file exists after saving")
    check(session.call("document.close", {"discard": True}) == {"open": False}, "close")
    check(session.call("document.info") == {"open": False}, "nothing open after close")

    reopened = session.call("document.open", {"path": path, "discard": True}, timeout=130)
    check(reopened["path"] == path, f"reopened {reopened}")
    check(session.call("document.digest") == digest, "digest unchanged by the round trip")
    check(session.call("document.dump") == dump, "dump unchanged by the round trip")
    check(session.call("document.fingerprint") == fingerprint, "fingerprint unchanged by the round trip")
    check(session.call("document.validate") == {"problems": []}, "a reopened document validates")
    expect_error(session, "document.open", {"path": os.path.join(session.root, "none.tessel")}, -32000,
                 "No file at " + os.path.join(session.root, "none.tessel"))

    preview_cache_checks(session)
    check(session.call("document.info") == {"open": False}, "second close")
    started = time.monotonic()
    expect_error(session, "document.digest", None, -32001, "No document is open", timeout=30)
    waited = time.monotonic() - started
    check(9 <= waited <= 15, f"waited {waited:.1f} s for a document")

    session.call("app.quit", {"discard": True})
    check(session.wait_for_exit() == 0, "exit code")


if __name__ == "__main__":
    run_checks(sys.argv[1], "document_client", document_checks)
