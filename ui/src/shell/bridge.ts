// The page's one client of the shell's bridge: commands and their replies, and the channels on
// which the shell pushes messages (progress, events). The page never knows which transport runs
// behind `window.webkit.messageHandlers.korvane` (the desktop shell, or the test harness).

import { failure_message } from '../format/failure_text';

export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer | JsonText;

/** Arguments already written as JSON text (a large file's bytes, say), sent as they are. */
export class JsonText {
  constructor(readonly text: string) {}
}

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

interface BridgeRuntime {
  deliver(channel: number, message: unknown): boolean;
  // The desktop shell hands a large reply's JSON text over aside, as its UTF-8 bytes, ahead of
  // the reply itself, which then reads {bulk: id}; whether a request of this page awaits it.
  bulk(id: string, text: ArrayBuffer | string): boolean;
  // The same client for scripts that the shell's test tools run in the page.
  invoke: typeof invoke;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
    __korvane?: BridgeRuntime;
  }
}

const callbacks = new Map<number, (message: unknown) => void>();
let nextChannel = 1;

// Reply ids, this page's own (a later page's requests never match an earlier page's), and for
// each request in flight what takes its reply's text when it comes aside.
const pageKey = `${Date.now().toString(36)}.${Math.random().toString(36).slice(2)}`;
let nextReply = 1;
const asideTakers = new Map<string, (text: ArrayBuffer | string) => void>();

// The shell calls window.__korvane.deliver(N, message) for every channel message.
function runtime(): BridgeRuntime {
  if (!window.__korvane) {
    window.__korvane = {
      deliver(channel, message) {
        const callback = callbacks.get(channel);
        if (!callback) {
          console.warn(`message for unknown channel ${channel} dropped`);
          return false;
        }
        callback(message);
        return true;
      },
      bulk(id, text) {
        const take = asideTakers.get(id);
        if (!take) return false;
        asideTakers.delete(id);
        // Called from outside the page's tasks: the request goes on in a task of its own.
        setTimeout(() => take(text), 0);
        return true;
      },
      invoke,
    };
  }
  return window.__korvane;
}

function handler(): MessageHandler {
  const h = window.webkit?.messageHandlers?.korvane;
  if (!h) throw 'the shell bridge is not available';
  return h;
}

/**
 * A reply as it came, before it is parsed: its JSON text as a string or as UTF-8 bytes (a large
 * reply in the desktop shell), or a value the transport has already made of it.
 */
export type RawReply = string | ArrayBuffer | { value: unknown };

// Runs a command (or a shell service "plugin:…") and resolves with its reply unparsed; a failure
// rejects with the plain message text.
export async function invoke_raw(cmd: string, args?: InvokeArgs): Promise<RawReply> {
  runtime();
  const bytes = args instanceof ArrayBuffer ? new Uint8Array(args) : args instanceof Uint8Array ? args : null;
  const argsText = args instanceof JsonText ? args.text : null;
  const replyId = `${pageKey}.${nextReply++}`;
  const message = bytes
    ? { cmd, args: Array.from(bytes), rawBytes: true, replyId }
    : { cmd, args: argsText ?? JSON.stringify(args ?? {}), replyId };
  const aside = new Promise<ArrayBuffer | string>((take) => asideTakers.set(replyId, take));
  let first: { reply: unknown } | { text: ArrayBuffer | string };
  try {
    const posted = handler().postMessage(message);
    // Once the text has come aside, the reply itself only confirms it.
    const reply = posted.then((r) => ({ reply: r }));
    reply.catch(() => {});
    first = await Promise.race([reply, aside.then((text) => ({ text }))]);
  } catch (e) {
    throw failure_message(e);
  } finally {
    asideTakers.delete(replyId);
  }
  if ('text' in first) return first.text;
  const reply = first.reply;
  if (isBulkHandle(reply)) return aside;
  return typeof reply === 'string' ? reply : { value: reply ?? null };
}

// The parsed value of a raw reply.
export function parse_reply<T = unknown>(raw: RawReply): T {
  if (typeof raw === 'string') return JSON.parse(raw) as T;
  if (raw instanceof ArrayBuffer) return JSON.parse(new TextDecoder().decode(raw)) as T;
  return raw.value as T;
}

// Runs a command (or a shell service "plugin:…") and resolves with its parsed JSON reply; a
// failure rejects with the plain message text.
export async function invoke<T = unknown>(cmd: string, args?: InvokeArgs): Promise<T> {
  return parse_reply<T>(await invoke_raw(cmd, args));
}

// The reply of a request whose text came aside (only the desktop shell gives it).
function isBulkHandle(reply: unknown): boolean {
  return typeof reply === 'object' && reply !== null && 'bulk' in reply;
}

// A channel from the back end to the page. Passed as a command argument it reads
// "__CHANNEL__:N"; its messages arrive in order at `onmessage`.
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;

  constructor(onmessage: (message: T) => void = () => {}) {
    runtime();
    this.id = nextChannel++;
    this.onmessage = onmessage;
    callbacks.set(this.id, (message) => this.onmessage(message as T));
  }

  // Stops the messages; a later send from the back end fails instead of reaching the page.
  close(): void {
    if (!callbacks.delete(this.id)) return;
    handler()
      .postMessage({ closeChannel: this.id })
      .catch(() => {});
  }

  toJSON(): string {
    return `__CHANNEL__:${this.id}`;
  }
}
