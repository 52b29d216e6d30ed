import { afterEach, describe, expect, it, vi } from 'vitest';
import { follow_box } from './follow_box';

// A resize observer under the test's control: report() is the browser's report of the box.
let report: () => void = () => {};
class TestObserver {
  constructor(callback: () => void) {
    report = callback;
  }
  observe(): void {}
  disconnect(): void {}
}

afterEach(() => vi.unstubAllGlobals());

describe('a chart following its box', () => {
  it.each([
    // box size, chart size (null: a chart that does not tell it), disposed → resized
    [[740, 233], [740, 233], false, false], // just built at the box's size
    [[740, 233], [740, 200], false, true],
    [[600, 233], [740, 233], false, true],
    [[740, 233], null, false, true],
    [[0, 233], [740, 233], false, false], // an empty box leaves the chart as it is
    [[740, 0], [740, 233], false, false],
    [[740, 233], [740, 200], true, false],
  ] as const)('box %j, chart %j, disposed %s: resized %s', ([bw, bh], size, disposed, resized) => {
    vi.stubGlobal('ResizeObserver', TestObserver);
    const resize = vi.fn();
    const after = vi.fn();
    const chart = {
      resize,
      isDisposed: () => disposed,
      ...(size ? { getWidth: () => size[0], getHeight: () => size[1] } : {}),
    };
    const box = { clientWidth: bw, clientHeight: bh } as HTMLElement;
    follow_box(box, () => chart, after);
    report();
    expect(resize).toHaveBeenCalledTimes(resized ? 1 : 0);
    expect(after).toHaveBeenCalledTimes(1);
  });
});
