// A context menu at the pointer, with submenus that open to the right, marked choices ("✓"),
// disabled items and separators. A transparent layer over the window closes it.

import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';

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

function MenuList({ items, onClose, style }: { items: MenuItem[]; onClose: () => void; style: React.CSSProperties }): ReactNode {
  const [openIndex, setOpenIndex] = useState<number | null>(null);
  return (
    <div className="context-menu" role="menu" style={style} onContextMenu={(e) => e.preventDefault()}>
      {items.map((item, i) => {
        if (item.kind === 'separator') return <div key={i} className="menu-separator" role="separator" />;
        const hasSub = !!item.submenu;
        return (
          <div
            key={i}
            className="context-menu-entry"
            onMouseEnter={() => hasSub && setOpenIndex(i)}
            onMouseLeave={() => hasSub && setOpenIndex(null)}
          >
            <button
              type="button"
              role={item.checked !== undefined ? 'menuitemcheckbox' : 'menuitem'}
              aria-checked={item.checked}
              className="menu-item"
              disabled={item.disabled}
              title={item.title}
              onClick={() => {
                if (hasSub) {
                  setOpenIndex(openIndex === i ? null : i);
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
            {hasSub && openIndex === i && (
              <MenuList items={item.submenu!} onClose={onClose} style={{ position: 'absolute', left: '100%', top: -4 }} />
            )}
          </div>
        );
      })}
    </div>
  );
}

export function ContextMenu({ x, y, items, onClose }: Props): ReactNode {
  // Kept inside the window: moved left or up when it would pass the right or bottom edge.
  const holder = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState({ left: x, top: y });
  useLayoutEffect(() => {
    const menu = holder.current?.firstElementChild as HTMLElement | null;
    if (!menu) return;
    const r = menu.getBoundingClientRect();
    setPlace({
      left: Math.max(4, Math.min(x, window.innerWidth - r.width - 4)),
      top: Math.max(4, Math.min(y, window.innerHeight - r.height - 4)),
    });
  }, [x, y]);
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
      <div ref={holder}>
        <MenuList items={items} onClose={onClose} style={{ position: 'fixed', left: place.left, top: place.top, zIndex: 10031 }} />
      </div>
    </>
  );
}
