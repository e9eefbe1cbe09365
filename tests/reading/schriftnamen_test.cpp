// Font style: the rules on internal font names, the map read from embedded font files (real
// TrueType files of the system's fonts, embedded in PDFs written here), its scopes per thread
// and its cache.
#include "quarvel/reading/schriftnamen.hpp"

#include <gtest/gtest.h>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>

#include <filesystem>
#include <string>
#include <thread>

#include "quarvel/reading/schriftstil.hpp"
#include "tests/support/pdfbau.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel;
using namespace quarvel::reading;
namespace fs = std::filesystem;
using quarvel::testing::PdfBau;

namespace {

// Fixed system paths; tests that read these files must begin with SCHRIFTEN_NOETIG, or they fail
// where the fonts are missing.
const fs::path DEJAVU_FETT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const fs::path DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const fs::path LIBERATION_KURSIV = "/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf";

struct Schrift {
    // Written unescaped behind a slash as /FontName and /BaseFont, so it must be a valid PDF name
    // without blanks.
    std::string name;
    std::string datei;        // the bytes of a TrueType file, or empty
    std::string deskriptor;   // further entries of the descriptor
    std::string filter;       // entries of the font file's stream (a /Filter, say)
};

// A PDF whose page uses these fonts as /F0, /F1, ...
std::string pdf_mit(const std::vector<Schrift>& schriften) {
    // Objects are created from the bottom up, because each refers to the number of the one before:
    // font file, descriptor, font, page.
    PdfBau bau;
    std::string res;
    for (std::size_t i = 0; i < schriften.size(); ++i) {
        const Schrift& s = schriften[i];
        std::string datei;
        // Without bytes there is no /FontFile2 entry, which leaves the reader nothing but the
        // descriptor to go by.
        if (!s.datei.empty()) datei = " /FontFile2 " + std::to_string(bau.strom(s.filter, s.datei)) + " 0 R";
        // The default is added only when the caller gives no /Flags, as F8 does below; otherwise
        // the dictionary would hold the key twice.
        const std::string flags = s.deskriptor.find("/Flags") == std::string::npos ? " /Flags 32" : "";
        const int d = bau.objekt("<< /Type /FontDescriptor /FontName /" + s.name + flags + " /FontBBox [0 -200 1000 900] " +
                                 s.deskriptor + datei + " >>");
        const int f = bau.objekt("<< /Type /Font /Subtype /TrueType /BaseFont /" + s.name + " /FontDescriptor " +
                                 std::to_string(d) + " 0 R >>");
        res += "/F" + std::to_string(i) + " " + std::to_string(f) + " 0 R ";
    }
    // The page content is empty: the fonts are to be found through the resources, without any text
    // being shown in them.
    bau.seite("", "/Font << " + res + ">>");
    return bau.pdf();
}

bool schriften_da() { return fs::exists(DEJAVU_FETT) && fs::exists(DEJAVU) && fs::exists(LIBERATION_KURSIV); }

// A Flate stream that inflates to 2 MiB more than a font file may have.
std::string aufblasende_schriftdatei() {
    // Declared before the Flate stage, which writes into it and must be destroyed first.
    Pl_Buffer puffer("puffer");
    Pl_Flate flate("flate", &puffer, Pl_Flate::a_deflate);
    const std::string nullen(1 << 20, '\0');
    // The shift turns the limit into whole MiB, and each round writes one MiB of zeros. A limit of
    // 8 MiB, for example, would give ten rounds. Zeros pack so well that the stream itself stays
    // small.
    for (std::size_t i = 0; i < (pdf::SCHRIFTDATEI_HOECHSTENS >> 20) + 2; ++i)
        flate.write(reinterpret_cast<const unsigned char*>(nullen.data()), nullen.size());
    // Flushes what the compressor still holds and closes the buffer behind it; the buffer can be
    // fetched only after that.
    flate.finish();
    auto gepackt = puffer.getBufferSharedPointer();
    // The length is passed along because packed data may contain null bytes, at which a plain C
    // string would end.
    return std::string(reinterpret_cast<const char*>(gepackt->getBuffer()), gepackt->getSize());
}

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would run on.
#define SCHRIFTEN_NOETIG() \
    if (!schriften_da()) GTEST_SKIP() << "DejaVu or Liberation fonts not installed; skipped"

// A missing entry ends this helper before the pointer is used, but not the calling test, which
// goes on to its next font.
void erwarte(const Schriftzuordnung& z, const std::string& name, const std::string& familie, bool fett, bool kursiv) {
    const Schnitt* s = z.finden(name);
    ASSERT_TRUE(s) << name;
    EXPECT_EQ(s->familie, familie) << name;
    EXPECT_EQ(s->fett, fett) << name;
    EXPECT_EQ(s->kursiv, kursiv) << name;
}

}  // namespace

TEST(Schriftstil, NamesTellBoldItalicAndFamily) {
    struct Fall {
        const char* name;
        const char* familie;
        bool fett, kursiv;
    };
    // The subset prefix, the PS and MT endings and the cut words fall away. Known names are spaced
    // out, as in "Times New Roman", yet "LiberationSerif" stays in one piece, so capitals alone do
    // not split a name. "Bd" counts as bold but remains in the family, giving "Foo Bd". Names that
    // tell nothing, such as "X9", give an empty family.
    const Fall faelle[] = {
        {"FAAABG+Verdana-BoldItalic", "Verdana", true, true},
        {"TimesNewRomanPS-ItalicMT", "Times New Roman", false, true},
        {"TimesNewRomanPS-BoldMT", "Times New Roman", true, false},
        {"ArialMT", "Arial", false, false},
        {"Arial,Bold", "Arial", true, false},
        {"CourierNewPS-BoldMT", "Courier New", true, false},
        {"ABCDEE+Calibri,Italic", "Calibri", false, true},
        {"CIDFont+F1", "", false, false},
        {"BAAAAA+LiberationSerif", "LiberationSerif", false, false},
        {"Garamond-Kursiv", "Garamond", false, true},
        {"Helvetica-Oblique", "Helvetica", false, true},
        {"Foo-Bd", "Foo Bd", true, false},
        {"SegoeUI-Semibold", "Segoe UI", true, false},
        {"Minion Pro", "Minion", false, false},
        {"X9", "", false, false},
        {"", "", false, false},
    };
    // An active map would come before the name rule, so it must be gone before the rule can be
    // tested by itself.
    leeren();
    for (const Fall& f : faelle) {
        EXPECT_EQ(_font_family_aus_name(f.name), f.familie) << f.name;
        // With no map active, the general lookup must agree with the pure name rule.
        EXPECT_EQ(_font_family(f.name), f.familie) << f.name;
        EXPECT_EQ(_is_bold_font(f.name), f.fett) << f.name;
        EXPECT_EQ(_is_italic_font(f.name), f.kursiv) << f.name;
    }
}

TEST(Schriftstil, TheActiveMapComesFirstAndTheNameRuleAddsBoldAndItalic) {
    // Each entry sets map and name against each other in a different way: a name that says
    // nothing, a map that denies the bold in the name, an entry without a family, and one to be
    // found through a prefixed name.
    Schriftzuordnung z;
    z.einfuegen("CIDFont+F1", {"Verdana", true, false});
    z.einfuegen("Text-Bold", {"Textschrift", false, false});
    z.einfuegen("Schlicht", {"", true, true});
    z.einfuegen("Verdana-Bold", {"MS Verdana", false, false});
    setzen(z);
    EXPECT_EQ(_font_family("CIDFont+F1"), "Verdana");
    EXPECT_TRUE(_is_bold_font("CIDFont+F1"));
    EXPECT_FALSE(_is_italic_font("CIDFont+F1"));
    EXPECT_TRUE(_is_bold_font("Text-Bold"));   // the map says not bold, the name says bold
    EXPECT_TRUE(_is_bold_font("Schlicht"));    // the map says bold, the name says nothing
    EXPECT_TRUE(_is_italic_font("Schlicht"));
    EXPECT_EQ(_font_family("Schlicht"), "Schlicht");  // no family in the map: the name rule
    // A name with a subset prefix is found without it; the map's family goes through the rule.
    EXPECT_EQ(familie("ABCDEF+Verdana-Bold"), "MS Verdana");
    EXPECT_EQ(_font_family("ABCDEF+Verdana-Bold"), "MS Verdana");
    // Blanks around the name do not hinder the lookup.
    EXPECT_EQ(ist_fett("  CIDFont+F1 "), true);
    // No value means the map does not know the font, which is different from a known font that is
    // not bold. An entry with an empty family likewise gives no value from familie, though
    // _font_family then falls back on the name.
    EXPECT_EQ(ist_fett("Unbekannt"), std::nullopt);
    EXPECT_EQ(familie("Schlicht"), std::nullopt);
    EXPECT_EQ(ist_kursiv(""), std::nullopt);
    // Takes the map off this thread again, so that later tests do not see it; the same name then
    // tells nothing.
    leeren();
    EXPECT_EQ(_font_family("CIDFont+F1"), "");
    EXPECT_FALSE(_is_bold_font("CIDFont+F1"));
}

TEST(Schriftnamen, TheMapReadsFamilyAndCutFromEmbeddedFontFilesAndDescriptors) {
    SCHRIFTEN_NOETIG();
    // The name table of a regular DejaVu Sans rewritten to the family "DejaVu Bold": the last
    // word is a cut word, whatever head.macStyle says.
    std::string umbenannt = quarvel::testing::read_file(DEJAVU);
    // Both names are 11 characters long. The bytes can therefore be replaced in place without
    // moving any offset or length in the font file.
    const std::u16string alt = u"DejaVu Sans", neu = u"DejaVu Bold";
    // Gives the UTF-16 big-endian bytes, high byte first: "D" becomes 00 44.
    const auto be = [](const std::u16string& s) {
        std::string out;
        for (char16_t c : s) out += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
        return out;
    };
    // Replaces the name both as UTF-16 and as single bytes, so that no record with the old family
    // remains, whichever one the reader picks.
    for (const auto& [von, zu] : {std::pair{be(alt), be(neu)}, std::pair{std::string("DejaVu Sans"), std::string("DejaVu Bold")}})
        for (auto pos = umbenannt.find(von); pos != std::string::npos; pos = umbenannt.find(von, pos + 1)) umbenannt.replace(pos, von.size(), zu);
    const std::string bombe = aufblasende_schriftdatei();

    quarvel::testing::ScratchDir ordner;
    // F1 to F3 are told by their font files. F4 to F6 have none and depend on angle and weight. F7
    // inflates beyond the limit and F8 is no font file, so both must fall back on their
    // descriptors; F8 is italic through /Flags alone, which exceed the default 32 by 64.
    quarvel::testing::write_file(ordner / "a.pdf",
                                 pdf_mit({{"CIDFont+F1", quarvel::testing::read_file(DEJAVU_FETT), "/ItalicAngle 0"},
                                          {"ABCDEF+F2", quarvel::testing::read_file(LIBERATION_KURSIV), ""},
                                          {"F3", umbenannt, "/ItalicAngle 0"},
                                          {"F4", "", "/ItalicAngle -12"},
                                          {"F5", "", "/FontWeight 700"},
                                          {"F6", "", "/ItalicAngle 2 /FontWeight 400"},
                                          {"F7", bombe, "/ItalicAngle -12", "/Filter /FlateDecode"},
                                          {"F8", "keine Schriftdatei", "/Flags 96"}}));
    const Schriftzuordnung z = zuordnung_lesen(ordner / "a.pdf");
    erwarte(z, "CIDFont+F1", "DejaVu Sans", true, false);
    erwarte(z, "ABCDEF+F2", "Liberation Sans", false, true);
    // "Bold" has moved from the family into the cut, which leaves "DejaVu".
    erwarte(z, "F3", "DejaVu", true, false);
    erwarte(z, "F4", "", false, true);
    erwarte(z, "F5", "", true, false);
    // An angle of 2 and a weight of 400 say neither italic nor bold, and without a family there is
    // nothing to record.
    EXPECT_FALSE(z.finden("F6"));
    erwarte(z, "F7", "", false, true);
    erwarte(z, "F8", "", false, true);
    // Eight fonts less F6; the prefixed name of F2 counts once.
    EXPECT_EQ(z.eintraege().size(), 7u);

    // Three entries carry a family, each a different one, and the answer is that of the first
    // font, /F0.
    EXPECT_EQ(vorherrschende_familie(ordner / "a.pdf"), "DejaVu Sans");
    // A missing or broken file gives an empty map, not an exception.
    EXPECT_TRUE(zuordnung_lesen(ordner / "fehlt.pdf").empty());
    quarvel::testing::write_file(ordner / "kaputt.pdf", "kein PDF");
    EXPECT_TRUE(zuordnung_lesen(ordner / "kaputt.pdf").empty());
}

TEST(Schriftnamen, AnIdentityFontWhoseFileInflatesBeyondTheLimitKeepsItsPlaceholders) {
    PdfBau bau;
    const int ff = bau.strom("/Filter /FlateDecode", aufblasende_schriftdatei());
    // With Identity-H and an identity glyph map the code is the glyph number, and there is no
    // /ToUnicode. Only the font file could tell the character, and that file is too large to be
    // read.
    const int cid = bau.objekt(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Bombe /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
        "/Supplement 0 >> /CIDToGIDMap /Identity /FontDescriptor << /Type /FontDescriptor /FontName /Bombe /Flags 4 "
        "/Descent -200 /FontFile2 " + std::to_string(ff) + " 0 R >> >>");
    const int font = bau.objekt("<< /Type /Font /Subtype /Type0 /BaseFont /Bombe /Encoding /Identity-H /DescendantFonts [" +
                                std::to_string(cid) + " 0 R] >>");
    bau.seite("BT /F1 20 Tf 72 700 Td <0037> Tj ET", "/Font << /F1 " + std::to_string(font) + " 0 R >>");
    const auto seite = pdf::Dokument::aus_bytes(bau.pdf()).seite(0);
    ASSERT_EQ(seite.glyphen.size(), 1u);
    // The code <0037> is 3 * 16 + 7 = 55, which appears as the placeholder.
    EXPECT_EQ(seite.glyphen[0].text, U"(cid:55)");
}

TEST(Schriftnamen, FontsAreFoundInFormsUpToFourLevelsBelowThePage) {
    SCHRIFTEN_NOETIG();
    PdfBau bau;
    // The angle is what gives each font an entry in the map; without it, a font that was found
    // would look the same as one that was missed.
    const auto schrift = [&](const std::string& name) {
        return bau.objekt("<< /Type /Font /Subtype /TrueType /BaseFont /" + name +
                          " /FontDescriptor << /Type /FontDescriptor /FontName /" + name + " /Flags 32 /ItalicAngle -10 >> >>");
    };
    // Forms are built from the inside out, since each needs the number of the form it contains.
    // The loop wraps this fifth level in levels 4 to 1, and the page then refers to level 1.
    int form = bau.strom("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /T5 " +
                             std::to_string(schrift("Tiefe5")) + " 0 R >> >>",
                         "");
    for (int tiefe = 4; tiefe >= 1; --tiefe)
        form = bau.strom("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /X " + std::to_string(form) +
                             " 0 R >> /Font << /T" + std::to_string(tiefe) + " " +
                             std::to_string(schrift("Tiefe" + std::to_string(tiefe))) + " 0 R >> >>",
                         "");
    bau.seite("", "/XObject << /X " + std::to_string(form) + " 0 R >>");
    const Schriftzuordnung z = zuordnung_aus_speicher(bau.pdf());
    for (int tiefe = 1; tiefe <= 4; ++tiefe) EXPECT_TRUE(z.finden("Tiefe" + std::to_string(tiefe))) << tiefe;
    // The fifth level is well formed too; it is left out only for its depth.
    EXPECT_FALSE(z.finden("Tiefe5"));
}

TEST(Schriftnamen, ScopesSetTheFileMapForTheirThreadOnlyAndNest) {
    SCHRIFTEN_NOETIG();
    quarvel::testing::ScratchDir ordner;
    // Both files use the same font name, so the family returned shows which map is active.
    quarvel::testing::write_file(ordner / "a.pdf", pdf_mit({{"CIDFont+F1", quarvel::testing::read_file(DEJAVU_FETT), ""}}));
    quarvel::testing::write_file(ordner / "b.pdf", pdf_mit({{"CIDFont+F1", quarvel::testing::read_file(LIBERATION_KURSIV), ""}}));
    leeren();
    EXPECT_EQ(_font_family("CIDFont+F1"), "");
    {
        // The scope lasts as long as this object. It must be held in a variable, as a temporary
        // would end the scope at the semicolon.
        auto bereich = schriften_aus(ordner / "a.pdf");
        EXPECT_EQ(_font_family("CIDFont+F1"), "DejaVu Sans");
        EXPECT_TRUE(_is_bold_font("CIDFont+F1"));
        std::optional<std::string> anderer_faden;
        // The join comes before the result is read, so the two threads never touch the variable at
        // the same time.
        std::thread([&] { anderer_faden = familie("CIDFont+F1"); }).join();
        EXPECT_EQ(anderer_faden, std::nullopt);
        {
            auto innen = schriften_aus(ordner / "b.pdf");
            EXPECT_EQ(_font_family("CIDFont+F1"), "Liberation Sans");
            EXPECT_TRUE(_is_italic_font("CIDFont+F1"));
        }
        // Ending the inner scope brings back the outer map; it does not simply clear the active
        // one.
        EXPECT_EQ(_font_family("CIDFont+F1"), "DejaVu Sans");
        // Leaving the scope through an exception must restore the outer map as well.
        try {
            auto innen = schriften_aus(ordner / "b.pdf");
            throw std::runtime_error("Abbruch");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(_font_family("CIDFont+F1"), "DejaVu Sans");
    }
    EXPECT_EQ(familie("CIDFont+F1"), std::nullopt);
    EXPECT_TRUE(_aktiv().empty());
}

TEST(Schriftnamen, TheCacheHoldsSixteenFilesAndASeventeenthEmptiesIt) {
    quarvel::testing::ScratchDir ordner;
    // Keeps all the maps alive. Otherwise a map dropped by the cache could be freed and its
    // address used again, and the pointer comparison at the end would mean nothing.
    std::vector<std::shared_ptr<const Schriftzuordnung>> karten;
    for (int i = 0; i < 17; ++i) {
        const fs::path p = ordner / ("d" + std::to_string(i) + ".pdf");
        quarvel::testing::write_file(p, pdf_mit({{"F" + std::to_string(i), "", "/FontWeight 700"}}));
        karten.push_back(zuordnung(p));
        EXPECT_TRUE(karten.back()->finden("F" + std::to_string(i)));
        // Compares the pointers, not the contents: the second call must return the very same map
        // from the cache.
        EXPECT_EQ(zuordnung(p), karten.back());
    }
    // The seventeenth emptied the cache before it was stored.
    EXPECT_EQ(zuordnung(ordner / "d16.pdf"), karten[16]);
    // Files 0 to 15 fill the sixteen places and file 16 clears them, so d0 is read anew into
    // another object, although its content is the same.
    EXPECT_NE(zuordnung(ordner / "d0.pdf"), karten[0]);
}
