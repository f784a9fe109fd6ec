#!/usr/bin/python3
"""A quit by SIGTERM on the real Tessel with unsaved changes: the save question comes up, Cancel keeps
the application and its changes, and Discard ends the process.

Run as: python3 quit_client.py TESSEL.
"""

import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from accessibility_client import AccessibleTessel  # noqa: E402
from tessel_client import check, document_windows, run_checks, wait_until  # noqa: E402


def make_unsaved_change(session):
    session.call("document.new", {"discard": True}, timeout=30)
    makers = [entry["name"] for entry in session.call("functions.list") if entry.get("needsInput") is False]
    check(makers, "a Function that makes its result from nothing")
    made = session.call("functions.run", {"name": makers[0], "inputs": {"source": 5}}, timeout=60)
    check(made["error"] is None and made["canUndo"], f"{makers[0]} made {made}")
    check(session.call("document.info")["edited"], "the document has unsaved changes")


def terminate_and_answer(session, tessel, answer):
    session.process.send_signal(signal.SIGTERM)
    tessel.press(answer, role="push button")


def quit_checks(session):
    make_unsaved_change(session)
    tessel = AccessibleTessel(session)

    before = [w["title"] for w in session.call("app.windows")]
    terminate_and_answer(session, tessel, "Cancel")
    # The question gone and the queue run past the answer: a quit it let through would have begun.
    wait_until(lambda: [w["title"] for w in session.call("app.windows")] == before, 60, "the save question closed")
    session.call("ui.finishEvent")
    check(session.process.poll() is None, "Cancel keeps the application running")
    check(len(document_windows(session)) == 1, "Cancel keeps the document window")
    check(session.call("document.info")["edited"], "Cancel keeps the changes")

    terminate_and_answer(session, tessel, "Discard")
    try:
        code = session.process.wait(timeout=15)
    except subprocess.TimeoutExpired:
        raise AssertionError("Tessel was still running 15 s after Discard") from None
    check(code == 0, f"exit code {code}")
    check(not os.path.exists(session.socket_path), "the socket file is gone after the quit")


if __name__ == "__main__":
    run_checks(sys.argv[1], "quit_client", quit_checks)
