// Long, wide polylines drawn in pieces. The web view's canvas strokes a path wider than 1 px by
// outlining the whole path and filling that outline at once, and the cost of that fill grows far
// faster than the number of segments when the path crosses itself, as a dense waveform thinned to
// the min and max of each pixel does at every pixel: a chart of four such series at 1.5 px took
// over a second to draw, against a fifth of that at 1 px. Stroking the same path in pieces of
// PIECE segments, each piece starting one segment before the previous one ends (so that every
// join is drawn), keeps the cost in proportion to the length and the look the same.

const PIECE = 64;
/** Paths of fewer segments are stroked as they are. */
const LONG = 2 * PIECE;

type Ctx = CanvasRenderingContext2D & { __inPieces?: boolean };
const OTHER_PATH_CALLS = [
  'arc',
  'arcTo',
  'bezierCurveTo',
  'quadraticCurveTo',
  'rect',
  'ellipse',
  'roundRect',
  'closePath',
] as const;

/** Makes `ctx` stroke long, wide polylines in pieces (once per context). */
export function stroke_in_pieces(ctx: Ctx): void {
  if (ctx.__inPieces) return;
  ctx.__inPieces = true;
  const beginPath = ctx.beginPath.bind(ctx);
  const moveTo = ctx.moveTo.bind(ctx);
  const lineTo = ctx.lineTo.bind(ctx);
  const stroke = ctx.stroke.bind(ctx) as (...args: unknown[]) => void;
  // The current path while it is made of straight lines only: its points and where each subpath begins.
  const xs: number[] = [];
  const ys: number[] = [];
  const starts: number[] = [];
  let plain = true;

  ctx.beginPath = () => {
    xs.length = 0;
    ys.length = 0;
    starts.length = 0;
    plain = true;
    beginPath();
  };
  ctx.moveTo = (x: number, y: number) => {
    if (plain) {
      starts.push(xs.length);
      xs.push(x);
      ys.push(y);
    }
    moveTo(x, y);
  };
  ctx.lineTo = (x: number, y: number) => {
    if (plain) {
      if (starts.length === 0) starts.push(xs.length);
      xs.push(x);
      ys.push(y);
    }
    lineTo(x, y);
  };
  for (const name of OTHER_PATH_CALLS) {
    const call = (ctx[name] as (...args: unknown[]) => void | undefined)?.bind(ctx);
    if (!call) continue;
    (ctx as unknown as Record<string, unknown>)[name] = (...args: unknown[]) => {
      plain = false;
      // eslint-disable-next-line no-restricted-syntax -- forwards the caller's own arguments
      call(...args);
    };
  }
  ctx.stroke = ((...args: unknown[]) => {
    if (args.length > 0 || !plain || xs.length <= LONG || ctx.lineWidth <= 1 || ctx.getLineDash().length > 0)
      // eslint-disable-next-line no-restricted-syntax -- forwards the caller's own arguments
      return stroke(...args);
    for (let s = 0; s < starts.length; s++) {
      const first = starts[s];
      const end = s + 1 < starts.length ? starts[s + 1] : xs.length;
      for (let a = first; a < end - 1; a += PIECE) {
        const from = Math.max(first, a - 1);
        const to = Math.min(end - 1, a + PIECE);
        beginPath();
        moveTo(xs[from], ys[from]);
        for (let k = from + 1; k <= to; k++) lineTo(xs[k], ys[k]);
        stroke();
      }
    }
    // The path as it was, for whatever the caller does with it next.
    beginPath();
    for (let s = 0; s < starts.length; s++) {
      const end = s + 1 < starts.length ? starts[s + 1] : xs.length;
      moveTo(xs[starts[s]], ys[starts[s]]);
      for (let k = starts[s] + 1; k < end; k++) lineTo(xs[k], ys[k]);
    }
  }) as Ctx['stroke'];
}

type Layer = { ctx?: CanvasRenderingContext2D } | undefined;
type MakeLayer = (zlevel: number, ...rest: unknown[]) => Layer;
interface Painter {
  // The canvas painter makes its layers here (zrender 6); `getLayer` is its public face.
  _ensureLayer?: MakeLayer;
  getLayer?: MakeLayer;
  getLayers?: () => Record<string, Layer>;
}

/** Every canvas layer the chart's painter makes strokes in pieces. */
export function chart_strokes_in_pieces(painter: unknown): void {
  const p = painter as Painter;
  for (const layer of Object.values(p.getLayers?.() ?? {})) if (layer?.ctx) stroke_in_pieces(layer.ctx);
  const key = p._ensureLayer ? '_ensureLayer' : 'getLayer';
  const make = p[key]?.bind(p);
  if (!make) return;
  p[key] = (zlevel, ...rest) => {
    // eslint-disable-next-line no-restricted-syntax -- forwards the caller's own arguments
    const layer = make(zlevel, ...rest);
    if (layer?.ctx) stroke_in_pieces(layer.ctx);
    return layer;
  };
}
