// The 3D waterfall of the comparison: one line per ticked spectrum along the "Measurement" axis,
// drawn with WebGL. The camera is kept by the page shell; WebGL contexts are released explicitly
// when the view goes away or loses one, and without WebGL the view says so and stays that way.

import { useEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from 'react';
import '../echarts_setup';
import { useGlChart } from '../use_gl_chart';
import type { Locale } from '../../locales/types';
import type { ResolvedTheme } from '../../types/measurement';
import {
  comparison_color,
  comparison_label_parts,
  type ComparisonColorRegistry,
  type LoadedComparisonSpectrum,
} from '../../comparison/comparison_model';
import {
  chart_waterfall_viewport,
  default_waterfall_camera,
  envelope_waterfall_lines,
  line_buckets_outgrown,
  waterfall_line_buckets,
  waterfall_axes,
  waterfall_option,
  type WaterfallCamera,
  type WaterfallPoint,
} from '../../chart_options/comparison/waterfall';
import { useViewSettled } from '../view_settled';
import { frame_batch, type FrameBatch } from '../frame_batch';
import { ComposedText } from '../../app/file_text';
import { composed_text } from '../../format/file_text';

export interface ComparisonWaterfall3DProps {
  spectra: readonly LoadedComparisonSpectrum[];
  labels: Locale['comparison'];
  resolvedTheme: ResolvedTheme;
  colorRegistry: ComparisonColorRegistry;
  cameraRef: RefObject<WaterfallCamera>;
}

type Status = 'loading' | 'ready' | 'unavailable';

// A line is drawn from at most 3000 buckets (6000 points, the most a line has unreduced).
const MOST_LINE_BUCKETS = 3000;

export function ComparisonWaterfall3D(props: ComparisonWaterfall3DProps): ReactNode {
  const { spectra, labels, resolvedTheme, colorRegistry, cameraRef } = props;
  const sectionRef = useRef<HTMLElement>(null);
  const canvasRef = useRef<HTMLDivElement>(null);
  // Unavailable is final for this appearance of the view.
  const [unavailable, setUnavailable] = useState(false);
  // Once the camera or the size rest, lines grown or shrunk on screen by half are drawn again.
  const drawRef = useRef<FrameBatch | null>(null);
  const viewChanged = useViewSettled(canvasRef, () => drawRef.current?.request());
  const gl = useGlChart(
    canvasRef,
    'WebGL unavailable',
    {
      camera: (camera) => {
        cameraRef.current = camera;
        viewChanged();
      },
      failed: (error, close) => {
        console.error('3D Waterfall initialization failed', error);
        setUnavailable(true);
        close();
      },
      lost: (close) => {
        setUnavailable(true);
        close();
      },
    },
    sectionRef,
  );
  const status: Status = unavailable ? 'unavailable' : gl.ready ? 'ready' : 'loading';
  const chartRef = gl.chart;

  // The options, built and set once a frame however many spectra came since the last one. A
  // spectrum's line is drawn from buckets of about a pixel of its length on screen; a line drawn
  // before (same spectrum, place and buckets) is set without its data, so that the chart keeps it
  // as it is drawn (an axis that moved moves it).
  const content = useRef({ spectra, resolvedTheme, colorRegistry });
  content.current = { spectra, resolvedTheme, colorRegistry };
  const drawnLines = useRef(new Map<string, WaterfallPoint[]>());
  const drawnBuckets = useRef(0);
  // The spectra, theme or colours changed since the last drawing.
  const changed = useRef(true);
  const draw = useMemo(
    () =>
      frame_batch(() => {
        const chart = chartRef.current;
        if (!chart || chart.isDisposed()) return;
        const { spectra: list, resolvedTheme: theme, colorRegistry: registry } = content.current;
        try {
          const camera = cameraRef.current;
          const buckets = waterfall_line_buckets(
            camera,
            chart.getWidth(),
            chart.getHeight(),
            chart.getDevicePixelRatio(),
            MOST_LINE_BUCKETS,
          );
          if (!changed.current && !line_buckets_outgrown(drawnBuckets.current, buckets)) return;
          changed.current = false;
          const lines = envelope_waterfall_lines(list, buckets);
          const drawing = {
            lines,
            spectra: list,
            theme,
            colourOf: (id: string) => comparison_color(registry, id, theme),
            camera,
          };
          const option = waterfall_option({
            ...drawing,
            viewport: chart_waterfall_viewport(chart, waterfall_axes(drawing)),
          });
          const drawn = drawnLines.current;
          const series = (option.series as { id: string; data?: WaterfallPoint[] }[]).map((line, i) => {
            if (drawn.get(line.id) !== lines[i]) return line;
            const { data: _kept, ...rest } = line;
            return rest;
          });
          chart.setOption({ ...option, series }, { replaceMerge: ['series'], lazyUpdate: false });
          drawnLines.current = new Map(list.map((spectrum, i) => [spectrum.spectrumId, lines[i]]));
          drawnBuckets.current = buckets;
        } catch (error) {
          console.error('3D Waterfall render failed', error);
          setUnavailable(true);
        }
      }),
    [cameraRef, chartRef],
  );
  useEffect(() => {
    drawRef.current = draw;
  }, [draw]);
  useEffect(() => {
    changed.current = true;
    if (status === 'ready') draw.request();
    return () => draw.cancel();
  }, [spectra, resolvedTheme, colorRegistry, status, draw]);

  const resetView = () => {
    const camera = default_waterfall_camera();
    cameraRef.current = camera;
    const chart = chartRef.current;
    if (chart && !chart.isDisposed())
      chart.setOption({ grid3D: { viewControl: { ...camera, center: [...camera.center] } } });
  };

  const message = status === 'unavailable' ? labels.webglUnavailable : spectra.length === 0 ? labels.noSpectra : null;
  return (
    <section className="comparison-waterfall" aria-label="3D Waterfall" ref={sectionRef}>
      <div className="comparison-waterfall__toolbar">
        <button type="button" className="comparison-waterfall__reset" disabled={status !== 'ready'} onClick={resetView}>
          {labels.resetView}
        </button>
        <span className="comparison-waterfall__hint" title={labels.waterfallControls}>
          {labels.waterfallControls}
        </span>
      </div>
      {/* Without spectra the box and its axes stay undrawn behind the message. */}
      <div
        className="comparison-waterfall__canvas"
        ref={canvasRef}
        data-testid="comparison-waterfall"
        hidden={spectra.length === 0}
      />
      {message && (
        <div className="comparison-waterfall__message" role="status">
          {message}
        </div>
      )}
      {spectra.length > 0 && (
        <ol className="comparison-waterfall__legend" aria-label="Measurement">
          {spectra.map((s, i) => {
            const label = comparison_label_parts(s, s.fileName);
            return (
              <li key={s.spectrumId} title={composed_text(label)}>
                <span className="comparison-waterfall__number">{i + 1}.</span>
                <span
                  className="comparison-waterfall__swatch"
                  style={{ background: comparison_color(colorRegistry, s.spectrumId, resolvedTheme) }}
                />
                <span className="comparison-waterfall__label">
                  <ComposedText parts={label} />
                </span>
              </li>
            );
          })}
        </ol>
      )}
    </section>
  );
}
