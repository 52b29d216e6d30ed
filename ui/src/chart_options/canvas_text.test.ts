import { describe, expect, it } from 'vitest';
import { format } from 'echarts/core';
import { canvas_text, CHART_FONT } from './canvas_text';

const width = (s: string) => format.getTextRect(s, CHART_FONT).width;
const RLO = '\u202e';

describe('canvas texts', () => {
  it('keeps a text that fits, isolating what can turn its neighbours', () => {
    expect(canvas_text(['Amplitude [', { file: 'mm/s' }, ' Peak]'], 400)).toBe('Amplitude [mm/s Peak]');
    expect(canvas_text(['[', { file: `${RLO}mm/s` }, ' Peak]'])).toBe(
      `[\u200e\u2068${RLO}mm/s\u202c\u2069\u200e Peak]`,
    );
  });

  it("cuts the file texts to the room the page's own texts leave, keeping those whole", () => {
    const text = canvas_text(['Amplitude [', { file: 'u'.repeat(3000) }, ' Peak]'], 300);
    expect(text.startsWith('Amplitude [uuu')).toBe(true);
    expect(text.endsWith('u… Peak]')).toBe(true);
    expect(width(text)).toBeLessThanOrEqual(300);
    expect(width(text)).toBeGreaterThan(280);
  });

  it('shares the room: a short text keeps its width, the long ones share the rest', () => {
    const text = canvas_text(
      [{ file: 'short' }, ' · ', { file: 'a'.repeat(500) }, ' · ', { file: 'b'.repeat(500) }],
      400,
    );
    const [a, b, c] = text.split(' · ');
    expect(a).toBe('short');
    expect(b.endsWith('…') && c.endsWith('…')).toBe(true);
    expect(Math.abs(width(b) - width(c))).toBeLessThan(12);
    expect(width(text)).toBeLessThanOrEqual(400);
  });

  it('puts the ellipsis after the isolated part, whatever the part does', () => {
    const text = canvas_text(['RPM ', { file: `${RLO}${'x'.repeat(200)}` }, ' 1500'], 200);
    expect(text).toMatch(/^RPM \u200e\u2068\u202ex+\u202c\u2069\u200e… 1500$/);
  });
});
