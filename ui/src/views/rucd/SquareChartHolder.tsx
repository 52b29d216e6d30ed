// The holder of a square chart: it fills the space it is given (at least 320 px high) and keeps
// the chart centred at a side of max(240, the smaller of its width and height); 480 until measured.

import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';

export function square_chart_size(width: number, height: number): number {
  return Math.max(240, Math.floor(Math.min(width, height)));
}

export function SquareChartHolder({ children }: { children: (side: number) => ReactNode }): ReactNode {
  const holder = useRef<HTMLDivElement>(null);
  const [side, setSide] = useState(480);
  useLayoutEffect(() => {
    const element = holder.current;
    if (!element) return;
    const measure = () => setSide(square_chart_size(element.clientWidth, element.clientHeight));
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return (
    <div className="rucd-square-holder" ref={holder}>
      {children(side)}
    </div>
  );
}
