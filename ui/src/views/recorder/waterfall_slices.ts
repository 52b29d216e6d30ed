// The reading of the recorder waterfall's slices: the planned blocks read one after the other, each
// turned into its spectrum (as the 2D spectrum is) and the points its line is drawn from. Any change
// of what the slices are made of starts a new reading and abandons the one on its way; a failure
// stops the reading with its message, the slices read so far kept.

import { useEffect, useRef, useState, type RefObject } from 'react';
import { backend, failure_text } from '../../app/backend';
import { decimate_slice_min_max } from '../../recorder/decimation';
import { spectrum_of_block } from '../../recorder/block_spectrum';
import type { Quantity, SpectrumType } from '../../recorder/spectrum';
import type { WaterfallSlice } from '../../recorder/waterfall';
import { WATERFALL_TEXTS as T } from '../../recorder/recorder_texts';

export interface SliceSource {
  filePath: string;
  channel: number;
  blockFrames: number;
  /** The start frame of each planned slice. */
  starts: readonly number[];
  sampleRate: number;
  highPass: number;
  lowPass: number;
  integrationFloor: number;
  quantity: Quantity;
  spectrumType: SpectrumType;
  envelopeQuantity: 'A' | 'V';
  envelopeLow: number;
  envelopeHigh: number;
  envelopeFmax: number;
}

export interface SliceReadingEvents {
  /** A new reading starts (no slice yet). */
  started: () => void;
  /** One more slice is read: `count` of `planned` so far. */
  read: (count: number, planned: number) => void;
}

export interface SliceReading {
  /** The slices of the present reading, as they are read. */
  slices: RefObject<WaterfallSlice[]>;
  /** The failure that stopped the present reading, else ''. */
  error: string;
}

export function useWaterfallSlices(source: SliceSource, events: SliceReadingEvents): SliceReading {
  const slices = useRef<WaterfallSlice[]>([]);
  const [error, setError] = useState('');
  const on = useRef(events);
  on.current = events;
  const { filePath, channel, blockFrames, starts, sampleRate, highPass, lowPass } = source;
  const { integrationFloor, quantity, spectrumType, envelopeQuantity, envelopeLow, envelopeHigh, envelopeFmax } =
    source;

  useEffect(() => {
    let current = true;
    const read: WaterfallSlice[] = [];
    slices.current = read;
    setError('');
    on.current.started();
    if (!filePath || starts.length === 0 || blockFrames < 4) return;
    const settings = {
      quantity,
      spectrumType,
      envelopeQuantity,
      envelopeHpf: envelopeLow,
      envelopeLpf: envelopeHigh,
      envelopeFmax,
      integrationFloor,
    };
    (async () => {
      for (let i = 0; i < starts.length; i++) {
        const start = starts[i];
        try {
          const block = await backend().invoke('recorder_read_wav_block', {
            filePath,
            startFrame: start,
            frameCount: blockFrames,
            selectedChannels: [channel],
            includeTacho: false,
          });
          if (!current) return;
          const entry = block.channels.find((c) => c.channelIndex === channel);
          if (!entry) throw new Error(T.missingChannel(channel + 1));
          const filters = { highPassHz: highPass, lowPassHz: lowPass };
          const { spectrum } = spectrum_of_block(entry, sampleRate, filters, settings, T.unsupportedQuantity);
          const time = (start + blockFrames / 2) / sampleRate;
          read.push({
            time,
            unit: spectrum.unit,
            raw: spectrum.points,
            data: decimate_slice_min_max(spectrum.points.map(([f, a]) => [f, time, a] as [number, number, number])),
          });
          on.current.read(read.length, starts.length);
        } catch (e) {
          if (current) setError(T.blockFailed(i + 1, failure_text(e)));
          return;
        }
      }
    })();
    return () => {
      current = false;
    };
  }, [
    filePath,
    channel,
    blockFrames,
    starts,
    sampleRate,
    highPass,
    lowPass,
    integrationFloor,
    quantity,
    spectrumType,
    envelopeQuantity,
    envelopeLow,
    envelopeHigh,
    envelopeFmax,
  ]);

  return { slices, error };
}
