// Helpers for the scripts korvane-probe runs in the real window; the smoke test puts this file
// before a script (both are the body of one async function). Input is real (xdotool through
// the probe); the native file dialogs are answered from a queue, as the page tests do.
//   await kit.press('Отвори файл');   kit.dialogs.answer('open', '/tmp/a.fft');
//   await kit.until(() => kit.$('.chart-view canvas'), 'the chart');   await kit.snapshot('name')
// Every step waits for what a user waits for, never for a fixed time: a control is clicked once
// it shows, is enabled, has stopped moving and is not covered; the pointer is pressed only once
// the page has seen it arrive (so that a tooltip of the place it came from is gone: xdotool moves
// and presses at once, and a press that reaches the window before the move has been handled
// goes to whatever covered the spot); and a click or key counts as done once the page has had it.
const kit = (() => {
  const input = (actions) => window.webkit.messageHandlers.korvaneProbeInput.postMessage(actions);
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const GUARD_MS = 300000;
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const $ = (selector, root = document) => root.querySelector(selector);
  const $$ = (selector, root = document) => [...root.querySelectorAll(selector)];

  // What of the real input the page has had.
  const seen = { x: null, y: null, moves: 0, releases: 0, menus: 0, keys: 0 };
  addEventListener('mousemove', (e) => ((seen.x = e.clientX), (seen.y = e.clientY), seen.moves++), true);
  addEventListener('mouseup', () => seen.releases++, true);
  addEventListener('contextmenu', () => seen.menus++, true);
  addEventListener('keyup', () => seen.keys++, true);

  // Waits until `test` holds; `ms` is a hang guard only (a wait that takes a second on a quiet
  // machine can take many on a loaded one), and when it fires it names what was waited for.
  async function until(test, what, ms = GUARD_MS) {
    const end = Date.now() + ms;
    for (;;) {
      const value = await test();
      if (value) return value;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what} (hang guard of ${ms / 1000} s)`);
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

  function centre(el) {
    const r = el.getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  }

  // The element shows, is enabled, is where it was a frame ago and is the one under its centre.
  // With `orGone`, an element taken out of the page ends the wait too; the result tells which.
  async function ready(el, what, orGone = false) {
    let last = '';
    return until(async () => {
      if (orGone && !el.isConnected) return 'gone';
      if (!el.isConnected || el.getClientRects().length === 0 || el.disabled) return false;
      el.scrollIntoView({ block: 'nearest' });
      const r = el.getBoundingClientRect();
      const place = [r.left, r.top, r.width, r.height].join();
      const [x, y] = centre(el);
      const top = document.elementFromPoint(x, y);
      const steady = place === last && top !== null && (el === top || el.contains(top) || top.contains(el));
      last = place;
      if (!steady) await frame();
      return steady;
    }, `${what} to be ready`);
  }

  // Moves the pointer to (x, y) and waits until the page has seen it there.
  async function move(x, y) {
    const at = [Math.trunc(x), Math.trunc(y)];
    if (seen.x === at[0] && seen.y === at[1]) return;
    await input([['move', x, y]]);
    await until(() => seen.x === at[0] && seen.y === at[1], `the pointer at ${at}`);
  }

  // A click at (x, y): the page has had its release (or, with the right button, its menu event).
  async function clickAt(x, y, mouseButton = 1) {
    await move(x, y);
    const right = String(mouseButton) === '3';
    const before = right ? seen.menus : seen.releases;
    await input([['click', String(mouseButton)]]);
    await until(() => (right ? seen.menus : seen.releases) > before, `the click at ${[Math.trunc(x), Math.trunc(y)]}`);
  }
  async function click(el, mouseButton = 1) {
    if (!el) throw new Error('nothing to click');
    await ready(el, 'the element to click');
    await clickAt(...centre(el), mouseButton);
  }
  // Clicks an element that may go away first (a job's cancel button): true when it was clicked.
  async function clickUnlessGone(el) {
    if ((await ready(el, 'the element to click or its going', true)) === 'gone') return false;
    await clickAt(...centre(el), 1);
    return true;
  }
  // Clicks the button named `name`, once it shows.
  const press = async (name, root) => click(await until(() => button(name, root), `the button "${name}"`), 1);

  // Keys as xdotool names them ("ctrl+a", "Escape"): done when the page has had every release.
  async function key(keys) {
    const before = seen.keys;
    await input([['key', keys]]);
    await until(() => seen.keys >= before + keys.split('+').length, `the keys ${keys}`);
  }
  // Text typed at `msPerKey` ms a key (xdotool's own pace when not given).
  async function type(text, msPerKey) {
    const before = seen.keys;
    await input([msPerKey === undefined ? ['type', text] : ['type', text, msPerKey]]);
    await until(() => seen.keys >= before + [...text].length, `"${text}" typed`);
  }

  // Opens the page's context menu at the middle of `el` and chooses the items of `path`.
  async function contextMenu(el, path) {
    await ready(el, 'the chart');
    const r = el.getBoundingClientRect();
    await clickAt(r.left + r.width * 0.6, r.top + r.height * 0.5, 3);
    for (const [i, label] of path.entries()) {
      const item = await until(
        () => $$('.context-menu .menu-item').find((b) => b.querySelector('.menu-label')?.textContent === label),
        `the menu item "${label}"`,
      );
      if (i < path.length - 1) {
        await ready(item, `the menu item "${label}"`);
        await move(...centre(item));
      } else {
        await click(item);
      }
    }
  }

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
  // The real native dialogs again, for a script that drives them itself.
  dialogs.real = () => (handler.postMessage = post);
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

  // A snapshot of the window into SNAPSHOTS (set by the caller) as NAME.png, once the frames
  // before it are drawn: its number of colours, or of the colours inside the element `within`.
  async function snapshot(name, within) {
    await frame();
    await frame();
    const r = within?.getBoundingClientRect();
    const path = `${SNAPSHOTS}/${name}.png`;
    return input(r ? { snapshot: path, rect: [r.left, r.top, r.width, r.height].map(Math.round) } : { snapshot: path });
  }
  // A snapshot taken again until the element shows more than `colours` colours (a chart that
  // draws on its own time, a WebGL one say); its number of colours.
  const drawn = (name, within, colours = 8) =>
    until(async () => {
      const n = await snapshot(name, within);
      return n > colours && n;
    }, `${name} drawn`);

  // The whole screen (native dialogs and menus included) into SNAPSHOTS as NAME.png.
  const screen = (name) => input({ screen: `${SNAPSHOTS}/${name}.png` });

  // The window to W × H: the page has its resize and has laid itself out again.
  async function resize(w, h) {
    await input({ resize: [w, h] });
    await until(() => innerWidth === w && innerHeight === h, `a window of ${w} × ${h}`);
    await frame();
    await frame();
  }

  const chart = (id) => $(`[data-testid="chart-${id}"]`)?.korvaneChart;

  // The frequency analysis of the open spectrum at the running speed `rpm`, typed into the 1X
  // field, once the run of the whole text has ended and its table of peaks shows. (On a busy
  // machine the typing may pause long enough for a run on a part of it, whose table stands until
  // the next key clears it.)
  async function analyse(rpm) {
    await press('Обороти и честотен анализ (1X)');
    await press('Frequency analysis ▼');
    await click($('input[placeholder="RPM"]'));
    await type(rpm);
    await frame();
    const settled = () => $('[data-testid="frequency-analysis-panel"]')?.getAttribute('aria-busy') === 'false';
    await until(() => settled() && $$('.fa-table tbody tr').length === 10, 'the table of peaks');
  }
  return {
    GUARD_MS,
    input,
    sleep,
    frame,
    $,
    $$,
    until,
    named,
    button,
    centre,
    ready,
    click,
    clickUnlessGone,
    clickAt,
    press,
    choose,
    contextMenu,
    move,
    key,
    type,
    dialogs,
    snapshot,
    drawn,
    screen,
    resize,
    chart,
    seen,
    analyse,
  };
})();
