# Peer of the delete and its undo, through plistlib.
#   write PATH                       a document with a sequence that aliases and links point into
#   check ORIGINAL DELETED RESTORED  the saves made before the delete, after it, and after its undo
import collections
import plistlib
import sys


def obj(kind, i, name=None, subs=(), **values):
    o = {"type": kind, "id": i, "start": 0.0, "duration": 1.0, "subObjects": list(subs)}
    if name is not None:
        o["name"] = name
    o.update(values)
    return o


def link(source):
    return {"sourceID": source, "sourceKey": "curve"}


def walk(o, parent, into):
    into.append((o, parent))
    for s in o.get("subObjects", []):
        walk(s, o["id"], into)


def flat(path):
    root = plistlib.load(open(path, "rb"))
    objects = []
    for o in root["objects"]:
        walk(o, None, objects)
    return objects


def without_children(o):
    return {k: v for k, v in o.items() if k != "subObjects"}


def shape(objects):
    # Each parent's children as a multiset of their own values: a restore goes last among its siblings.
    children = collections.defaultdict(collections.Counter)
    for o, parent in objects:
        children[parent][plistlib.dumps(without_children(o), sort_keys=True)] += 1
    return children


def unique_ids(objects, label):
    ids = collections.Counter(o["id"] for o, _ in objects)
    repeated = [i for i, n in ids.items() if n > 1]
    assert not repeated, (label, repeated)
    return set(ids)


mode = sys.argv[1]
if mode == "write":
    seq = obj("TesselObject", "S", "seq", [
        obj("TesselObject", "E1", "e1", volume=0.5),
        obj("Automation", "AU", "curve"),
        obj("TesselObject", "E3", "e3", panAutomationLink=link("AU")),
    ])
    objects = [
        obj("TesselObject", "O", "other", volumeAutomationLink=link("AU"), panAutomationLink=link("AU")),
        seq,
        obj("AliasSequence", "W", "wrap", [obj("Alias", "a1", targetID="E1")]),
        obj("AliasSequence", "X", "mixed", [obj("Alias", "a2", targetID="E1"), obj("Alias", "b", targetID="O")]),
        obj("AliasSequence", "EMPTY", "empty"),
        obj("AliasSequence", "Y", "outer", [obj("AliasSequence", "Z", "inner", [obj("Alias", "a3", targetID="S")])]),
    ]
    plistlib.dump({"objects": objects}, open(sys.argv[2], "wb"))
    sys.exit(0)

original, deleted, restored = (flat(p) for p in sys.argv[2:5])
original_ids = unique_ids(original, "original")
deleted_ids = unique_ids(deleted, "deleted")
restored_ids = unique_ids(restored, "restored")
gone = {"S", "E1", "AU", "E3", "W", "a1", "a2", "Y", "Z", "a3"}
assert gone <= original_ids, gone - original_ids
assert not (gone & deleted_ids), gone & deleted_ids
assert deleted_ids == original_ids - gone, deleted_ids ^ (original_ids - gone)
for o, _ in deleted:
    for key, value in o.items():
        if key.endswith("AutomationLink"):
            assert value.get("sourceID") not in gone, (o["id"], key)
assert restored_ids == original_ids, restored_ids ^ original_ids
a, b = shape(original), shape(restored)
assert a == b, [(p, a[p], b[p]) for p in set(a) | set(b) if a[p] != b[p]]
print("ok")
