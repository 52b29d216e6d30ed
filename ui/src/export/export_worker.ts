// The export worker: chart images drawn on a chart instance of their own, the PDF report built,
// and the JSON arguments of the file-writing commands written, all off the page's main thread.
// One job a message ({id, job}); the reply is {id, ok: true, result} or {id, ok: false, message}.

import { render_chart_pixels, render_chart_png } from './chart_render';
import { REPORT_IMAGE, type ChartExport, type ImageSize } from './chart_export';
import { build_frequency_analysis_report, type FrequencyAnalysisReportInput } from '../report/frequency_analysis_report';
import type { ReportFontFiles } from '../report/report_fonts';
import { file_args_json } from '../shell/file_args';

export type ExportJob =
  /** The chart as PNG bytes. */
  | { kind: 'image'; chart: ChartExport; size: ImageSize }
  /** The arguments of save_chart_image for the chart as a PNG file. */
  | { kind: 'image-file'; chart: ChartExport; size: ImageSize; filePath: string }
  /** The arguments of save_frequency_analysis_report for the report with the chart drawn for it. */
  | { kind: 'report'; report: Omit<FrequencyAnalysisReportInput, 'chartImage'>; chart: ChartExport; fonts: ReportFontFiles; filePath: string };

export interface ExportResults {
  image: Uint8Array;
  'image-file': string;
  report: string;
}

export type ExportReply = { id: number; ok: true; result: unknown } | { id: number; ok: false; message: string };

async function run(job: ExportJob): Promise<unknown> {
  switch (job.kind) {
    case 'image':
      return render_chart_png(job.chart, job.size);
    case 'image-file':
      return file_args_json(job.filePath, await render_chart_png(job.chart, job.size));
    case 'report': {
      const chartImage = await render_chart_pixels(job.chart, REPORT_IMAGE);
      return file_args_json(job.filePath, await build_frequency_analysis_report({ ...job.report, chartImage }, job.fonts));
    }
  }
}

const scope = self as unknown as { onmessage: ((e: MessageEvent) => void) | null; postMessage(message: ExportReply, transfer?: Transferable[]): void };

scope.onmessage = (e: MessageEvent<{ id: number; job: ExportJob }>) => {
  const { id, job } = e.data;
  run(job).then(
    (result) => scope.postMessage({ id, ok: true, result }, result instanceof Uint8Array ? [result.buffer] : []),
    (error: unknown) => scope.postMessage({ id, ok: false, message: error instanceof Error ? error.message : String(error) }),
  );
};
