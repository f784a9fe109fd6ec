# Peer of the values the inspector stores, through plistlib: check PATH
import plistlib
import sys

event = [o for o in plistlib.load(open(sys.argv[1], "rb"))["objects"] if o["id"] == "E"][0]
assert type(event["gain"]) is float and event["gain"] == 440.0, repr(event["gain"])
assert type(event["blank"]) is int and event["blank"] == 0, repr(event["blank"])
assert event["label"] == "12", repr(event["label"])
assert event["weird"] == "nan", repr(event["weird"])
assert event["panLink"] == {"sourceID": "E", "sourceKey": "volume"}, event["panLink"]
print("ok")
