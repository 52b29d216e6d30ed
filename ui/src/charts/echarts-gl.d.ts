// The 3D extension's modules have no type declarations; most only register themselves.
declare module 'echarts-gl/lib/echarts-gl';
declare module 'echarts-gl/lib/component/grid3D';
declare module 'echarts-gl/lib/chart/line3D/Line3DSeries';
declare module 'echarts-gl/lib/chart/line3D/Line3DView';
declare module 'echarts-gl/lib/chart/line3D/install';
declare module 'echarts-gl/lib/component/grid3D/Grid3DView';
declare module 'echarts-gl/lib/component/grid3D/install';
declare module 'claygl/src/math/Vector3' {
  export default class Vector3 {
    constructor(x: number, y: number, z: number);
    clone(): Vector3;
  }
}
declare module 'echarts-gl/lib/util/graphicGL' {
  const graphicGL: { createShader(kind: string): unknown };
  export default graphicGL;
}
