import { Channel, invoke } from './bridge';

export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type Unlisten = () => Promise<void>;

// Listens to a shell event; the returned function stops listening.
export async function listen<T>(event: string, handler: (e: ShellEvent<T>) => void): Promise<Unlisten> {
  const channel = new Channel<ShellEvent<T>>(handler);
  const eventId = await invoke<number>('plugin:event|listen', { event, handler: channel });
  return async () => {
    channel.close();
    await invoke('plugin:event|unlisten', { event, eventId });
  };
}
