// Run by korvane-probe in the real window while the smoke test drags a file onto it: records
// the drag-and-drop events that reach the page, until the drop or 20 seconds, and what opens.
// It tells the test (ready files) when it listens, and when the drag has reached the drop point.
const post = (m) => window.webkit.messageHandlers.korvane.postMessage(m);
const ready = (name) =>
  window.webkit.messageHandlers.korvaneProbe.postMessage(name ? { type: 'ready', name } : { type: 'ready' });
const events = [];
const original = window.__korvane.deliver;
window.__korvane.deliver = (id, m) => {
  if (id < 900) return original(id, m);
  events.push(m);
  if (m.event === 'drag-over' && m.payload?.position?.x === 400) ready('over');
  return true;
};
const names = ['drag-enter', 'drag-over', 'drag-drop', 'drag-leave'];
for (const [i, event] of names.entries())
  await post({ cmd: 'plugin:event|listen', args: JSON.stringify({ event, handler: `__CHANNEL__:${900 + i}` }) });
ready();
// Waits for `test`; a hang guard of 300 s names what was waited for.
const until = async (test, what) => {
  const end = Date.now() + 300000;
  while (!test()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (hang guard of 300 s)`);
    await new Promise((r) => setTimeout(r, 100));
  }
};
await until(() => events.some((e) => e.event === 'drag-drop'), 'the drop');
// The page opens the dropped measurement.
await until(() => document.querySelector('.chart-view canvas'), 'the dropped measurement opened');
// Consecutive drag-over events are one step here.
const kinds = events.map((e) => e.event).filter((e, i, all) => e !== 'drag-over' || all[i - 1] !== 'drag-over');
const withPaths = (name) => events.find((e) => e.event === name)?.payload?.paths ?? null;
return {
  kinds,
  enterPaths: withPaths('drag-enter'),
  dropPaths: withPaths('drag-drop'),
  dropPosition: events.find((e) => e.event === 'drag-drop')?.payload?.position ?? null,
  location: location.href,
  opened: document.querySelector('.chart-source')?.textContent ?? null,
};
