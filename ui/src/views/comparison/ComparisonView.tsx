// The comparison mode's frame: the files panel at the left (collapsible, its width dragged with the
// splitter), and the chart area with the 2D/3D switch. The 2D chart stays mounted and is only
// hidden while the 3D waterfall is shown, so its zoom and cursor live on across switches.

import { useCallback, useEffect, useRef, useState, type CSSProperties, type ReactNode, type RefObject } from 'react';
import type { Locale } from '../../locales/types';
import type { ResolvedTheme } from '../../types/measurement';
import { new_color_registry, type ComparisonConstraint, type ComparisonZoom } from '../../comparison/comparison_model';
import type { ComparisonFileMetadata } from '../../types/comparison';
import { PANEL_WIDTH, type ComparisonChartMode } from './comparison_state';
import { useComparisonSpectra } from './spectrum_loader';
import { ChevronIcon, ComparisonFilesPanel } from './ComparisonFilesPanel';
import { ComparisonSpectrumChart } from '../../charts/comparison/ComparisonSpectrumChart';
import { ComparisonWaterfall3D } from '../../charts/comparison/ComparisonWaterfall3D';
import { warm_gl } from '../../charts/gl_warm';
import type { WaterfallCamera } from '../../chart_options/comparison/waterfall';
import { backend } from '../../app/backend';
import { ViewBoundary } from '../../app/view_boundary';
import './comparison.css';

export interface ComparisonViewProps {
  chartMode: ComparisonChartMode;
  onChartModeChange: (mode: ComparisonChartMode) => void;
  cameraRef: RefObject<WaterfallCamera>;
  labels: Locale['comparison'];
  chartLabels: Locale['chart'];
  dialogLabels: Locale['dialogs'];
  errorLabels: Locale['errors'];
  resolvedTheme: ResolvedTheme;
  panelCollapsed: boolean;
  onPanelCollapsedChange: (collapsed: boolean) => void;
  panelWidth: number;
  onPanelWidthChange: (width: number) => void;
  onAddFiles: () => void;
  onClearFiles: () => void;
  files: readonly ComparisonFileMetadata[];
  selectedSpectrumIds: readonly string[];
  compatibilityConstraint: ComparisonConstraint | null;
  onSpectrumSelectionChange: (spectrumId: string, checked: boolean) => void;
  zoom: ComparisonZoom | null;
  onZoomChange: (zoom: ComparisonZoom | null) => void;
  cursorFrequencyRef: RefObject<number | null>;
}

const fetch_spectrum = (filePath: string, channelId: string) =>
  backend().invoke('read_comparison_spectrum', { filePath, channelId });

export const bound_panel_width = (width: number) => Math.min(PANEL_WIDTH.max, Math.max(PANEL_WIDTH.min, width));

/** Drags of the splitter: the width follows the pointer at once and is reported when the drag ends. */
function useSplitterDrag(
  viewRef: RefObject<HTMLDivElement | null>,
  panelWidth: number,
  onPanelWidthChange: (width: number) => void,
): { resizing: boolean; onPointerDown: (e: React.PointerEvent) => void } {
  const [resizing, setResizing] = useState(false);
  const end = useRef<((report: boolean) => void) | null>(null);
  const report = useRef(onPanelWidthChange);
  report.current = onPanelWidthChange;

  useEffect(() => () => end.current?.(false), []);

  const onPointerDown = useCallback(
    (e: React.PointerEvent) => {
      if (e.button !== 0 || end.current) return;
      e.preventDefault();
      const startX = e.clientX;
      const startWidth = panelWidth;
      let width = startWidth;
      const body = document.body.style;
      const saved = { cursor: body.cursor, userSelect: body.userSelect };
      body.cursor = 'col-resize';
      body.userSelect = 'none';
      setResizing(true);
      const move = (ev: PointerEvent) => {
        width = bound_panel_width(startWidth + (ev.clientX - startX));
        viewRef.current?.style.setProperty('--comparison-panel-width', `${width}px`);
      };
      const finish = (reportWidth: boolean) => {
        window.removeEventListener('pointermove', move);
        window.removeEventListener('pointerup', up);
        window.removeEventListener('pointercancel', up);
        window.removeEventListener('blur', up);
        body.cursor = saved.cursor;
        body.userSelect = saved.userSelect;
        end.current = null;
        if (reportWidth) {
          setResizing(false);
          report.current(width);
        }
      };
      const up = () => finish(true);
      window.addEventListener('pointermove', move);
      window.addEventListener('pointerup', up);
      window.addEventListener('pointercancel', up);
      window.addEventListener('blur', up);
      end.current = finish;
    },
    [panelWidth, viewRef],
  );
  return { resizing, onPointerDown };
}

export function ComparisonView(props: ComparisonViewProps): ReactNode {
  const { labels, panelCollapsed, chartMode, resolvedTheme } = props;
  // One colour registry per appearance of the view, shared by the 2D and the 3D chart.
  const [colorRegistry] = useState(new_color_registry);
  const spectra = useComparisonSpectra(props.files, props.selectedSpectrumIds, fetch_spectrum);
  // Spectra to compare: the 3D waterfall's pipeline is readied while the page is idle.
  const hasSpectra = spectra.length > 0;
  useEffect(() => {
    if (hasSpectra) void warm_gl();
  }, [hasSpectra]);
  const viewRef = useRef<HTMLDivElement>(null);
  const { resizing, onPointerDown } = useSplitterDrag(viewRef, props.panelWidth, props.onPanelWidthChange);

  const className = [
    'comparison-view',
    panelCollapsed && 'comparison-view--collapsed',
    resizing && 'comparison-view--resizing',
  ]
    .filter(Boolean)
    .join(' ');
  return (
    <div
      className={className}
      ref={viewRef}
      style={{ '--comparison-panel-width': `${props.panelWidth}px` } as CSSProperties}
    >
      <aside
        className="comparison-view__sidebar"
        aria-hidden={panelCollapsed || undefined}
        inert={panelCollapsed || undefined}
      >
        <ViewBoundary name={labels.filesPanel} resetKey={props.files}>
          <ComparisonFilesPanel
            labels={labels}
            files={props.files}
            selectedSpectrumIds={props.selectedSpectrumIds}
            compatibilityConstraint={props.compatibilityConstraint}
            onSpectrumSelectionChange={props.onSpectrumSelectionChange}
            onAddFiles={props.onAddFiles}
            onClearFiles={props.onClearFiles}
            onCollapse={() => props.onPanelCollapsedChange(true)}
          />
        </ViewBoundary>
      </aside>
      {!panelCollapsed && (
        <div
          className="comparison-view__splitter"
          role="separator"
          aria-orientation="vertical"
          aria-valuemin={PANEL_WIDTH.min}
          aria-valuemax={PANEL_WIDTH.max}
          aria-valuenow={props.panelWidth}
          onPointerDown={onPointerDown}
        />
      )}
      <div className="comparison-view__chart-area">
        <div className="comparison-view__chart-bar">
          {panelCollapsed && (
            <button
              type="button"
              className="comparison-panel-toggle comparison-panel-toggle--show icon-button"
              title={labels.showFilesPanel}
              aria-label={labels.showFilesPanel}
              onClick={() => props.onPanelCollapsedChange(false)}
            >
              <ChevronIcon direction="right" />
            </button>
          )}
          <div className="comparison-chart-mode" role="group" aria-label={labels.chartMode}>
            {(['2d', '3d'] as const).map((mode) => (
              <button
                key={mode}
                type="button"
                className={chartMode === mode ? 'pressed' : undefined}
                aria-pressed={chartMode === mode}
                onClick={() => props.onChartModeChange(mode)}
              >
                {mode === '2d' ? '2D Spectrum' : '3D Waterfall'}
              </button>
            ))}
          </div>
        </div>
        <div className="comparison-chart-stage">
          <div className={`comparison-chart-slot${chartMode === '3d' ? ' comparison-chart-slot--hidden' : ''}`}>
            <ViewBoundary name="2D Spectrum" resetKey={spectra}>
              <ComparisonSpectrumChart
                colorRegistry={colorRegistry}
                labels={labels}
                chartLabels={props.chartLabels}
                dialogLabels={props.dialogLabels}
                errorLabels={props.errorLabels}
                spectra={spectra}
                resolvedTheme={resolvedTheme}
                zoom={props.zoom}
                onZoomChange={props.onZoomChange}
                cursorFrequencyRef={props.cursorFrequencyRef}
              />
            </ViewBoundary>
          </div>
          {chartMode === '3d' && (
            <div className="comparison-chart-slot">
              <ViewBoundary name="3D Waterfall" resetKey={spectra}>
                <ComparisonWaterfall3D
                  spectra={spectra}
                  labels={labels}
                  resolvedTheme={resolvedTheme}
                  colorRegistry={colorRegistry}
                  cameraRef={props.cameraRef}
                />
              </ViewBoundary>
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
