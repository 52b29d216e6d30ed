// Run by korvane-probe in the real window, after page_kit.js, with FILE (a recording too long for
// one overview read, under a long name) in scope: the recorder at 800 × 600, light and dark, with
// the overview's title, which its pane cuts: whether it is cut with an ellipsis, its tooltip, and
// its head and notes as they show.
await kit.resize(800, 600);
await kit.press('Recorder');
kit.dialogs.answer('open', FILE);
await kit.press('Отвори WAV запис');
await kit.until(
  () => document.body.textContent.includes('Извадков обзор — непълен') && /RPM \d/.test(document.body.textContent),
  'the overview',
);
const out = {};
const choose = async (name) =>
  kit.click(
    await kit.until(
      () => kit.$$('.dropdown-menu .menu-item').find((b) => b.textContent.trim().endsWith(name)),
      `the choice "${name}"`,
    ),
  );
for (const [theme, item] of [
  ['light', '☀ Светла'],
  ['dark', '☾ Тъмна'],
]) {
  await kit.press('Тема');
  await choose(item);
  await kit.until(() => document.documentElement.dataset.theme === theme, `the ${theme} theme`);
  const title = kit.$('[data-testid="recorder-overview-title"]');
  const nodes = [...title.childNodes];
  out[theme] = {
    cut: title.scrollWidth > title.clientWidth && getComputedStyle(title).textOverflow === 'ellipsis',
    tip: title.title,
    head: nodes
      .filter((n) => n.nodeName !== 'SMALL')
      .map((n) => n.textContent)
      .join(''),
    notes: nodes.filter((n) => n.nodeName === 'SMALL').map((n) => n.textContent),
  };
  await kit.snapshot(`sampled-title-800x600-${theme}`);
}
return out;
