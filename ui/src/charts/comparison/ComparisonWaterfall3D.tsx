// The 3D waterfall of the comparison: one line per ticked spectrum along the "Measurement" axis,
// drawn with WebGL. The camera is kept by the page shell; WebGL contexts are released explicitly
// when the view goes away or loses one, and without WebGL the view says so and stays that way.

import { useEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from 'react';
import type { ECharts } from '../echarts_setup';
import '../echarts_setup';
import { init_chart } from '../init_chart';
import { follow_box } from '../follow_box';
import type { Locale } from '../../locales/types';
import type { ResolvedTheme } from '../../types/measurement';
import {
  comparison_color, comparison_spectrum_label, type ComparisonColorRegistry, type LoadedComparisonSpectrum,
} from '../../views/comparison/comparison_model';
import {
  build_waterfall_lines,
  chart_waterfall_viewport,
  default_waterfall_camera,
  fit_waterfall_viewport,
  waterfall_option,
  type WaterfallCamera,
} from './waterfall';
import { check_webgl, load_gl, rest_when_still } from '../../views/recorder/gl_loader';
import { frame_batch } from '../../recorder/frame_batch';

export interface ComparisonWaterfall3DProps {
  spectra: readonly LoadedComparisonSpectrum[];
  labels: Locale['comparison'];
  resolvedTheme: ResolvedTheme;
  colorRegistry: ComparisonColorRegistry;
  cameraRef: RefObject<WaterfallCamera>;
}

type GL = WebGLRenderingContext | WebGL2RenderingContext;

function collect_contexts(container: HTMLElement, into: Set<GL>): void {
  for (const canvas of container.querySelectorAll('canvas')) {
    // Asking again for the kind a canvas already has gives its context; another kind gives none.
    const gl = (canvas.getContext('webgl') ?? canvas.getContext('experimental-webgl')) as GL | null;
    if (gl) into.add(gl);
  }
}

export function release_webgl_contexts(contexts: Set<GL>): void {
  for (const gl of contexts) {
    try {
      gl.getExtension('WEBGL_lose_context')?.loseContext();
    } catch {
      // a context that is gone already
    }
  }
  contexts.clear();
}

type Status = 'loading' | 'ready' | 'unavailable';

export function ComparisonWaterfall3D(props: ComparisonWaterfall3DProps): ReactNode {
  const { spectra, labels, resolvedTheme, colorRegistry, cameraRef } = props;
  const sectionRef = useRef<HTMLElement>(null);
  const canvasRef = useRef<HTMLDivElement>(null);
  const chartRef = useRef<ECharts | null>(null);
  const [status, setStatus] = useState<Status>('loading');

  useEffect(() => {
    const section = sectionRef.current;
    const container = canvasRef.current;
    if (!section || !container) return;
    let gone = false;
    let torn = false;
    let stopFollowing: (() => void) | null = null;
    const contexts = new Set<GL>();
    let unrest = () => {};
    setStatus('loading');

    const teardown = () => {
      if (torn) return;
      torn = true;
      stopFollowing?.();
      stopFollowing = null;
      collect_contexts(container, contexts);
      unrest();
      const chart = chartRef.current;
      chartRef.current = null;
      if (chart && !chart.isDisposed()) chart.dispose();
      release_webgl_contexts(contexts);
    };
    const onContextLost = (event: Event) => {
      event.preventDefault();
      if (torn) return;
      setStatus('unavailable');
      teardown();
    };
    section.addEventListener('webglcontextlost', onContextLost, true);

    (async () => {
      try {
        await load_gl();
        if (gone) return;
        check_webgl('WebGL unavailable');
        const chart = init_chart(container, null, Math.min(window.devicePixelRatio || 1, 2));
        chartRef.current = chart;
        unrest = rest_when_still(chart, container);
        chart.on('grid3dcamerachanged', (e: unknown) => {
          const c = e as Partial<WaterfallCamera>;
          if (![c.alpha, c.beta, c.distance].every((v) => typeof v === 'number' && Number.isFinite(v)) || !Array.isArray(c.center)) return;
          cameraRef.current = { alpha: c.alpha!, beta: c.beta!, distance: c.distance!, center: [...c.center] as WaterfallCamera['center'] };
        });
        chart.on('finished', () => collect_contexts(container, contexts));
        stopFollowing = follow_box(container, () => chartRef.current, () => fit_waterfall_viewport(chartRef.current));
        setStatus('ready');
      } catch (error) {
        if (gone) return;
        console.error('3D Waterfall initialization failed', error);
        setStatus('unavailable');
        teardown();
      }
    })();

    return () => {
      gone = true;
      section.removeEventListener('webglcontextlost', onContextLost, true);
      teardown();
    };
  }, [cameraRef]);

  // The options, built and set once a frame however many spectra came since the last one.
  const content = useRef({ spectra, resolvedTheme, colorRegistry });
  content.current = { spectra, resolvedTheme, colorRegistry };
  const draw = useMemo(
    () =>
      frame_batch(() => {
        const chart = chartRef.current;
        if (!chart || chart.isDisposed()) return;
        const { spectra: list, resolvedTheme: theme, colorRegistry: registry } = content.current;
        try {
          const option = waterfall_option({
            lines: build_waterfall_lines(list),
            spectra: list,
            theme,
            colourOf: (id) => comparison_color(registry, id, theme),
            camera: cameraRef.current,
            viewport: chart_waterfall_viewport(chart),
          });
          chart.setOption(option, { replaceMerge: ['series'], lazyUpdate: false });
        } catch (error) {
          console.error('3D Waterfall render failed', error);
          setStatus('unavailable');
        }
      }),
    [cameraRef],
  );
  useEffect(() => {
    if (status === 'ready') draw.request();
    return () => draw.cancel();
  }, [spectra, resolvedTheme, colorRegistry, status, draw]);

  const resetView = () => {
    const camera = default_waterfall_camera();
    cameraRef.current = camera;
    const chart = chartRef.current;
    if (chart && !chart.isDisposed()) chart.setOption({ grid3D: { viewControl: { ...camera, center: [...camera.center] } } });
  };

  const message = status === 'unavailable' ? labels.webglUnavailable : spectra.length === 0 ? labels.noSpectra : null;
  return (
    <section className="comparison-waterfall" aria-label="3D Waterfall" ref={sectionRef}>
      <div className="comparison-waterfall__toolbar">
        <button type="button" className="comparison-waterfall__reset" disabled={status !== 'ready'} onClick={resetView}>
          {labels.resetView}
        </button>
        <span className="comparison-waterfall__hint">{labels.waterfallControls}</span>
      </div>
      <div className="comparison-waterfall__canvas" ref={canvasRef} data-testid="comparison-waterfall" />
      {message && (
        <div className="comparison-waterfall__message" role="status">
          {message}
        </div>
      )}
      {spectra.length > 0 && (
        <ol className="comparison-waterfall__legend" aria-label="Measurement">
          {spectra.map((s, i) => {
            const label = comparison_spectrum_label(s, s.fileName);
            return (
              <li key={s.spectrumId} title={label}>
                <span className="comparison-waterfall__number">{i + 1}.</span>
                <span className="comparison-waterfall__swatch" style={{ background: comparison_color(colorRegistry, s.spectrumId, resolvedTheme) }} />
                <span className="comparison-waterfall__label">{label}</span>
              </li>
            );
          })}
        </ol>
      )}
    </section>
  );
}
