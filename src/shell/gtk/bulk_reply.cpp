/*
 * Moves large texts between this process and the page's process through memory files passed as
 * descriptors. Outgoing, `BulkText::write` fills and seals a file, and `send_bulk_reply` sends its
 * descriptor and reports through `done` whether the page took it. Incoming, `read_bulk_args`
 * accepts a sealed file and copies it into a string, and `answer_bulk_args` tells the page the
 * outcome. `use_page_extension` points WebKit at the extension's folder.
 */
#include "shell/gtk/bulk_reply.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gio/gunixfdlist.h>

#include "shell/page_extension/page_extension.h"

namespace korvane::shell {

// The scheme reaches the extension as its start-up data. Folders are tried relative to the
// program's own location, not the working folder, and the first that holds the extension file
// wins. If none does, the directory is left unset.
void use_page_extension(WebKitWebContext* context, const std::string& page_scheme) {
  webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_string(page_scheme.c_str()));
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return;
  gchar* dir = g_path_get_dirname(exe);
  g_free(exe);
  for (const char* folder : {kWebExtensionsFolder, KORVANE_INSTALLED_EXTENSIONS}) {
    gchar* path = g_build_filename(dir, folder, nullptr);
    gchar* file = g_build_filename(path, kPageExtensionFile, nullptr);
    const bool here = g_file_test(file, G_FILE_TEST_IS_REGULAR);
    if (here) webkit_web_context_set_web_extensions_directory(context, path);
    g_free(file);
    g_free(path);
    if (here) break;
  }
  g_free(dir);
}

// Returns null on failure; once `file` exists, its destructor closes the descriptor on the early
// returns.
std::shared_ptr<BulkText> BulkText::write(std::string_view text) {
  const int fd = memfd_create("korvane-reply", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return nullptr;
  std::shared_ptr<BulkText> file(new BulkText(fd, text.size()));
  // A write may take fewer bytes than asked, so the loop goes on from where it stopped; an
  // interrupted call is simply repeated.
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return nullptr;
    at += static_cast<std::size_t>(n);
  }
  // Sealing comes last because the write seal would refuse the writes above. The final seal stops
  // the set from being changed.
  if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) return nullptr;
  return file;
}

BulkText::~BulkText() { close(fd_); }

namespace {
struct Mapping {
  void* data;
  std::size_t size;
};
void unmap(gpointer data) {
  auto* m = static_cast<Mapping*>(data);
  munmap(m->data, m->size);
  delete m;
}
}  // namespace

// The mapping stays valid after the descriptor is closed, so the bytes may outlive this object. An
// empty text gives null, since a mapping of length zero fails.
GBytes* BulkText::bytes() const {
  void* data = mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd_, 0);
  if (data == MAP_FAILED) return nullptr;
  return g_bytes_new_with_free_func(data, size_, unmap, new Mapping{data, size_});
}

namespace {

// Carries what the asynchronous send needs until `on_sent`, which owns it and frees it on return.
struct Sending {
  std::shared_ptr<BulkText> text;  // kept until the page has mapped it
  std::function<void(bool)> done;
};

void on_sent(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Sending> sending(static_cast<Sending*>(data));
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
  // Stays false on a failed send, or on an answer that is not a single boolean, so `done` hears
  // true only from an explicit yes.
  bool taken = false;
  if (reply) {
    GVariant* parameters = webkit_user_message_get_parameters(reply);
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
      gboolean b = FALSE;
      g_variant_get(parameters, "(b)", &b);
      taken = b;
    }
    g_object_unref(reply);
  }
  if (error) g_error_free(error);
  sending->done(taken);
}

}  // namespace

void send_bulk_reply(WebKitWebView* view, const std::string& id, std::shared_ptr<BulkText> text,
                     std::function<void(bool taken)> done) {
  GUnixFDList* fds = g_unix_fd_list_new();
  // The list stores a duplicate of the descriptor, so `text` keeps its own. On failure `done` runs
  // at once, before this function returns; otherwise it runs later from `on_sent`.
  if (g_unix_fd_list_append(fds, text->fd(), nullptr) < 0) {
    g_object_unref(fds);
    return done(false);
  }
  WebKitUserMessage* message =
      webkit_user_message_new_with_fd_list(kBulkReplyMessage, g_variant_new("(s)", id.c_str()), fds);
  g_object_unref(fds);
  webkit_web_view_send_message_to_page(view, message, nullptr, on_sent, new Sending{std::move(text), std::move(done)});
}

// Gives a result only for the right name, a single string parameter and exactly one descriptor.
std::optional<BulkArgs> read_bulk_args(WebKitUserMessage* message) {
  if (std::strcmp(webkit_user_message_get_name(message), kBulkArgsMessage) != 0) return std::nullopt;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)")) || !fds ||
      g_unix_fd_list_get_length(fds) != 1)
    return std::nullopt;
  const int fd = g_unix_fd_list_get(fds, 0, nullptr);  // a duplicate, closed below
  if (fd < 0) return std::nullopt;
  // Sealed, the file can neither shrink under the read nor change after it.
  constexpr int kSealed = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
  struct stat st;
  const int seals = fcntl(fd, F_GET_SEALS);
  std::optional<BulkArgs> args;
  // The order counts: `st` is filled by `fstat` before its fields are read. An empty file is
  // refused.
  if (seals >= 0 && (seals & kSealed) == kSealed && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const char* token = nullptr;
    g_variant_get(parameters, "(&s)", &token);
    // The token is borrowed from the message's parameters and copied here, so the result does not
    // depend on the message.
    args.emplace(BulkArgs{token, std::string(static_cast<std::size_t>(st.st_size), '\0')});
    for (std::size_t at = 0; args && at < args->text.size();) {
      // Reads at explicit offsets, because a passed descriptor shares its file position with the
      // sender's, which may stand at the end after writing.
      const ssize_t n = pread(fd, args->text.data() + at, args->text.size() - at, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      // An early end counts as failure as well: the result is cleared, which also ends the loop,
      // so a partly filled text is never returned.
      if (n <= 0)
        args.reset();
      else
        at += static_cast<std::size_t>(n);
    }
  }
  close(fd);
  return args;
}

// The answer has the same "(b)" form that `on_sent` expects in the other direction.
void answer_bulk_args(WebKitUserMessage* message, bool kept) {
  webkit_user_message_send_reply(message,
                                 webkit_user_message_new(kBulkArgsMessage, g_variant_new("(b)", kept ? TRUE : FALSE)));
}

}  // namespace korvane::shell
