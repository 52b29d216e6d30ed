// Every chart of the page follows the size of its box the same way: a resize observer reports a
// change once a frame, after layout and before paint, and the chart is resized right there, so
// that it is drawn at its new size in the same frame as the page around it. An empty box (a view
// hidden or being laid out) leaves the chart as it is, and so does a box of the chart's own size
// (the observer's first report, for a chart just built in its box: a resize would draw it again).

interface Resizable {
  resize: () => void;
  isDisposed: () => boolean;
  getWidth?: () => number;
  getHeight?: () => number;
}

/** Whether the chart is already as large as the box. */
function fits(c: Resizable, box: HTMLElement): boolean {
  return c.getWidth?.() === box.clientWidth && c.getHeight?.() === box.clientHeight;
}

/** Follows `box` with the chart `chart()` gives; `after` runs after each resize. Returns the stop. */
export function follow_box(
  box: HTMLElement,
  chart: () => Resizable | null | undefined,
  after?: () => void,
): () => void {
  const observer = new ResizeObserver(() => {
    const c = chart();
    if (c && !c.isDisposed() && box.clientWidth > 0 && box.clientHeight > 0 && !fits(c, box)) c.resize();
    after?.();
  });
  observer.observe(box);
  return () => observer.disconnect();
}
