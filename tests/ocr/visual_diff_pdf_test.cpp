// Pairing the pages of two PDFs, their visual comparison and the report, on small PDFs written
// for each case.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "quarvel/base/text.hpp"
#include "quarvel/ocr/visual_diff.hpp"
#include "tests/ocr/hilfen.hpp"
#include "tests/support/pdfbau.hpp"

namespace fs = std::filesystem;

namespace quarvel::ocr {
namespace {

using testing::ocr_wurzel;

// Words of their own for page k (letters only), in three lines, and the page number.
std::string textseite(int k, const std::string& zusatz = "") {
    std::string inhalt;
    for (int zeile = 0; zeile < 3; ++zeile) {
        std::string worte;
        for (int w = 0; w < 6; ++w)
            worte += std::string("kapitel") + static_cast<char>('a' + k % 26) + static_cast<char>('a' + k / 26) +
                     static_cast<char>('a' + zeile * 6 + w) + " ";
        inhalt += testing::textzeile(72, 700 - 14 * zeile, worte);
    }
    return inhalt + testing::textzeile(300, 40, "- " + std::to_string(k + 1) + " -") + zusatz;
}

const std::string STEMPEL = "0.75 0 0 rg 380 120 150 70 re f\n";
const std::string LOGO = "0 0.3 0.7 rg 72 740 90 30 re f\n";

fs::path pdf_datei(const std::string& name, const std::vector<std::string>& seiten) {
    testing::PdfBau bau;
    const int font = bau.objekt("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (const std::string& s : seiten) bau.seite(s, "/Font << /F1 " + std::to_string(font) + " 0 R >>");
    const fs::path p = ocr_wurzel() / name;
    testing::write_file(p, bau.pdf());
    return p;
}

std::vector<std::string> textseiten(std::initializer_list<int> nummern) {
    std::vector<std::string> s;
    for (int k : nummern) s.push_back(textseite(k));
    return s;
}

// Pages with hardly any text: a black block whose place tells them apart.
std::string blockseite(int k) { return "0 0 0 rg " + std::to_string(60 + 40 * k) + " " + std::to_string(500 - 30 * k) + " 200 100 re f\n"; }

using P = Seitenpaar;
constexpr std::nullopt_t _ = std::nullopt;

TEST(VisualDiffPdf, PairsPagesInOrderAllowingInsertedAndRemovedPages) {
    struct Fall {
        const char* name;
        std::vector<std::string> alt, neu;
        std::vector<P> paare;
        std::optional<int> max_pages = std::nullopt;
    } faelle[] = {
        {"gleich", textseiten({0, 1, 2}), textseiten({0, 1, 2}), {{0, 0}, {1, 1}, {2, 2}}},
        {"Seite eingefuegt", textseiten({0, 1, 2}), textseiten({0, 7, 1, 2}), {{0, 0}, {_, 1}, {1, 2}, {2, 3}}},
        {"Seite entfallen", textseiten({0, 1, 2}), textseiten({0, 2}), {{0, 0}, {1, _}, {2, 1}}},
        // a page rewritten beyond recognition stands in both documents: one changed page
        {"Seite ersetzt", textseiten({0, 1, 2}), textseiten({0, 9, 2}), {{0, 0}, {1, 1}, {2, 2}}},
        {"begrenzt", textseiten({0, 1, 2}), textseiten({0, 7, 1, 2}), {{0, 0}, {1, 1}}, 2},
        {"ohne Text nach Bildern", {blockseite(0), blockseite(1), blockseite(2)},
         {blockseite(0), "0 0 0 rg 0 0 612 792 re f\n", blockseite(1), blockseite(2)},
         {{0, 0}, {_, 1}, {1, 2}, {2, 3}}},
    };
    for (const Fall& f : faelle) {
        const fs::path a = pdf_datei("paar_a.pdf", f.alt), b = pdf_datei("paar_b.pdf", f.neu);
        EXPECT_EQ(seitenpaare(a, b, nullptr, nullptr, f.max_pages), f.paare) << f.name;
    }
    // one open document given for both versions
    const fs::path a = pdf_datei("paar_a.pdf", textseiten({0, 1}));
    const pdf::Dokument doc = pdf::Dokument::oeffnen(a);
    EXPECT_EQ(seitenpaare(a, a, &doc, &doc), (std::vector<P>{{0, 0}, {1, 1}}));
    // a file that cannot be read: no pages known, no pairs
    EXPECT_TRUE(seitenpaare(ocr_wurzel() / "fehlt.pdf", ocr_wurzel() / "paar_a.pdf").empty());
}

TEST(VisualDiffPdf, PageSimilarity) {
    struct Fall {
        std::u32string a, b;
        double aehnlichkeit;
    } faelle[] = {
        {U"", U"", 1.0},
        {U"12 34", U"- 5 -", 1.0},  // words without letters take no part
        {U"vertrag", U"12", 0.0},
        {U"vertrag 12 3,50", U"kaufpreis 12 3,50", 0.0},
        {U"aa aa bb", U"aa bb bb", 0.5},
        {U"§1 miete", U"§1 miete", 1.0},
    };
    for (const Fall& f : faelle) EXPECT_DOUBLE_EQ(_textaehnlichkeit(f.a, f.b), f.aehnlichkeit) << text::to_utf8(f.a);
    const cv::Mat weiss(40, 30, CV_8U, cv::Scalar::all(255));
    EXPECT_DOUBLE_EQ(_bildaehnlichkeit(weiss, weiss), 1.0);
    EXPECT_DOUBLE_EQ(_bildaehnlichkeit(weiss, cv::Mat(40, 30, CV_8U, cv::Scalar::all(0))), 0.0);
    EXPECT_NEAR(_bildaehnlichkeit(weiss, cv::Mat(50, 30, CV_8U, cv::Scalar::all(255 - 51))), 0.2, 1e-9);
    EXPECT_DOUBLE_EQ(_bildaehnlichkeit(weiss, cv::Mat()), 0.0);
}

TEST(VisualDiffPdf, AlignmentPrefersPairingThenLeavingAnOldPageOut) {
    // equal sums: pairing the page wins over leaving it unpaired
    EXPECT_EQ(_zuordnen(1, 2, {0.5, 0.5}), (std::vector<P>{{0, 0}, {_, 1}}));
    // nothing pairable: pages left over in the same place of both are one changed page; only the
    // rest was inserted or removed, an old page left out first
    EXPECT_EQ(_zuordnen(1, 1, {0.3}), (std::vector<P>{{0, 0}}));
    EXPECT_EQ(_zuordnen(2, 2, {0.1, 0.2, 0.3, 0.1}), (std::vector<P>{{0, 0}, {1, 1}}));
    EXPECT_EQ(_zuordnen(3, 2, {0.1, 0.2, 0.1, 0.1, 0.3, 0.9}), (std::vector<P>{{0, 0}, {1, _}, {2, 1}}));
    EXPECT_EQ(_zuordnen(2, 2, {0.0, 0.9, 0.0, 0.0}), (std::vector<P>{{_, 0}, {0, 1}, {1, _}}));
    // the largest sum, not the first match
    EXPECT_EQ(_zuordnen(2, 2, {0.5, 0.0, 0.9, 0.5}), (std::vector<P>{{0, 0}, {1, 1}}));
    EXPECT_EQ(_zuordnen(2, 2, {0.5, 0.0, 0.9, 0.2}), (std::vector<P>{{0, _}, {1, 0}, {_, 1}}));
    EXPECT_EQ(_zuordnen(0, 2, {}), (std::vector<P>{{_, 0}, {_, 1}}));
}

TEST(VisualDiffPdf, ComparesPairsAndReportsUnpairedPages) {
    struct Fall {
        const char* name;
        std::vector<std::string> alt, neu;
        std::vector<std::tuple<int, std::string, std::optional<int>>> befunde;  // page, kind, old page
    } faelle[] = {
        {"gleich", textseiten({0, 1, 2}), textseiten({0, 1, 2}), {}},
        {"Stempel auf Seite 2", textseiten({0, 1, 2}), {textseite(0), textseite(1, STEMPEL), textseite(2)}, {{1, "added", 1}}},
        {"Logo entfernt", {textseite(0, LOGO), textseite(1)}, textseiten({0, 1}), {{0, "removed", 0}}},
        {"Seite eingefuegt", textseiten({0, 1, 2}), textseiten({0, 8, 1, 2}), {{1, "page_added", _}}},
        // a removed page refers to the new page after the last one met before it
        {"Seite entfallen", textseiten({0, 1, 2}), textseiten({0, 2}), {{1, "page_removed", 1}}},
        {"letzte Seite entfallen", textseiten({0, 1, 2}), textseiten({0, 1}), {{1, "page_removed", 2}}},
        {"erste Seite entfallen", textseiten({0, 1, 2}), textseiten({1, 2}), {{0, "page_removed", 0}}},
        // a page rewritten beyond recognition stands in both: neither inserted nor removed (its
        // text lies under the text layer, which is left out)
        {"zweite Seite neu geschrieben", textseiten({0, 1}), textseiten({0, 9}), {}},
    };
    for (const Fall& f : faelle) {
        const fs::path a = pdf_datei("vgl_a.pdf", f.alt), b = pdf_datei("vgl_b.pdf", f.neu);
        const auto befunde = compare_pdf_pages(a, b, 72, {}, std::nullopt, true);
        std::vector<std::tuple<int, std::string, std::optional<int>>> ist;
        for (const VisualChange& c : befunde) ist.emplace_back(c.page_index, c.kind, c.old_page_index);
        EXPECT_EQ(ist, f.befunde) << f.name;
        for (const VisualChange& c : befunde)
            if (c.kind.starts_with("page_")) {
                EXPECT_EQ(c.box, (Pixelbox{0, 0, 0, 0}));
                EXPECT_EQ(c.box_frac, (Bruchbox{0.0, 0.0, 1.0, 1.0}));
                EXPECT_EQ(c.score, 1.0);
            }
    }
    EXPECT_TRUE(compare_pdf_pages(ocr_wurzel() / "fehlt.pdf", ocr_wurzel() / "vgl_a.pdf").empty());
}

TEST(VisualDiffPdf, TextLayerAreasAreLeftOutOnRequest) {
    // a word set large, so that its change shows in the page image
    const fs::path a = pdf_datei("text_a.pdf", {textseite(0) + "BT /F1 28 Tf 72 500 Td (Miete) Tj ET\n"});
    const fs::path b = pdf_datei("text_b.pdf", {textseite(0) + "BT /F1 28 Tf 72 500 Td (Pacht) Tj ET\n"});
    EXPECT_FALSE(compare_pdf_pages(a, b, 100).empty());
    EXPECT_TRUE(compare_pdf_pages(a, b, 100, {}, std::nullopt, true).empty());
    const auto boxen = pdf_text_boxes_frac(a, 0);
    ASSERT_EQ(boxen.size(), 3u * 6 + 3 + 1);  // the words, "- 1 -" and the large one
    for (const Bruchbox& w : boxen) {
        EXPECT_LT(w[0], w[2]);
        EXPECT_LT(w[1], w[3]);
        EXPECT_GE(w[0], 0.0);
        EXPECT_LE(w[3], 1.0);
    }
    EXPECT_TRUE(pdf_text_boxes_frac(a, 1).empty());
    EXPECT_TRUE(pdf_text_boxes_frac(a, -1).empty());
    EXPECT_EQ(_text_boxes_frac_all(ocr_wurzel() / "fehlt.pdf", 3).size(), 3u);
}

TEST(VisualDiffPdf, SummaryCountsKindsAndPages) {
    auto befund = [](int seite, std::string kind) {
        VisualChange c;
        c.page_index = seite;
        c.kind = std::move(kind);
        return c;
    };
    EXPECT_EQ(summarize({}), VisualSummary{});
    const VisualSummary s =
        summarize({befund(3, "added"), befund(1, "removed"), befund(3, "added"), befund(0, "page_added"), befund(2, "page_removed")});
    EXPECT_EQ(s, (VisualSummary{5, 2, 1, 0, 1, 1, {0, 1, 2, 3}}));
    EXPECT_EQ(als_json(s).dump(),
              R"({"total":5,"added":2,"removed":1,"changed":0,"page_added":1,"page_removed":1,"pages":[0,1,2,3]})");
}

std::string pdftext(const fs::path& pdf, int erste = 0, int letzte = 0) {
    std::string befehl = "pdftotext -layout";
    if (erste > 0) befehl += " -f " + std::to_string(erste) + " -l " + std::to_string(letzte);
    return testing::run_command(befehl + " " + testing::shell_quote(pdf.string()) + " -").output;
}

int seitenzahl(const fs::path& pdf) { return pdf::Dokument::oeffnen(pdf).seitenzahl(); }

VisualChange befund(int seite, const std::string& kind, Bruchbox frac, std::optional<int> alt = std::nullopt) {
    VisualChange c;
    c.page_index = seite;
    c.kind = kind;
    c.box_frac = frac;
    c.old_page_index = alt;
    return c;
}

TEST(VisualDiffPdf, ReportNumbersFindingsFromTheTopOfEachPage) {
    if (!testing::have_program("pdftotext")) GTEST_SKIP() << "pdftotext not installed";
    const fs::path neu = pdf_datei("bericht_neu.pdf", textseiten({0, 1, 2}));
    const fs::path ziel = ocr_wurzel() / "bericht.pdf";
    // given bottom first: numbered from the top of the page
    const std::vector<VisualChange> befunde = {befund(1, "added", {0.6, 0.8, 0.9, 0.9}),
                                               befund(1, "removed", {0.1, 0.05, 0.3, 0.1})};
    ASSERT_EQ(render_report_pdf(neu, befunde, ziel, 72, std::nullopt, "de", ocr_wurzel() / "bericht_alt.pdf"), ziel);
    EXPECT_EQ(seitenzahl(ziel), 4);
    const std::string deckblatt = pdftext(ziel, 1, 1);
    for (const char* erwartet : {"Bildhafter Vergleich", "Ausgangsfassung: bericht_alt.pdf", "Vergleichsfassung: bericht_neu.pdf",
                                 "Zeichenerklärung", "Seite eingefügt", "2 Befunde auf 1 Seite", "1 hinzugekommen",
                                 "1 entfallen"})
        EXPECT_NE(deckblatt.find(erwartet), std::string::npos) << erwartet << "\n" << deckblatt;
    const std::size_t erste = deckblatt.find("Seite 2: Nr. 1: entfallen"), zweite = deckblatt.find("Seite 2: Nr. 2: hinzugekommen");
    EXPECT_NE(erste, std::string::npos) << deckblatt;
    EXPECT_LT(erste, zweite);
    const std::string seite2 = pdftext(ziel, 3, 3);
    EXPECT_LT(seite2.find("Nr. 1: entfallen"), seite2.find("Nr. 2: hinzugekommen")) << seite2;
    EXPECT_EQ(pdftext(ziel, 2, 2).find("Nr."), std::string::npos);
    const std::string info = testing::run_command("pdfinfo " + testing::shell_quote(ziel.string())).output;
    EXPECT_NE(info.find("Bildhafter Vergleich: Semvora®: bericht_alt.pdf / bericht_neu.pdf"), std::string::npos) << info;
    EXPECT_NE(info.find("Subject:         Bildhafter Vergleich\n"), std::string::npos) << info;
    if (testing::have_program("qpdf")) {
        EXPECT_EQ(testing::run_command("qpdf --check " + testing::shell_quote(ziel.string())).exit_code, 0);
    }
}

// The word boxes pdftotext finds on one page (points from the top left).
struct Wortbox {
    std::string text;
    double x0, y0, x1, y1;
};
std::vector<Wortbox> wortboxen(const fs::path& pdf, int seite) {
    const std::string html = testing::run_command("pdftotext -bbox -f " + std::to_string(seite) + " -l " +
                                                  std::to_string(seite) + " " + testing::shell_quote(pdf.string()) + " -")
                                 .output;
    std::vector<Wortbox> aus;
    const text::Regex wort(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    const std::u32string t = text::from_utf8(html);
    for (const auto& m : wort.find_all(t)) {
        const auto zahl = [&](int g) { return std::stod(text::to_utf8(m.group(t, g))); };
        aus.push_back({text::to_utf8(m.group(t, 5)), zahl(1), zahl(2), zahl(3), zahl(4)});
    }
    return aus;
}

bool ueberdeckt(const Wortbox& a, const Wortbox& b) {
    constexpr double spiel = 0.3;  // pdftotext's boxes of neighbouring glyphs may touch
    return a.x0 + spiel < b.x1 && b.x0 + spiel < a.x1 && a.y0 + spiel < b.y1 && b.y0 + spiel < a.y1;
}

// Changed words close to each other in running text set at a tight leading: each label of the
// report stands beside its frame where it covers neither another label nor a word of the page
// (pdftotext's boxes of the revised PDF's words against those of the report's labels).
// The lines a report draws on its own (the thin lines tying labels to their frames) as
// "x0 y0 m x1 y1 l S" in its content, which draws from the top of the page down.
std::vector<Wortbox> linien_des_berichts(const fs::path& pdf) {
    const std::string qdf = testing::run_command("qpdf --qdf --object-streams=disable " + testing::shell_quote(pdf.string()) + " -").output;
    static const std::regex strecke("([0-9.]+) ([0-9.]+) m ([0-9.]+) ([0-9.]+) l S");
    std::vector<Wortbox> aus;
    for (auto it = std::sregex_iterator(qdf.begin(), qdf.end(), strecke); it != std::sregex_iterator(); ++it) {
        const double x0 = std::stod((*it)[1]), y0 = std::stod((*it)[2]), x1 = std::stod((*it)[3]), y1 = std::stod((*it)[4]);
        aus.push_back({it->str(), std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
    }
    return aus;
}

// Lines of text set 12 points apart, and set closer than their ascenders and descenders leave room
// between them for a line (10.5 points): the labels cover no word and no other label, and the lines
// tying labels to their frames keep a point clear of every word (a line through the words reads as a
// stroke, one close under them as an underline).
TEST(VisualDiffPdf, ReportLabelsCoverNeitherEachOtherNorThePageText) {
    if (!testing::have_program("pdftotext") || !testing::have_program("qpdf")) GTEST_SKIP() << "pdftotext or qpdf not installed";
    for (const double abstand : {12.0, 10.5}) {
        SCOPED_TRACE("lines " + std::to_string(abstand) + " points apart");
        const auto seite = [&](const std::map<int, std::string>& ersetzt) {
            std::string inhalt;
            for (int z = 0; z < 54; ++z) {
                std::string zeile = ersetzt.count(z) ? ersetzt.at(z)
                                                     : "Der Lieferant erbringt die vereinbarte Leistung fristgerecht und vollstaendig Nr " +
                                                           std::to_string(z);
                inhalt += testing::textzeile(72, 740 - abstand * z, zeile);
            }
            return inhalt;
        };
        const fs::path alt = pdf_datei("marken_alt.pdf", {seite({})});
        const fs::path neu = pdf_datei(
            "marken_neu.pdf", {seite({{6, "Der Lieferant erbringt die vereinbarte Leistung fristgerecht und ZZZZZZ Nr 6"},
                                      {8, "Der Kaeufer erbringt die vereinbarte Leistung fristgerecht und vollstaendig Nr 8"},
                                      {9, "Der Lieferant erbringt die WWWWWW Leistung fristgerecht und vollstaendig Nr 9"},
                                      {20, "Der Lieferant erbringt die WWWWWW Leistung fristgerecht und vollstaendig Nr 20"},
                                      {21, "Der Lieferant erbringt die vereinbarte Leistung fristgerecht und ZZZZZZ Nr 21"},
                                      {23, "Der Kaeufer erbringt die vereinbarte Leistung QQQQQQ und vollstaendig Nr 23"}})});
        const std::vector<VisualChange> befunde = compare_pdf_pages(alt, neu);
        ASSERT_GE(befunde.size(), 6u);
        const fs::path ziel = ocr_wurzel() / ("marken" + std::to_string(static_cast<int>(abstand * 10)) + ".pdf");
        ASSERT_EQ(render_report_pdf(neu, befunde, ziel, 150, std::nullopt, "de", alt), ziel);

        const std::vector<Wortbox> marken = wortboxen(ziel, 2), woerter = wortboxen(neu, 1);
        ASSERT_GT(woerter.size(), 300u);
        int nummern = 0;
        for (std::size_t i = 0; i < marken.size(); ++i) {
            nummern += marken[i].text == "Nr.";
            for (std::size_t j = i + 1; j < marken.size(); ++j)
                EXPECT_FALSE(ueberdeckt(marken[i], marken[j])) << marken[i].text << " over " << marken[j].text;
            for (const Wortbox& w : woerter)
                EXPECT_FALSE(ueberdeckt(marken[i], w)) << marken[i].text << " at " << marken[i].x0 << "," << marken[i].y0
                                                       << " over the word " << w.text;
            // clear of the page's edges, as a printer leaves them
            EXPECT_GE(marken[i].x0, 11.5) << marken[i].text;
            EXPECT_LE(marken[i].x1, 612 - 11.5) << marken[i].text;
            EXPECT_GE(marken[i].y0, 11.5) << marken[i].text;
            EXPECT_LE(marken[i].y1, 792 - 11.5) << marken[i].text;
        }
        EXPECT_EQ(nummern, static_cast<int>(befunde.size()));
        // Each label beside its own frame: next to it, or level with it within a few lines.
        std::vector<VisualChange> sortiert = befunde;
        std::stable_sort(sortiert.begin(), sortiert.end(), [](const VisualChange& a, const VisualChange& b) {
            return std::pair(a.box_frac[1], a.box_frac[0]) < std::pair(b.box_frac[1], b.box_frac[0]);
        });
        for (std::size_t i = 0; i + 1 < marken.size(); ++i) {
            if (marken[i].text != "Nr.") continue;
            const int n = std::stoi(marken[i + 1].text);
            ASSERT_GE(n, 1);
            ASSERT_LE(n, static_cast<int>(sortiert.size()));
            const Bruchbox& b = sortiert[static_cast<std::size_t>(n - 1)].box_frac;
            const double dy = std::max({0.0, b[1] * 792 - marken[i].y1, marken[i].y0 - b[3] * 792});
            EXPECT_LT(dy, 40) << "Nr. " << n;
        }
        const std::vector<Wortbox> linien = linien_des_berichts(ziel);
        EXPECT_FALSE(linien.empty());
        for (const Wortbox& l : linien)
            for (const Wortbox& w : woerter)
                EXPECT_FALSE(l.x0 < w.x1 + 1 && w.x0 - 1 < l.x1 && l.y0 < w.y1 + 1 && w.y0 - 1 < l.y1)
                    << l.text << " through or along the word " << w.text << " at " << w.x0 << "," << w.y0;
    }
}

TEST(VisualDiffPdf, ReportTextsCoverAndEdgeCases) {
    if (!testing::have_program("pdftotext")) GTEST_SKIP() << "pdftotext not installed";
    const fs::path neu = pdf_datei("bericht2_neu.pdf", textseiten({0, 1}));
    const fs::path ziel = ocr_wurzel() / "bericht2.pdf";
    // other languages take the English texts; a removed page names its old page
    ASSERT_TRUE(render_report_pdf(neu, {befund(1, "page_removed", {0, 0, 1, 1}, 4)}, ziel, 50, std::nullopt, "fr"));
    std::string text = pdftext(ziel);
    for (const char* erwartet : {"Visual comparison", "1 finding on 1 page", "1 page removed",
                                 "Pages of the original version that were removed: 5",
                                 "Page 2: No. 1: page removed (page 5 of the original version)"})
        EXPECT_NE(text.find(erwartet), std::string::npos) << erwartet << "\n" << text;
    EXPECT_EQ(text.find("Original version:"), std::string::npos);  // no old file given

    // A report is never written over another: each takes the next free numbered name.
    const auto ohne = render_report_pdf(neu, {}, ziel, 50, 1);
    ASSERT_EQ(ohne, ocr_wurzel() / "bericht2 (2).pdf");
    EXPECT_EQ(seitenzahl(*ohne), 2);
    EXPECT_NE(pdftext(*ohne, 1, 1).find("Keine bildhaften Unterschiede."), std::string::npos);

    // a long list goes on to further cover pages
    std::vector<VisualChange> viele;
    for (int i = 0; i < 80; ++i) viele.push_back(befund(i % 2, "changed", {0.1, i / 100.0, 0.2, i / 100.0 + 0.01}));
    const auto lang = render_report_pdf(neu, viele, ziel, 50);
    ASSERT_EQ(lang, ocr_wurzel() / "bericht2 (3).pdf");
    EXPECT_EQ(seitenzahl(*lang), 4);
    EXPECT_NE(pdftext(*lang, 2, 2).find("Nr. 80: verändert"), std::string::npos);

    EXPECT_FALSE(render_report_pdf(ocr_wurzel() / "fehlt.pdf", {}, ziel));
    EXPECT_FALSE(render_report_pdf(neu, {}, ocr_wurzel() / "kein_ordner" / "x.pdf"));
    EXPECT_EQ(_t("count", "", {{"n", "3 Befunde"}, {"p", "2 Seiten"}}), "3 Befunde auf 2 Seiten");
    EXPECT_EQ(_t("mark", "EN-gb", {{"n", "3"}, {"k", "x"}}), "No. 3: x");
    EXPECT_EQ(_t("unbekannt", "de"), "unbekannt");
}

TEST(VisualDiffPdf, CommandLineOfTheModule) {
    std::ostringstream out, err;
    EXPECT_EQ(visual_diff_main({"a.pdf", "b.pdf"}, out, err), 2);
    EXPECT_EQ(err.str().rfind("Aufruf:", 0), 0u);
    EXPECT_NE(err.str().find("ALT.pdf NEU.pdf BERICHT.pdf [dpi]"), std::string::npos);
    const fs::path a = pdf_datei("cli_a.pdf", textseiten({0, 1})), b = pdf_datei("cli_b.pdf", {textseite(0), textseite(1, STEMPEL)});
    const fs::path ziel = ocr_wurzel() / "cli_bericht.pdf";
    out.str("");
    EXPECT_EQ(visual_diff_main({a.string(), b.string(), ziel.string(), "60"}, out, err), 0);
    EXPECT_EQ(out.str(), "Visuelle Unterschiede: 1 Fundstelle (1 hinzugefuegt, 0 entfernt, 0 geaendert), auf Seite 2"
                         "\nBericht: " + ziel.string() + "\n");
}

// The report never replaces a file: named as one of the compared documents (by its own name or
// through a link) it is refused with the sentence every writer gives, and the document stays as
// it was; an existing file of its name stays too, the report taking the next numbered name.
TEST(VisualDiffPdf, CommandLineNeverWritesOverAnInputOrAnExistingFile) {
    const fs::path a = pdf_datei("ueber_a.pdf", textseiten({0, 1})), b = pdf_datei("ueber_b.pdf", {textseite(0), textseite(1, STEMPEL)});
    const fs::path verweis = ocr_wurzel() / "ueber_verweis.pdf";
    fs::create_symlink(a, verweis);
    const std::string a_vorher = quarvel::testing::read_file(a), b_vorher = quarvel::testing::read_file(b);
    for (const fs::path& ziel : {b, a, verweis}) {
        SCOPED_TRACE(ziel.filename().string());
        std::ostringstream out, err;
        EXPECT_EQ(visual_diff_main({a.string(), b.string(), ziel.string(), "60"}, out, err), 1);
        EXPECT_EQ(out.str(), ziel.string() + " ist eines der verglichenen Dokumente und wird nicht überschrieben.\n");
        EXPECT_EQ(quarvel::testing::read_file(a), a_vorher);
        EXPECT_EQ(quarvel::testing::read_file(b), b_vorher);
    }
    const fs::path ziel = ocr_wurzel() / "ueber_bericht.pdf";
    quarvel::testing::write_file(ziel, "frueherer Bericht");
    std::ostringstream out, err;
    EXPECT_EQ(visual_diff_main({a.string(), b.string(), ziel.string(), "60"}, out, err), 0);
    EXPECT_EQ(quarvel::testing::read_file(ziel), "frueherer Bericht");
    const fs::path genommen = ocr_wurzel() / "ueber_bericht (2).pdf";
    EXPECT_NE(out.str().find("\nBericht: " + genommen.string() + "\n"), std::string::npos) << out.str();
    EXPECT_EQ(quarvel::testing::read_file(genommen).rfind("%PDF-", 0), 0u);
}

// A missing, empty or damaged input is refused with the input check's sentence and status 2, as
// the main command line refuses it; nothing is compared and no report is written.
TEST(VisualDiffPdf, CommandLineRefusesUnreadableInputs) {
    const fs::path gut = pdf_datei("cli_gut.pdf", textseiten({0}));
    const fs::path leer = ocr_wurzel() / "cli_leer.pdf", kaputt = ocr_wurzel() / "cli_kaputt.pdf";
    { std::ofstream(leer, std::ios::binary); }
    { std::ofstream(kaputt, std::ios::binary) << "%PDF-1.4\nkein PDF\n"; }
    const fs::path fehlt = ocr_wurzel() / "cli_fehlt.pdf";
    struct Fall {
        fs::path alt, neu;
        std::string satz;
    };
    for (const Fall& f : {Fall{fehlt, gut, "Die Datei cli_fehlt.pdf wurde nicht gefunden."},
                          Fall{gut, fehlt, "Die Datei cli_fehlt.pdf wurde nicht gefunden."},
                          Fall{leer, gut, "Die Datei cli_leer.pdf enthält keinen lesbaren Text."},
                          Fall{gut, kaputt, "Die Datei cli_kaputt.pdf ist beschädigt"}}) {
        SCOPED_TRACE(f.alt.filename().string() + " / " + f.neu.filename().string());
        const fs::path ziel = ocr_wurzel() / "cli_abgewiesen.pdf";
        std::ostringstream out, err;
        EXPECT_EQ(visual_diff_main({f.alt.string(), f.neu.string(), ziel.string()}, out, err), 2);
        EXPECT_EQ(out.str().rfind(f.satz, 0), 0u) << out.str();
        EXPECT_EQ(out.str().find("Visuelle Unterschiede"), std::string::npos);
        EXPECT_FALSE(fs::exists(ziel));
    }
}

}  // namespace
}  // namespace quarvel::ocr
