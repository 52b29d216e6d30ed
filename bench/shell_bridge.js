// Run by korvane-probe in the real window (see shell_bench.sh): round trips through the bridge,
// timed in the page as the page's client makes them (post, then JSON.parse of the reply text).
const post = (m) => window.webkit.messageHandlers.korvane.postMessage(m);
const call = async (cmd) => JSON.parse(await post({ cmd, args: '{}' }));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

for (let i = 0; i < 200; ++i) await call('get_startup_file_path'); // warm-up
const n = 3000;
let t = performance.now();
for (let i = 0; i < n; ++i) await call('get_startup_file_path');
const syncNullUs = ((performance.now() - t) / n) * 1000;

const reply = [], parse = [];
let text = '';
for (let i = 0; i < 7; ++i) {
  t = performance.now();
  const raw = await post({ cmd: 'bench_numbers', args: '{}' });
  const numbers = JSON.parse(raw);
  reply.push(performance.now() - t);
  if (numbers.length !== 1000000) throw new Error(`got ${numbers.length} numbers`);
  text = raw;
}
for (let i = 0; i < 7; ++i) {
  t = performance.now();
  JSON.parse(text);
  parse.push(performance.now() - t);
}
return {
  syncNullRoundTripUs: syncNullUs,
  millionNumbersReplyMs: median(reply),
  jsonParseSameTextMs: median(parse),
  replyBytes: text.length,
};
