import { invoke } from './bridge';
import { folder_of } from '../format/file_name';

export interface DialogFilter {
  name: string;
  extensions: readonly string[]; // without the dot; matched in any letter case
}

export interface OpenDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
}

export interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
}

export interface MessageDialogOptions {
  title?: string;
  kind?: 'info' | 'warning' | 'error';
}

// The native open dialog: a path, a list of paths with `multiple`, or null when cancelled.
export function open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function open(options?: OpenDialogOptions): Promise<string | null>;
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke('plugin:dialog|open', { options });
}

// The folder of the last path chosen in a save dialog, while the page runs.
let lastSaveFolder: string | null = null;

// The native save dialog: the chosen path, or null when cancelled.
export async function save(options: SaveDialogOptions = {}): Promise<string | null> {
  const path = await invoke<string | null>('plugin:dialog|save', { options });
  if (path) lastSaveFolder = folder_of(path);
  return path;
}

// The default path of a save dialog for a file named `name`: in the folder of the last save,
// else in the folder of `source` (the file the saved content comes from); the bare name when
// neither is known.
export function save_path(name: string, source: string | null | undefined): string {
  const folder = lastSaveFolder ?? (source ? folder_of(source) : null);
  if (folder === null) return name;
  return folder.endsWith('/') ? `${folder}${name}` : `${folder}/${name}`;
}

// A native message box; resolves when it is closed.
export const message = (text: string, options: MessageDialogOptions = {}): Promise<void> =>
  invoke('plugin:dialog|message', { message: text, ...options });
