// The life of a 3D (WebGL) chart in its box, the same for every 3D view: a listener for the loss
// of a WebGL context first, then the 3D extension loaded (a failed load is tried again by the
// next view), WebGL tried on a canvas of its own, the chart made (`open_gl_chart`, as the 3D
// warm-up makes its own: at a pixel ratio of at most 2, its WebGL contexts collected after every
// finished drawing), its camera reported, and its size following its box. Going away, it stops
// listening and following, disposes of the chart and forces the loss of every context it had (a
// context lost then is not reported).

import { useEffect, useRef, useState, type RefObject } from 'react';
import type { ECharts } from './echarts_setup';
import { init_chart } from './init_chart';
import { follow_box } from './follow_box';
import { check_webgl, load_gl, rest_when_still } from './gl_loader';
import { fit_waterfall_viewport, type WaterfallCamera } from '../chart_options/comparison/waterfall';

type GL = WebGLRenderingContext | WebGL2RenderingContext;

/** Adds the WebGL contexts of the canvases in `box` to `into`. */
function collect_contexts(box: HTMLElement, into: Set<GL>): void {
  for (const canvas of box.querySelectorAll('canvas')) {
    // Asking again for the kind a canvas already has gives its context; another kind gives none.
    const gl = (canvas.getContext('webgl') ?? canvas.getContext('experimental-webgl')) as GL | null;
    if (gl) into.add(gl);
  }
}

function release_webgl_contexts(contexts: Set<GL>): void {
  for (const gl of contexts) {
    try {
      gl.getExtension('WEBGL_lose_context')?.loseContext();
    } catch {
      // a context that is gone already
    }
  }
  contexts.clear();
}

/** A 3D chart in its box, and the end of it. */
export interface GlChartInBox {
  chart: ECharts;
  /** Disposes of the chart and forces the loss of every WebGL context it had; once. */
  close: () => void;
}

/**
 * A 3D chart made in `box` at a pixel ratio of at most 2, the WebGL contexts of the box's canvases
 * collected after every finished drawing.
 */
export function open_gl_chart(box: HTMLElement): GlChartInBox {
  const chart = init_chart(box, null, Math.min(window.devicePixelRatio || 1, 2));
  const contexts = new Set<GL>();
  chart.on('finished', () => collect_contexts(box, contexts));
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    collect_contexts(box, contexts);
    if (!chart.isDisposed()) chart.dispose();
    release_webgl_contexts(contexts);
  };
  return { chart, close };
}

/** A camera as the chart reports it, when it is one (finite angles and distance, a centre of three). */
export function reported_camera(e: unknown): WaterfallCamera | null {
  const c = e as Partial<WaterfallCamera>;
  if (![c.alpha, c.beta, c.distance].every((v) => typeof v === 'number' && Number.isFinite(v))) return null;
  if (!Array.isArray(c.center) || c.center.length !== 3) return null;
  return { alpha: c.alpha!, beta: c.beta!, distance: c.distance!, center: [...c.center] as WaterfallCamera['center'] };
}

export interface GlChartEvents {
  /** The chart is made: its own handlers go on here. */
  made?: (chart: ECharts) => void;
  /** A reported camera. */
  camera: (camera: WaterfallCamera) => void;
  /** The chart could not be made (the error of it); `close` ends it here and now. */
  failed: (error: unknown, close: () => void) => void;
  /** A WebGL context was lost while the view is shown; `close` ends the chart here and now. */
  lost: (close: () => void) => void;
}

export interface GlChart {
  chart: RefObject<ECharts | null>;
  /** The chart is made (and not closed). */
  ready: boolean;
}

/**
 * A 3D chart in `box` for as long as the view lives; the loss of a context is listened for on
 * `lossArea` (the box unless given). `noWebgl` is the error when WebGL is not to be had.
 */
export function useGlChart(
  box: RefObject<HTMLElement | null>,
  noWebgl: string,
  events: GlChartEvents,
  lossArea: RefObject<HTMLElement | null> = box,
): GlChart {
  const chartRef = useRef<ECharts | null>(null);
  const [ready, setReady] = useState(false);
  const on = useRef(events);
  on.current = events;

  useEffect(() => {
    const area = box.current;
    const lossTarget = lossArea.current;
    if (!area || !lossTarget) return;
    let closing = false;
    let closed = false;
    let stopFollowing = () => {};
    let unrest = () => {};
    let made: GlChartInBox | null = null;
    const close = () => {
      if (closed) return;
      closed = true;
      setReady(false);
      stopFollowing();
      unrest();
      chartRef.current = null;
      made?.close();
    };
    const onLost = (e: Event) => {
      if (closing) return;
      e.preventDefault();
      if (!closed) on.current.lost(close);
    };
    lossTarget.addEventListener('webglcontextlost', onLost, true);

    (async () => {
      try {
        await load_gl();
        if (closing) return;
        check_webgl(noWebgl);
        made = open_gl_chart(area);
        const { chart } = made;
        chartRef.current = chart;
        unrest = rest_when_still(chart, area);
        chart.on('grid3dcamerachanged', (e: unknown) => {
          const camera = reported_camera(e);
          if (camera) on.current.camera(camera);
        });
        on.current.made?.(chart);
        stopFollowing = follow_box(
          area,
          () => chartRef.current,
          () => fit_waterfall_viewport(chartRef.current),
        );
        setReady(true);
      } catch (error) {
        if (!closing) on.current.failed(error, close);
      }
    })();

    return () => {
      closing = true;
      lossTarget.removeEventListener('webglcontextlost', onLost, true);
      close();
    };
  }, [box, lossArea, noWebgl]);

  return { chart: chartRef, ready };
}
