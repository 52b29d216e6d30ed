import { describe, expect, it } from 'vitest';
import { frame_batch } from './frame_batch';

// A frame clock run by the test: each tick runs the callbacks asked for before it.
function clock() {
  let callbacks = new Map<number, () => void>();
  let next = 1;
  return {
    request: (c: () => void) => (callbacks.set(next, c), next++),
    cancel: (id: number) => void callbacks.delete(id),
    tick: () => {
      const due = callbacks;
      callbacks = new Map();
      for (const c of due.values()) c();
    },
  };
}

describe('frame_batch', () => {
  it('does the work once a frame however often it was asked for, and again only when asked again', () => {
    const c = clock();
    let runs = 0;
    const batch = frame_batch(() => runs++, c.request, c.cancel);
    for (let i = 0; i < 30; i++) batch.request();
    expect(runs).toBe(0);
    c.tick();
    expect(runs).toBe(1);
    c.tick();
    expect(runs).toBe(1);
    batch.request();
    c.tick();
    expect(runs).toBe(2);
  });

  it('drops the asked-for work on cancel, and can be asked again after it', () => {
    const c = clock();
    let runs = 0;
    const batch = frame_batch(() => runs++, c.request, c.cancel);
    batch.request();
    batch.cancel();
    c.tick();
    expect(runs).toBe(0);
    batch.request();
    c.tick();
    expect(runs).toBe(1);
  });
});
