// A 3D view whose camera or box size stopped changing for a moment: its lines are then drawn again
// for their length on screen, when that changed enough.

import { useCallback, useEffect, useRef, type RefObject } from 'react';

// How long the view stays as it is before it counts as settled (ms).
const SETTLED_MS = 250;

/** Calls `settled` once the size of `box` and the camera (the returned function is called at each of its changes) rest. */
export function useViewSettled(box: RefObject<HTMLElement | null>, settled: () => void): () => void {
  const then = useRef(settled);
  useEffect(() => {
    then.current = settled;
  });
  const timer = useRef(0);
  const changed = useCallback(() => {
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => then.current(), SETTLED_MS);
  }, []);
  useEffect(() => {
    const element = box.current;
    const observer = new ResizeObserver(changed);
    if (element) observer.observe(element);
    return () => {
      observer.disconnect();
      window.clearTimeout(timer.current);
    };
  }, [box, changed]);
  return changed;
}
