// Records of the comparison commands: the spectra a file lists and one spectrum fetched.

/** One spectrum channel of a file, as `read_comparison_file_metadata` lists it. */
export interface ComparisonChannelInfo {
  id: string;
  name?: string | null;
  hasSpectrum: boolean;
  quantity?: string | null;
  unit?: string | null;
  storedRms?: number | null;
  fmax?: number | null;
  df?: number | null;
}

export interface ComparisonFileMetadata {
  path: string;
  fileName: string;
  format: string;
  dataKind: string;
  measurementDateTime: string | null;
  spectrumType?: string | null;
  channelCount: number;
  channels: ComparisonChannelInfo[];
}

/** The reply of `read_comparison_spectrum`: [frequency in Hz, amplitude] pairs in file order. */
export interface ComparisonSpectrum {
  channelId: string;
  points: [number, number][];
  fmax?: number | null;
  df?: number | null;
}
