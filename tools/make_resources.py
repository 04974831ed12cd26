#!/usr/bin/env python3
"""Makes Kalvo's own generated content.

    make_resources.py factory <folder>   writes the KalvoResources folder
    make_resources.py embedded <folder>  writes the images built into the executable

Each kind of factory content is one function registered in FACTORY_KINDS;
add a function there to ship a new sub-folder.
"""

import math
import os
import random
import struct
import sys
import wave
import zlib

SAMPLE_RATE = 44100


# ---------------------------------------------------------------------------
# Waves

def _write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(SAMPLE_RATE)
        frames = bytearray()
        for s in samples:
            frames += struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32000))
        w.writeframes(bytes(frames))


def _tone(shape, freq, seconds, decay_per_second=0.0):
    n = int(SAMPLE_RATE * seconds)
    rng = random.Random(1)
    out = []
    for i in range(n):
        t = i / SAMPLE_RATE
        phase = (freq * t) % 1.0
        if shape == "sine":
            v = math.sin(2 * math.pi * phase)
        elif shape == "saw":
            v = 2.0 * phase - 1.0
        elif shape == "square":
            v = 1.0 if phase < 0.5 else -1.0
        elif shape == "triangle":
            v = 4.0 * abs(phase - 0.5) - 1.0
        else:
            v = rng.uniform(-1.0, 1.0)
        envelope = math.exp(-decay_per_second * t) * min(1.0, t * 200.0, (seconds - t) * 200.0)
        out.append(0.5 * v * envelope)
    return out


WAVES = [
    ("01", "sine", 220.0, 0.0),      # the probe file: the folder is factory content when it exists
    ("02", "saw", 110.0, 1.5),
    ("03", "square", 165.0, 2.0),
    ("04", "triangle", 330.0, 1.0),
    ("05", "noise", 0.0, 8.0),
]


def make_waves(folder):
    for name, shape, freq, decay in WAVES:
        _write_wav(os.path.join(folder, name + ".wav"), _tone(shape, freq, 1.0, decay))


# ---------------------------------------------------------------------------
# The drum sampler's factory kit: short synthetic hits, one file per sound.

def _drum(seconds, pitch_start, pitch_end, sweep, noise, decay, seed):
    n = int(SAMPLE_RATE * seconds)
    rng = random.Random(seed)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / SAMPLE_RATE
        freq = pitch_end + (pitch_start - pitch_end) * math.exp(-t / sweep) if sweep > 0 else pitch_end
        phase += freq / SAMPLE_RATE
        tone = math.sin(2 * math.pi * phase)
        v = (1.0 - noise) * tone + noise * rng.uniform(-1.0, 1.0)
        envelope = math.exp(-t / decay) * min(1.0, t * 2000.0)
        out.append(0.8 * v * envelope)
    return out


DRUMS = [
    ("Kick", 0.5, 180.0, 55.0, 0.03, 0.0, 0.15),
    ("Snare", 0.35, 240.0, 180.0, 0.02, 0.6, 0.08),
    ("Closed_HH", 0.12, 0.0, 0.0, 0.0, 1.0, 0.02),
    ("Open_HH", 0.5, 0.0, 0.0, 0.0, 1.0, 0.15),
    ("Clap", 0.3, 0.0, 0.0, 0.0, 1.0, 0.06),
    ("Low_Tom", 0.5, 160.0, 95.0, 0.05, 0.05, 0.15),
    ("Crash", 1.5, 0.0, 0.0, 0.0, 1.0, 0.5),
    ("Ride", 1.0, 600.0, 600.0, 0.0, 0.7, 0.35),
]


def make_marzel_drums(folder):
    for seed, (name, seconds, start, end, sweep, noise, decay) in enumerate(DRUMS):
        _write_wav(os.path.join(folder, name + ".wav"), _drum(seconds, start, end, sweep, noise, decay, seed + 1))


FACTORY_KINDS = {
    "waves": make_waves,
    "marzel_drums": make_marzel_drums,
}


# ---------------------------------------------------------------------------
# Images

def _write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows += bytes(pixel(x, y))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def _disc_image(colour_a, colour_b, rings):
    def pixel(x, y):
        cx, cy = x - 63.5, y - 63.5
        r = math.hypot(cx, cy) / 64.0
        if r > 1.0:
            return (0, 0, 0, 0)
        t = 0.5 + 0.5 * math.cos(r * rings * math.pi + math.atan2(cy, cx))
        return tuple(int(a + (b - a) * t) for a, b in zip(colour_a, colour_b)) + (255,)
    return pixel


IMAGES = [
    ("app_icon.png", (40, 44, 70), (120, 200, 255), 3),
    ("tabora.png", (30, 60, 90), (90, 220, 200), 5),
    ("dromko.png", (80, 30, 30), (250, 150, 60), 2),
    ("quadrel.png", (40, 70, 40), (180, 240, 120), 4),
    ("marzel.png", (70, 50, 20), (250, 210, 90), 6),
    ("lirune.png", (60, 30, 80), (230, 140, 250), 3),
]


def make_embedded(folder):
    for file_name, a, b, rings in IMAGES:
        _write_png(os.path.join(folder, file_name), 128, 128, _disc_image(a, b, rings))


# ---------------------------------------------------------------------------

def main(argv):
    if len(argv) != 3 or argv[1] not in ("factory", "embedded"):
        sys.stderr.write(__doc__)
        return 2

    out = argv[2]
    os.makedirs(out, exist_ok=True)
    if argv[1] == "embedded":
        make_embedded(out)
        return 0

    for kind, make in FACTORY_KINDS.items():
        folder = os.path.join(out, kind)
        os.makedirs(folder, exist_ok=True)
        make(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
