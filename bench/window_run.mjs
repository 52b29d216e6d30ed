// One real window (korvane-probe of `build` under Xvfb) running an in-page measurement: `body` is
// written to DIR/measure.js and run as the body of an async function; its result, once `accept`
// takes it, is returned.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

export function windowRun(build, dir, body, accept, timeout = 900_000) {
  const script = join(dir, 'measure.js');
  writeFileSync(script, body);
  const out = execFileSync('xvfb-run', ['-a', '-s', '-screen 0 1280x1024x24', join(build, 'korvane-probe'), '--script', script],
    { env: { ...process.env, XDG_DATA_HOME: join(dir, 'data'), XDG_CACHE_HOME: join(dir, 'cache') }, encoding: 'utf8', timeout });
  const r = JSON.parse(out.trim().split('\n').pop());
  if (!(r.result && typeof r.result === 'object' && accept(r.result))) throw new Error(`real window: ${JSON.stringify(r.result ?? r)}`);
  return r.result;
}
