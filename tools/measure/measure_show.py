#!/usr/bin/env python3
# Measures a recording of a demo against its music: picture events on music onsets, still runs
# while the music plays, dark loud seconds, how much each bar sounds like an earlier one, and the
# loudness per second. Standard library only; ffmpeg decodes the video and the music.
"""Measures a demo recording against its music (see the figures in the output)."""
import argparse
import cmath
import json
import math
import operator
import subprocess
import sys
from array import array

FPS = 30
WIDTH, HEIGHT = 128, 72     # frames are compared small and grey, as a viewer's eye would
RATE = 44100                # music is measured mono (ffmpeg's down-mix) at this rate
FULL_SCALE = 32768.0
EVENT_JUMP = 8.0            # a picture event changes more than this (of 255) ...
EVENT_RATIO = 2.0           # ... and more than this many times the change before it
STILL = 0.5                 # a still frame changes less than this (of 255)
ONSET_WINDOW = 0.010        # energy is the RMS over windows of this many seconds
ONSET_SPAN = 5              # an onset rises within this many windows (50 ms) ...
ONSET_RISE = 6.0            # ... by more than this many dB over their minimum
ENERGY_FLOOR = -60.0        # dBFS; below it a window counts as silence, so hiss makes no onset
LOUD = -15.0                # dBFS over a second: loud
PLAYING = -40.0             # dBFS over a second: the music plays
DARK = 40.0                 # mean grey of a loud second that counts as dark
FFT_SIZE = 2048
SILENT_DB = -120.0          # stands for the dB of digital silence


def db(power):
    """dBFS of a mean square of 16-bit samples (a full-scale square wave is 0 dBFS)."""
    return max(SILENT_DB, 10.0 * math.log10(power / (FULL_SCALE * FULL_SCALE))) if power > 0 else SILENT_DB


def mean_square(samples, a, b):
    chunk = samples[a:b]
    return math.fsum(map(operator.mul, chunk, chunk)) / len(chunk) if chunk else 0.0


# ---------------------------------------------------------------------------------------------
# Picture
# ---------------------------------------------------------------------------------------------

def frames_of(video):
    """Per frame: mean absolute grey difference to the frame before (None for the first) and
    mean grey."""
    cmd = ["ffmpeg", "-v", "error", "-i", video, "-vf",
           "fps=%d,scale=%d:%d:flags=area,format=gray" % (FPS, WIDTH, HEIGHT), "-f", "rawvideo", "-"]
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE)
    size = WIDTH * HEIGHT
    diffs, lumas = [], []
    previous = None
    while True:
        data = proc.stdout.read(size)
        if len(data) < size:
            break
        lumas.append(sum(data) / size)
        diffs.append(None if previous is None else sum(map(abs, map(operator.sub, data, previous))) / size)
        previous = data
    if proc.wait() != 0:
        sys.exit("measure_show: ffmpeg could not decode " + video)
    return diffs, lumas


def events_of(diffs):
    """Frames that jump: well over EVENT_JUMP and over EVENT_RATIO times the change before."""
    events = []
    for f in range(1, len(diffs)):
        before = diffs[f - 1] or 0.0
        if diffs[f] > EVENT_JUMP and diffs[f] > EVENT_RATIO * before:
            events.append(f)
    return events


def longest(flags):
    """(length, first index) of the longest run of true flags; the earliest of equal runs."""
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


# ---------------------------------------------------------------------------------------------
# Music
# ---------------------------------------------------------------------------------------------

def samples_of(music):
    cmd = ["ffmpeg", "-v", "error", "-i", music, "-ac", "1", "-ar", str(RATE), "-f", "s16le", "-"]
    proc = subprocess.run(cmd, stdout=subprocess.PIPE)
    if proc.returncode != 0:
        sys.exit("measure_show: ffmpeg could not decode " + music)
    samples = array("h")
    samples.frombytes(proc.stdout[: len(proc.stdout) // 2 * 2])
    if sys.byteorder == "big":
        samples.byteswap()
    return samples


def seconds_of(samples):
    """dBFS of each whole second of the music."""
    return [db(mean_square(samples, s * RATE, (s + 1) * RATE)) for s in range(len(samples) // RATE)]


def onsets_of(samples):
    """Start sample of each onset: the first window whose energy is more than ONSET_RISE over
    its minimum in the ONSET_SPAN windows before; onsets closer than the span are one."""
    width = int(round(ONSET_WINDOW * RATE))
    levels = [max(ENERGY_FLOOR, db(mean_square(samples, a, a + width)))
              for a in range(0, len(samples) - width + 1, width)]
    onsets, last = [], None
    for i, level in enumerate(levels):
        # before the music starts is silence
        lowest = min(levels[max(0, i - ONSET_SPAN):i] + [ENERGY_FLOOR] * max(0, ONSET_SPAN - i))
        if level - lowest > ONSET_RISE and (last is None or i - last >= ONSET_SPAN):
            onsets.append(i * width)
            last = i
    return onsets


def fft_plan(n):
    bits = n.bit_length() - 1
    order = [int(format(i, "0%db" % bits)[::-1], 2) for i in range(n)]
    stages, size = [], 2
    while size <= n:
        stages.append((size, size // 2, [cmath.exp(-2j * math.pi * k / size) for k in range(size // 2)]))
        size *= 2
    return order, stages


def fft(values, plan):
    order, stages = plan
    a = [values[i] for i in order]
    n = len(a)
    for size, half, twiddles in stages:
        for start in range(0, n, size):
            for k in range(half):
                i = start + k
                t = a[i + half] * twiddles[k]
                a[i + half] = a[i] - t
                a[i] += t
    return a


def spectrum_of(samples, a, b, plan, window):
    """Mean magnitude spectrum (bins 1 .. N/2) of the Hann-windowed FFT_SIZE frames in [a, b);
    two real frames go through one complex transform."""
    n = FFT_SIZE
    starts = list(range(a, b - n + 1, n))
    total = [0.0] * (n // 2)
    for p in range(0, len(starts), 2):
        x = samples[starts[p]:starts[p] + n]
        y = samples[starts[p + 1]:starts[p + 1] + n] if p + 1 < len(starts) else [0] * n
        z = fft([complex(x[i] * window[i], y[i] * window[i]) for i in range(n)], plan)
        for k in range(1, n // 2 + 1):
            zk, zn = z[k], z[n - k].conjugate()
            total[k - 1] += abs(zk + zn) + abs(zk - zn)
    # each |.| above is twice a frame's magnitude; the scale cancels in the cosine anyway
    return [v / (2 * max(1, len(starts))) for v in total]


def cosine(u, v):
    nu = math.sqrt(math.fsum(x * x for x in u))
    nv = math.sqrt(math.fsum(x * x for x in v))
    return math.fsum(map(operator.mul, u, v)) / (nu * nv) if nu > 0 and nv > 0 else 0.0


def bars_of(samples, bar_seconds, loudness):
    """Per whole bar: its best cosine similarity to an earlier bar's spectrum (None for the
    first) and whether every second it covers is loud."""
    plan = fft_plan(FFT_SIZE)
    window = [0.5 - 0.5 * math.cos(2 * math.pi * i / FFT_SIZE) for i in range(FFT_SIZE)]
    count = int(len(samples) / (bar_seconds * RATE) + 1e-9)
    spectra, bars = [], []
    for b in range(count):
        a, e = int(round(b * bar_seconds * RATE)), int(round((b + 1) * bar_seconds * RATE))
        spectrum = spectrum_of(samples, a, e, plan, window)
        best = max((cosine(spectrum, s) for s in spectra), default=None)
        spectra.append(spectrum)
        covered = range(a // RATE, min(len(loudness), -(-e // RATE)))
        bars.append((best, len(covered) > 0 and all(loudness[s] > LOUD for s in covered)))
    return bars


def tempo_of(script):
    """bpm and beats per bar from a demo script's global keys, None where it sets none."""
    bpm = beats = None
    with open(script, encoding="latin-1") as f:
        for line in f:
            words = line.split()
            if line.startswith("["):
                break
            if len(words) >= 2 and words[0] == "bpm":
                bpm = float(words[1])
            elif len(words) >= 2 and words[0] == "beats_per_bar":
                beats = int(words[1])
    return bpm, beats


# ---------------------------------------------------------------------------------------------
# Figures
# ---------------------------------------------------------------------------------------------

def measure(video, music, bpm, beats, tempo_from):
    diffs, lumas = frames_of(video)
    n = len(diffs)
    if n < 2:
        sys.exit("measure_show: fewer than two frames in " + video)
    samples = samples_of(music)
    loudness = seconds_of(samples)
    if not loudness:
        sys.exit("measure_show: less than a second of music in " + music)

    onset_frames = {a * FPS // RATE for a in onsets_of(samples)}
    events = events_of(diffs)
    off = [f for f in events if f not in onset_frames]

    second = lambda f: f // FPS
    playing = [f > 0 and diffs[f] < STILL and second(f) < len(loudness) and loudness[second(f)] > PLAYING
               for f in range(n)]
    still = longest(playing)

    loud = []
    for s, level in enumerate(loudness):
        frames = lumas[s * FPS:(s + 1) * FPS]
        if level > LOUD and frames:
            loud.append((s, sum(frames) / len(frames)))
    darkest = min(loud, key=lambda sl: sl[1]) if loud else None

    bar_seconds = beats * 60.0 / bpm
    bars = bars_of(samples, bar_seconds, loudness)
    matched = [best for best, is_loud in bars if best is not None and is_loud]

    return {
        "frames": n,
        "fps": FPS,
        "video_seconds": n / FPS,
        "music_seconds": len(samples) / RATE,
        "onsets": len(onset_frames),
        "events": len(events),
        "events_on_onsets": len(events) - len(off),
        "share_on_onsets": (len(events) - len(off)) / len(events) if events else None,
        "events_off_onsets_s": [round(f / FPS, 3) for f in off],
        "longest_still_run": {"frames": still[0], "seconds": round(still[0] / FPS, 3),
                              "from_s": round(still[1] / FPS, 3) if still[0] else None},
        "loud_seconds": len(loud),
        "darkest_loud_second": {"second": darkest[0], "luma": round(darkest[1], 2)} if darkest else None,
        "dark_loud_seconds": [{"second": s, "luma": round(l, 2)} for s, l in loud if l < DARK],
        "bar_match": {"average": round(sum(matched) / len(matched), 4) if matched else None,
                      "loud_bars": len(matched), "bars": len(bars), "bar_seconds": round(bar_seconds, 4),
                      "bpm": bpm, "beats_per_bar": beats, "tempo_from": tempo_from,
                      "best_per_bar": [None if best is None else round(best, 4) for best, _ in bars]},
        "loudness_dbfs": [round(level, 1) for level in loudness],
    }


def print_figures(m):
    def seconds(values):
        return " ".join("%.2f" % v for v in values) if values else "none"

    print("frames               %d (%.2f s at %d fps), music %.2f s" % (m["frames"], m["video_seconds"], m["fps"], m["music_seconds"]))
    share = "%.1f %%" % (100.0 * m["share_on_onsets"]) if m["share_on_onsets"] is not None else "-"
    print("picture events       %d, %d on an onset (%s); music onsets %d" % (m["events"], m["events_on_onsets"], share, m["onsets"]))
    print("  off onsets at s    " + seconds(m["events_off_onsets_s"]))
    run = m["longest_still_run"]
    where = "from %.2f s" % run["from_s"] if run["frames"] else ""
    print("longest still run    %d frames (%.2f s) %s, music playing" % (run["frames"], run["seconds"], where))
    dark = m["darkest_loud_second"]
    if dark:
        print("darkest loud second  %d s, mean luma %.1f (%d loud seconds)" % (dark["second"], dark["luma"], m["loud_seconds"]))
    else:
        print("darkest loud second  none (no loud second)")
    dark = ["%d s (%.1f)" % (d["second"], d["luma"]) for d in m["dark_loud_seconds"]]
    print("loud, luma < %-7g %s" % (DARK, " ".join(dark[:8]) or "none"))
    for i in range(8, len(dark), 8):
        print(" " * 21 + " ".join(dark[i:i + 8]))
    bars = m["bar_match"]
    average = "%.3f" % bars["average"] if bars["average"] is not None else "-"
    print("bars' best match     %s average cosine over %d loud bars of %d (%.2f s bars: %g bpm, %d beats, %s)"
          % (average, bars["loud_bars"], bars["bars"], bars["bar_seconds"], bars["bpm"], bars["beats_per_bar"], bars["tempo_from"]))
    print("loudness dBFS per second (RMS of the mono mix; loud > %g, playing > %g)" % (LOUD, PLAYING))
    levels = m["loudness_dbfs"]
    for s in range(0, len(levels), 10):
        print("  %3d s %s" % (s, " ".join("%6.1f" % v for v in levels[s:s + 10])))


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("video", help="the recording (anything ffmpeg reads), measured at %d fps" % FPS)
    ap.add_argument("music", help="the music the recording plays to, from its first frame")
    ap.add_argument("--script", help="the demo's script: bpm and beats_per_bar cut the music into bars")
    ap.add_argument("--bpm", type=float, help="tempo (over the script's; 120 without either)")
    ap.add_argument("--beats", type=int, help="beats per bar (over the script's; 4 without either)")
    ap.add_argument("--json", action="store_true", help="print the figures as JSON")
    a = ap.parse_args()

    bpm, beats = tempo_of(a.script) if a.script else (None, None)
    tempo_from = "script" if bpm or beats else "default"
    if a.bpm or a.beats:
        tempo_from = "options"
    bpm, beats = a.bpm or bpm or 120.0, a.beats or beats or 4
    if not (bpm > 0 and beats > 0):
        sys.exit("measure_show: bpm and beats per bar must be positive")

    m = measure(a.video, a.music, bpm, beats, tempo_from)
    if a.json:
        json.dump(m, sys.stdout, indent=1)
        print()
    else:
        print_figures(m)


if __name__ == "__main__":
    main()
