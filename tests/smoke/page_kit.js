// Helpers for the scripts korvane-probe runs in the real window; the smoke test puts this file
// before a script (both are the body of one async function). Input is real (xdotool through
// the probe); the native file dialogs are answered from a queue, as the page tests do.
//   await kit.press('Отвори файл');   kit.dialogs.answer('open', '/tmp/a.fft');
//   await kit.until(() => kit.$('.chart-view canvas'), 'the chart');   await kit.snapshot('name')
const kit = (() => {
  const input = (actions) => window.webkit.messageHandlers.korvaneProbeInput.postMessage(actions);
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const $ = (selector, root = document) => root.querySelector(selector);
  const $$ = (selector, root = document) => [...root.querySelectorAll(selector)];

  async function until(test, what, ms = 15000) {
    const end = Date.now() + ms;
    for (;;) {
      const value = test();
      if (value) return value;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await sleep(50);
    }
  }

  // A visible element whose accessible name, title or text is `name`.
  function named(selector, name, root = document) {
    const visible = (e) => e.getClientRects().length > 0;
    const label = (e) => e.getAttribute('aria-label') ?? e.getAttribute('title') ?? e.textContent.trim();
    return $$(selector, root).find((e) => visible(e) && (label(e) === name || e.textContent.trim() === name)) ?? null;
  }
  const button = (name, root) => named('button, [role="menuitem"], [role="menuitemradio"]', name, root);

  // Opens the page's context menu at the middle of `el` and chooses the items of `path`.
  async function contextMenu(el, path) {
    const r = el.getBoundingClientRect();
    await clickAt(r.left + r.width * 0.6, r.top + r.height * 0.5, 3);
    for (const [i, label] of path.entries()) {
      const item = await until(() => $$('.context-menu .menu-item').find((b) => b.querySelector('.menu-label')?.textContent === label),
        `the menu item "${label}"`, 3000);
      if (i < path.length - 1) await move(...centre(item));
      else await click(item);
    }
  }

  function centre(el) {
    const r = el.getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  }
  async function clickAt(x, y, mouseButton = 1) {
    await input([['move', x, y], ['click', String(mouseButton)]]);
    await sleep(120);
  }
  async function click(el, mouseButton = 1) {
    if (!el) throw new Error('nothing to click');
    el.scrollIntoView({ block: 'nearest' });
    await clickAt(...centre(el), mouseButton);
  }
  // Clicks the button named `name`, once it shows.
  const press = async (name, root) => click(await until(() => button(name, root), `the button "${name}"`, 5000));
  const move = async (x, y) => (await input([['move', x, y]]), await sleep(120));
  const key = async (keys) => (await input([['key', keys]]), await sleep(80));
  const type = async (text) => (await input([['type', text]]), await sleep(80));

  // Sets a select's value as a choice from its list would.
  function choose(select, value) {
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, value);
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }

  // The native dialogs: open and save answered from the queue, message boxes recorded.
  const dialogs = { queue: [], calls: [], messages: [] };
  dialogs.answer = (kind, value) => dialogs.queue.push({ kind, value });
  const handler = window.webkit.messageHandlers.korvane;
  const post = handler.postMessage.bind(handler);
  handler.postMessage = (message) => {
    const kind = /^plugin:dialog\|(open|save|message)$/.exec(message?.cmd ?? '')?.[1];
    if (!kind) return post(message);
    const args = JSON.parse(message.args);
    if (kind === 'message') {
      dialogs.messages.push(args.message);
      return Promise.resolve('null');
    }
    dialogs.calls.push({ kind, args });
    const i = dialogs.queue.findIndex((a) => a.kind === kind);
    if (i < 0) return Promise.reject(`no answer queued for the ${kind} dialog`);
    return Promise.resolve(JSON.stringify(dialogs.queue.splice(i, 1)[0].value));
  };

  // A snapshot of the window into SNAPSHOTS (set by the caller) as NAME.png: its number of
  // colours, or of the colours inside the element `within`.
  async function snapshot(name, within) {
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const r = within?.getBoundingClientRect();
    const path = `${SNAPSHOTS}/${name}.png`;
    return input(r ? { snapshot: path, rect: [r.left, r.top, r.width, r.height].map(Math.round) } : { snapshot: path });
  }

  // The whole screen (native dialogs and menus included) into SNAPSHOTS as NAME.png.
  const screen = (name) => input({ screen: `${SNAPSHOTS}/${name}.png` });

  // The window to W × H (the page sees it once its resize event comes).
  async function resize(w, h) {
    await input({ resize: [w, h] });
    await until(() => innerWidth === w && innerHeight === h, `a window of ${w} × ${h}`, 5000);
    await sleep(300);
  }

  const chart = (id) => $(`[data-testid="chart-${id}"]`)?.korvaneChart;

  // The frequency analysis of the open spectrum at the running speed `rpm`, typed into the 1X
  // field, once its table of peaks shows.
  async function analyse(rpm) {
    await press('Обороти и честотен анализ (1X)');
    await press('Frequency analysis ▼');
    await click($('input[placeholder="RPM"]'));
    await type(rpm);
    await until(() => $$('.fa-table tbody tr').length === 10, 'the table of peaks');
  }
  return { input, sleep, $, $$, until, named, button, centre, click, clickAt, press, choose, contextMenu, move, key, type, dialogs, snapshot, screen, resize, chart, analyse };
})();
