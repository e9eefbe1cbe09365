/*
 * Checks canonical_equal, which compares two nodes by walking them and may decline to answer,
 * against string comparison of their canonical forms. Each table row supplies two fragments that
 * dokument places side by side under one root, and the test takes them as first child and next
 * sibling. The expected equality is not stored in the table but computed through canonical. A
 * second test covers the predicate that excludes attributes.
 */
#include "quarvel/base/xml_canonical.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace quarvel::xml;

namespace {

struct Fall {
    const char* name;
    const char* a;
    const char* b;
    // False means canonical_equal returns no value, not that the fragments differ: the relative
    // namespace row has two identical fragments.
    bool erkannt;  // told by the walk, without the canonical forms
};

// Both fragments go below one root that binds w (and v to the same URI); the answer, where the
// walk gives one, must be libxml2's own comparison of the two canonical forms.
const Fall FAELLE[] = {
    {"same", R"(<w:rPr><w:b/><w:sz w:val="20"/></w:rPr>)", R"(<w:rPr><w:b/><w:sz w:val="20"/></w:rPr>)", true},
    {"attribute order", R"(<w:rPr><w:rFonts w:ascii="A" w:hAnsi="B"/></w:rPr>)",
     R"(<w:rPr><w:rFonts w:hAnsi="B" w:ascii="A"/></w:rPr>)", true},
    {"other value", R"(<w:rPr><w:sz w:val="20"/></w:rPr>)", R"(<w:rPr><w:sz w:val="22"/></w:rPr>)", true},
    {"other child", R"(<w:rPr><w:b/></w:rPr>)", R"(<w:rPr><w:i/></w:rPr>)", true},
    {"extra child", R"(<w:rPr><w:b/></w:rPr>)", R"(<w:rPr><w:b/><w:i/></w:rPr>)", true},
    {"text across a comment", R"(<w:rPr>ab<!--x-->cd<w:b/></w:rPr>)", R"(<w:rPr>abcd<w:b/></w:rPr>)", true},
    {"cdata as text", R"(<w:rPr><w:t><![CDATA[a<b]]></w:t></w:rPr>)", R"(<w:rPr><w:t>a&lt;b</w:t></w:rPr>)", true},
    {"blank text", R"(<w:rPr> <w:b/></w:rPr>)", R"(<w:rPr><w:b/></w:rPr>)", true},
    {"other prefix for the same URI", R"(<w:rPr><w:b/></w:rPr>)", R"(<v:rPr><v:b/></v:rPr>)", true},
    {"redundant declaration on top",
     R"(<w:rPr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:b/></w:rPr>)",
     R"(<w:rPr><w:b/></w:rPr>)", true},
    {"unused declaration on top", R"(<w:rPr xmlns:x="urn:x"><w:b/></w:rPr>)", R"(<w:rPr><w:b/></w:rPr>)", true},
    {"xml attribute", R"(<w:rPr><w:t xml:space="preserve">a</w:t></w:rPr>)",
     R"(<w:rPr><w:t xml:space="default">a</w:t></w:rPr>)", true},
    {"declaration below the top", R"(<w:rPr><w:b xmlns:x="urn:x"/></w:rPr>)", R"(<w:rPr><w:b/></w:rPr>)", false},
    {"processing instruction", R"(<w:rPr><?p x?><w:b/></w:rPr>)", R"(<w:rPr><w:b/></w:rPr>)", false},
    {"relative namespace", R"(<w:rPr xmlns:x="rel"><w:b/></w:rPr>)", R"(<w:rPr xmlns:x="rel"><w:b/></w:rPr>)", false},
};

// Nothing may stand between the root tag, a and b, or first_child and next would return blank text
// instead of the fragments.
std::string dokument(const char* a, const char* b) {
    return std::string(R"(<root xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
                       R"(xmlns:v="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)") +
           a + b + "</root>";
}

}  // namespace

TEST(XmlCanonical, TheWalkAgreesWithTheCanonicalForms) {
    for (const Fall& f : FAELLE) {
        SCOPED_TRACE(f.name);
        const Document doc = parse(dokument(f.a, f.b));
        const Node a = doc.root().first_child(), b = a.next();
        const std::optional<bool> gleich = canonical_equal(a, b);
        // A mismatch here ends the whole test, so later rows go unchecked; the trace names the row
        // that failed.
        ASSERT_EQ(gleich.has_value(), f.erkannt);
        if (gleich) {
            // Canonical forms keep prefixes, so w:rPr and v:rPr must come out unequal although
            // both prefixes name the same URI.
            EXPECT_EQ(*gleich, canonical(a) == canonical(b));
        }
    }
}

TEST(XmlCanonical, SkippedAttributesAreLeftOutAtEveryDepth) {
    const Document doc = parse(dokument(R"(<w:rPr><w:b/><w:rPrChange w:id="1" w:author="A"><w:rPr/></w:rPrChange></w:rPr>)",
                                        R"(<w:rPr><w:b/><w:rPrChange w:id="7" w:author="B"><w:rPr/></w:rPrChange></w:rPr>)"));
    const Node a = doc.root().first_child(), b = a.next();
    // An empty optional does not equal false, so this demands a definite answer of unequal.
    EXPECT_EQ(canonical_equal(a, b), false);
    const auto kennung = [](std::string_view, std::string_view local) { return local == "id" || local == "author"; };
    // The differing values, 1 against 7 and A against B, sit on rPrChange, one level below the
    // compared nodes, so equality shows that the predicate reaches descendants.
    EXPECT_EQ(canonical_equal(a, b, kennung), true);
}
