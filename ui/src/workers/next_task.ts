// The next task of the page's event loop: a message to itself, which browsers run at once, where
// a chain of zero-delay timers is held back 4 ms a turn.
export function next_task(): Promise<void> {
  if (typeof MessageChannel === 'undefined') return new Promise((resolve) => setTimeout(resolve, 0));
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}
