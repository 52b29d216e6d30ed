// The 3D line series ('line3D') and the 3D grid of the charting library's 3D extension, drawn as
// the library draws them, but without the work a chart update does again whatever changed: on
// each update the library reads every 3D line's data again, lays out its points and builds its
// geometry, and builds the grid's axes, labels and faces again (after which the scene is drawn
// three times), so a waterfall of 80 lines of 1,800 points cost a second for any change (a hovered
// profile, an axis, one more line). Here a line whose data did not change keeps its data, its
// points and its geometry; when only the axes' ranges moved, its drawn geometry is moved and
// scaled where the new ranges put it (value axes map data linearly), without a new layout or
// upload; a line of one colour has its geometry written at once; the grid is built again only when
// what it shows changed, its camera placed for the same drawing; a line that lies in one depth
// plane is picked from the few segments under the pointer, not from every point's place on screen
// found again at each camera move; and a few lines can be given new data without a chart update
// (set_lines_data).

import { use as install_extension } from 'echarts/core';
import 'echarts-gl/lib/echarts-gl';
import Line3DSeries from 'echarts-gl/lib/chart/line3D/Line3DSeries';
import Line3DView from 'echarts-gl/lib/chart/line3D/Line3DView';
import { install as install_line3d } from 'echarts-gl/lib/chart/line3D/install';
import Grid3DView from 'echarts-gl/lib/component/grid3D/Grid3DView';
import { install as install_grid3d } from 'echarts-gl/lib/component/grid3D/install';
import Vector3 from 'claygl/src/math/Vector3';
import graphicGL from 'echarts-gl/lib/util/graphicGL';
import {
  depth_plane,
  fill_line_strip,
  mat4_multiply,
  pick_in_segments,
  pick_reach,
  pointer_x_window,
  segments_over,
} from '../chart_options/line3d_geometry';

// Where a world coordinate comes from: world[c] = scale[c] × value + offset[c], each of x, y, z
// from one axis's value.
export interface AxisMaps {
  scale: [number, number, number];
  offset: [number, number, number];
}

// The transform that takes points laid out with `from` to where `to` lays them out: per world
// coordinate a scale and an offset; null where `from` cannot be inverted (a zero scale).
export function map_between(from: AxisMaps, to: AxisMaps): AxisMaps | null {
  const scale: [number, number, number] = [1, 1, 1];
  const offset: [number, number, number] = [0, 0, 0];
  for (let c = 0; c < 3; c++) {
    if (!(from.scale[c] !== 0 && Number.isFinite(from.scale[c]))) return null;
    scale[c] = to.scale[c] / from.scale[c];
    offset[c] = to.offset[c] - scale[c] * from.offset[c];
  }
  return { scale, offset };
}

export const is_identity = (m: AxisMaps): boolean => m.scale.every((s) => s === 1) && m.offset.every((o) => o === 0);

// The points moved by `m` (a new array), x, y, z after each other.
export function mapped_points(points: Float32Array, m: AxisMaps): Float32Array {
  const out = new Float32Array(points.length);
  for (let i = 0; i < points.length; i += 3) {
    out[i] = points[i] * m.scale[0] + m.offset[0];
    out[i + 1] = points[i + 1] * m.scale[1] + m.offset[1];
    out[i + 2] = points[i + 2] * m.scale[2] + m.offset[2];
  }
  return out;
}

// ---- the library's objects, as far as this module reads them ----
interface Axis {
  scale: { type: string };
  dataToCoord(value: number): number;
}
interface Cartesian3D {
  type: string;
  dimensions: string[];
  getAxis(dim: string): Axis;
  dataToPoint(value: number[], out: number[]): number[];
}
interface SeriesData {
  count(): number;
  getStore(): object;
  hasItemVisual(): boolean;
  each(dims: string[], cb: (x: number, y: number, z: number, i: number) => void): void;
  getLayout(key: string): unknown;
  setLayout(key: string, value: unknown): void;
  getVisual(key: string): unknown;
  hostModel?: SeriesModel;
}
interface SeriesModel {
  coordinateSystem?: Cartesian3D;
  getData(): SeriesData;
  coordDimToDataDim(dim: string): string[];
  get(path: string): unknown;
  isAnimationEnabled(): boolean;
}
interface EcModel {
  eachSeriesByType(type: string, cb: (series: SeriesModel) => void): void;
}
interface Settable3 {
  set(x: number, y: number, z: number): void;
}
// A line's mesh as the library makes it: a strip of quads (its geometry) and its material.
interface LineMesh {
  geometry: {
    attributes: Record<'position' | 'positionPrev' | 'positionNext' | 'color' | 'offset', { value: Float32Array }>;
    indices: Uint16Array | Uint32Array;
    _itemVertexOffsets: number[];
    _vertexOffset: number;
    _triangleOffset: number;
    resetOffset(): void;
    setVertexCount(count: number): void;
    setTriangleCount(count: number): void;
    getPolylineVertexCount(points: ArrayLike<number>): number;
    getPolylineTriangleCount(points: ArrayLike<number>): number;
    dirty(): void;
    updateBoundingBox(): void;
  };
  material: { transparent: boolean; depthMask: boolean; set(name: string, value: unknown): void };
}
interface Line3DViewInstance {
  groupGL: { scale: Settable3; position: Settable3 };
  _line3DMesh?: LineMesh;
  _points?: Float32Array;
  _data?: SeriesData;
  _camera?: unknown;
  updateCamera(): void;
}

// The world placement of a value on each world coordinate: x from the x axis, the height from the
// z axis, the depth from the y axis, as the 3D grid lays them out. Null unless every axis is a
// value axis (a linear map).
function axis_maps(coords: Cartesian3D): AxisMaps | null {
  const axes = [coords.getAxis('x'), coords.getAxis('z'), coords.getAxis('y')];
  if (!axes.every((a) => a?.scale.type === 'interval')) return null;
  const offset = axes.map((a) => a.dataToCoord(0)) as [number, number, number];
  const scale = axes.map((a, c) => a.dataToCoord(1) - offset[c]) as [number, number, number];
  return [...scale, ...offset].every(Number.isFinite) ? { scale, offset } : null;
}

// A line's points as laid out last: of which data (its store and count) and with which maps.
interface LaidOut {
  store: object;
  count: number;
  points: Float32Array;
  maps: AxisMaps | null;
}
const laid_out = new WeakMap<SeriesModel, LaidOut>();

function layout_lines(ecModel: EcModel): void {
  ecModel.eachSeriesByType('line3D', (series) => {
    const coords = series.coordinateSystem;
    if (!coords || coords.type !== 'cartesian3D') return;
    const data = series.getData();
    const maps = axis_maps(coords);
    const last = laid_out.get(series);
    if (last && last.store === data.getStore() && last.count === data.count() && last.maps && maps) {
      const move = map_between(last.maps, maps);
      if (move) {
        data.setLayout('points', last.points);
        data.setLayout('pointsMove', move);
        return;
      }
    }
    const points = new Float32Array(data.count() * 3);
    const dims = coords.dimensions.map((d) => series.coordDimToDataDim(d)[0]);
    if (maps) {
      // Value axes place a value linearly: the maps, without the axes' calls for every value.
      const [[sx, sh, sd], [ox, oh, od]] = [maps.scale, maps.offset];
      data.each(dims, (x, y, z, i) => {
        points[i * 3] = x * sx + ox;
        points[i * 3 + 1] = z * sh + oh;
        points[i * 3 + 2] = y * sd + od;
      });
    } else {
      const value: number[] = [];
      const out: number[] = [];
      data.each(dims, (x, y, z, i) => {
        value[0] = x;
        value[1] = y;
        value[2] = z;
        coords.dataToPoint(value, out);
        points[i * 3] = out[0];
        points[i * 3 + 1] = out[1];
        points[i * 3 + 2] = out[2];
      });
    }
    laid_out.set(series, { store: data.getStore(), count: data.count(), points, maps });
    data.setLayout('points', points);
    data.setLayout('pointsMove', null);
  });
}

// What a line's look depends on besides its points.
function look_of(series: SeriesModel, data: SeriesData): string | null {
  if (data.hasItemVisual() || series.isAnimationEnabled()) return null;
  return JSON.stringify([data.getVisual('style'), data.getVisual('drawType'), series.get('lineStyle.width')]);
}

// A line's data as read last, and from which option data: a merge that gives the series no new
// data keeps the array it had, which holds the same values while it is as long as the values read.
interface ReadData {
  source: unknown;
  data: { count(): number; cloneShallow(): unknown };
}
const read_data = new WeakMap<object, ReadData>();

const BaseSeries = Line3DSeries as unknown as {
  prototype: {
    mergeOption(this: object, option: object, ecModel: unknown): void;
    getInitialData(this: object, option: { data?: unknown }, ecModel: unknown): ReadData['data'];
    fillDataTextStyle(this: object, data: unknown): void;
  };
  extend(proto: Record<string, unknown>): unknown;
};

// A chart update merges every series, given an option or not; merged without one (nothing of it
// changed), the library would read its data again, which the series as it is holds already. A
// series given an option without data (its look, its name) keeps the data it read.
const CachedLine3DSeries = BaseSeries.extend({
  type: 'series.line3D',
  mergeOption(this: object, option: object, ecModel: unknown) {
    if (Object.keys(option).length === 0) return;
    BaseSeries.prototype.mergeOption.call(this, option, ecModel);
  },
  getInitialData(this: object, option: { data?: unknown }, ecModel: unknown) {
    const length = Array.isArray(option.data) ? option.data.length : -1;
    const last = read_data.get(this);
    // A copy that shares the values read: the chart's stages give every update a data of its own.
    if (last && length >= 0 && last.source === option.data && last.data.count() === length)
      return last.data.cloneShallow();
    const data = BaseSeries.prototype.getInitialData.call(this, option, ecModel);
    if (length >= 0) read_data.set(this, { source: option.data, data });
    else read_data.delete(this);
    return data;
  },
  // The library looks through every data item for labels at each merge of the series.
  fillDataTextStyle(this: object, data: unknown) {
    const last = read_data.get(this);
    if (last && Array.isArray(data) && last.source === data && last.data.count() === data.length) return;
    BaseSeries.prototype.fillDataTextStyle.call(this, data);
  },
});

const BaseView = Line3DView as unknown as {
  prototype: {
    render(this: Line3DViewInstance, series: SeriesModel, ecModel: unknown, api: unknown): void;
    updateCamera(this: Line3DViewInstance): void;
    _pick(this: Line3DViewInstance, ...args: unknown[]): unknown;
    _doRender(this: Line3DViewInstance, series: SeriesModel, api: unknown): void;
    _initHandler(this: Line3DViewInstance, series: SeriesModel, api: unknown): void;
  };
  extend(proto: Record<string, unknown>): unknown;
};

// What a view drew last: the points and look of its geometry and the move that places it; the
// depth plane of a line that lies in one (picked from the few segments under the pointer); and,
// for other lines, whether the library's screen positions of every point are still to be found
// for the present camera and move.
interface DrawnLine {
  points: Float32Array;
  look: string | null;
  move: AxisMaps;
  moveKey: string;
  depth: number | null;
  screenDue: boolean;
}
const drawn_lines = new WeakMap<Line3DViewInstance, DrawnLine>();

const IDENTITY: AxisMaps = { scale: [1, 1, 1], offset: [0, 0, 0] };

interface PickCamera {
  projectionMatrix: { array: Float32Array };
  viewMatrix: { array: Float32Array };
  invProjectionMatrix: { array: Float32Array };
  worldTransform: { array: Float32Array };
  getWorldPosition(): { dist(v: unknown): number };
}
type PickOut = { dataIndex: number; point: unknown; pointWorld: unknown; target: unknown; distance: number }[];

const CachedLine3DView = BaseView.extend({
  type: 'line3D',
  render(this: Line3DViewInstance, series: SeriesModel, ecModel: unknown, api: unknown) {
    const data = series.getData();
    const points = data.getLayout('points') as Float32Array;
    const move = (data.getLayout('pointsMove') as AxisMaps | null) ?? IDENTITY;
    const look = look_of(series, data);
    const drawn = drawn_lines.get(this);
    const built = this._line3DMesh && look !== null && drawn?.points === points && drawn.look === look;
    if (built) {
      // The same geometry: only where it stands, and what the pointer and the camera read.
      const coords = series.coordinateSystem as unknown as { viewGL: { add(node: unknown): void; camera: unknown } };
      coords.viewGL.add(this.groupGL);
      this._data = data;
      this._camera = coords.viewGL.camera;
    } else {
      BaseView.prototype.render.call(this, series, ecModel, api);
    }
    // The geometry is laid out in the maps of its layout; the group carries it to the present ones.
    const [sx, sy, sz] = move.scale;
    const [ox, oy, oz] = move.offset;
    this.groupGL.scale.set(sx, sy, sz);
    this.groupGL.position.set(ox, oy, oz);
    const depth = built ? drawn.depth : depth_plane(points);
    drawn_lines.set(this, { points, look, move, moveKey: `${move.scale}|${move.offset}`, depth, screenDue: true });
  },
  // The library builds a line's geometry through its vertex writers, value by value, with the
  // colour of every point looked up and parsed: about a millisecond for a line of a few hundred
  // points. A line of one colour (none of its points has a colour of its own) is written into
  // its arrays at once, vertex for vertex the same.
  _doRender(this: Line3DViewInstance, series: SeriesModel, api: unknown) {
    const data = series.getData();
    const mesh = this._line3DMesh;
    if (!mesh || data.hasItemVisual() || series.get('debug.wireframe.show')) {
      BaseView.prototype._doRender.call(this, series, api);
      return;
    }
    const points = data.getLayout('points') as Float32Array;
    const style = data.getVisual('style') as Record<string, unknown> | undefined;
    const rgba = graphicGL.parseColor(style?.[data.getVisual('drawType') as string], []);
    rgba[3] *= (style?.opacity as number | undefined) ?? 1;
    const width = series.get('lineStyle.width');
    const geometry = mesh.geometry;
    geometry.resetOffset();
    geometry.setVertexCount(geometry.getPolylineVertexCount(points));
    geometry.setTriangleCount(geometry.getPolylineTriangleCount(points));
    const n = points.length / 3;
    if (n >= 2) {
      const a = geometry.attributes;
      fill_line_strip(
        {
          position: a.position.value,
          positionPrev: a.positionPrev.value,
          positionNext: a.positionNext.value,
          color: a.color.value,
          offset: a.offset.value,
          indices: geometry.indices,
        },
        points,
        rgba,
        typeof width === 'number' ? width : 1,
      );
      geometry._itemVertexOffsets.push(0);
      geometry._vertexOffset = 2 * n;
      geometry._triangleOffset = 2 * (n - 1);
    }
    geometry.dirty();
    geometry.updateBoundingBox();
    const transparent = data.count() > 0 && rgba[3] < 0.99;
    mesh.material.transparent = transparent;
    mesh.material.depthMask = !transparent;
    mesh.material.set('both', 'WIREFRAME_TRIANGLE');
    this._points = points;
    BaseView.prototype._initHandler.call(this, series, api);
  },
  // The library finds every point's screen position whenever the camera moves (every frame of a
  // rotation); only picking reads them, so they are found when it next does, if it needs them.
  updateCamera(this: Line3DViewInstance) {
    const drawn = drawn_lines.get(this);
    if (drawn) drawn.screenDue = true;
    else BaseView.prototype.updateCamera.call(this);
  },
  _pick(
    this: Line3DViewInstance,
    x: number,
    y: number,
    renderer: { viewport: { width: number; height: number } },
    camera: PickCamera,
    renderable: unknown,
    out: PickOut,
  ) {
    const drawn = drawn_lines.get(this);
    if (!drawn) return;
    const lineWidth = Number(this._data?.hostModel?.get('lineStyle.width'));
    const { width, height } = renderer.viewport;
    if (drawn.depth !== null && lineWidth > 0) {
      // A line in one depth plane: the segments that reach into the plane under the pointer.
      const line = { points: drawn.points, scale: drawn.move.scale, offset: drawn.move.offset };
      const unproject = mat4_multiply(camera.worldTransform.array, camera.invProjectionMatrix.array);
      const window = pointer_x_window(unproject, x, y, pick_reach(lineWidth), width, height, line, drawn.depth);
      if (window) {
        const [first, last] = segments_over(drawn.points, window[0], window[1]);
        const viewProjection = mat4_multiply(camera.projectionMatrix.array, camera.viewMatrix.array);
        const [px, py] = [(x + 1) * width * 0.5, (y + 1) * height * 0.5];
        const index = pick_in_segments(line, viewProjection, width, height, lineWidth, px, py, first, last);
        if (index >= 0) {
          const p = drawn.points;
          const [s, o] = [drawn.move.scale, drawn.move.offset];
          const i3 = index * 3;
          const point = new Vector3(p[i3] * s[0] + o[0], p[i3 + 1] * s[1] + o[1], p[i3 + 2] * s[2] + o[2]);
          out.push({
            dataIndex: index,
            point,
            pointWorld: point.clone(),
            target: this._line3DMesh,
            distance: camera.getWorldPosition().dist(point),
          });
        }
        return;
      }
    }
    // Any other line (or a plane seen edge on): the library's own pick, from every point's screen
    // position, found once for the present camera and move.
    if (drawn.screenDue) {
      this._points = is_identity(drawn.move) ? drawn.points : mapped_points(drawn.points, drawn.move);
      BaseView.prototype.updateCamera.call(this);
      drawn.screenDue = false;
    }
    BaseView.prototype._pick.call(this, x, y, renderer, camera, renderable, out);
  },
});

// ---- the grid: built again only when its own option (but the camera), its axes' options and
// ranges or its viewport changed. The camera is not what the grid is built from: the user's
// turns change it in the option as they go, without a build, so an option that sets it back (a
// reset of the view) would find the grid built from that very camera and change nothing; it goes
// to the view's control whenever the option's camera is not the control's ----
interface GridAxis {
  model: { option: unknown };
  scale: { getExtent(): number[]; getTicks?(): unknown[] };
  getExtent(): number[];
}
interface ViewControlOption {
  alpha?: number;
  beta?: number;
  distance?: number;
  center?: number[];
}
interface Grid3DModel {
  option: { viewControl?: ViewControlOption };
  get(path: 'show' | 'axisPointer.show'): boolean;
  getModel(path: 'viewControl'): unknown;
  coordinateSystem?: {
    getAxis(dim: string): (GridAxis & { model: { get(path: 'axisPointer.show'): boolean | undefined } }) | undefined;
    viewGL: { viewport: unknown; devicePixelRatio?: number };
  };
}

// Functions in an option (formatters) by identity: a new function is a change.
const function_ids = new WeakMap<object, number>();
let next_function_id = 1;
const option_text = (value: unknown): string =>
  JSON.stringify(value, (_key, v: unknown) => {
    if (typeof v !== 'function') return v;
    let id = function_ids.get(v);
    if (id === undefined) function_ids.set(v, (id = next_function_id++));
    return `function ${id}`;
  });

function grid_inputs(model: Grid3DModel): string {
  const coords = model.coordinateSystem;
  const axes = ['x', 'y', 'z'].map((d) => coords?.getAxis(d));
  const { viewControl, ...grid } = model.option;
  const { alpha: _alpha, beta: _beta, distance: _distance, center: _center, ...control } = viewControl ?? {};
  return option_text([
    grid,
    control,
    axes.map((a) => a && [a.model.option, a.scale.getExtent(), a.scale.getTicks?.(), a.getExtent()]),
    coords?.viewGL.viewport,
    coords?.viewGL.devicePixelRatio,
  ]);
}

interface ViewControl {
  getAlpha(): number;
  getBeta(): number;
  getDistance(): number;
  getCenter(): number[];
  setFromViewControlModel(model: unknown, extra: number): void;
  update(): void;
}
interface Grid3DViewInstance {
  _control: ViewControl;
  _updateFaceVisibility(): void;
  _updateAxisLinePosition(): void;
}

interface LabelTexture {
  image: unknown;
  flipY: boolean;
  useMipmap: boolean;
  constructor: new (options: { image: unknown; flipY: boolean }) => LabelTexture;
}
interface LabelSurface {
  getZr(): { refreshImmediately(): void };
  _texture?: LabelTexture;
}
interface LabelsMesh {
  material: { set(name: string, value: unknown): void };
}
interface GridViewInstance extends Grid3DViewInstance {
  _axisLabelSurface?: LabelSurface;
  _axes?: { labelsMesh?: LabelsMesh }[];
}
const BaseGridView = Grid3DView as unknown as {
  prototype: {
    render(this: Grid3DViewInstance, model: Grid3DModel, ecModel: unknown, api: unknown): void;
    showAxisPointer(this: object, model: Grid3DModel, ecModel: unknown, api: unknown, payload: unknown): void;
  };
  extend(proto: Record<string, unknown>): unknown;
};
const built_grids = new WeakMap<object, { model: Grid3DModel; inputs: string }>();

const near = (a: number | undefined, b: number) =>
  a === undefined || Math.abs(a - b) <= 1e-9 * Math.max(1, Math.abs(b));

const camera_of = (control: ViewControl): number[] => [
  control.getAlpha(),
  control.getBeta(),
  control.getDistance(),
  ...control.getCenter(),
];

/** The option's camera is the one the control has (a camera the option leaves out counts as the same). */
function same_camera(option: ViewControlOption | undefined, control: ViewControl): boolean {
  if (!option) return true;
  const center = control.getCenter();
  return (
    near(option.alpha, control.getAlpha()) &&
    near(option.beta, control.getBeta()) &&
    near(option.distance, control.getDistance()) &&
    (option.center === undefined || option.center.every((v, i) => near(v, center[i])))
  );
}

// Labels are drawn into a canvas that a texture takes, at the labels' own size. A texture written
// while a frame before still draws with it waits for that drawing to end, and so do the
// scaled-down copies made after each upload (never read at that size): 10 to 40 ms a writing in
// software GL, at every build of the grid. So a surface's labels go to two textures in
// turn, without scaled-down copies, and the meshes that draw them take the one written.
const label_textures = new WeakMap<LabelSurface, [LabelTexture, LabelTexture]>();
function next_label_texture(surface: LabelSurface | undefined, meshes: (LabelsMesh | undefined)[]): void {
  const own = surface?._texture;
  if (!surface || !own) return;
  let pair = label_textures.get(surface);
  if (!pair) {
    own.useMipmap = false;
    const spare = new own.constructor({ image: own.image, flipY: own.flipY });
    spare.useMipmap = false;
    label_textures.set(surface, (pair = [own, spare]));
  }
  const next = own === pair[0] ? pair[1] : pair[0];
  surface._texture = next;
  for (const mesh of meshes) mesh?.material.set('textureAtlas', next);
}

const CachedGrid3DView = BaseGridView.extend({
  type: 'grid3D',
  render(this: GridViewInstance, model: Grid3DModel, ecModel: unknown, api: unknown) {
    const inputs = grid_inputs(model);
    const built = built_grids.get(this);
    if (built && built.model === model && built.inputs === inputs) {
      if (!same_camera(model.option.viewControl, this._control))
        this._control.setFromViewControlModel(model.getModel('viewControl'), 0);
      return;
    }
    const control = this._control;
    const was = camera_of(control);
    BaseGridView.prototype.render.call(this, model, ecModel, api);
    // The library moves the camera to the control it has just set at the chart's next frame,
    // which draws the scene once more (and places the new faces and axis lines for it); moved
    // now, the scene of this update is drawn once. The same camera as before is not reported
    // again: a report made within the update waits for its end, and the chart then draws the
    // scene once more at its next frame.
    if (camera_of(control).every((v, i) => v === was[i])) {
      const mute = control as unknown as { trigger?: () => void };
      mute.trigger = () => {};
      try {
        control.update();
      } finally {
        delete mute.trigger;
      }
      if (model.get('show')) {
        this._updateFaceVisibility();
        this._updateAxisLinePosition();
      }
    } else control.update();
    // The labels are drawn into their texture now, for the drawing of this update; drawn at the
    // texture's next frame, they would draw the scene once more.
    next_label_texture(
      this._axisLabelSurface,
      (this._axes ?? []).map((axis) => axis.labelsMesh),
    );
    this._axisLabelSurface?.getZr().refreshImmediately();
    built_grids.set(this, { model, inputs });
  },
  // A line asks for the axis pointer at each new point under the pointer, and the library draws
  // the pointer's labels (a texture) and the scene anew even when no axis shows a pointer.
  showAxisPointer(this: GridViewInstance, model: Grid3DModel, ecModel: unknown, api: unknown, payload: unknown) {
    const shown = (['x', 'y', 'z'] as const).some(
      (d) => model.coordinateSystem?.getAxis(d)?.model.get('axisPointer.show') ?? model.get('axisPointer.show'),
    );
    if (shown) BaseGridView.prototype.showAxisPointer.call(this, model, ecModel, api, payload);
  },
});

// ---- new data for a few lines, without a chart update ----
interface LineSeriesModel {
  id: string;
  subType: string;
  mergeOption(option: { data: unknown[] }, ecModel: unknown): void;
  optionUpdated?(option: { data: unknown[] }, isInit: boolean): void;
}
type FrameHandler = ((...args: unknown[]) => void) & { zrEventfulCallAtLast?: boolean };
interface ChartInternals {
  getModel(): { getSeries(): LineSeriesModel[] } | undefined;
  getZr(): {
    refresh(): void;
    animation: {
      on(event: 'frame', handler: FrameHandler, context: unknown): void;
      off(event: 'frame', handler: FrameHandler): void;
    };
  };
  _scheduler?: { unfinished?: boolean; performSeriesTasks?: unknown };
  _onframe?: FrameHandler;
}

// The chart does its frame's work (lines set alone) and draws before the 3D camera, which comes
// to the frame after it, moves and asks for a drawing of its own: a frame of a rotation that also
// changed a line drew the scene twice. With the chart's work last the camera moves first and the
// scene is drawn once.
const camera_first = new WeakSet<object>();
function work_after_camera(chart: ChartInternals): void {
  const onframe = chart._onframe;
  if (camera_first.has(chart) || typeof onframe !== 'function') return;
  camera_first.add(chart);
  onframe.zrEventfulCallAtLast = true;
  const animation = chart.getZr().animation;
  animation.off('frame', onframe);
  animation.on('frame', onframe, chart);
}

/**
 * Gives 3D lines of `chart` new data (by series id) without a chart update, which would merge,
 * process and render every series again: each line's series takes its data as a merged option
 * would give it, and the chart's next frame processes, lays out and draws those lines alone (as it
 * does data added to a chart). The axes stay as they are, so the data must lie within them. False
 * (nothing given) when one is not a 3D line of the chart; the chart's own update is then the way.
 */
export function set_lines_data(chart: unknown, lines: readonly { id: string; data: unknown[] }[]): boolean {
  const c = chart as ChartInternals;
  const ecModel = c.getModel?.();
  const scheduler = c._scheduler;
  if (!ecModel || typeof scheduler?.performSeriesTasks !== 'function') return false;
  const byId = new Map(ecModel.getSeries().map((series) => [series.id, series]));
  const models = lines.map((line) => byId.get(line.id));
  if (models.some((series) => series?.subType !== 'line3D')) return false;
  models.forEach((series, k) => {
    const option = { data: lines[k].data };
    series!.mergeOption(option, ecModel);
    series!.optionUpdated?.(option, false);
  });
  work_after_camera(c);
  scheduler!.unfinished = true;
  c.getZr().refresh();
  return true;
}

// The library makes a shader (its source read and parsed again) for every mesh it makes, 80 for
// 80 lines; a shader is the same for every mesh of its kind and holds nothing of one (a material
// holds its defines and uniforms), so each kind is made once.
const shaders = new Map<string, unknown>();
const make_shader = graphicGL.createShader;
graphicGL.createShader = (kind: string) => {
  let shader = shaders.get(kind);
  if (!shader) shaders.set(kind, (shader = make_shader.call(graphicGL, kind)));
  return shader;
};

// The library's own installs, with these views, series and layout in place of its.
install_extension((registers) => {
  const r = registers as unknown as Record<string, (...args: unknown[]) => void>;
  install_line3d({
    ...registers,
    registerChartView: () => r.registerChartView(CachedLine3DView),
    registerSeriesModel: () => r.registerSeriesModel(CachedLine3DSeries),
    registerLayout: () => r.registerLayout(layout_lines),
  });
  install_grid3d({
    ...registers,
    registerComponentView: (view: unknown) => r.registerComponentView(view === Grid3DView ? CachedGrid3DView : view),
  });
});
