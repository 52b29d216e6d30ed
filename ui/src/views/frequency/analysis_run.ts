// The analysis runs of the frequency-analysis panel. Every change of the inputs starts a new run
// that supersedes the older one: after a 120 ms pause (a burst of edits gives one run) it analyses
// the analysis channel with the entered 1X, then every other spectrum channel at once against the
// running speed that the first analysis resolved. Replies of a superseded run change nothing.

import type { CommandArgs } from '../../app/backend';
import type { MeasurementChannel, RotationStatus } from '../../types/measurement';
import type {
  FrequencyAnalysisResult,
  FrequencyAnalysisResults,
  FrequencyAnalysisSettings,
} from '../../types/frequency_analysis';

export const ANALYSIS_DELAY_MS = 120;

export interface AnalysisRunInput {
  /** The spectrum channels of the measurement, in their order. */
  spectra: readonly MeasurementChannel[];
  analysisChannelId: string;
  referenceFrequencyHz: number | null;
  rotationStatus: RotationStatus;
  settings: FrequencyAnalysisSettings;
}

export interface AnalysisRunState {
  results: FrequencyAnalysisResults;
  busy: boolean;
  /** A run waits for the pause after a change: the results shown are those of an older state. */
  waiting: boolean;
  error: string;
}

export type AnalyzeCommand = (args: CommandArgs<'analyze_frequency_spectrum'>) => Promise<FrequencyAnalysisResult>;

/** The message of a failure: a command's text as it came, a page error's message. */
export function failure_message(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

const positive = (v: number | null | undefined): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0;

export class AnalysisRunner {
  private generation = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private state: AnalysisRunState = { results: {}, busy: false, waiting: false, error: '' };

  constructor(
    private readonly analyze: AnalyzeCommand,
    /** Receives the panel's state after each change of it. */
    private readonly onState: (state: AnalysisRunState) => void,
    /** Receives the results map after every completed, failed or cleared run. */
    private readonly onResults: (results: FrequencyAnalysisResults) => void,
    private readonly delayMs = ANALYSIS_DELAY_MS,
  ) {}

  update(input: AnalysisRunInput): void {
    const generation = ++this.generation;
    this.cancelWait();
    if (!positive(input.referenceFrequencyHz) || input.spectra.length === 0 || input.analysisChannelId === '') {
      this.set({ results: {}, busy: false, waiting: false, error: '' });
      this.onResults({});
      return;
    }
    if (!this.state.waiting) this.set({ waiting: true });
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.run(generation, input);
    }, this.delayMs);
  }

  /** The state as it is now (a handler that must not act on results about to be replaced). */
  get current(): AnalysisRunState {
    return this.state;
  }

  /** Drops the pending wait and every reply still to come. */
  dispose(): void {
    this.generation++;
    this.cancelWait();
  }

  private cancelWait(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private set(next: Partial<AnalysisRunState>): void {
    this.state = { ...this.state, ...next };
    this.onState(this.state);
  }

  private args(
    channel: MeasurementChannel,
    reference: number,
    status: RotationStatus,
    settings: FrequencyAnalysisSettings,
  ) {
    return {
      frequencyHz: channel.x,
      amplitude: channel.y,
      referenceFrequencyHz: reference,
      rotationStatus: status,
      settings,
    };
  }

  private async run(generation: number, input: AnalysisRunInput): Promise<void> {
    const current = () => generation === this.generation;
    this.set({ busy: true, waiting: false, error: '' });
    const main = input.spectra.find((c) => c.id === input.analysisChannelId) ?? input.spectra[0];
    try {
      const first = await this.analyze(
        this.args(main, input.referenceFrequencyHz!, input.rotationStatus, input.settings),
      );
      if (!current()) return;
      const results: FrequencyAnalysisResults = { [main.id]: first };
      const resolved = first.rotation?.resolvedFrequencyHz;
      if (positive(resolved)) {
        const others = input.spectra.filter((c) => c !== main);
        const replies = await Promise.all(
          others.map((c) => this.analyze(this.args(c, resolved, 'measured', input.settings))),
        );
        if (!current()) return;
        others.forEach((c, i) => (results[c.id] = replies[i]));
      }
      this.set({ results, busy: false, error: '' });
      this.onResults(results);
    } catch (error) {
      if (!current()) return;
      this.set({ results: {}, busy: false, error: failure_message(error) });
      this.onResults({});
    }
  }
}
