// The 3D parts of the charting library that the waterfalls use; loaded on first use as a chunk
// of its own.
import './gl_hover';
export { set_lines_data } from './line3d_series';
