import { describe, expect, it } from 'vitest';
import LayerGL from 'echarts-gl/lib/core/LayerGL';
import './gl_hover';

// A 3D layer as the hover reads it: its picks recorded, its chart's frame and pointer leaving
// given by hand.
function layer() {
  const handlers: Record<string, (() => void)[]> = { frame: [], globalout: [] };
  const on = (event: string, h: () => void) => handlers[event].push(h);
  const off = (event: string, h: () => void) => (handlers[event] = handlers[event].filter((x) => x !== h));
  const picks: number[][] = [];
  const fake = {
    zr: { animation: { on, off }, on, off, wakeUp: () => {}, setCursorStyle: () => {} },
    pickObject: (x: number, y: number) => void picks.push([x, y]),
    _dispatchEvent: () => {},
    _dispatchDataEvent: () => {},
  };
  const move = (x: number, y: number) =>
    (LayerGL as unknown as { prototype: { onmousemove(e: unknown): void } }).prototype.onmousemove.call(fake, {
      event: { offsetX: x, offsetY: y },
    });
  const fire = (event: string) => [...handlers[event]].forEach((h) => h());
  return { picks, move, frame: () => fire('frame'), leave: () => fire('globalout'), handlers };
}

describe('3D hover', () => {
  it('takes the moves of a frame once, at the frame, for the latest place', () => {
    const l = layer();
    l.move(1, 1);
    l.move(2, 2);
    l.move(3, 4);
    expect(l.picks).toEqual([]);
    l.frame();
    l.move(5, 6);
    l.frame();
    l.frame();
    expect(l.picks).toEqual([
      [3, 4],
      [5, 6],
    ]);
    expect([l.handlers.frame.length, l.handlers.globalout.length]).toEqual([0, 0]);
  });

  it('drops a move still to be taken when the pointer leaves the chart', () => {
    const l = layer();
    l.move(1, 1);
    l.leave();
    l.frame();
    l.move(2, 2);
    l.frame();
    expect(l.picks).toEqual([[2, 2]]);
  });
});
