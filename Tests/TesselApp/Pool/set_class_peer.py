# Peer of Set Class through plistlib: arguments are the save after the change and after its undo.
import plistlib
import sys


def by_id(path):
    found = {}

    def walk(o):
        found[o["id"]] = o
        for s in o.get("subObjects", []):
            walk(s)

    for o in plistlib.load(open(path, "rb"))["objects"]:
        walk(o)
    return found


changed, undone = (by_id(p) for p in sys.argv[1:3])
for i, expected in (("E1", 315), ("E2", 305)):
    value = changed[i]["csoundInstrument"]
    assert type(value) is int and value == expected, (i, value)
assert "csoundInstrument" not in changed["E3"], changed["E3"]
assert changed["SEQ"]["csoundInstrument"] == 312, changed["SEQ"]
assert "csoundInstrument" not in undone["E1"], undone["E1"]
assert undone["E2"]["csoundInstrument"] == 301.0 and type(undone["E2"]["csoundInstrument"]) is float, undone["E2"]
assert undone["SEQ"]["csoundInstrument"] == 312, undone["SEQ"]
print("ok")
