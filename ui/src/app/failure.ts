// A failure the user must see: the web view's modal message box with a context text, an empty
// line and the failure's text.

export function show_failure(context: string, text: string): void {
  window.alert(`${context}\n\n${text}`);
}
