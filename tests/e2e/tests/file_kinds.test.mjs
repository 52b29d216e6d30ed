// The page's kinds of file against the back end's table of them (korvane-invoke --file-kinds):
// a file of each extension of the table opens with the table's route, in any letter case, and
// the open dialogs of the viewer and of the comparison offer the table's extensions, no more.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BUILD, openApp, settled } from '../lib/harness.mjs';

const TABLE = JSON.parse(execFileSync(join(BUILD, 'korvane-invoke'), ['--file-kinds'], { encoding: 'utf8' }));

// The reading commands the page sends for an empty file of each route: an empty CSV is no RUCD
// pair, so it goes on to the plain spectrum's reader.
const READS = {
  read_txv_fft: ['read_txv_fft'],
  read_ci_record: ['read_ci_record'],
  read_fft_csv: ['read_fft_csv'],
  rucd: ['read_rucd'],
  'rucd-or-csv': ['read_rucd', 'read_fft_csv'],
};
const READ_COMMANDS = new Set(Object.values(READS).flat());

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'korvane-kinds-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

test('a file of each kind of the table opens with its route, and the dialogs offer the kinds', async () => {
  assert.ok(TABLE.length > 0);
  for (const row of TABLE) assert.ok(row.pageRoute in READS, `${row.extension}: route ${row.pageRoute}`);
  const app = await openApp();
  try {
    const opened = {};
    for (const { extension } of TABLE) {
      for (const name of [`empty.${extension}`, `EMPTY.${extension.toUpperCase()}`]) {
        const path = join(dir, name);
        writeFileSync(path, '');
        const from = app.commands.length;
        app.dialogs.answer('open', path);
        await app.page.getByRole('button', { name: 'Отвори файл' }).click();
        await settled(app);
        opened[name] = app.commands.slice(from).filter((c) => READ_COMMANDS.has(c));
      }
    }
    const expected = {};
    for (const { extension, pageRoute } of TABLE) {
      expected[`empty.${extension}`] = READS[pageRoute];
      expected[`EMPTY.${extension.toUpperCase()}`] = READS[pageRoute];
    }
    assert.deepEqual(opened, expected);

    await app.page.getByRole('button', { name: 'Сравнение' }).click();
    app.dialogs.answer('open', null);
    await app.page.getByRole('button', { name: 'Добави файл/ове' }).click();
    await settled(app);
    const [viewer, comparison] = [app.dialogs.calls[0], app.dialogs.calls.at(-1)];
    assert.equal(app.dialogs.calls.length, 2 * TABLE.length + 1);
    const kinds = TABLE.map((row) => row.extension).sort();
    for (const call of [viewer, comparison]) {
      assert.equal(call.options.filters.length, 1);
      assert.deepEqual([...call.options.filters[0].extensions].sort(), kinds);
    }
    assert.deepEqual(app.harnessErrors, []);
  } finally {
    await app.close();
  }
});
