// The shell's extension of the page's web process: a shared object that the web process loads
// from the folder "web-extensions" beside the program, or where the installation put it. It takes large replies aside
// from the script-message reply, which would carry them as a script value copied through the message channel and
// rebuilt: the UI process writes a reply's JSON text into a sealed memory file and sends the file to the page as the
// user message kBulkReplyMessage with the parameters (s: the request's reply id, chosen by the page). The extension
// reads it into an ArrayBuffer of the page's main world (the text's UTF-8 bytes, which the page decodes where it wants:
// off its main thread, say) and hands that to the page's bridge client, window.__korvane.bulk(id, bytes), which keeps
// it for the reply of that request. The message's reply, kBulkReplyMessage with (b), tells whether the page took the
// text; only then does the script-message reply say {"bulk": id} instead of carrying the text.
//
// Large arguments go aside the other way: the page calls window.__korvaneArgsAside(token, bytes) (the UTF-8 bytes of
// the arguments' JSON text in a Uint8Array, the token its own), which the extension defines in the page's main world.
// The extension writes the bytes into a sealed memory file and sends it to the UI process as the user message
// kBulkArgsMessage with the parameters (s: the token); the UI process keeps the text for the page's next request that
// names it as {"argsAside": token}, and its reply, kBulkArgsMessage with (b), tells whether it did. The extension then
// calls window.__korvane.argsAside(token, kept).
//
// It also lets the page load nothing but what its own scheme serves (the UI process passes the
// scheme's name as the extension's initialization data, a string) and the data: and blob: URLs
// it makes itself: every other request of the page (http, https, file and the rest) is stopped
// before it is sent, beside the content security policy that the page is served with.
//
// No WebKit header here: the UI process and the web process use different ones.
#pragma once

namespace korvane::shell {

inline constexpr const char* kBulkReplyMessage = "korvane.bulk-reply";
inline constexpr const char* kBulkArgsMessage = "korvane.bulk-args";
inline constexpr const char* kWebExtensionsFolder = "web-extensions";
inline constexpr const char* kPageExtensionFile = "korvane-page-extension.so";

}  // namespace korvane::shell
