// The 3D extension's modules have no type declarations; most only register themselves.
declare module 'echarts-gl/lib/echarts-gl';
declare module 'echarts-gl/lib/component/grid3D';
declare module 'echarts-gl/lib/chart/line3D/Line3DSeries';
declare module 'echarts-gl/lib/chart/line3D/Line3DView';
declare module 'echarts-gl/lib/chart/line3D/install';
declare module 'echarts-gl/lib/component/grid3D/Grid3DView';
declare module 'echarts-gl/lib/component/grid3D/install';
declare module 'echarts-gl/lib/core/LayerGL';
declare module 'claygl/src/math/Vector3' {
  export default class Vector3 {
    constructor(x: number, y: number, z: number);
    clone(): Vector3;
  }
}
declare module 'echarts-gl/lib/util/graphicGL' {
  const graphicGL: { createShader(kind: string): unknown; parseColor(color: unknown, rgba: number[]): number[] };
  export default graphicGL;
}
declare module 'echarts-gl/lib/util/geometry/Lines3D' {
  type Values = { value: Float32Array };
  export default class LinesGeometry {
    constructor(options: { useNativeLine: boolean });
    attributes: Record<'position' | 'positionPrev' | 'positionNext' | 'color' | 'offset', Values>;
    indices: Uint16Array | Uint32Array;
    resetOffset(): void;
    setVertexCount(count: number): void;
    setTriangleCount(count: number): void;
    getPolylineVertexCount(points: ArrayLike<number>): number;
    getPolylineTriangleCount(points: ArrayLike<number>): number;
    addPolyline(points: ArrayLike<number>, color: ArrayLike<number>, lineWidth: number): void;
  }
}
