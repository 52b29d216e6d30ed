import { describe, expect, it } from 'vitest';
import { composed_text } from '../format/file_text';
import type { MeasurementChannel } from '../types/measurement';
import {
  channel_colour,
  channel_number,
  chart_title,
  colour_key,
  frequency_resolution,
  short_label,
  source_line,
} from './channels';

const ch = (over: Partial<MeasurementChannel>): MeasurementChannel => ({
  id: 'a',
  name: '',
  dataType: 'spectrum',
  x: [],
  y: [],
  ...over,
});

describe('channel names', () => {
  it.each([
    ['Vibration (ch 2)', 2, 'ch2', 'channel:2'],
    ['Accel ( CH3 )', 3, 'ch3', 'channel:3'],
    ['ch 4 radial', 4, 'ch4', 'channel:4'],
    ['(ch0) then ch5', 5, 'ch5', 'channel:5'],
    ['Channel 1', null, 'Channel 1', 'position:3'],
    ['much12', null, 'much12', 'position:3'],
    ['ch12x', null, 'ch12x', 'position:3'],
    ['Temp (ch07)', 7, 'ch07', 'channel:7'],
  ])('%s → number %s, label %s, key %s', (name, number, label, key) => {
    expect(channel_number(name)?.value ?? null).toBe(number);
    expect(short_label(name)).toBe(label);
    expect(colour_key(name, 2)).toBe(key);
  });

  it('colours by stored key, else by place in the palette', () => {
    expect(channel_colour('ch 2', 0, { 'channel:2': '#ABCDEF' }, 'light')).toBe('#ABCDEF');
    expect(channel_colour('x', 10, {}, 'dark')).toBe('#b6d634');
    expect(channel_colour('x', 0, {}, 'light')).toBe('#5070dd');
  });

  it.each([
    [ch({ dataType: 'spectrum' }), true, 'Spectrum'],
    [ch({ dataType: 'spectrum', metadata: { spectrumType: ' Envelope ' } }), true, 'Spectrum · Envelope'],
    [ch({ dataType: 'spectrum', metadata: { amplitudeMode: 'E' } }), true, 'Spectrum · Envelope'],
    [ch({ dataType: 'time' }), false, 'Waveform'],
    [ch({ dataType: 'rpm', name: 'Vibration (ch 2)' }), false, 'Vibration'],
  ])('title %#', (c, spectrum, want) => {
    expect(chart_title(c, spectrum)).toBe(want);
  });

  it.each([
    [{ dF: '0.5' }, [0, 1, 2], 0.5],
    [{ dF: 'x' }, [0, 0, 0.25, 1], 0.25],
    [{ dF: '-1' }, [3], null],
  ])('frequency resolution %#', (metadata, x, want) => {
    expect(frequency_resolution(ch({ metadata, x }))).toBe(want);
  });

  it('source line', () => {
    expect(composed_text(source_line('pump.fft', '01.02.2024 10:00:00'))).toBe('pump | 01.02.2024 10:00:00');
    expect(composed_text(source_line('pump', null))).toBe('pump');
  });
});
