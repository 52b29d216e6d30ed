import { describe, expect, it } from 'vitest';
import bg from '../locales/bg';
import { chart_menu_items, type ChartMenuActions, type ChartMenuState } from './chart_menu';
import { cursor_conditions } from '../chart_options/cursor/cursor_conditions';
import type { MenuItem } from './ContextMenu';

type Item = Exclude<MenuItem, { kind: 'separator' }>;
const state = (over: Partial<ChartMenuState>): ChartMenuState => ({
  t: bg,
  language: 'bg',
  spectrumChart: true,
  unit: 'Hz',
  ordersValid: false,
  amplitudeType: 'RMS',
  logAmplitude: false,
  visibleCount: 1,
  displayMode: 'overlay',
  cursorMode: 'peak',
  cursor: cursor_conditions({
    mode: 'peak',
    spectrumChart: true,
    displayMode: 'overlay',
    visibleCount: 1,
    synchronizationEnabled: false,
  }),
  cursorSynchronization: false,
  ...over,
});
const labels = (items: MenuItem[]) => items.map((i) => (i.kind === 'separator' ? '-' : i.label));

describe('chart menu', () => {
  const chosen: string[] = [];
  const on: ChartMenuActions = {
    unit: (u) => chosen.push(`unit ${u}`),
    amplitudeType: (a) => chosen.push(`type ${a}`),
    logAmplitude: (v) => chosen.push(`log ${v}`),
    displayMode: (m) => chosen.push(`display ${m}`),
    cursorMode: (m) => chosen.push(`cursor ${m}`),
    cursorSynchronization: (v) => chosen.push(`sync ${v}`),
    copy: () => chosen.push('copy'),
    save: () => chosen.push('save'),
  };

  it('a spectrum chart of one channel: axis and amplitude, cursors, image; orders only with a reference', () => {
    const items = chart_menu_items(state({}), on);
    expect(labels(items)).toEqual([
      'Хоризонтална ос',
      'Амплитуда',
      '-',
      'Курсор',
      'Синхронизиране на курсорите',
      '-',
      'Копирай графиката',
      'Запиши графиката',
    ]);
    const orders = (items[0] as Item).submenu![2] as Item;
    expect(orders).toMatchObject({
      label: 'Orders',
      disabled: true,
      title: 'Въведете обороти на въртене (1X), за да използвате Orders',
    });
    expect(((chart_menu_items(state({ ordersValid: true }), on)[0] as Item).submenu![2] as Item).disabled).toBe(false);
    expect((items[4] as Item).disabled).toBe(true);
    // Choosing the active cursor again switches it off.
    ((items[3] as Item).submenu![0] as Item).onSelect!();
    ((items[1] as Item).submenu![3] as Item).onSelect!();
    expect(chosen.splice(0)).toEqual(['cursor off', 'log true']);
  });

  it('several waveforms stacked: the display choice and the synchronisation, no spectrum items', () => {
    const cursor = cursor_conditions({
      mode: 'normal',
      spectrumChart: false,
      displayMode: 'stacked',
      visibleCount: 3,
      synchronizationEnabled: false,
    });
    const items = chart_menu_items(
      state({ spectrumChart: false, visibleCount: 3, displayMode: 'stacked', cursorMode: 'normal', cursor }),
      on,
    );
    expect(labels(items)).toEqual([
      'Покажи като',
      'Курсор',
      'Синхронизиране на курсорите',
      '-',
      'Копирай графиката',
      'Запиши графиката',
    ]);
    expect((items[0] as Item).submenu!.map((i) => [(i as Item).label, (i as Item).checked])).toEqual([
      ['Насложени', false],
      ['Един под друг', true],
    ]);
    expect((items[1] as Item).submenu!.map((i) => (i as Item).disabled ?? false)).toEqual([true, false, true]);
    (items[2] as Item).onSelect!();
    expect(chosen.splice(0)).toEqual(['sync true']);
  });
});
