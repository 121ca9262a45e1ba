#!/usr/bin/env python3
"""Voices the dialogues of content/text/dialogues_en.txt with espeak-ng into content/Dialogues/<clip>.wav.

Each subtitle line is spoken at its start time, slow and low, over the crackle of an old record; the clip ends
a few seconds after the last line. Needs espeak-ng (apt-get install espeak-ng); only authors run this, the
game reads the committed files.
    scripts/voice_dialogues.py [--content content]
"""
import argparse
import array
import os
import random
import subprocess
import sys
import tempfile
import wave

RATE = 16000
TAIL = 3.0


def read_dialogues(text):
    # The same reading as the game's: entries between line breaks and tabs, fixed-width labels.
    out = []
    for piece in text.split(":dialog"):
        e = [x for x in piece.replace("\r", "\n").replace("\t", "\n").split("\n") if x]
        if len(e) < 2 or len(e[0]) <= 4:
            continue
        lines = []
        for i in range(3, len(e) - 2, 3):
            try:
                lines.append((int(e[i + 1][8:]), e[i + 2][6:]))
            except ValueError:
                pass
        out.append((e[0][4:], e[1][11:], lines))
    return out


def speak(text, path):
    subprocess.run(["espeak-ng", "-v", "en-gb", "-s", "118", "-p", "28", "-a", "160", "-w", path, text], check=True)
    with wave.open(path) as w:
        rate, frames = w.getframerate(), w.readframes(w.getnframes())
    samples = array.array("h", frames)
    # espeak speaks at 22050 Hz: resample linearly to the clip's rate.
    n = int(len(samples) * RATE / rate)
    return [samples[min(len(samples) - 1, int(i * rate / RATE))] / 32768.0 for i in range(n)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--content", default=os.path.join(os.path.dirname(__file__), "..", "content"))
    args = ap.parse_args()
    with open(os.path.join(args.content, "text", "dialogues_en.txt"), encoding="utf-8") as f:
        dialogues = read_dialogues(f.read())
    rng = random.Random(7)
    with tempfile.TemporaryDirectory() as tmp:
        for ident, audio, lines in dialogues:
            spoken = [(start, speak(line, os.path.join(tmp, "line.wav"))) for start, line in lines]
            length = max((start + len(s) / RATE for start, s in spoken), default=0) + TAIL
            mix = [0.0] * int(length * RATE)
            for start, s in spoken:
                at = int(start * RATE)
                for i, v in enumerate(s):
                    mix[at + i] += 0.8 * v
            # The record: a faint hiss and sparse clicks.
            for i in range(len(mix)):
                mix[i] += rng.gauss(0, 0.006)
                if rng.random() < 0.0004:
                    mix[i] += rng.choice((-1, 1)) * rng.uniform(0.05, 0.2)
            pcm = array.array("h", (max(-32767, min(32767, int(v * 32767))) for v in mix))
            out = os.path.join(args.content, "Dialogues", audio)
            with wave.open(out, "wb") as w:
                w.setnchannels(1)
                w.setsampwidth(2)
                w.setframerate(RATE)
                w.writeframes(pcm.tobytes())
            print(f"{ident}: {out} ({length:.1f} s)")


if __name__ == "__main__":
    sys.exit(main())
