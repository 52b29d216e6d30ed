// The charting library with the parts the recorder charts add to the page's set: shaded bands
// (the current block) and chart titles (the frequency slice).

import { echarts, type ECharts } from '../../charts/echarts_setup';
import { MarkAreaComponent, TitleComponent } from 'echarts/components';

echarts.use([MarkAreaComponent, TitleComponent]);

export { echarts, type ECharts };
