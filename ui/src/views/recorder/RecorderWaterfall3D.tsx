// The recorder's 3D waterfall: the spectra of up to 80 blocks spread over the recording as lines
// in a WebGL chart (frequency, time, amplitude), with a time profile at the hovered frequency
// that Space freezes and the "View" panel shows as a 2D frequency slice.

import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from 'react';
import './recorder_echarts';
import { useGlChart } from '../../charts/use_gl_chart';
import { gl_parts } from '../../charts/gl_loader';
import { useViewSettled } from '../../charts/view_settled';
import {
  amplitude_label,
  axes3d_layout,
  axis3d_label_style,
  axis3d_split_number,
  axis_top,
  own_axis_top,
  whole_number_axis,
  type Axes3d,
  type Axis3dLayout,
} from '../../chart_options/axis3d';
import { failure_text } from '../../format/failure_text';
import {
  amplitude_headroom,
  build_time_profile,
  nearest_point_by_x,
  recording_block_count,
  slice_line,
  slice_peak,
  step_frequency,
  time_profile_points,
  TIME_PROFILE_ID,
  waterfall_block_starts,
  waterfall_update,
  type DrawnSlices,
  type WaterfallSlice,
} from '../../recorder/waterfall';
import type { ResolvedTheme } from '../../types/measurement';
import { escape_html } from '../../format/html';
import { frame_batch, type FrameBatch } from '../../charts/frame_batch';
import { WATERFALL_TEXTS as T } from '../../recorder/recorder_texts';
import { RecorderChart } from './RecorderChart';
import { useWaterfallSlices, type SliceSource } from './waterfall_slices';
import { pointer_drag } from './pointer_drag';
import {
  chart_waterfall_viewport,
  default_waterfall_camera,
  line_buckets_outgrown,
  waterfall_line_buckets,
  waterfall_box,
  type WaterfallCamera,
  type WaterfallViewport,
} from '../../chart_options/comparison/waterfall';

// What the slices are read and computed from (but their starts, planned here), the recording's
// length and block step, and the theme.
export interface RecorderWaterfallProps extends Omit<SliceSource, 'starts'> {
  resolvedTheme: ResolvedTheme;
  stepFrames: number;
  totalFrames: number;
}

const DEFAULT_CAMERA: WaterfallCamera = default_waterfall_camera();

const THEME_COLOURS: Record<ResolvedTheme, { background: string; text: string; split: string }> = {
  dark: { background: '#1f1f1f', text: '#dddddd', split: '#454545' },
  light: { background: '#fff', text: '#333333', split: '#dddddd' },
};

const time_axis_max = (totalFrames: number, fs: number) => Math.max(1, Math.ceil(totalFrames / fs));

// While slices arrive, the scene (painted whole at each drawing) and the bar take in the ones that
// came since the last drawing twice as long as that drawing took after it, but 100 ms to 300 ms
// after: the reading goes on between the drawings (a page that changes at every frame takes in one
// reply a frame), and the last slice is drawn at once.
const draw_spaced = (batch: FrameBatch) => batch.request_spaced(2, 100, 300);
// The slices added at one drawing at most: each costs its own reading, layout and geometry.
const SLICES_A_DRAWING = 32;
// The first drawing of a reading makes the axes and the box: it draws so many slices, the next
// drawing the other series, and the drawings after it the other slices.
const SLICES_FIRST_DRAWN = 1;

// A slice line is drawn from at most 900 buckets (1,800 points), and from fewer where its length on
// screen needs fewer.
const MOST_LINE_BUCKETS = 900;

// Each slice's line for the buckets it was last drawn from: a line drawn again is the same data.
const slice_lines = new WeakMap<WaterfallSlice, { buckets: number; data: [number, number, number][] }>();
function line_of(slice: WaterfallSlice, buckets: number): [number, number, number][] {
  const known = slice_lines.get(slice);
  if (known?.buckets === buckets) return known.data;
  const data = slice_line(slice, buckets);
  slice_lines.set(slice, { buckets, data });
  return data;
}

const slice_series = (slice: WaterfallSlice | null, index: number, buckets: number) => ({
  type: 'line3D',
  id: `rec-wf-${index}`,
  data: slice ? line_of(slice, buckets) : [],
  lineStyle: { width: 1.5, color: '#328dc7' },
});

// The series after the lines of `slices`: the slices still to come, as empty lines that their
// points are added to, and the time profile.
const series_after = (slices: WaterfallSlice[], planned: number, selected: number | null, buckets: number) => [
  ...Array.from({ length: Math.max(0, planned - slices.length) }, (_, k) =>
    slice_series(null, slices.length + k, buckets),
  ),
  build_time_profile(slices, selected),
];

// How the axes lay out their steps, labels and names in `viewport`: fewer steps on a smaller box,
// each name clear of its labels (laid out again when the box is resized).
function waterfall_axes_layout(
  slices: WaterfallSlice[],
  totalFrames: number,
  fs: number,
  theme: ResolvedTheme,
  viewport: WaterfallViewport,
  amplitudeTop: number | undefined,
): Axes3d<Axis3dLayout> {
  const flatSteps = axis3d_split_number(viewport.height, false);
  const timeMax = time_axis_max(totalFrames, fs);
  const timeAxis = whole_number_axis(timeMax, flatSteps);
  const frequencyMax = slices[0]?.raw.at(-1)?.[0] ?? 0;
  const amplitudeMax = amplitudeTop ?? slices.reduce((most, slice) => Math.max(most, slice_peak(slice)), 0);
  return axes3d_layout(
    {
      xAxis3D: { extent: [0, frequencyMax], layout: { min: 0, splitNumber: flatSteps } },
      yAxis3D: {
        extent: [0, timeMax],
        layout: { min: 0, max: timeMax, interval: timeAxis.interval, formatter: timeAxis.formatter },
      },
      zAxis3D: {
        extent: [0, amplitudeMax],
        layout: {
          min: 0,
          max: amplitudeTop ?? null,
          splitNumber: axis3d_split_number(viewport.height, true),
          formatter: amplitude_label,
        },
      },
    },
    THEME_COLOURS[theme].text,
  );
}

function waterfall_option(
  slices: WaterfallSlice[],
  totalFrames: number,
  fs: number,
  theme: ResolvedTheme,
  camera: WaterfallCamera,
  selected: number | null,
  viewport: WaterfallViewport,
  planned: number,
  amplitudeTop: number | undefined,
  buckets: number,
  whole: boolean,
) {
  const colours = THEME_COLOURS[theme];
  const unit = slices[0]?.unit ?? '';
  const labelStyle = axis3d_label_style(colours.text);
  const layout = waterfall_axes_layout(slices, totalFrames, fs, theme, viewport, amplitudeTop);
  const axis = (name: string, bounds: Record<string, unknown>, laid: Axis3dLayout) => ({
    type: 'value',
    name,
    nameGap: 24,
    axisLine: { lineStyle: { color: colours.text } },
    splitLine: { lineStyle: { color: colours.split } },
    ...bounds,
    ...laid,
    axisLabel: { textStyle: labelStyle, ...laid.axisLabel },
  });
  return {
    backgroundColor: colours.background,
    animation: false,
    // The tooltip jumps to the pointer: a sliding one is drawn anew at every frame of its slide.
    tooltip: {
      transitionDuration: 0,
      formatter: (p: { value?: number[] }) => {
        const [f, t, a] = p.value ?? [];
        if (typeof f !== 'number') return '';
        return `${t.toFixed(3)} s · ${f.toFixed(2)} Hz · ${a.toPrecision(5)} ${escape_html(unit)}`;
      },
    },
    xAxis3D: axis(T.frequencyAxis, { min: 0 }, layout.xAxis3D),
    yAxis3D: axis(T.timeAxis, { min: 0, max: time_axis_max(totalFrames, fs) }, layout.yAxis3D),
    zAxis3D: axis(T.amplitudeAxis(unit), { min: 0, max: amplitudeTop ?? null }, layout.zAxis3D),
    grid3D: { show: true, ...viewport, ...waterfall_box(camera) },
    series: [
      ...slices.map((slice, k) => slice_series(slice, k, buckets)),
      ...(whole ? series_after(slices, planned, selected, buckets) : []),
    ],
  };
}

function slice_option(
  slices: WaterfallSlice[],
  frequency: number,
  totalFrames: number,
  fs: number,
  theme: ResolvedTheme,
) {
  const unit = escape_html(slices[0]?.unit ?? '');
  const dark = theme === 'dark';
  const split = { lineStyle: { color: dark ? '#454545' : '#e6e6e6' } };
  return {
    animation: false,
    backgroundColor: dark ? '#1f1f1f' : '#ffffff',
    title: {
      text: T.sliceTitle(frequency.toFixed(2)),
      left: 'center',
      textStyle: { fontSize: 13, fontWeight: 'normal' },
    },
    grid: { top: 48, right: 25, bottom: 40, left: 78 },
    tooltip: {
      trigger: 'axis',
      formatter: (params: { value?: number[] }[]) => {
        const v = (Array.isArray(params) ? params[0] : params)?.value;
        return v ? `${v[0].toFixed(3)} s · ${v[1].toPrecision(5)} ${unit}` : '';
      },
    },
    xAxis: { type: 'value', name: T.timeAxis, min: 0, max: time_axis_max(totalFrames, fs), splitLine: split },
    yAxis: { type: 'value', name: T.amplitudeAxis(slices[0]?.unit ?? ''), min: 0, splitLine: split },
    series: [
      {
        type: 'line',
        name: T.slice,
        data: time_profile_points(slices, frequency).map(([, t, a]) => [t, a]),
        symbol: 'circle',
        symbolSize: 4,
        lineStyle: { color: '#e87519', width: 2 },
        itemStyle: { color: '#e87519' },
      },
    ],
  };
}

// The frequency-slice panel under the 3D chart: 270 px at first, 160 px to 70 % of the view by
// dragging its corner mark.
function SlicePanel({ option, theme }: { option: Record<string, unknown>; theme: ResolvedTheme }): ReactNode {
  const [height, setHeight] = useState(270);
  const panel = useRef<HTMLDivElement>(null);
  const onPointerDown = (e: ReactPointerEvent<HTMLSpanElement>) => {
    const view = panel.current?.parentElement;
    if (!view) return;
    const h0 = height;
    pointer_drag(e, (_dx, dy) => setHeight(Math.max(160, Math.min(0.7 * view.clientHeight, h0 - dy))));
  };
  return (
    <div className="recorder-waterfall-slice" ref={panel} style={{ height }}>
      <RecorderChart option={option} theme={theme} testId="recorder-frequency-slice" />
      <span className="recorder-waterfall-slice-grip" title={T.sliceHeight} onPointerDown={onPointerDown}>
        ◢
      </span>
    </div>
  );
}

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
  const updateProfile = useCallback(
    (frequency: number | null) => {
      const chart = gl.chart.current;
      if (!chart || chart.isDisposed()) return;
      // A scene still without its profile gets it with the rest of its series.
      if (drawn.current && !drawn.current.whole) return;
      const profile = build_time_profile(latest.current.slices, frequency);
      if (!gl_parts()?.set_lines_data(chart, [profile])) chart.setOption({ series: [profile] }, { lazyUpdate: true });
    },
    [gl.chart],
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

  // ---- content: drawn at a frame, however many slices came since the last one. The option holds
  // a line for every planned slice; the new slices of the same reading are set into their own
  // lines, anything else sets every series again ----
  const view = useRef({ totalFrames, fs, theme, chartError, readError, planned });
  view.current = { totalFrames, fs, theme, chartError, readError, planned };
  // The amplitude axis's top while slices arrive (undefined: the axis's own), the greatest
  // amplitude drawn, and whether the axis has its own top for every slice drawn.
  const amplitude = useRef<{ top: number | undefined; greatest: number; own: boolean }>({
    top: undefined,
    greatest: -Infinity,
    own: false,
  });
  const draw = useMemo(() => {
    const batch = frame_batch(() => {
      const chart = gl.chart.current;
      const shown = view.current;
      const drawable = chart !== null && !chart.isDisposed() && !shown.chartError;
      if (drawable && chartFrameDue.current) {
        batch.request();
        return;
      }
      // A new chart's 3D layer is made ahead of the first drawing (its box hidden until then): in
      // a frame of its own with the chart made small, and its drawing buffer grows to the chart's
      // size in the next frame, a frame of its own too (the context and the large buffer take
      // about a frame each in software GL).
      if (drawable && layered.current === 'small') {
        layered.current = 'made';
        chart.resize({ width: 'auto', height: 'auto' });
        batch.request();
        return;
      }
      if (drawable && !layered.current) {
        layered.current = 'small';
        const value = { type: 'value' };
        try {
          chart.resize({ width: 2, height: 2 });
          chart.setOption({
            backgroundColor: THEME_COLOURS[shown.theme].background,
            grid3D: { show: false, ...chart_waterfall_viewport(chart), ...waterfall_box(camera.current) },
            xAxis3D: value,
            yAxis3D: value,
            zAxis3D: value,
          });
        } catch (e) {
          setChartError(failure_text(e));
          return;
        }
        batch.request();
        return;
      }
      // The slices read, up to SLICES_A_DRAWING more than drawn (SLICES_FIRST_DRAWN at first); the
      // others at the next drawing.
      const read = reading.slices.current;
      const before =
        drawn.current && drawn.current.count > 0 && read[drawn.current.count - 1] === drawn.current.last
          ? drawn.current.count
          : 0;
      // The drawing after a first one makes the other series alone; the slices come after it.
      const most = before > 0 ? before + (drawn.current!.whole ? SLICES_A_DRAWING : 0) : SLICES_FIRST_DRAWN;
      // While the chart is still being made, none are drawn; without a chart, all read are shown.
      const coming = chart === null && !shown.chartError;
      const next = read.slice(0, drawable ? most : coming ? 0 : read.length);
      if (next.length < read.length) {
        if (read.length < shown.planned) draw_spaced(batch);
        else batch.request();
      }
      // The bar and the hover read the slices drawn (all those read when no chart can draw them).
      setSlices((now) => (now.length === next.length && now.at(-1) === next.at(-1) ? now : next));
      if (!drawable) return;
      const key = JSON.stringify([shown.totalFrames, shown.fs, shown.planned]);
      const unit = next[0]?.unit ?? '';
      const stillReading = !shown.readError && next.length < shown.planned;
      const axis = amplitude.current;
      // The lines' buckets for their length on screen now; lines drawn from too many or too few
      // for it are drawn again.
      const wanted = waterfall_line_buckets(
        camera.current,
        chart.getWidth(),
        chart.getHeight(),
        chart.getDevicePixelRatio(),
        MOST_LINE_BUCKETS,
      );
      // A chart that shows nothing yet is first drawn with the first slice (its frequencies and
      // unit make the axes).
      if (!drawn.current && next.length === 0 && stillReading) return;
      let update = waterfall_update(drawn.current, next, key);
      // A first drawing that drew its slices alone: the rest of the series follow.
      if (!update && drawn.current && !drawn.current.whole) update = { kind: 'append', from: drawn.current.count };
      let buckets = update?.kind === 'all' || !drawn.current ? wanted : drawn.current.buckets;
      if (update?.kind !== 'all' && drawn.current && line_buckets_outgrown(buckets, wanted)) {
        update = { kind: 'append', from: 0 };
        buckets = wanted;
      }
      const option = (top: number | undefined, whole = true) =>
        waterfall_option(
          next,
          shown.totalFrames,
          shown.fs,
          shown.theme,
          camera.current,
          latest.current.selected,
          chart_waterfall_viewport(chart, (viewport) =>
            waterfall_axes_layout(next, shown.totalFrames, shown.fs, shown.theme, viewport, top),
          ),
          shown.planned,
          top,
          buckets,
          whole,
        );
      // A new theme changes the axes' and the background's colours, not the lines.
      if (update?.kind !== 'all' && drawn.current && drawnTheme.current !== shown.theme) {
        const { series: _lines, ...colours } = option(axis.top);
        chart.setOption(colours);
        drawnTheme.current = shown.theme;
      }
      if (!update) {
        // The reading ended (all read or stopped by an error): the axis has its own top for all
        // the slices, set when it has another.
        if (!stillReading && !axis.own && drawn.current?.count) {
          axis.top = undefined;
          axis.own = true;
          if (own_axis_top(chart, 'zAxis3D', axis.greatest) !== axis_top(chart, 'zAxis3D'))
            chart.setOption({ zAxis3D: { max: null } });
        }
        return;
      }
      // The first drawing gives the amplitude axis its own top; while slices arrive it then has
      // headroom, so that a new slice rarely moves the lines already drawn (which only moves and
      // scales them, see line3d_series).
      const added = update.kind === 'all' ? next : next.slice(update.from);
      const greatest = added.reduce(
        (most, slice) => Math.max(most, slice_peak(slice)),
        update.kind === 'all' ? -Infinity : axis.greatest,
      );
      const held = update.kind === 'all' ? undefined : (axis.top ?? axis_top(chart, 'zAxis3D'));
      const top = stillReading && update.kind !== 'all' ? amplitude_headroom(greatest, held) : undefined;
      // While slices arrive, the first drawing (the chart's axes and box, maybe the chart's first)
      // sets the lines of its slices alone, and the next frame the others and the profile.
      const whole = update.kind !== 'all' || !stillReading;
      try {
        let drawnTop = top;
        // Every series set again; the grid and the lines of the same ids are kept for them.
        if (update.kind === 'all') {
          chart.setOption(option(top, whole), { replaceMerge: ['series'] });
          if (!whole) batch.request();
        } else {
          const named = unit !== drawn.current!.unit;
          // A slice above the amplitude axis's top: the axis grows first (a chart update), and
          // the lines come at the next drawing, within it.
          if (stillReading && top !== held && drawn.current!.count > 0) {
            chart.setOption({ zAxis3D: { max: top ?? null, ...(named ? { name: T.amplitudeAxis(unit) } : {}) } });
            axis.top = top;
            batch.request();
            return;
          }
          // The new slices' lines (the others are kept as they are drawn), with the profile
          // through them; within the axes as they are, set alone.
          const frequency = latest.current.selected;
          const from = update.from;
          const rest = drawn.current!.whole ? null : series_after(next, shown.planned, frequency, buckets);
          const lines = [
            ...added.map((slice, k) => slice_series(slice, from + k, buckets)),
            ...(rest ?? (frequency !== null ? [build_time_profile(next, frequency)] : [])),
          ];
          const alone = !rest && drawn.current!.count > 0 && !named && gl_parts()?.set_lines_data(chart, lines);
          if (alone) {
            chartFrameDue.current = true;
            // The axis's own top, which they are part of, at the next drawing.
            drawnTop = axis.top;
            if (top !== held) batch.request();
          } else {
            const zAxis = { max: top ?? null, ...(named ? { name: T.amplitudeAxis(unit) } : {}) };
            const grows = top !== held || named;
            chart.setOption({ series: lines, ...(grows ? { zAxis3D: zAxis } : {}) });
            if (!grows) drawnTop = axis.top;
          }
        }
        axis.own = false;
        axis.greatest = greatest;
        axis.top = drawnTop;
        drawn.current = { key, count: next.length, last: next.at(-1) ?? null, buckets, unit, whole };
        drawnTheme.current = shown.theme;
      } catch (e) {
        setChartError(failure_text(e));
      }
    });
    return batch;
  }, [gl.chart, reading.slices]);
  // A change of the chart or of what every line is drawn with is drawn at the next frame.
  const ready = gl.ready;
  useEffect(() => {
    if (ready && !chartError) draw.request();
  }, [ready, chartError, readError, totalFrames, fs, theme, draw]);
  useEffect(() => {
    drawRef.current = draw;
    return () => draw.cancel();
  }, [draw]);

  // ---- Space freezes the selection while the pointer is over the 3D area ----
  useEffect(() => {
    let consumed = false;
    const onDown = (e: KeyboardEvent) => {
      if (e.code !== 'Space' && e.key !== ' ') return;
      const now = latest.current;
      if (e.altKey || e.ctrlKey || e.metaKey || e.shiftKey || !pointerOver.current || now.selected === null) return;
      if (now.slices.length === 0) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      consumed = true;
      if (e.repeat) return;
      if (!now.frozen) {
        setFrozen(true);
        return;
      }
      setFrozen(false);
      setSliceView(false);
      const last = hovered.current;
      if (last !== null && last !== now.selected) {
        setSelected(last);
        updateProfile(last);
      }
    };
    const onUp = (e: KeyboardEvent) => {
      if (!consumed || (e.code !== 'Space' && e.key !== ' ')) return;
      consumed = false;
      e.preventDefault();
      e.stopImmediatePropagation();
    };
    window.addEventListener('keydown', onDown, true);
    window.addEventListener('keyup', onUp, true);
    return () => {
      window.removeEventListener('keydown', onDown, true);
      window.removeEventListener('keyup', onUp, true);
    };
  }, [updateProfile]);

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
    () => (sliceView && frozen && selected !== null ? slice_option(slices, selected, totalFrames, fs, theme) : null),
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
      {sliceOption && <SlicePanel option={sliceOption} theme={theme} />}
    </div>
  );
}
