import { listen, type Unlisten } from './event';

export interface DragPosition {
  x: number;
  y: number;
}

// What the page learns of a drag over the window: the paths of the dragged files on enter and
// drop, the pointer position in the page on enter, over and drop.
export type DragDropEvent =
  | { type: 'enter'; paths: string[]; position: DragPosition }
  | { type: 'over'; position: DragPosition }
  | { type: 'drop'; paths: string[]; position: DragPosition }
  | { type: 'leave' };

// The window never opens a dropped file itself: the page receives these events instead.
export async function onDragDropEvent(handler: (e: DragDropEvent) => void): Promise<Unlisten> {
  type Payload = { paths?: string[]; position?: DragPosition } | null;
  const unlisteners = await Promise.all([
    listen<Payload>('drag-enter', (e) =>
      handler({ type: 'enter', paths: e.payload?.paths ?? [], position: e.payload?.position ?? { x: 0, y: 0 } }),
    ),
    listen<Payload>('drag-over', (e) => handler({ type: 'over', position: e.payload?.position ?? { x: 0, y: 0 } })),
    listen<Payload>('drag-drop', (e) =>
      handler({ type: 'drop', paths: e.payload?.paths ?? [], position: e.payload?.position ?? { x: 0, y: 0 } }),
    ),
    listen<Payload>('drag-leave', () => handler({ type: 'leave' })),
  ]);
  return async () => {
    await Promise.all(unlisteners.map((u) => u()));
  };
}
