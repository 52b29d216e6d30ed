// The loads of the recorder view: the probe of the recording, the overview of the selected
// channel, the current block, the RPM trend and the averaged ASA spectra. Each is a `Loadable`
// (idle, loading, ready, failed) under a key made of its inputs: a new key starts a new load, no
// key leaves it idle, and one rule holds for all of them: a reply or failure counts only while
// its load is the latest of its kind (`Latest`). A superseded read is not awaited or cancelled
// in the back end; an outdated overview stops before its next window. A new recording drops
// every load. The view message is the one line of the status bar that the loads write.

import { useEffect, useLayoutEffect, useReducer, useRef } from 'react';
import { backend, type InvokeCommand } from '../../app/backend';
import { failure_text } from '../../format/failure_text';
import { decimate_plot_min_max } from '../../chart_options/decimation';
import { overview_windows } from '../../recorder/overview_windows';
import type { RpmResult, VibrationMetadata, WavBlock, WavProbe } from '../../types/recorder';
import { fetch_asa_spectra } from './asa';
import type { AsaChannelSpectra, AsaRequest } from '../../types/asa';
import type { OverviewPoint } from '../../chart_options/recorder/time_charts';
import { RECORDING_TEXTS as T } from '../../recorder/recorder_texts';

export type Loadable<T> =
  { state: 'idle' } | { state: 'loading' } | { state: 'ready'; value: T } | { state: 'failed'; error: string };

export const IDLE: Loadable<never> = { state: 'idle' };

export const ready_value = <T>(l: Loadable<T>): T | null => (l.state === 'ready' ? l.value : null);

/** The superseded-reply rule: every start supersedes the starts before it. */
export class Latest {
  private count = 0;
  /** A new start; the function tells whether it is still the latest. */
  start(): () => boolean {
    const mine = ++this.count;
    return () => mine === this.count;
  }
  /** No start is the latest any more. */
  drop(): void {
    this.count++;
  }
}

/** One kind of load: its key, its state, and its latest start. */
class Slot<T> {
  key: string | null = null;
  state: Loadable<T> = IDLE;
  readonly latest = new Latest();

  /** Goes idle (dropping a load on its way) unless `key` is the slot's key; tells whether it changed. */
  want(key: string | null): boolean {
    if (key === this.key) return false;
    this.key = key;
    this.latest.drop();
    this.state = key === null ? IDLE : { state: 'loading' };
    return true;
  }
}

/** The averaged spectra of the ASA context they were read for. */
export interface HeldAsaSpectra {
  context: string;
  spectra: AsaChannelSpectra[];
}

export interface Overview {
  points: OverviewPoint[];
  complete: boolean;
}

export interface RecordingParams {
  filePath: string;
  /** From the probe of `filePath`: none without one, or when it is no AVV-711 vibration recording. */
  metadata: VibrationMetadata | null;
  totalFrames: number;
  channel: number;
  blockStart: number;
  blockFrames: number;
  /** The request of the averaged ASA spectra while the averaged view is on, else null. */
  averaged: { request: AsaRequest; context: string } | null;
}

export interface RecordingState {
  probe: Loadable<{ path: string; probe: WavProbe }>;
  overview: Loadable<Overview>;
  block: Loadable<{ path: string; block: WavBlock }>;
  rpm: Loadable<RpmResult>;
  spectra: Loadable<HeldAsaSpectra>;
  /** The averaged spectra last fetched, kept with their context while others are fetched. */
  heldSpectra: HeldAsaSpectra | null;
  /** The view message (status bar, red), or "". */
  message: string;
}

export interface RecordingDeps {
  invoke: InvokeCommand;
  fetchSpectra: (request: AsaRequest) => Promise<AsaChannelSpectra[]>;
}

export interface RecordingEvents {
  /** A probe reply for the current path (the view sets its block size from it). */
  probed: (probe: WavProbe) => void;
  /** The current block could not be read (auto play stops). */
  blockFailed: () => void;
}

export class RecordingLoads {
  private readonly probe = new Slot<{ path: string; probe: WavProbe }>();
  private readonly overview = new Slot<Overview>();
  private readonly block = new Slot<{ path: string; block: WavBlock }>();
  private readonly rpm = new Slot<RpmResult>();
  private readonly spectra = new Slot<HeldAsaSpectra>();
  private held: HeldAsaSpectra | null = null;
  private message = '';
  private snap: RecordingState | null = null;

  constructor(
    private readonly deps: RecordingDeps,
    private readonly events: RecordingEvents,
    private readonly onChange: () => void,
  ) {}

  snapshot(): RecordingState {
    this.snap ??= {
      probe: this.probe.state,
      overview: this.overview.state,
      block: this.block.state,
      rpm: this.rpm.state,
      spectra: this.spectra.state,
      heldSpectra: this.held,
      message: this.message,
    };
    return this.snap;
  }

  /** The view message from elsewhere (a failed open dialog). */
  setMessage(text: string): void {
    this.message = text;
    this.changed();
  }

  /** Drops every load still on its way; the next parameters start afresh. */
  dispose(): void {
    for (const slot of [this.probe, this.overview, this.block, this.rpm, this.spectra]) slot.want(null);
  }

  set(p: RecordingParams): void {
    let changed = false;
    if (this.probe.want(p.filePath || null)) {
      for (const slot of [this.overview, this.block, this.rpm]) slot.want(null);
      this.message = '';
      if (p.filePath) this.startProbe(p.filePath);
      // The other loads wait for the probe's metadata, which comes with the next parameters.
      this.changed();
      return;
    }
    const m = p.metadata;
    const overviewKey =
      m && p.totalFrames > 0 ? JSON.stringify([p.filePath, p.channel, p.totalFrames, m.sampleRateHz]) : null;
    if (this.overview.want(overviewKey)) {
      changed = true;
      if (overviewKey) this.startOverview(p.filePath, p.channel, p.totalFrames, m!.sampleRateHz);
    }
    const blockKey = m ? JSON.stringify([p.filePath, p.channel, p.blockStart, p.blockFrames]) : null;
    if (this.block.want(blockKey)) {
      changed = true;
      if (blockKey) this.startBlock(p.filePath, p.channel, p.blockStart, p.blockFrames);
    }
    const rpmKey = m?.hasTacho && p.totalFrames > 0 ? JSON.stringify([p.filePath, p.totalFrames]) : null;
    if (this.rpm.want(rpmKey)) {
      changed = true;
      if (rpmKey) this.startRpm(p.filePath);
    }
    // Fetched once per context: spectra held for the context need nothing.
    const averaged = m && p.averaged && this.held?.context !== p.averaged.context ? p.averaged : null;
    if (this.spectra.want(averaged?.context ?? null)) {
      changed = true;
      if (averaged) this.startSpectra(averaged.request, averaged.context);
    }
    if (changed) this.changed();
  }

  private changed(): void {
    this.snap = null;
    this.onChange();
  }

  private settle<T>(slot: Slot<T>, current: () => boolean, state: Loadable<T>, message?: string): boolean {
    if (!current()) return false;
    slot.state = state;
    if (message !== undefined) this.message = message;
    this.changed();
    return true;
  }

  private startProbe(path: string): void {
    const current = this.probe.latest.start();
    this.deps.invoke('recorder_probe_wav', { filePath: path }).then(
      (probe) => {
        const message =
          probe.classification !== 'avv711_vibration' || !probe.vibration
            ? T.notAvv711
            : probe.sampleFrames === 0
              ? T.noSamples
              : '';
        if (!current()) return;
        this.events.probed(probe);
        this.settle(this.probe, current, { state: 'ready', value: { path, probe } }, message || undefined);
      },
      (error) => this.settle(this.probe, current, { state: 'failed', error: failure_text(error) }, failure_text(error)),
    );
  }

  // One read of a short recording, or windows read one after the other, each reduced for drawing
  // with a gap between two windows.
  private async startOverview(path: string, channel: number, totalFrames: number, fs: number): Promise<void> {
    const current = this.overview.latest.start();
    const { windows, complete } = overview_windows(totalFrames);
    const points: OverviewPoint[] = [];
    for (let i = 0; i < windows.length; i++) {
      const w = windows[i];
      let reply: WavBlock;
      try {
        reply = await this.deps.invoke('recorder_read_wav_block', {
          filePath: path,
          startFrame: w.start,
          frameCount: w.count,
          selectedChannels: [channel],
          includeTacho: false,
        });
      } catch (error) {
        const text = failure_text(error);
        this.settle(this.overview, current, { state: 'failed', error: text }, T.overviewFailed(text));
        return;
      }
      if (!current()) return;
      if (i > 0) points.push(null);
      for (const p of decimate_plot_min_max(reply.channels[0]?.samples ?? [], w.start, fs, w.maxPoints)) points.push(p);
    }
    this.settle(this.overview, current, { state: 'ready', value: { points, complete } });
  }

  private startBlock(path: string, channel: number, start: number, frames: number): void {
    const current = this.block.latest.start();
    this.deps
      .invoke('recorder_read_wav_block', {
        filePath: path,
        startFrame: start,
        frameCount: frames,
        selectedChannels: [channel],
        includeTacho: false,
      })
      .then(
        (block) => this.settle(this.block, current, { state: 'ready', value: { path, block } }, ''),
        (error) => {
          if (this.settle(this.block, current, { state: 'failed', error: failure_text(error) }, failure_text(error)))
            this.events.blockFailed();
        },
      );
  }

  private startRpm(path: string): void {
    const current = this.rpm.latest.start();
    this.deps.invoke('recorder_read_rpm', { filePath: path, pulsesPerRevolution: 1 }).then(
      (rpm) => this.settle(this.rpm, current, { state: 'ready', value: rpm }),
      (error) => this.settle(this.rpm, current, { state: 'failed', error: failure_text(error) }),
    );
  }

  private startSpectra(request: AsaRequest, context: string): void {
    const current = this.spectra.latest.start();
    this.deps.fetchSpectra(request).then(
      (spectra) => {
        if (!current()) return;
        this.held = { context, spectra };
        this.settle(this.spectra, current, { state: 'ready', value: this.held });
      },
      (error) => this.settle(this.spectra, current, { state: 'failed', error: failure_text(error) }),
    );
  }
}

const page_deps: RecordingDeps = {
  invoke: (command, args) => backend().invoke(command, args),
  fetchSpectra: (r) => fetch_asa_spectra(r),
};

/** The view's loads and their state; `events` are read when they happen. */
export function useRecordingLoads(events: RecordingEvents): { loads: RecordingLoads; state: RecordingState } {
  const [, rerender] = useReducer((x: number) => x + 1, 0);
  const eventsRef = useRef(events);
  eventsRef.current = events;
  const loads = useRef<RecordingLoads | null>(null);
  loads.current ??= new RecordingLoads(
    page_deps,
    { probed: (p) => eventsRef.current.probed(p), blockFailed: () => eventsRef.current.blockFailed() },
    rerender,
  );
  useEffect(() => () => loads.current!.dispose(), []);
  return { loads: loads.current, state: loads.current.snapshot() };
}

/** Gives the loads the view's current parameters whenever one of them changes. */
export function useRecordingParams(loads: RecordingLoads, params: RecordingParams): void {
  const { filePath, metadata, totalFrames, channel, blockStart, blockFrames, averaged } = params;
  const averagedRef = useRef(averaged);
  averagedRef.current = averaged;
  const averagedContext = averaged?.context ?? null;
  // In the commit itself, so that a read goes out before the charts are given their new options.
  useLayoutEffect(() => {
    loads.set({ filePath, metadata, totalFrames, channel, blockStart, blockFrames, averaged: averagedRef.current });
  }, [loads, filePath, metadata, totalFrames, channel, blockStart, blockFrames, averagedContext]);
}
