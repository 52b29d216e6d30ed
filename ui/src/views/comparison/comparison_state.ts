// The comparison state that the page shell keeps while the program runs (files, selection, zoom,
// cursor, chart mode, camera, panel), with its three handlers: adding files through the open
// dialog, ticking a spectrum and clearing the list.

import { useCallback, useMemo, useRef, useState, type RefObject } from 'react';
import {
  comparison_constraint,
  merge_comparison_files,
  new_comparison_paths,
  toggle_selection,
  type ComparisonConstraint,
  type ComparisonZoom,
} from '../../comparison/comparison_model';
import type { ComparisonFileMetadata } from '../../types/comparison';
import { default_waterfall_camera, type WaterfallCamera } from '../../chart_options/comparison/waterfall';
import type { DialogFilter, InvokeCommand } from '../../app/backend';
import { COMPARISON_EXTENSIONS } from '../../format/file_kinds';

export type ComparisonChartMode = '2d' | '3d';

export const PANEL_WIDTH = { initial: 288, min: 220, max: 500 } as const;

export interface AddFilesServices {
  openDialog: (options: { multiple: boolean; filters: DialogFilter[] }) => Promise<string | string[] | null>;
  readMetadata: (path: string) => Promise<ComparisonFileMetadata | null>;
  /** The list as it is now (it may change while files are read). */
  currentFiles: () => readonly ComparisonFileMetadata[];
  generation: () => number;
  updateFiles: (update: (files: readonly ComparisonFileMetadata[]) => readonly ComparisonFileMetadata[]) => void;
}

/**
 * Asks for files and adds the ones that have spectra, each listed once. Reads run one after the
 * other; a file that cannot be listed is skipped with a log line, and nothing is added when the
 * list was cleared meanwhile.
 */
export async function add_comparison_files(services: AddFilesServices, filterName: string): Promise<void> {
  try {
    const generation = services.generation();
    const answer = await services.openDialog({
      multiple: true,
      filters: [{ name: filterName, extensions: COMPARISON_EXTENSIONS }],
    });
    if (answer === null || answer === undefined) return;
    const chosen = typeof answer === 'string' ? [answer] : answer;
    const paths = new_comparison_paths(services.currentFiles(), chosen);
    const additions: ComparisonFileMetadata[] = [];
    for (const path of paths) {
      try {
        const record = await services.readMetadata(path);
        if (record) additions.push(record);
      } catch (error) {
        console.error(`Skipped comparison file '${path}':`, error);
      }
    }
    if (additions.length === 0 || services.generation() !== generation) return;
    services.updateFiles((files) => merge_comparison_files(files, additions));
  } catch (error) {
    console.error('Failed to select comparison files:', error);
  }
}

export interface ComparisonState {
  files: readonly ComparisonFileMetadata[];
  selectedSpectrumIds: readonly string[];
  compatibilityConstraint: ComparisonConstraint | null;
  zoom: ComparisonZoom | null;
  onZoomChange: (zoom: ComparisonZoom | null) => void;
  cursorFrequencyRef: RefObject<number | null>;
  chartMode: ComparisonChartMode;
  onChartModeChange: (mode: ComparisonChartMode) => void;
  cameraRef: RefObject<WaterfallCamera>;
  panelCollapsed: boolean;
  onPanelCollapsedChange: (collapsed: boolean) => void;
  panelWidth: number;
  onPanelWidthChange: (width: number) => void;
  onAddFiles: () => void;
  onSpectrumSelectionChange: (spectrumId: string, checked: boolean) => void;
  onClearFiles: () => void;
}

export interface ComparisonBackend {
  openDialog: AddFilesServices['openDialog'];
  invoke: InvokeCommand;
}

/**
 * The state as the page shell holds it. `filterName` gives the name of the dialog filter, or null
 * while no locale table is loaded (then adding does nothing).
 */
export function useComparisonState(backend: () => ComparisonBackend, filterName: () => string | null): ComparisonState {
  const [files, setFiles] = useState<readonly ComparisonFileMetadata[]>([]);
  const [selectedSpectrumIds, setSelected] = useState<readonly string[]>([]);
  const [zoom, setZoom] = useState<ComparisonZoom | null>(null);
  const [chartMode, setChartMode] = useState<ComparisonChartMode>('2d');
  const [panelCollapsed, setPanelCollapsed] = useState(false);
  const [panelWidth, setPanelWidth] = useState<number>(PANEL_WIDTH.initial);
  const cursorFrequencyRef = useRef<number | null>(null);
  const cameraRef = useRef<WaterfallCamera>(default_waterfall_camera());
  const generation = useRef(0);
  const filesRef = useRef(files);
  filesRef.current = files;
  const backendRef = useRef(backend);
  backendRef.current = backend;
  const filterNameRef = useRef(filterName);
  filterNameRef.current = filterName;

  const compatibilityConstraint = useMemo(
    () => comparison_constraint(files, selectedSpectrumIds),
    [files, selectedSpectrumIds],
  );

  const onAddFiles = useCallback(() => {
    const name = filterNameRef.current();
    if (name === null) return;
    const api = backendRef.current();
    void add_comparison_files(
      {
        openDialog: api.openDialog,
        readMetadata: (path) => api.invoke('read_comparison_file_metadata', { filePath: path }),
        currentFiles: () => filesRef.current,
        generation: () => generation.current,
        updateFiles: (update) =>
          setFiles((current) => {
            const next = update(current);
            filesRef.current = next;
            return next;
          }),
      },
      name,
    );
  }, []);

  const onSpectrumSelectionChange = useCallback((spectrumId: string, checked: boolean) => {
    setSelected((selected) => toggle_selection(filesRef.current, selected, spectrumId, checked));
  }, []);

  const onClearFiles = useCallback(() => {
    generation.current += 1;
    filesRef.current = [];
    setFiles([]);
    setSelected([]);
    setZoom(null);
    cursorFrequencyRef.current = null;
  }, []);

  return {
    files,
    selectedSpectrumIds,
    compatibilityConstraint,
    zoom,
    onZoomChange: setZoom,
    cursorFrequencyRef,
    chartMode,
    onChartModeChange: setChartMode,
    cameraRef,
    panelCollapsed,
    onPanelCollapsedChange: setPanelCollapsed,
    panelWidth,
    onPanelWidthChange: setPanelWidth,
    onAddFiles,
    onSpectrumSelectionChange,
    onClearFiles,
  };
}
