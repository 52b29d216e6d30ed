#include "readers/ci/xml_dom.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane::readers::ci {
namespace {

using Element = XmlDocument::Element;

// The leading texts of the root's children, by name; "(none)" where there is none.
std::vector<std::string> child_texts(const XmlDocument& doc) {
  std::vector<std::string> out;
  for (const Element* c = doc.first_child(*doc.elements().begin()); c; c = doc.next_sibling(*c)) {
    const auto text = doc.leading_text(*c);
    out.push_back(std::string(doc.name(*c)) + "=" + (text ? std::string(*text) : "(none)"));
  }
  return out;
}

TEST(XmlDom, LeadingTextsAsViewsOrOwned) {
  const std::string big(5u << 20, 'x');  // spans the pieces the parser is fed in
  const std::string text =
      "<r xmlns:p='urn:p'><a>plain</a><b>x &amp; y</b><c>one\r\ntwo</c><d><![CDATA[<z>]]></d>"
      "<e></e><f><!--c-->t</f><g><![CDATA[]]></g><h>lead<i/>tail</h><p:j> &#65; </p:j>"
      "<k>" +
      big + "</k></r>";
  auto doc = XmlDocument::parse(text);
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(child_texts(*doc), (std::vector<std::string>{"a=plain", "b=x & y", "c=one\ntwo", "d=<z>", "e=(none)",
                                                         "f=(none)", "g=", "h=lead", "j= A ", "k=" + big}));
  // Texts that stand in the source as they read are views of it.
  for (const Element& e : doc->elements()) {
    const auto t = doc->leading_text(e);
    const bool view = t && !t->empty() && t->data() >= text.data() && t->data() < text.data() + text.size();
    const std::string_view n = doc->name(e);
    EXPECT_EQ(view, n == "a" || n == "d" || n == "h" || n == "k") << n;
  }
}

TEST(XmlDom, NamesAndNestingLimit) {
  // Many distinct names, each found again by its entry.
  std::string many = "<r>";
  for (int i = 0; i < 50000; ++i) many += "<n" + std::to_string(i) + "/>";
  many += "</r>";
  auto doc = XmlDocument::parse(many);
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(doc->element_count(), 50001u);
  for (int i : {0, 1, 777, 49999}) {
    const auto id = doc->name_id("n" + std::to_string(i));
    ASSERT_TRUE(id) << i;
    const Element probe{*id};
    EXPECT_EQ(doc->name(probe), "n" + std::to_string(i));
  }
  EXPECT_FALSE(doc->name_id("n50000"));

  const auto nested = [](std::size_t depth) {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += "<a>";
    for (std::size_t i = 0; i < depth; ++i) s += "</a>";
    return s;
  };
  EXPECT_TRUE(XmlDocument::parse(nested(XmlDocument::kMaxDepth)).ok());
  EXPECT_EQ(XmlDocument::parse(nested(XmlDocument::kMaxDepth + 1)).error(),
            "elements nested deeper than 10000 at line 1, column 30004");
}

TEST(XmlDom, OverlongNamesRefusedAtTheirTag) {
  const std::string limit(XmlDocument::kMaxNameBytes, 'n'), over = limit + "n";
  struct Case {
    std::string text;
    std::string error;  // empty: parsed
  };
  const Case cases[] = {
      {"<r>\n  <" + limit + " " + limit + "='1'/></r>", ""},
      {"<r>\n  <" + over + "/></r>", "element name longer than 4096 bytes at line 2, column 3"},
      {"<r>\r\n\xc3\xa9<p:" + over + " xmlns:p='urn:p'/></r>",
       "element name longer than 4096 bytes at line 2, column 2"},
      {"<r>\n<a b = \"x>\" " + over + "='1'/></r>", "attribute name longer than 4096 bytes at line 2, column 1"},
      {"<r></" + over + "></r>", "element name longer than 4096 bytes at line 1, column 4"},
      // Not names: texts, values, comments, CDATA sections, processing instructions.
      {"<?xml version='1.0'?><r a='" + over + "'>" + over + "<!--<" + over + "--><![CDATA[<" + over + "]]><?pi <" +
           over + "?></r>",
       ""},
      // A fault before the tag is the one reported; a declaration is refused where it stands.
      {"<r><a></b><" + over + "/></r>", "mismatched tag at line 1, column 9"},
      {"<!DOCTYPE r><r><" + over + "/></r>", "document type declaration is not allowed at line 1, column 12"},
  };
  for (const Case& c : cases) {
    const auto doc = XmlDocument::parse(c.text);
    EXPECT_EQ(doc.ok() ? "" : doc.error(), c.error) << c.text.substr(0, 40);
  }
}

TEST(XmlDom, DistinctNamesBounded) {
  // The root and elements n1 … give kMaxNames names; one name more, an attribute's, is refused
  // (where the parser stands: at the end of its tag).
  std::string text = "<r>";
  for (std::size_t i = 1; i < XmlDocument::kMaxNames; ++i) text += "<n" + std::to_string(i) + " r='1'/>";
  EXPECT_TRUE(XmlDocument::parse(text + "</r>").ok());
  text += "<n1 extra='1'/>";
  const std::size_t tag_end = text.size();
  EXPECT_EQ(XmlDocument::parse(text + "</r>").error(),
            "more than 100000 distinct element and attribute names at line 1, column " + std::to_string(tag_end + 1));
}

}  // namespace
}  // namespace korvane::readers::ci
