// Work asked for any number of times between two frames, done once at the next animation frame
// (a chart drawn once a frame however many pieces of its data came in since the last one), or
// spaced after the last time it was done by a multiple of what that took (a chart whose drawing
// is costly, drawn at most so often while its data streams in, so that the rest of the page's
// work goes on between the drawings).

export interface FrameBatch {
  /** Asks for the work at the next frame; further asks before it change nothing. */
  request: () => void;
  /**
   * Asks for the work at the first frame `times` times as long as the work last took after it
   * ended, but at least `least` and at most `most` ms after; unless it is asked for sooner.
   */
  request_spaced: (times: number, least: number, most: number) => void;
  /** Drops the asked-for work. */
  cancel: () => void;
}

// The frame and timer services (the page's own unless given).
export interface FrameClock {
  frame: (callback: () => void) => number;
  cancel_frame: (id: number) => void;
  later: (callback: () => void, ms: number) => number;
  cancel_later: (id: number) => void;
  now: () => number;
}

const PAGE_CLOCK: FrameClock = {
  frame: (c) => requestAnimationFrame(c),
  cancel_frame: (id) => cancelAnimationFrame(id),
  later: (c, ms) => window.setTimeout(c, ms),
  cancel_later: (id) => window.clearTimeout(id),
  now: () => performance.now(),
};

export function frame_batch(work: () => void, clock: Partial<FrameClock> = {}): FrameBatch {
  const c = { ...PAGE_CLOCK, ...clock };
  let pending = 0;
  let waiting = 0;
  let doneAt = -Infinity;
  let took = 0;
  const stop_waiting = () => {
    if (waiting) c.cancel_later(waiting);
    waiting = 0;
  };
  const batch: FrameBatch = {
    request: () => {
      stop_waiting();
      if (pending) return;
      pending = c.frame(() => {
        pending = 0;
        const start = c.now();
        try {
          work();
        } finally {
          doneAt = c.now();
          took = doneAt - start;
        }
      });
    },
    request_spaced: (times, least, most) => {
      if (pending || waiting) return;
      const wait = doneAt + Math.min(most, Math.max(least, times * took)) - c.now();
      if (!(wait > 0)) return batch.request();
      waiting = c.later(() => {
        waiting = 0;
        batch.request();
      }, wait);
    },
    cancel: () => {
      stop_waiting();
      if (pending) c.cancel_frame(pending);
      pending = 0;
    },
  };
  return batch;
}
