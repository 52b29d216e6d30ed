import { invoke } from './bridge';

export interface DialogFilter {
  name: string;
  extensions: string[]; // without the dot; matched in any letter case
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

// The native save dialog: the chosen path, or null when cancelled.
export const save = (options: SaveDialogOptions = {}): Promise<string | null> =>
  invoke('plugin:dialog|save', { options });

// A native message box; resolves when it is closed.
export const message = (text: string, options: MessageDialogOptions = {}): Promise<void> =>
  invoke('plugin:dialog|message', { message: text, ...options });
