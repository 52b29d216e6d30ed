// The pause of the recorder's 3D waterfall: Space, while the pointer is over the 3D area and a
// frequency is selected, freezes the selection (the time profile stays where it is, and the
// frequency slice can be viewed); Space again lets it follow the pointer, at the frequency last
// hovered. The key goes no further while it does this.

import { useEffect, type RefObject } from 'react';
import type { WaterfallSlice } from '../../chart_options/recorder/waterfall_lines';

export function useWaterfallPause(p: {
  /** What the view shows now. */
  latest: RefObject<{ slices: WaterfallSlice[]; frozen: boolean; selected: number | null }>;
  pointerOver: RefObject<boolean>;
  /** The frequency last hovered. */
  hovered: RefObject<number | null>;
  setFrozen: (frozen: boolean) => void;
  setSliceView: (shown: boolean) => void;
  setSelected: (frequency: number | null) => void;
  /** Draws the time profile at the frequency. */
  updateProfile: (frequency: number | null) => void;
}): void {
  const { latest, pointerOver, hovered, setFrozen, setSliceView, setSelected, updateProfile } = p;
  useEffect(() => {
    let consumed = false;
    const onDown = (e: KeyboardEvent) => {
      if (e.code !== 'Space' && e.key !== ' ') return;
      const now = latest.current;
      if (e.altKey || e.ctrlKey || e.metaKey || e.shiftKey || !pointerOver.current || now.selected === null) return;
      if (now.slices.length === 0) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      consumed = true;
      if (e.repeat) return;
      if (!now.frozen) {
        setFrozen(true);
        return;
      }
      setFrozen(false);
      setSliceView(false);
      const last = hovered.current;
      if (last !== null && last !== now.selected) {
        setSelected(last);
        updateProfile(last);
      }
    };
    const onUp = (e: KeyboardEvent) => {
      if (!consumed || (e.code !== 'Space' && e.key !== ' ')) return;
      consumed = false;
      e.preventDefault();
      e.stopImmediatePropagation();
    };
    window.addEventListener('keydown', onDown, true);
    window.addEventListener('keyup', onUp, true);
    return () => {
      window.removeEventListener('keydown', onDown, true);
      window.removeEventListener('keyup', onUp, true);
    };
  }, [latest, pointerOver, hovered, setFrozen, setSliceView, setSelected, updateProfile]);
}
