// Fetching of the ticked spectra: each id once (at most one request in flight per id), kept in a
// cache for as long as its file is listed, returned in selection order as replies arrive. A reply
// for a file that left the list, for another channel or after the view went away is dropped.

import { useEffect, useRef, useState } from 'react';
import { spectrum_row_map, type LoadedComparisonSpectrum } from '../../comparison/comparison_model';
import type { ComparisonFileMetadata, ComparisonSpectrum } from '../../types/comparison';

export type FetchSpectrum = (filePath: string, channelId: string) => Promise<ComparisonSpectrum>;

const finite_or_null = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

export class ComparisonSpectrumLoader {
  private cache = new Map<string, LoadedComparisonSpectrum>();
  private inFlight = new Map<string, symbol>();
  private files: readonly ComparisonFileMetadata[] = [];
  private selected: readonly string[] = [];
  private returned: LoadedComparisonSpectrum[] = [];
  private disposed = false;

  constructor(
    private readonly fetchSpectrum: FetchSpectrum,
    private readonly onChange: (spectra: LoadedComparisonSpectrum[]) => void,
  ) {}

  /** Called whenever the file list or the selection changes. */
  update(files: readonly ComparisonFileMetadata[], selected: readonly string[]): void {
    this.files = files;
    this.selected = selected;
    const rows = spectrum_row_map(files);
    for (const id of [...this.cache.keys()]) if (!rows.has(id)) this.cache.delete(id);
    this.publish();
    for (const id of selected) {
      const row = rows.get(id);
      if (!row || this.cache.has(id) || this.inFlight.has(id)) continue;
      const token = Symbol(id);
      this.inFlight.set(id, token);
      this.fetchSpectrum(row.filePath, row.channelId).then(
        (reply) => this.arrived(id, token, reply),
        (error) => {
          if (this.inFlight.get(id) === token) this.inFlight.delete(id);
          console.error(`Could not load comparison spectrum '${id}':`, error);
        },
      );
    }
  }

  dispose(): void {
    this.disposed = true;
  }

  private arrived(id: string, token: symbol, reply: ComparisonSpectrum): void {
    if (this.inFlight.get(id) === token) this.inFlight.delete(id);
    if (this.disposed) return;
    const row = spectrum_row_map(this.files).get(id);
    const file = row && this.files.find((f) => f.path === row.filePath);
    if (!row || !file || reply?.channelId !== row.channelId) return;
    this.cache.set(id, {
      ...row,
      fileName: file.fileName,
      fmax: finite_or_null(reply.fmax),
      df: finite_or_null(reply.df),
      points: reply.points,
    });
    if (this.selected.includes(id)) this.publish();
  }

  // The returned set: the cached spectra of the selected ids, in selection order.
  private publish(): void {
    const next: LoadedComparisonSpectrum[] = [];
    for (const id of this.selected) {
      const s = this.cache.get(id);
      if (s) next.push(s);
    }
    const same = next.length === this.returned.length && next.every((s, i) => s === this.returned[i]);
    if (same) return;
    this.returned = next;
    this.onChange(next);
  }
}

/** The loaded spectra of the selected ids, for one appearance of the comparison view. */
export function useComparisonSpectra(
  files: readonly ComparisonFileMetadata[],
  selectedIds: readonly string[],
  fetchSpectrum: FetchSpectrum,
): LoadedComparisonSpectrum[] {
  const [spectra, setSpectra] = useState<LoadedComparisonSpectrum[]>([]);
  const loader = useRef<ComparisonSpectrumLoader | null>(null);
  const fetchRef = useRef(fetchSpectrum);
  fetchRef.current = fetchSpectrum;
  useEffect(() => {
    const l = new ComparisonSpectrumLoader((path, channel) => fetchRef.current(path, channel), setSpectra);
    loader.current = l;
    return () => {
      l.dispose();
      loader.current = null;
    };
  }, []);
  useEffect(() => {
    loader.current?.update(files, selectedIds);
  }, [files, selectedIds]);
  return spectra;
}
