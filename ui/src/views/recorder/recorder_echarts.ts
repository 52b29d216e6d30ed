// The charting library with the part the recorder charts add to the page's set: chart titles
// (the frequency slice).

import { echarts, type ECharts } from '../../charts/echarts_setup';
import { TitleComponent } from 'echarts/components';

echarts.use([TitleComponent]);

export { echarts, type ECharts };
