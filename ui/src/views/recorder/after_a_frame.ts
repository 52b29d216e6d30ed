// A state that counts only once it has lasted past a frame: a message that stands in for a chart
// while its next data is read shows only when the reading outlasts the frame it began in, so that
// a quick read goes from the old picture to the new one without a frame of the message between.

import { useEffect, useRef, useState } from 'react';

function useAfterAFrame(on: boolean): boolean {
  const [lasted, setLasted] = useState(false);
  useEffect(() => {
    setLasted(false);
    if (!on) return;
    const frame = requestAnimationFrame(() => setLasted(true));
    return () => cancelAnimationFrame(frame);
  }, [on]);
  return on && lasted;
}

/**
 * The last value given while none is given (a chart kept, hidden, for its next option), and
 * whether it counts as missing: none given for longer than a frame, or none ever given.
 */
export function useKeptThroughAFrame<T>(value: T | null): { kept: T | null; missing: boolean } {
  const last = useRef(value);
  if (value) last.current = value;
  const lasted = useAfterAFrame(!value);
  return { kept: last.current, missing: !value && (lasted || !last.current) };
}
