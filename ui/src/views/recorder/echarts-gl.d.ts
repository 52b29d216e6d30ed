// The 3D extension's modules have no type declarations; they only register themselves.
declare module 'echarts-gl/lib/chart/line3D';
declare module 'echarts-gl/lib/component/grid3D';
