#!/usr/bin/python3
"""An independent reckoning of Tessel's fingerprint, digest and dump from a saved document alone.

The document file is an XML property list read with plistlib. `contents_text`, `digest_text` and
`dump_lines` give what document.fingerprint hashes as "contents", what document.digest hashes and
what document.dump lists.

  python3 digest_oracle.py TESSEL FIXTURE...  opens each fixture in the real Tessel, saves it, reopens
                                               the saved file and compares the replies with the oracle's
  python3 digest_oracle.py --time FILE        seconds per pass of each, plist parsing left out
"""

import hashlib
import math
import os
import plistlib
import re
import sys
import time
from datetime import datetime, timezone

UUID = re.compile(r"^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$")
LENIENT_NUMBER = re.compile(r"[0-9.+\-eE]*")
STRTOD_PREFIX = re.compile(r"[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?")
EPOCH = datetime(1970, 1, 1, tzinfo=timezone.utc)


def number_text(value):
    value = float(value)
    if value == 0:
        return "0"
    if math.isnan(value):
        return "nan"
    if math.isinf(value):
        return "-inf" if value < 0 else "inf"
    return "%.10g" % value


def text_form(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def canonical(value, out):
    if value is None:
        out.append("null")
    elif isinstance(value, bool):
        out.append("true" if value else "false")
    elif isinstance(value, (int, float)):
        out.append(number_text(value))
    elif isinstance(value, str):
        out.append(text_form(value))
    elif isinstance(value, bytes):
        out.append("data:" + hashlib.sha256(value).hexdigest())
    elif isinstance(value, datetime):
        moment = value if value.tzinfo else value.replace(tzinfo=timezone.utc)
        out.append("date:%d" % math.floor((moment - EPOCH).total_seconds()))
    elif isinstance(value, list):
        out.append("[")
        for index, element in enumerate(value):
            if index:
                out.append(",")
            canonical(element, out)
        out.append("]")
    elif isinstance(value, dict):
        out.append("{")
        for index, key in enumerate(sorted(value)):
            if index:
                out.append(",")
            out.append(text_form(key) + ":")
            canonical(value[key], out)
        out.append("}")
    else:
        raise TypeError(f"no canonical form for {type(value).__name__}")


def scrubbed(value):
    if isinstance(value, dict):
        return {key: scrubbed(element) for key, element in value.items()
                if key not in ("id", "date") and not key.endswith("IDS")}
    if isinstance(value, list):
        return [scrubbed(element) for element in value]
    if isinstance(value, str):
        if UUID.match(value):
            return "<id>"
        if value.startswith("/"):
            path = value
            while len(path) > 1 and path.endswith("/"):
                path = path[:-1]
            return "/" if path == "/" else path[path.rfind("/") + 1:]
    return value


def saved_forms(objects, scrub):
    out = ["["]
    for index, form in enumerate(objects):
        if index:
            out.append(",")
        canonical(scrubbed(form) if scrub else form, out)
    out.append("]")
    return "".join(out).encode()


def contents_text(objects):
    return saved_forms(objects, False)


def digest_text(objects):
    return saved_forms(objects, True)


def lenient_double(text):
    """The leading number of a text: blanks skipped, then the run of number characters that parses."""
    run = LENIENT_NUMBER.match(text.lstrip(" \t\n\r\f\v")).group(0)
    prefix = STRTOD_PREFIX.match(run)
    return float(prefix.group(0)) if prefix else 0.0


def read_value(form, key):
    value = form[key]
    if key in ("frequency", "frequencyB") and isinstance(value, str):
        return lenient_double(value)
    return value


def dump_lines(objects):
    lines = []
    pending = [(form, "") for form in reversed(objects)]
    while pending:
        form, parent = pending.pop()
        name = form.get("name")
        path = parent + "/" + (name if isinstance(name, str) else "?")
        for key in sorted(form):
            if key in ("date", "subObjects"):
                continue
            out = []
            canonical(read_value(form, key), out)
            lines.append(f"{path} {key} = {''.join(out)}")
        children = form.get("subObjects", [])
        lines.append(f"{path} children = {len(children)}")
        pending.extend((child, path) for child in reversed(children))
    return lines


def count_objects(objects):
    count, pending = 0, list(objects)
    while pending:
        count += 1
        pending.extend(pending.pop().get("subObjects", []))
    return count


def expected_replies(objects):
    events = count_objects(objects)
    return {
        "contents": hashlib.sha256(contents_text(objects)).hexdigest(),
        "digest": {"digest": hashlib.sha256(digest_text(objects)).hexdigest(), "objects": len(objects),
                   "events": events},
        "dump": dump_lines(objects),
    }


def read_objects(path):
    with open(path, "rb") as file:
        return plistlib.load(file)["objects"]


def compare_with_tessel(executable, fixtures):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from tessel_client import check, run_checks

    def oracle_checks(session):
        for index, fixture in enumerate(fixtures):
            session.call("document.open", {"path": os.path.abspath(fixture), "discard": True}, timeout=130)
            saved = os.path.join(session.root, f"saved{index}.tessel")
            session.call("document.save", {"path": saved}, timeout=30)
            session.call("document.close", {"discard": True})
            session.call("document.open", {"path": saved, "discard": True}, timeout=130)
            expected = expected_replies(read_objects(saved))
            name = os.path.basename(fixture)
            fingerprint = session.call("document.fingerprint")
            check(fingerprint["contents"] == expected["contents"], f"{name}: fingerprint contents")
            check(session.call("document.digest") == expected["digest"], f"{name}: digest")
            dump = session.call("document.dump")
            check(dump == expected["dump"], f"{name}: dump\n tessel {dump}\n oracle {expected['dump']}")
        session.call("app.quit", {"discard": True})
        check(session.wait_for_exit() == 0, "exit code")

    run_checks(executable, f"digest_oracle ({len(fixtures)} documents)", oracle_checks)


def time_passes(path):
    """Seconds for one pass of each reckoning, the best of three, plist parsing left out."""
    objects = read_objects(path)
    passes = {
        "digest": lambda: hashlib.sha256(digest_text(objects)).hexdigest(),
        "fingerprint": lambda: hashlib.sha256(contents_text(objects)).hexdigest(),
        "dump": lambda: dump_lines(objects),
    }
    for name, work in passes.items():
        best = math.inf
        for _ in range(3):
            started = time.perf_counter()
            work()
            best = min(best, time.perf_counter() - started)
        print(f"{name} {best:.6f}")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--time":
        time_passes(sys.argv[2])
    else:
        compare_with_tessel(sys.argv[1], sys.argv[2:])
