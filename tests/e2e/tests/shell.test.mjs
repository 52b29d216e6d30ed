// The page with its bridge client against the real back end: the version and the startup file,
// the opener's link script, and the shell services through the stand-in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, realpathSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openApp, until, writeFixture } from '../lib/harness.mjs';

test('the page shows the application version and the startup file from the command line', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvane-e2e-'));
  const fft = writeFixture('txv-spectrum', join(dir, 'Run 1.FFT'));
  const app = await openApp({ args: ['--verbose', fft] });
  try {
    assert.equal(await app.page.title(), 'Korvane');
    assert.equal(await app.page.locator('[data-testid="app-version"]').textContent(), '2.2.1');
    // The page opens the startup file at once: its chart shows the file's path as the source.
    await app.page.locator(`.chart-source[title="${realpathSync(fft)}"]`).waitFor();
    const measurement = await app.invoke('read_txv_fft', { filePath: realpathSync(fft) });
    assert.equal(measurement.fileName, 'Run 1.FFT');
    assert.deepEqual(app.alerts, []);
    assert.deepEqual(app.consoleErrors, []);
  } finally {
    await app.close();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('without a startup file the page says so', async () => {
  const app = await openApp();
  try {
    await app.page.getByText('Отворете FFT/ATFX/CSV/WAV файл за визуализация.').waitFor();
    assert.deepEqual(app.alerts, []);
    assert.deepEqual(app.consoleErrors, []);
  } finally {
    await app.close();
  }
});

test('a view whose chunk cannot be loaded says so, and shows once it can', async () => {
  const app = await openApp();
  try {
    const chunk = /\/assets\/RecorderView-[^/]*\.js$/;
    await app.page.route(chunk, (route) => route.fulfill({ status: 404, body: 'gone' }));
    const recorder = app.page.getByRole('button', { name: 'Recorder' });
    await recorder.click();
    const alert = app.page.getByRole('alert');
    await alert.waitFor();
    assert.match(await alert.textContent(), /^Тази част от програмата не можа да се зареди\. Error: ./);
    await app.page.unroute(chunk);
    await recorder.click(); // back to the measurement view, then the recorder again
    await recorder.click();
    await app.page.getByRole('button', { name: 'Отвори WAV запис' }).waitFor();
    assert.equal(await alert.count(), 0);
  } finally {
    await app.close();
  }
});

test('links: a _blank https link goes to the desktop, file: links and Alt-clicks do not', async () => {
  const app = await openApp();
  try {
    await app.page.evaluate(() => {
      for (const [href, id] of [
        ['https://example.com/help', 'help'],
        ['file:///etc/passwd', 'file'],
        ['mailto:service@example.com', 'mail'],
        ['https://example.com/last', 'last'],
      ]) {
        const a = Object.assign(document.createElement('a'), { href, target: '_blank', id, textContent: id });
        document.body.append(a);
      }
    });
    await app.page.click('#help');
    await app.page.click('#file');
    await app.page.click('#mail', { modifiers: ['Alt'] });
    // A last link that does go out: once it has, the clicks before it have been handled.
    await app.page.click('#last');
    await until(() => app.openedUrls.includes('https://example.com/last'), 'the last link opened');
    assert.deepEqual(app.openedUrls, ['https://example.com/help', 'https://example.com/last']);
  } finally {
    await app.close();
  }
});

test('the stand-in answers dialogs from the queue and delivers drag-and-drop events', async () => {
  const app = await openApp();
  try {
    app.dialogs.answer('open', '/data/a.fft');
    const bridge = (cmd, args) =>
      app.page.evaluate(
        ([c, a]) =>
          window.webkit.messageHandlers.korvane
            .postMessage({ cmd: c, args: JSON.stringify(a) })
            .then(JSON.parse, (e) => `rejected: ${e.message}`),
        [cmd, args],
      );
    assert.equal(
      await bridge('plugin:dialog|open', { options: { filters: [{ name: 'FFT', extensions: ['fft'] }] } }),
      '/data/a.fft',
    );
    assert.deepEqual(app.dialogs.calls, [
      { kind: 'open', options: { filters: [{ name: 'FFT', extensions: ['fft'] }] } },
    ]);
    assert.equal(
      await bridge('plugin:window|set_title', {}),
      'rejected: plugin:window|set_title not allowed on window "main"',
    );
    assert.equal(await bridge('Read_rucd', {}), 'rejected: Command Read_rucd not found');

    await app.page.evaluate(() => {
      window.__dropped = [];
      window.__korvane = { deliver: (n, m) => (window.__dropped.push([n, m]), true) };
    });
    // The page listens to the drag events itself, so this listener is one of several.
    const id = await bridge('plugin:event|listen', { event: 'drag-drop', handler: '__CHANNEL__:5' });
    assert.equal(typeof id, 'number');
    await app.dropFiles(['/data/b.fft']);
    assert.deepEqual(
      (await app.page.evaluate(() => window.__dropped)).filter(([n]) => n === 5),
      [[5, { event: 'drag-drop', id, payload: { paths: ['/data/b.fft'], position: { x: 400, y: 300 } } }]],
    );
  } finally {
    await app.close();
  }
});
