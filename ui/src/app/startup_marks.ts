// Marks of the page's start-up on its performance timeline, "korvane:NAME", each set once: the
// cold-start benchmark reads them to show where the time goes.
const marked = new Set<string>();

export function startup_mark(name: string): void {
  if (marked.has(name)) return;
  marked.add(name);
  performance.mark?.(`korvane:${name}`);
}
