// The camera geometry of the 3D waterfalls, as the charting library's 3D extension lays it out:
// its orbit camera (alpha, beta, distance, centre) as matrices, a point's place on screen, how long
// the box's frequency edge is on screen (how many points a line needs), the pointer's pick of a
// line that lies in one depth plane, found from the few segments under the pointer, and the vertex
// arrays of a line of one colour.

import { containStroke } from 'zrender/lib/contain/line.js';

/** A 4 × 4 matrix, column after column (as the library keeps them). */
export type Mat4 = ArrayLike<number>;

export function mat4_multiply(a: Mat4, b: Mat4): number[] {
  const out = new Array<number>(16);
  for (let c = 0; c < 4; c++)
    for (let r = 0; r < 4; r++) {
      let s = 0;
      for (let k = 0; k < 4; k++) s += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = s;
    }
  return out;
}

/** `m` × (x, y, z, 1), divided by its w (by 1 when w is 0), into `out`. */
export function transform_point(m: Mat4, x: number, y: number, z: number, out: number[]): number[] {
  const w = m[3] * x + m[7] * y + m[11] * z + m[15] || 1;
  out[0] = (m[0] * x + m[4] * y + m[8] * z + m[12]) / w;
  out[1] = (m[1] * x + m[5] * y + m[9] * z + m[13]) / w;
  out[2] = (m[2] * x + m[6] * y + m[10] * z + m[14]) / w;
  return out;
}

export interface OrbitCamera {
  alpha: number;
  beta: number;
  distance: number;
  center: readonly [number, number, number];
}

export interface CameraMatrices {
  /** World to view. */
  view: number[];
  /** View to clip space (perspective). */
  projection: number[];
  /** Clip space back to the world: the camera's placement × the projection's inverse. */
  unproject: number[];
}

// The library's perspective camera: a vertical field of view of 50°, near 0.1, far 2000.
const FOV = 50;
const NEAR = 0.1;
const FAR = 2000;

/** The matrices of the library's orbit camera for a viewport of that aspect (width / height). */
export function orbit_camera_matrices(camera: OrbitCamera, aspect: number): CameraMatrices {
  const a = (camera.alpha * Math.PI) / 180;
  const b = (camera.beta * Math.PI) / 180;
  // Placed at the centre plus the distance along the orbit's direction, turned about y by beta and
  // then about x by −alpha.
  const theta = a + Math.PI / 2;
  const phi = -b + Math.PI / 2;
  const dir = [Math.sin(theta) * Math.cos(phi), -Math.cos(theta), Math.sin(theta) * Math.sin(phi)];
  const eye = camera.center.map((c, i) => c + dir[i] * camera.distance);
  const [cy, sy, cx, sx] = [Math.cos(b), Math.sin(b), Math.cos(-a), Math.sin(-a)];
  // Rotation Ry(b) · Rx(−a), its columns the camera's axes in the world.
  const axisX = [cy, 0, -sy];
  const axisY = [sy * sx, cx, cy * sx];
  const axisZ = [sy * cx, -sx, cy * cx];
  const world = [...axisX, 0, ...axisY, 0, ...axisZ, 0, ...eye, 1];
  const dot = (u: number[], v: number[]) => u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  const view = [
    axisX[0],
    axisY[0],
    axisZ[0],
    0,
    axisX[1],
    axisY[1],
    axisZ[1],
    0,
    axisX[2],
    axisY[2],
    axisZ[2],
    0,
    -dot(axisX, eye),
    -dot(axisY, eye),
    -dot(axisZ, eye),
    1,
  ];
  const f = 1 / Math.tan((FOV * Math.PI) / 360);
  const projection = [
    f / aspect,
    0,
    0,
    0,
    0,
    f,
    0,
    0,
    0,
    0,
    (FAR + NEAR) / (NEAR - FAR),
    -1,
    0,
    0,
    (2 * FAR * NEAR) / (NEAR - FAR),
    0,
  ];
  const inverseProjection = [
    aspect / f,
    0,
    0,
    0,
    0,
    1 / f,
    0,
    0,
    0,
    0,
    0,
    (NEAR - FAR) / (2 * FAR * NEAR),
    0,
    0,
    -1,
    (FAR + NEAR) / (2 * FAR * NEAR),
  ];
  return { view, projection, unproject: mat4_multiply(world, inverseProjection) };
}

// The 3D box of the waterfalls in world units: the frequency edge is its width, centred on 0.
const BOX = { width: 150, height: 70, depth: 100 };

/**
 * How long, in pixels of a viewport `width` × `height` px, the longest frequency edge of the box
 * (bottom or top, front or back) is seen from `camera`.
 */
export function frequency_edge_pixels(camera: OrbitCamera, width: number, height: number): number {
  if (!(width > 0 && height > 0)) return 0;
  const { view, projection } = orbit_camera_matrices(camera, width / height);
  const m = mat4_multiply(projection, view);
  const [p, q] = [
    [0, 0, 0],
    [0, 0, 0],
  ];
  let longest = 0;
  for (const y of [-BOX.height / 2, BOX.height / 2])
    for (const z of [-BOX.depth / 2, BOX.depth / 2]) {
      transform_point(m, -BOX.width / 2, y, z, p);
      transform_point(m, BOX.width / 2, y, z, q);
      longest = Math.max(longest, Math.hypot(((p[0] - q[0]) * width) / 2, ((p[1] - q[1]) * height) / 2));
    }
  return longest;
}

// ---- picking a line that lies in one depth plane ----

/** A line's points as laid out (x, y, z after each other) and where its group places them. */
export interface PlacedLine {
  points: ArrayLike<number>;
  scale: readonly [number, number, number];
  offset: readonly [number, number, number];
}

/** The depth (z) shared by every point of a line whose x never decreases, else null. */
export function depth_plane(points: ArrayLike<number>): number | null {
  const n = points.length / 3;
  if (n < 2) return null;
  const z = points[2];
  for (let i = 1; i < n; i++) if (points[i * 3 + 2] !== z || points[i * 3] < points[i * 3 - 3]) return null;
  return z;
}

/**
 * The x range (in the line's own layout) of the plane z = `depth` that the pointer's square of
 * `half` px each way covers, from the pointer's normalised position (nx, ny) in a viewport of
 * `width` × `height` px; null where a corner's ray does not meet the plane between the near and
 * the far plane (seen edge on, or behind the camera).
 */
export function pointer_x_window(
  unproject: Mat4,
  nx: number,
  ny: number,
  half: number,
  width: number,
  height: number,
  line: PlacedLine,
  depth: number,
): [number, number] | null {
  const planeZ = depth * line.scale[2] + line.offset[2];
  const [near, far] = [
    [0, 0, 0],
    [0, 0, 0],
  ];
  const [hx, hy] = [(2 * half) / width, (2 * half) / height];
  let lo = Infinity;
  let hi = -Infinity;
  for (const [dx, dy] of [
    [-1, -1],
    [1, -1],
    [-1, 1],
    [1, 1],
  ]) {
    transform_point(unproject, nx + dx * hx, ny + dy * hy, -1, near);
    transform_point(unproject, nx + dx * hx, ny + dy * hy, 1, far);
    const t = (planeZ - near[2]) / (far[2] - near[2]);
    if (!(t >= 0 && t <= 1)) return null;
    const x = (near[0] + t * (far[0] - near[0]) - line.offset[0]) / line.scale[0];
    lo = Math.min(lo, x);
    hi = Math.max(hi, x);
  }
  return Number.isFinite(lo) && Number.isFinite(hi) ? [lo, hi] : null;
}

/**
 * The first and last point of the segments of a line (x never decreasing) that reach into [lo, hi]:
 * from the point before the first at or after lo to the point after the last at or before hi.
 */
export function segments_over(points: ArrayLike<number>, lo: number, hi: number): [number, number] {
  const n = points.length / 3;
  // How many points lie before x (at or before it when `at` holds).
  const before = (x: number, at: boolean) => {
    let [a, b] = [0, n];
    while (a < b) {
      const mid = (a + b) >>> 1;
      if (points[mid * 3] < x || (at && points[mid * 3] === x)) a = mid + 1;
      else b = mid;
    }
    return a;
  };
  return [Math.max(0, before(lo, false) - 1), Math.min(n - 1, before(hi, true))];
}

/**
 * The library's pick of a line among the segments from point `first` to point `last`: of the last
 * segment whose stroke of `lineWidth` px holds the pointer at (px, py) (pixels of a viewport of
 * `width` × `height` from its lower left), the end nearer the pointer; −1 for none. `viewProjection`
 * takes world points to clip space.
 */
export function pick_in_segments(
  line: PlacedLine,
  viewProjection: Mat4,
  width: number,
  height: number,
  lineWidth: number,
  px: number,
  py: number,
  first: number,
  last: number,
): number {
  const { points, scale, offset } = line;
  const at = [0, 0, 0];
  const screen = (i: number): [number, number] => {
    transform_point(
      viewProjection,
      points[i * 3] * scale[0] + offset[0],
      points[i * 3 + 1] * scale[1] + offset[1],
      points[i * 3 + 2] * scale[2] + offset[2],
      at,
    );
    return [(at[0] + 1) * width * 0.5, (at[1] + 1) * height * 0.5];
  };
  let index = -1;
  let [x0, y0] = screen(first);
  for (let i = first + 1; i <= last; i++) {
    const [x1, y1] = screen(i);
    if (containStroke(x0, y0, x1, y1, lineWidth, px, py)) {
      const d0 = (x0 - px) ** 2 + (y0 - py) ** 2;
      const d1 = (x1 - px) ** 2 + (y1 - py) ** 2;
      index = d0 < d1 ? i - 1 : i;
    }
    [x0, y0] = [x1, y1];
  }
  return index;
}

/**
 * The pointer's reach around it in px that holds every place where a stroke of `lineWidth` px
 * can be picked (the library's test reaches a line width past a segment's ends).
 */
export const pick_reach = (lineWidth: number): number => 3 * lineWidth + 2;

// ---- the geometry of a line of one colour ----

/** The vertex arrays of a line drawn as a strip of quads (two vertices a point), as the 3D
 * extension lays them out: sized for the line's points beforehand. */
export interface LineStrip {
  position: Float32Array;
  positionPrev: Float32Array;
  positionNext: Float32Array;
  color: Float32Array;
  offset: Float32Array;
  indices: Uint16Array | Uint32Array;
}

/**
 * Fills `strip` with the line through `points` (x, y, z after each other) in one colour `rgba`
 * and `lineWidth` px, vertex for vertex as the extension's polyline does: each point twice, with
 * the points before and after it (the ends their own), half the width either side, and two
 * triangles a segment. A line of fewer than two points leaves the strip as it is.
 */
export function fill_line_strip(
  strip: LineStrip,
  points: ArrayLike<number>,
  rgba: ArrayLike<number>,
  lineWidth: number,
) {
  const n = points.length / 3;
  if (n < 2) return;
  const { position, positionPrev, positionNext, color, offset, indices } = strip;
  const half = Math.max(lineWidth, 0.01) / 2;
  for (let k = 0; k < n; k++) {
    const at = k * 3;
    const before = (k > 0 ? k - 1 : 0) * 3;
    const after = (k < n - 1 ? k + 1 : k) * 3;
    for (let v = 2 * k; v < 2 * k + 2; v++) {
      for (let c = 0; c < 3; c++) {
        position[v * 3 + c] = points[at + c];
        positionPrev[v * 3 + c] = points[before + c];
        positionNext[v * 3 + c] = points[after + c];
      }
      for (let c = 0; c < 4; c++) color[v * 4 + c] = rgba[c];
    }
    offset[2 * k] = half;
    offset[2 * k + 1] = -half;
    if (k > 0) {
      // The quad of the segment before: 0–1–2 and 1–3–2 of its four vertices.
      const [t, v] = [(k - 1) * 6, 2 * k - 2];
      indices[t] = v;
      indices[t + 1] = v + 1;
      indices[t + 2] = v + 2;
      indices[t + 3] = v + 1;
      indices[t + 4] = v + 3;
      indices[t + 5] = v + 2;
    }
  }
}
