#!/usr/bin/python3
"""End-to-end check of the import and panel commands on the real Tessel, through tessel_client's session.

Run as: python3 import_client.py TESSEL. Adds a sox WAV, a csvmidi MIDI file, a text file and a
folder to the pool, saves, reopens and compares; checks the panel queue and the video report. Sounds
with headers ffprobe refuses, and movies it cannot open, make no pool object and raise the alert that
names the file and the fault; a sound cut short comes in as long as sox reads it, with a notice.
"""

import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from accessibility_client import AccessibleTessel, windows_over_socket  # noqa: E402
from tessel_client import ScriptError, check, run_checks, wait_until  # noqa: E402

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


def unreadable_movies(root):
    """Random bytes named .mov and an MP4 whose index (written after the frames) is cut off, each with
    the reason ffprobe gives for refusing it."""
    noise = os.path.join(root, "noise.mov")
    with open(noise, "wb") as out:
        out.write(bytes((i * 7919 + 13) % 251 for i in range(20000)))
    whole = os.path.join(root, "whole.mp4")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "1",
                    "-pix_fmt", "yuv420p", whole], check=True, timeout=60)
    with open(whole, "rb") as movie:
        data = movie.read()
    check(data.rfind(b"moov") > len(data) // 2, "ffmpeg writes the index last")
    cut = os.path.join(root, "no index.mp4")
    with open(cut, "wb") as out:
        out.write(data[:len(data) // 2])
    movies = []
    for path in (noise, cut):
        probe = subprocess.run(["ffprobe", "-v", "error", path], capture_output=True, text=True)
        check(probe.returncode != 0, f"ffprobe refuses {path}")
        reason = probe.stderr.strip().splitlines()[-1].split(": ", 1)[1]
        movies.append((path, f"no video track found \u2014 {reason}"))
    return movies


def cut_short_sound(session):
    """A WAV file whose header gives 2.76 s with 0.34 s there comes in as long as sox reads it, and the
    notice says so."""
    whole = os.path.join(session.root, "whole.wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", whole, "synth", "2.76", "sine", "440"],
                   check=True)
    cut = os.path.join(session.root, "cut.wav")
    with open(whole, "rb") as source, open(cut, "wb") as out:
        out.write(source.read(44 + 14994 * 4))
    promised = float(subprocess.run(["soxi", "-D", cut], capture_output=True, text=True, check=True).stdout)
    read = os.path.join(session.root, "read.wav")
    subprocess.run(["sox", cut, read], capture_output=True, check=True)
    held = float(subprocess.run(["soxi", "-D", read], capture_output=True, text=True, check=True).stdout)
    check((f"{promised:.2f}", f"{held:.2f}") == ("2.76", "0.34"), f"soxi: {promised} s promised, {held} s there")
    ids = session.call("pool.addFiles", {"paths": [cut]}, timeout=60)
    check(len(ids) == 1, f"the cut file comes in: {ids}")
    notice = session.call("document.info")["notice"]
    check(notice == "\"cut.wav\" is cut short: its header gives 2.76 s, but only 0.34 s of sound are there, which "
          "the pool takes in.", f"the notice {notice!r}")


def hostile_import_checks(session):
    session.call("document.new", {"discard": True}, timeout=30)
    tessel = AccessibleTessel(session)
    cut_short_sound(session)
    for path, fault in hostile_sounds(session.root) + unreadable_movies(session.root):
        before = session.call("document.info")["objects"]
        # A movie stands in the pool while its header is read, and leaves it when no decoder opens it.
        session.call("pool.addFiles", {"paths": [path]}, timeout=60)
        wait_until(lambda: session.call("document.info")["objects"] == before, 30, f"no pool object for {path}")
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
