// The text of a failure. A command's failure comes from the bridge as its message text and shows
// as it came; an error the page raised itself shows as "Error: " and its message.

/** The message a failure carries: a text as it came, else an error's (or error-like) message. */
export function failure_message(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === 'object' && 'message' in error) return String((error as { message: unknown }).message);
  return String(error);
}

/** The text of a failure as the page shows it: a command's message as it came, "Error: …" for the page's own errors. */
export function failure_text(error: unknown): string {
  return error instanceof Error ? `Error: ${error.message}` : failure_message(error);
}
