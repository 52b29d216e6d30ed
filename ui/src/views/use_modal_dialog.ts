// The keyboard of every modal dialog of the page: focus moves into the dialog when it opens (to
// the element marked data-autofocus, else the first control), Tab and Shift+Tab cycle inside it,
// Enter in a text or number field does what the dialog's main button does, Escape cancels, and
// focus returns to the control that had it before, once the dialog closes.

import { useEffect, useRef, type RefObject } from 'react';

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), summary, [tabindex]:not([tabindex="-1"])';

// Inside a closed <details> only its own summary shows.
function in_closed_details(e: HTMLElement): boolean {
  for (let d = e.closest('details'); d; d = d.parentElement?.closest('details') ?? null) {
    if (!d.open && e.closest('summary')?.parentElement !== d) return true;
  }
  return false;
}

/** The controls of `root` that Tab reaches, in document order. */
export function tab_stops(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (e) => e.getClientRects().length > 0 && !e.closest('[inert]') && !in_closed_details(e),
  );
}

// Fields where Enter means "done" (not buttons, lists, boxes or multi-line text).
const ENTER_FIELDS = new Set(['text', 'number', 'search', 'email', 'url', 'tel', 'password', '']);
const is_enter_field = (e: EventTarget | null): boolean =>
  e instanceof HTMLInputElement && ENTER_FIELDS.has(e.getAttribute('type')?.toLowerCase() ?? '');

export interface ModalDialogKeys {
  /** Escape, as the dialog's cancel or close does. */
  onCancel: () => void;
  /** Enter in a field, as the dialog's main button does; the cancel when absent. */
  onApply?: () => void;
}

/** Binds the dialog whose box is `ref` while `open` (the default) holds. */
export function useModalDialog(ref: RefObject<HTMLElement | null>, keys: ModalDialogKeys, open = true): void {
  const latest = useRef(keys);
  latest.current = keys;
  useEffect(() => {
    const box = ref.current;
    if (!open || !box) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (!box.hasAttribute('tabindex')) box.tabIndex = -1;
    (box.querySelector<HTMLElement>('[data-autofocus]') ?? tab_stops(box)[0] ?? box).focus();

    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented) return;
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        latest.current.onCancel();
      } else if (e.key === 'Enter' && is_enter_field(e.target) && box.contains(e.target as Node)) {
        e.preventDefault();
        (latest.current.onApply ?? latest.current.onCancel)();
      } else if (e.key === 'Tab' || e.code === 'Tab') {
        // (Shift+Tab may come as ISO_Left_Tab, which some X keymaps leave without a key name.)
        const stops = tab_stops(box);
        if (stops.length === 0) {
          e.preventDefault();
          box.focus();
          return;
        }
        const at = stops.indexOf(document.activeElement as HTMLElement);
        const next = e.shiftKey
          ? at <= 0
            ? stops.length - 1
            : at - 1
          : at < 0 || at === stops.length - 1
            ? 0
            : at + 1;
        e.preventDefault();
        stops[next].focus();
      }
    };
    // Focus that lands outside (a click behind the backdrop, a script) comes back in.
    const onFocusIn = (e: FocusEvent) => {
      if (e.target instanceof Node && !box.contains(e.target)) (tab_stops(box)[0] ?? box).focus();
    };
    document.addEventListener('keydown', onKey, true);
    document.addEventListener('focusin', onFocusIn, true);
    return () => {
      document.removeEventListener('keydown', onKey, true);
      document.removeEventListener('focusin', onFocusIn, true);
      if (opener?.isConnected) opener.focus();
    };
  }, [ref, open]);
}
