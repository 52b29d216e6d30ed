// The page record as the page shell's state: the record, its setter, a patch of it (that keeps
// the record when nothing in it changes) and the switch of the mode, each the same for the
// page's life.

import { useCallback, useState, type Dispatch, type SetStateAction } from 'react';
import { INITIAL_PAGE, with_mode_toggled, with_patch, type PageState } from './page_state';

export interface PageRecord {
  page: PageState;
  setPage: Dispatch<SetStateAction<PageState>>;
  patchPage: (patch: Partial<PageState>) => void;
  /** The compare and "Rec" buttons: switch to the mode, or back to normal mode from it. */
  toggleMode: (mode: 'compare' | 'recorder') => void;
}

export function usePageRecord(): PageRecord {
  const [page, setPage] = useState<PageState>(INITIAL_PAGE);
  const patchPage = useCallback((patch: Partial<PageState>) => setPage((p) => with_patch(p, patch)), []);
  const toggleMode = useCallback((mode: 'compare' | 'recorder') => setPage((p) => with_mode_toggled(p, mode)), []);
  return { page, setPage, patchPage, toggleMode };
}
