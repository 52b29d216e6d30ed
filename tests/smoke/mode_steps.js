// Steps to a mode that page scripts share, put after page_kit.js (with FILES in scope); `L(bg, en)`
// picks the text of the interface language.
const modeSteps = {
  // In the comparison: the pump's measurement and the legacy file added, Channel 1 and the legacy
  // spectrum ticked, both drawn.
  async compareTwo(L) {
    kit.dialogs.answer('open', [FILES.pump, FILES.legacy]);
    await kit.press(L('Добави файл/ове', 'Add files'));
    await kit.until(() => kit.$$('.comparison-file-node').length === 2, 'the comparison files');
    for (const name of ['Channel 1', 'Old-795M.fft'])
      await kit.click(
        kit
          .$$('.comparison-spectrum-row')
          .find((r) => r.textContent.includes(name))
          .querySelector('input'),
      );
    await kit.until(
      () => kit.$('[data-testid="comparison-chart"]')?.korvaneChart?.getOption().series.length === 2,
      'the compared spectra',
    );
  },
  // The RUCD run-up opened, its Bode chart with the resonance panel and a circle fit.
  async rucdWithFit(L) {
    kit.dialogs.answer('open', FILES.rucd);
    await kit.press(L('Отвори файл', 'Open file'));
    await kit.until(() => kit.$('[data-testid="rucd-chart-bode"]')?.korvaneChart, 'the Bode chart');
    await kit.press(L('Анализ на резонанс', 'Resonance analysis'));
    await kit.press(L('Изчисли', 'Calculate'));
    await kit.until(() => kit.$('[data-testid="rucd-chart-circle-fit"]')?.korvaneChart, 'the circle fit');
  },
};
