#!/usr/bin/python3
"""Runs every gtest binary of a build as one process, its tests shuffled and repeated, so that a test
that passes only after, before or apart from another one shows. ctest runs each test in a process of
its own and would never see it.

Usage: tools/run-shuffled-tests.py [--build DIR] [--repeat N] [--seed N] [-R REGEX] [-j JOBS]

The binaries and what they need (the JACK servers, the Xvfb display, their environment and working
folder) are read from ctest itself; the services are started here, on a state folder and a JACK server
name of this run's own, in a fresh temporary folder that is removed at the end. A binary that needs a
service runs alone; the others run JOBS at a time. The exit status is 0 only when every binary passed.
"""

import argparse
import concurrent.futures
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SERVICES = os.path.join(ROOT, "Tests", "Services")
# The one process runs every test of its binary three times over; the longest suites need this long.
TIMEOUT_SECONDS = 3600


def binaries(build, pattern):
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], check=True,
                             capture_output=True, text=True)
    found = {}
    for test in json.loads(listing.stdout)["tests"]:
        command = test.get("command") or []
        if not any(argument.startswith("--gtest_filter=") for argument in command[1:]):
            continue  # the services, the python peers, the fuzzers and whole-binary tests
        if pattern and not re.search(pattern, os.path.basename(command[0])):
            continue
        entry = found.setdefault(command[0], {"fixtures": set(), "environment": {}, "directory": build})
        for prop in test.get("properties", []):
            name, value = prop["name"], prop["value"]
            if name == "FIXTURES_REQUIRED":
                entry["fixtures"].update(value if isinstance(value, list) else [value])
            elif name == "ENVIRONMENT":
                for item in value if isinstance(value, list) else [value]:
                    key, _, text = item.partition("=")
                    entry["environment"][key] = text
            elif name == "WORKING_DIRECTORY":
                entry["directory"] = value
    return found


def service(environment, script, action, state, *extra):
    done = subprocess.run([os.path.join(SERVICES, script), action, state, *extra], env=environment,
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{script} {action} failed:\n{done.stdout}{done.stderr}")


def run(path, entry, arguments, environment, logs):
    env = dict(environment, **entry["environment"])
    log = os.path.join(logs, os.path.basename(path) + ".log")
    start = time.monotonic()
    with open(log, "w") as out:
        try:
            code = subprocess.run([path, *arguments], cwd=entry["directory"], env=env, stdout=out,
                                  stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                  timeout=TIMEOUT_SECONDS).returncode
        except subprocess.TimeoutExpired:
            code = "timeout"
    return path, code, time.monotonic() - start, log


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "dev"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--seed", type=int, help="gtest's random seed (1 to 99999); one is picked when none is given")
    parser.add_argument("-R", dest="pattern", help="only the binaries whose name matches")
    parser.add_argument("-j", dest="jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    options = parser.parse_args()

    seed = options.seed or random.randint(1, 99999)
    found = binaries(options.build, options.pattern)
    if not found:
        sys.exit("no test binaries found: build the tests first")
    scratch = tempfile.mkdtemp(prefix="tessel-shuffled.")
    os.chmod(scratch, 0o711)
    state = os.path.join(scratch, "services")
    temporary = os.path.join(scratch, "tmp")
    logs = os.path.join(options.build, "Testing", "shuffled")
    os.makedirs(temporary)
    os.chmod(temporary, 0o711)
    os.makedirs(logs, exist_ok=True)
    environment = dict(os.environ, TMPDIR=temporary, TESSEL_TEST_SERVICES_DIR=state,
                       JACK_DEFAULT_SERVER=f"tessel-shuffled-{os.getpid()}", JACK_NO_START_SERVER="1")
    needed = set().union(*(entry["fixtures"] for entry in found.values()))
    started = []
    failed = []
    try:
        for fixture, script, extra in (("jack", "jack.sh", ()), ("jack8", "jack.sh", ("-8ch", "8")),
                                       ("display", "xvfb.sh", ())):
            if fixture in needed:
                service(environment, script, "start", state, *extra)
                started.append((script, extra[:1]))
        arguments = ["--gtest_shuffle", f"--gtest_repeat={options.repeat}", f"--gtest_random_seed={seed}",
                     "--gtest_also_run_disabled_tests"]
        alone = sorted(path for path, entry in found.items() if entry["fixtures"])
        together = sorted(path for path, entry in found.items() if not entry["fixtures"])

        def report(result):
            path, code, seconds, log = result
            verdict = "passed" if code == 0 else f"FAILED ({code}), see {log}"
            print(f"{os.path.basename(path)}: {verdict} in {seconds:.0f} s", flush=True)
            if code != 0:
                failed.append(path)

        print(f"seed {seed}", flush=True)
        with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
            runs = [pool.submit(run, path, found[path], arguments, environment, logs) for path in together]
            for result in concurrent.futures.as_completed(runs):
                report(result.result())
        for path in alone:
            report(run(path, found[path], arguments, environment, logs))
    finally:
        for script, extra in reversed(started):
            service(environment, script, "stop", state, *extra)
        subprocess.run(["chmod", "-R", "u+rwX", scratch], capture_output=True)
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"{len(found) - len(failed)} of {len(found)} binaries passed shuffled (seed {seed}), "
          f"{options.repeat} times over")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
