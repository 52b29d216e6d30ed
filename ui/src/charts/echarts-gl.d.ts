// The 3D extension's modules have no type declarations; most only register themselves.
declare module 'echarts-gl/lib/echarts-gl';
declare module 'echarts-gl/lib/component/grid3D';
declare module 'echarts-gl/lib/chart/line3D/Line3DSeries';
declare module 'echarts-gl/lib/chart/line3D/Line3DView';
declare module 'echarts-gl/lib/chart/line3D/install';
declare module 'echarts-gl/lib/component/grid3D/Grid3DView';
declare module 'echarts-gl/lib/component/grid3D/install';
