// The reading of the recorder waterfall's slices: the planned blocks read one after the other (a
// few asked for ahead while the page computes and draws), each turned into its spectrum (as the
// 2D spectrum is). Any change of what the slices are made of starts a new reading and abandons the
// one on its way; a failure stops the reading with its message, the slices read so far kept.

import { useEffect, useRef, useState, type RefObject } from 'react';
import { backend } from '../../app/backend';
import { failure_text } from '../../format/failure_text';
import { spectrum_of_block } from '../../recorder/block_spectrum';
import type { Quantity, SpectrumType } from '../../recorder/spectrum';
import type { WaterfallSlice } from '../../chart_options/recorder/waterfall_lines';
import { WATERFALL_TEXTS as T } from '../../recorder/recorder_texts';

// The blocks asked for ahead of the one whose spectrum is computed.
const READS_AHEAD = 8;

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
    const readBlock = (start: number) => {
      const reply = backend().invoke('recorder_read_wav_block', {
        filePath,
        startFrame: start,
        frameCount: blockFrames,
        selectedChannels: [channel],
        includeTacho: false,
      });
      // Its failure is seen at its turn, or not at all when the reading stopped before it.
      reply.catch(() => undefined);
      return reply;
    };
    (async () => {
      // The reads asked for ahead of the one whose spectrum is computed: the back end reads on
      // while the page computes and draws, and the replies wait for their turn.
      const replies = new Map<number, ReturnType<typeof readBlock>>();
      let asked = 0;
      for (let i = 0; i < starts.length; i++) {
        const start = starts[i];
        for (; asked < starts.length && asked <= i + READS_AHEAD; asked++) replies.set(asked, readBlock(starts[asked]));
        try {
          const block = await replies.get(i)!;
          replies.delete(i);
          if (!current) return;
          const entry = block.channels.find((c) => c.channelIndex === channel);
          if (!entry) throw new Error(T.missingChannel(channel + 1));
          const filters = { highPassHz: highPass, lowPassHz: lowPass };
          const { spectrum } = spectrum_of_block(entry, sampleRate, filters, settings, T.unsupportedQuantity);
          read.push({ time: (start + blockFrames / 2) / sampleRate, unit: spectrum.unit, raw: spectrum.points });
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
