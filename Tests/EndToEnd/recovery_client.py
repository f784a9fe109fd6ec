#!/usr/bin/python3
"""Nothing an edit made is lost on the real Tessel, and no save writes over what it must not.

A saved document is edited and, once its recovery copy is on disk, Tessel is killed with SIGKILL; the
next Tessel (same state folder) offers the copy, its Recover (pressed over the accessibility bus)
opens exactly what the killed one showed, edited, at the original path, and Save writes it there and
removes the copy; a clean quit leaves no copy. Then the saves it refuses: a read-only file (Save says
so and offers Save As, the file stays byte for byte), a named pipe saved to or opened, directly or
through a link. Python's plistlib reads the copy's side file.

Run as: python3 recovery_client.py TESSEL.
"""

import glob
import os
import plistlib
import shutil
import signal
import stat
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from accessibility_client import AccessibleTessel  # noqa: E402
from tessel_client import ScriptError, TesselSession, check, wait_until  # noqa: E402


def make_edit(session):
    makers = [entry["name"] for entry in session.call("functions.list") if entry.get("needsInput") is False]
    check(makers, "a Function that makes its result from nothing")
    made = session.call("functions.run", {"name": makers[0], "inputs": {"source": 5}}, timeout=60)
    check(made["error"] is None, f"{makers[0]} made {made}")
    check(session.call("document.info")["edited"], "the document has unsaved changes")


def side_files(recovery):
    """The side files of the copies in the folder, read by plistlib: {id: values}."""
    found = {}
    for side in glob.glob(os.path.join(recovery, "*.plist")):
        with open(side, "rb") as handle:
            found[os.path.basename(side)[:-len(".plist")]] = plistlib.load(handle)
    return found


def copies(recovery):
    return sorted(glob.glob(os.path.join(recovery, "*.tessel")))


def start(executable, state, sessions):
    session = TesselSession(executable, {"XDG_STATE_HOME": state})
    sessions.append(session)
    session.start()
    return session


def recovery_checks(executable, state, work, sessions):
    recovery = os.path.join(state, "Tessel", "Recovery")
    path = os.path.join(work, "Piece.tessel")

    killed = start(executable, state, sessions)
    saved = killed.call("document.save", {"path": path}, timeout=30)
    check(saved["path"] == path and not saved["edited"], f"saved {saved}")
    with open(path, "rb") as handle:
        on_disk = handle.read()
    make_edit(killed)
    wait_until(lambda: any(values.get("path") == path for values in side_files(recovery).values()) and copies(recovery),
               30, "the recovery copy of the edited document")
    shown = killed.call("document.fingerprint")
    (copy_id, values), = side_files(recovery).items()
    check(values["name"] == "Piece.tessel" and "written" in values, f"side file {values}")
    killed.process.send_signal(signal.SIGKILL)
    killed.process.wait(timeout=15)
    check(copies(recovery) == [os.path.join(recovery, copy_id + ".tessel")], "the kill leaves the copy")
    with open(path, "rb") as handle:
        check(handle.read() == on_disk, "the document's own file was never written by the autosave")

    recovering = start(executable, state, sessions)
    tessel = AccessibleTessel(recovering)
    tessel.find("\u201cPiece.tessel\u201d had changes that were not saved when Tessel last ended.", role="label")
    tessel.press("Recover", role="push button")
    wait_until(lambda: recovering.call("document.info").get("path") == path, 60, "the recovered document")
    info = recovering.call("document.info")
    check(info["edited"], f"the recovered document is edited: {info}")
    check(recovering.call("document.fingerprint") == shown, "exactly what the killed Tessel showed")
    check(list(side_files(recovery)) == [copy_id], "the copy stays the document's until it is saved")
    saved = recovering.call("document.save", timeout=30)
    check(saved["path"] == path and not saved["edited"], f"saved {saved}")
    wait_until(lambda: not copies(recovery), 10, "the copy removed by the save")
    check(recovering.call("document.fingerprint") == shown, "the save wrote what was recovered")

    refusal_checks(recovering, tessel, work)

    # An edit's copy, then a clean quit: no copy is left.
    make_edit(recovering)
    wait_until(lambda: copies(recovery), 30, "a new recovery copy")
    check(recovering.call("app.quit", {"discard": True}) == {"quitting": True}, "quit")
    check(recovering.wait_for_exit() == 0, "exit code")
    check(not copies(recovery) and not side_files(recovery), f"a clean quit leaves no copy: {os.listdir(recovery)}")
    check(not glob.glob(os.path.join(recovery, "*.lock")), f"nor a lock: {os.listdir(recovery)}")


def refusal_checks(session, tessel, work):
    fixed = os.path.join(work, "Fixed.tessel")
    session.call("document.save", {"path": fixed}, timeout=30)
    os.chmod(fixed, 0o444)
    with open(fixed, "rb") as handle:
        before = handle.read()
    make_edit(session)
    before_titles = [w["title"] for w in session.call("app.windows")]
    tessel.press_menu("File", "Save")
    tessel.find("The document \"Fixed.tessel\" could not be saved because its file is read-only.", role="label")
    tessel.find("Save As\u2026", role="push button")
    tessel.press("Cancel", role="push button")
    wait_until(lambda: [w["title"] for w in session.call("app.windows")] == before_titles, 30, "the offer closed")
    session.call("ui.finishEvent")
    check(session.call("document.info")["edited"], "the refused save keeps the changes")
    with open(fixed, "rb") as handle:
        check(handle.read() == before, "the read-only file is unchanged byte for byte")
    check(stat.S_IMODE(os.stat(fixed).st_mode) == 0o444, "and keeps its mode")
    try:
        session.call("document.save", timeout=30)
        raise AssertionError("a save onto the read-only file went through")
    except ScriptError as error:
        check("is read-only (mode 0444) and was left as it is." in error.message, error.message)

    pipe = os.path.join(work, "Pipe.tessel")
    os.mkfifo(pipe)
    link = os.path.join(work, "Link.tessel")
    os.symlink(pipe, link)
    for target, fault in ((pipe, "is a named pipe (FIFO), not a regular file"),
                          (link, f"is a link to \u201c{pipe}\u201d, a named pipe (FIFO), not a regular file")):
        try:
            session.call("document.save", {"path": target}, timeout=30)
            raise AssertionError(f"a save onto {target} went through")
        except ScriptError as error:
            check(error.message == f"\u201c{target}\u201d {fault}; a document is saved only into a regular file.",
                  error.message)
        check(stat.S_ISFIFO(os.stat(pipe).st_mode), "the pipe is still a pipe")
        try:
            session.call("document.open", {"path": target, "discard": True}, timeout=30)
            raise AssertionError(f"{target} opened")
        except ScriptError as error:
            name = os.path.basename(target)
            check(error.message == f"The file \u201c{name}\u201d could not be opened because it {fault}.",
                  error.message)
    check(session.call("document.info")["edited"], "the document stays open with its changes")


def main(executable):
    state = tempfile.mkdtemp(prefix="tessel-state-")
    work = tempfile.mkdtemp(prefix="tessel-recovery-")
    sessions = []
    try:
        try:
            recovery_checks(executable, state, work, sessions)
        except Exception:
            for session in sessions:
                if session.process is not None:
                    print(session.log(), file=sys.stderr)
            raise
        finally:
            for session in sessions:
                session.close()
        print("recovery_client: passed")
    finally:
        shutil.rmtree(state, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1])
