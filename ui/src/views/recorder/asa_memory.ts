// What the recorder keeps with the ASA context it was made in: the overlay chart's zoom range and
// the group picked in the results. Another context (a new request) finds neither.

import { useCallback, useMemo, useRef, useState } from 'react';
import type { AsaGroupSelection } from './asa';

/** A zoom window of the overlay chart, as the charting library gives it. */
export interface ZoomRange {
  start?: number;
  end?: number;
  startValue?: number;
  endValue?: number;
}

export interface ZoomMemory {
  get: () => ZoomRange | null;
  set: (range: ZoomRange | null) => void;
}

/** The group picked in the results, with the ASA context it was picked in. */
export type PickedGroup = { context: string; selection: AsaGroupSelection };

export function useAsaMemory(asaContext: string) {
  const [pickedGroup, setPickedGroup] = useState<PickedGroup | null>(null);
  // The overlay chart's zoom range, remembered with the ASA context.
  const zoomMemory = useRef<{ context: string; range: ZoomRange } | null>(null);
  const contextRef = useRef(asaContext);
  contextRef.current = asaContext;
  const zoom: ZoomMemory = useMemo(
    () => ({
      get: () => (zoomMemory.current?.context === contextRef.current ? zoomMemory.current.range : null),
      set: (range: ZoomRange | null) => {
        zoomMemory.current = range ? { context: contextRef.current, range } : null;
      },
    }),
    [],
  );
  const onPickGroup = useCallback((selection: AsaGroupSelection | null) => {
    setPickedGroup(selection ? { context: contextRef.current, selection } : null);
  }, []);
  return { zoom, pickedGroup, onPickGroup };
}
