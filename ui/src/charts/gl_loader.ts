// Loads the charting library's 3D extension once per page; a failed load is tried again on the
// next request.

type GlParts = typeof import('./gl_parts');
let loading: Promise<GlParts> | null = null;
let loaded: GlParts | null = null;

export function load_gl(): Promise<GlParts> {
  if (!loading) {
    loading = import('./gl_parts').then(
      (parts) => (loaded = parts),
      (error) => {
        loading = null;
        throw error;
      },
    );
  }
  return loading;
}

/** The 3D parts once they are loaded, else null. */
export const gl_parts = (): GlParts | null => loaded;

// Asks a fresh canvas for a WebGL context and releases the test context at once; without one it
// fails with `message`.
export function check_webgl(message: string): void {
  const canvas = document.createElement('canvas');
  const gl = canvas.getContext('webgl');
  if (!gl) throw new Error(message);
  gl.getExtension('WEBGL_lose_context')?.loseContext();
}

// The 3D extension turns off the chart's rest after still frames whenever it updates a chart
// with a 3D layer, so such a chart would run its frame loop for as long as it lives, drawing
// nothing new. This gives a 3D chart its rest back after every update, and wakes it while the
// pointer works in `box` (the 3D camera follows the pointer from that loop only). Returns the
// function that undoes it.
const STILL_FRAMES = 10;
type RestingChart = {
  getZr(): { setSleepAfterStill(frames: number): void; wakeUp(): void };
  on(event: 'finished', handler: () => void): void;
  off(event: 'finished', handler: () => void): void;
};

export function rest_when_still(chart: RestingChart, box: HTMLElement): () => void {
  const zr = chart.getZr();
  const rest = () => zr.setSleepAfterStill(STILL_FRAMES);
  const wake = (e: Event) => {
    if (e.type !== 'pointermove' || (e as PointerEvent).buttons) zr.wakeUp();
  };
  const events = ['pointerdown', 'pointermove', 'pointerup', 'wheel'] as const;
  chart.on('finished', rest);
  for (const type of events) box.addEventListener(type, wake, { passive: true, capture: true });
  return () => {
    chart.off('finished', rest);
    for (const type of events) box.removeEventListener(type, wake, { capture: true });
  };
}
