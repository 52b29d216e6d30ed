// The 3D parts of the charting library that the waterfall uses; loaded on first use as a chunk
// of its own.
import 'echarts-gl/lib/chart/line3D';
import 'echarts-gl/lib/component/grid3D';
