#!/usr/bin/python3
"""The real Tessel beside a JACK server that takes every connection and never answers.

Run as: python3 jack_silent_client.py TESSEL, with TESSEL_FIXTURE_WRITER naming the fixture writer. JACK's library waits for such a server's answer for
ever, holding the lock that every open and close of a client takes. Tessel looks at the MIDI ports
at its start and every two seconds, lists the devices when the Preferences show, and opens the audio
device when Play is pressed: throughout, the main thread answers `app.mainPing` within two seconds,
Play answers (playing elsewhere or saying why not), and the quit ends the process.
"""

import os
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from accessibility_client import AccessibleTessel  # noqa: E402
from tessel_client import TesselSession, check, run_checks, wait_until  # noqa: E402

PING_SECONDS = 2


class SilentJackServer:
    """A listening socket where JACK's library looks for the server `name`; it accepts and keeps every
    connection and writes nothing."""

    def __init__(self, name):
        self.path = f"/dev/shm/jack_{name}_{os.getuid()}_0"
        if os.path.exists(self.path):
            os.unlink(self.path)
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(64)
        self.held = []
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.held.append(connection)

    def close(self):
        self.listener.close()
        for connection in self.held:
            connection.close()
        if os.path.exists(self.path):
            os.unlink(self.path)


def answers_pings(session, seconds, what):
    """The main thread answers within PING_SECONDS, again and again for `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        started = time.monotonic()
        check(session.call("app.mainPing", timeout=20) == {"pong": True}, f"{what}: mainPing")
        waited = time.monotonic() - started
        check(waited <= PING_SECONDS, f"{what}: the main thread answered after {waited:.1f} s")
        time.sleep(0.2)


def silent_server_checks(session, server):
    # A strip of each player kind: Play opens the audio device and the MIDI client.
    document = os.path.join(session.root, "players.tessel")
    subprocess.run([os.environ["TESSEL_FIXTURE_WRITER"], "players", document], check=True, timeout=60)
    info = session.call("document.open", {"path": document, "discard": True}, timeout=130)
    check(info["strips"] == 4, f"opened {info}")
    # The MIDI monitor's first look reaches the server and is held there.
    wait_until(lambda: server.held, 60, "a connection to the silent JACK server")
    answers_pings(session, 6, "with a look at the MIDI ports held")

    started = time.monotonic()
    session.call("transport.play", timeout=30)
    waited = time.monotonic() - started
    check(waited <= 10, f"Play answered after {waited:.1f} s")
    # The sound stream opens off the main thread; the pings answer meanwhile.
    answers_pings(session, 1, "while Play starts")
    wait_until(lambda: not session.call("transport.state")["starting"], 30, "the start of Play to end")
    state = session.call("transport.state")
    check(state["playing"] or state.get("error"), f"Play neither played nor said why: {state}")
    print(f"Play beside the silent server: {state}")
    answers_pings(session, 3, "after Play")
    session.call("transport.stop")

    tessel = AccessibleTessel(session)
    tessel.press_menu("Edit", "Preferences…")
    first = tessel.wait_for_window("Preferences – Appearance").name
    tessel.click(tessel.find("MIDI", role="list item", window=first), first)
    tessel.wait_for_window("Preferences – MIDI")
    answers_pings(session, 3, "with the Preferences listing the devices")

    session.call("app.quit", {"discard": True})
    check(session.wait_for_exit(timeout=20) == 0, "exit code")


if __name__ == "__main__":
    name = f"tessel-silent-{os.getpid()}"
    server = SilentJackServer(name)
    try:
        session = TesselSession(sys.argv[1], {"JACK_DEFAULT_SERVER": name, "JACK_NO_START_SERVER": "1"})
        run_checks(sys.argv[1], "jack_silent_client", lambda s: silent_server_checks(s, server), session)
    finally:
        server.close()
