# Peer of documents holding NaN and infinite reals, through plistlib.
#   damage BASE OUT CASE   writes OUT: BASE with non-finite reals in its objects, its counter and,
#                          by CASE, in the session record's ranges or scale
#   check SAVED            the save is free of non-finite times, ranges and counters
import math
import plistlib
import sys

NAN = float("nan")
INF = float("inf")
SESSION = "tesselZendrySession"


def walk(objects):
    for o in objects:
        yield o
        yield from walk(o.get("subObjects", []))


def damage(base, out, case):
    root = plistlib.load(open(base, "rb"))
    bad = {"E1": NAN, "E2": INF, "E3": -INF}
    for o in walk(root["objects"]):
        if o["id"] in bad:
            for key in ("start", "duration", "opacity", "volume"):
                o[key] = bad[o["id"]]
    root["nextTesselNumber"] = NAN if case != "counter-huge" else 1e300
    session = plistlib.loads(root[SESSION])
    strip = session["strips"][0]
    if case == "window-nan":
        strip["valueWindow"] = [NAN, 1.0]
    elif case == "clamp-reversed":
        strip["clampRange"] = [5.0, 1.0]
    elif case == "clamp-inf":
        strip["clampRange"] = [-INF, 1.0]
    elif case == "scale-inf":
        session["pixelsPerSecond"] = INF
    elif case == "scale-zero":
        session["pixelsPerSecond"] = 0.0
    elif case == "height-missing":
        del strip["height"]
    root[SESSION] = plistlib.dumps(session, fmt=plistlib.FMT_BINARY)
    with open(out, "wb") as f:
        plistlib.dump(root, f)


def finite(value):
    return not isinstance(value, float) or math.isfinite(value)


def check(saved):
    root = plistlib.load(open(saved, "rb"))
    for o in walk(root["objects"]):
        for key in ("start", "duration", "opacity", "autoExp", "panExp"):
            assert finite(o.get(key, 0)), (o["id"], key, o.get(key))
    assert finite(root.get("nextTesselNumber", 0)), root.get("nextTesselNumber")
    session = plistlib.loads(root[SESSION])
    assert finite(session.get("pixelsPerSecond", 1)) and session.get("pixelsPerSecond", 1) > 0
    for strip in session["strips"]:
        for key in ("valueWindow", "clampRange"):
            if key in strip:
                low, high = strip[key]
                assert math.isfinite(low) and math.isfinite(high) and low <= high, (key, strip[key])
    print("ok")


if sys.argv[1] == "damage":
    damage(sys.argv[2], sys.argv[3], sys.argv[4])
else:
    check(sys.argv[2])
