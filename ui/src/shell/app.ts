import { invoke } from './bridge';

// The application's version ("2.2.1") and name ("Korvane"), as the shell reports them.
export const getVersion = (): Promise<string> => invoke<string>('plugin:app|version');
export const getName = (): Promise<string> => invoke<string>('plugin:app|name');
