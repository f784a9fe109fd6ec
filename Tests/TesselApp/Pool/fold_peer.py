# Peer of a top-level fold and its undo, through plistlib.
#   check FOLDED UNDONE   the saves made after folding E1 (2.0) and E2 (5.0), and after the undo
import collections
import plistlib
import sys


def walk(o, parent, into):
    into.append((o, parent))
    for s in o.get("subObjects", []):
        walk(s, o["id"], into)


def load(path):
    root = plistlib.load(open(path, "rb"))
    objects = []
    for o in root["objects"]:
        walk(o, None, objects)
    return root["objects"], objects


def unique_ids(objects, label):
    ids = collections.Counter(o["id"] for o, _ in objects)
    repeated = [i for i, n in ids.items() if n > 1]
    assert not repeated, (label, repeated)


def is_real(value, expected):
    return type(value) is float and value == expected


folded_path, undone_path = sys.argv[1:3]

top, objects = load(folded_path)
unique_ids(objects, "folded")
sequences = [o for o in top if o.get("subObjects")]
assert len(sequences) == 1, [o["id"] for o in sequences]
sequence = sequences[0]
assert top[-1] is sequence, "the new sequence is not last"
# int, and not bool (a subclass of int in python)
assert type(sequence["volume"]) is int and sequence["volume"] == 0, repr(sequence["volume"])
assert is_real(sequence["start"], 2.0), repr(sequence["start"])
children = {c["id"]: c["start"] for c in sequence["subObjects"]}
assert set(children) == {"E1", "E2"}, children
assert is_real(children["E1"], 0.0) and is_real(children["E2"], 3.0), children
assert "E1" not in [o["id"] for o in top] and "E2" not in [o["id"] for o in top]

top, objects = load(undone_path)
unique_ids(objects, "undone")
assert not any(o.get("subObjects") for o in top), "a sequence is left"
assert sequence["id"] not in [o["id"] for o, _ in objects]
starts = {o["id"]: o["start"] for o in top}
assert set(starts) >= {"E1", "E2"}, starts
assert is_real(starts["E1"], 2.0) and is_real(starts["E2"], 5.0), starts
print("ok")
