import { describe, expect, it } from 'vitest';
import { overview_windows } from './overview_windows';

describe('overview windows', () => {
  it('reads a recording of up to 1,048,576 frames in one piece', () => {
    expect(overview_windows(1_048_576)).toEqual({
      windows: [{ start: 0, count: 1_048_576, maxPoints: 3000 }],
      complete: true,
    });
  });

  it('reads a longer one in 80 windows of 768 frames', () => {
    const { windows, complete } = overview_windows(1_048_577);
    expect(complete).toBe(false);
    expect(windows).toHaveLength(80);
    expect(windows[0]).toEqual({ start: 0, count: 768, maxPoints: 40 });
    expect(windows[79].start).toBe(1_047_809);
  });
});
