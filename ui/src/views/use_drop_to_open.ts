// Drag and drop onto the window: while files are dragged over it the page shows its drop layer,
// and the first file dropped opens. Listens once `enabled` (the first locale table has loaded).

import { useEffect } from 'react';
import { backend } from '../app/backend';
import type { PageState } from './page_state';

export function useDropToOpen(
  enabled: boolean,
  patchPage: (patch: Partial<PageState>) => void,
  open: (path: string) => unknown,
): void {
  useEffect(() => {
    if (!enabled) return;
    let unlisten: (() => void) | null = null;
    let torn = false;
    backend()
      .onDragDrop((event) => {
        if (event.type === 'enter' || event.type === 'over') patchPage({ dragOver: true });
        else if (event.type === 'leave') patchPage({ dragOver: false });
        else if (event.type === 'drop') {
          patchPage({ dragOver: false });
          const first = event.paths?.[0];
          if (first) void open(first);
        }
      })
      .then(
        (stop) => {
          if (torn) stop();
          else unlisten = stop;
        },
        (error) => console.error('Could not listen to drag and drop:', error),
      );
    return () => {
      torn = true;
      unlisten?.();
    };
  }, [enabled, open, patchPage]);
}
