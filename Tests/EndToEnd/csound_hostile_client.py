#!/usr/bin/python3
"""Hostile Csound patches played by the real Tessel on the dummy JACK server.

Run as: python3 csound_hostile_client.py TESSEL. The fixture writer's Csound document plays
instrument 1 at 0.2 s and 1.2 s from the patch file beside it; each case writes that file, opens the
document and presses Play. Every case either plays, or is refused with the alert that says why, or
(a patch that never returns) has its Csound host ended after Csound's stated time with its line in the
Csound Log and its alert, or (a patch that crashes Csound's host) is told by the signal in the Csound
Log and an alert while the run goes on; Stop then stops. Throughout, the main thread answers
`app.mainPing` within a second and the process lives; two seconds after Stop no thread of Tessel and
no process of Csound's is busy, and what the patch started has ended. A `system_i` command runs only
once Play is pressed.
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tessel_client import TesselProcess, check, run_checks  # noqa: E402

HEADER = "sr = 48000\nksmps = 32\nnchnls = 2\n0dbfs = 1\n"
TONE = "instr 1\n  outs oscili(0.1, 440), oscili(0.1, 440)\nendin\n"
# Csound's answer to a patch that never returns, and how long Tessel waits for it.
UNRESPONSIVE_SECONDS = 10
UNRESPONSIVE_TITLE = "Csound stopped responding"
UNRESPONSIVE_LINE = f"Tessel: Csound did not return for {UNRESPONSIVE_SECONDS} seconds, so Tessel ended it."
ENDED_TITLE = "Csound stopped"
# A thread or process using more of a core than this over a second counts as busy.
BUSY_SHARE = 0.3


def cases(marker):
    """(name, patch, outcome, the alert title a refusal shows, whether Play runs the marker's command)."""
    touch = f'system_i 1, "touch \'{marker}\'"'
    doesnt_compile = "The Csound patch doesn't compile"
    mismatch = "The Csound patch doesn't match playback"
    return [
        ("a tone", HEADER + TONE, "plays", None, False),
        ("nchnls 10000", "sr = 48000\nksmps = 32\nnchnls = 10000\n0dbfs = 1\n" + TONE, "refused", mismatch, False),
        ("nchnls 257", "sr = 48000\nksmps = 32\nnchnls = 257\n0dbfs = 1\n" + TONE, "refused", mismatch, False),
        # Csound takes 0 and then clips every sample: it is refused as a level no patch can be written for.
        ("0dbfs 0", "sr = 48000\nksmps = 32\nnchnls = 2\n0dbfs = 0\n" + TONE, "refused", mismatch, False),
        ("sr of a billion", "sr = 1000000000\nksmps = 100000\nnchnls = 2\n0dbfs = 1\n" + TONE, "refused", mismatch,
         False),
        ("ksmps of a billion", "sr = 48000\nksmps = 1000000000\nnchnls = 2\n0dbfs = 1\n" + TONE, "refused",
         doesnt_compile, False),
        ("ksmps 0", "sr = 48000\nksmps = 0\nnchnls = 2\n0dbfs = 1\n" + TONE, "plays", None, False),
        ("a table Csound refuses", HEADER + "gi1 ftgen 1, 0, 2^30, 10, 1\n" + TONE, "refused", doesnt_compile, False),
        ("a large table", HEADER + "gi1 ftgen 1, 0, 2^22, 10, 1\n" + TONE, "plays", None, False),
        ("a syntax error", HEADER + "instr 1\n  foo bar\nendin\n", "refused", doesnt_compile, False),
        ("no instrument", HEADER, "refused", "The Csound patch has no instruments", False),
        ("an igoto loop in the header", HEADER + "iloop:\nigoto iloop\n" + TONE, "unresponsive", None, False),
        ("an i-time loop in an instrument",
         HEADER + "instr 1\n  ii = 0\n  again:\n  ii += 1\n  igoto again\nendin\n", "unresponsive", None, False),
        ("a k-rate loop in an instrument",
         HEADER + "instr 1\n  kn = 0\n  while kn >= 0 do\n    kn += 1\n  od\nendin\n", "unresponsive", None, False),
        ("an a-rate loop in an instrument",
         HEADER + "instr 1\n  kn = 0\n  loop:\n  a1 = oscili(0.1, 440)\n  kn += 1\n  kgoto loop\n"
         "  outs a1, a1\nendin\n", "unresponsive", None, False),
        ("exitnow in the header", HEADER + "exitnow\n" + TONE, "refused", doesnt_compile, False),
        ("exitnow in an instrument", HEADER + "instr 1\n  exitnow\nendin\n", "plays", None, False),
        ("system_i in the header", HEADER + "i1 " + touch + "\n" + TONE, "plays", None, True),
        ("system_i in an instrument", HEADER + "instr 1\n  i1 " + touch + "\nendin\n", "plays", None, True),
        # Csound overflows its stack in the recursion: its host dies of the signal, Tessel lives.
        ("a recursive opcode",
         HEADER + "opcode rec, i, i\n  ix xin\n  iy rec ix + 1\n  xout iy\nendop\n"
         "instr 1\n  ir rec 1\nendin\n", "ended", "SIG", False),
        # Four gigabytes of tables (Csound's largest is two) are past the host's address space: Csound
        # refuses them or its host dies of it, never Tessel. Tables of zeros: a sine table of 2^28 points
        # takes Csound 5 s or more to fill on a busy machine, past the host's 10 s watch on a slow one.
        ("a 4 GB ftgen", HEADER + "gi1 ftgen 1, 0, 2^28, -2, 0\ngi2 ftgen 2, 0, 2^28, -2, 0\n" + TONE,
         "refused or ended", None, False),
        ("system_i sleep 40 in an instrument",
         HEADER + "instr 1\n  i1 system_i 1, \"sleep 40\"\nendin\n", "unresponsive", None, False),
    ]


def timed_ping(session, label):
    started = time.monotonic()
    check(session.call("app.mainPing", timeout=5) == {"pong": True}, f"{label}: mainPing")
    seconds = time.monotonic() - started
    check(seconds < 1, f"{label}: the main thread answered after {seconds:.2f} s")


def answering_for(session, seconds, label):
    """Pings every quarter second for `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        timed_ping(session, label)
        time.sleep(0.25)


def state_when(session, condition, seconds, label):
    """The transport state once `condition` holds, pinging all the while; fails after `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        timed_ping(session, label)
        state = session.call("transport.state")
        if condition(state):
            return state
        check(time.monotonic() < deadline, f"{label}: still {state} after {seconds} s")
        time.sleep(0.2)


def descendants(pid):
    """Process ids below `pid`, read from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            children.setdefault(int(fields[1]), []).append(int(entry))
    found, queue = [], [pid]
    while queue:
        for child in children.get(queue.pop(), []):
            found.append(child)
            queue.append(child)
    return found


def cpu_ticks(pid):
    """Each thread's CPU clock ticks of process `pid` (user and system), by thread id."""
    ticks = {}
    try:
        for thread in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{thread}/stat") as stat:
                text = stat.read()
            fields = text.rsplit(")", 1)[1].split()
            ticks[(pid, int(thread), text[text.index("(") + 1:text.rindex(")")])] = int(fields[11]) + int(fields[12])
    except OSError:
        pass
    return ticks


def sleepers(folder):
    """Processes running `sleep 40` started under this session (their environment names its folder)."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                    if cmdline.read() != b"sleep\x0040\x00":
                        continue
                with open(f"/proc/{entry}/environ", "rb") as environment:
                    if folder.encode() in environment.read():
                        found.append(int(entry))
            except OSError:
                continue
    return found


def nothing_busy_after_stop(session, name):
    """Two seconds after Stop: no thread of Tessel or of a process below it uses a core, and no `sleep 40`
    the patch started lives on."""
    time.sleep(2)
    processes = [session.process.pid] + descendants(session.process.pid)
    before = {}
    for pid in processes:
        before.update(cpu_ticks(pid))
    started = time.monotonic()
    time.sleep(1)
    after = {}
    for pid in processes:
        after.update(cpu_ticks(pid))
    seconds = time.monotonic() - started
    hertz = os.sysconf("SC_CLK_TCK")
    busy = [f"{key[2]} ({key[0]}/{key[1]}) {(after[key] - before[key]) / hertz / seconds:.0%}"
            for key in after if key in before and (after[key] - before[key]) / hertz / seconds > BUSY_SHARE]
    check(not busy, f"{name}: busy 2 s after Stop: {busy}")
    check(not sleepers(session.folder), f"{name}: the patch's sleep 40 outlived Stop")


def hostile_checks(session):
    folder = tempfile.mkdtemp(prefix="csound-hostile-", dir=session.folder)
    marker = os.path.join(folder, "touched")
    document = os.path.join(folder, "hostile.tessel")
    for name, patch, outcome, title, touches in cases(marker):
        with open(os.path.join(folder, "patch.orc"), "w") as out:
            out.write(patch)
        if os.path.exists(marker):
            os.remove(marker)
        if not os.path.exists(document):
            document = fixture_in(folder)
        info = session.call("document.open", {"path": document, "discard": True}, timeout=90)
        check(info.get("open") is True, f"{name}: opened {info}")
        # The document prepares its patch in the background meanwhile: nothing of it may run.
        answering_for(session, 2, f"{name}: after the open")
        check(not os.path.exists(marker), f"{name}: the patch ran a command before Play")

        session.call("transport.play")
        started = time.monotonic()
        if outcome == "plays":
            state = state_when(session, lambda s: s["playing"] or s["alert"] is not None, 20, f"{name}: Play")
            check(state["alert"] is None, f"{name}: {state['alertTitle']}: {state['alert']}")
            answering_for(session, 1.5, f"{name}: playing")
            state = session.call("transport.state")
            check(state["playing"] and state["alert"] is None, f"{name}: the run went on: {state}")
        elif outcome == "refused":
            state = state_when(session, lambda s: s["alert"] is not None, 20, f"{name}: Play")
            check(state["alertTitle"] == title, f"{name}: alert {state['alertTitle']!r}: {state['alert']}")
            check(not state["playing"] and not state["startingCsound"], f"{name}: refused but {state}")
        elif outcome == "ended":
            # Csound's host dies while playing: the log names the signal, the alert says so, the run goes on.
            state = state_when(session, lambda s: s["alert"] is not None, 20, f"{name}: Play")
            check(state["alertTitle"] == ENDED_TITLE, f"{name}: alert {state['alertTitle']!r}: {state['alert']}")
            check(title in state["alert"], f"{name}: the alert names no signal: {state['alert']}")
            state = state_when(session, lambda s: any(line.startswith("Tessel: Csound was ended by " + title)
                                                      for line in s["csoundLog"]), 5, f"{name}: the Csound Log")
            answering_for(session, 1, f"{name}: after the end")
            check(session.call("transport.state")["playing"], f"{name}: the run went on")
        elif outcome == "refused or ended":
            state = state_when(session, lambda s: s["alert"] is not None, 30, f"{name}: Play")
            check(state["alertTitle"] in ("The Csound patch doesn't compile", ENDED_TITLE),
                  f"{name}: alert {state['alertTitle']!r}: {state['alert']}")
            state_when(session, lambda s: any("memory" in line.lower() or "Tessel: Csound was ended by" in line
                                              for line in s["csoundLog"]), 5, f"{name}: the Csound Log")
        else:
            state = state_when(session, lambda s: s["alert"] is not None, UNRESPONSIVE_SECONDS + 10, f"{name}: Play")
            waited = time.monotonic() - started
            check(state["alertTitle"] == UNRESPONSIVE_TITLE, f"{name}: alert {state['alertTitle']!r}: {state['alert']}")
            check(any(line.startswith(UNRESPONSIVE_LINE) for line in state["csoundLog"]),
                  f"{name}: the Csound Log {state['csoundLog'][-5:]}")
            check(UNRESPONSIVE_SECONDS - 1 < waited < UNRESPONSIVE_SECONDS + 10, f"{name}: ended after {waited:.1f} s")
            check(not state["startingCsound"], f"{name}: ended but {state}")
        if state["alert"] is not None:
            check(state_when(session, lambda s: s["alertShown"], 5, f"{name}: the alert")["alertShown"],
                  f"{name}: the alert is shown")
        session.call("transport.stop")
        state = state_when(session, lambda s: not s["playing"] and not s["startingCsound"], 1, f"{name}: Stop")
        if touches:
            check(os.path.exists(marker), f"{name}: Play ran the patch's command")
        check(session.process.poll() is None, f"{name}: Tessel lives")
        if outcome != "refused":
            nothing_busy_after_stop(session, name)
    # Stop while Csound is still inside a header that never returns.
    with open(os.path.join(folder, "patch.orc"), "w") as out:
        out.write(HEADER + "iloop:\nigoto iloop\n" + TONE)
    session.call("document.open", {"path": document, "discard": True}, timeout=90)
    session.call("transport.play")
    state_when(session, lambda s: s["startingCsound"], 5, "Stop while starting: Play")
    session.call("transport.stop")
    state = state_when(session, lambda s: not s["startingCsound"], 1, "Stop while starting")
    check(not state["playing"] and state["alert"] is None, f"Stop while starting: {state}")
    answering_for(session, 1, "after Stop while starting")
    session.call("app.quit", {"discard": True})
    check(session.wait_for_exit() == 0, "exit code")


def fixture_in(folder):
    """The fixture writer's Csound document, its patch "patch.orc" beside it."""
    path = os.path.join(folder, "hostile.tessel")
    subprocess.run([os.environ["TESSEL_FIXTURE_WRITER"], "csound", path], check=True, timeout=60)
    return path


if __name__ == "__main__":
    process = TesselProcess(sys.argv[1], "csound_hostile")
    # The fixture's dummy server, not one of the session's own.
    process.extra_environment["JACK_DEFAULT_SERVER"] = os.environ.get("JACK_DEFAULT_SERVER", "tessel-test")
    run_checks(sys.argv[1], "csound_hostile_client", hostile_checks, session=process)
