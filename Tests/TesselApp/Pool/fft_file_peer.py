"""Reads an FFT file on its own terms and compares its planes with raw float32 dumps.

Arguments: file, bin count, frame count, then the dumped planes in file order (magnitudes,
phases, then each channel's magnitudes and phases).
"""
import plistlib
import struct
import sys

import numpy as np

path, bins, frames = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
dumps = sys.argv[4:]
data = open(path, "rb").read()
assert data[:7] == b"TFFTFIL", data[:8]
assert data[7] == 1, data[7]
(length,) = struct.unpack("<I", data[8:12])
header = plistlib.loads(data[12:12 + length])
assert header["binCount"] == bins, header
assert header["frameCount"] == frames, header
assert header["hasPhase"] == 1, header
channels = header["channelCount"]
assert channels == (len(dumps) - 2) // 2, (channels, len(dumps))
assert header["object"]["name"] == "Peer", header["object"]
assert "id" not in header["object"]
offset = 12 + length
plane = bins * frames * 4
assert len(data) == offset + plane * len(dumps), (len(data), offset, plane)
for index, dump in enumerate(dumps):
    written = np.frombuffer(data, dtype="<f4", count=bins * frames, offset=offset + index * plane)
    expected = np.fromfile(dump, dtype="<f4")
    assert written.shape == expected.shape, (index, written.shape, expected.shape)
    assert np.array_equal(written, expected), (index, np.max(np.abs(written - expected)))
print("ok")
