"""Writes the small audio files the analysis tests read: analysis_audio.py FOLDER.

Every file is 16-bit PCM at 44.1 kHz written through the wave module, so a sample decodes to
exactly int16 / 32768 on both sides of a comparison."""

import sys
import wave

import numpy as np

RATE = 44100


def write(path, channels):
    data = np.stack(channels, axis=1) if len(channels) > 1 else channels[0][:, None]
    pcm = np.clip(np.round(data * 32767), -32768, 32767).astype('<i2')
    with wave.open(path, 'wb') as out:
        out.setnchannels(data.shape[1])
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(pcm.tobytes())


def harmonic(frequency, seconds, partials=6, level=0.5):
    t = np.arange(int(round(seconds * RATE))) / RATE
    tone = sum(np.sin(2 * np.pi * frequency * k * t) / k for k in range(1, partials + 1))
    return level * tone / np.max(np.abs(tone))


def with_edges(signal, attack=0.005, release=0.01):
    n = len(signal)
    ramp = np.ones(n)
    a, r = int(attack * RATE), int(release * RATE)
    ramp[:a] = np.linspace(0, 1, a)
    ramp[n - r:] = np.linspace(1, 0, r)
    return signal * ramp


def main(folder):
    rng = np.random.default_rng(7)
    write(folder + '/silence.wav', [np.zeros(RATE // 2)])
    write(folder + '/empty.wav', [np.zeros(0)])
    write(folder + '/noise.wav', [0.3 * rng.uniform(-1, 1, 1003)])
    write(folder + '/tone.wav', [with_edges(harmonic(220, 1.0))])
    t = np.arange(RATE) / RATE
    write(folder + '/stereo.wav', [0.4 * np.sin(2 * np.pi * 440 * t), 0.3 * np.sin(2 * np.pi * 660 * t + 0.5)])
    # A melody of harmonic tones, each 0.3 s with a short breath between them.
    melody = [220.0, 246.94, 261.63, 293.66, 329.63, 293.66, 261.63, 220.0]
    parts = []
    for f in melody:
        parts.append(with_edges(harmonic(f, 0.28)))
        parts.append(np.zeros(int(0.02 * RATE)))
    write(folder + '/melody.wav', [np.concatenate(parts)])
    # Plucked notes with silent gaps: starts at 0.25, 0.75, 1.3 and 1.8 s.
    gaps = np.zeros(int(2.3 * RATE))
    for start, f in [(0.25, 330.0), (0.75, 440.0), (1.3, 392.0), (1.8, 262.0)]:
        n = int(0.3 * RATE)
        decay = np.exp(-np.arange(n) / (0.08 * RATE))
        i = int(start * RATE)
        gaps[i:i + n] += with_edges(harmonic(f, 0.3) * decay, attack=0.002)
    write(folder + '/gaps.wav', [gaps])
    # Ten minutes of a slowly gliding harmonic tone, for the benchmarks only.
    if len(sys.argv) > 2 and sys.argv[2] == 'long':
        seconds = 600
        t = np.arange(seconds * RATE) / RATE
        f = 220 * 2 ** (np.sin(2 * np.pi * t / 20))
        phase = 2 * np.pi * np.cumsum(f) / RATE
        tone = sum(np.sin(k * phase) / k for k in range(1, 7)) * 0.3
        write(folder + '/long.wav', [tone.astype(np.float32)])
        write(folder + '/long-stereo.wav', [tone.astype(np.float32), 0.5 * tone.astype(np.float32)])


if __name__ == '__main__':
    main(sys.argv[1])
