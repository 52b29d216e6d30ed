// A failure the user must see: the web view's modal message box with a context text, an empty
// line and the failure's text, the names it quotes isolated from the words around them.

import { isolated_message } from '../format/file_text';

export function show_failure(context: string, text: string): void {
  window.alert(`${context}\n\n${isolated_message(text)}`);
}
