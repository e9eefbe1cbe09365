#include "quarvel/reports/output_pdf.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reports/pdf_anker.hpp"
#include "tests/reports/docx_pruefung.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/testsupport.hpp"
#include "tools/diff_txt/diff_txt.hpp"

namespace quarvel::reports {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using engine::CompareResult;
using pruefung::par;
using pruefung::seg;
using testing::ScratchDir;

// The text of the pages before the appendix (which begins with its heading).
std::string koerpertext(const fs::path& pdf, std::string_view lang = "de") {
    const std::string alles = testing::pdf_text(pdf);
    return alles.substr(0, alles.find(tr("doc_appendix", lang)));
}

std::string ohne_leerraum(std::string_view t) {
    std::string aus;
    for (char c : t)
        if (!std::isspace(static_cast<unsigned char>(c))) aus.push_back(c);
    return aus;
}

// True when every character of teil stands in ganz in the same order (others may lie between).
bool teilfolge(const std::string& teil, const std::string& ganz) {
    std::size_t j = 0;
    for (char c : ganz)
        if (j < teil.size() && teil[j] == c) ++j;
    return j == teil.size();
}

// Every link jumps to a destination at the start of a paragraph that shows the change (its
// first changed word within the next lines); returns the number of links checked.
int verweise_pruefen(const fs::path& pdf, const CompareResult& r) {
    const auto ziele = testing::pdf_zielorte(pdf);
    const auto zeilen = testing::pdf_zeilen(pdf);
    const std::string groesse = testing::pdf_info(pdf)["Page size"];
    const double hoehe = std::stod(groesse.substr(groesse.find('x') + 1));
    int n = 0;
    for (const auto& v : testing::pdf_verweise(pdf)) {
        const auto z = ziele.find(v.ziel);
        EXPECT_NE(z, ziele.end()) << v.ziel;
        if (z == ziele.end()) continue;
        const bool quelle = v.ziel.back() == 'q';
        const int nummer = std::stoi(v.ziel.substr(7, v.ziel.size() - 7 - (quelle ? 1 : 0)));
        const auto& c = r.changes.at(static_cast<std::size_t>(nummer - 1));
        const bool alt = c.new_text.empty() || quelle || c.kind == "format";
        const std::u32string& kern = alt ? c.kern_alt : c.kern_neu;
        const auto woerter = text::split(kern.empty() ? (alt ? c.old_text : c.new_text) : kern);
        if (woerter.empty()) continue;
        const std::string erstes = text::to_utf8(woerter.front());
        // The lines from the destination on, over this page and the next.
        std::string folgend;
        int anzahl = 0;
        for (const auto& zl : zeilen) {
            const bool danach = zl.seite == z->second.seite ? zl.y1 > hoehe - z->second.y : zl.seite == z->second.seite + 1;
            if (danach && anzahl < 40) {
                folgend += zl.text + " ";
                ++anzahl;
            }
        }
        EXPECT_NE(folgend.find(erstes), std::string::npos) << v.ziel << " on page " << z->second.seite << " does not show " << erstes;
        ++n;
    }
    return n;
}

TEST(RedlinePdf, SimpleLayoutMarksEveryKindOfChangeAndLinksTheListToIt) {
    ScratchDir ordner;
    CompareResult r = pruefung::alle_arten();
    r.paragraphs.push_back(par({seg("equal", U"Absatz ohne Marke")}, "delete"));
    r.paragraphs.push_back(par({seg("equal", U"   ")}));
    const fs::path pfad =
        build_redline_pdf({.result = r, .output_path = ordner / "aus.pdf", .file_old = "/pfad/alt.docx", .file_new = "/pfad/neu.docx"});
    ASSERT_TRUE(testing::qpdf_sauber(pfad));
    EXPECT_THAT(r.warnings, ::testing::IsEmpty());  // two Word files: no road notice
    EXPECT_EQ(testing::pdf_info(pfad)["Page size"], "595.276 x 841.89 pts (A4)");
    // One destination per listed change, and the source of the move.
    std::vector<std::string> namen;
    for (const auto& [name, seite] : testing::pdf_ziele(pfad)) namen.push_back(name);
    EXPECT_THAT(namen, ElementsAre("svaend_1", "svaend_2", "svaend_2q", "svaend_3", "svaend_4", "svaend_5"));
    // Number and page cells, and the small move links, all land on their change.
    EXPECT_EQ(verweise_pruefen(pfad, r), 5 + 5 + 1 + 2);  // numbers, pages, the move's source page, two move links
    const std::string koerper = koerpertext(pfad);
    EXPECT_THAT(koerper, HasSubstr("[Absatzumbruch entfernt]"));
    EXPECT_THAT(koerper, HasSubstr("[Absatzumbruch eingefügt]"));
    EXPECT_THAT(koerper, HasSubstr("\u2192 Nr. 2"));
    EXPECT_THAT(koerper, HasSubstr("\u2190 Nr. 2"));
    EXPECT_THAT(koerper, HasSubstr("Euro & <Steuer>."));
    // Every word of both versions stands in the body, in order.
    for (const bool neu : {false, true}) {
        std::string fassung;
        for (const auto& p : pruefung::erwartet(pruefung::alle_arten(), neu)) fassung += p;
        std::erase_if(fassung, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == ' '; });
        const std::string ersetzt = text::to_utf8(text::replace(text::from_utf8(fassung), U"\uFFFD", U""));
        EXPECT_TRUE(teilfolge(ohne_leerraum(ersetzt), ohne_leerraum(koerper))) << neu;
    }
    // The outline lists the changes in the order of the body, and the document opens with it.
    const std::string struktur = testing::run_command("qpdf --json --json-key=outlines " + testing::shell_quote(pfad.string())).output;
    EXPECT_THAT(struktur, HasSubstr("\"title\": \"1. Ersetzung: 120 netto\""));
    EXPECT_THAT(testing::run_command("qpdf --show-object=trailer " + testing::shell_quote(pfad.string())).output, HasSubstr("/Info"));
    EXPECT_EQ(testing::pdf_info(pfad)["Title"], "Semvora\u00ae: alt.docx / neu.docx");
}

TEST(RedlinePdf, TableDominatedDocumentIsSetInLandscapeTables) {
    ScratchDir ordner;
    CompareResult r;
    auto tabelle = [&](const std::u32string& kopf, int zeilen) {
        r.paragraphs.push_back(par({seg("equal", kopf + U"\tBetrag\tVermerk")}));
        for (int i = 0; i < zeilen; ++i)
            r.paragraphs.push_back(par({seg("equal", U"Zeile " + text::from_utf8(std::to_string(i)) + U"\t"),
                                        seg(i % 7 ? "equal" : "insert", U"42"), seg("equal", U"\tgeprüft")}));
    };
    tabelle(U"ERSTEKOPF", 90);
    r.paragraphs.push_back(par({seg("equal", U"Zwischentext ohne Tabulator")}));
    tabelle(U"ZWEITEKOPF", 90);
    r.changes.push_back({.number = 1, .kind = "ins", .new_text = U"42", .paragraph_index = 2});
    // Two PDFs, named in capitals, but dominated by tables: no overlay, no notice.
    int aufrufe = 0;
    formattreue_wege_setzen({.overlay = [&](auto&&...) -> fs::path { ++aufrufe; throw Error("x"); }});
    const fs::path pfad =
        build_redline_pdf({.result = r, .output_path = ordner / "t.pdf", .file_old = "/a/ALT.PDF", .file_new = "/a/neu.Pdf"});
    formattreue_wege_setzen({});
    EXPECT_EQ(aufrufe, 0);
    EXPECT_THAT(r.warnings, ::testing::IsEmpty());
    ASSERT_TRUE(testing::qpdf_sauber(pfad));
    EXPECT_EQ(testing::pdf_info(pfad)["Page size"], "841.89 x 595.276 pts (A4)");
    // Each table repeats its own header at the top of every page it reaches.
    int erste = 0, zweite = 0;
    for (int s = 1; s <= 4; ++s) {
        const std::string seite = testing::pdf_text(pfad, s);
        if (seite.find(tr("doc_appendix", "de")) != std::string::npos) break;
        erste += seite.find("ERSTEKOPF") != std::string::npos;
        zweite += seite.find("ZWEITEKOPF") != std::string::npos;
    }
    EXPECT_GE(erste, 2);
    EXPECT_GE(zweite, 2);
    EXPECT_EQ(testing::pdf_ziele(pfad).count("svaend_1"), 1u);
}

TEST(RedlinePdf, LayoutFailureTakesTheEmergencyRoad) {
    ScratchDir ordner;
    CompareResult r;
    std::u32string riesig;
    for (int i = 0; i < 6000; ++i) riesig += U"wort ";
    for (int i = 0; i < 4; ++i) r.paragraphs.push_back(par({seg("equal", U"a\tb\t"), seg("insert", i == 2 ? riesig : U"c")}));
    for (int i = 1; i <= 40; ++i) r.changes.push_back({.number = i, .kind = "ins", .new_text = U"c", .paragraph_index = 1});
    const fs::path pfad = build_redline_pdf(
        {.result = r, .output_path = ordner / "not.pdf", .file_old = "a.txt", .file_new = "b.txt", .lang = "en"});
    ASSERT_TRUE(testing::qpdf_sauber(pfad));
    EXPECT_EQ(testing::pdf_info(pfad)["Page size"], "595.276 x 841.89 pts (A4)");
    const std::string text = testing::pdf_text(pfad);
    const std::string hinweis = tr("summary_table_omitted", "en", {{"n", 40}});
    const auto stelle = ohne_leerraum(text).find(ohne_leerraum(hinweis));
    ASSERT_NE(stelle, std::string::npos);
    EXPECT_LT(stelle, ohne_leerraum(text).find("Disclaimer"));
    EXPECT_THAT(text, Not(HasSubstr("Old text")));  // no list of changes
}

struct Wegfall {
    const char* name;
    std::optional<std::string> overlay_fehler;   // nothing: the overlay writes the file
    std::optional<std::string> faithful_fehler;  // nothing: the reconstruction writes the file
    bool registriert = true;
};

TEST(RedlinePdf, RouterTakesItsRoadsInOrderAndNamesEveryFallback) {
    const std::string lang = "de";
    const std::string lang300(300, 'g');
    const std::vector<Wegfall> faelle = {
        {"overlay writes", std::nullopt, std::nullopt},
        {"overlay fails, reconstruction writes", "PDF ohne verlaesslichen Text fuer Overlay", std::nullopt},
        {"both fail with a long reason", lang300, lang300},
        {"roads not in this program", std::nullopt, std::nullopt, false},
    };
    for (const Wegfall& f : faelle) {
        ScratchDir ordner;
        CompareResult r = pruefung::alle_arten();
        int entfernt = 0;
        std::vector<std::string> wege;
        FormattreueWege w;
        if (f.registriert) {
            w.overlay = [&](const Dokumentauftrag& a) {
                wege.push_back("overlay");
                if (f.overlay_fehler) throw Error(*f.overlay_fehler);
                testing::write_file(a.output_path, "overlay");
                return a.output_path;
            };
            w.bildbefunde_entfernen = [&](CompareResult&) { return ++entfernt; };
            w.faithful = [&](const Dokumentauftrag& a) {
                wege.push_back("faithful");
                a.result.warnings.push_back("eigener Hinweis");
                if (f.faithful_fehler) throw Error(*f.faithful_fehler);
                testing::write_file(a.output_path, "faithful");
                return a.output_path;
            };
        }
        formattreue_wege_setzen(w);
        const Dokumentauftrag auftrag{
            .result = r, .output_path = ordner / "r.pdf", .file_old = "/x/a.pdf", .file_new = "/x/b.PDF", .lang = lang};
        const fs::path pfad = build_redline_pdf(auftrag);
        const std::string inhalt = testing::read_file(pfad);
        formattreue_wege_setzen({});
        if (!f.registriert) {
            // No notice that the output was re-set from the source's lines: it was not.
            const std::string grund = "in diesem Programm nicht enthalten";
            EXPECT_THAT(r.warnings, ElementsAre(tr("warn_pdf_faithful_fallback", lang, {{"reason", grund}})));
            EXPECT_TRUE(testing::qpdf_sauber(pfad));
            // A second run adds no second notice.
            build_redline_pdf(auftrag);
            EXPECT_EQ(r.warnings.size(), 1u);
            continue;
        }
        if (!f.overlay_fehler) {
            EXPECT_EQ(inhalt, "overlay") << f.name;
            EXPECT_THAT(r.warnings, ::testing::IsEmpty()) << f.name;
            continue;
        }
        EXPECT_EQ(entfernt, 1) << f.name;
        EXPECT_THAT(wege, ElementsAre("overlay", "faithful")) << f.name;
        const std::string gekuerzt = f.overlay_fehler->substr(0, 160);
        if (!f.faithful_fehler) {
            EXPECT_EQ(inhalt, "faithful");
            EXPECT_THAT(r.warnings, ElementsAre(wegwechsel_hinweis(lang, gekuerzt), "eigener Hinweis"));
        } else {
            // Only the road taken: neither the overlay's notice of a reconstruction nor the
            // failed reconstruction's own notice.
            EXPECT_TRUE(testing::qpdf_sauber(pfad));
            EXPECT_THAT(r.warnings, ElementsAre(tr("warn_pdf_faithful_fallback", lang, {{"reason", *f.faithful_fehler}})));
            // The appendix names the road taken.
            EXPECT_THAT(ohne_leerraum(testing::pdf_text(pfad)), HasSubstr(ohne_leerraum(r.warnings.back()).substr(0, 60)));
        }
    }
    // Every language has its own notice.
    EXPECT_NE(wegwechsel_hinweis("fr", "r"), wegwechsel_hinweis("en", "r"));
}

TEST(RedlinePdf, TableDominanceThresholds) {
    auto ergebnis = [](int zeilen, int tabellenzeilen, int spalten) {
        CompareResult r;
        std::u32string zeile = U"a";
        for (int i = 1; i < spalten; ++i) zeile += U"\tb";
        for (int i = 0; i < zeilen; ++i) r.paragraphs.push_back(par({seg("equal", i < tabellenzeilen ? zeile : U"Text")}));
        return r;
    };
    EXPECT_FALSE(tabellen_dominiert(ergebnis(2, 2, 3)));       // fewer than 3 rows
    EXPECT_TRUE(tabellen_dominiert(ergebnis(5, 3, 3)));
    EXPECT_FALSE(tabellen_dominiert(ergebnis(5, 2, 3)));
    EXPECT_FALSE(tabellen_dominiert(ergebnis(300, 270, 4)));  // long, and only 4 columns
    EXPECT_TRUE(tabellen_dominiert(ergebnis(300, 270, 8)));
}

// A real pair of the corpus as the program compares it: every character of both input files
// stands in the body in order, every listed change has its destination, and every link of the
// list lands on its change.
TEST(RedlinePdfExtern, CorpusTextPairKeepsBothVersionsAndLinksEveryChange) {
    SEMVORA_REQUIRE_SHARED();
    ScratchDir ordner;
    for (const char* name : {"txt-gfdl-1.2-vs-1.3", "txt-github-terms-of-service-2019"}) {
        const fs::path paar = *testing::corpus_path(std::string("pairs/") + name);
        const std::string a = testing::read_file(paar / "a.txt");
        const std::string b = testing::read_file(paar / "b.txt");
        CompareResult r = engine::compare(semvora::tools::text_absaetze(a), semvora::tools::text_absaetze(b));
        const fs::path pfad = build_redline_pdf(
            {.result = r, .output_path = ordner / "k.pdf", .file_old = paar / "a.txt", .file_new = paar / "b.txt", .lang = "en"});
        ASSERT_TRUE(testing::qpdf_sauber(pfad)) << name;
        const std::string koerper = ohne_leerraum(koerpertext(pfad, "en"));
        EXPECT_TRUE(teilfolge(ohne_leerraum(a), koerper)) << name;
        EXPECT_TRUE(teilfolge(ohne_leerraum(b), koerper)) << name;
        const auto ziele = testing::pdf_ziele(pfad);
        int gesetzt = 0, bewegt = 0;
        auto hat_text = [&](int absatz) {
            return absatz > 0 && !text::strip(r.paragraphs.at(static_cast<std::size_t>(absatz - 1)).plain_old() +
                                              r.paragraphs.at(static_cast<std::size_t>(absatz - 1)).plain_new())
                                      .empty();
        };
        for (const auto& c : r.changes) {
            // A move's source links forward to its target; where the source has a place of its
            // own (another paragraph), the target and the list link back to it.
            if (c.kind == "move" && hat_text(c.move_from_par))
                bewegt += 1 + 2 * static_cast<int>(ziele.count(anker_name(c.number, true)));
            // Every change in a paragraph with text has its place.
            const bool mit_text = c.paragraph_index > 0 &&
                                  !text::strip(r.paragraphs.at(static_cast<std::size_t>(c.paragraph_index - 1)).plain_old() +
                                               r.paragraphs.at(static_cast<std::size_t>(c.paragraph_index - 1)).plain_new())
                                       .empty();
            EXPECT_EQ(ziele.count(anker_name(c.number)), mit_text ? 1u : 0u) << name << " " << c.number;
            gesetzt += mit_text;
        }
        EXPECT_EQ(verweise_pruefen(pfad, r), 2 * gesetzt + bewegt) << name;
    }
}

}  // namespace
}  // namespace quarvel::reports
