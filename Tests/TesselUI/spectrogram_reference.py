"""Spectrogram pixels written independently from the renderer's rules.

stdin: a header line of JSON, then frameCount x binCount float32 magnitudes (little endian).
stdout: width x height x 4 bytes, R G B A, not premultiplied.
"""
import json
import math
import struct
import sys

raw = sys.stdin.buffer.read()
newline = raw.index(b"\n")
p = json.loads(raw[:newline])
body = raw[newline + 1:]
frames, bins_n = p["frameCount"], p["binCount"]
mags = struct.unpack("<%df" % (frames * bins_n), body[: 4 * frames * bins_n])
sr, n, hop, start = p["sampleRate"], p["fftSize"], p["hopSize"], p["start"]
w, h = p["width"], p["height"]
lower, upper = p["lower"], p["upper"]
ref = p["referenceHz"]
log_axis = p["scale"] == "log"
floor_db, contrast = p["floorDB"], p["contrast"]
low, mid, high = p["low"], p["mid"], p["high"]
c0, c1 = p["columns"]
maxm = max(mags)


def hz(v):
    return ref * 2 ** ((v - 69) / 12) if log_axis else v


def round_half_away(x):
    return int(math.floor(abs(x) + 0.5)) * (1 if x >= 0 else -1)


lo, hi = hz(lower), hz(upper)
b0 = min(max(math.floor(n / sr * lo), 0), bins_n)
b1 = min(max(math.ceil(n / sr * hi) + 1, 0), bins_n)
if b0 <= 0:
    b0 = 1

out = bytearray(p.get("base", "") and bytes.fromhex(p["base"]) or bytes(w * h * 4))
for y in range(h):
    for x in range(c0, c1):
        out[(y * w + x) * 4:(y * w + x) * 4 + 4] = b"\0\0\0\0"
pps = p["pixelsPerSecond"]
left = p["scrollSeconds"]
col_frame = {}
for x in range(c0, c1):
    t = left + (x + 0.5) / pps
    col_frame[x] = math.floor(((t - start) * sr - (n - hop) / 2) / hop + 1e-6)
span = upper - lower
for y in range(h):
    v = upper - (y + 0.5) * span / h
    b = round_half_away(n * hz(v) / sr)
    if b < b0 or b >= b1:
        continue
    for x in range(c0, c1):
        f = col_frame[x]
        if f < 0 or f >= frames:
            continue
        m = mags[f * bins_n + b]
        if m <= 0:
            continue
        db = 20 * math.log10(m / maxm)
        if db <= floor_db:
            continue
        t = 1 - db / floor_db
        if contrast != 1:
            t = t ** contrast
        t = min(max(t, 0), 1)
        if t < 0.5:
            a, c, u = low, mid, 2 * t
        else:
            a, c, u = mid, high, 2 * (t - 0.5)
        px = [round_half_away(min(max(a[i] + (c[i] - a[i]) * u, 0), 1) * 255) for i in range(3)]
        px.append(round_half_away(min(max(0.85 * t + 0.15, 0), 1) * 255))
        out[(y * w + x) * 4:(y * w + x) * 4 + 4] = bytes(px)
sys.stdout.buffer.write(bytes(out))
