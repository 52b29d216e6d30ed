import { invoke } from './bridge';

const DESKTOP_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);

// Hands a URL to the desktop's default handler (mailto:, tel:, http:, https: only).
export const openUrl = (url: string): Promise<void> => invoke('plugin:opener|open_url', { url });

export interface LinkClick {
  button: number;
  altKey: boolean;
  metaKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  defaultPrevented: boolean;
  // The link under the click: its absolute address and target, or null when there is none.
  link: { href: string; target: string } | null;
}

// The link rule: a main-button click, without Alt or Meta and not handled by the page, on a
// link whose target is "_blank" (or on any link with Ctrl or Shift held) goes to the desktop
// when its scheme is http:, https:, mailto: or tel:. Returns the address to open, or null.
export function linkToOpen(click: LinkClick): string | null {
  if (click.button !== 0 || click.altKey || click.metaKey || click.defaultPrevented || !click.link) return null;
  if (click.link.target !== '_blank' && !click.ctrlKey && !click.shiftKey) return null;
  let scheme: string;
  try {
    scheme = new URL(click.link.href).protocol;
  } catch {
    return null;
  }
  return DESKTOP_SCHEMES.has(scheme) ? click.link.href : null;
}

// The opener's link script: installs the link rule on the document (once).
let installed = false;
export function installLinkHandler(doc: Document = document): void {
  if (installed) return;
  installed = true;
  doc.addEventListener('click', (event: MouseEvent) => {
    const anchor = event.target instanceof Element ? event.target.closest('a[href]') : null;
    const link = anchor instanceof HTMLAnchorElement ? { href: anchor.href, target: anchor.target } : null;
    const url = linkToOpen({
      button: event.button,
      altKey: event.altKey,
      metaKey: event.metaKey,
      ctrlKey: event.ctrlKey,
      shiftKey: event.shiftKey,
      defaultPrevented: event.defaultPrevented,
      link,
    });
    if (!url) return;
    event.preventDefault();
    openUrl(url).catch((e) => console.error(e));
  });
}
