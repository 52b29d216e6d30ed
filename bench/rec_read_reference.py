#!/usr/bin/env python3
"""The reference of bench/rec_read_bench: a REC file's samples read with numpy.fromfile and
reduced to the same min-max envelope of at most 20000 points (the earliest sample wins ties), as a
whole process (the reader also takes the RMS; the reference does not).

    rec_read_reference.py FILE FIRST_VALUES BLOCK_VALUES STRIDE_BYTES BLOCKS STEP

The samples are BLOCKS runs of BLOCK_VALUES float32 values, run k from FIRST_VALUES + k·STRIDE
bytes. Prints the number of points, to check the run did the work.
"""
import sys

import numpy as np

MAX_POINTS = 20000


def envelope(samples, step):
    n = samples.size
    width = -(-n // (MAX_POINTS // 2))
    full = n // width
    table = samples[: full * width].reshape(full, width)
    lo = np.argmin(table, axis=1)
    hi = np.argmax(table, axis=1)
    if full * width < n:
        rest = samples[full * width:]
        lo = np.append(lo, np.argmin(rest))
        hi = np.append(hi, np.argmax(rest))
    base = np.arange(lo.size) * width
    first = base + np.minimum(lo, hi)
    second = base + np.maximum(lo, hi)
    index = np.stack([first, second], axis=1)
    keep = np.ones(index.shape, dtype=bool)
    keep[:, 1] = second != first
    index = index[keep]
    return index.astype(np.float64) * step, samples[index].astype(np.float64)


def main():
    path = sys.argv[1]
    first, per_block, stride, blocks = (int(a) for a in sys.argv[2:6])
    step = float(sys.argv[6])
    data = np.fromfile(path, dtype="<f4")
    start, row = first // 4, stride // 4
    samples = np.concatenate([data[start + k * row: start + k * row + per_block] for k in range(blocks)])
    x, y = envelope(samples, step)
    print(x.size, y.size)


if __name__ == "__main__":
    main()
