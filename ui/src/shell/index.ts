// The page's one client of the desktop shell.
export { invoke, invoke_raw, parse_reply, Channel, JsonText, type InvokeArgs, type RawReply } from './bridge';
export {
  command,
  command_json,
  command_raw,
  write_file,
  type FileCommand,
  type CommandArgs,
  type CommandName,
  type CommandReply,
  type InvokeCommand,
  type InvokeRawCommand,
  type ProgressChannel,
} from './commands';
export { getVersion, getName } from './app';
export * as dialog from './dialog';
export type { DialogFilter } from './dialog';
export { listen, type ShellEvent, type Unlisten } from './event';
export { onDragDropEvent, type DragDropEvent, type DragPosition } from './dragDrop';
export { openUrl, linkToOpen, installLinkHandler, type LinkClick } from './opener';
