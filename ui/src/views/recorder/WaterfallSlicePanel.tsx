// The 2D frequency slice of the recorder's 3D waterfall, in a panel under it.

import { useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import type { ResolvedTheme } from '../../types/measurement';
import { WATERFALL_TEXTS as T } from '../../recorder/recorder_texts';
import { RecorderChart } from './RecorderChart';
import { pointer_drag } from './pointer_drag';

// The frequency-slice panel under the 3D chart: 270 px at first, 160 px to 70 % of the view by
// dragging its corner mark.
export function WaterfallSlicePanel({
  option,
  theme,
}: {
  option: Record<string, unknown>;
  theme: ResolvedTheme;
}): ReactNode {
  const [height, setHeight] = useState(270);
  const panel = useRef<HTMLDivElement>(null);
  const onPointerDown = (e: ReactPointerEvent<HTMLSpanElement>) => {
    const view = panel.current?.parentElement;
    if (!view) return;
    const h0 = height;
    pointer_drag(e, (_dx, dy) => setHeight(Math.max(160, Math.min(0.7 * view.clientHeight, h0 - dy))));
  };
  return (
    <div className="recorder-waterfall-slice" ref={panel} style={{ height }}>
      <RecorderChart option={option} theme={theme} testId="recorder-frequency-slice" />
      <span className="recorder-waterfall-slice-grip" title={T.sliceHeight} onPointerDown={onPointerDown}>
        ◢
      </span>
    </div>
  );
}
