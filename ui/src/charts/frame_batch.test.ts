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

// A timer clock run by the test: `advance` runs the callbacks whose time has come.
function timers() {
  const due = new Map<number, { at: number; callback: () => void }>();
  let now = 0;
  let next = 1;
  return {
    now: () => now,
    later: (callback: () => void, ms: number) => (due.set(next, { at: now + ms, callback }), next++),
    clear: (id: number) => void due.delete(id),
    advance: (ms: number) => {
      now += ms;
      for (const [id, t] of [...due]) {
        if (t.at > now) continue;
        due.delete(id);
        t.callback();
      }
    },
  };
}

describe('frame_batch', () => {
  it('does the work once a frame however often it was asked for, and again only when asked again', () => {
    const c = clock();
    let runs = 0;
    const batch = frame_batch(() => runs++, { frame: c.request, cancel_frame: c.cancel });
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
    const batch = frame_batch(() => runs++, { frame: c.request, cancel_frame: c.cancel });
    batch.request();
    batch.cancel();
    c.tick();
    expect(runs).toBe(0);
    batch.request();
    c.tick();
    expect(runs).toBe(1);
  });

  it('spaces work after it last ended by a multiple of what it took, within bounds, or does it at the next frame when asked for sooner', () => {
    const c = clock();
    const t = timers();
    let runs = 0;
    let cost = 0;
    const batch = frame_batch(
      () => {
        runs++;
        t.advance(cost);
      },
      { frame: c.request, cancel_frame: c.cancel, later: t.later, cancel_later: t.clear, now: t.now },
    );
    // Never done yet: at the next frame.
    batch.request_spaced(2, 150, 500);
    c.tick();
    expect(runs).toBe(1);
    // Ended at 0 having taken nothing: not before 150, however often asked.
    t.advance(100);
    batch.request_spaced(2, 150, 500);
    batch.request_spaced(2, 150, 500);
    c.tick();
    expect(runs).toBe(1);
    t.advance(50);
    expect(runs).toBe(1);
    cost = 100;
    c.tick();
    expect(runs).toBe(2);
    // Took 100: twice that after it ended.
    batch.request_spaced(2, 150, 500);
    t.advance(199);
    c.tick();
    expect(runs).toBe(2);
    t.advance(1);
    cost = 400;
    c.tick();
    expect(runs).toBe(3);
    // Took 400: no more than the most after it ended.
    batch.request_spaced(2, 150, 500);
    t.advance(499);
    c.tick();
    expect(runs).toBe(3);
    t.advance(1);
    c.tick();
    expect(runs).toBe(4);
    // Asked for at once while waiting: at the next frame, and the wait is dropped.
    cost = 0;
    batch.request_spaced(2, 150, 500);
    batch.request();
    c.tick();
    expect(runs).toBe(5);
    t.advance(400);
    c.tick();
    expect(runs).toBe(5);
    // Cancelled while waiting.
    batch.request_spaced(2, 150, 500);
    batch.cancel();
    t.advance(600);
    c.tick();
    expect(runs).toBe(5);
  });
});
