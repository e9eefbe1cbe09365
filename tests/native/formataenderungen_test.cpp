// Format changes in unchanged text: found character by character against the original's run
// properties, marked with the former properties (tracked) or the format colour (flat), and
// entered into the change list one entry per paragraph and description.
#include "quarvel/native/formataenderungen.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "tests/native/baum.hpp"

namespace quarvel::native {
namespace {

using test::Baum;
using xml::Node;

// Wraps the whole text in one "equal" segment, so the diff reports no change of wording and
// whatever the range search finds comes from run properties alone. The text has to match the
// paragraph's runs joined together, since formats are compared character by character.
engine::DiffParagraph gleich(std::u32string text) {
    engine::DiffParagraph p;
    engine::Segment s;
    s.op = "equal";
    s.text = std::move(text);
    p.segments.push_back(std::move(s));
    return p;
}

// Leaves w:rPr out when no properties are given. The preserved space matters because runs here
// begin or end with blanks, as in "The ". The text goes in unescaped, so it must not contain
// markup characters.
std::string lauf(const std::string& text, const std::string& rpr = "") {
    return "<w:r>" + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r>";
}

TEST(Formataenderungen, RunFormatsDifferOnlyVisibly) {
    struct Fall {
        std::string a, b;
        bool verschieden;
    };
    const std::vector<Fall> faelle = {
        {"<w:strike w:val=\"off\"/>", "", false},
        {"<w:color w:val=\"auto\"/>", "<w:color w:val=\"000000\"/>", false},
        {"<w:sz w:val=\"24\"/>", "", false},  // an inherited size is unknown
        {"<w:sz w:val=\"24\"/>", "<w:sz w:val=\"28\"/>", true},
        {"<w:rFonts w:ascii=\"Arial\"/>", "<w:rFonts w:ascii=\"ARIAL\"/>", false},
        {"<w:rStyle w:val=\"Strong\"/>", "", true},
        {"<w:u w:val=\"none\"/>", "", false},
        {"<w:b/>", "", true},
    };
    for (const Fall& f : faelle) {
        // Both runs get a w:rPr even when the case's string is empty, so the search in document
        // order yields rs[0] for a and rs[1] for b.
        Baum b("<w:p><w:r><w:rPr>" + f.a + "</w:rPr></w:r><w:r><w:rPr>" + f.b + "</w:rPr></w:r></w:p>");
        const std::vector<Node> rs = wml::alle(b.p(), "rPr");
        EXPECT_EQ(laufformate_verschieden(laufformat_aus_rpr(rs[0]), laufformat_aus_rpr(rs[1])), f.verschieden)
            << f.a << " / " << f.b;
    }
}

TEST(Formataenderungen, AWordThatLostItsBoldIsOneRangeMarkedBothWays) {
    Baum alt("<w:p>" + lauf("The ") + lauf("Seller", "<w:b/>") + lauf(" and the ") + lauf("Buyer", "<w:b/>") +
             lauf(" agree.") + "</w:p>");
    for (const bool flach : {false, true}) {
        // Rebuilt for each mode, because marking changes the paragraph in place; the old paragraph
        // is only read and can be shared.
        Baum neu("<w:p>" + lauf("The Seller and the ") + lauf("Buyer", "<w:b/>") + lauf(" agree.") + "</w:p>");
        Baukontext ctx(flach);
        // The old text has five runs and the new one three, so run borders do not line up.
        // "Seller" is characters 4 to 9 of the new first run; "Buyer" is bold on both sides and
        // gives no range.
        const auto bereiche = formatbereiche_ermitteln(ctx, neu.p(), alt.p(), gleich(U"The Seller and the Buyer agree."),
                                                       nullptr, nullptr);
        ASSERT_EQ(bereiche.size(), 1u);
        EXPECT_EQ(bereiche[0].text, U"Seller");
        EXPECT_EQ(bereiche[0].beschreibung, "Fett entfernt");
        const auto befunde = formatbereiche_kennzeichnen(ctx, neu.p(), bereiche);
        ASSERT_EQ(befunde.size(), 1u);
        std::string markiert;
        // Collects the text of the marked runs. It equals "Seller" only if the run "The Seller and
        // the " was split around the range, with its neighbours left unmarked.
        for (const Node& r : wml::kinder(neu.p(), "r")) {
            const bool mit = flach ? static_cast<bool>(wml::kind(wml::kind(r, "rPr"), "u"))
                                   : static_cast<bool>(wml::kind(wml::kind(r, "rPr"), "rPrChange"));
            if (!mit) continue;
            markiert += r.text();
            if (flach) {
                EXPECT_EQ(wml::kindwert(wml::kind(r, "rPr"), "color"), "7030A0");
            }
        }
        EXPECT_EQ(markiert, "Seller") << flach;
        if (!flach) {
            // The inner w:rPr holds the former properties, so the lost bold has to stand there for
            // a rejection to bring it back.
            const Node aenderung = wml::alle(neu.p(), "rPrChange").front();
            EXPECT_TRUE(wml::kind(wml::kind(aenderung, "rPr"), "b"));
            EXPECT_EQ(wml::attr(aenderung, "author"), "Semvora\u00AE");
        }
    }
    // Identical runs and properties: no ranges.
    Baukontext ctx;
    Baum gleich_alt("<w:p>" + lauf("Same ") + lauf("text", "<w:i/>") + "</w:p>");
    Baum kopie("<w:p>" + lauf("Same ") + lauf("text", "<w:i/>") + "</w:p>");
    EXPECT_TRUE(formatbereiche_ermitteln(ctx, kopie.p(), gleich_alt.p(), gleich(U"Same text"), nullptr, nullptr).empty());
}

TEST(Formataenderungen, FindingsReplaceTheStatisticsEntries) {
    engine::CompareResult r;
    for (const char* art : {"format", "ins", "format"}) {
        engine::ChangeRecord c;
        c.kind = art;
        c.paragraph_index = 3;
        r.changes.push_back(c);
    }
    r.format_changes = 2;
    // The two old "format" entries go and the "ins" entry stays. "Seller" and "Buyer" share
    // paragraph 2 and a description, so they become one entry, trimmed and joined by an ellipsis;
    // "Kursiv" gets its own. Entries are then numbered again from 1.
    formatbefunde_uebernehmen(r, {{2, U" Seller ", "Fett entfernt"}, {2, U"Buyer", "Fett entfernt"}, {2, U"x", "Kursiv"}});
    ASSERT_EQ(r.changes.size(), 3u);
    EXPECT_EQ(r.changes[0].kind, "format");
    EXPECT_EQ(r.changes[0].old_text, U"Seller \u2026 Buyer");
    EXPECT_EQ(r.changes[0].new_text, U"Fett entfernt");
    EXPECT_EQ(r.changes[1].new_text, U"Kursiv");
    EXPECT_EQ(r.changes[2].kind, "ins");
    for (std::size_t i = 0; i < r.changes.size(); ++i) EXPECT_EQ(r.changes[i].number, static_cast<int>(i + 1));
    // Counts the findings, three, and not the two list entries they were grouped into.
    EXPECT_EQ(r.format_changes, 3);
    // An empty list of findings still clears the earlier format entries, leaving the insertion
    // alone.
    formatbefunde_uebernehmen(r, {});
    EXPECT_EQ(r.changes.size(), 1u);
    EXPECT_EQ(r.format_changes, 0);
}

}  // namespace
}  // namespace quarvel::native
