#!/usr/bin/python3
"""Prints the last lines of each failed test's output from ctest's LastTest.log files.

Usage: failure-digest.py LOG... A run's summary is read from its tail, where the failed tests'
own output is long gone; this puts why each one failed beside it.
"""

import re
import sys

LINES_PER_TEST = 14
# Of the first failed assertion, when the tail no longer shows it: its line and what follows.
FIRST_FAILURE_LINES = 6
TESTS_SHOWN = 6
# Of the stacks a crashed or stalled test printed: the frames shown of each thread, and the most lines.
FRAMES_PER_THREAD = 10
STACK_LINES = 90


def frame(text):
    """A gdb frame line without its address and arguments: "#3 function at file:line"."""
    found = re.match(r"^(#\d+)\s+(?:0x[0-9a-f]+ in\s+)?([^ (]*)", text)
    if not found:
        return text
    number, function = found.groups()
    where = re.search(r"\s(?:at|from) (\S+)$", text)
    return " ".join(part for part in (number, function or "??", where and "at " + where.group(1)) if part)


def stacks(output):
    """The stacks after the last crash or stall report of `output`, each thread cut short; else [].

    The client prints the main thread first; here it comes last, so that the tail of a cut log,
    which is what a summary keeps, shows what the main thread was doing."""
    marks = [i for i, text in enumerate(output) if text.startswith("*** ")]
    if not marks:
        return []
    threads = []
    for text in output[marks[-1] + 1:]:
        if text.startswith("Thread "):
            threads.append([text])
        elif text.startswith("#") and threads and len(threads[-1]) <= FRAMES_PER_THREAD:
            threads[-1].append("  " + frame(text))
    if threads:
        threads.append(threads.pop(0))
    shown = [line for thread in threads for line in thread]
    return [output[marks[-1]]] + shown[-STACK_LINES:]


def first_failure(kept):
    """The first assertion that failed and the lines that say why, when the tail no longer shows it:
    a later failure is often only what follows from the first."""
    marks = [i for i, text in enumerate(kept) if re.search(r":\d+: Failure$", text)]
    if not marks or marks[0] >= len(kept) - LINES_PER_TEST:
        return []
    return kept[marks[0]:marks[0] + FIRST_FAILURE_LINES] + ["..."]


def failures(path):
    """(name, last lines of output) for each test of the log that failed."""
    name, output, inside = None, [], False
    with open(path, errors="replace") as log:
        for line in log:
            line = line.rstrip("\n")
            started = re.match(r"^\d+/\d+ Testing: (.+)$", line)
            if started:
                name, output, inside = started.group(1), [], False
            elif line == "Output:":
                inside = None
            elif inside is None and line.startswith("-----"):
                inside = True
            elif line == "<end of output>":
                inside = False
            elif inside:
                output.append(line)
            elif name is not None and line.startswith("Test Failed"):
                kept = [text for text in output if text.strip()]
                # The stacks last: see `stacks`.
                tail = [text for text in kept[-LINES_PER_TEST:] if not text.startswith(("#", "Thread ", "*** "))]
                yield name, first_failure(kept) + tail + stacks(kept)
                name = None


def main(paths):
    shown = 0
    for path in paths:
        try:
            found = list(failures(path))
        except OSError:
            continue
        for name, lines in found:
            if shown == TESTS_SHOWN:
                print("failure digest: more tests failed; the full output is above")
                return
            shown += 1
            print(f"failure digest: {name}")
            if not lines:
                print("    (no output: stopped at its time limit before it wrote any)")
            for text in lines:
                print("    " + text[:300])


if __name__ == "__main__":
    main(sys.argv[1:])
