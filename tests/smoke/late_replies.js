// Run by korvane-probe in the real window: replies that come after the page has been idle long
// enough for WebKit to let go of the script context their requests came in. The shell must not
// keep that context alive (its last release would take the script engine down with it at a
// moment WebKit does not expect), and the replies must still arrive whole: a small one, a
// failure and a large one, through the page's own client.
const settle = (p) =>
  p.then(
    (value) => ({ ok: true, value }),
    (error) => ({ ok: false, error }),
  );
const hold = (key, args) => settle(window.__korvane.invoke('probe_hold', { key, ...args }));
const small = hold('small', { count: 3 });
const failed = hold('failed', { message: 'held, then failed' });
const large = hold('large', { count: 40000 });
const gone = await settle(window.webkit.messageHandlers.korvaneProbeInput.postMessage({ contextGone: true }));
for (const key of ['small', 'failed', 'large']) await window.__korvane.invoke('probe_release', { key });
const [s, f, l] = [await small, await failed, await large];
const expected = (n) => Array.from({ length: n }, (_, i) => i * 0.001 + 1 / 3);
return {
  gone,
  small: s,
  failed: f,
  large: { ok: l.ok, length: l.value?.length, same: JSON.stringify(l.value) === JSON.stringify(expected(40000)) },
  afterwards: await settle(window.__korvane.invoke('get_startup_file_path')),
};
