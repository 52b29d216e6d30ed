// Recorder page benchmark (run on demand): the time of one transport step, from the press to the
// drawn spectrum of the next block (block read, spectrum in the page, waveform and spectrum
// charts), for blocks of 4096 and 65536 frames of `korvane-fixture avv711-long`, in headless
// Chromium with the real back end. The reference of each figure is the block read alone through
// the same bridge (reply parsed).
//   node bench/recorder_page_bench.mjs   (needs ui/dist, build/korvane-invoke, build/korvane-fixture)
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openApp, writeFixture } from '../tests/e2e/lib/harness.mjs';

const dir = mkdtempSync(join(tmpdir(), 'korvane-recorder-bench-'));

// In the page: `steps` presses of the step button, each until the spectrum title of the new block
// is drawn; and as many reads of the same blocks alone.
async function measure(page, path, blockFrames, steps) {
  return page.evaluate(async ([path, blockFrames, steps]) => {
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
    const title = () => document.querySelector('[data-testid="recorder-spectrum-title"]')?.textContent ?? '';
    const block = () => document.querySelector('[data-testid="recorder-block-title"]')?.textContent ?? '';
    const button = [...document.querySelectorAll('button')].find((b) => b.title === 'Стъпка надясно');
    const step = [];
    for (let i = 0; i < steps; i++) {
      const before = block();
      const t0 = performance.now();
      button.click();
      while (block() === before || !title()) await frame();
      await frame();
      step.push(performance.now() - t0);
    }
    const read = [];
    for (let i = 0; i < steps; i++) {
      const t0 = performance.now();
      const reply = await window.webkit.messageHandlers.korvane.postMessage({
        cmd: 'recorder_read_wav_block',
        args: JSON.stringify({ filePath: path, startFrame: i * blockFrames, frameCount: blockFrames, selectedChannels: [0], includeTacho: false }),
      });
      JSON.parse(reply);
      read.push(performance.now() - t0);
    }
    return { stepMs: median(step), readMs: median(read) };
  }, [path, blockFrames, steps]);
}

try {
  const path = writeFixture('avv711-long', join(dir, 'Run-Up.wav'));
  const app = await openApp({ viewport: { width: 1280, height: 860 } });
  try {
    const page = app.page;
    await page.getByRole('button', { name: 'Recorder' }).click();
    app.dialogs.answer('open', path);
    await page.getByRole('button', { name: 'Отвори WAV запис' }).click();
    await page.getByTestId('recorder-spectrum-title').waitFor();
    for (const blockFrames of [4096, 65536]) {
      if (blockFrames !== 4096) {
        await page.getByRole('button', { name: 'Настройки' }).click();
        await page.getByRole('dialog').getByLabel('Времевия блок').selectOption(String(blockFrames));
        await page.getByRole('dialog').getByRole('button', { name: 'Затвори' }).click();
        await page.getByTestId('recorder-spectrum-title').waitFor();
      }
      await page.waitForTimeout(3000); // the statistics job of the new block size ends first
      const r = await measure(page, path, blockFrames, 15);
      console.log(`block of ${blockFrames} frames: step to drawn spectrum ${r.stepMs.toFixed(1)} ms   (block read alone ${r.readMs.toFixed(1)} ms, ratio ${(r.stepMs / r.readMs).toFixed(2)})`);
    }
  } finally {
    await app.close();
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
