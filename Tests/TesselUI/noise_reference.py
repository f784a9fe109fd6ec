"""Reference paper texture: the grain tile and the fibres, written independently with numpy.

Usage: noise_reference.py WIDTH HEIGHT SCALE  -> the WIDTH x HEIGHT grey bytes on stdout.
Single-precision arithmetic throughout (numpy float32); cos, sin and log come from math, in double,
rounded to float32, as the C library gives them.
"""
import math
import sys

import numpy as np

F = np.float32
MASK = (1 << 64) - 1


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def uniform(self):
        return float(self.next() >> 11) * 2.0 ** -53


A = [-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
     1.383577518672690e+02, -3.066479806614716e+01, 2.506628277459239e+00]
B = [-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
     6.680131188771972e+01, -1.328068155288572e+01]
C = [-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
     -2.549732539343734e+00, 4.374664141464968e+00, 2.938163982698783e+00]
D = [7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
     3.754408661907416e+00]


def acklam(p):
    low, high = 0.02425, 1 - 0.02425
    if p < low:
        q = math.sqrt(-2 * math.log(p))
        return (((((C[0] * q + C[1]) * q + C[2]) * q + C[3]) * q + C[4]) * q + C[5]) / \
            ((((D[0] * q + D[1]) * q + D[2]) * q + D[3]) * q + 1)
    if p > high:
        q = math.sqrt(-2 * math.log(1 - p))
        return -(((((C[0] * q + C[1]) * q + C[2]) * q + C[3]) * q + C[4]) * q + C[5]) / \
            ((((D[0] * q + D[1]) * q + D[2]) * q + D[3]) * q + 1)
    q = p - 0.5
    r = q * q
    return (((((A[0] * r + A[1]) * r + A[2]) * r + A[3]) * r + A[4]) * r + A[5]) * q / \
        (((((B[0] * r + B[1]) * r + B[2]) * r + B[3]) * r + B[4]) * r + 1)


def grain_tile(scale):
    n = 1024
    table = np.array([acklam((i + 0.5) / 4096) for i in range(4096)], dtype=F)
    generator = SplitMix64(0x54455353454C)
    count = n * n
    outputs = np.array([generator.next() for _ in range((count + 4) // 5)], dtype=np.uint64)
    fields = [(outputs >> np.uint64(12 * k)) & np.uint64(0xFFF) for k in range(5)]
    indices = np.stack(fields, axis=1).reshape(-1)[:count]
    field = table[indices].reshape(n, n)
    a = F(2) if scale >= 2 else F(6)
    d = a + F(2)
    gain = F(0.16) / ((a * a + F(2)) / (d * d))
    across = (np.roll(field, 1, axis=1) + np.roll(field, -1, axis=1) + a * field) / d
    down = (np.roll(across, 1, axis=0) + np.roll(across, -1, axis=0) + a * across) / d
    x = gain * down + F(0.5)
    scaled = np.maximum(x, F(0)) * F(255) + F(0.5)
    return np.where(x >= F(1), 255, scaled.astype(np.int64)).astype(np.uint8)


def round_half_away(value):
    whole = math.floor(value)
    return whole + (1 if value - whole >= 0.5 else 0)


def paper(width, height, scale):
    tile = grain_tile(scale)
    rows = np.arange(height) % 1024
    columns = np.arange(width) % 1024
    image = tile[np.ix_(rows, columns)].astype(np.int64)
    fs = F(scale)
    k = F(0.5) + F(0.5) * min(F(0.5) * fs, F(1))
    generator = SplitMix64(0xF1B2E5)
    count = int(float(width) * float(height) / (scale * scale) / 120.0)
    for _ in range(count):
        u1 = F(generator.uniform())
        steps = max(1, int((F(6) * u1 + F(3)) * fs * F(4)))
        theta = F(2 * math.pi) * F(generator.uniform()) - F(math.pi)
        x = F(width) * F(generator.uniform())
        y = F(height) * F(generator.uniform())
        polarity = F(1.6) if generator.next() & 1 == 0 else F(-1.6)
        u6 = F(generator.uniform())
        strength = polarity * (F(0.5) + F(0.5) * u6) * F(0.25) * k
        u7 = F(generator.uniform())
        turn = (F(2.8) * u7 - F(1.4)) / F(steps)
        amount = F(255) * strength
        for _ in range(steps):
            theta = theta + turn
            x = x + F(0.25) * F(math.cos(float(theta)))
            y = y + F(0.25) * F(math.sin(float(theta)))
            px = x - F(0.5)
            py = y - F(0.5)
            fi = F(math.floor(px))
            fj = F(math.floor(py))
            fx = px - fi
            fy = py - fj
            i, j = int(fi), int(fj)
            one = F(1)
            for column, row, weight in ((i, j, (one - fx) * (one - fy)), (i + 1, j, fx * (one - fy)),
                                        (i, j + 1, (one - fx) * fy), (i + 1, j + 1, fx * fy)):
                if 0 <= column < width and 0 <= row < height:
                    value = F(image[row, column]) + amount * weight
                    value = min(max(value, F(0)), F(255))
                    image[row, column] = round_half_away(float(value))
    return image.astype(np.uint8).tobytes()


if __name__ == "__main__":
    w, h, s = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
    sys.stdout.buffer.write(paper(w, h, s))
