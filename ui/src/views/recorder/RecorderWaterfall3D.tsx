// The recorder's 3D waterfall: the spectra of up to 80 blocks spread over the recording as lines
// in a WebGL chart (frequency, time, amplitude), with a time profile at the hovered frequency
// that Space freezes and the "View" panel shows as a 2D frequency slice. Its options are
// chart_options/recorder/waterfall_option.ts, its drawing and its pause hooks of their own.

import { useCallback, useMemo, useRef, useState, type ReactNode } from 'react';
import './recorder_echarts';
import { useGlChart } from '../../charts/use_gl_chart';
import { gl_parts } from '../../charts/gl_loader';
import { useViewSettled } from '../../charts/view_settled';
import type { FrameBatch } from '../../charts/frame_batch';
import { failure_text } from '../../format/failure_text';
import {
  recording_block_count,
  step_frequency,
  waterfall_block_starts,
  type DrawnSlices,
} from '../../recorder/waterfall';
import {
  build_time_profile,
  nearest_point_by_x,
  TIME_PROFILE_ID,
  type WaterfallSlice,
} from '../../chart_options/recorder/waterfall_lines';
import { slice_option } from '../../chart_options/recorder/waterfall_option';
import type { ResolvedTheme } from '../../types/measurement';
import { WATERFALL_TEXTS as T } from '../../recorder/recorder_texts';
import { useWaterfallSlices, type SliceSource } from './waterfall_slices';
import { default_waterfall_camera, type WaterfallCamera } from '../../chart_options/comparison/waterfall';
import { draw_spaced, useWaterfallDrawing } from './use_waterfall_drawing';
import { useWaterfallPause } from './use_waterfall_pause';
import { WaterfallSlicePanel } from './WaterfallSlicePanel';

// What the slices are read and computed from (but their starts, planned here), the recording's
// length and block step, and the theme.
export interface RecorderWaterfallProps extends Omit<SliceSource, 'starts'> {
  resolvedTheme: ResolvedTheme;
  stepFrames: number;
  totalFrames: number;
}

const DEFAULT_CAMERA: WaterfallCamera = default_waterfall_camera();

export function RecorderWaterfall3D(props: RecorderWaterfallProps): ReactNode {
  const { channel, blockFrames, stepFrames, totalFrames, sampleRate: fs } = props;
  const theme = props.resolvedTheme;
  const starts = useMemo(
    () => waterfall_block_starts(totalFrames, blockFrames, stepFrames),
    [totalFrames, blockFrames, stepFrames],
  );
  const planned = starts.length;
  // The slices drawn (those read come first to the drawing).
  const [slices, setSlices] = useState<WaterfallSlice[]>([]);
  const [chartError, setChartError] = useState('');
  const [selected, setSelected] = useState<number | null>(null);
  const [frozen, setFrozen] = useState(false);
  const [sliceView, setSliceView] = useState(false);
  const hovered = useRef<number | null>(null);
  const pointerOver = useRef(false);
  const camera = useRef<WaterfallCamera>(DEFAULT_CAMERA);
  // What the chart shows, for the next drawing's update, and the theme of its axes and background.
  const drawn = useRef<DrawnSlices | null>(null);
  const drawnTheme = useRef<ResolvedTheme | null>(null);
  const canvasRef = useRef<HTMLDivElement>(null);
  // Lines given alone are drawn at the chart's next frame: until a frame after it, a drawing of
  // this view would draw the scene a second time in that frame.
  const chartFrameDue = useRef(false);
  // Whether the chart has its 3D layer, made small or at its size.
  const layered = useRef<false | 'small' | 'made'>(false);
  const latest = useRef({ slices, frozen, selected });
  latest.current = { slices, frozen, selected };

  // Once the camera or the size rest, the lines are drawn for their length on screen.
  const drawRef = useRef<FrameBatch | null>(null);
  const viewChanged = useViewSettled(canvasRef, () => drawRef.current?.request());

  // ---- the chart: made once per view ----
  const gl = useGlChart(canvasRef, T.noWebgl, {
    made: (chart) => {
      drawn.current = null;
      chartFrameDue.current = false;
      layered.current = false;
      chart.on('rendered', () => {
        if (chartFrameDue.current) requestAnimationFrame(() => (chartFrameDue.current = false));
      });
      chart.on('mouseover', (p: unknown) => {
        const e = p as { seriesId?: string; value?: number[] };
        if (!e.seriesId?.startsWith('rec-wf-') || e.seriesId === TIME_PROFILE_ID || !Array.isArray(e.value)) return;
        const first = latest.current.slices[0];
        const snapped = first ? nearest_point_by_x(first.raw, e.value[0]) : null;
        if (!snapped || hovered.current === snapped[0]) return;
        hovered.current = snapped[0];
        if (!latest.current.frozen) {
          setSelected(snapped[0]);
          updateProfile(snapped[0]);
        }
      });
      chart.on('globalout', () => {
        hovered.current = null;
        if (!latest.current.frozen) {
          setSelected(null);
          updateProfile(null);
        }
      });
    },
    camera: (reported) => {
      camera.current = reported;
      viewChanged();
    },
    failed: (error) => setChartError(failure_text(error)),
    lost: () => setChartError(T.contextLost),
  });
  // The profile of a hovered frequency is drawn with the chart's next frame: the profile's line
  // alone, the other lines as they are.
  const chartRef = gl.chart;
  const updateProfile = useCallback(
    (frequency: number | null) => {
      const chart = chartRef.current;
      if (!chart || chart.isDisposed()) return;
      // A scene still without its profile gets it with the rest of its series.
      if (drawn.current && !drawn.current.whole) return;
      const profile = build_time_profile(latest.current.slices, frequency);
      if (!gl_parts()?.set_lines_data(chart, [profile])) chart.setOption({ series: [profile] }, { lazyUpdate: true });
    },
    [chartRef],
  );

  // ---- the slices, read one block after the other; a new reading clears the selection ----
  const reading = useWaterfallSlices(
    { ...props, starts, sampleRate: fs },
    {
      started: () => {
        setSlices([]);
        setSelected(null);
        hovered.current = null;
        setFrozen(false);
        setSliceView(false);
      },
      // Drawn (and shown in the bar) at most so often while slices come, the last at once.
      read: (count, total) => (count < total ? draw_spaced(draw) : draw.request()),
    },
  );
  const readError = reading.error;

  // ---- content: drawn at a frame, however many slices came since the last one ----
  const draw = useWaterfallDrawing({
    chartRef: gl.chart,
    ready: gl.ready,
    slicesRef: reading.slices,
    drawnRef: drawn,
    drawnThemeRef: drawnTheme,
    chartFrameDueRef: chartFrameDue,
    layeredRef: layered,
    cameraRef: camera,
    latestRef: latest,
    drawRef,
    view: { totalFrames, fs, theme, chartError, readError, planned },
    setSlices,
    setChartError,
  });

  // ---- Space freezes the selection while the pointer is over the 3D area ----
  useWaterfallPause({ latest, pointerOver, hovered, setFrozen, setSliceView, setSelected, updateProfile });

  const stepLine = (direction: 1 | -1) => {
    const first = slices[0];
    if (selected === null || !first) return;
    const next = step_frequency(first.raw, selected, direction);
    if (next === null) return;
    hovered.current = next;
    setSelected(next);
    setFrozen(true);
    updateProfile(next);
  };

  const resetCamera = () => {
    camera.current = DEFAULT_CAMERA;
    const chart = gl.chart.current;
    if (chart && !chart.isDisposed() && !chartError) {
      chart.setOption({
        grid3D: {
          viewControl: {
            alpha: DEFAULT_CAMERA.alpha,
            beta: DEFAULT_CAMERA.beta,
            distance: DEFAULT_CAMERA.distance,
            center: DEFAULT_CAMERA.center,
          },
        },
      });
    }
  };

  const selectedNote =
    slices.length > 1 && recording_block_count(totalFrames, blockFrames, stepFrames) > slices.length
      ? T.selectedBlocks
      : '';
  const noSelection = selected === null || slices.length === 0;
  const sliceOption = useMemo(
    () => (sliceView && frozen && selected !== null ? slice_option(slices, selected, totalFrames, fs, theme, T) : null),
    [sliceView, frozen, selected, slices, totalFrames, fs, theme],
  );

  let status: ReactNode = null;
  if (chartError) status = <div className="recorder-waterfall-status">{T.chartError(chartError)}</div>;
  else if (readError) status = <div className="recorder-waterfall-status">{readError}</div>;
  else if (slices.length < planned)
    status = <div className="recorder-waterfall-progress">{T.reading(slices.length, planned)}</div>;

  return (
    <div className="recorder-waterfall" data-testid="recorder-waterfall">
      <div className="recorder-waterfall-bar">
        <div
          className="recorder-waterfall-caption"
          title={`${T.bar(channel + 1, slices.length, planned)}${selectedNote}`}
        >
          {T.bar(channel + 1, slices.length, planned)}
          {selectedNote}
        </div>
        <div>
          <button
            type="button"
            title={T.binLeft}
            aria-label={T.frequencyDown}
            disabled={noSelection}
            onClick={() => stepLine(-1)}
          >
            ◀
          </button>
          <button
            type="button"
            title={T.binRight}
            aria-label={T.frequencyUp}
            disabled={noSelection}
            onClick={() => stepLine(1)}
          >
            ▶
          </button>
          <span>{T.selectedFrequency(selected !== null ? `${selected.toFixed(2)} Hz` : '—')}</span>
          {frozen && (
            <button
              type="button"
              className={sliceView ? 'is-active' : undefined}
              aria-pressed={sliceView}
              onClick={() => setSliceView((v) => !v)}
            >
              {T.view}
            </button>
          )}
          <button type="button" onClick={resetCamera}>
            {T.resetCamera}
          </button>
        </div>
      </div>
      <div className="recorder-waterfall-canvas">
        <div
          className="recorder-waterfall-gl"
          ref={canvasRef}
          data-testid="recorder-waterfall-canvas"
          onPointerEnter={() => (pointerOver.current = true)}
          onPointerLeave={() => (pointerOver.current = false)}
        />
        {status}
      </div>
      {sliceOption && <WaterfallSlicePanel option={sliceOption} theme={theme} />}
    </div>
  );
}
