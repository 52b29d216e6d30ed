// A view that fails while it is drawn (a script error in its rendering or its effects) gives way
// to a message that names it and says what failed, in the page's message style; the rest of the
// page goes on. The view is tried again when `resetKey` changes (another file, or the same file
// opened again), so a file whose view failed never leaves the window unusable.

import { Component, type ReactNode } from 'react';
import { texts_for } from '../settings/language_texts';
import { SHELL_TEXTS } from './shell_texts';
import { failure_text } from '../format/failure_text';

/** The message of a view that failed, in `language` (the page's, unless given). */
export function view_failure_text(name: string, error: unknown, language = document.documentElement.lang): string {
  return `${name}: ${texts_for(language, SHELL_TEXTS).viewFailed} ${failure_text(error)}`;
}

interface ViewBoundaryProps {
  /** The view's name as the user knows it ("Spectrum", "Frequency analysis"). */
  name: string;
  /** A change of it tries the view again. */
  resetKey?: unknown;
  language?: string;
  children: ReactNode;
}

interface ViewBoundaryState {
  failed: { error: unknown } | null;
  resetKey: unknown;
}

export class ViewBoundary extends Component<ViewBoundaryProps, ViewBoundaryState> {
  state: ViewBoundaryState = { failed: null, resetKey: this.props.resetKey };

  static getDerivedStateFromError(error: unknown): Partial<ViewBoundaryState> {
    return { failed: { error } };
  }

  static getDerivedStateFromProps(
    props: ViewBoundaryProps,
    state: ViewBoundaryState,
  ): Partial<ViewBoundaryState> | null {
    return Object.is(props.resetKey, state.resetKey) ? null : { failed: null, resetKey: props.resetKey };
  }

  render(): ReactNode {
    const { failed } = this.state;
    if (!failed) return this.props.children;
    return (
      <div className="no-file view-failed" role="alert">
        {view_failure_text(this.props.name, failed.error, this.props.language)}
      </div>
    );
  }
}
