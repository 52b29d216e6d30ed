#!/usr/bin/env python3
"""The A/V/D block statistics of an AVV-711 recording written with numpy, as the reference of
bench/recorder_bench: the same algorithm (tachometer RPM with extra-pulse rejection and interval
consistency, blocks every `step` frames, raw statistics, frequency-domain conversion to
acceleration, velocity and displacement) over the same file.

    avd_statistics_reference.py FILE BLOCK_FRAMES STEP_FRAMES [INTEGRATION_FLOOR]

Prints one JSON line: {"seconds": …, "rows": …, "firstRow": {…}} (the statistics of row 0, to
check the two implementations against each other).
"""
import json
import struct
import sys
import time

import numpy as np


def probe(path):
    with open(path, "rb") as f:
        head = f.read(12)
        if head[:4] != b"RIFF" or head[8:12] != b"WAVE":
            raise SystemExit("not a RIFF/WAVE file")
        riff_end = struct.unpack("<I", head[4:8])[0] + 8
        pos, fmt, koh, data = 12, None, None, None
        while pos + 8 <= riff_end:
            f.seek(pos)
            cid, size = struct.unpack("<4sI", f.read(8))
            if cid == b"fmt ":
                fmt = struct.unpack("<HHIIHH", f.read(16))
            elif cid == b"koh_":
                koh = f.read(size)
            elif cid == b"data" and data is None:
                data = (pos + 8, size)
            pos += 8 + size + (size & 1)
    channels, rate = fmt[1], fmt[2]
    options, version = struct.unpack("<HB", koh[:3])
    tacho = bool(options & 1)
    dc = channels - (1 if tacho else 0)
    hp, lp, modes = struct.unpack("<HHH", koh[4:10])
    exact = struct.unpack("<f", koh[12:16])[0]
    frac_hp = struct.unpack("<f", koh[20:24])[0] if version >= 0x44 else 0.0
    fs = float(exact) if version >= 0x43 and np.isfinite(exact) and exact > 0 else float(rate)
    if version >= 0x44 and np.isfinite(frac_hp) and frac_hp > 0:
        hp = float(frac_hp)
    codes = [(modes >> (4 * i)) & 15 for i in range(dc)]
    return dict(channels=channels, dc=dc, tacho=tacho, fs=fs, hp=float(hp), lp=float(lp), codes=codes,
                offset=data[0], frames=data[1] // (4 * channels))


def reject_extra(c):
    kept = []
    m = len(c)
    for n in range(m):
        if len(kept) >= 2 and n + 2 < m:
            p = kept[-1] - kept[-2]
            nx = c[n + 2] - c[n + 1]
            before = c[n] - kept[-1]
            after = c[n + 1] - c[n]
            span = before + after
            mean = (p + nx) / 2
            if (p > 0 and nx > 0 and after > 0 and before > 0 and abs(p - nx) <= 0.25 * nx and span > 0 and mean > 0
                    and abs(span - mean) <= 0.25 * mean and abs(span - p) <= 0.25 * p and abs(span - nx) <= 0.25 * nx
                    and min(before, after) < 0.55 * mean and max(before, after) < 0.98 * mean):
                continue
        kept.append(c[n])
    return kept


def rpm_intervals(data, info, ppr):
    fs = info["fs"]
    t = np.asarray(data[:, info["channels"] - 1])
    idx = np.nonzero(np.isfinite(t) & (t > 0.5))[0]
    cand = np.sort((t[idx].astype(np.float64) + -0.8) * 10.0 + idx)
    kept = reject_extra(cand.tolist())
    g = np.diff(np.asarray(kept))
    out = []
    for i in range(len(g)):
        nb = [g[j] for j in range(max(0, i - 3), min(len(g), i + 4)) if j != i and g[j] > 0 and np.isfinite(g[j])]
        consistent = True
        if len(nb) >= 2:
            nb.sort()
            best_s, best_len = 0, 1
            for s in range(len(nb)):
                for e in range(s, len(nb)):
                    if nb[e] <= 1.25 * nb[s] and e - s + 1 > best_len:
                        best_s, best_len = s, e - s + 1
            if best_len >= 2 and 2 * best_len > len(nb):
                mean = sum(nb[best_s:best_s + best_len]) / best_len
                consistent = 0.55 * mean <= g[i] <= 1.8 * mean
        rpm = 60 * fs / (g[i] * ppr) if g[i] != 0 else float("inf")
        if g[i] > 0 and consistent and np.isfinite(rpm):
            mid = (kept[i] + kept[i + 1]) / (2 * fs)
            h = 30 / (rpm * ppr)
            out.append((mid - h, mid + h, rpm))
    return out


def stats(x):
    n = x.shape[0]
    s = x.sum(axis=0)
    ss = (x * x).sum(axis=0)
    peak = np.abs(x).max(axis=0)
    mean = s / n
    msq = ss / n
    rms = np.sqrt(msq)
    d = x - mean
    d2 = d * d
    var = d2.sum(axis=0) / n
    m4 = (d2 * d2).sum(axis=0) / n
    with np.errstate(divide="ignore", invalid="ignore"):
        crest = np.where(msq > 0, peak / rms, np.nan)
        kurt = np.where(var > 0, m4 / (var * var), np.nan)
    return np.stack([rms, peak, crest, kurt], axis=1)


def main():
    path, b, s = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    floor = float(sys.argv[4]) if len(sys.argv) > 4 else 0.0
    t_start = time.perf_counter()
    info = probe(path)
    fs, dc, frames = info["fs"], info["dc"], info["frames"]
    data = np.memmap(path, dtype="<f4", mode="r", offset=info["offset"], shape=(frames, info["channels"]))
    intervals = rpm_intervals(data, info, 1) if info["tacho"] else []
    low_cut = max(floor, info["hp"])
    high_cut = info["lp"]
    n = b
    df = fs / n
    i = np.arange(n)
    f = np.where(i > n // 2, (i - n) * df, i * df)
    high = (high_cut if 0 < high_cut < fs / 2 else fs / 2) + 1e-10 * df
    scale = [1.0, 0.001, 0.000001]
    with np.errstate(divide="ignore", invalid="ignore"):  # bin 0 (f = 0) is masked out
        w = 2 * np.pi * f
        kernels = {2: -1 / (w * w) + 0j, 1: -1j / w, -1: 1j * w, -2: -(w * w) + 0j}
    masks = {}
    for order in kernels:
        keep = np.abs(f) <= high
        if order > 0:
            keep &= np.abs(f) >= max(df, low_cut)
        if n % 2 == 0 and order in (1, -1):
            keep[n // 2] = False
        keep[0] = False
        masks[order] = keep
    blocks = (frames - b + s - 1) // s + 1
    rows = []
    cursor = 0
    codes = info["codes"]
    for j in range(blocks):
        start = min(j * s, frames - b)
        x = np.asarray(data[start:start + b, :dc], dtype=np.float64)
        t0, t1 = start / fs, (start + b) / fs
        while cursor < len(intervals) and t0 >= intervals[cursor][1]:
            cursor += 1
        covered = weighted = 0.0
        k = cursor
        while k < len(intervals) and intervals[k][0] < t1:
            ov = max(min(intervals[k][1], t1) - max(intervals[k][0], t0), 0.0)
            covered += ov
            weighted += ov * intervals[k][2]
            k += 1
        coverage = min(max(covered / (t1 - t0), 0.0), 1.0)
        rpm = weighted / covered if covered > 0 and coverage >= 0.5 else None
        finite = np.isfinite(x).all(axis=0)
        raw = stats(x)
        raw[~finite] = np.nan
        avd = np.full((3, dc, 4), np.nan)
        spectrum = np.fft.fft(x - x.mean(axis=0), axis=0)
        for c in range(dc):
            code = codes[c]
            if code > 2 or not finite[c]:
                continue
            for target in range(3):
                if target == code:
                    avd[target, c] = raw[c]
                    continue
                order = target - code
                h = np.where(masks[order], kernels[order], 0) * (scale[code] / scale[target])
                y = np.fft.ifft(spectrum[:, c] * h).real
                avd[target, c] = stats(y[:, None])[0]
        rows.append((start, rpm, coverage, raw, avd))
    seconds = time.perf_counter() - t_start
    start, rpm, coverage, raw, avd = rows[0]
    first = {"startFrame": start, "rpm": rpm, "rpmCoverage": coverage, "channels": raw.tolist(),
             "a": avd[0].tolist(), "v": avd[1].tolist(), "d": avd[2].tolist()}
    print(json.dumps({"seconds": seconds, "rows": len(rows), "firstRow": first}))


if __name__ == "__main__":
    main()
