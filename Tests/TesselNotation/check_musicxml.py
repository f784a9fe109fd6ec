#!/usr/bin/python3
"""Structure check of an exported MusicXML 3.1 partwise file, without DTD or network.

Prints one line per fault and exits 1 when there is any."""

import sys
import xml.etree.ElementTree as ET
from fractions import Fraction

NOTE_ORDER = ["grace", "chord", "pitch", "unpitched", "rest", "duration", "tie", "voice", "type", "dot",
              "accidental", "time-modification", "stem", "notehead", "staff", "beam", "notations", "lyric"]
DYNAMICS = {"p", "pp", "ppp", "pppp", "ppppp", "pppppp", "f", "ff", "fff", "ffff", "fffff", "ffffff", "mp", "mf",
            "sf", "sfp", "sfpp", "fp", "rf", "rfz", "sfz", "sffz", "fz", "n", "pf", "sfzp", "other-dynamics"}


def positive_integer(text):
    try:
        return int(text) > 0
    except (TypeError, ValueError):
        return False


def check(path):
    faults = []
    root = ET.parse(path).getroot()
    if root.tag != "score-partwise" or root.get("version") != "3.1":
        faults.append("root is %s version %s" % (root.tag, root.get("version")))
    listed = [p.get("id") for p in root.iter("score-part")]
    parts = root.findall("part")
    if listed != [p.get("id") for p in parts]:
        faults.append("part-list ids %s differ from parts %s" % (listed, [p.get("id") for p in parts]))
    counts = set()
    for part in parts:
        measures = part.findall("measure")
        counts.add(len(measures))
        if [m.get("number") for m in measures] != [str(i + 1) for i in range(len(measures))]:
            faults.append("%s: measures not numbered from 1" % part.get("id"))
        divisions = None
        shifts = 0
        measure_length = None
        for measure in measures:
            filled = {}
            cursor = 0
            last_start = {}
            for child in measure:
                if child.tag == "attributes":
                    d = child.find("divisions")
                    if d is not None:
                        if not positive_integer(d.text):
                            faults.append("divisions %r" % d.text)
                        divisions = int(d.text)
                    t = child.find("time")
                    if t is not None:
                        measure_length = Fraction(4 * int(t.find("beats").text), int(t.find("beat-type").text))
                elif child.tag == "backup":
                    duration = child.find("duration").text
                    if not positive_integer(duration):
                        faults.append("backup duration %r" % duration)
                    cursor -= int(duration)
                elif child.tag == "direction":
                    for shift in child.iter("octave-shift"):
                        shifts += 1 if shift.get("type") in ("up", "down") else -1
                    for dynamics in child.iter("dynamics"):
                        for mark in dynamics:
                            if mark.tag not in DYNAMICS:
                                faults.append("dynamics element %s" % mark.tag)
                elif child.tag == "note":
                    tags = [c.tag for c in child]
                    ranks = [NOTE_ORDER.index(t) if t in NOTE_ORDER else -1 for t in tags]
                    if -1 in ranks or ranks != sorted(ranks):
                        faults.append("measure %s: note children out of order: %s" % (measure.get("number"), tags))
                    if child.find("grace") is not None or child.find("chord") is not None:
                        continue
                    duration = child.find("duration")
                    if duration is None or not positive_integer(duration.text):
                        faults.append("note duration %r" % (None if duration is None else duration.text))
                        continue
                    # A cross-staff note counts for its voice, not for the staff it is drawn on.
                    voice = child.findtext("voice", "1")
                    start = last_start.get(voice, cursor)
                    if start != cursor:
                        faults.append("measure %s voice %s: starts at %d after %d" % (
                            measure.get("number"), voice, cursor, start))
                    cursor += int(duration.text)
                    last_start[voice] = cursor
                    filled[voice] = filled.get(voice, 0) + int(duration.text)
            if divisions is None or measure_length is None:
                faults.append("no divisions or time before measure %s" % measure.get("number"))
                continue
            expected = measure_length * divisions
            for voice, total in filled.items():
                if total != expected:
                    faults.append("%s measure %s voice %s: %d of %s ticks" % (
                        part.get("id"), measure.get("number"), voice, total, expected))
        if shifts != 0:
            faults.append("%s: an octave shift starts without a stop" % part.get("id"))
    if len(counts) > 1:
        faults.append("parts have different measure counts %s" % sorted(counts))
    return faults


if __name__ == "__main__":
    found = check(sys.argv[1])
    for fault in found:
        print(fault)
    sys.exit(1 if found else 0)
