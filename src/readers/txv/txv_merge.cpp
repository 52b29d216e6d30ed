/*
 * Reads the chosen file and folds in the other .fft files of its folder that belong to the same
 * measurement. The chosen file is parsed first, since its identity and file key drive the folder
 * search; candidates found by their first bytes are then parsed in full and checked again. The
 * surviving files are sorted by signal kind, channel and name, the first becomes the base, and the
 * others add their channels and warnings to it. Only a failure of the chosen file fails the whole
 * read; a companion in trouble is left out.
 */
#include "readers/txv/txv_merge.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>
#include <vector>

#include "core/path_name.h"
#include "core/text.h"
#include "readers/measurement.h"
#include "readers/txv/txv_identity.h"
#include "readers/txv/txv_order.h"
#include "readers/txv/txv_parse.h"

namespace korvane::readers::txv {

MeasurementOrderKey measurement_order_key(const Measurement& m) {
  MeasurementOrderKey key;
  const auto has = [&](std::string_view type) {
    return std::any_of(m.channels.begin(), m.channels.end(), [&](const auto& c) { return c.dataType == type; });
  };
  // A file holding both kinds counts as a spectrum file, so the spectrum test comes first.
  key.kind = has("spectrum") ? 0 : has("time") ? 1 : 2;
  const auto numbers = physical_channel_numbers(m.channels);
  // Taking the front entry as the smallest relies on the list being in ascending order.
  if (!numbers.empty()) key.smallestPhysicalChannel = numbers.front();
  return key;
}

std::weak_ordering compare_order_keys(const MeasurementOrderKey& a, const MeasurementOrderKey& b) {
  if (auto k = a.kind <=> b.kind; k != 0) return k;
  const auto& pa = a.smallestPhysicalChannel;
  const auto& pb = b.smallestPhysicalChannel;
  if (pa && pb) return *pa <=> *pb;
  // Within one kind, a file with no known channel number sorts after those that have one.
  if (pa || pb) return pa ? std::weak_ordering::less : std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

namespace {

// File names order by their bytes; a path without one comes first.
std::weak_ordering compare_file_names(const std::string& a, const std::string& b) {
  const auto na = file_name_of(a), nb = file_name_of(b);
  if (na && nb) return *na <=> *nb;
  if (na || nb) return na ? std::weak_ordering::greater : std::weak_ordering::less;
  return std::weak_ordering::equivalent;
}

std::string member_name(const std::string& path) { return measurement_file_name(path, "companion .fft"); }

// The other ".fft" files of the chosen file's folder whose first 512 bytes carry its identity.
// Each is opened once, relative to the open folder; its kind is asked for only when the listing
// does not tell it (a link, or an unknown kind).
std::vector<std::string> find_companions(const std::string& chosen, const FileKey& chosen_key,
                                         const ContentIdentity& identity) {
  std::vector<std::string> found;
  const std::string dir = parent_folder(chosen);
  DIR* d = ::opendir(dir.c_str());
  // A folder that cannot be listed is not an error: the chosen file is then returned alone.
  if (!d) return found;
  const int dir_fd = ::dirfd(d);
  const std::optional<std::string_view> chosen_name = file_name_of(chosen);
  std::uint8_t head[kCompanionProbeBytes];
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    const auto parts = path_name(name);
    if (!parts || !parts->extension || !ascii_iequals(*parts->extension, "fft")) continue;
    if (name == chosen_name && same_path(join_path(dir, name), chosen)) continue;  // only its own name can be
    if (e->d_type != DT_REG) {
      struct stat st {};
      if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
      // Flag 0 makes fstatat follow a link, so a link to a regular file qualifies and one to a
      // folder or to nothing does not.
      if (::fstatat(dir_fd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    }
    // Non-blocking, in case the entry has just become a FIFO; only a regular file is read.
    const int fd = ::openat(dir_fd, e->d_name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    // Stays -1 unless the read below happens, so a failed fstat, a non-regular file and the chosen
    // file itself all drop out at the got > 0 test.
    ssize_t got = -1;
    // Kind and key come from the open descriptor, so they describe the very file that is read even
    // if the folder entry has changed since.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        // the chosen file under another name (hard or symbolic link) is no companion
        FileKey{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)} != chosen_key) {
      do {
        got = ::pread(fd, head, sizeof head, 0);
      } while (got < 0 && errno == EINTR);
    }
    ::close(fd);
    // Only the got bytes just read are judged; beyond them the buffer may still hold part of the
    // previous file.
    if (got > 0 && head_shows_identity(std::span(head, static_cast<std::size_t>(got)), identity))
      found.push_back(join_path(dir, name));
  }
  ::closedir(d);
  return found;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

// The longest common prefix of the files' stems, in whole characters, without trailing
// " ", "-", ".", "_" and surrounding white space; none when a stem is missing or not text.
std::optional<std::string> common_stem(const std::vector<std::string>& paths) {
  // For example, pump_A and pump_B share "pump_", which is trimmed to "pump".
  std::vector<std::string_view> stems;
  for (const auto& p : paths) {
    const auto name = file_name_of(p);
    if (!name) return std::nullopt;
    const std::string_view stem = path_name(*name)->stem;
    if (!is_valid_utf8(stem)) return std::nullopt;
    stems.push_back(stem);
  }
  if (stems.empty()) return std::nullopt;
  std::string_view prefix = stems[0];
  for (std::string_view s : stems) {
    std::size_t i = 0;
    while (i < prefix.size() && i < s.size()) {
      // Stepping by whole characters keeps the prefix from ending inside a multi-byte one; the
      // UTF-8 check above makes the length dependable. If s ends early, compare sees a shorter
      // piece and reports a difference.
      const std::size_t len = utf8_sequence_length(prefix, i);
      if (s.compare(i, len, prefix, i, len) != 0) break;
      i += len;
    }
    prefix = prefix.substr(0, i);
  }
  while (!prefix.empty() && std::string_view(" -._").find(prefix.back()) != std::string_view::npos)
    prefix.remove_suffix(1);
  prefix = trim_unicode(prefix);
  if (prefix.empty()) return std::nullopt;
  return std::string(prefix);
}

// The data type is part of the key, so channel 1 can appear once as physical:1:spectrum and once
// as physical:1:time. Without a physical number the id stands in.
std::string channel_key(const MeasurementChannel& c) {
  if (auto n = channel_physical_number(c)) return "physical:" + std::to_string(*n) + ":" + c.dataType;
  return "id:" + c.id + ":" + c.dataType;
}

struct MergedFile {
  std::string path;
  Measurement measurement;
  MeasurementOrderKey key;
};

}  // namespace

Result<Measurement> read_txv_with_companions(const std::string& path) {
  FileKey chosen_key;
  KORVANE_TRY(Measurement chosen, parse_txv_file(path, &chosen_key));
  const auto identity = read_content_identity(chosen);
  if (!identity) return chosen;

  std::vector<std::string> members{path};
  for (auto& p : find_companions(path, chosen_key, *identity)) members.push_back(std::move(p));
  // Sorting makes the result independent of the order readdir gives and brings equal paths
  // together for unique, which only removes neighbours.
  std::stable_sort(members.begin(), members.end(),
                   [](const std::string& a, const std::string& b) { return compare_file_names(a, b) < 0; });
  members.erase(std::unique(members.begin(), members.end(),
                            [](const std::string& a, const std::string& b) { return same_path(a, b); }),
                members.end());
  if (members.size() == 1) return chosen;

  std::vector<std::string> merge_warnings;
  std::vector<MergedFile> files;
  files.push_back({path, std::move(chosen), {}});
  for (const auto& member : members) {
    if (same_path(member, path)) continue;
    // The probe saw only the first bytes, so the full parse may settle on another header; that is
    // why the identity is compared again below.
    Result<Measurement> read = parse_txv_file(member);
    if (!read.ok()) {
      merge_warnings.push_back("Свързаният по съдържание файл " + member_name(member) +
                               " не можа да бъде прочетен и е пропуснат: " + read.error());
      continue;
    }
    const auto other = read_content_identity(*read);
    std::string reason;
    if (!other) {
      reason = "candidate measurement has no reliable content identity";
    } else if (!(*other == *identity)) {
      reason = "content identity differs: " + identity->measurementTime + " / serial " +
               std::to_string(identity->serialNumber) + " vs " + other->measurementTime + " / serial " +
               std::to_string(other->serialNumber);
    }
    if (!reason.empty()) {
      merge_warnings.push_back("Файлът " + member_name(member) +
                               " беше открит като възможна част на измерването, но след пълното прочитане не е "
                               "обединен: " +
                               reason + ".");
      continue;
    }
    files.push_back({member, *std::move(read), {}});
  }
  if (files.size() == 1) {
    Measurement& only = files.front().measurement;
    for (auto& w : merge_warnings) only.warnings.push_back(std::move(w));
    return std::move(only);
  }

  for (auto& f : files) f.key = measurement_order_key(f.measurement);
  std::stable_sort(files.begin(), files.end(), [](const MergedFile& a, const MergedFile& b) {
    if (auto k = compare_order_keys(a.key, b.key); k != 0) return k < 0;
    return compare_file_names(a.path, b.path) < 0;
  });
  std::vector<std::string> paths;
  for (const auto& f : files) paths.push_back(f.path);

  // The base need not be the chosen file: a chosen time waveform is merged into its spectrum
  // companion. The base's metadata is kept, while that of the other files is not carried over.
  Measurement base = std::move(files.front().measurement);
  std::set<std::string> keys;
  for (const auto& c : base.channels) keys.insert(channel_key(c));
  // base.fileName is recorded here, before the common stem can replace it.
  std::vector<std::string> sources{base.fileName};
  for (std::size_t i = 1; i < files.size(); ++i) {
    Measurement& w = files[i].measurement;
    sources.push_back(w.fileName);
    for (const auto& warning : w.warnings) base.warnings.push_back(w.fileName + ": " + warning);
    for (auto& c : w.channels) {
      // insert reports false for a key already taken, so the file earlier in the sort order keeps
      // its channel. The base's own channels are not filtered this way.
      if (!keys.insert(channel_key(c)).second) {
        base.warnings.push_back("Дублиран " + c.dataType + " за " + c.name + " е пропуснат при обединяване на " +
                                w.fileName + ".");
        continue;
      }
      base.channels.push_back(std::move(c));
    }
  }
  for (auto& warning : merge_warnings) base.warnings.push_back(std::move(warning));
  order_measurement_channels(base.channels);

  // Repeated names collapse, so sourceFileCount is the number of distinct names.
  std::sort(sources.begin(), sources.end());
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  // Without a common stem the base keeps its own file name.
  if (auto stem = common_stem(paths)) base.fileName = *stem + ".fft";

  std::vector<std::string> numbers;
  for (std::uint64_t n : physical_channel_numbers(base.channels)) numbers.push_back(std::to_string(n));
  // The set yields each type once and in byte order, as in "spectrum, time".
  std::set<std::string> types;
  for (const auto& c : base.channels) types.insert(c.dataType);
  base.metadata["combinedMeasurement"] = "true";
  base.metadata["contentBasedMerge"] = "true";
  base.metadata["sourceFileCount"] = std::to_string(sources.size());
  base.metadata["sourceFiles"] = join(sources, " | ");
  base.metadata["combinedPhysicalChannels"] = join(numbers, ", ");
  base.metadata["combinedSignalTypes"] = join({types.begin(), types.end()}, ", ");
  return base;
}

}  // namespace korvane::readers::txv
