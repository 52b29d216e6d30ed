// A small read-only XML tree built by expat with namespace processing: elements by local name
// (namespace ignored) in document order, their child elements, and each element's leading
// character data (references resolved, CDATA included), present only when the element's first
// child node is character data. Document type declarations are refused, and so are elements
// nested deeper than kMaxDepth (expat keeps state for every open element), element and attribute
// names longer than kMaxNameBytes (expat holds a whole tag before it hands it on: refused at the
// tag's start, before expat reads it) and more than kMaxNames distinct names (expat keeps a
// record of each); an unbound prefix or any other well-formedness fault fails the parse with
// expat's description and position.
//
// The tree is compact: elements of 16 bytes in one arena that grows by chunks, every name stored
// once, and a leading text kept as a view of the parsed text wherever it stands there as it reads
// (no reference, no line-end change), else in one owned arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
  static constexpr std::size_t kMaxDepth = 10000;
  static constexpr std::size_t kMaxNameBytes = 4096;
  static constexpr std::size_t kMaxNames = 100000;

  struct Element {
    std::uint32_t name = 0;  // index into the name table
    Index first_child = kNone;
    Index next_sibling = kNone;
    Index text = kNone;  // its leading text, if any
  };

  // Parses UTF-8 text; the failure is the XML reader's description with its line and column.
  // The document refers to `text` for leading texts: `text` must outlive it.
  static Result<XmlDocument> parse(std::string_view text);
  // The failure that parse() of a document that begins with `start` and goes on past it gives,
  // where `start` already shows it (text before the root element that is no markup, among them).
  static Result<void> check_start(std::string_view start);

  // Every element, in document order (the root element first).
  class Elements {
   public:
    class iterator {
     public:
      iterator(const XmlDocument* d, Index i) : d_(d), i_(i) {}
      const Element& operator*() const { return d_->at(i_); }
      iterator& operator++() {
        ++i_;
        return *this;
      }
      bool operator!=(const iterator& o) const { return i_ != o.i_; }

     private:
      const XmlDocument* d_;
      Index i_;
    };
    explicit Elements(const XmlDocument* d) : d_(d) {}
    iterator begin() const { return {d_, 0}; }
    iterator end() const { return {d_, static_cast<Index>(d_->count_)}; }

   private:
    const XmlDocument* d_;
  };
  Elements elements() const { return Elements(this); }
  std::size_t element_count() const { return count_; }

  std::string_view name(const Element& e) const;
  // The leading character data of `e`, or none.
  std::optional<std::string_view> leading_text(const Element& e) const;
  // The name-table entry of a local name, or none when no element has that name.
  std::optional<std::uint32_t> name_id(std::string_view local_name) const;
  const Element* first_child(const Element& e, std::uint32_t name_id) const;
  const Element* next_sibling(const Element& e) const {
    return e.next_sibling == kNone ? nullptr : &at(e.next_sibling);
  }
  const Element* first_child(const Element& e) const { return e.first_child == kNone ? nullptr : &at(e.first_child); }

 private:
  friend struct XmlBuilder;
  // `complete` is false for the start of a longer text.
  static Result<XmlDocument> parse(std::string_view text, bool complete);
  static constexpr unsigned kChunkBits = 16;
  static constexpr std::uint64_t kOwned = std::uint64_t{1} << 63;

  // A leading text: `length` bytes at `offset` of the parsed text, or of the owned arena when
  // `offset` carries kOwned.
  struct Text {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };

  const Element& at(Index i) const { return chunks_[i >> kChunkBits][i & ((Index{1} << kChunkBits) - 1)]; }
  Element& at(Index i) { return chunks_[i >> kChunkBits][i & ((Index{1} << kChunkBits) - 1)]; }
  std::optional<std::uint32_t> find_name(std::string_view local_name, std::size_t hash) const;

  std::vector<std::unique_ptr<Element[]>> chunks_;
  std::size_t count_ = 0;
  std::string name_chars_;                 // every distinct name, one after the other
  std::vector<std::uint32_t> name_ends_;   // name i ends at name_ends_[i] and starts where i − 1 ends
  std::vector<std::uint32_t> name_slots_;  // open-addressing hash of the names (kNone: empty)
  std::vector<Text> texts_;
  std::string text_chars_;  // leading texts that are no view of the source
  std::string_view source_;
};

}  // namespace korvane::readers::ci
