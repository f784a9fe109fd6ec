#!/usr/bin/python3
"""End-to-end check of the import and panel commands on the real Tessel, through tessel_client's session.

Run as: python3 import_client.py TESSEL. Adds a sox WAV, a csvmidi MIDI file, a text file and a
folder to the pool, saves, reopens and compares; checks the panel queue and the video report. Sounds
with headers ffprobe refuses make no pool object and raise the alert that names the file and the fault.
"""

import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from accessibility_client import AccessibleTessel, windows_over_socket  # noqa: E402
from tessel_client import ScriptError, check, run_checks  # noqa: E402

MIDI_CSV = """0, 0, Header, 0, 1, 480
1, 0, Start_track
1, 0, Note_on_c, 0, 60, 90
1, 480, Note_off_c, 0, 60, 0
1, 480, Note_on_c, 0, 64, 90
1, 960, Note_off_c, 0, 64, 0
1, 960, End_track
0, 0, End_of_file
"""


def media(root):
    wav = os.path.join(root, "tone.wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", wav, "synth", "0.5", "sine", "440"], check=True)
    csv = os.path.join(root, "tune.csv")
    with open(csv, "w") as out:
        out.write(MIDI_CSV)
    midi = os.path.join(root, "tune.mid")
    subprocess.run(["csvmidi", csv, midi], check=True)
    text = os.path.join(root, "notes.txt")
    with open(text, "w") as out:
        out.write("words\n")
    folder = os.path.join(root, "folder")
    os.mkdir(folder)
    return [wav, midi, text, folder]


def hostile_sounds(root):
    """An AIFF whose rate is not a number (ffprobe refuses it) and an .mp3 of garbage."""
    comm = struct.pack(">hIh", 1, 100, 16) + b"\x7f\xff" + struct.pack(">Q", 0xC000000000000000)
    ssnd = struct.pack(">II", 0, 0) + bytes(200)
    body = b"AIFF" + b"COMM" + struct.pack(">I", len(comm)) + comm + b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    aiff = os.path.join(root, "nan rate.aiff")
    with open(aiff, "wb") as out:
        out.write(b"FORM" + struct.pack(">I", len(body)) + body)
    mp3 = os.path.join(root, "garbage.mp3")
    with open(mp3, "wb") as out:
        out.write(bytes((i * 53 + 7) % 256 for i in range(4000)))
    for path in (aiff, mp3):
        probe = subprocess.run(["ffprobe", "-v", "error", path], capture_output=True)
        check(probe.returncode != 0, f"ffprobe refuses {path}")
    return [(aiff, "the header gives a sample rate that is not a number"),
            (mp3, "its data is not audio in any format Tessel reads")]


def hostile_import_checks(session):
    session.call("document.new", {"discard": True}, timeout=30)
    tessel = AccessibleTessel(session)
    for path, fault in hostile_sounds(session.root):
        before = session.call("document.info")["objects"]
        check(session.call("pool.addFiles", {"paths": [path]}, timeout=60) == [], f"no id for {path}")
        check(session.call("document.info")["objects"] == before, f"no pool object for {path}")
        # The alert, found by its text on the accessibility bus.
        alert = "Something went wrong"
        tessel.find(f"Couldn't import \"{os.path.basename(path)}\" \u2014 {fault}.", role="label", window=alert)
        tessel.press("OK", role="push button", window=alert)
        # The press is answered at once and the alert closes later; the next refusal must not reach it
        # while it still stands (it would be written into the closing box). The box has no window
        # title (its text is what the bus names it by), so it is told by its identifier.
        windows_over_socket(session, lambda windows: all(w["identifier"] != "errorMessageAlert" for w in windows),
                            "no longer lists the alert")
        check(session.call("document.validate") == {"problems": []}, "the pool stays valid")


def import_checks(session):
    session.call("document.new", {"discard": True}, timeout=30)
    wav, midi, text, folder = media(session.root)

    try:
        session.call("pool.addFiles", {"paths": wav})
        raise AssertionError("'paths' as a text was accepted")
    except ScriptError as error:
        check((error.code, error.message) == (-32602, "'paths' must be an array"), f"{error}")
    check(session.call("pool.addFiles", {"paths": []}) == [], "no paths, no ids")

    ids = session.call("pool.addFiles", {"paths": [wav, 3, midi, text, folder]}, timeout=60)
    check(len(ids) >= 3 and len(set(ids)) == len(ids), f"ids of three files {ids}")
    info = session.call("document.info")
    check(info["notice"] and "folder" in info["notice"], f"the folder notice {info['notice']!r}")
    check(set(ids) <= {entry["id"] for entry in session.call("objects.list")}, "every id is a pool object")
    check(session.call("document.validate") == {"problems": []}, "the imports validate")

    questions = session.call("video.questions")
    check(questions["cacheBytes"] == 0 and questions["errors"] == {} and questions["audio"] == [],
          f"no video questions {questions}")

    check(session.call("panels.answerNext", {"path": os.path.join(session.root, "x.ly"), "also": [1]})
          == {"answering": True}, "the panel queue answers")

    digest = session.call("document.digest")
    path = os.path.join(session.root, "imported.tessel")
    session.call("document.save", {"path": path}, timeout=30)
    session.call("document.close", {"discard": True})
    session.call("document.open", {"path": path, "discard": True}, timeout=130)
    check(session.call("document.digest") == digest, "the digest survives the round trip")

    hostile_import_checks(session)

    session.call("app.quit", {"discard": True})
    check(session.wait_for_exit() == 0, "exit code")


if __name__ == "__main__":
    run_checks(sys.argv[1], "import_client", import_checks)
