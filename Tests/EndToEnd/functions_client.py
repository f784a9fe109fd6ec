#!/usr/bin/python3
"""End-to-end check of the run commands on the real Tessel, through tessel_client's session.

Run as: python3 functions_client.py TESSEL. Runs a built-in Function that makes its result from
nothing, undoes and redoes it, runs one whose input is missing, and checks the refusals.
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from import_client import media  # noqa: E402
from tessel_client import ScriptError, check, run_checks  # noqa: E402


def expect_error(session, method, params, code, message):
    try:
        reply = session.call(method, params, timeout=30)
    except ScriptError as error:
        check(error.code == code and error.message == message, f"{method}: {error.code} {error.message!r}")
        return
    raise AssertionError(f"{method} answered {reply} instead of failing")


def function_checks(session):
    session.call("document.new", {"discard": True}, timeout=30)
    functions = session.call("functions.list")
    makers = [entry["name"] for entry in functions if entry.get("needsInput") is False]
    takers = [entry["name"] for entry in functions if entry.get("needsInput") and entry.get("inputs")]
    check(makers and takers, f"functions that make and take: {makers} {takers[:3]}")

    before = session.call("document.fingerprint")
    made = session.call("functions.run", {"name": makers[0], "inputs": {"source": 5}}, timeout=60)
    check(made["objects"] == 1 and made["canUndo"] and made["error"] is None, f"{makers[0]} made {made}")
    check(session.call("document.validate") == {"problems": []}, "the result validates")
    after = session.call("document.fingerprint")
    check(after != before, "the run changed the document")
    session.call("document.undo")
    check(session.call("document.fingerprint") == before, "undo gives the document back")
    session.call("document.redo")
    check(session.call("document.fingerprint") == after, "redo gives the result back")

    # With nothing to take in, a Function that needs an input fails inside the run, not the command.
    missing = session.call("functions.run", {"name": takers[0]}, timeout=60)
    check(missing["objects"] == 1 and missing["notice"], f"{takers[0]} on nothing: {missing}")
    check(session.call("document.fingerprint") == after, "a failed run changes nothing")

    expect_error(session, "functions.run", {"name": "No Such Function"}, -32000,
                 "No Function named No Such Function")
    expect_error(session, "functions.batch", {"name": makers[0]}, -32000, "No input takes the pool selection")
    expect_error(session, "graphs.run", {"id": "missing"}, -32000, "No Function Graph missing")
    report = session.call("functions.batch", {"name": takers[0]}, timeout=60)
    check(report["ran"] == [] and report["message"], f"a batch with nothing selected: {report}")

    formula_checks(session)
    session.call("app.quit", {"discard": True})
    check(session.wait_for_exit() == 0, "exit code")


def formula_checks(session):
    """ApplyFormula in its own process: the engine's built-ins work, a runaway run is refused whole at
    its limit while the window answers, and the run's texts come back cut."""
    session.call("document.new", {"discard": True}, timeout=30)
    folder = tempfile.mkdtemp(prefix="tessel-formula-")
    midi = media(folder)[1]
    session.call("pool.addFiles", {"paths": [midi]}, timeout=60)
    file = next(o["id"] for o in session.call("objects.list") if o["type"] == "MIDIFile")
    session.call("functions.run", {"name": "Midi2Seq", "inputs": {"source": file}}, timeout=60)
    sequence = next(o["id"] for o in session.call("objects.list") if o["type"] == "TesselObject" and o["children"])
    volumes = [e.get("volume") for e in session.call("events.list", {"object": sequence})["events"]]
    check(volumes and all(v is not None for v in volumes), f"the tune's volumes: {volumes}")

    expression = "/^-?\\d+(\\.\\d+)?$/.test(String(x)) ? JSON.parse(JSON.stringify({v: x})).v - new Set([1, 2]).size : 0"
    ran = session.call("functions.run", {"name": "ApplyFormula", "inputs": {"source": sequence},
                                         "parameters": {"expression": expression}}, timeout=60)
    check(ran["error"] is None, f"RegExp, JSON and Set in a formula: {ran}")
    made = [o["id"] for o in session.call("objects.list") if o["name"].endswith("_af")]
    check(len(made) == 1, f"the run's result in the pool: {made}")
    after = [e.get("volume") for e in session.call("events.list", {"object": made[0]})["events"]]
    check(after == [v - 2 for v in volumes], f"each volume lowered by 2: {volumes} -> {after}")
    session.call("document.undo")
    check(not [o for o in session.call("objects.list") if o["name"].endswith("_af")], "undo takes the result back")

    before = session.call("document.fingerprint")
    began = time.monotonic()
    stopped = session.call("functions.run", {"name": "ApplyFormula", "inputs": {"source": sequence},
                                             "parameters": {"expression": "eval('whi' + 'le(1){}')"}}, timeout=60)
    took = time.monotonic() - began
    check(stopped["notice"] == "ApplyFormula: the expression did not finish within 2 s", f"the runaway run: {stopped}")
    check(took < 10, f"the runaway run ended at its limit, in {took:.1f} s")
    check(session.call("document.fingerprint") == before, "the refused run changed nothing")
    session.call("app.mainPing", timeout=5)

    cut = session.call("functions.run", {"name": "ApplyFormula", "inputs": {"source": sequence},
                                         "parameters": {"expression": "(function() { throw new Error('e'.repeat(1e6)); })()"}},
                       timeout=60)
    notice = cut.get("notice") or ""
    check("failed for" in notice and len(notice) < 1000 and notice.endswith("\u2026)"), f"the cut notice: {notice[:200]!r}")


if __name__ == "__main__":
    run_checks(sys.argv[1], "functions_client", function_checks)
