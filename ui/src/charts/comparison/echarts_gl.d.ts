// The two modules of the 3D chart library that the waterfall loads; they install themselves into
// the charting library and export nothing the page uses.
declare module 'echarts-gl/lib/chart/line3D.js';
declare module 'echarts-gl/lib/component/grid3D.js';
