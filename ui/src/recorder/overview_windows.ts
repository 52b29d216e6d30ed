// The reads that make the overview of a recording: one read of a short recording, else windows
// spread over it (the overview is then incomplete).

export interface OverviewWindow {
  start: number;
  count: number;
  maxPoints: number;
}

const OVERVIEW_SINGLE_READ_LIMIT = 1_048_576;

// One read of a recording of up to 1,048,576 frames, else 80 windows of 768 frames spread over it.
export function overview_windows(totalFrames: number): { windows: OverviewWindow[]; complete: boolean } {
  if (totalFrames <= 0) return { windows: [], complete: true };
  if (totalFrames <= OVERVIEW_SINGLE_READ_LIMIT)
    return { windows: [{ start: 0, count: totalFrames, maxPoints: 3000 }], complete: true };
  const windows: OverviewWindow[] = [];
  for (let k = 0; k < 80; k++) {
    windows.push({
      start: Math.min(totalFrames - 768, Math.floor((k * (totalFrames - 768)) / 79)),
      count: 768,
      maxPoints: 40,
    });
  }
  return { windows, complete: false };
}
