#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "quarvel/base/jpeg.hpp"
#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/ocr/scan_compare.hpp"
#include "quarvel/ocr/seitenbild.hpp"
#include "tests/ocr/hilfen.hpp"
#include "tests/support/scanbau.hpp"

namespace fs = std::filesystem;

namespace quarvel::ocr {
namespace {

using testing::ocr_wurzel;
using text::to_utf8;

TEST(Scanvergleich, PageSignaturesAndSimilarity) {
    EXPECT_EQ(to_utf8(_page_signature({wort(0, 0, 1, 1, U"§ 3 STRASSE,"), wort(0, 0, 1, 1, U"Größe—Maß")})),
              "3 strasse grösse mass");
    EXPECT_EQ(_page_similarity(U"", U""), 1.0);
    EXPECT_EQ(_page_similarity(U"a b", U""), 0.0);
    EXPECT_DOUBLE_EQ(_page_similarity(U"a b c d", U"a b c e"), 0.75);
}

TEST(Scanvergleich, PagesAlignByContent) {
    using S = Seitenschritt;
    const std::u32string p1 = U"eins zwei drei vier", p2 = U"fuenf sechs sieben acht", p3 = U"neun zehn elf zwoelf",
                         neu = U"ganz andere woerter hier";
    struct Fall {
        const char* name;
        std::vector<std::u32string> alt, neu;
        std::vector<S> erwartet;
    };
    const std::vector<Fall> faelle = {
        {"same pages", {p1, p2, p3}, {p1, p2, p3}, {{"match", 0, 0}, {"match", 1, 1}, {"match", 2, 2}}},
        {"inserted after page 1", {p1, p2}, {p1, neu, p2}, {{"match", 0, 0}, {"ins", -1, 1}, {"match", 1, 2}}},
        {"removed middle page", {p1, p2, p3}, {p1, p3}, {{"match", 0, 0}, {"del", 1, -1}, {"match", 2, 1}}},
        {"nothing alike", {p1}, {neu}, {{"ins", -1, 0}, {"del", 0, -1}}},
    };
    for (const Fall& f : faelle) EXPECT_EQ(_align_pages(f.alt, f.neu), f.erwartet) << f.name;
}

TEST(Scanvergleich, PagesMadeLevel) {
    // a page of text-like lines, laid 0.7 degrees askew: the turn that levels it is found, and a
    // box on the levelled page goes back onto the page as scanned
    cv::Mat seite(3508, 2480, CV_8UC1, cv::Scalar(255));
    for (int y = 300; y < 3200; y += 70)
        for (int x = 300; x < 2100; x += 40) cv::rectangle(seite, cv::Rect(x, y, 28, 30), cv::Scalar(0), cv::FILLED);
    const cv::Mat schief = gedreht(seite, 0.7);
    EXPECT_NEAR(_geraderichtung(schief), -0.7, 0.05);
    EXPECT_EQ(_geraderichtung(seite), 0.0);
    EXPECT_EQ(_geraderichtung(cv::Mat(100, 800, CV_8UC1, cv::Scalar(255))), 0.0);
    const GeradeSeite gerade = _gerade_seite(schief);
    EXPECT_NEAR(gerade.drehung, -0.7, 0.05);
    const Kasten zurueck = _wie_gescannt({2100, 3200, 2110, 3210}, gerade.drehung, schief.cols, schief.rows);
    cv::Mat punkt(seite.size(), CV_8UC1, cv::Scalar(255));
    cv::rectangle(punkt, cv::Rect(2100, 3200, 10, 10), cv::Scalar(0), cv::FILLED);
    const cv::Rect wo = cv::boundingRect(gedreht(punkt, 0.7) < 128);
    EXPECT_NEAR(zurueck[0], wo.x, 3);
    EXPECT_NEAR(zurueck[1], wo.y, 3);
}

TEST(Scanvergleich, PagesWithoutColour) {
    // one pixel whose channels differ by 9 gives the page colour, by 8 (a compression's noise)
    // not, wherever it lies in a row: in the first or last of a run of sixteen, in the rest
    // after the last full run, in the last row
    const cv::Mat grau(5, 37, CV_8UC3, cv::Scalar(120, 120, 120));
    EXPECT_TRUE(ohne_farbe(grau));
    for (const cv::Point p : {cv::Point(0, 0), cv::Point(15, 2), cv::Point(16, 2), cv::Point(31, 1), cv::Point(32, 3),
                              cv::Point(36, 4)}) {
        for (const int kanal : {0, 1, 2}) {
            cv::Mat bild = grau.clone();
            bild.at<cv::Vec3b>(p)[kanal] = 129;
            EXPECT_FALSE(ohne_farbe(bild)) << p << " channel " << kanal;
            bild.at<cv::Vec3b>(p)[kanal] = 112;
            EXPECT_TRUE(ohne_farbe(bild)) << p << " channel " << kanal;
        }
    }
    cv::Mat dunkel(3, 40, CV_8UC3, cv::Scalar(0, 3, 8));
    EXPECT_TRUE(ohne_farbe(dunkel));
    dunkel.at<cv::Vec3b>(1, 20) = cv::Vec3b(255, 0, 0);
    EXPECT_FALSE(ohne_farbe(dunkel));
    EXPECT_FALSE(ohne_farbe(cv::Mat(4, 4, CV_8UC1, cv::Scalar(0))));
    EXPECT_FALSE(ohne_farbe(cv::Mat()));
}

TEST(Scanvergleich, ShortenedWordings) {
    EXPECT_EQ(to_utf8(_shorten(U"  a \n b  ", 68)), "a b");
    EXPECT_EQ(to_utf8(_shorten(U"abcdef ghij", 8)), "abcdef…");
    EXPECT_EQ(to_utf8(_shorten(U"abcdefgh", 8)), "abcdefgh");
}

TEST(Scanvergleich, ComposedPagesCarryMarkersAndBand) {
    cv::Mat seite(600, 800, CV_8UC3, cv::Scalar(255, 255, 255));
    const std::vector<ScanItem> items = {{"repl", U"1.250,00", U"1.520,00", Kasten{200, 100, 400, 140}, 100, 140},
                                         {"del", U"weg", U"", std::nullopt, 300, 300}};
    const cv::Mat bild = _compose_page(seite, items, 4, "de", "", 2, 1);
    EXPECT_EQ(bild.cols, 800);
    EXPECT_EQ(bild.rows, 600 + 96 + 46 + 2 * 46 + 30);
    EXPECT_EQ(bild.at<cv::Vec3b>(97, 196), cv::Vec3b(192, 0, 0));  // the box outline, in RGB
    EXPECT_EQ(bild.at<cv::Vec3b>(300, 150), cv::Vec3b(192, 0, 0));  // the line of the removed wording
    EXPECT_EQ(bild.at<cv::Vec3b>(605, 400), cv::Vec3b(255, 255, 255));  // the gap above the band
    EXPECT_EQ(bild.at<cv::Vec3b>(610, 400), cv::Vec3b(0, 128, 255));    // the rule on top of the band
    EXPECT_EQ(bild.at<cv::Vec3b>(700, 4), cv::Vec3b(255, 128, 51));     // the stripe at its left edge
    const cv::Mat ganz = _compose_whole_page(seite, "ins", 7, "en", "A", 1, 1);
    EXPECT_EQ(ganz.rows, 600 + 96 + 46 + 46 + 30);
    EXPECT_EQ(ganz.at<cv::Vec3b>(300, 5), cv::Vec3b(0, 80, 179));
    const std::optional<std::string> jpeg = _jpeg_seite(ganz);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->substr(0, 2), "\xFF\xD8");
    EXPECT_FALSE(_jpeg_seite(cv::Mat()));
}

TEST(Scanvergleich, OutputPagesComposedAtTheirOwnSize) {
    // A page composed at the output's 200 dpi is the 300-dpi composition reduced: the same size,
    // the page's pixels the same away from the markers and the band, the markers where they were;
    // a grey page gives what its RGB copy gives.
    cv::Mat grau(1200, 900, CV_8UC1, cv::Scalar(250));
    for (int y = 100; y < 1100; y += 60) cv::putText(grau, "Zeile mit Text " + std::to_string(y), {60, y}, cv::FONT_HERSHEY_SIMPLEX, 1.4, cv::Scalar(20), 3);
    cv::Mat rgb;
    cv::cvtColor(grau, rgb, cv::COLOR_GRAY2RGB);
    const std::vector<ScanItem> items = {{"repl", U"alt", U"neu", Kasten{400, 600, 700, 640}, 600, 640}};
    const cv::Mat gross = _compose_page(rgb, items, 1, "en", "", 1, 1);
    cv::Mat verkleinert;
    cv::resize(gross, verkleinert, cv::Size(gross.cols * 2 / 3, gross.rows * 2 / 3), 0, 0, cv::INTER_LANCZOS4);
    const cv::Mat klein = _compose_page(grau, items, 1, "en", "", 1, 1, _OVERLAY_OUTPUT_DPI);
    ASSERT_EQ(klein.size(), verkleinert.size());
    EXPECT_EQ(cv::norm(klein, _compose_page(rgb, items, 1, "en", "", 1, 1, _OVERLAY_OUTPUT_DPI), cv::NORM_INF), 0);
    cv::Mat abseits = cv::Mat::zeros(klein.size(), CV_8U);
    abseits(cv::Rect(0, 0, klein.cols, 1200 * 2 / 3 - 4)).setTo(1);
    abseits(cv::Rect(236, 372, 240, 64)).setTo(0);  // around the marker: box 396..704 x 597..643, disc round (388, 591)
    cv::Mat unterschied;
    cv::absdiff(klein, verkleinert, unterschied);
    EXPECT_EQ(cv::norm(unterschied, cv::NORM_INF, abseits), 0);
    EXPECT_LT(cv::mean(unterschied)[0], 1.0);  // markers and band drawn at this size differ only at their edges
    EXPECT_EQ(klein.at<cv::Vec3b>(410, 264), cv::Vec3b(192, 0, 0));  // the box outline's left edge (x 396 -> 264)
    const std::optional<std::string> jpeg = _jpeg_seite(klein, _OVERLAY_OUTPUT_DPI);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg::groesse(*jpeg), std::make_pair(klein.cols, klein.rows));  // encoded as it is
}

TEST(Scanvergleich, MarkersAtThePageEdgeStayWhole) {
    // A marker drawn at the page's edge shows as much red as the same marker further in: its
    // disc and its frame are not cut off by the edge.
    const cv::Mat seite(600, 800, CV_8UC3, cv::Scalar(255, 255, 255));
    const auto rot = [&](const ScanItem& it) {
        const cv::Mat bild = _compose_page(seite, {it}, 1, "en", "", 1, 1)(cv::Rect(0, 0, 800, 600));
        cv::Mat maske;
        cv::inRange(bild, cv::Scalar(150, 0, 0), cv::Scalar(255, 90, 90), maske);
        return cv::countNonZero(maske);
    };
    struct Fall {
        const char* name;
        ScanItem am_rand, innen;
    };
    const std::vector<Fall> faelle = {
        {"line removed at the top", {"del", U"weg", U"", std::nullopt, 2, 2}, {"del", U"weg", U"", std::nullopt, 200, 200}},
        {"box in the top left corner", {"repl", U"a", U"b", Kasten{2, 1, 300, 30}, 1, 30}, {"repl", U"a", U"b", Kasten{200, 201, 498, 230}, 201, 230}},
        {"box at the bottom", {"ins", U"", U"b", Kasten{200, 570, 400, 600}, 570, 600}, {"ins", U"", U"b", Kasten{200, 300, 400, 330}, 300, 330}},
    };
    for (const Fall& f : faelle) {
        const int innen = rot(f.innen);
        EXPECT_NEAR(rot(f.am_rand), innen, 0.06 * innen) << f.name;
    }
}

bool spuren_uebrig() {
    for (const auto& e : fs::recursive_directory_iterator(ocr_wurzel() / "tmp"))
        if (e.path().filename().string().starts_with("sv_scan_")) return true;
    return false;
}

testing::Scanseite geaendert(testing::Scanseite s) {
    s.absaetze[1] = "(1) Der Käufer zahlt den Kaufpreis gemäß § 21 Abs. 2 BGB innerhalb von zwanzig Tagen nach Übergabe der "
                    "Kaufsache. Die Zahlung erfolgt durch Überweisung auf das vom Verkäufer benannte Konto.";
    s.absaetze.erase(s.absaetze.begin() + 3);
    return s;
}

TEST(Scanvergleich, TwoScansComparedIntoAnAnnotatedPdf) {
    SEMVORA_REQUIRE_TESSERACT();
    const fs::path alt = ocr_wurzel() / "scan_alt.pdf", neu = ocr_wurzel() / "scan_neu.pdf";
    testing::Scanseite einschub;
    einschub.absaetze = {"Anlage A", "Verzeichnis der übergebenen Unterlagen und Schlüssel für das Objekt in der Gartenstraße.",
                         "Ein Schlüssel für die Haustür, zwei Schlüssel für die Wohnung und ein Briefkastenschlüssel."};
    testing::scan_pdf(alt, {testing::vertragsseite(1), testing::vertragsseite(2)}, 200);
    testing::scan_pdf(neu, {testing::vertragsseite(1), einschub, geaendert(testing::vertragsseite(2))}, 200);

    std::vector<std::string> phasen;
    const fs::path aus = ocr_wurzel() / "vergleich.pdf";
    const auto [pfad, r] = build_scan_annotated_pdf(alt, neu, aus, "", "en", "deu+eng",
                                                    [&](int, int gesamt, std::string_view p) {
                                                        EXPECT_EQ(gesamt, 5);
                                                        phasen.emplace_back(p);
                                                    });
    EXPECT_EQ(pfad, aus);
    EXPECT_EQ(phasen, (std::vector<std::string>{"ocr", "ocr", "ocr", "ocr", "ocr", "compose"}));
    EXPECT_EQ(pdf::Dokument::oeffnen(aus).seitenzahl(), 3);
    std::vector<std::string> eintraege;
    for (const engine::ChangeRecord& c : r.changes)
        eintraege.push_back(c.kind + "|" + to_utf8(c.old_text) + "|" + to_utf8(c.new_text) + "|" + to_utf8(c.context));
    // the unchanged page 1 gives nothing; the inserted page and the two edits of page 2 do, the
    // word changed in a long line with its old and new wording
    ASSERT_EQ(eintraege.size(), 3u) << ::testing::PrintToString(eintraege);
    EXPECT_EQ(eintraege[0], "ins||Inserted page (only in the new version)|Page 2");
    // the page's words go with its entry
    EXPECT_TRUE(to_utf8(r.changes[0].kern_neu).starts_with("Anlage A Verzeichnis der")) << to_utf8(r.changes[0].kern_neu);
    EXPECT_EQ(eintraege[1], "repl|dreißig|zwanzig|Page 3");
    EXPECT_TRUE(eintraege[2].starts_with("del|(3) The buyer shall pay")) << eintraege[2];
    EXPECT_EQ(r.changes[2].number, 3);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], "The scans differ in page count (2 versus 3 pages); the pages were matched by content, "
                             "inserted and removed pages are marked.");
    EXPECT_GT(r.words_inserted, 20);
    EXPECT_FALSE(spuren_uebrig());
}

TEST(Scanvergleich, AParagraphPushedOntoTheNextPageIsNoChange) {
    SEMVORA_REQUIRE_TESSERACT();
    // The last clause of page 1 stands at the top of page 2 in the new scan: nothing changed.
    const fs::path alt = ocr_wurzel() / "umbruch_alt.pdf", neu = ocr_wurzel() / "umbruch_neu.pdf";
    testing::Scanseite erste = testing::vertragsseite(1), zweite = testing::vertragsseite(2);
    const std::string klausel = "(5) The seller delivers the goods at its own risk to the place of business that the buyer "
                                "names in writing, at the latest on the third working day after the order.";
    erste.absaetze.insert(erste.absaetze.begin() + 5, klausel);
    testing::scan_pdf(alt, {erste, zweite}, 200);
    erste.absaetze.erase(erste.absaetze.begin() + 5);
    zweite.absaetze.insert(zweite.absaetze.begin(), klausel);
    testing::scan_pdf(neu, {erste, zweite}, 200);
    std::vector<std::string> gefunden;
    for (const engine::ChangeRecord& c : build_scan_annotated_pdf(alt, neu, ocr_wurzel() / "umbruch_aus.pdf", "", "en", "deu+eng").second.changes)
        gefunden.push_back(c.kind + "|" + to_utf8(c.old_text) + "|" + to_utf8(c.new_text) + "|" + to_utf8(c.context));
    EXPECT_TRUE(gefunden.empty()) << ::testing::PrintToString(gefunden);
}

std::vector<std::string> eintraege_von(const engine::CompareResult& r) {
    std::vector<std::string> aus;
    for (const engine::ChangeRecord& c : r.changes)
        aus.push_back(c.kind + "|" + to_utf8(c.old_text) + "|" + to_utf8(c.new_text) + "|" + to_utf8(c.context));
    return aus;
}

const std::vector<std::string> HINTERE_KLAUSELN = {
    "(5) The licenses granted under this agreement end when the contributor gives notice in writing to the recipient.",
    "(6) Each licensee is addressed as you. Licensees and recipients may be individuals or organizations.",
    "(7) The seller delivers the goods at its own risk to the place of business that the buyer names.",
};

TEST(Scanvergleich, TextPulledBackOntoTheEarlierPageIsPaired) {
    SEMVORA_REQUIRE_TESSERACT();
    // A paragraph deleted on page 1 makes room for the three clauses of the old page 2, which the
    // new version holds at the end of its only page; one of them lost a sentence on the way. The
    // two deletions are the changes: no page removed, no clause added.
    const fs::path alt = ocr_wurzel() / "zurueck_alt.pdf", neu = ocr_wurzel() / "zurueck_neu.pdf";
    testing::Scanseite erste = testing::vertragsseite(1), zweite;
    erste.absaetze.pop_back();
    zweite.absaetze = HINTERE_KLAUSELN;
    testing::scan_pdf(alt, {erste, zweite}, 200);
    testing::Scanseite kurz = erste;
    kurz.absaetze.erase(kurz.absaetze.begin() + 2);
    for (const std::string& k : HINTERE_KLAUSELN) kurz.absaetze.push_back(k);
    kurz.absaetze[kurz.absaetze.size() - 2] = "(6) Licensees and recipients may be individuals or organizations.";
    kurz.winkel = 0.3;
    testing::scan_pdf(neu, {kurz}, 200);
    const std::vector<std::string> gefunden =
        eintraege_von(build_scan_annotated_pdf(alt, neu, ocr_wurzel() / "zurueck_aus.pdf", "", "en", "deu+eng").second);
    ASSERT_EQ(gefunden.size(), 2u) << ::testing::PrintToString(gefunden);
    EXPECT_TRUE(gefunden[0].starts_with("del|(2) Gerät der Käufer in Verzug")) << gefunden[0];
    EXPECT_EQ(gefunden[1], "del|Each licensee is addressed as you.||Page 1");
}

TEST(Scanvergleich, ABlankBackPageKeepsThePagesPaired) {
    SEMVORA_REQUIRE_TESSERACT();
    // The blank back of page 1 lies between the text pages; the last clause of page 1 moves to
    // the top of page 3. Nothing changed.
    const fs::path alt = ocr_wurzel() / "leer_alt.pdf", neu = ocr_wurzel() / "leer_neu.pdf";
    testing::Scanseite erste = testing::vertragsseite(1), leer, dritte;
    erste.absaetze.pop_back();
    erste.absaetze.push_back(HINTERE_KLAUSELN[0]);
    dritte.absaetze = {HINTERE_KLAUSELN[1], HINTERE_KLAUSELN[2]};
    testing::scan_pdf(alt, {erste, leer, dritte}, 200);
    erste.absaetze.pop_back();
    dritte.absaetze.insert(dritte.absaetze.begin(), HINTERE_KLAUSELN[0]);
    testing::scan_pdf(neu, {erste, leer, dritte}, 200);
    const std::vector<std::string> gefunden =
        eintraege_von(build_scan_annotated_pdf(alt, neu, ocr_wurzel() / "leer_aus.pdf", "", "en", "deu+eng").second);
    EXPECT_TRUE(gefunden.empty()) << ::testing::PrintToString(gefunden);
}

TEST(Scanvergleich, AParagraphReWrappedByInsertedWordsIsNoChangeOutsideTheText) {
    SEMVORA_REQUIRE_TESSERACT();
    // Words put into a paragraph re-wrap it: its lines end elsewhere, it gains a line and pushes
    // the text below it down. The blank end of its new last line, where the longer old line lay,
    // is no change outside the text: the words put in are the one entry. The lines are broken
    // by hand, so that every case re-wraps as it says.
    const std::string kopf = "(c) You must retain, in the Source form of any Derivative\n"
                             "Works that You distribute, all copyright, patent, trademark,\n";
    const std::vector<std::string> danach = {
        "(d) If the Work includes a NOTICE text file as part of its distribution, then any Derivative Works that You "
        "distribute must include a readable copy of the attribution notices contained within such NOTICE file.",
        "You may add Your own copyright statement to Your modifications and may provide additional or different "
        "license terms and conditions for use, reproduction, or distribution of Your modifications.",
    };
    struct Fall {
        std::string alt_ende, neu_ende, einschub;
        std::size_t absaetze_danach;
        double punkt;
        double zeilenhoehe = 0.0;
    };
    for (const Fall& f : {
             Fall{"and attribution notices from the Source form of the Work,\nexcluding those that do not pertain to any part of the Works;",
                  "and attribution notices from the Source form of the Work,\nexcluding those that do not pertain to any part without undue\n"
                  "delay of the Works;",
                  "without undue delay", 2, 11.0},
             Fall{"and attribution notices from the Source form of the Work, and\nexcluding those notices that do not pertain to the Works.",
                  "and attribution notices from the Source form of the Work, and\nexcluding those notices in writing that do not pertain to\n"
                  "the Works.",
                  "in writing", 1, 12.0},
             // lines set so close that a descender reaches below the capitals of the next line:
             // the changed lines are still one run
             Fall{"and attribution notices from the Source form of the Work,\nexcluding any notices that apply only to a copy of\n"
                  "Your Work; You may apply Your own terms to Your copy,\nProvided You comply with the conditions of this License.",
                  "and attribution notices from the Source form of the Work,\nexcluding any notices that apply only to a copy without\n"
                  "undue delay of Your Work; You may apply Your own terms\nto Your copy, Provided You comply with the conditions of\n"
                  "this License.",
                  "without undue delay", 1, 11.0, 0.8},
         }) {
        testing::Scanseite alt_seite, neu_seite;
        alt_seite.absaetze = {kopf + f.alt_ende};
        neu_seite.absaetze = {kopf + f.neu_ende};
        alt_seite.zeilenhoehe = neu_seite.zeilenhoehe = f.zeilenhoehe;
        for (std::size_t k = 0; k < f.absaetze_danach; ++k) {
            alt_seite.absaetze.push_back(danach[k]);
            neu_seite.absaetze.push_back(danach[k]);
        }
        alt_seite.winkel = 0.4;
        alt_seite.versatz_x = -3;
        alt_seite.versatz_y = 2;
        const fs::path alt = ocr_wurzel() / "einschub_alt.pdf", neu = ocr_wurzel() / "einschub_neu.pdf";
        testing::scan_pdf(alt, {alt_seite}, 200, f.punkt);
        testing::scan_pdf(neu, {neu_seite}, 300, f.punkt);
        const std::vector<std::string> gefunden =
            eintraege_von(build_scan_annotated_pdf(alt, neu, ocr_wurzel() / "einschub_aus.pdf", "", "en", "deu+eng").second);
        EXPECT_EQ(gefunden, (std::vector<std::string>{"ins||" + f.einschub + "|Page 1"})) << f.einschub;
    }
}

TEST(Scanvergleich, AnUpsideDownPageIsNamedSo) {
    SEMVORA_REQUIRE_TESSERACT();
    const fs::path alt = ocr_wurzel() / "kopf_alt.pdf", neu = ocr_wurzel() / "kopf_neu.pdf";
    testing::scan_pdf(alt, {testing::vertragsseite(1), testing::vertragsseite(2)}, 200);
    testing::scan_pdf(neu, {testing::vertragsseite(1), testing::vertragsseite(2, 180.0)}, 200);
    const engine::CompareResult r = build_scan_annotated_pdf(alt, neu, ocr_wurzel() / "kopf_aus.pdf", "", "en", "deu+eng").second;
    EXPECT_NE(std::find(r.warnings.begin(), r.warnings.end(),
                        "Page 2 of the new version looks upside down; it is shown as a page of its own. Scan it the right "
                        "way up and compare again."),
              r.warnings.end())
        << ::testing::PrintToString(r.warnings);
    EXPECT_EQ(r.warnings.size(), 1u) << ::testing::PrintToString(r.warnings);  // the page the right way up is not
}

TEST(Scanvergleich, APageInsertedInTheMiddleOfAPage) {
    SEMVORA_REQUIRE_TESSERACT();
    // A page inserted in the middle of page 2 pushes the rest of page 2 onto a page of its own:
    // the inserted page is the one change; page 2's two halves are compared with the old page 2.
    const fs::path alt = ocr_wurzel() / "mitte_alt.pdf", neu = ocr_wurzel() / "mitte_neu.pdf";
    const testing::Scanseite zweite = testing::vertragsseite(2);
    testing::scan_pdf(alt, {testing::vertragsseite(1), zweite}, 200);
    testing::Scanseite vorn = zweite, hinten = zweite, einschub;
    vorn.absaetze.resize(3);
    hinten.absaetze.erase(hinten.absaetze.begin(), hinten.absaetze.begin() + 3);
    einschub.absaetze = {"Anlage A", "Verzeichnis der übergebenen Unterlagen und Schlüssel für das Objekt in der Gartenstraße.",
                         "Ein Schlüssel für die Haustür, zwei Schlüssel für die Wohnung und ein Briefkastenschlüssel."};
    testing::scan_pdf(neu, {testing::vertragsseite(1), vorn, einschub, hinten}, 200);
    std::vector<std::string> gefunden;
    for (const engine::ChangeRecord& c : build_scan_annotated_pdf(alt, neu, ocr_wurzel() / "mitte_aus.pdf", "", "en", "deu+eng").second.changes)
        gefunden.push_back(c.kind + "|" + to_utf8(c.old_text) + "|" + to_utf8(c.new_text) + "|" + to_utf8(c.context));
    EXPECT_EQ(gefunden, (std::vector<std::string>{"ins||Inserted page (only in the new version)|Page 3"}));
    // A paragraph really removed from the split page: both halves lack it, and it is removed
    // once, on the half whose lines surround it.
    testing::Scanseite vorn_gekuerzt = vorn;
    vorn_gekuerzt.absaetze.erase(vorn_gekuerzt.absaetze.begin() + 1);
    const fs::path gekuerzt = ocr_wurzel() / "mitte_gekuerzt.pdf";
    testing::scan_pdf(gekuerzt, {testing::vertragsseite(1), vorn_gekuerzt, einschub, hinten}, 200);
    gefunden.clear();
    for (const engine::ChangeRecord& c : build_scan_annotated_pdf(alt, gekuerzt, ocr_wurzel() / "mitte_aus.pdf", "", "en", "deu+eng").second.changes)
        gefunden.push_back(c.kind + "|" + to_utf8(c.context));
    EXPECT_EQ(gefunden, (std::vector<std::string>{"del|Page 2", "ins|Page 3"}));
}

TEST(Scanvergleich, PagesSharingOnlyTheRunningHeadAndFootAreInserted) {
    SEMVORA_REQUIRE_TESSERACT();
    // A schedule and an empty page are added at the end; every page repeats a running head and
    // foot. Those lines alone make neither page the rest of the old last page: both are inserted.
    const auto mit_kopf_und_fuss = [](std::vector<std::string> absaetze) {
        testing::Scanseite s;
        s.absaetze = {"Study Design, Objectives and Endpoints"};
        s.absaetze.insert(s.absaetze.end(), absaetze.begin(), absaetze.end());
        s.absaetze.push_back("Report Date: 5/2/2016 3:06:17 PM");
        s.absaetze.push_back("Protocol Management, Division of Aids");
        return s;
    };
    const testing::Scanseite erste = mit_kopf_und_fuss(testing::vertragsseite(1).absaetze),
                             zweite = mit_kopf_und_fuss(testing::vertragsseite(2).absaetze);
    const fs::path alt = ocr_wurzel() / "kopfzeilen_alt.pdf", neu = ocr_wurzel() / "kopfzeilen_neu.pdf";
    testing::scan_pdf(alt, {erste, zweite}, 200);
    testing::scan_pdf(neu,
                      {erste, zweite,
                       mit_kopf_und_fuss({"Schedule A. This schedule lists the documents handed over with this agreement."}),
                       mit_kopf_und_fuss({})},
                      200);
    const std::vector<std::string> gefunden =
        eintraege_von(build_scan_annotated_pdf(alt, neu, ocr_wurzel() / "kopfzeilen_aus.pdf", "", "en", "deu+eng").second);
    EXPECT_EQ(gefunden, (std::vector<std::string>{"ins||Inserted page (only in the new version)|Page 3",
                                                  "ins||Inserted page (only in the new version)|Page 4"}));
}

TEST(Scanvergleich, CancellingEndsTheRunWithoutTraces) {
    SEMVORA_REQUIRE_TESSERACT();
    const fs::path scan = ocr_wurzel() / "abbruch.pdf", aus = ocr_wurzel() / "abbruch_aus.pdf";
    testing::scan_pdf(scan, {testing::vertragsseite(1), testing::vertragsseite(2), testing::vertragsseite(3)});
    // Once the pool has started, another holder keeps the render lock, so that the pages still
    // to be rendered wait for it, and then cancels: the run ends within a second all the same.
    using Uhr = std::chrono::steady_clock;
    std::atomic<bool> gestartet{false}, stopp{false}, fertig{false};
    std::atomic<Uhr::rep> abbruch_zeit{0};
    std::thread halter([&] {
        while (!gestartet) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard<std::timed_mutex> sperre(_render_lock());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        abbruch_zeit = Uhr::now().time_since_epoch().count();
        stopp = true;
        const auto frist = Uhr::now() + std::chrono::seconds(20);
        while (!fertig && Uhr::now() < frist) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    const auto ende_nach_abbruch = [&] {
        try {
            build_scan_annotated_pdf(scan, scan, aus, "", "de", "deu", nullptr, [&] {
                gestartet = true;
                return stopp.load();
            });
            ADD_FAILURE() << "the run was not cancelled";
        } catch (const OcrCancelled&) {
        }
        const auto dauer = Uhr::now() - Uhr::time_point(Uhr::duration(abbruch_zeit.load()));
        fertig = true;
        return dauer;
    }();
    halter.join();
    EXPECT_LT(ende_nach_abbruch, std::chrono::seconds(1));
    EXPECT_FALSE(fs::exists(aus));
    EXPECT_FALSE(spuren_uebrig());
}

TEST(Scanvergleich, IdenticalAndUnrelatedScans) {
    SEMVORA_REQUIRE_TESSERACT();
    const fs::path a = ocr_wurzel() / "gleich.pdf", b = ocr_wurzel() / "fremd.pdf";
    testing::scan_pdf(a, {testing::vertragsseite(1)}, 200);
    testing::Scanseite fremd;
    fremd.absaetze = {"Einkaufsliste", "Milch Brot Eier Butter Käse Äpfel Birnen Tomaten Gurken"};
    testing::scan_pdf(b, {fremd}, 200);
    const auto [pfad, r] = build_scan_annotated_pdf(a, a, ocr_wurzel() / "gleich_aus.pdf");
    EXPECT_TRUE(r.changes.empty());
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.words_total_old, r.words_total_new);
    // the same page scanned again, laid 0.5 degrees askew and 30 pixels (at 300 dpi) to the left
    // and 20 down: its ink is compared level and in place, so nothing is found either
    testing::Scanseite schief = testing::vertragsseite(1, 0.5);
    schief.versatz_x = -7.2;
    schief.versatz_y = 4.8;
    const fs::path b_schief = ocr_wurzel() / "schief.pdf";
    testing::scan_pdf(b_schief, {schief}, 200);
    std::vector<std::string> gefunden;
    for (const engine::ChangeRecord& c : build_scan_annotated_pdf(a, b_schief, ocr_wurzel() / "schief_aus.pdf").second.changes)
        gefunden.push_back(c.kind + "|" + to_utf8(c.old_text) + "|" + to_utf8(c.new_text));
    EXPECT_TRUE(gefunden.empty()) << ::testing::PrintToString(gefunden);
    try {
        build_scan_annotated_pdf(a, b, ocr_wurzel() / "fremd_aus.pdf");
        ADD_FAILURE() << "unrelated scans were paired";
    } catch (const ScanVergleichFehler& e) {
        EXPECT_STREQ(e.what(), "scan compare: keine inhaltliche Seitenzuordnung");
    }
    EXPECT_THROW(build_scan_annotated_pdf(ocr_wurzel() / "fehlt.pdf", a, ocr_wurzel() / "x.pdf"), ScanVergleichFehler);
    EXPECT_FALSE(fs::exists(ocr_wurzel() / "fremd_aus.pdf"));
    EXPECT_FALSE(spuren_uebrig());
}

}  // namespace
}  // namespace quarvel::ocr
