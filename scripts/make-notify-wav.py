#!/usr/bin/env python3
"""Writes alarm/notify.wav: a soft rising three-note chime (A5, C#6, E6),
about 1.2 s, 16-bit mono 22050 Hz. Run from anywhere; the output path may be
given as the first argument."""
import math
import os
import struct
import sys
import wave

RATE = 22050
LENGTH = 1.2  # seconds
NOTES = [(0.00, 880.00), (0.22, 1108.73), (0.44, 1318.51)]  # (onset s, Hz)
DECAY = 0.28     # seconds for the level to fall to 1/e
ATTACK = 0.006   # a short rise avoids a click at each onset
PEAK = 0.45      # of full scale: soft, not shrill


def sample(t):
    total = 0.0
    for onset, freq in NOTES:
        dt = t - onset
        if dt < 0:
            continue
        env = math.exp(-dt / DECAY) * min(1.0, dt / ATTACK)
        # A faint octave partial gives the tone a bell-like colour.
        total += env * (math.sin(2 * math.pi * freq * dt) + 0.18 * math.sin(4 * math.pi * freq * dt))
    # Fade the tail to exact silence.
    tail = LENGTH - t
    if tail < 0.1:
        total *= max(0.0, tail / 0.1)
    return total


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "alarm", "notify.wav")
    count = int(RATE * LENGTH)
    raw = [sample(i / RATE) for i in range(count)]
    scale = PEAK / max(abs(v) for v in raw)
    frames = b"".join(struct.pack("<h", int(round(v * scale * 32767))) for v in raw)
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


if __name__ == "__main__":
    main()
