// Run by korvane-probe in the real window: the page facilities and the bridge's answers.
// The body of an async function; its result goes to the probe's output as "result".
const post = (m) => window.webkit.messageHandlers.korvane.postMessage(m);
const failure = (e) => ({ ok: false, error: typeof e === 'string' ? e : e?.message, kind: typeof e });
const call = async (cmd, args = {}) => {
  try {
    return { ok: true, value: JSON.parse(await post({ cmd, args: JSON.stringify(args) })) };
  } catch (e) {
    return failure(e);
  }
};
const raw = async (message) => {
  try {
    return { ok: true, value: await post(message) };
  } catch (e) {
    return failure(e);
  }
};
const out = {};

out.title = document.title;
out.version = document.querySelector('[data-testid="app-version"]').textContent;
out.secureContext = isSecureContext;
out.uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(crypto.randomUUID());
out.localStorageBefore = localStorage.getItem('korvane.smoke');
localStorage.setItem('korvane.smoke', 'kept');
out.webgl = !!document.createElement('canvas').getContext('webgl');
out.webgl2 = !!document.createElement('canvas').getContext('webgl2');
const colour = document.createElement('input');
colour.type = 'color';
out.colourPicker = colour.type === 'color';
out.resizeObserver = typeof ResizeObserver === 'function';

// The colour-scheme query follows the desktop's preference, with a change event.
const dark = matchMedia('(prefers-color-scheme: dark)');
out.darkBefore = dark.matches;
const changed = new Promise((resolve) => {
  dark.addEventListener('change', (e) => resolve(e.matches));
  setTimeout(() => resolve('no change event'), 300000); // a hang guard
});
window.webkit.messageHandlers.korvaneProbe.postMessage({ type: 'dark', value: !dark.matches });
out.darkAfterChange = await changed;

// The asynchronous clipboard with a PNG image item.
try {
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 8;
  canvas.getContext('2d').fillRect(0, 0, 4, 4);
  const png = await new Promise((r) => canvas.toBlob(r, 'image/png'));
  await navigator.clipboard.write([new ClipboardItem({ 'image/png': png })]);
  const items = await navigator.clipboard.read();
  out.clipboardTypes = items.flatMap((i) => [...i.types]);
} catch (e) {
  out.clipboardTypes = `failed: ${e}`;
}

// The modal message box (the probe records and answers it); a failure's context and text.
alert('Грешка при четене');
alert('Възникна грешка при отварянето на файла.\n\nError: Неподдържан файлов формат: .gz');

// Embedded files: unknown paths give the page document.
const fallback = await fetch('/recorder');
out.fallback = { status: fallback.status, type: fallback.headers.get('content-type') };

// The bridge.
out.startup = await call('get_startup_file_path');
out.unknownCommand = await call('Read_rucd');
out.refusedService = await call('plugin:window|set_title', { title: 'x' });
out.fileUrl = await call('plugin:opener|open_url', { url: 'file:///etc/passwd' });
out.badArgs = await call('save_chart_image', { filePath: '/nonexistent/x.png', bytes: [256] });
out.rawBytes = await raw({ cmd: 'save_chart_image', args: [1, 2], rawBytes: true });
out.malformed = [
  await raw(42),
  await raw({ cmd: 5 }),
  await raw({ cmd: 'x', args: 7 }),
  await raw({ closeChannel: -1 }),
];
out.versionService = await call('plugin:app|version');
out.nameService = await call('plugin:app|name');
const listened = await call('plugin:event|listen', { event: 'drag-drop', handler: '__CHANNEL__:700' });
out.listen = listened;
out.unlisten = await call('plugin:event|unlisten', { event: 'drag-drop', eventId: listened.value });

// Progress from a worker thread: every message before the reply, in order.
const got = [];
const original = window.__korvane.deliver;
window.__korvane.deliver = (id, m) => (id === 777 ? (got.push(m), true) : original(id, m));
const progress = await call('probe_progress', { progress: '__CHANNEL__:777', count: 200 });
out.progress = { reply: progress, receivedBeforeReply: got.length, inOrder: got.every((m, i) => m.i === i) };
out.unknownChannel = await call('probe_progress', { progress: '__CHANNEL__:999', count: 1 });
await raw({ closeChannel: 778 });
out.closedChannel = await call('probe_progress', { progress: '__CHANNEL__:778', count: 1 });

// Large replies through the page's own client, handed over aside: the same values as when they
// come as script values, Bulgarian text included; channel messages still come before the reply;
// and once the page has them, no memory file is left open or mapped in either process.
const client = window.__korvane.invoke;
const asValue = async (cmd, args) => JSON.parse(await post({ cmd, args: JSON.stringify(args) }));
const bulk = window.__korvane.bulk;
let aside = 0;
window.__korvane.bulk = (id, text) => (++aside, bulk(id, text));
const same = async (cmd, args) => JSON.stringify(await client(cmd, args)) === JSON.stringify(await asValue(cmd, args));
const progressed = [];
window.__korvane.deliver = (id, m) => (id === 781 ? (progressed.push(m), true) : original(id, m));
const withProgress = await client('probe_progress', { progress: '__CHANNEL__:781', count: 100, numbers: 50000 });
out.largeReplies = {
  numbers: await same('bench_numbers', { count: 100000 }),
  text: await same('probe_echo', { text: 'Вибрации № 1 – 2,5 µm/s² ✓ "x"\n', times: 20000 }),
  progressBeforeReply: [progressed.length, withProgress.numbers.length],
  aside,
};
window.__korvane.bulk = bulk;
const filesEnd = Date.now() + 300000; // a hang guard
for (;;) {
  out.largeReplies.filesLeft = await window.webkit.messageHandlers.korvaneProbeInput.postMessage({ bulkFiles: true });
  if ((out.largeReplies.filesLeft.ui === 0 && out.largeReplies.filesLeft.web === 0) || Date.now() > filesEnd) break;
  await new Promise((r) => setTimeout(r, 50));
}

// The opener's link script: a _blank https link goes to the desktop, a file: link never does,
// an Alt-click is left to the web view (which stays on the embedded page). The links are done
// once the shell has answered every URL handed to it and the page has drawn the frames after.
const handed = [];
const handler = window.webkit.messageHandlers.korvane;
const postMessage = handler.postMessage.bind(handler);
handler.postMessage = (message) => {
  const reply = postMessage(message);
  if (message?.cmd === 'plugin:opener|open_url') handed.push(reply.catch(() => null));
  return reply;
};
const link = (href, init = {}) => {
  const a = document.createElement('a');
  a.href = href;
  a.target = '_blank';
  a.textContent = href;
  document.body.append(a);
  a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init }));
  a.remove();
};
link('https://example.com/manual?from=smoke');
link('file:///etc/passwd');
link('https://example.com/alt', { altKey: true });
await Promise.all(handed);
for (let i = 0; i < 2; i++) await new Promise((r) => requestAnimationFrame(r));
handler.postMessage = postMessage;
out.urlsHanded = handed.length;
out.locationAfterLinks = location.href;

// Last: the channel the probe checks again after the reload.
out.lastProgress = await call('probe_progress', { progress: '__CHANNEL__:780', count: 1 });
return out;
