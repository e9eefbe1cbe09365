/*
 * Checks how font names and paragraphs are turned into a family, a bold or italic flag, a serif or
 * sans class and a base size, and how substitute font files are chosen and registered. Many cases
 * go straight from a name to its expected result; others first build paragraphs, a font mapping or
 * a scratch folder. The mapping set through reading::setzen and the registered families outlive
 * the call that made them, so the order of calls matters there. The search for substitutes runs on
 * a subclass of Linux with its own folder, while registration uses the machine's fonts.
 */
#include "quarvel/faithful/schriften.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "quarvel/base/layout.hpp"
#include "quarvel/faithful/zeilen.hpp"
#include "quarvel/reading/schriftnamen.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::faithful {
namespace {

namespace fs = std::filesystem;

TEST(Schriften, FamilyFromTheNameAlone) {
    // The subset prefix and the style suffix drop off, an underscore becomes a blank, and
    // Liberation Serif counts as Times New Roman. A name that tells nothing, such as CIDFont+F1,
    // gives an empty family.
    const std::vector<std::pair<std::string, std::string>> faelle = {
        {"ABCDEF+TimesNewRomanPS-BoldMT", "Times New Roman"},
        {"Arial,Bold", "Arial"},
        {"CIDFont+F1", ""},
        {"MyriadPro-Regular", "MyriadPro"},
        {"ArialBoldItalic", "Arial"},
        {"LiberationSerif-Italic", "Times New Roman"},
        {"Foo_Bar Semibold", "Foo Bar"},
        {"", ""},
    };
    for (const auto& [name, familie] : faelle) EXPECT_EQ(_font_family_aus_name(name), familie) << name;
}

TEST(Schriften, BoldAndItalicByNameAndEmbeddedFont) {
    EXPECT_TRUE(_is_bold_name("Calibri-Bold"));
    EXPECT_TRUE(_is_bold_name("Foo-Bd"));
    EXPECT_FALSE(_is_bold_name("Arial"));
    EXPECT_TRUE(_is_italic_name("Times-Oblique"));

    reading::Schriftzuordnung karte;
    karte.einfuegen("Verdana", {"Verdana", true, false});
    // The mapping says not bold here, yet the name does: either source is enough. "Verdana" above
    // is the reverse case, bold by the mapping alone.
    karte.einfuegen("Arial-BoldMT", {"Arial", false, false});
    karte.einfuegen("CIDFont+F3", {"Verdana", false, false});
    reading::setzen(karte);
    EXPECT_TRUE(_is_bold_font("Verdana"));
    EXPECT_TRUE(_is_bold_font("Arial-BoldMT"));  // the name still makes it bold
    EXPECT_EQ(_font_family("CIDFont+F3"), "Verdana");
    // The mapping is shared state; emptying it keeps it from later tests and shows that the family
    // of CIDFont+F3 came from it alone.
    reading::leeren();
    EXPECT_EQ(_font_family("CIDFont+F3"), "");
}

TEST(Schriften, DominantClassAndBaseSize) {
    // The length of the text is the paragraph's weight in the vote.
    auto absatz = [](std::string familie, double groesse, std::size_t laenge, Art art = Art::body) {
        Absatz a;
        a.kind = art;
        a.fontfam = std::move(familie);
        a.size = groesse;
        a.text = std::u32string(laenge, U'x');
        return a;
    };
    using Ergebnis = std::pair<std::string, int>;
    // A tie of 300 to 300 characters goes to serif; one character fewer on the serif side, below,
    // makes it sans.
    EXPECT_EQ(_dominant_font_and_size({absatz("Verdana", 11, 300), absatz("Times New Roman", 11, 300)}), (Ergebnis{"serif", 11}));
    EXPECT_EQ(_dominant_font_and_size({absatz("Arial", 11, 300), absatz("Times New Roman", 11, 299)}), (Ergebnis{"sans", 11}));
    // 10.5 wins with 100 characters against 90 and comes out as 10, not 11. The next two cases
    // show the limits: 16 becomes 13 and 7 becomes 9.
    EXPECT_EQ(_dominant_font_and_size({absatz("Arial", 10.5, 100), absatz("Arial", 12, 90)}), (Ergebnis{"sans", 10}));
    EXPECT_EQ(_dominant_font_and_size({absatz("Arial", 16, 100)}), (Ergebnis{"sans", 13}));
    EXPECT_EQ(_dominant_font_and_size({absatz("Arial", 7, 100)}), (Ergebnis{"sans", 9}));
    // Headings do not vote, so without body text the default of serif at 11 points remains.
    EXPECT_EQ(_dominant_font_and_size({absatz("Arial", 16, 100, Art::heading)}), (Ergebnis{"serif", 11}));
}

TEST(Schriften, ClassOfAFontName) {
    struct Fall {
        std::string name;
        std::optional<bool> serifen;
    };
    // An empty optional means that the class is unknown, which the comparison keeps apart from
    // false (sans). "Microsoft Sans Serif" is sans although its name contains "Serif".
    const std::vector<Fall> faelle = {
        {"ABCDEF+TimesNewRomanPSMT", true}, {"Georgia", true},        {"KUYGUP+NimbusRomNo9L-Regu", true},
        {"TLZTLU+CMR8", true},              {"CMBX12", true},         {"ptmr8r", true},
        {"TeXGyreTermes-Bold", true},       {"ArialMT", false},       {"NimbusSanL-Regu", false},
        {"CMSS10", false},                  {"Microsoft Sans Serif", false},
        {"DSQVLB+CMSY8", std::nullopt},     {"CIDFont+F1", std::nullopt}, {"", std::nullopt},
    };
    for (const Fall& f : faelle) EXPECT_EQ(_serifenschrift(f.name), f.serifen) << f.name;
    Absatz tex;
    tex.kind = Art::body;
    tex.fontfam = "NimbusRomNo9L";
    tex.size = 10;
    tex.text = std::u32string(300, U'x');
    EXPECT_EQ(_dominant_font_and_size({tex}).first, "serif");
}

// A system whose font folder and substitute sets a test decides.
class Schriftsystem : public Linux {
public:
    Schriftsystem(fs::path ordner, std::vector<Schriftsatz> saetze) : ordner_(std::move(ordner)), saetze_(std::move(saetze)) {}
    std::vector<std::string> schriftordner() const override { return {ordner_.string()}; }
    // The argument is ignored: the same sets come back whichever class is asked for.
    std::vector<Schriftsatz> ersatzschriften(const std::string&) const override { return saetze_; }

private:
    fs::path ordner_;
    std::vector<Schriftsatz> saetze_;
};

TEST(Schriften, SubstituteSetsCountOnlyWhenComplete) {
    testing::ScratchDir ordner;
    // verdanaz.ttf is left out on purpose, so the Verdana set lacks its bold italic. Empty files
    // will do, as the search needs no font data.
    for (const char* f : {"verdana.ttf", "verdanab.ttf", "verdanai.ttf", "arial.ttf", "arialbd.ttf", "ariali.ttf", "arialbi.ttf"})
        testing::write_file(ordner.path() / f, "");
    const Schriftsatz verdana{{"", "verdana.ttf"}, {"-Bold", "verdanab.ttf"}, {"-Italic", "verdanai.ttf"}, {"-BoldItalic", "verdanaz.ttf"}};
    const Schriftsatz arial{{"", "arial.ttf"}, {"-Bold", "arialbd.ttf"}, {"-Italic", "ariali.ttf"}, {"-BoldItalic", "arialbi.ttf"}};
    // Verdana comes first but is incomplete, so all four files are taken from Arial rather than
    // mixed.
    const auto satz = _systemschrift(Schriftsystem(ordner.path(), {verdana, arial}), "sans");
    ASSERT_EQ(satz.size(), 4u);
    EXPECT_EQ(satz.at("-BoldItalic"), ordner.path() / "arialbi.ttf");
    EXPECT_TRUE(_systemschrift(Schriftsystem(ordner.path(), {verdana}), "sans").empty());
    EXPECT_TRUE(_vollstaendiger_satz({"verdana.ttf", "verdanaz.ttf"}, {ordner.path()}).empty());
}

TEST(Schriften, SubstituteFamiliesAreRegisteredOnce) {
    const std::string serif = _register_serif();
    EXPECT_EQ(_register_serif(), serif);
    // Which of the two names comes back depends on the fonts installed.
    EXPECT_TRUE(serif == "SVSerif" || serif == "Times-Roman");
    EXPECT_TRUE(layout::schriftname_bekannt(serif));
    if (fs::exists("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf")) {
        EXPECT_EQ(_register_sans(), "ZADaroArial");
    }
    // A registered family gets "-Bold" appended, whereas Times-Roman loses its "-Roman" for it.
    EXPECT_EQ(fetter_schnitt("SVSerif"), "SVSerif-Bold");
    EXPECT_EQ(fetter_schnitt("Times-Roman"), "Times-Bold");
    EXPECT_EQ(schnitt_aus_name("Helvetica-Bold").familie, "Helvetica");
    EXPECT_TRUE(schnitt_aus_name("ZADaroArial-Bold").fett);
}

}  // namespace
}  // namespace quarvel::faithful
