// The export worker: chart images drawn on a chart instance of their own, the PDF report built,
// and the JSON arguments of the file-writing commands written, all off the page's main thread.
// One job a message, served as every worker job is (../workers/job_worker).

import { render_chart_pixels, render_chart_png } from './chart_render';
import { REPORT_IMAGE, type ChartExport, type ImageSize } from './chart_export';
import {
  build_frequency_analysis_report,
  type FrequencyAnalysisReportInput,
} from '../report/frequency_analysis_report';
import type { ReportFontFiles } from '../report/report_fonts';
import { file_args_json } from '../format/file_args';
import { serve_jobs } from '../workers/job_worker';

export type ExportJob =
  /** The chart as PNG bytes. */
  | { kind: 'image'; chart: ChartExport; size: ImageSize }
  /** The arguments of save_chart_image for the chart as a PNG file. */
  | { kind: 'image-file'; chart: ChartExport; size: ImageSize; filePath: string }
  /** The arguments of save_frequency_analysis_report for the report with the chart drawn for it. */
  | {
      kind: 'report';
      report: Omit<FrequencyAnalysisReportInput, 'chartImage'>;
      chart: ChartExport;
      fonts: ReportFontFiles;
      filePath: string;
    };

export interface ExportResults {
  image: Uint8Array;
  'image-file': string;
  report: string;
}

async function run(job: ExportJob): Promise<unknown> {
  switch (job.kind) {
    case 'image':
      return render_chart_png(job.chart, job.size);
    case 'image-file':
      return file_args_json(job.filePath, await render_chart_png(job.chart, job.size));
    case 'report': {
      const chartImage = await render_chart_pixels(job.chart, REPORT_IMAGE);
      return file_args_json(
        job.filePath,
        await build_frequency_analysis_report({ ...job.report, chartImage }, job.fonts),
      );
    }
  }
}

serve_jobs(run, (result) => (result instanceof Uint8Array ? [result.buffer] : []));
