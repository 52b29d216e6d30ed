// A small read-only XML tree built by expat with namespace processing: elements by local name
// (namespace ignored) in document order, their child elements, and each element's leading
// character data (references resolved, CDATA included), present only when the element's first
// child node is character data. Document type declarations are refused; an unbound prefix or
// any other well-formedness fault fails the parse with expat's description and position.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace korvane::readers::ci {

class XmlDocument {
 public:
  using Index = std::uint32_t;
  static constexpr Index kNone = 0xFFFFFFFFu;

  struct Element {
    std::uint32_t name = 0;  // index into the name table
    Index first_child = kNone;
    Index next_sibling = kNone;
    bool leading_closed = false;  // a child element, comment or PI has been seen
    std::optional<std::string> leading_text;
  };

  // Parses UTF-8 text; the failure is the XML reader's description with its line and column.
  static Result<XmlDocument> parse(std::string_view text);

  // Every element, in document order (the root element first).
  const std::vector<Element>& elements() const { return elements_; }
  std::string_view name(const Element& e) const { return names_[e.name]; }
  // The name-table entry of a local name, or none when no element has that name.
  std::optional<std::uint32_t> name_id(std::string_view local_name) const;
  const Element* first_child(const Element& e, std::uint32_t name_id) const;
  const Element* next_sibling(const Element& e) const {
    return e.next_sibling == kNone ? nullptr : &elements_[e.next_sibling];
  }
  const Element* first_child(const Element& e) const {
    return e.first_child == kNone ? nullptr : &elements_[e.first_child];
  }

 private:
  friend struct XmlBuilder;
  std::vector<Element> elements_;
  std::vector<std::string> names_;
};

}  // namespace korvane::readers::ci
