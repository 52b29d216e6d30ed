// The back end's commands as the page calls them: each name with its argument object and its
// reply, so that a renamed command or argument key fails the type check. The names are checked
// against the program's command table by a C++ test (tests/commands/page_commands_test.cpp), which
// reads the entries of `PageCommands` below, one a line.

import { invoke, invoke_raw, JsonText, type RawReply } from './bridge';
import type { FftCsvSpectrum, Measurement, RucdMeasurement } from '../types/measurement';
import type { ComparisonFileMetadata, ComparisonSpectrum } from '../types/comparison';
import type { FrequencyAnalysisResult, FrequencyAnalysisSettings } from '../types/frequency_analysis';
import type { BlockStatisticsReply, RpmResult, WavBlock, WavProbe } from '../types/recorder';
import type { AsaChannelSpectra, AsaPresentation, AsaRequest } from '../types/asa';

type FilePath = { filePath: string };
/** A file the page has built, with the path chosen for it. */
type FileBytes = { filePath: string; bytes: number[] };
type NoArgs = Record<string, never>;

/** A progress channel of the bridge (`Channel`), sent as its channel reference. */
export interface ProgressChannel {
  close(): void;
}

export interface PageCommands {
  read_txv_fft: { args: FilePath; reply: Measurement };
  read_ci_record: { args: FilePath; reply: Measurement };
  read_rucd: { args: FilePath; reply: RucdMeasurement };
  read_fft_csv: { args: FilePath; reply: FftCsvSpectrum };
  read_comparison_file_metadata: { args: FilePath; reply: ComparisonFileMetadata | null };
  read_comparison_spectrum: { args: { filePath: string; channelId: string | null }; reply: ComparisonSpectrum };
  save_chart_image: { args: FileBytes; reply: null };
  save_recorder_csv: { args: FileBytes; reply: null };
  save_frequency_analysis_report: { args: FileBytes; reply: null };
  get_startup_file_path: { args: NoArgs; reply: string | null };
  analyze_frequency_spectrum: {
    args: {
      frequencyHz: (number | null)[];
      amplitude: (number | null)[];
      referenceFrequencyHz: number;
      rotationStatus: string;
      settings: FrequencyAnalysisSettings;
    };
    reply: FrequencyAnalysisResult;
  };
  recorder_probe_wav: { args: FilePath; reply: WavProbe };
  recorder_read_wav_block: {
    args: {
      filePath: string;
      startFrame: number;
      frameCount: number;
      selectedChannels: number[];
      includeTacho: boolean;
    };
    reply: WavBlock;
  };
  recorder_read_rpm: { args: { filePath: string; pulsesPerRevolution: number }; reply: RpmResult };
  recorder_read_avd_statistics: {
    args: {
      jobId: string;
      filePath: string;
      blockFrames: number;
      stepFrames: number;
      pulsesPerRevolution: number;
      integrationFloor: number;
      progress: ProgressChannel;
    };
    reply: BlockStatisticsReply;
  };
  recorder_cancel_statistics: { args: { jobId: string }; reply: null };
  recorder_read_asa_spectra: { args: AsaRequest; reply: AsaChannelSpectra[] };
  recorder_read_asa_presentation: {
    args: AsaRequest & { jobId: string; progress: ProgressChannel };
    reply: AsaPresentation;
  };
  recorder_cancel_asa: { args: { jobId: string }; reply: null };
}

export type CommandName = keyof PageCommands;
export type CommandArgs<K extends CommandName> = PageCommands[K]['args'];
export type CommandReply<K extends CommandName> = PageCommands[K]['reply'];
/** Runs a command of the back end: its reply, or a rejection with the command's message text. */
export type InvokeCommand = <K extends CommandName>(command: K, args: CommandArgs<K>) => Promise<CommandReply<K>>;

export const command: InvokeCommand = (name, args) => invoke(name, args);

/** Runs a command of the back end: its reply unparsed, or a rejection with the command's message text. */
export type InvokeRawCommand = <K extends CommandName>(command: K, args: CommandArgs<K>) => Promise<RawReply>;

export const command_raw: InvokeRawCommand = (name, args) => invoke_raw(name, args);

/** Runs a command whose arguments are already written as JSON text or its UTF-8 bytes (long lists written ahead, say). */
export const command_json = <K extends CommandName>(name: K, argsJson: string | Uint8Array): Promise<CommandReply<K>> =>
  invoke(name, new JsonText(argsJson));

/** The commands that write a file whose bytes the page has built. */
export type FileCommand = 'save_chart_image' | 'save_recorder_csv' | 'save_frequency_analysis_report';

/**
 * A file-writing command whose arguments are already written as JSON text (`FileArgsWriter`), so
 * that a large file's bytes go out in one call without an array of numbers in between.
 */
export const write_file = (name: FileCommand, argsJson: string): Promise<null> => invoke(name, new JsonText(argsJson));
