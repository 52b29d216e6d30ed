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
  const std::string text = "<r xmlns:p='urn:p'><a>plain</a><b>x &amp; y</b><c>one\r\ntwo</c><d><![CDATA[<z>]]></d>"
                           "<e></e><f><!--c-->t</f><g><![CDATA[]]></g><h>lead<i/>tail</h><p:j> &#65; </p:j>"
                           "<k>" + big + "</k></r>";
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

}  // namespace
}  // namespace korvane::readers::ci
