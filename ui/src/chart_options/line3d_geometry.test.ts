import { describe, expect, it } from 'vitest';
import LinesGeometry from 'echarts-gl/lib/util/geometry/Lines3D';
import {
  depth_plane,
  fill_line_strip,
  frequency_edge_pixels,
  mat4_multiply,
  orbit_camera_matrices,
  pick_in_segments,
  pick_reach,
  pointer_x_window,
  segments_over,
  transform_point,
  type OrbitCamera,
  type PlacedLine,
} from './line3d_geometry';

// A small deterministic random source.
function random(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

// A spectrum-like line at one depth: frequency ascending, peaks and flat runs, some points at the
// same frequency.
function planar_line(rand: () => number, n: number, depth: number): Float32Array {
  const points = new Float32Array(n * 3);
  let x = -75;
  for (let i = 0; i < n; i++) {
    if (rand() > 0.1) x += (150 / n) * 2 * rand();
    points[i * 3] = x;
    points[i * 3 + 1] = rand() > 0.9 ? -35 + 70 * rand() : -35 + 3 * rand();
    points[i * 3 + 2] = depth;
  }
  return points;
}

describe('the orbit camera', () => {
  it('is placed and projects as the 3D extension does', () => {
    // The extension's own matrices, read from its camera in a viewport of 1242 × 339 px.
    const cases: [OrbitCamera, number[]][] = [
      [
        { alpha: 24, beta: -38, distance: 230, center: [0, 0, 0] },
        [0.788, 0.2504, -0.5624, 0, 0, 0.9135, 0.4067, 0, 0.6157, -0.3205, 0.7199, 0, 0, 0, -230, 1],
      ],
      [
        { alpha: 60, beta: 20, distance: 150, center: [10, -5, 20] },
        [0.9397, -0.2962, 0.171, 0, 0, 0.5, 0.866, 0, -0.342, -0.8138, 0.4698, 0, -2.5565, 21.7379, -156.7769, 1],
      ],
    ];
    const projection = [0.5853, 0, 0, 0, 0, 2.1445, 0, 0, 0, 0, -1.0001, -1, 0, 0, -0.2, 0];
    for (const [camera, view] of cases) {
      const m = orbit_camera_matrices(camera, 1242 / 339);
      m.view.forEach((v, i) => expect(v).toBeCloseTo(view[i], 3));
      m.projection.forEach((v, i) => expect(v).toBeCloseTo(projection[i], 3));
      // The way back from clip space undoes the way there.
      const there = mat4_multiply(m.projection, m.view);
      const back = [0, 0, 0];
      const [cx, cy, cz] = transform_point(there, 12, -30, 40, [0, 0, 0]) as [number, number, number];
      transform_point(m.unproject, cx, cy, cz, back);
      expect(back.map((v) => +v.toFixed(6))).toEqual([12, -30, 40]);
    }
  });

  it("sees the frequency edge as long as the extension's own camera shows it", () => {
    // The extension's matrices of the default camera in a viewport of 1242 × 339 px; the longest
    // of the box's four frequency edges on screen.
    const view = [0.788, 0.2504, -0.5624, 0, 0, 0.9135, 0.4067, 0, 0.6157, -0.3205, 0.7199, 0, 0, 0, -230, 1];
    const projection = [0.5853, 0, 0, 0, 0, 2.1445, 0, 0, 0, 0, -1.0001, -1, 0, 0, -0.2, 0];
    const m = mat4_multiply(projection, view);
    let longest = 0;
    for (const y of [-35, 35])
      for (const z of [-50, 50]) {
        const [a, b] = [transform_point(m, -75, y, z, [0, 0, 0]), transform_point(m, 75, y, z, [0, 0, 0])];
        longest = Math.max(longest, Math.hypot(((a[0] - b[0]) * 1242) / 2, ((a[1] - b[1]) * 339) / 2));
      }
    const camera: OrbitCamera = { alpha: 24, beta: -38, distance: 230, center: [0, 0, 0] };
    expect(frequency_edge_pixels(camera, 1242, 339)).toBeCloseTo(longest, 0);
    expect(frequency_edge_pixels(camera, 2484, 678)).toBeCloseTo(2 * longest, 0);
    expect(frequency_edge_pixels(camera, 0, 339)).toBe(0);
  });
});

describe('picking a line in one depth plane', () => {
  const cameras: OrbitCamera[] = [
    { alpha: 24, beta: -38, distance: 230, center: [0, 0, 0] },
    { alpha: 70, beta: 15, distance: 120, center: [10, -5, 20] },
    { alpha: 3, beta: -85, distance: 400, center: [0, 0, 0] },
  ];
  const [width, height, lineWidth] = [900, 420, 1.5];

  it('finds what a look through every segment finds', () => {
    const rand = random(7);
    let hits = 0;
    let windows = 0;
    for (const camera of cameras) {
      const m = orbit_camera_matrices(camera, width / height);
      const viewProjection = mat4_multiply(m.projection, m.view);
      for (let l = 0; l < 12; l++) {
        const depth = -50 + 100 * rand();
        // Laid out for other axis ranges, placed by its group's scale and offset.
        const line: PlacedLine = {
          points: planar_line(rand, 200 + Math.floor(rand() * 1400), depth),
          scale: [0.5 + rand(), 0.5 + rand(), 1],
          offset: [20 * (rand() - 0.5), 10 * (rand() - 0.5), 0],
        };
        const n = line.points.length / 3;
        const at = [0, 0, 0];
        for (let k = 0; k < 40; k++) {
          // Near a point of the line on screen, or anywhere.
          let [px, py] = [rand() * width, rand() * height];
          if (k % 4) {
            const i = Math.floor(rand() * n);
            const p = line.points;
            transform_point(
              viewProjection,
              p[i * 3] * line.scale[0] + line.offset[0],
              p[i * 3 + 1] * line.scale[1] + line.offset[1],
              p[i * 3 + 2] + line.offset[2],
              at,
            );
            px = (at[0] + 1) * width * 0.5 + 4 * (rand() - 0.5);
            py = (at[1] + 1) * height * 0.5 + 4 * (rand() - 0.5);
          }
          const everywhere = pick_in_segments(line, viewProjection, width, height, lineWidth, px, py, 0, n - 1);
          const [nx, ny] = [(2 * px) / width - 1, (2 * py) / height - 1];
          const window = pointer_x_window(m.unproject, nx, ny, pick_reach(lineWidth), width, height, line, depth);
          // None where a corner of the pointer's square looks past the plane: the look through
          // every segment then stands.
          if (!window) continue;
          windows++;
          const [first, last] = segments_over(line.points, window[0], window[1]);
          expect(pick_in_segments(line, viewProjection, width, height, lineWidth, px, py, first, last)).toBe(
            everywhere,
          );
          if (everywhere >= 0) hits++;
        }
      }
    }
    expect(windows).toBeGreaterThan(0.8 * cameras.length * 12 * 40);
    expect(hits).toBeGreaterThan(200);
  });

  it('gives no window where the plane is seen edge on', () => {
    const camera: OrbitCamera = { alpha: 0, beta: 90, distance: 230, center: [0, 0, 0] };
    const m = orbit_camera_matrices(camera, width / height);
    const line: PlacedLine = { points: planar_line(random(1), 100, 0), scale: [1, 1, 1], offset: [0, 0, 0] };
    expect(pointer_x_window(m.unproject, 0, 0, pick_reach(lineWidth), width, height, line, 0)).toBeNull();
  });

  it('knows a line in one depth plane with frequency ascending', () => {
    const cases: [number[], number | null][] = [
      [[0, 1, 5, 1, 2, 5, 1, 0, 5], 5],
      [[0, 1, 5, 2, 2, 5], 5],
      [[0, 1, 5, 1, 2, 6], null],
      [[1, 1, 5, 0, 2, 5], null],
      [[0, 1, 5], null],
    ];
    for (const [points, depth] of cases) expect(depth_plane(points)).toBe(depth);
  });

  it('takes the segments that reach into a window', () => {
    const points = [0, 1, 2, 2, 3, 5].flatMap((x) => [x, 0, 0]);
    const cases: [number, number, [number, number]][] = [
      [2.5, 2.7, [3, 4]],
      [2, 2, [1, 4]],
      [1.9, 2.1, [1, 4]],
      [-5, -4, [0, 0]],
      [9, 10, [5, 5]],
      [-1, 9, [0, 5]],
    ];
    for (const [lo, hi, range] of cases) expect(segments_over(points, lo, hi)).toEqual(range);
  });
});

describe('the geometry of a line of one colour', () => {
  it("is the extension's own polyline, vertex for vertex", () => {
    const rgba = [0.2, 0.55, 0.78, 1];
    for (const n of [2, 3, 417]) {
      const points = planar_line(random(n), n, 12);
      const own = new LinesGeometry({ useNativeLine: false });
      own.resetOffset();
      own.setVertexCount(own.getPolylineVertexCount(points));
      own.setTriangleCount(own.getPolylineTriangleCount(points));
      own.addPolyline(
        points,
        new Float32Array(n * 4).map((_, i) => rgba[i % 4]),
        1.5,
      );
      const a = own.attributes;
      const strip = {
        position: new Float32Array(a.position.value.length),
        positionPrev: new Float32Array(a.positionPrev.value.length),
        positionNext: new Float32Array(a.positionNext.value.length),
        color: new Float32Array(a.color.value.length),
        offset: new Float32Array(a.offset.value.length),
        indices: new Uint16Array(own.indices.length),
      };
      fill_line_strip(strip, points, rgba, 1.5);
      for (const name of ['position', 'positionPrev', 'positionNext', 'color', 'offset'] as const)
        expect([name, ...strip[name]]).toEqual([name, ...a[name].value]);
      expect([...strip.indices]).toEqual([...own.indices]);
    }
  });
});
