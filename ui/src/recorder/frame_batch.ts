// Work asked for any number of times between two frames, done once at the next animation frame
// (a chart drawn once a frame however many pieces of its data came in since the last one).

export interface FrameBatch {
  /** Asks for the work at the next frame; further asks before it change nothing. */
  request: () => void;
  /** Drops the asked-for work. */
  cancel: () => void;
}

export function frame_batch(
  work: () => void,
  request: (callback: () => void) => number = (c) => requestAnimationFrame(c),
  cancel: (id: number) => void = (id) => cancelAnimationFrame(id),
): FrameBatch {
  let pending = 0;
  return {
    request: () => {
      if (pending) return;
      pending = request(() => {
        pending = 0;
        work();
      });
    },
    cancel: () => {
      if (pending) cancel(pending);
      pending = 0;
    },
  };
}
