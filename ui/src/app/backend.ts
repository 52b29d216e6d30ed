// The page's access to the back end and the desktop shell, through the bridge client of
// ui/src/shell (which no other part of the page imports): commands, the application version,
// the native dialogs and drag and drop.

import {
  command,
  command_json,
  command_raw,
  dialog,
  getVersion,
  onDragDropEvent,
  write_file,
  type DialogFilter,
  type DragDropEvent,
  type FileCommand,
  type InvokeCommand,
  type InvokeRawCommand,
} from '../shell';

export type { DialogFilter, DragDropEvent };
// What the page takes of the bridge besides the back end's services: the channels of progress
// messages, the command types, a reply taken unparsed (the statistics' workers parse it off the
// main thread), and the handler that opens the page's links outside it.
export {
  Channel,
  installLinkHandler,
  invoke_raw,
  parse_reply,
  type CommandArgs,
  type InvokeCommand,
  type InvokeRawCommand,
  type ProgressChannel,
  type RawReply,
} from '../shell';

export interface Backend {
  invoke: InvokeCommand;
  /** A command's reply unparsed, for a reply that the page reads in its own way. */
  invokeRaw: InvokeRawCommand;
  /** A command whose arguments are already written as JSON text. */
  invokeJson: typeof command_json;
  /** A file-writing command with its arguments as JSON text (`FileArgsWriter`). */
  writeFile: (command: FileCommand, argsJson: string) => Promise<null>;
  appVersion: () => Promise<string>;
  openDialog: (options: { multiple: boolean; filters: DialogFilter[] }) => Promise<string | string[] | null>;
  /** The save dialog, opened at `defaultPath` (see `save_path`). */
  saveDialog: (options: { defaultPath: string; filters: DialogFilter[] }) => Promise<string | null>;
  onDragDrop: (handler: (event: DragDropEvent) => void) => Promise<() => void>;
}

// While a native dialog of the window is open the page's tooltips are hidden (the stylesheet
// reads the root's data-native-dialog).
let nativeDialogs = 0;
export async function while_native_dialog<T>(open: () => Promise<T>): Promise<T> {
  const root = document.documentElement;
  nativeDialogs++;
  root.dataset.nativeDialog = '';
  try {
    return await open();
  } finally {
    if (--nativeDialogs === 0) delete root.dataset.nativeDialog;
  }
}

export const backend = (): Backend => ({
  invoke: command,
  invokeRaw: command_raw,
  invokeJson: command_json,
  writeFile: write_file,
  appVersion: (): Promise<string> => getVersion(),
  openDialog: (options: { multiple: boolean; filters: DialogFilter[] }): Promise<string | string[] | null> =>
    while_native_dialog(() => dialog.open(options)),
  saveDialog: (options: { defaultPath: string; filters: DialogFilter[] }): Promise<string | null> =>
    while_native_dialog(() => dialog.save(options)),
  onDragDrop: async (handler: (event: DragDropEvent) => void): Promise<() => void> => {
    const stop = await onDragDropEvent(handler);
    return () => void stop();
  },
});

/** Where the save dialog for a file named `name` opens: the folder of the last save, else that of `source`. */
export const save_path = (name: string, source: string | null | undefined): string => dialog.save_path(name, source);
