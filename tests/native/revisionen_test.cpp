/*
 * Checks the building blocks of tracked changes: ids, authors and dates, runs and their wrappers,
 * emphasis resolved through styles, the format of each character, and the paragraphs whose fields
 * stay whole. The markup tests parse a small tree into a Baum, call one function with a Baukontext
 * and compare the resulting markup or nodes. The context carries the id counter, the author names
 * and the date, so each build starts afresh. Tests that compare a date set SOURCE_DATE_EPOCH first
 * and create the context afterwards.
 */
#include "quarvel/native/revisionen.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "tests/native/baum.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::native {
namespace {

using test::Baum;

// Changes one environment variable for the length of a scope and puts the earlier state back at
// its end, so that tests do not influence each other. A null value removes the variable instead.
class Umgebung {
public:
    Umgebung(const char* name, const char* wert) : name_(name) {
        // The old value is copied before the change, because setenv or unsetenv may make the
        // pointer from getenv invalid.
        if (const char* alt = std::getenv(name)) alt_ = alt;
        if (wert) setenv(name, wert, 1);
        else unsetenv(name);
    }
    ~Umgebung() {
        // The optional tells a variable that was unset from one that was set but empty: the first
        // is removed again, the second gets its empty value back.
        if (alt_) setenv(name_, alt_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> alt_;
};

TEST(Revisionen, IdsAuthorsAndDateOfABuild) {
    // Must stand before the context, whose date is expected to be the start of the epoch.
    Umgebung epoche("SOURCE_DATE_EPOCH", "0");
    Baukontext de(false, "", "de");
    EXPECT_EQ(de.datum, "1970-01-01T00:00:00Z");
    EXPECT_EQ(de.ids.next(), "5001");
    EXPECT_EQ(de.ids.next(), "5002");
    EXPECT_EQ(de.autoren.fuer("del"), "Semvora\u00ae (Streichung)");
    EXPECT_EQ(de.autoren.fuer("moveTo"), "Semvora\u00ae (Verschiebung)");
    // A formatting change has no word of its own and gets the bare name, without brackets.
    EXPECT_EQ(de.autoren.fuer("rPrChange"), "Semvora\u00ae");
    Baukontext en(true, "Anna", "en");
    EXPECT_EQ(en.ids.next(), "5001");  // every build counts on its own
    // A given author replaces the default name, while the word in brackets still follows the kind
    // and the language.
    EXPECT_EQ(en.autoren.fuer("ins"), "Anna (Insertion)");
    EXPECT_EQ(en.autoren.fuer("nummer"), "Anna (Numbering)");
}

TEST(Revisionen, RevisionDateIsUtcAndABadEpochFallsBackToTheClock) {
    {
        Umgebung epoche("SOURCE_DATE_EPOCH", "1700000000");
        // 1700000000 is 19675 full days and 80000 seconds, and 80000 seconds are 22 hours, 13
        // minutes and 20 seconds.
        EXPECT_EQ(revision_timestamp(), "2023-11-14T22:13:20Z");
    }
    // Three ways to be unusable: no number at all, a number with a letter behind it, and one too
    // large for 64 bits.
    for (const char* schlecht : {"abc", "12x", "99999999999999999999"}) {
        Umgebung epoche("SOURCE_DATE_EPOCH", schlecht);
        // Resetting inside the loop makes the expected count of one hold for each value on its
        // own.
        stille_zuruecksetzen();
        const std::string datum = revision_timestamp();
        EXPECT_EQ(stille_anzahl(), 1) << schlecht;
        EXPECT_EQ(datum.size(), 20u);
        EXPECT_EQ(datum.back(), 'Z');
        // The year shows that the clock was used and that the bad value was not taken as zero.
        EXPECT_NE(datum.substr(0, 4), "1970");
    }
}

TEST(Revisionen, RunBuilderCutsTabsAndBreaksAndKeepsTemplatePropertiesInTrackedRuns) {
    Baum b("<w:p><w:r><w:rPr><w:u w:val=\"double\"/><w:color w:val=\"FF0000\"/><w:b/></w:rPr><w:t>x</w:t></w:r></w:p>");
    Baukontext tracked;
    // The properties are fetched before their paragraph is removed and serve as the template
    // afterwards, also for the flat run further down.
    xml::Node vorlage = wml::kind(wml::kind(b.p(), "r"), "rPr");
    xml::Node p = b.p();
    p.remove();
    b.body().append_element(wml::W, "p");
    xml::Node neu = b.p();
    // A tab becomes w:tab and a vertical tab w:br, so this one run holds three separate w:t
    // elements.
    make_run(tracked, neu, U"a\tb\vc", {}, false);
    // Empty text still writes an element, and the true flag makes it w:delText instead of w:t.
    make_run(tracked, neu, U"", {}, true);
    // In a tracked build the change kind leaves the properties alone: the template's red and
    // double underline come through unchanged.
    make_run(tracked, neu, U"d", vorlage, true, "delete");
    EXPECT_EQ(b.markup(),
              "<w:p><w:r><w:t xml:space=\"preserve\">a</w:t><w:tab/><w:t xml:space=\"preserve\">b</w:t><w:br/>"
              "<w:t xml:space=\"preserve\">c</w:t></w:r><w:r><w:delText xml:space=\"preserve\"/></w:r>"
              "<w:r><w:rPr><w:u w:val=\"double\"/><w:color w:val=\"FF0000\"/><w:b/></w:rPr>"
              "<w:delText xml:space=\"preserve\">d</w:delText></w:r></w:p>");

    // The flat template: exactly one colour and one decoration, in schema order.
    Baukontext flat(true);
    // Here the template's colour and underline give way to those of the insertion. Bold stays and
    // moves to the front, so three children remain.
    xml::Node r = make_run(flat, neu, U"e", vorlage, false, "insert");
    EXPECT_EQ(wml::kind(r, "rPr").children().size(), 3u);
    EXPECT_EQ(wml::kind(r, "rPr").children()[0].name(), "b");
    EXPECT_EQ(wml::kindwert(wml::kind(r, "rPr"), "color"), "0050B3");
    EXPECT_EQ(wml::kindwert(wml::kind(r, "rPr"), "u"), "single");
    xml::Node s = make_run(flat, neu, U"f", {}, false, "move_from");
    EXPECT_TRUE(wml::kind(wml::kind(s, "rPr"), "dstrike"));
    EXPECT_EQ(wml::kindwert(wml::kind(s, "rPr"), "color"), "1E7A3C");
}

TEST(Revisionen, WrapperTakesTheNextIdAndTheAuthorOfItsKind) {
    Umgebung epoche("SOURCE_DATE_EPOCH", "0");
    Baum b("<w:p><w:r><w:t>x</w:t></w:r></w:p>");
    Baukontext ctx(false, "", "en");
    // The wrapper takes the run's place in the paragraph and leaves its w:t as it is; w:delText is
    // the work of make_run.
    wrap(ctx, "del", wml::kind(b.p(), "r"));
    EXPECT_EQ(b.markup(),
              "<w:p><w:del w:id=\"5001\" w:author=\"Semvora\u00ae (Deletion)\" w:date=\"1970-01-01T00:00:00Z\">"
              "<w:r><w:t>x</w:t></w:r></w:del></w:p>");
}

TEST(Revisionen, StyleEmphasisFollowsTheChainAndSurvivesCycles) {
    const xml::Document styles = xml::parse(
        "<w:styles " + testing::W_DEKLARATION +
        "><w:docDefaults><w:rPrDefault><w:rPr><w:i w:val=\"0\"/></w:rPr></w:rPrDefault></w:docDefaults>"
        "<w:style w:styleId=\"Basis\"><w:rPr><w:b/></w:rPr></w:style>"
        "<w:style w:styleId=\"Titel\"><w:basedOn w:val=\"Basis\"/><w:rPr><w:caps w:val=\"true\"/></w:rPr></w:style>"
        "<w:style w:styleId=\"Aus\"><w:basedOn w:val=\"Basis\"/><w:rPr><w:b w:val=\"off\"/></w:rPr></w:style>"
        "<w:style w:styleId=\"Selbst\"><w:basedOn w:val=\"Selbst\"/><w:rPr><w:b/></w:rPr></w:style>"
        "<w:style w:styleId=\"Waise\"><w:basedOn w:val=\"Fehlt\"/></w:style></w:styles>");
    const Stilbetonung stile = load_style_props(styles.root());
    // The three values are bold, italic and caps. An empty one means that nothing was said, false
    // that it was switched off, as the defaults do with italic.
    EXPECT_EQ(stile.at(""), (Betonung{std::nullopt, false, std::nullopt}));
    // Bold comes from Basis, italic from the document defaults and caps from the style itself.
    EXPECT_EQ(stile.at("Titel"), (Betonung{true, false, true}));
    // The style's own "off" beats the bold it would inherit from Basis.
    EXPECT_EQ(stile.at("Aus"), (Betonung{false, false, std::nullopt}));
    // A style based on itself must end the walk up the chain and keep its own bold.
    EXPECT_EQ(stile.at("Selbst"), (Betonung{true, false, std::nullopt}));
    // A base that does not exist leaves just the document defaults.
    EXPECT_EQ(stile.at("Waise"), stile.at(""));
    // A file that cannot be read gives the one entry for the defaults and no exception.
    EXPECT_EQ(load_style_props(std::filesystem::path("/nonexistent/styles.xml")).size(), 1u);

    Baum b("<w:p><w:pPr><w:pStyle w:val=\"Titel\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p><w:p/>");
    EXPECT_EQ(element_effective_props(b.p(0), stile), stile.at("Titel"));
    EXPECT_EQ(element_effective_props(b.p(1), stile), stile.at(""));

    // Baking adds what the style gives; explicit emphasis writes only what the target lacks.
    Baukontext ctx;
    xml::Node ort = b.p(1);
    // Italic is false in Titel and is not written; only what is switched on gets baked in.
    xml::Node gebacken = bake_props_into_rpr(ctx, {}, stile.at("Titel"), ort);
    EXPECT_TRUE(wml::kind(gebacken, "b") && wml::kind(gebacken, "caps") && !wml::kind(gebacken, "i"));
    EXPECT_FALSE(wml::kind(bake_props_into_rpr(ctx, {}, stile.at("Aus"), ort), "b"));
    // The source has bold and caps, the target style only bold. Bold is therefore written as "0",
    // and the caps are dropped without a counterpart.
    xml::Node fett_ziel = force_plain_rpr(ctx, gebacken, Betonung{true, false, false}, ort);
    EXPECT_EQ(wml::kindwert(fett_ziel, "b"), "0");
    EXPECT_FALSE(wml::kind(fett_ziel, "caps"));  // the target has no caps: nothing to switch off
    EXPECT_TRUE(force_plain_rpr(ctx, gebacken, Betonung{}, ort).children().empty());
}

TEST(Revisionen, CharacterMapGivesBlanksAndTabsNoEmphasis) {
    Baum b("<w:p><w:r><w:rPr><w:b/><w:u w:val=\"single\"/></w:rPr><w:t xml:space=\"preserve\">Two  words</w:t></w:r>"
           "<w:r><w:t xml:space=\"preserve\">a\u00a0b </w:t><w:tab/><w:t>c</w:t></w:r>"
           "<w:r><w:drawing><w:p><w:r><w:t>box</w:t></w:r></w:p></w:drawing></w:r></w:p>");
    Baukontext ctx;
    // The double blank counts once, the blank before the tab vanishes and the text box adds
    // nothing: 9 characters from the first run, then a, blank, b, tab and c make 14.
    const Zeichenformate karte = char_format_map(ctx, b.p(), U"Two wordsa b\tc");
    ASSERT_EQ(karte.size(), 14u);
    std::u32string text;
    for (const auto& [c, rpr] : karte) text += c;
    EXPECT_EQ(text, U"Two wordsa b\tc");
    xml::Node fett = wml::kind(wml::kind(b.p(), "r"), "rPr");
    EXPECT_TRUE(karte[0].second == fett && karte[8].second == fett);
    EXPECT_FALSE(karte[3].second == fett);  // the one blank left: an emphasis-free copy
    EXPECT_FALSE(wml::kind(karte[3].second, "b") || wml::kind(karte[3].second, "u"));
    EXPECT_FALSE(karte[10].second);  // the non-breaking space of a run without properties
    // The map follows the paragraph text where the runs' own reading differs.
    const Zeichenformate angepasst = char_format_map(ctx, b.p(), U"Two words a b\tc");
    // The text passed in has one more blank, after "words", so there are 15 entries and the
    // formats behind it shift along by one.
    ASSERT_EQ(angepasst.size(), 15u);
    EXPECT_TRUE(angepasst.back().second == karte.back().second);
}

TEST(Revisionen, FieldParagraphsThatStayWhole) {
    const std::string anfang = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>";
    const std::string trenner = "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
    const std::string ende = "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
    // Builds the full run sequence of a field: begin, code, separator, result, end.
    auto feld = [&](const std::string& code, const std::string& ergebnis) {
        return anfang + "<w:r><w:instrText>" + code + "</w:instrText></w:r>" + trenner + "<w:r><w:t>" + ergebnis +
               "</w:t></w:r>" + ende;
    };
    struct Fall {
        std::string p;
        bool geschuetzt;
    };
    // A paragraph made of a field alone is protected, and so is one with a table of contents
    // field, even in lower case and beside other text. Fields next to ordinary text are not, nor
    // is the w:fldSimple form.
    const std::vector<Fall> faelle = {
        {"<w:p>" + feld(" PAGE ", "3") + "</w:p>", true},
        {"<w:p><w:r><w:t>See clause </w:t></w:r>" + feld(" REF _Ref1 \\h ", "6.1") + "</w:p>", false},
        {"<w:p><w:r><w:t>Contents</w:t></w:r>" + feld(" toc \\o \"1-3\" ", "x") + "</w:p>", true},
        {"<w:p><w:r><w:t>Intro</w:t></w:r>" + feld(" HYPERLINK \\l x ", "Intro") + feld(" PAGEREF x ", "2") + "</w:p>",
         false},
        {"<w:p><w:r><w:t>plain</w:t></w:r></w:p>", false},
        {"<w:p><w:fldSimple w:instr=\" PAGE \"><w:r><w:t>4</w:t></w:r></w:fldSimple></w:p>", false},
    };
    // The temporary Baum lives until the end of the whole statement, so the paragraph is still
    // valid while has_field reads it.
    for (const Fall& f : faelle) EXPECT_EQ(has_field(Baum(f.p).p()), f.geschuetzt) << f.p;
}

}  // namespace
}  // namespace quarvel::native
