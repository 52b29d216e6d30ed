// The recorder's two splitters: between the overview and the block panes (their widths) and
// under them (the upper panes' height), each dragged with the pointer.

import { useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import { VIEW_TEXTS as T } from '../../recorder/recorder_texts';
import { pointer_drag } from './pointer_drag';
import type { RecorderSettingsPatch, RecorderViewSettings } from './recorder_settings';

export function Splitter(props: {
  vertical: boolean;
  active: boolean;
  onPointerDown: (e: ReactPointerEvent<HTMLDivElement>) => void;
}): ReactNode {
  const kind = props.vertical ? 'vertical' : 'horizontal';
  return (
    <div
      className={`recorder-splitter recorder-splitter-${kind}${props.active ? ' is-active' : ''}`}
      role="separator"
      aria-orientation={kind}
      aria-label={props.vertical ? T.widths : T.heights}
      onPointerDown={props.onPointerDown}
    />
  );
}

/**
 * The drags of the splitters: the upper panes' height (at least 100 px, and 160 px left below
 * them) within the main area `mainRef`, the left pane's share (0.2 to 0.8) of the upper area
 * `upperRef`.
 */
export function useSplitterDrags(
  settings: Pick<RecorderViewSettings, 'upperHeight' | 'leftShare'>,
  patch: (p: RecorderSettingsPatch) => void,
) {
  const mainRef = useRef<HTMLDivElement>(null);
  const upperRef = useRef<HTMLDivElement>(null);
  const [dragging, setDragging] = useState<'h' | 'v' | null>(null);
  const startHeightDrag = (ev: ReactPointerEvent<HTMLDivElement>) => {
    const mainHeight = mainRef.current?.clientHeight ?? 0;
    const h0 = Math.min(settings.upperHeight, mainHeight - 120);
    setDragging('h');
    pointer_drag(
      ev,
      (_dx, dy) => patch({ upperHeight: Math.max(100, Math.min(Math.max(100, mainHeight - 160), h0 + dy)) }),
      () => setDragging(null),
    );
  };
  const startWidthDrag = (ev: ReactPointerEvent<HTMLDivElement>) => {
    const width = upperRef.current?.clientWidth ?? 1;
    const share0 = settings.leftShare;
    setDragging('v');
    pointer_drag(
      ev,
      (dx) => patch({ leftShare: Math.max(0.2, Math.min(0.8, share0 + dx / Math.max(1, width))) }),
      () => setDragging(null),
    );
  };
  return { mainRef, upperRef, dragging, startHeightDrag, startWidthDrag };
}
