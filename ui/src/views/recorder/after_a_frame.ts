// A state that counts only once it has lasted past a frame: a message that stands in for a chart
// while its next data is read shows only when the reading outlasts the frame it began in, so that
// a quick read goes from the old picture to the new one without a frame of the message between.

import { useEffect, useState } from 'react';

export function useAfterAFrame(on: boolean): boolean {
  const [lasted, setLasted] = useState(false);
  useEffect(() => {
    setLasted(false);
    if (!on) return;
    const frame = requestAnimationFrame(() => setLasted(true));
    return () => cancelAnimationFrame(frame);
  }, [on]);
  return on && lasted;
}
