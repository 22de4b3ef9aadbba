#!/usr/bin/env python3
# Watches a recording of a demo against its music and prints what holds a viewer back: still
# stretches, dark stretches over loud music, the busiest two seconds, and picture events on onsets.
# Standard library only; ffmpeg decodes the video and the music.
import argparse
import array
import math
import subprocess
import sys

SIDE = 128          # frames are compared at 128 x 128 grey
RATE = 11025        # music is measured mono at this rate


def frames_of(video, fps):
    """Mean absolute grey difference to the previous frame and mean grey, per frame."""
    cmd = ["ffmpeg", "-v", "error", "-i", video, "-vf", "fps=%d,scale=%d:%d:flags=area" % (fps, SIDE, SIDE),
           "-pix_fmt", "gray", "-f", "rawvideo", "-"]
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE)
    size = SIDE * SIDE
    diffs, lumas = [], []
    previous = None
    while True:
        data = proc.stdout.read(size)
        if len(data) < size:
            break
        lumas.append(sum(data) / size)
        if previous is None:
            diffs.append(0.0)
        else:
            diffs.append(sum(abs(a - b) for a, b in zip(data, previous)) / size)
        previous = data
    proc.wait()
    return diffs, lumas


def music_of(music, fps, count):
    """Loudness (RMS over the second around each video frame, 0..1) and onset frames: sudden
    rises of the energy in the whole signal (kicks, bass) or in its first difference (hats,
    plucks)."""
    cmd = ["ffmpeg", "-v", "error", "-i", music, "-ac", "1", "-ar", str(RATE), "-f", "s16le", "-"]
    raw = subprocess.run(cmd, stdout=subprocess.PIPE, check=True).stdout
    samples = array.array("h")
    samples.frombytes(raw[: len(raw) // 2 * 2])
    if sys.byteorder == "big":
        samples.byteswap()
    per = RATE / fps
    power, body, sharp = [], [], []
    for f in range(count):
        a, b = int(f * per), int((f + 1) * per)
        chunk = samples[a:b]
        if len(chunk) < 2:
            power.append(0.0)
            body.append(0.0)
            sharp.append(0.0)
            continue
        energy = sum(s * s for s in chunk) / len(chunk)
        power.append(energy)
        body.append(10.0 * math.log10(energy + 1.0))
        sharp.append(10.0 * math.log10(sum((chunk[i] - chunk[i - 1]) ** 2 for i in range(1, len(chunk))) / len(chunk) + 1.0))
    # the kick ducks everything else: loudness is taken over a second, not a frame
    loud = []
    for f in range(count):
        window = power[max(0, f - fps // 2):f + fps // 2 + 1]
        loud.append(math.sqrt(sum(window) / len(window)) / 32768.0)
    onsets = []
    for f in range(1, count):
        rise = max(level[f] - max(level[max(0, f - 3):f]) for level in (body, sharp))
        if rise > 3.0 and body[f] > 50.0 and (not onsets or f - onsets[-1] >= 4):
            onsets.append(f)
    return loud, onsets


def longest(flags):
    """(length, first index) of the longest run of true flags."""
    best, start, run = (0, 0), 0, 0
    for i, on in enumerate(flags):
        if on:
            if run == 0:
                start = i
            run += 1
            if run > best[0]:
                best = (run, start)
        else:
            run = 0
    return best


def median(values):
    s = sorted(values)
    n = len(s)
    return s[n // 2] if n % 2 else 0.5 * (s[n // 2 - 1] + s[n // 2])


def events_of(diffs, fps):
    """Frames where the picture jumps: a difference well above the half second around it."""
    half = fps // 2
    events = []
    for f in range(1, len(diffs)):
        around = diffs[max(1, f - half):f] + diffs[f + 1:f + 1 + half]
        base = median(around) if around else 0.0
        if diffs[f] >= 4.0 and diffs[f] >= 2.5 * base + 1.0:
            if not events or f - events[-1] > 2:
                events.append(f)
    return events


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("video", help="the recording (anything ffmpeg reads)")
    ap.add_argument("music", help="the music the recording plays to")
    ap.add_argument("--fps", type=int, default=30)
    ap.add_argument("--still", type=float, default=0.5, help="mean grey change that counts as barely changing")
    ap.add_argument("--black", type=float, default=8.0, help="mean grey (of 255) that counts as near black")
    ap.add_argument("--loud", type=float, default=0.5, help="loud: RMS over a second above this share of the track's 90th percentile")
    a = ap.parse_args()

    diffs, lumas = frames_of(a.video, a.fps)
    n = len(diffs)
    if n < 2 * a.fps:
        sys.exit("measure_show: fewer than two seconds of frames in " + a.video)
    loud, onsets = music_of(a.music, a.fps, n)
    p90 = sorted(loud)[int(0.9 * (n - 1))]

    still = longest([f > 0 and d < a.still for f, d in enumerate(diffs)])
    dark = longest([lumas[f] < a.black and loud[f] >= a.loud * p90 for f in range(n)])
    window = 2 * a.fps
    busiest = max((median(diffs[f:f + window]), f) for f in range(1, n - window + 1))
    events = events_of(diffs, a.fps)
    onset_set = set(onsets)
    hits = [f for f in events if f in onset_set]

    t = lambda f: f / a.fps
    print("frames                      %d (%.1f s at %d fps)" % (n, t(n), a.fps))
    print("longest still run           %d frames (%.2f s) from %.2f s" % (still[0], t(still[0]), t(still[1])))
    print("longest dark run, loud      %d frames (%.2f s) from %.2f s" % (dark[0], t(dark[0]), t(dark[1])))
    print("largest 2 s median change   %.2f of 255 from %.2f s" % (busiest[0], t(busiest[1])))
    print("music onsets                %d" % len(onsets))
    print("picture events              %d" % len(events))
    print("events on an onset          %d (same frame)" % len(hits))
    print("  at " + " ".join("%.2f" % t(f) for f in hits))


if __name__ == "__main__":
    main()
