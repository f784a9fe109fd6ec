# Peer of the stored link records, through plistlib.
#   write PATH   a document whose event stores "start" <- "absolute:start": a link that feeds itself
#   check PATH   a saved document with the links the link tests set
import plistlib
import sys


def walk(o, into):
    into[o["id"]] = o
    for s in o.get("subObjects", []):
        walk(s, into)


mode = sys.argv[1]
if mode == "write":
    event = {"type": "TesselObject", "id": "E", "name": "e", "start": 1.0, "duration": 1.0, "subObjects": [],
             "startLink": {"sourceID": "E", "sourceKey": "absolute:start"}}
    seq = {"type": "TesselObject", "id": "S", "name": "s", "start": 2.0, "duration": 4.0, "subObjects": [event]}
    plistlib.dump({"objects": [seq]}, open(sys.argv[2], "wb"))
    sys.exit(0)

objects = {}
for o in plistlib.load(open(sys.argv[2], "rb"))["objects"]:
    walk(o, objects)
event = objects["E"]
assert event["volumeLink"] == {"sourceID": "E", "sourceKey": "pitch", "transfer": "x * 0.5"}, event["volumeLink"]
assert event["cutoffLink"] == {"sourceID": "E", "sourceKey": "pitch", "transfer": "x"}, event["cutoffLink"]
assert event["gainLink"] == {"sourceID": "E", "sourceKey": "pitch"}, event["gainLink"]
assert event["panAutomationLink"] == {"sourceID": "AU", "sourceKey": "pan", "mode": "replacing",
                                      "transfer": "x * 2"}, event["panAutomationLink"]
assert event["tempoAutomationLink"] == {"sourceID": "AU", "sourceKey": "tempo", "mode": "additive"}, \
    event["tempoAutomationLink"]
assert objects["S"]["volumeAutomationLink"] == {"sourceID": ""}, objects["S"]["volumeAutomationLink"]
assert abs(event["volume"] - 30.0) < 1e-9, event["volume"]
print("ok")
