// The kinds of measurement file the page opens, by the lower-case extension of the file's name:
// how the viewer reads each, and which the open dialogs offer. The back end keeps the same
// extensions and routes in its own table (src/readers/file_kinds.h); the page tests check the
// two against each other by what the page does with a file of each kind.

/**
 * How the viewer reads a file: with its reading command, or "rucd" (a run-up/coast-down pair,
 * `read_rucd`) and "rucd-or-csv" (a pair when `read_rucd` takes the CSV, else a plain spectrum).
 */
export type FileRoute = 'read_txv_fft' | 'read_ci_record' | 'read_fft_csv' | 'rucd' | 'rucd-or-csv';

export interface FileKind {
  /** Lower case, without the dot. */
  extension: string;
  route: FileRoute;
  /** Offered by the viewer's open dialog (its filter of data files). */
  openDialog: boolean;
  /** Offered by the comparison's dialog: the back end lists the spectra of every kind it reads. */
  comparison: boolean;
}

/** In the order of the dialogs' filters. */
const FILE_KINDS: readonly FileKind[] = [
  { extension: 'fft', route: 'read_txv_fft', openDialog: true, comparison: true },
  { extension: 'csv', route: 'rucd-or-csv', openDialog: true, comparison: true },
  { extension: 'txt', route: 'read_fft_csv', openDialog: true, comparison: true },
  { extension: 'wav', route: 'rucd', openDialog: true, comparison: true },
  { extension: 'rec', route: 'read_ci_record', openDialog: true, comparison: true },
  { extension: 'atfx', route: 'read_ci_record', openDialog: true, comparison: true },
];

/** The kind of a lower-case extension; none outside the table. */
export const file_kind = (extension: string): FileKind | undefined => FILE_KINDS.find((k) => k.extension === extension);

/** The extensions of the viewer's open dialog. */
export const OPEN_DIALOG_EXTENSIONS: readonly string[] = FILE_KINDS.filter((k) => k.openDialog).map((k) => k.extension);

/** The extensions of the comparison's dialog. */
export const COMPARISON_EXTENSIONS: readonly string[] = FILE_KINDS.filter((k) => k.comparison).map((k) => k.extension);
