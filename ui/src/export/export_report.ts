// Export of the frequency-analysis report: the save dialog with the default name (in the folder
// of the last save or of the measurement), then the chart drawn for the report and the PDF built
// by the export worker, off the page's main thread, and its bytes written by
// save_frequency_analysis_report. Cancelling the dialog builds and writes nothing.

import { backend, save_path } from '../app/backend';
import { run_export } from './exports';
import type { ChartExport } from './chart_export';
import type { FrequencyAnalysisReportInput } from '../report/report_layout';
import { frequency_analysis_report_file_name } from '../format/file_name';
import { load_report_fonts } from '../report/report_fonts';
import { texts_for } from '../settings/language_texts';
import { REPORT_TEXTS } from '../report/report_texts';

export interface ReportExport {
  report: Omit<FrequencyAnalysisReportInput, 'chartImage'>;
  /** The analysis channel's chart, taken when the export was asked for. */
  chart: ChartExport;
  /** The measurement's path: the save dialog opens in its folder. */
  sourceFilePath: string;
}

/** Returns false when the user cancels the dialog. */
export async function export_frequency_analysis_report({
  report,
  chart,
  sourceFilePath,
}: ReportExport): Promise<boolean> {
  const api = backend();
  const path = await api.saveDialog({
    defaultPath: save_path(frequency_analysis_report_file_name(report), sourceFilePath),
    filters: [{ name: texts_for(report.language, REPORT_TEXTS).pdfFilter, extensions: ['pdf'] }],
  });
  if (!path) return false;
  const fonts = await load_report_fonts();
  await api.writeFile(
    'save_frequency_analysis_report',
    await run_export({ kind: 'report', report, chart, fonts, filePath: path }),
  );
  return true;
}
