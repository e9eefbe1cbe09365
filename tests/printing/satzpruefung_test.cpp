#include "quarvel/printing/satzpruefung.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/printing/word_druck.hpp"
#include "quarvel/reading/umwandlung.hpp"
#include "tests/native/kleinpaket.hpp"
#include "tests/printing/satzpruefung_zufall.hpp"
#include "tests/support/pdfbau.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::printing {
namespace {

namespace fs = std::filesystem;
namespace qt = quarvel::testing;
namespace kp = quarvel::native::testing;

using testing::satz_mit;
using testing::zufallstext;

std::u32string kette(const std::string& s) { return zeichenkette(text::from_utf8(s)); }

TEST(Satzpruefung, ChainKeepsLatinLettersAndDigitsOnly) {
    EXPECT_EQ(zeichenkette(U"Ä-ß «Straße» 1.2, Œuvre\u00AD\u00F7 Ωmega"), U"ästrae12uvre\u00F7mega");
    // Against its definition, the whole text in lower case and then filtered, on random mixtures
    // of ASCII and characters whose lower case is kept, longer, or depends on the context.
    const std::u32string vorrat = U"aZ9 .ÄÀÞŸİ\u212A\u212BΣσςΑ\u0307\u00DF\uFF21\U0001F600ǅẞ";
    std::mt19937 zufall(815);
    for (int fall = 0; fall < 500; ++fall) {
        std::u32string t;
        for (unsigned k = zufall() % 40; k > 0; --k) t += vorrat[zufall() % vorrat.size()];
        std::u32string soll;
        for (char32_t c : text::lower(t))
            if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || (c >= 0xE0 && c <= 0xFF)) soll += c;
        ASSERT_EQ(zeichenkette(t), soll) << text::to_utf8(t);
    }
}

// Cuts stretches (start, length, in kept characters) out of a 600-character chain and measures
// the whole chain against the rest.
TEST(Satzpruefung, GapMeasureCountsLongRunsAndReportsTheLargest) {
    struct Fall {
        std::vector<std::pair<std::size_t, std::size_t>> schnitte;
        std::size_t groesste;
        std::size_t fehlend;
    };
    const std::vector<Fall> faelle = {
        {{}, 0, 0},
        {{{200, 70}}, 70, 70},
        {{{100, 50}, {400, 50}}, 50, 100},  // missing count 100, but no run reaches 60
        {{{300, 60}}, 60, 60},
        {{{300, 59}}, 59, 59},
        {{{300, 39}}, 39, 0},  // shorter than 40: largest run only
    };
    const std::u32string r = kette(zufallstext(800, 7)).substr(0, 600);
    for (const Fall& f : faelle) {
        std::u32string c = r;
        for (auto it = f.schnitte.rbegin(); it != f.schnitte.rend(); ++it) c.erase(it->first, it->second);
        const Lueckenmass m = luecken_messen(r, c);
        EXPECT_EQ(m.groesste, f.groesste) << f.schnitte.size();
        EXPECT_EQ(m.fehlend, f.fehlend) << f.schnitte.size();
        EXPECT_EQ(m.laenge, 600u);
    }
    EXPECT_EQ(luecken_messen(r.substr(0, 15), U"").groesste, 0u) << "a reference below 16 reports nothing";
    EXPECT_EQ(luecken_messen(r, U"").groesste, 600u);
}

// The measure against its definition, counted out with a plain set of pieces, on chains of few
// letters (so pieces repeat and nearly match; the highest and lowest characters a chain may hold
// among them) and candidates made from the reference by random cuts and changes.
TEST(Satzpruefung, GapMeasureAgreesWithItsDefinitionOnRepetitiveChains) {
    const auto nach_definition = [](const std::u32string& r, const std::u32string& c) {
        std::set<std::u32string> stuecke;
        for (std::size_t i = 0; i + STUECK <= c.size(); ++i) stuecke.insert(c.substr(i, STUECK));
        std::vector<bool> gedeckt(r.size(), false);
        for (std::size_t i = 0; i + STUECK <= r.size(); ++i)
            if (stuecke.count(r.substr(i, STUECK)))
                for (std::size_t k = i; k < i + STUECK; ++k) gedeckt[k] = true;
        Lueckenmass m;
        m.laenge = r.size();
        std::size_t lauf = 0;
        for (std::size_t i = 0; i <= r.size(); ++i) {
            if (i < r.size() && !gedeckt[i]) {
                ++lauf;
                continue;
            }
            if (lauf >= LUECKE) m.fehlend += lauf;
            m.groesste = std::max(m.groesste, lauf);
            lauf = 0;
        }
        if (r.size() < STUECK) m = Lueckenmass{0, 0, r.size()};
        return m;
    };
    std::mt19937 zufall(4711);
    const std::u32string buchstaben = U"ab0\u00FF";
    const auto zeichen = [&] { return buchstaben[zufall() % buchstaben.size()]; };
    for (int fall = 0; fall < 300; ++fall) {
        std::u32string r;
        const std::size_t laenge = zufall() % 400;
        for (std::size_t i = 0; i < laenge; ++i) r += zufall() % 4 ? zeichen() : U'a';
        std::u32string c = r;
        for (unsigned k = zufall() % 4; k > 0 && !c.empty(); --k) c.erase(zufall() % c.size(), zufall() % 80);
        for (unsigned k = zufall() % 30; k > 0 && !c.empty(); --k) c[zufall() % c.size()] = zeichen();
        const Lueckenmass soll = nach_definition(r, c);
        const Lueckenmass ist = luecken_messen(r, c);
        ASSERT_EQ(ist.groesste, soll.groesste) << fall;
        ASSERT_EQ(ist.fehlend, soll.fehlend) << fall;
        ASSERT_EQ(ist.laenge, soll.laenge) << fall;
    }
    EXPECT_THROW(luecken_messen(std::u32string(20, U'a'), std::u32string(20, U'\u0100')), std::invalid_argument);
}

TEST(Satzpruefung, SpellingDifferencesOutsideTheChainAreComplete) {
    const std::u32string vorlage = U"Der Käufer zahlt „den Kaufpreis“ – binnen 14 Tagen – an den Ver\u00ADkäufer, frei Haus.";
    const std::u32string druck = U"DER KÄUFER ZAHLT \"DEN KAUF-\nPREIS\" - BINNEN 14 TAGEN - AN DEN VERKÄUFER FREI HAUS";
    EXPECT_EQ(luecken_messen(zeichenkette(vorlage), zeichenkette(druck)).groesste, 0u);
}

// The printed PDF comes from LibreOffice; the template that lacks nothing passes, and a template
// holding one more sentence than what was printed is rated by that sentence's 70 kept characters.
TEST(Satzpruefung, RatesThePrintOfLibreOfficeAgainstTheTemplate) {
    if (!reading::find_soffice()) GTEST_SKIP() << "LibreOffice not installed; skipped";
    qt::ScratchDir dir;
    std::string body;
    for (unsigned i = 0; i < 12; ++i) body += kp::absatz(zufallstext(300, 100 + i));
    const std::string satz = satz_mit(70, 999);
    ASSERT_EQ(kette(satz).size(), 70u);
    kp::docx(dir / "gedruckt.docx", body + kp::SEKTION);
    kp::docx(dir / "vorlage.docx", body + kp::absatz(satz) + kp::SEKTION);
    const auto pdf = docx_to_pdf(dir / "gedruckt.docx", dir.path());
    ASSERT_TRUE(pdf);
    const Satzbefund gedruckt = satz_pruefen(dir / "gedruckt.docx", *pdf);
    EXPECT_EQ(satz_bewertung(gedruckt), 0);
    EXPECT_EQ(gedruckt.fehlend, 0);
    const Satzbefund vorlage = satz_pruefen(dir / "vorlage.docx", *pdf);
    EXPECT_EQ(satz_bewertung(vorlage), 70);
    EXPECT_EQ(vorlage.groesste, 70);
    EXPECT_EQ(vorlage.fehlend, 70);
    EXPECT_EQ(satz_beanstandet(dir / "vorlage.docx", *pdf), 70);
}

// Two readers of the PDF: the first page is printed in a font with glyph names of its own and
// no Unicode map, so that the glyph records know none of its characters while the text
// extraction takes the codes for what they are; the second in Helvetica. Both sentences are
// found, and a third the print lacks is still rated.
TEST(Satzpruefung, TheTextExtractionFindsWhatTheGlyphRecordsCannotMap) {
    qt::ScratchDir dir;
    const std::string erster = "the seller delivers the goods to the buyer at the agreed place and time of delivery in full";
    const std::string zweiter = "the buyer pays the price within thirty days after delivery of all goods";
    std::string namen, breiten;
    for (int c = 32; c < 127; ++c) {
        namen += " /qx" + std::to_string(c * 7);
        breiten += " 600";
    }
    qt::PdfBau bau;
    bau.seite("BT /F1 9 Tf 72 700 Td (" + erster + ") Tj ET",
              "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 /Widths [" +
                  breiten + "] /Encoding << /Type /Encoding /Differences [32" + namen + "] >> >> >>");
    bau.seite("BT /F1 12 Tf 72 700 Td (" + zweiter + ") Tj ET",
              "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>");
    qt::write_file(dir / "druck.pdf", bau.pdf());
    const pdf::Dokument dok = pdf::Dokument::oeffnen(dir / "druck.pdf");
    for (const pdf::Glyphe& g : dok.seite(0).glyphen) ASSERT_TRUE(g.text.starts_with(U"(cid:"));

    kp::docx(dir / "vorlage.docx", kp::absatz(erster) + kp::absatz(zweiter) + kp::SEKTION);
    EXPECT_EQ(satz_beanstandet(dir / "vorlage.docx", dir / "druck.pdf"), 0);
    const std::string dritter = satz_mit(70, 4711);
    kp::docx(dir / "mehr.docx", kp::absatz(erster) + kp::absatz(dritter) + kp::absatz(zweiter) + kp::SEKTION);
    EXPECT_EQ(satz_beanstandet(dir / "mehr.docx", dir / "druck.pdf"), 70);
}

TEST(Satzpruefung, UnclearOrShortInputs) {
    qt::ScratchDir dir;
    qt::PdfBau bau;
    bau.seite("0 0 1 rg 100 100 200 200 re f");  // a page without any text
    qt::write_file(dir / "ohne_text.pdf", bau.pdf());
    kp::docx(dir / "lang.docx", kp::absatz(zufallstext(200, 3)) + kp::SEKTION);
    kp::docx(dir / "kurz.docx", kp::absatz("Nur kurz: 123") + kp::SEKTION);
    kp::docx(dir / "griechisch.docx", kp::absatz("Ο αγοραστής πληρώνει την τιμή.") + kp::SEKTION);
    qt::write_file(dir / "kaputt.docx", "no zip");

    EXPECT_EQ(satz_beanstandet(dir / "lang.docx", dir / "ohne_text.pdf"), -1);
    EXPECT_EQ(satz_pruefen(dir / "lang.docx", dir / "ohne_text.pdf").anteil, -1.0);
    EXPECT_EQ(satz_beanstandet(dir / "kaputt.docx", dir / "ohne_text.pdf"), -1);
    EXPECT_EQ(satz_beanstandet(dir / "lang.docx", dir / "fehlt.pdf"), -1);
    // Fewer than 16 kept characters in the template: nothing to hold against the print.
    qt::PdfBau mit_text;
    mit_text.seite("BT /F1 12 Tf 72 700 Td (Irgendein gedruckter Text) Tj ET",
                   "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>");
    qt::write_file(dir / "text.pdf", mit_text.pdf());
    for (const char* vorlage : {"kurz.docx", "griechisch.docx"}) {
        EXPECT_EQ(satz_beanstandet(dir / vorlage, dir / "text.pdf"), 0) << vorlage;
        EXPECT_EQ(satz_pruefen(dir / vorlage, dir / "text.pdf").zeichen, 0) << vorlage;
    }
}

}  // namespace
}  // namespace quarvel::printing
