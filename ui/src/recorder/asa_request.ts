// The ASA request of a recording: its block geometry, target quantity and band (the file's
// filters, within the Nyquist frequency), and the context that names it (equal requests give
// equal contexts).

import type { Quantity } from './spectrum';
import type { AsaRequest } from '../types/asa';
import type { BlockGeometry } from './block_geometry';

export function asa_request(
  filePath: string,
  geometry: Pick<BlockGeometry, 'blockFrames' | 'step'>,
  target: Quantity,
  metadata: { sampleRateHz: number; highPassHz: number; lowPassHz: number },
  integrationFloor: number,
): AsaRequest {
  const nyquist = metadata.sampleRateHz / 2;
  return {
    filePath,
    blockFrames: geometry.blockFrames,
    stepFrames: geometry.step,
    target,
    bandLowHz: Math.max(0, metadata.highPassHz),
    bandHighHz: metadata.lowPassHz > 0 ? Math.min(metadata.lowPassHz, nyquist) : nyquist,
    integrationFloorHz: integrationFloor,
  };
}

/** The request's own keys, in their order, of a record that may carry more. */
export const asa_request_keys = (r: AsaRequest): AsaRequest => ({
  filePath: r.filePath,
  blockFrames: r.blockFrames,
  stepFrames: r.stepFrames,
  target: r.target,
  bandLowHz: r.bandLowHz,
  bandHighHz: r.bandHighHz,
  integrationFloorHz: r.integrationFloorHz,
});

// The key order of the JSON text is the request's own, so equal requests give equal contexts.
export const asa_context = (r: AsaRequest): string => JSON.stringify(asa_request_keys(r));
