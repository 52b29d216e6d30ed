// A view that is a chunk of its own, loaded on its first use, so that start-up evaluates only the
// page shell and the measurement charts. `lazy_part(load)` gives a component that shows the view
// as soon as its module is there (at once when it already is); while it loads, nothing; when its
// chunk cannot be loaded, a message that says so (the next showing tries again).

import { useEffect, useState, type ComponentType, type ReactNode } from 'react';
import { texts_for } from '../settings/language_texts';
import { SHELL_TEXTS } from './shell_texts';
import { failure_text } from '../format/failure_text';

/** The message of a view whose chunk could not be loaded, in the page's language. */
export function part_failure_text(error: unknown, language = document.documentElement.lang): string {
  return `${texts_for(language, SHELL_TEXTS).partNotLoaded} ${failure_text(error)}`;
}

export function lazy_part<P extends object>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  let loaded: ComponentType<P> | null = null;
  let loading: Promise<ComponentType<P>> | null = null;
  const start = () => {
    loading ??= load().then(
      (view) => (loaded = view),
      (error) => {
        loading = null;
        throw error;
      },
    );
    return loading;
  };

  return function LazyPart(props: P): ReactNode {
    const [view, setView] = useState<{ View: ComponentType<P> } | { error: unknown } | null>(() =>
      loaded ? { View: loaded } : null,
    );
    useEffect(() => {
      if (view) return;
      let current = true;
      start().then(
        (View) => current && setView({ View }),
        (error) => {
          console.error(part_failure_text(error, 'en'), error);
          if (current) setView({ error });
        },
      );
      return () => {
        current = false;
      };
    }, [view]);
    if (!view) return null;
    if ('error' in view) {
      return (
        <div className="no-file" role="alert">
          {part_failure_text(view.error)}
        </div>
      );
    }
    return <view.View {...props} />;
  };
}
