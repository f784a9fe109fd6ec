# Peer of a saved duplicate of a locked sequence, through plistlib.
#   check PATH COPY_ID   the save; COPY_ID names the duplicate
import plistlib
import sys


def walk(o, into):
    into.append(o)
    for s in o.get("subObjects", []):
        walk(s, into)


path, copy_id = sys.argv[2], sys.argv[3]
root = plistlib.load(open(path, "rb"))
objects = []
for o in root["objects"]:
    walk(o, objects)
by_id = {o["id"]: o for o in objects}
assert len(by_id) == len(objects), "an id occurs twice"

copy = by_id[copy_id]
assert "locked" in copy, "the copy has no locked value"
assert type(copy["locked"]) is bool and copy["locked"] is False, repr(copy["locked"])
assert isinstance(copy.get("name"), str) and copy["name"].endswith("_copy"), repr(copy.get("name"))

seen = 0
for o in objects:
    if "lockedKeys" not in o:
        continue
    keys = o["lockedKeys"]
    assert isinstance(keys, list) and keys, (o["id"], keys)
    assert all(isinstance(k, str) for k in keys), (o["id"], keys)
    seen += 1
assert seen > 0, "no lock list was saved"
print("ok")
