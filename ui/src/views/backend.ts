// The page's access to the back end and the desktop shell, through the bridge client of
// ui/src/shell. Views call only these functions, so tests can see one narrow surface.

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface DragDropEvent {
  type: 'enter' | 'over' | 'drop' | 'leave';
  paths?: string[];
}

export interface Backend {
  invoke<T>(command: string, args?: Record<string, unknown>): Promise<T>;
  appVersion(): Promise<string>;
  openDialog(options: { multiple: boolean; filters: DialogFilter[] }): Promise<string | string[] | null>;
  saveDialog(options: { defaultPath: string; filters: DialogFilter[] }): Promise<string | null>;
  onDragDrop(handler: (event: DragDropEvent) => void): Promise<() => void>;
}

let current: Backend | null = null;

export function set_backend(backend: Backend): void {
  current = backend;
}

export function backend(): Backend {
  if (!current) throw new Error('the bridge to the back end is not set up');
  return current;
}

/** The text of a failure: a command's message as it came, "Error: …" for the page's own errors. */
export function failure_text(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return `Error: ${error.message}`;
  return String(error);
}
