// Run by korvane-probe in the real window, after page_kit.js, with a spectrum open: the menus a
// right-click brings up, on the page, in a text field and in a chart's plot area. Each entry is
// the list of the native menus then open (their item labels), and for the chart the page's own.
const out = {};
await kit.until(() => kit.chart('ch1-spectrum-data1'), 'the chart');
// The native menus once the page has handled the right-click: the web view asks for its menu
// as the page's event ends, before the page's next message reaches the window.
const openMenus = async () => {
  await kit.sleep(0);
  return kit.input({ menus: true });
};
const nativeMenus = async (x, y) => {
  await kit.clickAt(x, y, 3);
  const menus = await openMenus();
  if (menus.length > 0) {
    await kit.input([['key', 'Escape']]);
    await kit.until(async () => (await kit.input({ menus: true })).length === 0, 'the menu closed');
  }
  return menus;
};

// The header between its buttons: nothing of the page's own there.
const left = kit.$('.header-buttons').getBoundingClientRect();
const right = kit.$('.header-right').getBoundingClientRect();
out.page = await nativeMenus((left.right + right.left) / 2, (left.top + left.bottom) / 2);

// A text field with its text selected.
await kit.press('Обороти и честотен анализ (1X)');
const rpm = await kit.until(() => kit.$('input[placeholder="RPM"]'), 'the 1X field');
await kit.click(rpm);
await kit.type('1500');
await kit.key('ctrl+a');
out.field = await nativeMenus(...kit.centre(rpm));

// The plot area: the page's own menu, and no native one.
const plot = kit.$('[data-testid="chart-ch1-spectrum-data1"]').getBoundingClientRect();
await kit.clickAt(plot.left + plot.width * 0.6, plot.top + plot.height * 0.5, 3);
out.chart = { native: await openMenus(), page: kit.$$('.context-menu .menu-label').length };
return out;
