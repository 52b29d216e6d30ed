// The page's one client of the shell's bridge: commands and their replies, and the channels on
// which the shell pushes messages (progress, events). The page never knows which transport runs
// behind `window.webkit.messageHandlers.korvane` (the desktop shell, or the test harness).

import { failure_message } from '../format/failure_text';

export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer | JsonText;

/** Arguments already written as JSON text, or as its UTF-8 bytes (long lists written ahead, say), sent as they are. */
export class JsonText {
  constructor(readonly text: string | Uint8Array) {}
}

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

interface BridgeRuntime {
  deliver(channel: number, message: unknown): boolean;
  // The desktop shell hands a large reply's JSON text over aside, as its UTF-8 bytes, ahead of
  // the reply itself, which then reads {bulk: id}; whether a request of this page awaits it.
  bulk(id: string, text: ArrayBuffer | string): boolean;
  // The answer to arguments sent aside with window.__korvaneArgsAside: whether the shell kept them.
  argsAside(token: string, kept: boolean): void;
  // The same client for scripts that the shell's test tools run in the page.
  invoke: typeof invoke;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
    __korvane?: BridgeRuntime;
    // The desktop shell's: sends a large request's arguments (their JSON text's UTF-8 bytes) to
    // the shell aside from the request, which then names them by the token; whether they went.
    __korvaneArgsAside?: (token: string, bytes: Uint8Array) => boolean;
  }
}

const callbacks = new Map<number, (message: unknown) => void>();
let nextChannel = 1;

// Reply ids, this page's own (a later page's requests never match an earlier page's), and for
// each request in flight what takes its reply's text when it comes aside.
const pageKey = `${Date.now().toString(36)}.${Math.random().toString(36).slice(2)}`;
let nextReply = 1;
const asideTakers = new Map<string, (text: ArrayBuffer | string) => void>();
// Arguments sent aside, by token, awaiting the shell's answer.
const argsWaiting = new Map<string, (kept: boolean) => void>();
let nextArgs = 1;

// Arguments from this length on go aside where the shell takes them so: a long text copied
// through the message channel as a script value costs far more than its bytes in a memory file.
const ARGS_ASIDE_MIN = 64 * 1024;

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
      argsAside(token, kept) {
        const done = argsWaiting.get(token);
        argsWaiting.delete(token);
        // Called from outside the page's tasks, as bulk() is.
        if (done) setTimeout(() => done(kept), 0);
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

// Whether `text` may go to the shell aside: long, and a shell that takes it so.
const goes_aside = (text: string | Uint8Array) =>
  text.length >= ARGS_ASIDE_MIN && typeof window.__korvaneArgsAside === 'function';

// The token of `text` sent to the shell aside, or null where it goes in the request itself
// (not kept there).
async function args_aside(text: string | Uint8Array): Promise<string | null> {
  const send = window.__korvaneArgsAside;
  if (!send) return null;
  const token = `${pageKey}.${nextArgs++}`;
  const kept = new Promise<boolean>((done) => argsWaiting.set(token, done));
  let sent: boolean;
  try {
    sent = send(token, typeof text === 'string' ? new TextEncoder().encode(text) : text);
  } catch {
    sent = false;
  }
  if (!sent) {
    argsWaiting.delete(token);
    return null;
  }
  return (await kept) ? token : null;
}

// Runs a command (or a shell service "plugin:…") and resolves with its reply unparsed; a failure
// rejects with the plain message text.
export async function invoke_raw(cmd: string, args?: InvokeArgs): Promise<RawReply> {
  runtime();
  const bytes = args instanceof ArrayBuffer ? new Uint8Array(args) : args instanceof Uint8Array ? args : null;
  const replyId = `${pageKey}.${nextReply++}`;
  const text = bytes ? '' : args instanceof JsonText ? args.text : JSON.stringify(args ?? {});
  // A short request is posted at once, before this call returns.
  const aside = !bytes && goes_aside(text) ? await args_aside(text) : null;
  const message = bytes
    ? { cmd, args: Array.from(bytes), rawBytes: true, replyId }
    : aside
      ? { cmd, argsAside: aside, replyId }
      : { cmd, args: typeof text === 'string' ? text : new TextDecoder().decode(text), replyId };
  const replyAside = new Promise<ArrayBuffer | string>((take) => asideTakers.set(replyId, take));
  let first: { reply: unknown } | { text: ArrayBuffer | string };
  try {
    const posted = handler().postMessage(message);
    // Once the text has come aside, the reply itself only confirms it.
    const reply = posted.then((r) => ({ reply: r }));
    reply.catch(() => {});
    first = await Promise.race([reply, replyAside.then((text) => ({ text }))]);
  } catch (e) {
    throw failure_message(e);
  } finally {
    asideTakers.delete(replyId);
  }
  if ('text' in first) return first.text;
  const reply = first.reply;
  if (isBulkHandle(reply)) return replyAside;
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
