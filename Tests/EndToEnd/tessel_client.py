#!/usr/bin/python3
"""End-to-end client of Tessel's scripting socket.

`TesselSession` starts the real Tessel under an Xvfb of its own (xcb platform) managed by openbox, on a
private session bus with the accessibility bus (accessibility always on, see accessibility_client.py),
with temporary XDG folders, its own settings suite and socket path, and talks JSON-RPC 2.0 over the
socket. Run as a
program it checks the application commands and a clean quit: python3 tessel_client.py TESSEL.
"""

import faulthandler
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time


ACCESSIBILITY_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
SESSION_BUS_CONFIGURATION = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def read_line(descriptor, timeout):
    """The first line a child writes to `descriptor` (closed afterwards), stripped; empty when none came."""
    data = b""
    deadline = time.monotonic() + timeout
    while not data.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([descriptor], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        chunk = os.read(descriptor, 256)
        if not chunk:
            break
        data += chunk
    os.close(descriptor)
    return data.decode().strip()


def thread_stacks(pid):
    """Every thread's stack of process `pid` as gdb prints it; a line saying why when it cannot."""
    try:
        result = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "set pagination off",
                                 "-ex", "thread apply all bt 40"], capture_output=True, text=True, timeout=90)
    except (OSError, subprocess.TimeoutExpired) as error:
        return f"no stacks of {pid}: {error}"
    # gdb lists the main thread last; it is the one a late reply waits on, so it goes first.
    threads = []
    for line in result.stdout.splitlines():
        if line.startswith("Thread "):
            threads.append([line])
        elif line.startswith("#") and threads:
            threads[-1].append(line)
    return "\n".join("\n".join(thread) for thread in reversed(threads)) \
        or f"no stacks of {pid}: {result.stderr.strip()[-400:]}"


def wait_until(condition, timeout, what, interval=0.05):
    """Polls `condition` until it holds; fails naming `what` when it never does within `timeout` s."""
    deadline = time.monotonic() + timeout
    while True:
        if condition():
            return
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited {timeout} s for {what}")
        time.sleep(interval)


def handled_input(session, *commands, timeout=60):
    """Synthesized input (xdotool's `commands`, or none: what came before), answering once the
    application has handled it: the pointer query chained after them returns when the X server has
    the input, and `ui.finishEvent` when the application's queue has run past the events it made."""
    done = subprocess.run(["xdotool", *commands, "getmouselocation"], capture_output=True, timeout=timeout,
                          env=dict(os.environ, DISPLAY=session.display))
    if done.returncode != 0:
        print(f"xdotool {' '.join(commands)}: {done.stderr.decode(errors='replace').strip()}", file=sys.stderr)
        done.check_returncode()
    return session.call("ui.finishEvent", timeout=timeout)


def end_group(process, timeout=10):
    """Ends a child started in a session of its own, with everything in its process group."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=timeout)
            return
        except subprocess.TimeoutExpired:
            continue


class ScriptError(Exception):
    def __init__(self, code, message):
        super().__init__(f"{code}: {message}")
        self.code = code
        self.message = message


class TesselSession:
    def __init__(self, executable, extra_environment=None):
        self.executable = executable
        self.root = tempfile.mkdtemp(prefix="tessel-e2e-")
        self.runtime = os.path.join(self.root, "runtime")
        os.mkdir(self.runtime, 0o700)
        os.chmod(self.runtime, 0o700)
        self.socket_folder = os.path.join(self.root, "sock")
        self.socket_path = os.path.join(self.socket_folder, "tessel.sock")
        self.suite = os.path.join(self.root, "suite.plist")
        self.extra_environment = extra_environment or {}
        self.xvfb = None
        self.process = None
        self.connection = None
        self.buffer = b""
        self.next_id = 1
        self.display = None
        self.window_manager = None
        self.window_manager_log = os.path.join(self.root, "openbox.log")
        self.session_bus = None
        self.bus_address = None
        self.accessibility_bus_address = None

    # -- life cycle -----------------------------------------------------------------------------

    def start_display(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = read_line(read_end, 20)
        if not number:
            raise RuntimeError("Xvfb gave no display number")
        self.display = ":" + number

    def start_window_manager(self):
        """openbox on the display, with a configuration folder of its own; waits until it manages it.
        An openbox that ends before it manages the display is started again, twice at most; what it
        said is kept in the session's folder (`print_window_manager_output` tells it)."""
        environment = dict(os.environ, DISPLAY=self.display, XDG_CONFIG_HOME=os.path.join(self.root, "openbox"))
        starts = []

        def start():
            with open(self.window_manager_log, "ab") as output:
                self.window_manager = subprocess.Popen(["openbox", "--sm-disable"], env=environment,
                                                       start_new_session=True, stdin=subprocess.DEVNULL,
                                                       stdout=output, stderr=subprocess.STDOUT)
            starts.append(self.window_manager)

        def managing():
            if self.window_manager.poll() is not None:
                if len(starts) >= 3:
                    return False
                start()
            return b"window id" in subprocess.run(
                ["xprop", "-display", self.display, "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True).stdout

        start()
        try:
            # A busy machine running several sessions at once can take openbox more than a minute to start.
            wait_until(managing, 120, "openbox managing " + self.display)
        except TimeoutError:
            ends = [process.returncode for process in starts if process.poll() is not None]
            raise TimeoutError(f"waited 120 s for openbox managing {self.display} (started {len(starts)} times, "
                               f"exit codes {ends})") from None

    def print_window_manager_output(self):
        """What openbox said, with whether it still runs: a window it never framed is told apart."""
        if self.window_manager is None or not os.path.exists(self.window_manager_log):
            return
        with open(self.window_manager_log, "rb") as output:
            said = output.read().decode(errors="replace").strip()
        state = "running" if self.window_manager.poll() is None else f"ended with {self.window_manager.returncode}"
        print(f"openbox ({state}) said: {said[-2000:]}", file=sys.stderr)

    def start_session_bus(self):
        """A private session bus (dbus-run-session) with the accessibility bus on it, as a desktop
        session has them. Its socket stays in the session's folder and it activates no services."""
        configuration = os.path.join(self.root, "session-bus.conf")
        with open(configuration, "w") as out:
            out.write(SESSION_BUS_CONFIGURATION.format(folder=self.root))
        # The launcher puts the accessibility bus's socket in the runtime folder and names the bus on
        # the display's root window too; both stay private to this session.
        environment = dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=self.runtime,
                           XDG_CACHE_HOME=os.path.join(self.root, "cache"))
        for name in ("AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"):
            environment.pop(name, None)
        read_end, write_end = os.pipe()
        environment["TESSEL_BUS_ADDRESS_FD"] = str(write_end)
        self.session_bus = subprocess.Popen(
            ["dbus-run-session", "--config-file=" + configuration, "--", "/bin/sh", "-c",
             'printf "%s\\n" "$DBUS_SESSION_BUS_ADDRESS" >&"$TESSEL_BUS_ADDRESS_FD"; '
             f'exec {ACCESSIBILITY_BUS_LAUNCHER} --launch-immediately'],
            env=environment, pass_fds=(write_end,), start_new_session=True, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.bus_address = read_line(read_end, 20)
        if not self.bus_address:
            raise RuntimeError("dbus-run-session gave no address")
        environment["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        reply = {}

        def answered():
            result = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                                     "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=environment,
                                    capture_output=True, text=True)
            reply["address"] = result.stdout.strip()
            return result.returncode == 0 and reply["address"]
        wait_until(answered, 20, "the accessibility bus on the session bus")
        self.accessibility_bus_address = reply["address"]

        # Qt's bridge registers with the registry by a blocking call from the main thread, and the
        # accessibility bus starts the registry only on that first call: on a busy machine the start
        # outlasts the call and Tessel's first window. The registry is started and answering first.
        def registry_answers():
            return subprocess.run(["dbus-send", "--bus=" + self.accessibility_bus_address, "--print-reply",
                                   "--reply-timeout=10000", "--dest=org.a11y.atspi.Registry",
                                   "/org/a11y/atspi/registry", "org.freedesktop.DBus.Peer.Ping"],
                                  env=environment, capture_output=True).returncode == 0
        wait_until(registry_answers, 120, "the accessibility registry on the accessibility bus")

    def start(self):
        self.start_display()
        self.start_window_manager()
        self.start_session_bus()
        environment = dict(os.environ)
        for name in ("TESSEL_SCRIPTING_GRAPH_LIBRARY", "QT_QPA_PLATFORM", "AT_SPI_BUS_ADDRESS"):
            environment.pop(name, None)
        environment.update({
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",
            "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_DATA_HOME": os.path.join(self.root, "data"),
            "XDG_CACHE_HOME": os.path.join(self.root, "cache"),
            # Recovery copies stay in the session's folder, never in the user's.
            "XDG_STATE_HOME": os.path.join(self.root, "state"),
            "XDG_RUNTIME_DIR": self.runtime,
            "TESSEL_SCRIPTING": "1",
            "TESSEL_SCRIPTING_SOCKET": self.socket_path,
            "TESSEL_SCRIPTING_PREFERENCES": self.suite,
        })
        environment.update(self.extra_environment)
        self.log_file = open(os.path.join(self.root, "tessel.log"), "w+b")
        self.process = subprocess.Popen([self.executable, "-TesselScriptingNoFilePanels", "YES"], env=environment,
                                        stdout=self.log_file, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("Tessel ended before listening:\n" + self.log())
            try:
                self.connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.connection.connect(self.socket_path)
                break
            except OSError:
                self.connection.close()
                self.connection = None
                time.sleep(0.05)
        else:
            raise RuntimeError("no socket after 30 s:\n" + self.log())
        self.wait_for_launch()

    def wait_for_launch(self):
        """Returns once the main thread answers, after the first window; the socket answers before."""
        check(self.call("app.ping")["pong"] is True, "app.ping")
        deadline = time.monotonic() + 60
        while True:
            try:
                # A loaded machine can hold up the first window past a request's usual wait.
                self.call("document.info", timeout=90)
                return
            except ScriptError as failure:
                if failure.code != -32003 or time.monotonic() > deadline:
                    raise
                time.sleep(0.05)

    def log(self):
        self.log_file.flush()
        self.log_file.seek(0)
        return self.log_file.read().decode(errors="replace")

    def wait_for_exit(self, timeout=15):
        return self.process.wait(timeout=timeout)

    def close(self):
        if self.connection is not None:
            self.connection.close()
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
        # The buses and openbox run in sessions of their own, so their children (the bus daemons, the
        # accessibility registry) end with them.
        for group in (self.session_bus, self.window_manager):
            if group is not None:
                end_group(group)
        if self.xvfb is not None:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=10)
        shutil.rmtree(self.root, ignore_errors=True)

    # -- requests ------------------------------------------------------------------------------

    def call(self, method, params=None, timeout=20):
        request_id = self.next_id
        self.next_id += 1
        request = {"jsonrpc": "2.0", "method": method, "id": request_id}
        if params is not None:
            request["params"] = params
        self.connection.sendall(json.dumps(request).encode() + b"\n")
        self.connection.settimeout(timeout)
        while b"\n" not in self.buffer:
            try:
                chunk = self.connection.recv(65536)
            except TimeoutError:
                # What Tessel was doing instead of answering is the one clue a late reply leaves.
                if self.process is not None and self.process.poll() is None:
                    print(f"*** {method} had no answer in {timeout} s; Tessel's threads:\n"
                          + thread_stacks(self.process.pid), file=sys.stderr)
                raise
            if not chunk:
                raise RuntimeError(f"the connection closed during {method}")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        reply = json.loads(line)
        if reply.get("id") != request_id:
            raise RuntimeError(f"reply {reply} does not answer request {request_id}")
        if "error" in reply:
            raise ScriptError(reply["error"]["code"], reply["error"]["message"])
        return reply["result"]


class ScriptFailure(ScriptError):
    """A reply with an error: `code` and `message` as the application sent them."""


class TesselProcess(TesselSession):
    """One scenario's run of the real Tessel.

    Everything of the run stays in Testing/e2e/<scenario>/ below the working folder: the request log
    (one JSON line per request and per reply), Tessel's output, screenshots, and the scenario's XDG
    folders, settings suite and graph folder. With `audio` a JACK dummy server of its own runs beside
    it. `start()` waits for the socket, `app.ping` and the end of launching; `finish()` quits with
    `app.quit {"discard": true}` and fails unless Tessel exits with 0 within 10 s and leaves no socket.
    """

    def __init__(self, executable, scenario, audio=False, extra_environment=None):
        # The socket stays in the session's short temporary root: Unix socket paths are short.
        super().__init__(executable, extra_environment)
        self.scenario = scenario
        self.folder = os.path.abspath(os.path.join("Testing", "e2e", scenario))
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        self.suite = os.path.join(self.folder, "settings.plist")
        self.graphs = os.path.join(self.folder, "graphs")
        os.makedirs(self.graphs)
        self.audio = audio
        self.jack = None
        self.jack_name = f"tessel-e2e-{scenario}"
        self.requests = open(os.path.join(self.folder, "requests.jsonl"), "w")
        self.extra_environment = dict(extra_environment or {})
        self.extra_environment.update({
            "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
            "XDG_DATA_HOME": os.path.join(self.folder, "data"),
            "XDG_CACHE_HOME": os.path.join(self.folder, "cache"),
            "XDG_STATE_HOME": os.path.join(self.folder, "state"),
            "TESSEL_SCRIPTING_GRAPH_LIBRARY": self.graphs,
            "JACK_NO_START_SERVER": "1",
            "JACK_DEFAULT_SERVER": self.jack_name,
        })

    def start_jack(self):
        # A client's open waits up to five seconds for the server, not half of one: on a busy machine
        # the audio device probe at the first start would otherwise find no server and no device.
        self.jack = subprocess.Popen(["jackd", "--no-realtime", "-t", "5000", "-n", self.jack_name, "-d", "dummy",
                                      "-r", "48000", "-p", "256"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     env=dict(os.environ, JACK_NO_START_SERVER="1"))

        def running():
            if self.jack.poll() is not None:
                raise RuntimeError(f"jackd {self.jack_name} ended at start")
            waited = subprocess.run(["jack_wait", "-s", self.jack_name, "-c"], capture_output=True, text=True,
                                    env=dict(os.environ, JACK_DEFAULT_SERVER=self.jack_name))
            return waited.stdout.strip() == "running"
        wait_until(running, 60, f"the JACK server {self.jack_name}", interval=0.1)

    def start(self):
        if self.audio:
            self.start_jack()
        super().start()

    def call(self, method, params=None, timeout=20):
        self.requests.write(json.dumps({"request": method, "params": params}) + "\n")
        try:
            result = super().call(method, params, timeout)
        except ScriptError as error:
            self.requests.write(json.dumps({"error": {"code": error.code, "message": error.message}}) + "\n")
            self.requests.flush()
            raise ScriptFailure(error.code, error.message) from None
        self.requests.write(json.dumps({"result": result}) + "\n")
        self.requests.flush()
        return result

    def screenshot(self, name):
        path = os.path.join(self.folder, name + ".png")
        subprocess.run(["import", "-display", self.display, "-window", "root", path], check=True,
                       capture_output=True, timeout=30)
        return path

    def finish(self):
        check(self.call("app.quit", {"discard": True}) == {"quitting": True}, "app.quit")
        try:
            code = self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise AssertionError("Tessel was still running 10 s after app.quit")
        check(code == 0, f"exit code {code}")
        check(not os.path.exists(self.socket_path), "the socket file is gone after quit")

    def close(self):
        log = self.log() if self.process else ""
        with open(os.path.join(self.folder, "tessel.log"), "w") as out:
            out.write(log)
        self.requests.close()
        super().close()
        if self.jack is not None:
            self.jack.terminate()
            try:
                self.jack.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.jack.kill()


def run_scenario(executable, scenario, checks, audio=False):
    """Runs `checks(process)` on a fresh TesselProcess, then `finish()`."""
    run_checks(executable, scenario, checks, TesselProcess(executable, scenario, audio=audio), finish=True)


def expect_failure(process, method, params, code, message=None):
    try:
        reply = process.call(method, params, timeout=30)
    except ScriptFailure as failure:
        check(failure.code == code and (message is None or failure.message == message),
              f"{method}: {failure.code} {failure.message!r}")
        return failure
    raise AssertionError(f"{method} answered {reply} instead of failing")


def document_windows(session, timeout=20):
    """The document windows of `app.windows`, once the first has a frame (or the time is up)."""
    windows = []
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        # The first answer comes once the start-up's work is done, which a loaded machine stretches.
        windows = [w for w in session.call("app.windows", timeout=60) if w["class"] == "DocumentWindow"]
        if windows and windows[0]["frame"][2] > 0:
            break
        time.sleep(0.1)
    return windows


def window_geometry(display, number):
    """The window's own area, [x, y, width, height] on the screen, as the X server has it."""
    output = subprocess.run(["xwininfo", "-display", display, "-id", str(number)], capture_output=True, text=True,
                            check=True).stdout
    values = {}
    for line in output.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return [int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
            int(values["Height"])]


def frame_extents(display, number):
    """The decorations the window manager put around the window: [left, right, top, bottom]."""
    output = subprocess.run(["xprop", "-display", display, "-id", str(number), "_NET_FRAME_EXTENTS"],
                            capture_output=True, text=True, check=True).stdout
    _, _, values = output.partition("=")
    return [int(v) for v in values.split(",")] if values.strip() else [0, 0, 0, 0]


def window_frame(display, number):
    """The frame a user sees, decorations included, as the X server and the window manager have it."""
    x, y, width, height = window_geometry(display, number)
    left, right, top, bottom = frame_extents(display, number)
    return [x - left, y - top, width + left + right, height + top + bottom]


def check(condition, message):
    if not condition:
        raise AssertionError(message)


# Set by tools/sanitize.sh: the sanitizers' checks stretch every turn of the main thread several
# times over, so a bound on its answer time would measure them, not Tessel.
SANITIZED = os.environ.get("TESSEL_SANITIZED") == "1"
_untimed_told = False


def check_answered_within(seconds, limit, message):
    """`check(seconds < limit, message)`, left out (and said so once) in a sanitized build."""
    global _untimed_told
    if SANITIZED:
        if not _untimed_told:
            print("answer times are not checked in a sanitized build", flush=True)
            _untimed_told = True
        return
    check(seconds < limit, message)


def run_checks(executable, name, checks, session=None, finish=False):
    """Starts a session, runs `checks(session)` on it (then its `finish()` when asked) and reports;
    Tessel's log goes out on failure."""
    session = session or TesselSession(executable)
    # A run stopped at its time limit prints nothing of its own: where it stood each minute is kept
    # in its output, which ctest shows only when it fails.
    faulthandler.dump_traceback_later(60, repeat=True)
    try:
        session.start()
        checks(session)
        if finish:
            session.finish()
        print(f"{name}: passed")
    except Exception:
        print(session.log() if session.process else "", file=sys.stderr)
        session.print_window_manager_output()
        raise
    finally:
        faulthandler.cancel_dump_traceback_later()
        session.close()


def application_checks(session):
    hello = session.call("app.hello")
    check(hello["app"] == "Tessel" and hello["protocol"] == 1, f"greeting {hello}")
    check(hello["preferences"] == session.suite, f"settings suite {hello['preferences']}")
    check(hello["pid"] == session.process.pid, "pid")
    check(session.call("app.ping")["pong"] is True, "ping")
    check(session.call("app.mainPing") == {"pong": True}, "mainPing")
    health = session.call("app.health")
    check(health["memoryMB"] > 0, f"health {health}")

    names = [method["name"] for method in session.call("app.methods")]
    check(names == sorted(names), "methods sorted by name")
    for name in ("app.hello", "app.health", "app.mainPing", "app.methods", "app.ping", "app.quit", "app.windows"):
        check(name in names, f"{name} registered")

    windows = document_windows(session)
    check(len(windows) == 1, f"one document window: {windows}")
    # The frame includes openbox's decorations, and the window is main once openbox has activated
    # it: on a loaded machine both come a while after the window shows.
    number = int(windows[0]["number"])

    def framed():
        listed = [w for w in session.call("app.windows") if w["class"] == "DocumentWindow"][0]
        return listed["main"] and frame_extents(session.display, number)[2] > 0 \
            and window_frame(session.display, number) == listed["frame"]
    try:
        wait_until(framed, 30, "openbox's decorations and focus")
    except TimeoutError:
        pass  # the checks below say what is off
    window = [w for w in session.call("app.windows") if w["class"] == "DocumentWindow"][0]
    check(window["main"] and not window["sheet"] and not window["miniaturized"], f"window flags {window}")
    frame = window_frame(session.display, int(window["number"]))
    check(frame == window["frame"], f"xwininfo and the frame extents {frame} against frame {window['frame']}")
    check(frame_extents(session.display, int(window["number"]))[2] > 0, "openbox gave the window a title bar")

    check(os.stat(session.socket_path).st_mode & 0o777 == 0o600, "socket mode")
    check(os.stat(session.socket_folder).st_mode & 0o777 == 0o700, "folder mode")
    started = time.monotonic()
    check(session.call("app.quit", {"discard": True}) == {"quitting": True}, "quit")
    code = session.wait_for_exit()
    check(code == 0, f"exit code {code}:\n{session.log()}")
    check(time.monotonic() - started >= 0.15, "the quit waits for its answer to go out")
    check(not os.path.exists(session.socket_path), "no socket file after quit")


if __name__ == "__main__":
    run_checks(sys.argv[1], "tessel_client", application_checks)
