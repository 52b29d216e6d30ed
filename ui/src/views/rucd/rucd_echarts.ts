// The charting library with the further parts the RUCD charts need: titles, legends and
// scatter markers.

import { ScatterChart } from 'echarts/charts';
import { LegendComponent, TitleComponent } from 'echarts/components';
import { echarts } from '../../charts/echarts_setup';

echarts.use([ScatterChart, TitleComponent, LegendComponent]);

export { echarts };
