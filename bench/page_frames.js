// Frame helpers of the in-page benchmark measurements, put before their bodies (the same text in
// headless Chromium and in the real window).
//   until(test, ms, what): resolves once test() holds, checked every frame; fails naming `what`.
//   frameWork(chart, target, rect, move): the median work of 60 frames, each after a pointer move
//     over `target` within `rect` when `move`: from the frame's start to the end of the chart's
//     render (the reference is the same without moves: an idle frame).
const until = (test, ms = 30000, what = 'the condition') => new Promise((resolve, reject) => {
  const end = performance.now() + ms;
  const step = () => (test() ? resolve() : performance.now() > end ? reject(new Error(`timed out waiting for ${what}`)) : requestAnimationFrame(step));
  step();
});
const frame = () => new Promise((r) => requestAnimationFrame(r));
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const frameWork = async (chart, target, rect, move) => {
  const times = [];
  for (let i = 0; i < 60; i++) {
    await frame();
    if (move) {
      const x = rect.left + 100 + ((i * 37) % Math.max(1, rect.width - 200));
      target.dispatchEvent(new MouseEvent('mousemove', { clientX: x, clientY: rect.top + rect.height / 2, bubbles: true }));
    }
    // This callback runs after the page's own callbacks of the frame; the chart then renders.
    const start = await new Promise((r) => requestAnimationFrame((t) => r(t)));
    chart.getZr().flush();
    times.push(performance.now() - start);
  }
  return median(times);
};
