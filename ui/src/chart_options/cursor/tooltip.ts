// The cursor tooltip of the measurement chart, as HTML. Channel names and units come from files
// and are escaped and isolated from their neighbours before they go into the markup.

import { escape_html, file_html } from '../../format/html';
import { fixed } from '../../format/number_format';

export interface TooltipLine {
  /** The series' colour marker as the charting library gives it (its own markup), or "". */
  marker: string;
  name: string;
  value: number | null;
  unit: string;
  /** The display amplitude type in a spectrum chart, else "". */
  amplitudeType: string;
}

export interface TooltipContent {
  label: string;
  x: number;
  xDecimals: number;
  xUnit: string;
  /** Whether the x unit is the file's own (not the page's Hz, RPM or X). */
  xUnitFromFile?: boolean;
  lines: TooltipLine[];
  /** Closing lines of the relative cursor (already HTML, built from numbers only). */
  relative: string;
}

export function tooltip_html(c: TooltipContent): string {
  const unit = c.xUnit ? ` ${c.xUnitFromFile ? file_html(c.xUnit) : escape_html(c.xUnit)}` : '';
  const parts = [`${escape_html(c.label)}: <b>${fixed(c.x, c.xDecimals)}${unit}</b>`];
  for (const line of c.lines) {
    const value = line.value == null ? '-' : fixed(line.value, 5);
    const lineUnit = line.unit ? ` ${file_html(line.unit)}` : '';
    const type = line.amplitudeType ? ` (${escape_html(line.amplitudeType)})` : '';
    parts.push(`${line.marker}${file_html(line.name)}: <b>${value}</b>${lineUnit}${type}`);
  }
  return parts.join('<br/>') + c.relative;
}
