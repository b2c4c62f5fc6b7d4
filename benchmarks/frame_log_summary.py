#!/usr/bin/env python3
"""Summarises a player frame log (PLAYER_FRAME_LOG): frames shown, frame times, start-up, first frames,
and the device's counters per frame (draws, program changes, state applications, bytes uploaded, refused
calls) where the log has them.

usage: frame_log_summary.py LOG [rasteriser-threads-label]
"""
import os
import sys


def percentile(values, p):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    k = min(len(ordered) - 1, max(0, int(round(p / 100.0 * (len(ordered) - 1)))))
    return ordered[k]


def line(name, values):
    return "%-22s p50 %7.2f  p90 %7.2f  p99 %7.2f  max %7.2f ms" % (
        name, percentile(values, 50), percentile(values, 90), percentile(values, 99), max(values))


def counts(name, values):
    return "%-22s p50 %7d  p90 %7d  p99 %7d  max %7d" % (
        name, percentile(values, 50), percentile(values, 90), percentile(values, 99), max(values))


def main():
    frames = []
    device = []  # per frame: draws, program changes, state applications, bytes uploaded, refused
    summary = {}
    ending = None
    last_refusal = None
    with open(sys.argv[1]) as log:
        for text in log:
            parts = text.split()
            if not parts or parts[0].startswith("#"):
                continue
            if parts[0] == "frame":
                frames.append(tuple(float(x) for x in parts[2:7]))
                if len(parts) >= 12:
                    device.append(tuple(int(x) for x in parts[7:12]))
            elif parts[0] == "last_refusal":
                last_refusal = text.split(None, 1)[1].strip()
            elif parts[0] == "exit":
                ending = (float(parts[2]), float(parts[4]))
            elif parts[0] == "summary":
                summary = {parts[i]: int(parts[i + 1]) for i in range(1, len(parts) - 1, 2)}
    threads = sys.argv[2] if len(sys.argv) > 2 else "default"
    starts = [f[0] for f in frames]
    walk = [f[2] for f in frames]
    finish = [f[3] for f in frames]
    present = [f[4] for f in frames]
    cost = [f[2] + f[3] + f[4] for f in frames]
    gaps = [b - a for a, b in zip(starts, starts[1:])]
    print("cores %d, rasteriser threads %s" % (os.cpu_count(), threads))
    # Presents of the main loop (start-up's are not counted); every present not shown was dropped.
    dropped = summary.get("presented", 0) - summary.get("shown", 0)
    print("frames run %d, shown %d of 4738 (dropped by the presenter %d)" % (len(frames), len(frames) - dropped,
                                                                            dropped))
    print(line("frame (main thread)", cost))
    print(line("walk", walk))
    print(line("finish (end of scene)", finish))
    print(line("present (main thread)", present))
    print(line("start to start", gaps))
    print("late frames (start to start > 17.5 ms): %d" % sum(1 for g in gaps if g > 17.5))
    # The main loop is at most one frame ahead of the renderer, so a picture stays on the screen about as
    # long as the gap between two frame starts; the gap after the first frame, which pays for what start-up
    # left to it, is not counted.
    later = gaps[1:]
    if later:
        longest = max(range(len(later)), key=lambda i: later[i])
        print("longest hold after the first frame (start to start): %.1f ms, from demo frame %d; "
              "gaps over two frame periods (33.3 ms): %d" % (later[longest], frames[longest + 1][1],
                                                              sum(1 for g in later if g > 2 * 1000.0 / 60)))
    if frames:
        print("start-up (dialog answer to end of first frame): %.0f ms" % (starts[0] + cost[0]))
        first = cost[:10]
        median = percentile(first, 50)
        print("first ten frames (ms): " + " ".join("%.2f" % c for c in first) +
              "  (median %.2f, max/median %.2f)" % (median, max(first) / median if median else 0))
    if device and len(device) == len(frames):
        print(counts("draws per frame", [d[0] for d in device]))
        print(counts("program changes", [d[1] for d in device]))
        print(counts("state applications", [d[2] for d in device]))
        print(counts("bytes uploaded", [d[3] for d in device]))
        refused = [d[4] for d in device]
        print("refused calls: %d in %d frames" % (sum(refused), sum(1 for r in refused if r)) +
              ("" if last_refusal is None else " (last: %s)" % last_refusal))
    if ending is not None:
        print("end: window hidden %.1f ms after the main loop ended" % (ending[1] - ending[0]) +
              ("" if not frames else ", %.1f ms after the last frame's start" % (ending[1] - starts[-1])))


main()
