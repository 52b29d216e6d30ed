// The hint beside a refusal of a recording too large for one table or analysis: which setting
// changes the step and what would fit. The recorder view provides the lookup for its recording.

import { createContext, useContext, type ReactNode } from 'react';

export const StepHintContext = createContext<(error: string) => string | null>(() => null);

export const useStepHint = (error: string): string | null => useContext(StepHintContext)(error);

export function StepHint({ error }: { error: string }): ReactNode {
  const hint = useStepHint(error);
  return hint ? (
    <span className="recorder-step-hint" data-testid="recorder-step-hint">
      {hint}
    </span>
  ) : null;
}
