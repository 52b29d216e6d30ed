// A box that floats over the page (a menu, a tooltip), fixed in the window where `place` puts it
// once its size is known (hidden until then), and placed again when its content changes.

import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import type { Place } from '../chart_options/placement';

export interface FloatingProps {
  place: (width: number, height: number) => Place;
  className: string;
  z: number;
  role?: string;
  /** Placed again whenever this changes (the anchor's place, say). */
  anchor?: string;
  /** Markup of the page's own making, used instead of `children`. */
  html?: string;
  children?: ReactNode;
}

export function Floating({ place, className, z, role, anchor, html, children }: FloatingProps): ReactNode {
  const ref = useRef<HTMLDivElement>(null);
  const [at, setAt] = useState<Place | null>(null);
  const placeRef = useRef(place);
  placeRef.current = place;
  useLayoutEffect(() => {
    const el = ref.current;
    if (el) setAt(placeRef.current(el.offsetWidth, el.offsetHeight));
  }, [anchor, html]);
  return (
    <div
      ref={ref}
      className={className}
      role={role}
      style={{
        position: 'fixed',
        zIndex: z,
        left: at?.left ?? 0,
        top: at?.top ?? 0,
        visibility: at ? 'visible' : 'hidden',
      }}
      onContextMenu={(e) => e.preventDefault()}
      {...(html !== undefined ? { dangerouslySetInnerHTML: { __html: html } } : { children })}
    />
  );
}
