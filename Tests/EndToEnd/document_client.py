#!/usr/bin/python3
"""End-to-end check of the document commands on the real Tessel, through tessel_client's session.

Run as: python3 document_client.py TESSEL. Makes a document, fingerprints it, saves, closes and
reopens it and compares what the commands say before and after; then checks the error answers.
"""

import os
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

    check(session.call("document.close", {"discard": True}) == {"open": False}, "second close")
    started = time.monotonic()
    expect_error(session, "document.digest", None, -32001, "No document is open", timeout=30)
    waited = time.monotonic() - started
    check(9 <= waited <= 15, f"waited {waited:.1f} s for a document")

    session.call("app.quit", {"discard": True})
    check(session.wait_for_exit() == 0, "exit code")


if __name__ == "__main__":
    run_checks(sys.argv[1], "document_client", document_checks)
