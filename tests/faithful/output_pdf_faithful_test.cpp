/*
 * Builds whole redline PDFs from pairs of source PDFs and checks the finished files: their text,
 * link targets, outline, coloured marks and fonts. Most tests follow the same path: write or find
 * two PDFs, extract their paragraphs, compare them, and hand both files with the result to the
 * builder. The result is passed by pointer and collects warnings, so tests that share one work on
 * copies. Other tests build without a result, with a result that belongs to other texts, with a
 * cancelled run, or through the router that picks another road when a file has too little text.
 */
#include "quarvel/faithful/output_pdf_faithful.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "quarvel/engine/compare.hpp"
#include "quarvel/faithful/abgleich.hpp"
#include "quarvel/faithful/anmeldung.hpp"
#include "quarvel/faithful/output_pdf_overlay.hpp"
#include "quarvel/base/pdf_read.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/reading/tabellengitter.hpp"
#include "quarvel/reports/output_pdf.hpp"
#include "tests/faithful/seitenbau.hpp"
#include "tests/support/pdf_pruefung.hpp"

namespace quarvel::faithful {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Lines of running text from y on, one every 14 points.
void text(testing::PdfSeite& s, double& y, const std::vector<std::string>& zeilen, double x = 71) {
    // Moves y on by reference, so that after the call it is the baseline of the next free line and
    // calls can be chained.
    for (const auto& z : zeilen) {
        s.zeilen.push_back({x, y, z});
        y += 14;
    }
}

// 59 lines of different wording (lines that look alike at the top of several pages would be
// taken for a running head) and the last line.
std::vector<std::string> langer_absatz(const std::string& letzte) {
    static const char* const worte[] = {"Pflicht", "Lieferung", "Frist", "Zahlung", "Gewähr", "Mangel", "Haftung",
                                        "Kunde", "Ware", "Preis", "Recht", "Vertrag", "Partei", "Schaden", "Ersatz",
                                        "Rüge", "Termin", "Abnahme", "Anlage", "Nachweis", "Kosten", "Zinsen", "Verzug"};
    std::vector<std::string> z;
    for (int i = 0; i < 59; ++i) {
        std::string zeile = "Satz" + std::to_string(i);
        for (int k = 0; k < 11; ++k) zeile += std::string(" ") + worte[(i * 7 + k * (i % 5 + 2)) % std::size(worte)];
        z.push_back(zeile);
    }
    z.push_back(letzte);
    return z;
}

// A contract of three pages: a title, contents, numbered clauses, a paragraph of 60 lines over
// pages 2 and 3, a margin note, a running head with a date and page numbers.
void vertrag(const fs::path& ziel, bool neu) {
    std::vector<testing::PdfSeite> seiten(3);
    for (int i = 0; i < 3; ++i) {
        // The date in the head is one of the differences between the two versions; the page number
        // at the foot is the same in both.
        seiten[i].zeilen.push_back({71, 40, neu ? "Entwurf vom 3. März 2024" : "Entwurf vom 1. März 2024", 9});
        seiten[i].zeilen.push_back({280, 815, "Seite " + std::to_string(i + 1), 9});
    }
    double y = 110;
    seiten[0].zeilen.push_back({240, 90, "RAHMENVERTRAG", 11, true});
    text(seiten[0], y, {"1. Gegenstand ................................................ 2",
                        neu ? "2. Laufzeit .................................................... 4"
                            : "2. Laufzeit .................................................... 3"});
    y += 20;
    text(seiten[0], y, {"Zwischen der Muster GmbH und der Beispiel AG wird folgender Vertrag geschlossen.",
                        neu ? "Die Parteien vereinbaren die Lieferung von Waren zu festen Preisen."
                            : "Die Parteien vereinbaren die Lieferung von Waren zu Tagespreisen."});
    y += 20;
    text(seiten[0], y, {"1.  Gegenstand des Vertrags ist die Lieferung der Waren nach Anlage A."});
    // The extra clause stands at the end of the page's running text, so nothing else on the page
    // moves.
    if (neu) {
        y += 6;
        text(seiten[0], y, {"2.  Die Lieferung erfolgt frei Haus an den Sitz der Beispiel AG."});
    }
    seiten[0].zeilen.push_back({420, 400, "Randnotiz zum Vertrag", 7});
    y = 70;
    const auto absatz = langer_absatz(neu ? "und endet mit der neuen Regel." : "und endet mit der alten Regel.");
    text(seiten[1], y, std::vector<std::string>(absatz.begin(), absatz.begin() + 52));
    y = 70;
    text(seiten[2], y, std::vector<std::string>(absatz.begin() + 52, absatz.end()));
    testing::pdf_schreiben(ziel, seiten);
}

// Writes the two contracts and compares them once for all tests of the suite. The directory must
// exist before the paths are asked for, as alt() and neu() are derived from it, and the files are
// valid until the suite is torn down. Tests write their output into the same directory under names
// of their own, and copy the shared result before a builder changes it.
class Faithful : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ordner_ = new testing::ScratchDir;
        vertrag(alt(), false);
        vertrag(neu(), true);
        reading::ExtractOptions o;
        o.marken_behalten = true;
        ergebnis_ = new engine::CompareResult(
            engine::compare(reading::extract(alt(), o).paragraphs, reading::extract(neu(), o).paragraphs));
    }
    static void TearDownTestSuite() {
        delete ergebnis_;
        delete ordner_;
    }
    static fs::path alt() { return ordner_->path() / "alt.pdf"; }
    static fs::path neu() { return ordner_->path() / "neu.pdf"; }
    static inline testing::ScratchDir* ordner_ = nullptr;
    static inline engine::CompareResult* ergebnis_ = nullptr;
};

// Turns line breaks and runs of spaces into single spaces, so that a phrase is found even where
// the layout wraps it. The function text() above does not get in the way of the namespace: a name
// before "::" is looked up among namespaces and types only.
std::string zusammengefasst(const std::string& t) { return text::to_utf8(text::join(text::split(text::from_utf8(t)), U" ")); }

// The pages (from 1) that show a coloured mark 12 to 16 points left of the frame.
std::vector<int> seiten_mit_balken(const fs::path& pdf, int seiten) {
    std::vector<int> aus;
    for (int s = 1; s <= seiten; ++s) {
        // At 72 dots per inch a pixel is a point, so columns 55 to 59 are the strip 16 to 12
        // points left of a frame that begins at 71.
        const auto bild = testing::pdf_seitenbild(pdf, s, 72);
        bool farbig = false;
        for (int y = 40; y < bild.hoehe - 52 && !farbig; ++y)
            for (int x = 55; x <= 59; ++x) {
                const auto f = bild.farbe(x, y);
                // Black, grey and white have nearly equal channels, so the distance between the
                // strongest and the weakest channel picks out coloured marks and passes over
                // ordinary text.
                farbig = farbig || (std::max({f[0], f[1], f[2]}) - std::min({f[0], f[1], f[2]}) > 80);
            }
        if (farbig) aus.push_back(s);
    }
    return aus;
}

TEST_F(Faithful, RedlineOfTwoTextPdfs) {
    // Works on a copy, since the builder gets a pointer to it and may add warnings.
    engine::CompareResult r = *ergebnis_;
    ASSERT_FALSE(r.changes.empty());
    std::vector<std::string> phasen;
    FaithfulOptionen o;
    o.on_progress = [&](std::string_view phase, int, int) {
        // The callback comes many times within a phase. Noting a phase only when it changes leaves
        // the order of the phases, and a return to an earlier one would show as an extra entry.
        if (phasen.empty() || phasen.back() != phase) phasen.emplace_back(phase);
    };
    const fs::path pdf = ordner_->path() / "redline.pdf";
    ASSERT_EQ(build_faithful_redline_pdf(alt(), neu(), pdf, &r, o), pdf);
    EXPECT_THAT(phasen, ::testing::ElementsAre("read", "diff", "layout", "write"));
    // The notice would mean that the result did not fit the words of the PDF and the builder had
    // used its own alignment.
    EXPECT_THAT(r.warnings, Not(::testing::Contains(rueckfall_hinweis("de"))));
    ASSERT_TRUE(testing::qpdf_sauber(pdf));

    const auto ziele = testing::pdf_ziele(pdf);
    // Every change needs a target named after its number. The outline has one entry for each
    // change, and no link in the file may lead to a target that is missing.
    for (const auto& c : r.changes) EXPECT_TRUE(ziele.count("svaend_" + std::to_string(c.number))) << c.number;
    EXPECT_EQ(testing::pdf_gliederung(pdf).size(), r.changes.size());
    for (const auto& v : testing::pdf_verweise(pdf)) EXPECT_TRUE(ziele.count(v.ziel)) << v.ziel;

    const int seiten = std::stoi(testing::pdf_info(pdf).at("Pages"));
    const std::string seite1 = zusammengefasst(testing::pdf_text(pdf, 1)), seite2 = zusammengefasst(testing::pdf_text(pdf, 2));
    EXPECT_THAT(seite1, HasSubstr("RAHMENVERTRAG"));
    EXPECT_THAT(seite1, Not(HasSubstr("Entwurf vom")));  // the running header starts on page 2
    EXPECT_THAT(seite1, Not(HasSubstr("Randnotiz")));
    EXPECT_THAT(seite1, HasSubstr("Seite 1"));
    // The struck "1." and the inserted "3." both remain in the page's text, next to each other.
    EXPECT_THAT(seite2, HasSubstr("Entwurf vom 1. 3. März 2024"));
    EXPECT_THAT(testing::pdf_text(pdf), HasSubstr(tr("doc_appendix", "de")));
    EXPECT_THAT(testing::pdf_text(pdf, seiten), Not(HasSubstr("Entwurf vom")));  // nor on the appendix

    // The contents line shows the old and the new page number; the inserted clause its number
    // in the marker column.
    EXPECT_THAT(seite1, HasSubstr("3 4"));
    std::map<std::string, testing::PdfWortbox> woerter;
    for (const auto& z : testing::pdf_zeilen(pdf))
        for (const auto& w : z.woerter) woerter.emplace(w.text, w);
    ASSERT_TRUE(woerter.count("Haus"));
    // The long paragraph over a page end is flagged on both pages it reaches.
    int erste = 0, letzte = 0;
    // Pages count from 1, so 0 means not found yet. The first find is kept, so that a later page
    // which repeats the words does not replace it.
    for (int s = 1; s <= seiten; ++s) {
        const std::string t = zusammengefasst(testing::pdf_text(pdf, s));
        if (!erste && t.find("Satz0 ") != std::string::npos) erste = s;
        if (!letzte && t.find("neuen Regel") != std::string::npos) letzte = s;
    }
    ASSERT_GT(letzte, erste);
    const auto balken = seiten_mit_balken(pdf, letzte);
    // A superset is enough, because other pages have changes and bars too.
    EXPECT_THAT(balken, ::testing::IsSupersetOf({erste, letzte}));
}

TEST(FaithfulSpalten, APageOfTwoColumnsIsSetColumnAfterColumn) {
    // The lines of the right column stand half a line lower than those of the left (as
    // LibreOffice sets columns); the redline sets the left column's text, then the right one's,
    // and marks the lost words in the left column's line.
    testing::ScratchDir ordner;
    const fs::path alt = ordner.path() / "alt.pdf", neu = ordner.path() / "neu.pdf";
    testing::pdf_schreiben(alt, {testing::zweispaltige_seite(false)});
    testing::pdf_schreiben(neu, {testing::zweispaltige_seite(true)});
    reading::ExtractOptions o;
    o.marken_behalten = true;
    engine::CompareResult r = engine::compare(reading::extract(alt, o).paragraphs, reading::extract(neu, o).paragraphs);
    const fs::path pdf = ordner.path() / "redline.pdf";
    build_faithful_redline_pdf(alt, neu, pdf, &r);
    std::string text;
    // The space after each page keeps its last word apart from the first word of the next.
    for (int s = 1; s <= std::stoi(testing::pdf_info(pdf).at("Pages")); ++s) text += zusammengefasst(testing::pdf_text(pdf, s)) + " ";
    const std::size_t links39 = text.find("Links39"), rechts0 = text.find("Rechts0"), gern = text.find("gern sofort");
    ASSERT_NE(links39, std::string::npos);
    ASSERT_NE(rechts0, std::string::npos);
    EXPECT_LT(links39, rechts0);
    // The largest value of the type stands for a text not found, so the check also fails if "gern
    // sofort" is missing.
    EXPECT_LT(gern, text.find("Links6"));
    // The space after the number keeps "Rechts1 " from matching "Rechts10".
    for (int i = 1; i < 40; ++i) EXPECT_LT(text.find("Rechts" + std::to_string(i - 1) + " "), text.find("Rechts" + std::to_string(i) + " ")) << i;
}

TEST(FaithfulSpalten, ATableThatLeavesTheSpaceAboutItsRuleFreeIsSetRowByRow) {
    // A ruled table of calls whose cells leave the space about the middle rule free, as a gutter
    // does: the redline sets each declaration before its own description, not the left cells'
    // text before the right ones', and keeps a declaration's end that runs over the rule.
    beim_leser_anmelden();
    testing::ScratchDir ordner;
    const fs::path alt = ordner.path() / "alt.pdf", neu = ordner.path() / "neu.pdf";
    testing::aufruftabelle_pdf(alt, false);
    testing::aufruftabelle_pdf(neu, true);
    reading::ExtractOptions o;
    o.marken_behalten = true;
    engine::CompareResult r = engine::compare(reading::extract(alt, o).paragraphs, reading::extract(neu, o).paragraphs);
    // The empty finder is entered after both files have been read and before the redline is built.
    // Moved up, it would change what the extraction above has to work with.
    reading::gitterfinder_eintragen({});
    const fs::path pdf = ordner.path() / "redline.pdf";
    build_faithful_redline_pdf(alt, neu, pdf, &r);
    const std::string text = zusammengefasst(testing::pdf_text(pdf, 1));
    // The phrases are listed in reading order, each declaration before its description, so rising
    // positions prove the order row by row. "asid);" is the end of a declaration that runs over
    // the rule.
    std::vector<std::size_t> stellen;
    for (const char* t : {"get_config(void);", "Get pointer", "hart_id(void);", "Get ID of", "asid);", "Instruct other", "unmask_interrupt"}) {
        stellen.push_back(text.find(t));
        EXPECT_NE(stellen.back(), std::string::npos) << t;
    }
    EXPECT_TRUE(std::is_sorted(stellen.begin(), stellen.end())) << text;
}

TEST_F(Faithful, WithoutAResultNoAppendixAndNoAnchors) {
    const fs::path pdf = ordner_->path() / "ohne.pdf";
    build_faithful_redline_pdf(alt(), neu(), pdf);
    EXPECT_TRUE(testing::qpdf_sauber(pdf));
    EXPECT_TRUE(testing::pdf_ziele(pdf).empty());
    EXPECT_THAT(testing::pdf_text(pdf), Not(HasSubstr(tr("doc_appendix", "de"))));
    // "Tagespreisen" stands in the old version only, so finding it shows that deleted words are
    // kept and struck without a result.
    EXPECT_THAT(testing::pdf_text(pdf), HasSubstr("Tagespreisen"));  // the own alignment marks too
}

TEST_F(Faithful, AResultThatDoesNotFitLeavesItsNoticeOnce) {
    engine::CompareResult r = engine::compare({U"Ganz andere Worte."}, {U"Noch ganz andere Worte hier."});
    FaithfulOptionen o;
    o.lang = "fr";
    // Two runs with the same result must not add the notice twice. The language is French, so the
    // English wording is expected.
    for (int i = 0; i < 2; ++i) build_faithful_redline_pdf(alt(), neu(), ordner_->path() / "fremd.pdf", &r, o);
    EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), rueckfall_hinweis("en")), 1);
    EXPECT_TRUE(testing::pdf_ziele(ordner_->path() / "fremd.pdf").empty());
}

TEST_F(Faithful, CancellingLeavesNoFile) {
    const fs::path pdf = ordner_->path() / "abgebrochen.pdf";
    FaithfulOptionen o;
    int fragen = 0;
    // Says yes to the fourth question alone and no to any later one, so the builder has to stop at
    // the first yes. By then the work is under way, and still no file may be left at the target
    // path.
    o.should_cancel = [&] { return ++fragen == 4; };
    engine::CompareResult r = *ergebnis_;
    EXPECT_THROW(build_faithful_redline_pdf(alt(), neu(), pdf, &r, o), AbgebrochenError);
    EXPECT_FALSE(fs::exists(pdf));
}

TEST_F(Faithful, TooLittleTextIsRefusedAndTheRouterFallsBack) {
    const fs::path wenig = ordner_->path() / "wenig.pdf";
    testing::pdf_schreiben(wenig, {{595.28, 841.89, {{71, 100, "Nur eine kurze Zeile."}}}});
    // Caught by hand rather than with EXPECT_THROW because the message matters: the router repeats
    // it in its warning below.
    try {
        build_faithful_redline_pdf(wenig, neu(), ordner_->path() / "x.pdf");
        ADD_FAILURE() << "no error";
    } catch (const PdfUngeeignet& e) {
        EXPECT_STREQ(e.what(), "PDF ohne verlaesslichen Text (vermutlich gescannt)");
    }
    // The faithful road is made known to the router before the two calls that rely on it.
    beim_router_anmelden();
    engine::CompareResult r = *ergebnis_;
    const fs::path pdf = reports::build_redline_pdf({.result = r, .output_path = ordner_->path() / "router.pdf", .file_old = alt(), .file_new = neu()});
    EXPECT_EQ(testing::pdf_gliederung(pdf).size(), r.changes.size());
    EXPECT_THAT(testing::pdf_text(pdf, 2), HasSubstr("Entwurf vom"));  // the faithful road's running header
    for (const auto& w : r.warnings) EXPECT_THAT(w, Not(HasSubstr("formattreue Wiedergabe")));
    // A fresh copy keeps the warnings of the two router runs apart. This time the file with too
    // little text does not raise an error: the router takes another road and gives the reason as
    // its last warning.
    engine::CompareResult r2 = *ergebnis_;
    reports::build_redline_pdf({.result = r2, .output_path = ordner_->path() / "router2.pdf", .file_old = wenig, .file_new = neu()});
    EXPECT_THAT(r2.warnings.back(), HasSubstr("PDF ohne verlaesslichen Text (vermutlich gescannt)"));
}

TEST(FaithfulKorpus, ManualPairGivesEveryChangeItsPlace) {
    const auto paar = testing::corpus_path("pairs/pdf-docx4j-getting-started-8.0-vs-8.2");
    if (!paar) GTEST_SKIP() << "corpus not found beside the checkout";
    reading::ExtractOptions o;
    o.marken_behalten = true;
    // Repeats on a real pair of documents what the small contract shows: no fallback notice, a
    // target and an outline entry for every change, and no link without a target.
    engine::CompareResult r =
        engine::compare(reading::extract(*paar / "a.pdf", o).paragraphs, reading::extract(*paar / "b.pdf", o).paragraphs);
    testing::ScratchDir ordner;
    const fs::path pdf = build_faithful_redline_pdf(*paar / "a.pdf", *paar / "b.pdf", ordner / "r.pdf", &r);
    ASSERT_TRUE(testing::qpdf_sauber(pdf));
    EXPECT_THAT(r.warnings, Not(::testing::Contains(rueckfall_hinweis("de"))));
    const auto ziele = testing::pdf_ziele(pdf);
    for (const auto& c : r.changes) EXPECT_TRUE(ziele.count("svaend_" + std::to_string(c.number))) << c.number;
    EXPECT_EQ(testing::pdf_gliederung(pdf).size(), r.changes.size());
    for (const auto& v : testing::pdf_verweise(pdf)) EXPECT_TRUE(ziele.count(v.ziel)) << v.ziel;
}

// A contract whose clause headings are bold lines of their own ("2. Payment."), set from the left
// margin links; the revision drops the last sentence of clause 2.
void zahlungsklausel(const fs::path& ziel, bool neu, double links = 71) {
    testing::PdfSeite s;
    double y = 100;
    const std::vector<std::string> fuellung = {
        "This agreement governs the supply of goods by the seller to the buyer on the terms below.",
        "The seller delivers the goods listed in the annex to the place the buyer names in writing.",
        "Each delivery is accompanied by a note that states the goods, their number and their weight.",
        "The buyer inspects every delivery within five working days and reports defects at once."};
    // A heading stands 16 points above its first line, lines are 14 apart, and 10 more follow the
    // last one. With the heading of clause 1 at 100, its four lines run from 116 to 158 and the
    // next heading is at 182. The wider gap sets the clauses apart.
    auto klausel = [&](const std::string& kopf, const std::vector<std::string>& zeilen) {
        s.zeilen.push_back({links, y, kopf, 11, true});
        y += 16;
        text(s, y, zeilen, links);
        y += 10;
    };
    klausel("1. Scope.", fuellung);
    // Either way the clause is one line, so the clauses below stand at the same height in both
    // versions and the lost sentence is the only difference.
    klausel("2. Payment.", {neu ? "Payment is due within thirty days of the invoice date."
                                : "Payment is due within thirty days of the invoice date. Late payments bear interest."});
    klausel("3. Term.", {"The agreement runs for two years from signing and renews for one year at a time.",
                         "Either party may end it with three months notice before the end of a term."});
    klausel("4. Law.", fuellung);
    testing::pdf_schreiben(ziel, {s});
}

TEST(FaithfulAbsatzende, ADeletionAtTheEndOfAParagraphStandsThereInItsFace) {
    testing::ScratchDir ordner;
    const fs::path a = ordner / "zahlung_alt.pdf", b = ordner / "zahlung_neu.pdf";
    zahlungsklausel(a, false);
    zahlungsklausel(b, true);
    reading::ExtractOptions o;
    o.marken_behalten = true;
    const engine::CompareResult ergebnis =
        engine::compare(reading::extract(a, o).paragraphs, reading::extract(b, o).paragraphs);
    // Both builders get their own copy of one comparison, so a difference between the two outputs
    // comes from the builder and not from the input.
    for (const std::string weg : {"overlay", "faithful"}) {
        engine::CompareResult r = ergebnis;
        const fs::path pdf = ordner / (weg + ".pdf");
        if (weg == "overlay")
            build_overlay_redline_pdf(a, b, pdf, &r);
        else
            build_faithful_redline_pdf(a, b, pdf, &r);
        // The appendix names the payment clause; on the page the struck sentence stands after
        // "date." in the clause's own paragraph, above the bold heading of clause 3.
        std::optional<testing::PdfWortbox> datum, late, term;
        for (const auto& z : testing::pdf_zeilen(pdf))
            for (const auto& w : z.woerter)
                if (z.seite == 1) {
                    // Takes the first find on page 1, as the words may come again further down.
                    // The capital in "Term." picks the heading and not the word "term." in the
                    // clause text.
                    if (w.text == "date." && !datum) datum = w;
                    if (w.text == "Late" && !late) late = w;
                    if (w.text == "Term." && !term) term = w;
                }
        ASSERT_TRUE(datum && late && term) << weg;
        // Heights grow downwards. The struck sentence may stand on the line of "date." or be
        // wrapped below it, with one point of tolerance, but it must end above the heading of
        // clause 3.
        EXPECT_GE(late->y0, datum->y0 - 1) << weg;
        EXPECT_LT(late->y1, term->y0) << weg;
        // In the paragraph's face, not in the heading's bold.
        for (const pdf::Glyphe& g : pdf::Dokument::oeffnen(pdf).seite(0).glyphen)
            if (g.text == U"L" && std::abs(g.x0 - late->x0) < 0.5 && std::abs(g.top - late->y0) < 3) {
                // The glyph is found by its place, as other capital L may be on the page. Its font
                // name can be absent and is tested before it is read.
                ASSERT_TRUE(g.schrift);
                EXPECT_EQ(g.schrift->find("Bold"), std::string::npos) << weg << ": " << *g.schrift;
            }
    }
}

// The words of the lines of page 1 that begin with a clause number ("2." of "2. Payment."): the
// number and the word after it.
std::vector<std::pair<testing::PdfWortbox, testing::PdfWortbox>> nummern_und_worte(const fs::path& pdf) {
    // A line counts when its first word is exactly a digit and a dot, so a number such as "10."
    // would be passed over. The sizes are tested before the characters are read, and the cast is
    // needed because isdigit is undefined for the negative values that bytes of UTF-8 can have.
    std::vector<std::pair<testing::PdfWortbox, testing::PdfWortbox>> aus;
    for (const auto& z : testing::pdf_zeilen(pdf))
        if (z.seite == 1 && z.woerter.size() >= 2 && z.woerter[0].text.size() == 2 && z.woerter[0].text[1] == '.' &&
            std::isdigit(static_cast<unsigned char>(z.woerter[0].text[0])))
            aus.emplace_back(z.woerter[0], z.woerter[1]);
    return aus;
}

TEST(FaithfulAbsatzende, ClauseNumbersKeepTheirDistanceToTheTextOnANarrowMargin) {
    // Margins under the redline's own (71 points) and over it: the number stands apart from its
    // heading as far as it does in the source.
    for (const double links : {56.8, 71.0, 90.0}) {
        testing::ScratchDir ordner;
        const fs::path a = ordner / "alt.pdf", b = ordner / "neu.pdf", pdf = ordner / "treu.pdf";
        zahlungsklausel(a, false, links);
        zahlungsklausel(b, true, links);
        build_faithful_redline_pdf(a, b, pdf);
        // The source is measured in the revised version, and only lines of page 1 are compared,
        // which keeps an appendix on later pages out.
        const auto quelle = nummern_und_worte(b), treu = nummern_und_worte(pdf);
        // Four clauses give four pairs on both sides. The loop uses one index for both lists, so a
        // different count must end the test here.
        ASSERT_EQ(quelle.size(), 4u) << links;
        ASSERT_EQ(treu.size(), 4u) << links << ": " << testing::pdf_text(pdf, 1);
        for (std::size_t i = 0; i < treu.size(); ++i) {
            const auto& [nummer, wort] = treu[i];
            EXPECT_EQ(wort.text, quelle[i].second.text) << links;
            EXPECT_LT(nummer.x1, wort.x0) << links << ": " << nummer.text << " " << wort.text;
            // Measured from the left edge of the number to the left edge of the word, so the two
            // may shift together but not towards each other, with a tolerance of one point.
            EXPECT_NEAR(wort.x0 - nummer.x0, quelle[i].second.x0 - quelle[i].first.x0, 1.0) << links << ": " << wort.text;
        }
    }
}

TEST(FaithfulSeiten, LandscapeWhenMostPagesAreWide) {
    testing::ScratchDir ordner;
    for (int quer : {3, 2}) {
        // Three wide pages of five are a majority and give a landscape redline. Two of four are
        // only half, and the output stays upright.
        const int gesamt = quer == 3 ? 5 : 4;
        std::vector<testing::PdfSeite> seiten;
        for (int i = 0; i < gesamt; ++i) {
            testing::PdfSeite s = i < quer ? testing::PdfSeite{841.89, 595.28, {}} : testing::PdfSeite{};
            double y = 300;
            text(s, y, {"Ein Absatz mit genug Text, damit die Seite als Textseite gilt und gelesen wird.",
                        "Er geht weiter und weiter, bis mehr als zweihundert Zeichen zusammenkommen."});
            seiten.push_back(s);
        }
        testing::pdf_schreiben(ordner / "q.pdf", seiten);
        // The same file serves as both versions, since only the page size of the output is of
        // interest.
        build_faithful_redline_pdf(ordner / "q.pdf", ordner / "q.pdf", ordner / "aus.pdf");
        EXPECT_THAT(testing::pdf_info(ordner / "aus.pdf").at("Page size"),
                    HasSubstr(quer == 3 ? "841.89 x 595.276" : "595.276 x 841.89"))
            << quer << " of " << gesamt;
    }
}

TEST(FaithfulTex, SymbolGlyphsOfTexFontsPrintAsTheirSignsAndNeverAsPlaceholders) {
    // tools/pdf_texsymbole.py: TeX's math-font glyphs (prime, negation slash over "=", the
    // copyright circle around a "c", angle brackets) in Type 1 fonts without ToUnicode, and one
    // glyph no glyph list names; b.pdf changes one word.
    if (!testing::have_program("python3") || !testing::have_program("pdftotext")) GTEST_SKIP() << "python3 or pdftotext missing";
    testing::ScratchDir ordner;
    // Error output is sent into the same stream, so that a failing script shows its message in the
    // assertion below.
    const auto lauf = testing::run_command("/usr/bin/python3 " +
                                           testing::shell_quote((testing::source_dir() / "tools/pdf_texsymbole.py").string()) + " " +
                                           testing::shell_quote(ordner.path().string()) + " 2>&1");
    ASSERT_EQ(lauf.exit_code, 0) << lauf.output;
    const fs::path alt = ordner.path() / "a.pdf", neu = ordner.path() / "b.pdf", pdf = ordner.path() / "redline.pdf";
    engine::CompareResult r = engine::compare(reading::extract(alt, {}).paragraphs, reading::extract(neu, {}).paragraphs);
    build_faithful_redline_pdf(alt, neu, pdf, &r);
    std::string text;
    for (int s = 1; s <= std::stoi(testing::pdf_info(pdf).at("Pages")); ++s) text += testing::pdf_text(pdf, s);
    // The page and its appendix.
    EXPECT_THAT(text, HasSubstr("\u00A9 2009"));
    EXPECT_THAT(text, HasSubstr("f\u2032(x)"));
    EXPECT_THAT(text, HasSubstr("\u2260"));
    EXPECT_THAT(text, HasSubstr("\u27E8a\u27E9"));
    EXPECT_THAT(text, HasSubstr("eight"));
    // Text with "cid:" is how a glyph without a known character would show up. This holds for the
    // glyph that no list names as well.
    EXPECT_THAT(text, Not(HasSubstr("cid:")));
}

}  // namespace
}  // namespace quarvel::faithful
