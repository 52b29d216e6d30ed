#!/usr/bin/env python3
"""The block spectra of every data channel of an AVV-711 recording with scipy, as the reference of
bench/asa_bench: the data channels read as f64, scipy.signal.stft with the periodic Hann window
over the same blocks (BLOCK_FRAMES long, every STEP_FRAMES frames, no padding at either end), and
the amplitude of every bin. Needs python3-scipy (scripts/setup.sh --bench).

    asa_stft_reference.py FILE BLOCK_FRAMES STEP_FRAMES

Prints one JSON line: {"seconds": …, "blocks": …, "bins": …} (the computation alone, without
Python's start and imports).
"""
import json
import os
import sys
import time

import numpy as np
from scipy import signal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from avd_statistics_reference import probe  # noqa: E402


def main():
    path, n, step = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    t_start = time.perf_counter()
    info = probe(path)
    data = np.memmap(path, dtype="<f4", mode="r", offset=info["offset"], shape=(info["frames"], info["channels"]))
    x = np.asarray(data[:, :info["dc"]], dtype=np.float64)
    _, _, z = signal.stft(x, fs=info["fs"], window="hann", nperseg=n, noverlap=n - step, detrend=False,
                          boundary=None, padded=False, axis=0)
    amplitudes = np.abs(z)
    seconds = time.perf_counter() - t_start
    print(json.dumps({"seconds": seconds, "blocks": int(amplitudes.shape[-1]), "bins": int(amplitudes.shape[0])}))


if __name__ == "__main__":
    main()
