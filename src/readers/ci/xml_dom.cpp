#include "readers/ci/xml_dom.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

namespace korvane::readers::ci {

// Separates the namespace URI from the local name in expat's element names; it cannot occur in
// a well-formed document.
static constexpr char kNsSeparator = '\x01';

struct XmlBuilder {
  struct Open {
    XmlDocument::Index index;
    XmlDocument::Index last_child = XmlDocument::kNone;
    bool leading_closed = false;  // a child element, comment or PI has been seen
  };

  XmlDocument doc;
  XML_Parser parser = nullptr;
  std::vector<Open> stack;
  std::string refusal;
  bool overflow = false;

  void stop(std::string why) {
    refusal = std::move(why);
    XML_StopParser(parser, XML_FALSE);
  }

  void close_leading() {
    if (!stack.empty()) stack.back().leading_closed = true;
  }

  std::uint32_t intern(std::string_view local) {
    const std::size_t hash = std::hash<std::string_view>{}(local);
    if (const auto id = doc.find_name(local, hash)) return *id;
    const auto id = static_cast<std::uint32_t>(doc.name_ends_.size());
    if (local.size() > std::numeric_limits<std::uint32_t>::max() - doc.name_chars_.size()) {
      stop("element names too long");
      return 0;
    }
    doc.name_chars_.append(local);
    doc.name_ends_.push_back(static_cast<std::uint32_t>(doc.name_chars_.size()));
    if (4 * doc.name_ends_.size() > 3 * doc.name_slots_.size()) {
      // Keep the table at most three quarters full.
      std::vector<std::uint32_t> slots(std::max<std::size_t>(64, 2 * doc.name_slots_.size()), XmlDocument::kNone);
      const std::size_t mask = slots.size() - 1;
      for (std::uint32_t i = 0; i < doc.name_ends_.size(); ++i) {
        const XmlDocument::Element probe{i};
        std::size_t at = std::hash<std::string_view>{}(doc.name(probe)) & mask;
        while (slots[at] != XmlDocument::kNone) at = (at + 1) & mask;
        slots[at] = i;
      }
      doc.name_slots_ = std::move(slots);
    } else {
      const std::size_t mask = doc.name_slots_.size() - 1;
      std::size_t at = hash & mask;
      while (doc.name_slots_[at] != XmlDocument::kNone) at = (at + 1) & mask;
      doc.name_slots_[at] = id;
    }
    return id;
  }

  XmlDocument::Element& add_element() {
    const std::size_t chunk = std::size_t{1} << XmlDocument::kChunkBits;
    if (doc.count_ % chunk == 0) doc.chunks_.push_back(std::make_unique<XmlDocument::Element[]>(chunk));
    return doc.at(static_cast<XmlDocument::Index>(doc.count_++));
  }

  // The local part of one of expat's names.
  static std::string_view local_name(const XML_Char* name) {
    const std::string_view full(name);
    const size_t sep = full.rfind(kNsSeparator);
    return sep == std::string_view::npos ? full : full.substr(sep + 1);
  }

  static void on_start(void* ud, const XML_Char* name, const XML_Char** attributes) {
    auto* b = static_cast<XmlBuilder*>(ud);
    if (b->doc.count_ >= XmlDocument::kNone - 1) {
      b->overflow = true;
      XML_StopParser(b->parser, XML_FALSE);
      return;
    }
    if (b->stack.size() >= XmlDocument::kMaxDepth) {
      b->stop("elements nested deeper than " + std::to_string(XmlDocument::kMaxDepth));
      return;
    }
    const auto index = static_cast<XmlDocument::Index>(b->doc.count_);
    const std::uint32_t name_id = b->intern(local_name(name));
    // Attribute names count among the distinct names (expat keeps them too); they are not kept.
    for (const XML_Char** a = attributes; *a; a += 2) b->intern(local_name(*a));
    if (b->doc.name_ends_.size() > XmlDocument::kMaxNames) {
      b->stop("more than " + std::to_string(XmlDocument::kMaxNames) + " distinct element and attribute names");
      return;
    }
    b->add_element().name = name_id;
    if (!b->stack.empty()) {
      Open& parent = b->stack.back();
      parent.leading_closed = true;
      if (parent.last_child == XmlDocument::kNone)
        b->doc.at(parent.index).first_child = index;
      else
        b->doc.at(parent.last_child).next_sibling = index;
      parent.last_child = index;
    }
    b->stack.push_back(Open{index});
  }

  static void on_end(void* ud, const XML_Char*) { static_cast<XmlBuilder*>(ud)->stack.pop_back(); }

  // The leading text of the open element, begun if need be; null when it takes no more text.
  XmlDocument::Text* leading_text() {
    if (stack.empty() || stack.back().leading_closed) return nullptr;
    XmlDocument::Element& e = doc.at(stack.back().index);
    if (e.text == XmlDocument::kNone) {
      if (doc.texts_.size() >= XmlDocument::kNone - 1) return nullptr;
      e.text = static_cast<XmlDocument::Index>(doc.texts_.size());
      doc.texts_.emplace_back();
    }
    return &doc.texts_[e.text];
  }

  static void on_text(void* ud, const XML_Char* s, int len) {
    auto* b = static_cast<XmlBuilder*>(ud);
    XmlDocument::Text* t = b->leading_text();
    if (!t) return;
    const auto n = static_cast<std::uint64_t>(len);
    const std::string_view source = b->doc.source_;
    // Where the piece stands in the source, if it reads there as it is.
    const XML_Index at = XML_GetCurrentByteIndex(b->parser);
    const bool in_source = at >= 0 && static_cast<std::uint64_t>(at) <= source.size() &&
                           n <= source.size() - static_cast<std::uint64_t>(at) &&
                           std::memcmp(source.data() + at, s, static_cast<std::size_t>(n)) == 0;
    const auto offset = static_cast<std::uint64_t>(at);
    if (!(t->offset & XmlDocument::kOwned)) {
      if (t->length == 0 && in_source) {
        t->offset = offset;
        t->length = n;
        return;
      }
      if (in_source && offset == t->offset + t->length) {
        t->length += n;
        return;
      }
      // No longer one stretch of the source: the text so far moves to the owned arena, whose end
      // it then holds (only the open element's leading text grows).
      const std::uint64_t start = b->doc.text_chars_.size();
      b->doc.text_chars_.append(
          source.substr(static_cast<std::size_t>(t->offset), static_cast<std::size_t>(t->length)));
      t->offset = start | XmlDocument::kOwned;
    }
    b->doc.text_chars_.append(s, static_cast<std::size_t>(n));
    t->length += n;
  }

  static void on_cdata_start(void* ud) { static_cast<XmlBuilder*>(ud)->leading_text(); }

  static void on_comment(void* ud, const XML_Char*) { static_cast<XmlBuilder*>(ud)->close_leading(); }
  static void on_pi(void* ud, const XML_Char*, const XML_Char*) { static_cast<XmlBuilder*>(ud)->close_leading(); }

  static void on_doctype(void* ud, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<XmlBuilder*>(ud)->stop("document type declaration is not allowed");
  }
};

namespace {

std::string position_text(std::uint64_t line, std::uint64_t column) {
  return " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string position_text(XML_Parser p) {
  return position_text(XML_GetCurrentLineNumber(p), XML_GetCurrentColumnNumber(p) + 1);
}

// The position of byte `offset` of `text` as expat counts it: a line ends at LF, CR or CR LF,
// and a column is one character.
std::string position_text(std::string_view text, std::size_t offset) {
  std::uint64_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\r') {
      ++line;
      column = 1;
      if (c == '\r' && i + 1 < offset && text[i + 1] == '\n') ++i;
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  }
  return position_text(line, column);
}

// The first tag of a document whose element name or one of whose attribute names is longer than
// `limit` bytes: where its '<' stands, and which name it is. Only the markup is read (the text
// between tags, comments, CDATA sections and processing instructions are skipped); a fault it
// meets is left for the parser, which reports it where it stands.
struct LongName {
  std::size_t tag = 0;
  bool attribute = false;
};
std::optional<LongName> find_long_name(std::string_view s, std::size_t limit) {
  const std::size_t n = s.size();
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  // The end of the name at i; of an over-long one, no further than one byte past the limit.
  const auto name_end = [&](std::size_t i) {
    const std::size_t stop = std::min(n, i + limit + 1);
    while (i < stop && !is_space(s[i]) && std::string_view("/>=<\"'").find(s[i]) == std::string_view::npos) ++i;
    return i;
  };
  const auto skip_space = [&](std::size_t i) {
    while (i < n && is_space(s[i])) ++i;
    return i;
  };
  // Skips past `close` from i, or to the end.
  const auto past = [&](std::size_t i, std::string_view close) {
    const std::size_t at = s.find(close, i);
    return at == std::string_view::npos ? n : at + close.size();
  };
  for (std::size_t i = s.find('<'); i < n; i = s.find('<', i)) {
    const std::string_view rest = s.substr(i);
    if (rest.starts_with("<!--")) {
      i = past(i + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      i = past(i + 9, "]]>");
    } else if (rest.starts_with("<?")) {
      i = past(i + 2, "?>");
    } else if (rest.starts_with("<!")) {
      return std::nullopt;  // a declaration: the document ends there
    } else {
      const std::size_t tag = i;
      const bool end_tag = rest.starts_with("</");
      const std::size_t name = i + (end_tag ? 2 : 1);
      i = name_end(name);
      if (i - name > limit) return LongName{tag, false};
      while (!end_tag) {
        i = skip_space(i);
        if (i >= n || s[i] == '>' || s[i] == '/' || s[i] == '<' || s[i] == '=' || s[i] == '"' || s[i] == '\'') break;
        const std::size_t attribute = i;
        i = name_end(i);
        if (i - attribute > limit) return LongName{tag, true};
        i = skip_space(i);
        if (i >= n || s[i] != '=') break;
        i = skip_space(i + 1);
        if (i >= n || (s[i] != '"' && s[i] != '\'')) break;
        i = past(i + 1, s.substr(i, 1));
      }
    }
  }
  return std::nullopt;
}

}  // namespace

Result<XmlDocument> XmlDocument::parse(std::string_view text) { return parse(text, /*complete=*/true); }

Result<void> XmlDocument::check_start(std::string_view start) {
  KORVANE_TRY_VOID(parse(start, /*complete=*/false));
  return {};
}

Result<XmlDocument> XmlDocument::parse(std::string_view text, bool complete) {
  XmlBuilder b;
  b.doc.source_ = text;
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
      XML_ParserCreateNS("UTF-8", kNsSeparator), &XML_ParserFree);
  if (!parser) return fail("out of memory");
  b.parser = parser.get();
  XML_SetUserData(b.parser, &b);
  XML_SetElementHandler(b.parser, &XmlBuilder::on_start, &XmlBuilder::on_end);
  XML_SetCharacterDataHandler(b.parser, &XmlBuilder::on_text);
  XML_SetStartCdataSectionHandler(b.parser, &XmlBuilder::on_cdata_start);
  XML_SetCommentHandler(b.parser, &XmlBuilder::on_comment);
  XML_SetProcessingInstructionHandler(b.parser, &XmlBuilder::on_pi);
  XML_SetStartDoctypeDeclHandler(b.parser, &XmlBuilder::on_doctype);

  // The parser is given the text only up to a tag with an over-long name, so that it never holds
  // that tag; what it finds wrong before it is reported first.
  const std::optional<LongName> long_name = find_long_name(text, kMaxNameBytes);
  const size_t parsed = long_name ? long_name->tag : text.size();
  // In pieces, so that expat's copy of its input stays small.
  constexpr size_t kChunk = size_t{4} << 20;
  size_t done = 0;
  do {
    const size_t n = std::min(kChunk, parsed - done);
    const bool last = complete && !long_name && done + n == text.size();
    if (XML_Parse(b.parser, text.data() + done, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      if (!b.refusal.empty()) return fail(b.refusal + position_text(b.parser));
      if (b.overflow) return fail("too many elements");
      return fail(std::string(XML_ErrorString(XML_GetErrorCode(b.parser))) + position_text(b.parser));
    }
    done += n;
  } while (done < parsed);
  if (long_name) {
    return fail(std::string(long_name->attribute ? "attribute" : "element") + " name longer than " +
                std::to_string(kMaxNameBytes) + " bytes" + position_text(text, long_name->tag));
  }
  return std::move(b.doc);
}

std::string_view XmlDocument::name(const Element& e) const {
  const std::uint32_t start = e.name == 0 ? 0 : name_ends_[e.name - 1];
  return std::string_view(name_chars_).substr(start, name_ends_[e.name] - start);
}

std::optional<std::string_view> XmlDocument::leading_text(const Element& e) const {
  if (e.text == kNone) return std::nullopt;
  const Text& t = texts_[e.text];
  const std::string_view from = (t.offset & kOwned) ? std::string_view(text_chars_) : source_;
  return from.substr(static_cast<size_t>(t.offset & ~kOwned), static_cast<size_t>(t.length));
}

std::optional<std::uint32_t> XmlDocument::find_name(std::string_view local_name, std::size_t hash) const {
  if (name_slots_.empty()) return std::nullopt;
  const std::size_t mask = name_slots_.size() - 1;
  for (std::size_t at = hash & mask; name_slots_[at] != kNone; at = (at + 1) & mask) {
    const Element probe{name_slots_[at]};
    if (name(probe) == local_name) return name_slots_[at];
  }
  return std::nullopt;
}

std::optional<std::uint32_t> XmlDocument::name_id(std::string_view local_name) const {
  return find_name(local_name, std::hash<std::string_view>{}(local_name));
}

const XmlDocument::Element* XmlDocument::first_child(const Element& e, std::uint32_t id) const {
  for (Index i = e.first_child; i != kNone; i = at(i).next_sibling)
    if (at(i).name == id) return &at(i);
  return nullptr;
}

}  // namespace korvane::readers::ci
