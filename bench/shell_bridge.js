// Run by korvane-probe in the real window (see shell_bench.sh): round trips through the bridge,
// timed in the page as the page's own client makes them (window.__korvane.invoke: the post and
// the parse of the reply, a large reply's text handed over aside), against JSON.parse of the
// same text in the same page and against the reply carried as a script value (a post without a
// reply id, then JSON.parse), the three timed in turn. The reply's text is made before each
// timed call, as a command's reply is written before it is given.
const post = (m) => window.webkit.messageHandlers.korvane.postMessage(m);
const invoke = window.__korvane.invoke;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const time = async (f) => {
  const t = performance.now();
  await f();
  return performance.now() - t;
};

for (let i = 0; i < 200; ++i) await invoke('get_startup_file_path'); // warm-up
const n = 3000;
const syncNullUs = ((await time(async () => {
  for (let i = 0; i < n; ++i) await invoke('get_startup_file_path');
})) / n) * 1000;

// Per size: the median time of each way, and of the first aside call apart. Calls shorter than
// the page clock's step (a millisecond) are timed over batches of about 4 MB of replies (the
// reply's text made ahead for a batch as a whole) and 40 MB of parses.
async function sized(count, runs) {
  const args = { count };
  const text = await post({ cmd: 'bench_numbers', args: JSON.stringify(args) });
  const batch = Math.max(1, Math.round(4e6 / text.length));
  const prepared = async (f) => {
    if (batch === 1) await invoke('bench_numbers_prepare', args);
    return (await time(async () => {
      for (let b = 0; b < batch; ++b) await f();
    })) / batch;
  };
  const aside = [], value = [], parse = [];
  let first = 0;
  for (let i = 0; i <= runs; ++i) {
    const a = await prepared(async () => {
      const numbers = await invoke('bench_numbers', args);
      if (numbers.length !== count) throw new Error(`got ${numbers.length} numbers`);
    });
    if (i === 0) first = a;
    else aside.push(a);
    value.push(await prepared(async () => JSON.parse(await post({ cmd: 'bench_numbers', args: JSON.stringify(args) }))));
    const parses = Math.max(1, Math.round(4e7 / text.length));
    parse.push((await time(async () => {
      for (let b = 0; b < parses; ++b) JSON.parse(text);
    })) / parses);
  }
  return { count, bytes: text.length, firstMs: first, asideMs: median(aside), valueMs: median(value), parseMs: median(parse) };
}

const sizes = [];
for (const count of [1000, 2000, 4000, 16000, 64000]) sizes.push(await sized(count, 9));
const million = await sized(1000000, 7);
return { syncNullRoundTripUs: syncNullUs, million, sizes };
