// A typed value as the heavy work that depends on it takes it (chart markers, the orders axis,
// the analysis): the field shows every key at once, and this value follows once typing pauses,
// so that the work runs once for a burst of keys and never between a key and its frame. It also
// follows at once when a pointer button is pressed anywhere or the focus moves, so that whatever
// the user does next sees what was typed, and when `resetKey` changes (another file).

import { startTransition, useEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';

/** The pause in typing after which the typed value is taken. */
export const TYPING_PAUSE_MS = 250;

export function useSettledValue<T>(value: T, resetKey: unknown, pauseMs = TYPING_PAUSE_MS): T {
  const [settled, setSettled] = useState(value);
  const [key, setKey] = useState(resetKey);
  if (!Object.is(key, resetKey)) {
    setKey(resetKey);
    setSettled(value);
  }
  const latest = useRef(value);
  latest.current = value;
  const pending = !Object.is(value, settled);
  useEffect(() => {
    if (!pending) return;
    const timer = setTimeout(() => startTransition(() => setSettled(latest.current)), pauseMs);
    const now = () => {
      clearTimeout(timer);
      flushSync(() => setSettled(latest.current));
    };
    window.addEventListener('pointerdown', now, true);
    window.addEventListener('focusout', now, true);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('pointerdown', now, true);
      window.removeEventListener('focusout', now, true);
    };
  }, [pending, value, pauseMs]);
  return Object.is(key, resetKey) ? settled : value;
}
