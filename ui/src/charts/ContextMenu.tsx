// A context menu at the pointer, with submenus, marked choices ("✓"), disabled items and
// separators. The menu and each submenu are placed by the page's placement rule: inside the
// window, a submenu to the right of its item or to the left where the right has no room. A
// transparent layer over the window closes it on a click; Escape closes it too.

import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Floating } from './Floating';
import { place_box, place_submenu, window_bounds } from '../chart_options/placement';

export type MenuItem =
  | { kind: 'separator' }
  | {
      kind?: 'item';
      label: string;
      checked?: boolean;
      disabled?: boolean;
      title?: string;
      onSelect?: () => void;
      submenu?: MenuItem[];
    };

interface Props {
  x: number;
  y: number;
  items: MenuItem[];
  onClose: () => void;
}

/** Closes an open menu (or anything like it) on Escape. */
export function useEscapeCloses(open: boolean, onClose: () => void): void {
  const latest = useRef(onClose);
  latest.current = onClose;
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      latest.current();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [open]);
}

function MenuEntries({ items, onClose }: { items: MenuItem[]; onClose: () => void }): ReactNode {
  const [open, setOpen] = useState<{ index: number; item: DOMRect } | null>(null);
  return (
    <>
      {items.map((item, i) => {
        if (item.kind === 'separator') return <div key={i} className="menu-separator" role="separator" />;
        const hasSub = !!item.submenu;
        const openSub = (e: React.SyntheticEvent<HTMLElement>) =>
          setOpen({ index: i, item: e.currentTarget.getBoundingClientRect() });
        return (
          <div
            key={i}
            className="context-menu-entry"
            onMouseEnter={(e) => hasSub && openSub(e)}
            onMouseLeave={() => hasSub && setOpen(null)}
          >
            <button
              type="button"
              role={item.checked !== undefined ? 'menuitemcheckbox' : 'menuitem'}
              aria-checked={item.checked}
              aria-haspopup={hasSub || undefined}
              className="menu-item"
              disabled={item.disabled}
              title={item.title}
              onClick={(e) => {
                if (hasSub) {
                  if (open?.index === i) setOpen(null);
                  else setOpen({ index: i, item: e.currentTarget.parentElement!.getBoundingClientRect() });
                  return;
                }
                item.onSelect?.();
                onClose();
              }}
            >
              <span className="menu-check">{item.checked ? '✓' : ''}</span>
              <span className="menu-label">{item.label}</span>
              {hasSub && <span className="menu-arrow">▶</span>}
            </button>
            {hasSub && open?.index === i && (
              <Floating
                className="context-menu"
                role="menu"
                z={10032}
                place={(w, h) => place_submenu(open.item, w, h, window_bounds())}
              >
                <MenuEntries items={item.submenu!} onClose={onClose} />
              </Floating>
            )}
          </div>
        );
      })}
    </>
  );
}

/** A menu of the page's own (any content) at the point (x, y), kept inside the window. */
export function FloatingMenu({
  x,
  y,
  className,
  z,
  children,
}: {
  x: number;
  y: number;
  className: string;
  z: number;
  children: ReactNode;
}): ReactNode {
  return (
    <Floating className={className} role="menu" z={z} place={(w, h) => place_box(x, y, w, h, window_bounds())}>
      {children}
    </Floating>
  );
}

export function ContextMenu({ x, y, items, onClose }: Props): ReactNode {
  useEscapeCloses(true, onClose);
  return (
    <>
      <div
        className="menu-layer"
        style={{ zIndex: 10030 }}
        onClick={onClose}
        onContextMenu={(e) => {
          e.preventDefault();
          onClose();
        }}
      />
      <FloatingMenu x={x} y={y} className="context-menu" z={10031}>
        <MenuEntries items={items} onClose={onClose} />
      </FloatingMenu>
    </>
  );
}
