// A tab's body, built the first time the tab is shown and kept: hidden, it is not rendered
// again (the page does no work for it); shown again, it is there at once, brought up to date. A
// body that fails says so in its place (tried again for another recording).

import { memo, type ReactNode } from 'react';
import { ViewBoundary } from '../../app/view_boundary';

export const TabBody = memo(
  function TabBody(p: { shown: boolean; name: string; filePath: string; children: ReactNode }): ReactNode {
    return (
      <div className="recorder-tab-body" hidden={!p.shown}>
        <ViewBoundary name={p.name} resetKey={p.filePath}>
          {p.children}
        </ViewBoundary>
      </div>
    );
  },
  (before, after) => !before.shown && !after.shown,
);
