import { describe, expect, it } from 'vitest';
import { linkToOpen, type LinkClick } from './opener';

const click = (over: Partial<LinkClick>): LinkClick => ({
  button: 0,
  altKey: false,
  metaKey: false,
  ctrlKey: false,
  shiftKey: false,
  defaultPrevented: false,
  link: { href: 'https://example.com/a', target: '_blank' },
  ...over,
});

describe('linkToOpen', () => {
  const blank = (href: string) => ({ href, target: '_blank' });
  const cases: [string, Partial<LinkClick>, string | null][] = [
    ['https with _blank', {}, 'https://example.com/a'],
    ['http with _blank', { link: blank('http://example.com/') }, 'http://example.com/'],
    ['mailto with _blank', { link: blank('mailto:a@b.bg') }, 'mailto:a@b.bg'],
    ['tel with _blank', { link: blank('tel:+35921234') }, 'tel:+35921234'],
    ['file: never', { link: blank('file:///etc/passwd') }, null],
    ['javascript: never', { link: blank('javascript:alert(1)') }, null],
    ['same-window link without modifier', { link: { href: 'https://x.org/', target: '' } }, null],
    ['same-window link with Ctrl', { ctrlKey: true, link: { href: 'https://x.org/', target: '' } }, 'https://x.org/'],
    ['same-window link with Shift', { shiftKey: true, link: { href: 'https://x.org/', target: '' } }, 'https://x.org/'],
    ['Alt held: left to the view', { altKey: true }, null],
    ['Meta held: left to the view', { metaKey: true }, null],
    ['middle button', { button: 1 }, null],
    ['already handled by the page', { defaultPrevented: true }, null],
    ['no link under the click', { link: null }, null],
    ['address that is no URL', { link: blank('not a url') }, null],
  ];
  it.each(cases)('%s', (_name, over, expected) => {
    expect(linkToOpen(click(over))).toBe(expected);
  });
});
