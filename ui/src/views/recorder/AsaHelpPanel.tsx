// The overlay that explains the terms of the ASA results (not modal; closes with its button).

import type { ReactNode } from 'react';
import { ASA_HELP_TEXTS as T } from '../../recorder/recorder_texts';

export function AsaHelpPanel({ onClose }: { onClose: () => void }): ReactNode {
  return (
    <div className="asa-help-overlay" id="asa-help-panel" role="region" aria-label={T.label}>
      <div className="asa-help-heading">
        <strong>{T.heading}</strong>
        <button type="button" className="asa-help-close" aria-label={T.close} onClick={onClose}>
          ✕
        </button>
      </div>
      <div className="asa-help-content">
        <p>{T.intro}</p>
        {T.sections.map((section) => (
          <section className="asa-help-section" key={section.heading}>
            <h3>{section.heading}</h3>
            <dl>
              {section.terms.map(([term, text]) => (
                <div className="asa-help-term" key={term}>
                  <dt>{term}</dt>
                  <dd>{text}</dd>
                </div>
              ))}
            </dl>
          </section>
        ))}
      </div>
    </div>
  );
}
