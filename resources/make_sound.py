#!/usr/bin/env python3
"""Writes the new-message chime: two soft bell tones, a fifth apart, rising.

    resources/make_sound.py [out.wav]   (default: resources/sounds/message.wav)

16-bit mono PCM at 22050 Hz, about 0.3 s. The output depends on nothing but
this script, so running it again gives the same bytes.
"""
import math
import os
import struct
import sys
import wave

RATE = 22050
LENGTH = 0.30  # seconds
PEAK = 0.45    # of full scale: a notice, not an alarm


def bell(t, start, frequency, decay):
    """One struck tone: a 4 ms attack, then an exponential fade, with a
    quiet octave and twelfth above for a bell-like colour."""
    t -= start
    if t < 0:
        return 0.0
    attack = min(1.0, t / 0.004)
    envelope = attack * math.exp(-t / decay)
    w = 2 * math.pi * frequency * t
    return envelope * (math.sin(w) + 0.25 * math.sin(2 * w) + 0.08 * math.sin(3 * w))


def sample(i):
    t = i / RATE
    value = 0.55 * bell(t, 0.000, 783.99, 0.060)   # G5
    value += 0.60 * bell(t, 0.095, 1174.66, 0.075)  # D6
    # Fade the last 20 ms to zero so the end never clicks.
    tail = LENGTH - t
    if tail < 0.020:
        value *= max(0.0, tail / 0.020)
    return value


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "sounds", "message.wav")
    count = int(RATE * LENGTH)
    values = [sample(i) for i in range(count)]
    scale = PEAK / max(abs(v) for v in values)
    frames = b"".join(struct.pack("<h", round(v * scale * 32767)) for v in values)
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with wave.open(out, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(frames)


if __name__ == "__main__":
    main()
