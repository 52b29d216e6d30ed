// Run by korvane-probe in the real window (see shell_bench.sh): round trips through the bridge,
// timed in the page as the page's own client makes them (window.__korvane.invoke: the post and
// the parse of the reply), against JSON.parse of the same text in the same page, the two timed
// in turn.
const post = (m) => window.webkit.messageHandlers.korvane.postMessage(m);
const invoke = window.__korvane.invoke;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

for (let i = 0; i < 200; ++i) await invoke('get_startup_file_path'); // warm-up
const n = 3000;
let t = performance.now();
for (let i = 0; i < n; ++i) await invoke('get_startup_file_path');
const syncNullUs = ((performance.now() - t) / n) * 1000;

// The reply's text, as the shell wrote it.
const text = await post({ cmd: 'bench_numbers', args: '{}' });

const reply = [], parse = [];
let first = 0;
for (let i = 0; i < 8; ++i) {
  t = performance.now();
  const numbers = await invoke('bench_numbers');
  const ms = performance.now() - t;
  if (numbers.length !== 1000000) throw new Error(`got ${numbers.length} numbers`);
  if (i === 0) first = ms;
  else reply.push(ms);
  t = performance.now();
  JSON.parse(text);
  parse.push(performance.now() - t);
}
return {
  syncNullRoundTripUs: syncNullUs,
  millionNumbersFirstMs: first,
  millionNumbersReplyMs: median(reply),
  jsonParseSameTextMs: median(parse),
  replyBytes: text.length,
};
