import { useEffect, useState } from 'react';
import { errorText, getVersion, invoke } from './shell';

type Loaded<T> = { state: 'loading' } | { state: 'ready'; value: T } | { state: 'failed'; error: string };

function useCall<T>(call: () => Promise<T>): Loaded<T> {
  const [result, setResult] = useState<Loaded<T>>({ state: 'loading' });
  useEffect(() => {
    let current = true;
    call().then(
      (value) => current && setResult({ state: 'ready', value }),
      (e) => current && setResult({ state: 'failed', error: errorText(e) }),
    );
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return result;
}

function show<T>(r: Loaded<T>, text: (v: T) => string): string {
  if (r.state === 'loading') return '…';
  if (r.state === 'failed') return r.error;
  return text(r.value);
}

// Until the page shell lands: the application version and the startup file.
export function App() {
  const version = useCall(getVersion);
  const startup = useCall(() => invoke<string | null>('get_startup_file_path'));
  return (
    <main className="placeholder">
      <h1>
        Korvane <span data-testid="app-version" data-state={version.state}>{show(version, (v) => v)}</span>
      </h1>
      <p>
        Startup file:{' '}
        <span data-testid="startup-file" data-state={startup.state}>
          {show(startup, (v) => v ?? '—')}
        </span>
      </p>
    </main>
  );
}
