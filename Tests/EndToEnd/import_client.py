#!/usr/bin/python3
"""End-to-end check of the import and panel commands on the real Tessel, through tessel_client's session.

Run as: python3 import_client.py TESSEL. Adds a sox WAV, a csvmidi MIDI file, a text file and a
folder to the pool, saves, reopens and compares; checks the panel queue and the video report.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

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

    session.call("app.quit", {"discard": True})
    check(session.wait_for_exit() == 0, "exit code")


if __name__ == "__main__":
    run_checks(sys.argv[1], "import_client", import_checks)
