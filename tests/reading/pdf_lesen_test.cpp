// The PDF reading driver on small PDFs written here: a page of text and a page that is one
// picture. The hand-off to text recognition goes through an installed stand-in, so every road of
// the notices is reached: recognised, recognition off, no recognizer, nothing recognised.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/angleichung.hpp"
#include "quarvel/reading/nummernbilder.hpp"
#include "quarvel/reading/pdf_absaetze.hpp"
#include "quarvel/reading/pdf_lesen.hpp"
#include "quarvel/reading/texterkennung.hpp"
#include "tests/support/pdfbau.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel;
using namespace quarvel::reading;
namespace fs = std::filesystem;
namespace qt = quarvel::testing;

namespace {

// A PDF of these pages (content streams), Helvetica as /F1 on each.
std::string pdf_aus(const std::vector<std::string>& inhalte) {
    qt::PdfBau bau;
    // The font object comes first because its number goes into the resource dictionary of each
    // page as "n 0 R"; the pages share this one object.
    const int font = bau.objekt("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (const std::string& inhalt : inhalte) bau.seite(inhalt, "/Font << /F1 " + std::to_string(font) + " 0 R >>");
    return bau.pdf();
}

// The first baseline lies at y 760 and T* moves down by the leading of 14, so a second line sits
// at 746; the redline test places its rules against these numbers. The text goes unescaped into a
// PDF string, so a line must hold no backslash and no unpaired parenthesis.
std::string textseite(const std::vector<std::string>& zeilen) {
    std::string s = "BT /F1 11 Tf 72 760 Td 14 TL\n";
    for (const auto& z : zeilen) s += "(" + z + ") Tj T*\n";
    return s + "ET";
}

// One grey picture over the whole page, as a scanner leaves it.
const std::string BILDSEITE = "q 612 0 0 792 0 0 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x10\xf0\xf0\x10 EI Q";

// Installs a recognizer stand-in for one test and removes it afterwards.
class Erkennerersatz {
public:
    explicit Erkennerersatz(Texterkennung t) { texterkennung_eintragen(std::move(t)); }
    ~Erkennerersatz() { texterkennung_eintragen({}); }
};

// rfind with position 0 compares at the start of the warning only and does not search further, so
// a notice may carry more text after anfang.
bool hat_hinweis(const ExtractedDocument& d, const std::string& anfang) {
    for (const auto& w : d.warnings)
        if (w.rfind(anfang, 0) == 0) return true;
    return false;
}

// Paragraphs are joined by a line break, so a sentence searched for in the result is found only if
// it stands whole within one paragraph.
std::string alles(const ExtractedDocument& d) { return text::to_utf8(text::join(d.paragraphs, U"\n")); }

}  // namespace

TEST(PdfLeser, ScannedPagesAreRecognisedOrNamedInANoticeNeverDroppedSilently) {
    qt::ScratchDir o;
    const fs::path pfad = o / "halb.pdf";
    // Page index 0 has text and index 1 only the picture, which is the "1 of 2" that the expected
    // notices are filled with.
    qt::write_file(pfad, pdf_aus({textseite({"Der Mieter zahlt die Miete monatlich im Voraus an den Vermieter."}), BILDSEITE}));
    const std::vector<TrArg> eins_von_zwei{{"n", std::int64_t{1}}, {"total", std::int64_t{2}}};
    // Cuts the translated notice before its first full stop, so that only the opening sentence is
    // compared. Without a full stop find gives npos and substr keeps the whole text.
    const auto satz = [&](const char* key) {
        const std::string t = tr(key, "de", eins_von_zwei);
        return t.substr(0, t.find('.'));
    };

    Texterkennung woerter;
    woerter.verfuegbar = [] { return true; };
    woerter.backend = [] { return std::string("tesseract"); };
    // Answers each requested page with four words on one line, from top 100 to bottom 112. The
    // words start at 72, 138, 204 and 270 and are 60 wide, which leaves gaps of 6, so the reader
    // has to join them into one sentence with blanks. The page number is handed back unchanged,
    // since the result is matched to its page by it.
    woerter.seiten_lesen = [](const fs::path&, const std::vector<int>& seiten, std::string_view, std::string_view, int) {
        std::vector<Seitenerkennung> aus;
        for (int s : seiten) {
            Seitenerkennung e;
            e.seite = s;
            double x = 72;
            for (const char32_t* w : {U"Eingescannte", U"Vereinbarung", U"gilt", U"weiter."}) {
                e.woerter.push_back({x, x + 60, 100, 112, w, 90});
                x += 66;
            }
            aus.push_back(std::move(e));
        }
        return aus;
    };
    // The copy keeps the availability and the engine name of woerter; only the reading function is
    // replaced.
    Texterkennung nur_text = woerter;
    nur_text.seiten_lesen = [](const fs::path&, const std::vector<int>& seiten, std::string_view, std::string_view, int) {
        std::vector<Seitenerkennung> aus;
        // No words with positions, only plain text with a line break. The case below looks for the
        // second line, so text after the break must arrive too.
        for (int s : seiten) aus.push_back({s, {}, U"Erste erkannte Zeile\nZweite erkannte Zeile", 0});
        return aus;
    };
    // Available, yet it returns no page at all and gives a reason through letzter_fehler.
    Texterkennung nichts = woerter;
    nichts.seiten_lesen = [](const fs::path&, const std::vector<int>&, std::string_view, std::string_view, int) {
        return std::vector<Seitenerkennung>{};
    };
    nichts.letzter_fehler = [] { return std::string("Modell fehlt"); };

    struct Fall {
        const char* name;
        Texterkennung erkenner;
        bool ocr = true;
        std::string hinweis;
        std::string text;  // what the scanned page must contribute
        bool erkannt = false;
    };
    const std::string benutzt =
        tr("warn_ocr_used", "de", {{"n", std::int64_t{1}}, {"total", std::int64_t{2}}, {"engine", "Tesseract"}});
    // "switched off" takes the recognizer that works, so only the option can keep the page from
    // being read. An empty text means that there is nothing to look for from the scanned page.
    const Fall faelle[] = {
        {"words", woerter, true, benutzt, "Eingescannte Vereinbarung gilt weiter.", true},
        {"plain text", nur_text, true, benutzt, "Zweite erkannte Zeile", true},
        {"switched off", woerter, false, satz("warn_ocr_disabled"), "", false},
        {"no recognizer", Texterkennung{}, true, satz("warn_ocr_unavailable"), "", false},
        {"nothing read", nichts, true, satz("warn_ocr_failed"), "", false},
    };
    for (const Fall& f : faelle) {
        // Must be in place before _extract_pdf runs; it lives for one round, so the next case
        // starts without a recognizer.
        Erkennerersatz ersatz(f.erkenner);
        PdfLeseoptionen opt;
        opt.enable_ocr = f.ocr;
        const ExtractedDocument d = _extract_pdf(pfad, opt);
        EXPECT_TRUE(hat_hinweis(d, f.hinweis)) << f.name << ": " << ::testing::PrintToString(d.warnings);
        // The page with real text must come through in each case, whatever becomes of the picture
        // page.
        EXPECT_NE(alles(d).find("Der Mieter zahlt die Miete"), std::string::npos) << f.name;
        if (!f.text.empty()) {
            EXPECT_NE(alles(d).find(f.text), std::string::npos) << f.name << ": " << alles(d);
        }
        EXPECT_EQ(d.ocr_used, f.erkannt) << f.name;
        // The picture page counts as a region without text exactly as long as nobody has read it.
        EXPECT_EQ(d.has_non_text_regions, !f.erkannt) << f.name;
        EXPECT_EQ(d.source_format, "PDF");
    }
    // Here the whole notice is compared, not just its first sentence, because the recognizer's own
    // error text must follow it after one blank.
    Erkennerersatz ersatz(nichts);
    const ExtractedDocument d = _extract_pdf(pfad);
    EXPECT_TRUE(hat_hinweis(d, tr("warn_ocr_failed", "de", eins_von_zwei) + " Modell fehlt")) << ::testing::PrintToString(d.warnings);
}

TEST(PdfLeser, DamagedAndEmptyFilesFailWithASentenceOrGiveNoParagraphs) {
    qt::ScratchDir o;
    // A header and an end mark with no objects between them: there is no page tree to read, so the
    // reader must throw and not return an empty document.
    qt::write_file(o / "kaputt.pdf", "%PDF-1.4\n%%EOF\n");
    EXPECT_THROW(_extract_pdf(o / "kaputt.pdf"), pdf::PdfFehler);
    // The page has a content stream, but it only saves and restores the graphics state and draws
    // nothing.
    qt::write_file(o / "leer.pdf", pdf_aus({"q Q"}));
    Erkennerersatz ersatz({});
    const ExtractedDocument d = _extract_pdf(o / "leer.pdf");
    EXPECT_TRUE(d.paragraphs.empty());
    EXPECT_FALSE(d.warnings.empty());  // the blank page waits for recognition that is not there
}

TEST(PdfLeser, PagesWithNothingDrawnAreNotSentToRecognition) {
    // A hostile file of many blank pages cost one recognition per page; now only pages that
    // draw something (here a picture and a curve, as text turned into outlines) are read.
    qt::ScratchDir o;
    std::vector<std::string> seiten(200, "");
    seiten[7] = BILDSEITE;
    seiten[150] = "72 72 m 100 200 150 50 300 100 c S";
    // This page has a content stream as well, so "has content" is not enough as a test for
    // drawing; it must not turn up in gefragt.
    seiten[199] = "q Q";
    qt::write_file(o / "leer.pdf", pdf_aus(seiten));
    std::vector<int> gefragt;
    Texterkennung zaehler;
    zaehler.verfuegbar = [] { return true; };
    // The lambda holds gefragt by reference. ersatz is declared after it and so is destroyed
    // first, which takes the lambda out of use while the vector still exists. Appending gathers
    // the pages over several calls, and a page asked for twice would show.
    zaehler.seiten_lesen = [&](const fs::path&, const std::vector<int>& s, std::string_view, std::string_view, int) {
        gefragt.insert(gefragt.end(), s.begin(), s.end());
        return std::vector<Seitenerkennung>{};
    };
    Erkennerersatz ersatz(zaehler);
    const ExtractedDocument d = _extract_pdf(o / "leer.pdf");
    // Page numbers count from 0 here, as in the vector seiten.
    EXPECT_EQ(gefragt, (std::vector<int>{7, 150}));
    EXPECT_TRUE(d.paragraphs.empty());
    EXPECT_FALSE(d.warnings.empty());
}

TEST(PdfLeser, PrintedRedlineMarkupIsRecognisedFromRulesThroughTheCharacters) {
    qt::ScratchDir o;
    const std::string zeile = "Diese Zeile wurde im Ausdruck gestrichen und ist lang genug.";
    // The rule at y 764 runs 4 points above the baseline 760, through the middle of 11 point
    // letters, and starts with the text at x 72.
    qt::write_file(o / "gestrichen.pdf", pdf_aus({textseite({zeile}) + "\n0.5 w 72 764 m 380 764 l S"}));
    // The same rule 160 points below the baseline touches no character.
    qt::write_file(o / "schlicht.pdf", pdf_aus({textseite({zeile}) + "\n0.5 w 72 600 m 380 600 l S"}));
    EXPECT_TRUE(pdf_has_revision_markup(o / "gestrichen.pdf"));
    EXPECT_FALSE(pdf_has_revision_markup(o / "schlicht.pdf"));
    // A file that does not exist gives false and no exception.
    EXPECT_FALSE(pdf_has_revision_markup(o / "fehlt.pdf"));
    // No strike-through: an underlined link; the rules of a form table just above and below its
    // rows and a fill-in rule on a label's baseline; a grid rule that runs on far beyond the
    // short words it passes.
    const std::vector<std::pair<std::string, std::string>> ohne = {
        {"unterstrichen", textseite({zeile}) + "\n0.5 w 72 758 m 380 758 l S"},
        {"formular", textseite({"Name des Beitragenden und Anschrift", "Unterschrift und Datum der Erklaerung"}) +
                         "\n0.5 w 70 771 m 540 771 l S 70 757 m 540 757 l S 70 743 m 540 743 l S 285 742 m 540 742 l S"},
        {"raster", textseite({"Nr.   Preis   Menge   Summe   Nr.   Preis"}) + "\n0.5 w 20 764 m 590 764 l S"},
    };
    // With baselines at 760 and 746, the underline at 758 lies 2 below the text, and the form rule
    // at 757 lies 3 below the first row and 11 above the second. The grid rule has the same height
    // as the real strike-through, 764, but runs from 20 to 590, so height alone must not decide.
    for (const auto& [name, inhalt] : ohne) {
        qt::write_file(o / (name + ".pdf"), pdf_aus({inhalt}));
        EXPECT_FALSE(pdf_has_revision_markup(o / (name + ".pdf"))) << name;
    }
}

TEST(PdfAbsaetze, ContentsLinesBecomeCellsAndPiecesJoinByTheHyphenRule) {
    // The run of dots with its blanks becomes one tab, and so does the blank after the section
    // number; a line without leader dots comes back unchanged.
    EXPECT_EQ(_verzeichniszeile(U"1.2 Laufzeit ........ 5"), U"1.2\tLaufzeit\t5");
    EXPECT_EQ(_verzeichniszeile(U"Laufzeit und K\u00FCndigung"), U"Laufzeit und K\u00FCndigung");
    // Outer blanks go, and the hyphen is dropped because a small letter follows.
    EXPECT_EQ(_anfuegen(U" Vertrags-", U"laufzeit "), U"Vertragslaufzeit");
    // An empty piece on either side must not leave a blank behind.
    EXPECT_EQ(_anfuegen(U"der", U""), U"der");
    EXPECT_EQ(_anfuegen(U"", U"Vermieter"), U"Vermieter");
    EXPECT_EQ(_anfuegen(U"zahlt", U"monatlich"), U"zahlt monatlich");
}

namespace {

// The box is one line high: top 100 with size 11 ends at 111. The default right edge of 520 stands
// for a full line; short lines pass their own x1.
PageBlock block(std::u32string text, double x0, double top, double x1 = 520, double size = 11) {
    PageBlock b;
    b.text = std::move(text);
    b.bbox = {x0, top, x1, top + size};
    b.page_height = 842;
    b.size = size;
    return b;
}

// Gives only the texts; the formats and the notices of the step are dropped.
std::vector<std::u32string> absaetze(const std::vector<std::vector<PageBlock>>& seiten, const Absatzstufe& o = {}) {
    std::vector<std::string> hinweise;
    return _absatzstufe(seiten, o, hinweise).first;
}

}  // namespace

TEST(PdfAbsaetze, TableRowsContinueOverThePageBreakAndFootnotesFollowTheirParagraph) {
    // A definition row whose right cell ends with "der" at the foot of page 1 continues with one
    // capitalised word at the right column on page 2.
    PageBlock zeile = block(U"Mieter\tist die Partei, der", 72, 700);
    zeile.zweispaltig = true;
    zeile.spalten_x = {72, 200};
    // x0 of 200 equals the start of the right column in spalten_x, which ties the block to the
    // open cell; "Schluss." at 72 starts a paragraph of its own.
    PageBlock weiter = block(U"Mietsache.", 200, 80, 260);
    const auto tabelle = absaetze({{block(U"Begriffe des Vertrages", 72, 650), zeile}, {weiter, block(U"Schluss.", 72, 120)}});
    EXPECT_EQ(tabelle, (std::vector<std::u32string>{U"Begriffe des Vertrages", U"Mieter\tist die Partei, der Mietsache.", U"Schluss."}));

    // The footnote of page 1 comes after the paragraph that runs on to page 2.
    std::vector<PageBlock> eins;
    // Eight full lines with tops from 100 to 198, the last one without a sentence end, so that the
    // paragraph is still open at the page break.
    for (int i = 0; i < 8; ++i) eins.push_back(block(U"Der Mieter zahlt die Miete monatlich im Voraus an den", 72, 100 + 14.0 * i));
    PageBlock fussnote = block(U"1 Siehe die Anlage zum Vertrag.", 72, 780, 400, 8);
    fussnote.fnmark = true;
    eins.push_back(fussnote);
    const auto mit_fussnote = absaetze({eins, {block(U"vermieter und haftet fuer jeden Schaden.", 72, 80)}});
    // The nine body lines make one paragraph although the footnote stands between them in the
    // input.
    ASSERT_EQ(mit_fussnote.size(), 2u);
    EXPECT_TRUE(text::starts_with(mit_fussnote[0], U"Der Mieter zahlt"));
    EXPECT_TRUE(text::ends_with(mit_fussnote[0], U"vermieter und haftet fuer jeden Schaden."));
    // The footnote's leading "1 " is gone.
    EXPECT_EQ(mit_fussnote[1], U"Siehe die Anlage zum Vertrag.");
}

TEST(PdfAbsaetze, OutlineMarkersStayOnlyWhenBothVersionsArePdfs) {
    const std::vector<std::vector<PageBlock>> seite{{block(U"2. Der Mieter zahlt die Miete.", 72, 100)}};
    EXPECT_EQ(absaetze(seite), std::vector<std::u32string>{U"Der Mieter zahlt die Miete."});
    Absatzstufe behalten;
    behalten.marken_behalten = true;
    EXPECT_EQ(absaetze(seite, behalten), std::vector<std::u32string>{U"2. Der Mieter zahlt die Miete."});
    // Recognised layout keeps the marker and hangs the paragraph by 340 twips.
    Absatzstufe erkannt;
    erkannt.erkannt = true;
    std::vector<std::string> hinweise;
    // The two results run in parallel: formate[i] belongs to texte[i].
    const auto [texte, formate] = _absatzstufe({{block(U"(3) Die Haftung ist beschraenkt.", 72, 100)}}, erkannt, hinweise);
    ASSERT_EQ(texte.size(), 1u);
    EXPECT_EQ(texte[0], U"(3) Die Haftung ist beschraenkt.");
    // Indent and hang are equal, so the first line with its marker starts at the margin and the
    // following lines stand 340 twips in.
    EXPECT_EQ(formate[0].hanging_twips, 340);
    EXPECT_EQ(formate[0].indent_twips, 340);
}

TEST(Angleichung, MarkersLeaveOnlyTheVersionThatAloneCarriesThem) {
    // The first mit paragraphs carry "(1) ", "(2) " and so on, the rest none; the cases below fill
    // each document up to 20.
    const auto doc = [](std::size_t mit, std::size_t ohne) {
        ExtractedDocument d;
        for (std::size_t i = 1; i <= mit; ++i) d.paragraphs.push_back(U"(" + text::from_utf8(std::to_string(i)) + U") Absatz Text");
        for (std::size_t i = 0; i < ohne; ++i) d.paragraphs.push_back(U"Absatz Text");
        return d;
    };
    struct Fall {
        std::size_t alt, neu, ergebnis;
    };
    // The result is the number of markers removed. 10 against 2 still counts as one-sided, 10
    // against 3 does not, and 3 against 0 are too few to act on. The last case strips neu, so the
    // direction follows from the counts.
    for (const Fall& f : {Fall{20, 0, 20}, Fall{10, 3, 0}, Fall{10, 2, 10}, Fall{3, 0, 0}, Fall{0, 6, 6}}) {
        ExtractedDocument alt = doc(f.alt, 20 - f.alt), neu = doc(f.neu, 20 - f.neu);
        // Copies are needed because the call changes the documents in place.
        const auto vorher_alt = alt.paragraphs, vorher_neu = neu.paragraphs;
        EXPECT_EQ(gliederungsmarken_angleichen(alt, neu), f.ergebnis) << f.alt << "/" << f.neu;
        if (f.ergebnis > 0) {
            ExtractedDocument& ziel = f.alt > f.neu ? alt : neu;
            EXPECT_EQ(ziel.paragraphs.front(), U"Absatz Text");
            EXPECT_EQ((f.alt > f.neu ? neu : alt).paragraphs, f.alt > f.neu ? vorher_neu : vorher_alt);
        }
    }
    // A paragraph of a marker alone stays; the runs lose exactly the marker's characters.
    ExtractedDocument alt = doc(5, 0), neu = doc(0, 5);
    alt.paragraphs.push_back(U"(6)");
    // runs must be as long as paragraphs, since both are addressed by the same index; the other
    // entries stay empty.
    alt.runs.assign(alt.paragraphs.size(), {});
    // The marker "(1) " fills the first run completely, so that run must vanish and not stay
    // behind empty.
    alt.runs[0] = {{U"(1) ", {}}, {U"Absatz Text", {}}};
    // Five, not six: "(6)" has no text behind it, and taking it away would leave an empty
    // paragraph.
    EXPECT_EQ(gliederungsmarken_angleichen(alt, neu), 5u);
    EXPECT_EQ(alt.paragraphs.back(), U"(6)");
    ASSERT_EQ(alt.runs[0].size(), 1u);
    EXPECT_EQ(alt.runs[0][0].first, U"Absatz Text");
}

TEST(Angleichung, RecognitionSizesFollowTheRevisedVersionsScale) {
    ExtractedDocument alt, neu;
    for (int s : {18, 18, 18, 36, 5}) alt.formats.push_back([&] { engine::ParaFormat f; f.size_halfpt = s; return f; }());
    for (int s : {22, 22, 44}) neu.formats.push_back([&] { engine::ParaFormat f; f.size_halfpt = s; return f; }());
    erkennungsgroessen_angleichen(alt, neu);
    std::vector<int> groessen;
    for (const auto& f : alt.formats) groessen.push_back(f.size_halfpt);
    // The common size is 18 in alt and 22 in neu, so sizes grow by 22/18: 36 becomes 44. The 5
    // would come to about 6 and is lifted to 8 half-points.
    EXPECT_EQ(groessen, (std::vector<int>{22, 22, 22, 44, 8}));
}

TEST(Nummernbilder, PlausibleReadingsBecomeCharactersBeforeTheirLine) {
    for (const char32_t* gut : {U"2.3.", U"(a)", U"iv)", U"12", U"A."}) EXPECT_TRUE(_nummer_plausibel(gut)) << text::to_utf8(gut);
    // Too many letters, a paragraph sign, nothing at all and a blank inside are each refused.
    for (const char32_t* schlecht : {U"Abcde", U"\u00A72", U"", U"1 2"}) EXPECT_FALSE(_nummer_plausibel(schlecht)) << text::to_utf8(schlecht);

    Nummernbild n;
    n.bild.x0 = 72;
    n.bild.x1 = 92;
    n.erstes.text = U"V";
    n.erstes.x0 = 100;
    n.erstes.x1 = 106;
    n.erstes.top = 200;
    n.erstes.bottom = 211;
    // Two pictures at the same place, so only the readings in texte, matched by index, make the
    // difference.
    const std::vector<Nummernbild> bilder{n, n};
    const std::vector<std::u32string> texte{U"2.3.", U"Abcde"};
    const auto zeichen = _nummernbilder_einsetzen({n.erstes}, bilder, texte);
    std::u32string t;
    for (const auto& z : zeichen) t += z.text;
    // The accepted reading is appended behind the existing characters with one blank after it;
    // "Abcde" adds nothing. The place before the line comes from the coordinates, not from the
    // order in the vector.
    EXPECT_EQ(t, U"V2.3. ");
    // Index 1 is the "2" and index 4 the last full stop: the four characters span the picture from
    // 72 to 92.
    EXPECT_DOUBLE_EQ(zeichen[1].x0, 72);
    EXPECT_DOUBLE_EQ(zeichen[4].x1, 92);

    // The underline goes; the digit's ink in the middle stays.
    Graubild unterstrichen{30, 10, std::vector<std::uint8_t>(300, 255)};
    // Row 8 is dark over its full width of 30 and counts as a line; row 4 has a single dark pixel
    // and does not.
    for (int x = 0; x < 30; ++x) unterstrichen.at(x, 8) = 0;
    unterstrichen.at(15, 4) = 0;
    const Graubild sauber = _ohne_linienzeilen(unterstrichen);
    EXPECT_EQ(sauber.at(3, 8), 255);
    EXPECT_EQ(sauber.at(15, 4), 0);
}
