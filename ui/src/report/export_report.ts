// Export of the frequency-analysis report: the save dialog with the default name, the PDF built
// in the page, and its bytes written by save_frequency_analysis_report. Cancelling the dialog
// builds and writes nothing.

import { backend } from '../views/backend';
import { build_frequency_analysis_report, type FrequencyAnalysisReportInput } from './frequency_analysis_report';
import { frequency_analysis_report_file_name } from './report_file_name';
import { report_texts } from './report_texts';

/** Returns false when the user cancels the dialog. */
export async function export_frequency_analysis_report(input: FrequencyAnalysisReportInput): Promise<boolean> {
  const api = backend();
  const path = await api.saveDialog({
    defaultPath: frequency_analysis_report_file_name(input),
    filters: [{ name: report_texts(input.language).pdfFilter, extensions: ['pdf'] }],
  });
  if (!path) return false;
  const bytes = await build_frequency_analysis_report(input);
  await api.invoke('save_frequency_analysis_report', { filePath: path, bytes: Array.from(bytes) });
  return true;
}
