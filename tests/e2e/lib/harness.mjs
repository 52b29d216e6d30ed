// The page tests' window: Debian's Chromium (through playwright-core) showing the built page
// (ui/dist, served with page.route, no server), with a stand-in for the desktop shell's bridge
// `window.webkit.messageHandlers.korvane` that forwards the program's commands to the real back
// end (build/korvane-invoke --stdio) and answers the shell's own services itself, as the shell
// does: app version and name, native dialogs (answered from a queue the test fills), events
// (drag and drop, sent by the test), the opener (URLs recorded, never opened).
//
//   const app = await openApp({ args: ['/tmp/run.fft'] });
//   app.dialogs.answer('open', '/tmp/run.fft');      // the next open dialog returns this path
//   await app.page.getByRole('button', { name: 'Отвори' }).click();
//   await app.dropFiles(['/tmp/other.fft']);         // drag-enter, drag-drop with the paths
//   app.messageDialogs, app.alerts, app.openedUrls, app.dialogs.calls, app.consoleErrors
//   app.commands                                     // the commands the page sent, in order
//   const held = app.holdReplies('cmd', 10)          // replies of cmd after the first 10 wait…
//   held.release()                                   // …until released
//   await app.backend.holdChannels(true)             // jobs stop at their next progress message
//   await settled(app)                               // nothing in flight, two frames drawn
//   writeFixture('txv-spectrum', '/tmp/x/run.fft')   // a measurement file from the C++ writers
//   await app.close();
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Backend } from './backend.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const ROOT = join(here, '..', '..', '..');
export const BUILD = process.env.KORVANE_BUILD ?? join(ROOT, 'build');
export const DIST = process.env.KORVANE_DIST ?? join(ROOT, 'ui', 'dist');
export const BASE_URL = 'http://localhost/';

// The application's identity, as the shell reports it: the version is the build's own.
export const APP_NAME = 'Korvane';
export const APP_VERSION = /project\(korvane VERSION ([0-9.]+)/.exec(
  readFileSync(join(ROOT, 'CMakeLists.txt'), 'utf8'),
)[1];

// Writes a measurement file with the C++ fixture writers (build/korvane-fixture KIND PATH:
// "txv-spectrum", "txv-waveform"); returns its path.
export function writeFixture(kind, path) {
  return execFileSync(join(BUILD, 'korvane-fixture'), [kind, path], { encoding: 'utf8' }).trim();
}

const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// The shell's permission table and the opener's URL scope (src/shell/permissions.cpp).
const ALLOWED_SERVICES = new Set([
  'plugin:app|name',
  'plugin:app|version',
  'plugin:dialog|message',
  'plugin:dialog|open',
  'plugin:dialog|save',
  'plugin:event|listen',
  'plugin:event|unlisten',
  'plugin:opener|open_url',
]);
const OPENER_SCOPE = [/^mailto:/, /^tel:/, /^http:\/\//, /^https:\/\//];
export function urlInOpenerScope(url) {
  if (/[\x00-\x20\x7f]/.test(url)) return false;
  const colon = url.indexOf(':');
  if (colon <= 0) return false;
  const normalized = url.slice(0, colon).toLowerCase() + url.slice(colon);
  return OPENER_SCOPE.some((p) => p.test(normalized));
}

const CONTENT_TYPES = {
  html: 'text/html',
  js: 'text/javascript',
  css: 'text/css',
  svg: 'image/svg+xml',
  json: 'application/json',
  png: 'image/png',
  ttf: 'application/font-sfnt',
  otf: 'application/font-sfnt',
  woff2: 'font/woff2',
  woff: 'font/woff',
  ico: 'image/x-icon',
  wasm: 'application/wasm',
};

// The embedded-asset lookup: the path, path + ".html", path + "/index.html", then "index.html".
function pageFile(urlPath) {
  let path = decodeURIComponent(urlPath).replace(/^\//, '') || 'index.html';
  for (const candidate of [path, `${path}.html`, `${path}/index.html`, 'index.html']) {
    const file = normalize(join(DIST, candidate));
    if (!file.startsWith(DIST) || !existsSync(file)) continue;
    try {
      const body = readFileSync(file);
      const ext = candidate.split('.').pop().toLowerCase();
      return { body, contentType: CONTENT_TYPES[ext] ?? 'application/octet-stream' };
    } catch {
      // a folder: go on with the next candidate
    }
  }
  return null;
}

// In the page before its scripts: the bridge stand-in, as the real shell's message handler with
// reply (replies are JSON texts, failures Error objects whose message is the text). A long reply
// is fetched from the page's own route (REPLY_PATH), which carries it twice as fast as a
// function's result does, in pieces of at most REPLY_PIECE characters: the browser's channel to
// Playwright refuses a message over 100 MB (a spectrum of 2,000,000 lines replies with 86 MB).
const REPLY_PATH = '/__korvane-harness-reply/';
const LONG_REPLY = 1 << 20;
const REPLY_PIECE = 1 << 24;
const BRIDGE_STAND_IN = `
  window.webkit = { messageHandlers: { korvane: { postMessage: async (message) => {
    const r = await window.__korvaneHarnessPost(message);
    if (r.ok && r.replyUrls) {
      const pieces = [];
      for (const url of r.replyUrls) pieces.push(await (await fetch(url)).text());
      return pieces.join('');
    }
    if (r.ok) return r.value;
    throw new Error(r.error);
  } } } };
`;

class DialogQueue {
  constructor() {
    this.queue = [];
    this.calls = [];
  }
  // Queues the answer of the next dialog of `kind` ('open' or 'save'): a path, a list of paths,
  // or null (cancelled).
  answer(kind, value) {
    this.queue.push({ kind, value });
  }
  take(kind, options) {
    this.calls.push({ kind, options });
    const next = this.queue.shift();
    if (!next) throw new Error(`harness: no answer queued for a ${kind} dialog`);
    if (next.kind !== kind)
      throw new Error(`harness: a ${kind} dialog opened, but the next answer is for ${next.kind}`);
    return next.value;
  }
}

// The hang guard of every wait (Playwright's own waits too): a wait that takes a second on a quiet
// machine may take many on a loaded one, and only one that never ends should fail.
export const GUARD_MS = 300_000;

// Waits until `test()` holds (the harness's own state, say); fails after the hang guard, naming
// `what` was waited for.
export async function until(test, what, ms = GUARD_MS) {
  const end = Date.now() + ms;
  while (!(await test())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (hang guard of ${ms / 1000} s)`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// Waits until the page has nothing in flight: no request to the back end open, and two frames
// drawn after it (what an event started has been handled and painted). A check that something
// did not happen is made after this, not after a pause.
export async function settled(app) {
  const frames = () =>
    app.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  do {
    await frames();
    await until(() => app.openRequests === 0, 'the open requests to the back end');
    await frames();
  } while (app.openRequests > 0);
}

export async function openApp({
  args = [],
  profileDir,
  viewport = { width: 800, height: 600 },
  colorScheme = 'light',
  path = '/',
} = {}) {
  const ownProfile = !profileDir;
  const profile = profileDir ?? mkdtempSync(join(tmpdir(), 'korvane-e2e-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport,
    colorScheme,
  });
  context.setDefaultTimeout(GUARD_MS);
  const page = context.pages()[0] ?? (await context.newPage());
  const app = {
    page,
    context,
    dialogs: new DialogQueue(),
    messageDialogs: [],
    alerts: [],
    openedUrls: [],
    openRequests: 0,
    commands: [],
    consoleErrors: [],
    listeners: new Map(), // id → {event, channel}
    harnessErrors: [],
  };
  let nextListener = 1;
  let held = null; // {cmd, left, released: Promise, release}
  app.holdReplies = (cmd, after) => {
    let release;
    const released = new Promise((r) => (release = r));
    held = { cmd, left: after, released };
    return { release: () => ((held = null), release()) };
  };
  const longReplies = new Map(); // "reply number/piece" → a piece of the JSON text, until the page fetches it
  let nextReply = 1;
  const answer = (json) => {
    if (json.length < LONG_REPLY) return { ok: true, value: json };
    const n = nextReply++;
    const replyUrls = [];
    for (let at = 0, k = 0; at < json.length; k++) {
      let end = Math.min(json.length, at + REPLY_PIECE);
      // A piece never ends between the two halves of a surrogate pair.
      if (end < json.length && /[\uD800-\uDBFF]/.test(json[end - 1])) end--;
      longReplies.set(`${n}/${k}`, json.slice(at, end));
      replyUrls.push(`${REPLY_PATH}${n}/${k}`);
      at = end;
    }
    return { ok: true, replyUrls };
  };

  const deliver = (channel, messageJson) =>
    page
      .evaluate(([n, text]) => window.__korvane?.deliver(n, JSON.parse(text)), [channel, messageJson])
      .catch(() => {});
  const backend = new Backend(join(BUILD, 'korvane-invoke'), args, { onChannel: deliver });
  app.backend = backend;

  const service = async (cmd, a) => {
    if (!ALLOWED_SERVICES.has(cmd)) return { ok: false, error: `${cmd} not allowed on window "main"` };
    switch (cmd) {
      case 'plugin:app|version':
        return { ok: true, value: JSON.stringify(APP_VERSION) };
      case 'plugin:app|name':
        return { ok: true, value: JSON.stringify(APP_NAME) };
      case 'plugin:dialog|open':
      case 'plugin:dialog|save': {
        const kind = cmd.endsWith('open') ? 'open' : 'save';
        try {
          return { ok: true, value: JSON.stringify(app.dialogs.take(kind, a.options ?? {}) ?? null) };
        } catch (e) {
          app.harnessErrors.push(e.message);
          return { ok: false, error: e.message };
        }
      }
      case 'plugin:dialog|message':
        app.messageDialogs.push({ message: a.message, title: a.title, kind: a.kind ?? 'info' });
        return { ok: true, value: 'null' };
      case 'plugin:event|listen': {
        const channel = Number(/^__CHANNEL__:(\d+)$/.exec(a.handler ?? '')?.[1]);
        const id = nextListener++;
        app.listeners.set(id, { event: a.event, channel });
        return { ok: true, value: String(id) };
      }
      case 'plugin:event|unlisten':
        app.listeners.delete(a.eventId);
        return { ok: true, value: 'null' };
      case 'plugin:opener|open_url':
        if (!urlInOpenerScope(a.url))
          return { ok: false, error: `plugin:opener|open_url: the URL ${a.url} is outside the opener's scope` };
        app.openedUrls.push(a.url);
        return { ok: true, value: 'null' };
    }
    return { ok: false, error: `${cmd} is not provided by this shell` };
  };

  await page.exposeFunction('__korvaneHarnessPost', async (message) => {
    app.openRequests++;
    try {
      return await post(message);
    } finally {
      app.openRequests--;
    }
  });
  const post = async (message) => {
    if (!message || typeof message !== 'object' || Array.isArray(message))
      return { ok: false, error: 'malformed request: expected an object {cmd, args}' };
    if ('closeChannel' in message) {
      backend.closeChannel(message.closeChannel);
      return { ok: true, value: 'null' };
    }
    if (typeof message.cmd !== 'string') return { ok: false, error: 'malformed request: `cmd` must be a string' };
    if (message.rawBytes === true) {
      const r = await backend.request(message.cmd, '{}', { rawBytes: true });
      return r.ok ? answer(r.json) : r;
    }
    const argsText = message.args === undefined ? '{}' : message.args;
    if (typeof argsText !== 'string')
      return { ok: false, error: 'malformed request: `args` must be a JSON text, an object or a byte buffer' };
    if (message.cmd.startsWith('plugin:')) return service(message.cmd, JSON.parse(argsText));
    app.commands.push(message.cmd);
    const hold = held?.cmd === message.cmd && held.left-- <= 0 ? held.released : null;
    const r = await backend.request(message.cmd, argsText);
    if (hold) await hold;
    return r.ok ? answer(r.json) : r;
  };
  await page.addInitScript(BRIDGE_STAND_IN);
  await page.route(`${BASE_URL}**`, async (route) => {
    const { pathname } = new URL(route.request().url());
    if (pathname.startsWith(REPLY_PATH)) {
      const key = pathname.slice(REPLY_PATH.length);
      const json = longReplies.get(key);
      longReplies.delete(key);
      if (json === undefined) return route.fulfill({ status: 404, body: 'no such reply' });
      return route.fulfill({ status: 200, body: json, contentType: 'application/json' });
    }
    const file = pageFile(pathname);
    if (!file) return route.fulfill({ status: 404, body: 'no such page file' });
    return route.fulfill({ status: 200, body: file.body, contentType: file.contentType });
  });
  page.on('dialog', async (d) => {
    app.alerts.push(d.message());
    await d.accept();
  });
  page.on('console', (m) => {
    if (m.type() === 'error') app.consoleErrors.push(m.text());
  });
  page.on('pageerror', (e) => app.consoleErrors.push(String(e)));

  // Sends a shell event to the page's listeners of `event`, as the shell does.
  app.emit = async (event, payload) => {
    for (const [id, l] of app.listeners)
      if (l.event === event) await deliver(l.channel, JSON.stringify({ event, id, payload }));
  };
  // A drag of files from the file manager onto the window, ending in a drop.
  app.dropFiles = async (paths, position = { x: 400, y: 300 }) => {
    await app.emit('drag-enter', { paths, position });
    await app.emit('drag-over', { position });
    await app.emit('drag-drop', { paths, position });
  };
  // A command straight to the back end (test set-up); resolves with the parsed reply or throws the message.
  app.invoke = async (cmd, a = {}) => {
    const r = await backend.request(cmd, JSON.stringify(a));
    if (!r.ok) throw r.error;
    return JSON.parse(r.json);
  };
  app.close = async () => {
    await context.close();
    await backend.close();
    if (ownProfile) rmSync(profile, { recursive: true, force: true });
  };

  await page.goto(new URL(path, BASE_URL).href);
  return app;
}
