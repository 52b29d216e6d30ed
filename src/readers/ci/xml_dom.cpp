#include "readers/ci/xml_dom.h"

#include <expat.h>

#include <climits>
#include <memory>
#include <unordered_map>

namespace korvane::readers::ci {

// Separates the namespace URI from the local name in expat's element names; it cannot occur in
// a well-formed document.
static constexpr char kNsSeparator = '\x01';

struct XmlBuilder {
  XmlDocument doc;
  XML_Parser parser = nullptr;
  std::vector<XmlDocument::Index> stack;
  std::vector<XmlDocument::Index> last_child;  // per open element, its latest child
  std::unordered_map<std::string, std::uint32_t> name_ids;
  std::string refusal;
  bool overflow = false;

  XmlDocument::Element* top() { return stack.empty() ? nullptr : &doc.elements_[stack.back()]; }

  void close_leading() {
    if (auto* e = top()) e->leading_closed = true;
  }

  std::uint32_t intern(std::string_view local) {
    auto it = name_ids.find(std::string(local));
    if (it != name_ids.end()) return it->second;
    const auto id = static_cast<std::uint32_t>(doc.names_.size());
    doc.names_.emplace_back(local);
    name_ids.emplace(std::string(local), id);
    return id;
  }

  static void on_start(void* ud, const XML_Char* name, const XML_Char**) {
    auto* b = static_cast<XmlBuilder*>(ud);
    if (b->doc.elements_.size() >= XmlDocument::kNone - 1) {
      b->overflow = true;
      XML_StopParser(b->parser, XML_FALSE);
      return;
    }
    std::string_view full(name);
    const size_t sep = full.rfind(kNsSeparator);
    const std::string_view local = sep == std::string_view::npos ? full : full.substr(sep + 1);
    const auto index = static_cast<XmlDocument::Index>(b->doc.elements_.size());
    XmlDocument::Element e;
    e.name = b->intern(local);
    b->doc.elements_.push_back(std::move(e));
    if (!b->stack.empty()) {
      XmlDocument::Element& parent = b->doc.elements_[b->stack.back()];
      parent.leading_closed = true;
      XmlDocument::Index& last = b->last_child.back();
      if (last == XmlDocument::kNone) parent.first_child = index;
      else b->doc.elements_[last].next_sibling = index;
      last = index;
    }
    b->stack.push_back(index);
    b->last_child.push_back(XmlDocument::kNone);
  }

  static void on_end(void* ud, const XML_Char*) {
    auto* b = static_cast<XmlBuilder*>(ud);
    b->stack.pop_back();
    b->last_child.pop_back();
  }

  static void on_text(void* ud, const XML_Char* s, int len) {
    auto* b = static_cast<XmlBuilder*>(ud);
    XmlDocument::Element* e = b->top();
    if (!e || e->leading_closed) return;
    if (!e->leading_text) e->leading_text.emplace();
    e->leading_text->append(s, static_cast<size_t>(len));
  }

  static void on_cdata_start(void* ud) {
    auto* b = static_cast<XmlBuilder*>(ud);
    XmlDocument::Element* e = b->top();
    if (e && !e->leading_closed && !e->leading_text) e->leading_text.emplace();
  }

  static void on_comment(void* ud, const XML_Char*) { static_cast<XmlBuilder*>(ud)->close_leading(); }
  static void on_pi(void* ud, const XML_Char*, const XML_Char*) { static_cast<XmlBuilder*>(ud)->close_leading(); }

  static void on_doctype(void* ud, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* b = static_cast<XmlBuilder*>(ud);
    b->refusal = "document type declaration is not allowed";
    XML_StopParser(b->parser, XML_FALSE);
  }
};

namespace {

std::string position_text(XML_Parser p) {
  return " at line " + std::to_string(XML_GetCurrentLineNumber(p)) + ", column " +
         std::to_string(XML_GetCurrentColumnNumber(p) + 1);
}

}  // namespace

Result<XmlDocument> XmlDocument::parse(std::string_view text) {
  XmlBuilder b;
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

  // expat takes at most INT_MAX bytes a call.
  constexpr size_t kChunk = size_t{1} << 30;
  size_t done = 0;
  do {
    const size_t n = std::min(kChunk, text.size() - done);
    const bool last = done + n == text.size();
    if (XML_Parse(b.parser, text.data() + done, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) !=
        XML_STATUS_OK) {
      if (!b.refusal.empty()) return fail(b.refusal + position_text(b.parser));
      if (b.overflow) return fail("too many elements");
      return fail(std::string(XML_ErrorString(XML_GetErrorCode(b.parser))) + position_text(b.parser));
    }
    done += n;
  } while (done < text.size());
  return std::move(b.doc);
}

std::optional<std::uint32_t> XmlDocument::name_id(std::string_view local_name) const {
  for (std::uint32_t i = 0; i < names_.size(); ++i)
    if (names_[i] == local_name) return i;
  return std::nullopt;
}

const XmlDocument::Element* XmlDocument::first_child(const Element& e, std::uint32_t id) const {
  for (Index i = e.first_child; i != kNone; i = elements_[i].next_sibling)
    if (elements_[i].name == id) return &elements_[i];
  return nullptr;
}

}  // namespace korvane::readers::ci
