# Peer of the split-channel envelopes: reads the four-channel WAVE_FORMAT_EXTENSIBLE file's data
# chunk directly and checks each envelope (float32 dump, window length) against its own channel.
import struct
import sys

import numpy as np

wav = open(sys.argv[1], "rb").read()
assert wav[:4] == b"RIFF" and wav[8:12] == b"WAVE"
offset, fmt, data = 12, None, None
while offset + 8 <= len(wav):
    tag, size = wav[offset:offset + 4], struct.unpack("<I", wav[offset + 4:offset + 8])[0]
    body = wav[offset + 8:offset + 8 + size]
    if tag == b"fmt ":
        fmt = struct.unpack("<HHIIHH", body[:16])
    elif tag == b"data":
        data = body
    offset += 8 + size + (size & 1)
assert fmt is not None and data is not None
tag, channels, rate, _, _, bits = fmt
assert tag == 0xFFFE and channels == 4 and rate == 48000 and bits == 16, fmt
samples = np.frombuffer(data, dtype="<i2").reshape(-1, channels).astype(np.float64) / 32768.0

expected_rms = [0.566, 0.283, 0.141, 0.071]
pairs = sys.argv[2:]
assert len(pairs) == 8, pairs
for c in range(channels):
    envelope = np.fromfile(pairs[2 * c], dtype="<f4").astype(np.float64)
    window = int(pairs[2 * c + 1])
    channel = samples[:, c]
    rms = float(np.sqrt(np.mean(channel ** 2)))
    assert abs(rms - expected_rms[c]) < 0.01, (c, rms)
    count = (len(channel) - 1) // window + 1
    assert len(envelope) == count, (c, len(envelope), count)
    peaks = np.array([np.max(np.abs(channel[i * window:(i + 1) * window])) for i in range(count)])
    assert np.max(np.abs(envelope - peaks)) < 1e-4, (c, np.max(np.abs(envelope - peaks)))
    # A sine's peak is its RMS times the square root of two.
    level = float(np.median(envelope)) / np.sqrt(2.0)
    assert abs(level - rms) / rms < 0.03, (c, level, rms)
print("ok")
