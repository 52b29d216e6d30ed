// The 3D parts of the charting library that the waterfalls use; loaded on first use as a chunk
// of its own.
import './line3d_series';
