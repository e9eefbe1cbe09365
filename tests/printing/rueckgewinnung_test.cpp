#include "quarvel/printing/rueckgewinnung.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/base/xml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/base/zip_umschreiben.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/reading/umwandlung.hpp"
#include "quarvel/reports/anhang_inhalt.hpp"
#include "quarvel/reports/output_docx.hpp"
#include "tests/native/kleinpaket.hpp"
#include "tests/printing/satzpruefung_zufall.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::printing::rueckgewinnung {
namespace {

namespace fs = std::filesystem;
namespace qt = quarvel::testing;
namespace kp = quarvel::native::testing;
using printing::testing::satz_mit;

std::u32string u(const std::string& s) { return text::from_utf8(s); }

std::string dokumentteil(const fs::path& docx) {
    const zip::Archive paket = zip::Archive::open(docx);
    return paket.read(*paket.find("word/document.xml"), 1u << 26);
}

// The texts of the body's paragraphs (w:t joined), in document order.
std::vector<std::string> absatztexte(const fs::path& docx) {
    const xml::Document dok = xml::parse(dokumentteil(docx));
    std::vector<std::string> aus;
    for (const xml::Node& p : wml::alle(dok.root(), "p")) {
        std::string t;
        for (const xml::Node& w : wml::alle(p, "t")) t += w.text();
        aus.push_back(t);
    }
    return aus;
}

bool hat_sicherung(const fs::path& docx) { return fs::exists(docx.string() + ".vor_nachweis"); }

// A comparison of two small documents whose differences are long enough to be seen by the
// measure: a changed clause, an inserted sentence of 70 kept characters and a deleted one of 90.
struct Fall {
    std::vector<std::u32string> alt, neu;
    std::string eingefuegt, geloescht;
    engine::CompareResult result;

    Fall() : eingefuegt(satz_mit(70, 11)), geloescht(satz_mit(90, 12)) {
        const std::string a = satz_mit(120, 1), b = satz_mit(150, 2), c = satz_mit(80, 3);
        alt = {u(a), u(b + " Der Preis betraegt 100 Euro."), u(geloescht), u(c)};
        neu = {u(a), u(b + " Der Preis betraegt 120 Euro."), u(eingefuegt), u(c)};
        result = engine::compare(alt, neu);
    }
};

TEST(Rueckgewinnung, GoodTrackedDocxPassesAndCarriesTheProofBeforeTheSummary) {
    qt::ScratchDir dir;
    Fall f;
    const fs::path docx = reports::build_trackchanges_docx(
        {.result = f.result, .output_path = dir / "r.docx", .file_old = "alt.docx", .file_new = "neu.docx", .lang = "en"});
    // The appendix quotes the deleted sentence in its list of changes; counted, it would be text
    // of the new version that the result lacks.
    ASSERT_NE(dokumentteil(docx).rfind(f.geloescht), dokumentteil(docx).find(f.geloescht));

    // Checked with its writer's parse of the part the file stores.
    std::optional<GeparsterTeil> geschrieben;
    const Selbstnachweis s =
        nachweisen(docx, f.result, "en", &geschrieben, vorlesen(std::make_shared<const std::string>(dokumentteil(docx))));
    uebernehmen(f.result, s);
    EXPECT_EQ(s.bewertung, 0);
    EXPECT_TRUE(s.eingetragen);
    // The part handed on for a later check is the one the file stores.
    ASSERT_TRUE(geschrieben);
    EXPECT_EQ(geschrieben->bytes, dokumentteil(docx));
    EXPECT_EQ(geschrieben->dok.to_string(), reading::xml_aus_text(geschrieben->bytes).to_string());
    EXPECT_FALSE(s.verworfen);
    for (const char* name : {"alt_luecke", "neu_luecke", "alt_ueberschuss", "neu_ueberschuss", "alt_fehlend", "neu_fehlend"})
        EXPECT_EQ(s.werte.at(name), 0) << name;
    EXPECT_EQ(s.werte.at("neu_zeichen"), static_cast<long>(zeichenkette(text::join(f.neu, U" ")).size()));
    EXPECT_EQ(s.werte.at("alt_zeichen"), static_cast<long>(zeichenkette(text::join(f.alt, U" ")).size()));
    EXPECT_EQ(f.result.nachtrag.rueckgewinnung, s.werte);
    EXPECT_TRUE(f.result.warnings.empty());
    EXPECT_FALSE(hat_sicherung(docx));

    const std::vector<std::string> texte = absatztexte(docx);
    const auto titel = std::find(texte.begin(), texte.end(), tr("nachweis_titel", "en"));
    ASSERT_NE(titel, texte.end());
    ASSERT_GE(texte.end() - titel, 3);
    EXPECT_NE(titel[1].find("were checked"), std::string::npos) << titel[1];
    EXPECT_EQ(titel[2], tr("summary_title", "en"));
    EXPECT_EQ(std::count(texte.begin(), texte.end(), tr("nachweis_titel", "en")), 1);

    // The edited package stays valid, and LibreOffice still reads both inputs from it.
    if (const auto shared = qt::shared_dir()) {
        const auto gueltig = qt::run_command(qt::shell_quote((*shared / "ooxml" / "validate-docx").string()) + " " +
                                             qt::shell_quote(docx.string()));
        EXPECT_EQ(gueltig.exit_code, 0) << gueltig.output;
    }
    if (!reading::find_soffice()) GTEST_SKIP() << "LibreOffice not installed; round trip skipped";
    const auto lauf = qt::run_command("/usr/bin/python3 " + qt::shell_quote((qt::source_dir() / "tools" / "docx_roundtrip.py").string()) +
                                      " " + qt::shell_quote(docx.string()) + " 2>/dev/null");
    ASSERT_EQ(lauf.exit_code, 0) << lauf.output;
    const nlohmann::json fassungen = nlohmann::json::parse(lauf.output);
    for (const auto& [seite, soll] : {std::pair{"accept", &f.neu}, std::pair{"reject", &f.alt}}) {
        std::vector<std::string> erwartet;
        for (const std::u32string& p : *soll) erwartet.push_back(text::to_utf8(p));
        EXPECT_EQ(fassungen[0][seite].get<std::vector<std::string>>(), erwartet) << seite;
    }
}

TEST(Rueckgewinnung, RedlineThatLostASentenceIsRatedByItsLengthAndLeftAlone) {
    qt::ScratchDir dir;
    Fall f;
    const fs::path gut = reports::build_trackchanges_docx(
        {.result = f.result, .output_path = dir / "gut.docx", .file_old = "alt.docx", .file_new = "neu.docx", .lang = "en"});
    std::string teil = dokumentteil(gut);
    teil.erase(teil.find(f.eingefuegt), f.eingefuegt.size());  // from the body only, not the appendix
    zip::Aenderungen aenderungen;
    aenderungen.ersetzt["word/document.xml"] = teil;
    const fs::path docx = dir / "verloren.docx";
    zip::umschreiben(gut, docx, aenderungen);
    const std::string vorher = qt::read_file(docx);

    const engine::CompareResult vorher_ergebnis = f.result;
    const Selbstnachweis s = nachweisen(docx, f.result, "en");
    EXPECT_EQ(f.result.warnings, vorher_ergebnis.warnings) << "the check only reads the result";
    uebernehmen(f.result, s);
    EXPECT_EQ(s.werte.at("neu_luecke"), 70);
    EXPECT_EQ(s.werte.at("neu_fehlend"), 70);
    EXPECT_EQ(s.werte.at("alt_luecke"), 0);
    EXPECT_EQ(s.bewertung, 70);
    EXPECT_FALSE(s.eingetragen);
    EXPECT_EQ(f.result.warnings, std::vector<std::string>{tr("warn_rueckgewinnung", "en", {{"n", 70}})});
    EXPECT_TRUE(f.result.nachtrag.rueckgewinnung.empty());
    EXPECT_EQ(qt::read_file(docx), vorher);
    uebernehmen(f.result, nachweisen(docx, f.result, "en"));
    EXPECT_EQ(f.result.warnings.size(), 1u) << "the same warning is kept once";

    // A writer's parse of other bytes (the part before the loss) is not taken for this file.
    Fall g;
    const Selbstnachweis t =
        nachweisen(docx, g.result, "en", nullptr, vorlesen(std::make_shared<const std::string>(dokumentteil(gut))));
    EXPECT_EQ(t.bewertung, 70);
    EXPECT_EQ(qt::read_file(docx), vorher);
}

// Where the result knows the original's paragraph ends, the check compares them too: a redline
// that joins two lines of the original on rejecting (its deleted paragraph mark written as an
// inserted one) fails it, though not a word is missing.
TEST(Rueckgewinnung, AParagraphEndLostOnRejectingFailsTheCheck) {
    qt::ScratchDir dir;
    const std::string a = satz_mit(120, 1), b = satz_mit(90, 2), c = satz_mit(80, 3);
    engine::CompareInputs in;
    in.absatzgrenzen_zeigen = true;
    engine::CompareResult result = engine::compare({u(a), u(b), u(c)}, {u(a + " " + b), u(c)}, in);
    ASSERT_TRUE(result.absatzgrenzen_genau);
    const fs::path gut = reports::build_trackchanges_docx(
        {.result = result, .output_path = dir / "gut.docx", .file_old = "alt.txt", .file_new = "neu.txt", .lang = "en"});
    const Rueckgewinnungswerte werte = pruefen(gut, result);
    EXPECT_EQ(beanstandet(werte), 0);
    EXPECT_EQ(werte.at("alt_absatzenden"), 0);
    EXPECT_EQ(werte.at("neu_absatzenden"), 0);

    std::string teil = dokumentteil(gut);
    const auto marke = teil.find("<w:pPr><w:rPr><w:del ");
    ASSERT_NE(marke, std::string::npos);
    teil.replace(marke, 20, "<w:pPr><w:rPr><w:ins ");
    zip::Aenderungen aenderungen;
    aenderungen.ersetzt["word/document.xml"] = teil;
    const fs::path verbunden = dir / "verbunden.docx";
    zip::umschreiben(gut, verbunden, aenderungen);
    const Rueckgewinnungswerte falsch = pruefen(verbunden, result);
    EXPECT_EQ(falsch.at("alt_absatzenden"), 1);
    EXPECT_EQ(falsch.at("neu_absatzenden"), 1);
    EXPECT_EQ(falsch.at("alt_luecke"), 0);
    EXPECT_EQ(beanstandet(falsch), static_cast<int>(zeichenkette(u(a + b)).size()));
}

// Empty lines count: an empty line of the original that the revised version lacks is written
// with its deleted mark, and a file that has it the other way round (kept on accepting, gone on
// rejecting) fails the check, though not a character differs.
TEST(Rueckgewinnung, AnEmptyLineOfTheWrongVersionFailsTheCheck) {
    qt::ScratchDir dir;
    const std::string a = satz_mit(120, 1), b = satz_mit(90, 2), c = satz_mit(80, 3);
    engine::CompareInputs in;
    in.absatzgrenzen_zeigen = true;
    engine::CompareResult result = engine::compare({u(a), u(""), u(b), u(c)}, {u(a), u(b), u(c)}, in);
    ASSERT_TRUE(result.absatzgrenzen_genau);
    EXPECT_TRUE(result.changes.empty());
    const fs::path gut = reports::build_trackchanges_docx(
        {.result = result, .output_path = dir / "gut.docx", .file_old = "alt.txt", .file_new = "neu.txt", .lang = "en"});
    const Rueckgewinnungswerte werte = pruefen(gut, result);
    EXPECT_EQ(beanstandet(werte), 0);
    EXPECT_EQ(werte.at("neu_absatzenden"), 0);

    std::string teil = dokumentteil(gut);
    const auto marke = teil.find("<w:p><w:pPr><w:rPr><w:del ");
    ASSERT_NE(marke, std::string::npos);
    teil.replace(marke, 26, "<w:p><w:pPr><w:rPr><w:ins ");
    zip::Aenderungen aenderungen;
    aenderungen.ersetzt["word/document.xml"] = teil;
    const fs::path behalten = dir / "behalten.docx";
    zip::umschreiben(gut, behalten, aenderungen);
    const Rueckgewinnungswerte falsch = pruefen(behalten, result);
    EXPECT_EQ(falsch.at("alt_absatzenden"), 1);
    EXPECT_EQ(falsch.at("neu_absatzenden"), 1);
    EXPECT_EQ(falsch.at("alt_luecke"), 0);
    EXPECT_GT(beanstandet(falsch), 0);
}

// A result that knows the original's empty lines but not all its paragraph ends (a Word file's,
// whose splits and merges its file marks alone): a file whose rejected version holds more empty
// lines than the original at a place where both end a paragraph fails the check, though not a
// character differs; without that knowledge the check cannot tell and stays as before.
TEST(Rueckgewinnung, EmptyLinesCountWhereTheResultKnowsThemButNotAllParagraphEnds) {
    qt::ScratchDir dir;
    const std::string a = satz_mit(120, 1), b = satz_mit(90, 2), c = satz_mit(80, 3);
    engine::CompareInputs in;
    in.absatzgrenzen_zeigen = true;
    engine::CompareResult result = engine::compare({u(a), u(""), u(b), u(c)}, {u(a), u(b), u(c)}, in);
    const fs::path gut = reports::build_trackchanges_docx(
        {.result = result, .output_path = dir / "gut.docx", .file_old = "alt.rtf", .file_new = "neu.rtf", .lang = "en"});
    result.absatzgrenzen_genau = false;
    const Rueckgewinnungswerte werte = pruefen(gut, result, true);
    EXPECT_EQ(beanstandet(werte), 0);
    EXPECT_EQ(werte.at("alt_leerzeilen"), 0);

    // The deleted empty line written three times: rejecting gives three for the original's one.
    std::string teil = dokumentteil(gut);
    const auto anfang = teil.find("<w:p><w:pPr><w:rPr><w:del ");
    ASSERT_NE(anfang, std::string::npos);
    const auto ende = teil.find("</w:p>", anfang) + 6;
    const std::string leer = teil.substr(anfang, ende - anfang);
    teil.insert(ende, leer + leer);
    zip::Aenderungen aenderungen;
    aenderungen.ersetzt["word/document.xml"] = teil;
    const fs::path dreifach = dir / "dreifach.docx";
    zip::umschreiben(gut, dreifach, aenderungen);
    const Rueckgewinnungswerte falsch = pruefen(dreifach, result, true);
    EXPECT_EQ(falsch.at("alt_leerzeilen"), 1);
    EXPECT_EQ(falsch.at("alt_luecke"), 0);
    EXPECT_EQ(beanstandet(falsch), static_cast<int>(zeichenkette(u(a + b)).size()));
    EXPECT_EQ(beanstandet(pruefen(dreifach, result)), 0);
}

// A result that shows none of the original's empty paragraphs (a Word pair's, whose paragraphs
// the comparison aligned: an empty one between two the reviser merged is gone from it) but
// carries the original's paragraphs: a file whose rejected version lost that empty paragraph
// fails the check, though not a character differs; one that gives it back passes.
TEST(Rueckgewinnung, EmptyLinesCountWhereTheResultCarriesTheOriginalsParagraphs) {
    qt::ScratchDir dir;
    const std::string a = satz_mit(120, 1), b = satz_mit(90, 2), c = satz_mit(80, 3), zusatz = satz_mit(70, 4);
    const std::vector<std::u32string> original{u(a), u(""), u(b), u(c)};
    const auto schreiben = [&](const std::vector<std::u32string>& alt, const std::string& name) {
        engine::CompareInputs in;
        in.absatzgrenzen_zeigen = true;
        engine::CompareResult r = engine::compare(alt, {u(a), u(b), u(c + " " + zusatz)}, in);
        return reports::build_trackchanges_docx(
            {.result = r, .output_path = dir / name, .file_old = "alt.docx", .file_new = "neu.docx", .lang = "en"});
    };
    const fs::path verloren = schreiben({u(a), u(b), u(c)}, "verloren.docx");
    const fs::path gut = schreiben(original, "gut.docx");
    engine::CompareResult result = engine::compare({u(a), u(b), u(c)}, {u(a), u(b), u(c + " " + zusatz)});
    EXPECT_EQ(beanstandet(pruefen(verloren, result)), 0);  // blind without the original's paragraphs
    for (const std::u32string& t : original) result.nachtrag.alt_absatzzeichen.push_back(zeichenkette(t).size());
    const Rueckgewinnungswerte falsch = pruefen(verloren, result);
    EXPECT_EQ(falsch.at("alt_leerzeilen"), 1);
    EXPECT_EQ(falsch.at("alt_luecke"), 0);
    EXPECT_EQ(beanstandet(falsch), static_cast<int>(zeichenkette(u(a + b)).size()));
    const Rueckgewinnungswerte richtig = pruefen(gut, result);
    EXPECT_EQ(richtig.at("alt_leerzeilen"), 0);
    EXPECT_EQ(beanstandet(richtig), 0);
    // Paragraphs that do not add up to the result's old wording say nothing.
    result.nachtrag.alt_absatzzeichen.push_back(5);
    EXPECT_EQ(beanstandet(pruefen(verloren, result)), 0);
}

// A table row tracked as inserted or deleted is one version's with every paragraph of its cells,
// whatever their marks (a cell holding only an inserted no-break space, an empty one); a cell's
// last paragraph in a row both versions keep ends a paragraph in both, whatever its mark, while
// an earlier paragraph's mark counts as anywhere else.
TEST(Rueckgewinnung, RowsTrackedWholeTakeTheirParagraphsAndACellKeepsItsEnd) {
    const std::string rev = " w:id=\"1\" w:author=\"a\"";
    const auto p = [&](const std::string& inhalt, const std::string& marke = "") {
        return "<w:p>" + (marke.empty() ? "" : "<w:pPr><w:rPr><w:" + marke + rev + "/></w:rPr></w:pPr>") + inhalt + "</w:p>";
    };
    const auto r = [](const std::string& t) { return "<w:r><w:t xml:space=\"preserve\">" + t + "</w:t></w:r>"; };
    const auto ins = [&](const std::string& t) { return "<w:ins" + rev + ">" + r(t) + "</w:ins>"; };
    const auto del = [&](const std::string& t) { return "<w:del" + rev + "><w:r><w:delText>" + t + "</w:delText></w:r></w:del>"; };
    const auto tc = [](const std::string& inhalt) { return "<w:tc>" + inhalt + "</w:tc>"; };
    const auto tr = [&](const std::string& art, const std::string& zellen) {
        return "<w:tr>" + (art.empty() ? "" : "<w:trPr><w:" + art + rev + "/></w:trPr>") + zellen + "</w:tr>";
    };
    qt::ScratchDir dir;
    kp::docx(dir / "f.docx", "<w:tbl>" + tr("", tc(p(r("Time"), "del") + p(r("of day"))) + tc(p("", "ins"))) +
                                 tr("ins", tc(p(ins("Year two"), "ins")) + tc(p(ins("\u00a0")))) +
                                 tr("del", tc(p(del("Year one"), "del")) + tc(p(""))) + "</w:tbl>" +
                                 kp::absatz("End") + kp::SEKTION);
    const Fassungen f = aus_datei(dir / "f.docx");
    EXPECT_EQ(text::to_utf8(f.alt), "Time\u2029of day\u2029\u2029  Year one\u2029\u2029End\u2029");
    EXPECT_EQ(text::to_utf8(f.neu), "Time of day\u2029\u2029Year two\u2029\u00a0\u2029  End\u2029");
}

// Hand-made files against a hand-made result: equal text, a deletion and an insertion, read
// from revisions or, in a flat template, from the change colours.
TEST(Rueckgewinnung, VersionsReadBackFromRevisionsColoursAndNeverFromTheAppendix) {
    const std::string gleich = satz_mit(80, 21), weg = satz_mit(75, 22), dazu = satz_mit(65, 23),
                      fremd = satz_mit(85, 24);
    engine::CompareResult result;
    engine::DiffParagraph p;
    p.segments = {{"equal", u(gleich + " ")}, {"delete", u(weg)}, {"insert", u(dazu)}};
    result.paragraphs.push_back(p);

    auto lauf = [](const std::string& t, const std::string& rpr = "") {
        return "<w:r>" + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + t + "</w:t></w:r>";
    };
    const std::string rev = "w:id=\"1\" w:author=\"a\"";
    const std::string nachverfolgt = "<w:p>" + lauf(gleich + " ") + "<w:del " + rev + "><w:r><w:delText>" + weg +
                                     "</w:delText></w:r></w:del><w:ins " + rev + ">" + lauf(dazu) + "</w:ins></w:p>";
    auto flach = [&](const std::string& geloescht_rpr) {
        return "<w:p>" + lauf(gleich + " ") + lauf(weg, geloescht_rpr) +
               lauf(dazu, "<w:color w:val=\"0050b3\"/><w:u w:val=\"single\"/>") + "</w:p>";
    };
    const std::string anhang = kp::absatz(tr("doc_appendix", "en")) + kp::absatz(fremd);
    struct Fallzeile {
        const char* name;
        std::string body;
        int bewertung;
        const char* wert = nullptr;  // the figure that reports the deviation
    };
    const std::vector<Fallzeile> faelle = {
        {"tracked", nachverfolgt, 0},
        {"flat", flach("<w:color w:val=\"C00000\"/><w:strike/>"), 0},
        {"flat, double strike", flach("<w:color w:val=\"C00000\"/><w:dstrike w:val=\"true\"/>"), 0},
        {"flat, deletion colour not struck: in both versions", flach("<w:color w:val=\"C00000\"/>"), 75, "neu_ueberschuss"},
        {"flat, strike switched off", flach("<w:color w:val=\"C00000\"/><w:strike w:val=\"0\"/>"), 75, "neu_ueberschuss"},
        {"a sentence the result does not know", nachverfolgt + kp::absatz(fremd), 85, "alt_ueberschuss"},
        {"the same sentence inside the appendix", nachverfolgt + anhang, 0},
        {"insertion lost", "<w:p>" + lauf(gleich + " ") + "<w:del " + rev + "><w:r><w:delText>" + weg + "</w:delText></w:r></w:del></w:p>",
         65, "neu_luecke"},
    };
    qt::ScratchDir dir;
    for (const Fallzeile& fz : faelle) {
        const fs::path docx = dir / "f.docx";
        kp::docx(docx, fz.body + kp::SEKTION);
        const Rueckgewinnungswerte w = pruefen(docx, result);
        EXPECT_EQ(beanstandet(w), fz.bewertung) << fz.name;
        if (fz.wert) {
            EXPECT_EQ(w.at(fz.wert), fz.bewertung) << fz.name;
        }
    }
}

// The paragraphs of a text box stand in the result like any other; the file holds them inside a
// run's drawing (its fallback copy is not read twice).
TEST(Rueckgewinnung, TextBoxParagraphsAreRead) {
    const std::string text = satz_mit(70, 51), kasten = satz_mit(80, 52);
    engine::CompareResult result;
    for (const std::string& t : {text, kasten}) {
        engine::DiffParagraph p;
        p.segments = {{"equal", u(t)}};
        result.paragraphs.push_back(p);
    }
    const std::string inhalt = "<w:txbxContent>" + kp::absatz(kasten) + "</w:txbxContent>";
    qt::ScratchDir dir;
    kp::docx(dir / "f.docx", "<w:p><w:r><w:t>" + text + "</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">"
                                 "<w:drawing>" + inhalt + "</w:drawing></mc:Choice><mc:Fallback><w:pict>" + inhalt +
                                 "</w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>" + kp::SEKTION);
    const Rueckgewinnungswerte w = pruefen(dir / "f.docx", result);
    EXPECT_EQ(beanstandet(w), 0);
    EXPECT_EQ(w.at("neu_ueberschuss"), 0);
}

// Both versions empty: nothing to measure. One empty version (a document written from nothing)
// is measured: the empty side passes when the file has nothing there either, and text the file
// invented on that side is reported.
TEST(Rueckgewinnung, EmptyVersions) {
    qt::ScratchDir dir;
    const std::string neu = satz_mit(100, 31), erfunden = satz_mit(70, 32);
    engine::CompareResult leer;
    leer.paragraphs.push_back(engine::DiffParagraph{});
    kp::docx(dir / "leer.docx", kp::absatz("") + kp::SEKTION);
    EXPECT_TRUE(pruefen(dir / "leer.docx", leer).empty());
    EXPECT_EQ(beanstandet({}), -1);

    engine::CompareResult nur_neu;
    engine::DiffParagraph p;
    p.segments = {{"insert", u(neu)}};
    nur_neu.paragraphs.push_back(p);
    const std::string ins = "<w:ins w:id=\"1\" w:author=\"a\"><w:r><w:t>" + neu + "</w:t></w:r></w:ins>";
    kp::docx(dir / "gut.docx", "<w:p>" + ins + "</w:p>" + kp::SEKTION);
    const Rueckgewinnungswerte w = pruefen(dir / "gut.docx", nur_neu);
    EXPECT_EQ(beanstandet(w), 0);
    EXPECT_EQ(w.at("alt_zeichen"), 1);
    EXPECT_EQ(w.at("neu_zeichen"), 100);

    kp::docx(dir / "erfunden.docx", "<w:p><w:r><w:t>" + erfunden + " </w:t></w:r>" + ins + "</w:p>" + kp::SEKTION);
    const Rueckgewinnungswerte e = pruefen(dir / "erfunden.docx", nur_neu);
    EXPECT_EQ(e.at("alt_ueberschuss"), 70);
    EXPECT_EQ(beanstandet(e), 70);
}

// The appendix title only in the fallback copy of a text box (its paragraph holds more text): the
// block's place is found after it, but the versions are read past it, so the entered block reads
// as text of both versions. The check of the file as written sees that and the file is put back
// as it was.
TEST(Rueckgewinnung, EntryThatTheCheckOfTheWrittenFileRefusesIsTakenBack) {
    const std::string text = satz_mit(120, 61);
    engine::CompareResult result;
    engine::DiffParagraph p;
    p.segments = {{"equal", u(text)}};
    result.paragraphs.push_back(p);
    qt::ScratchDir dir;
    const fs::path docx = dir / "f.docx";
    kp::docx(docx, "<w:p><w:r><w:t>" + text + "</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing/></mc:Choice><mc:Fallback>"
                       "<w:pict><w:txbxContent>" + kp::absatz(tr("doc_appendix", "en")) +
                       "</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>" +
                       kp::absatz(tr("summary_title", "en")) + kp::SEKTION);
    const std::string vorher = qt::read_file(docx);
    const auto zeit = fs::last_write_time(docx);

    const Selbstnachweis s = nachweisen(docx, result, "en");
    uebernehmen(result, s);
    EXPECT_EQ(s.bewertung, 0);
    EXPECT_FALSE(s.eingetragen);
    EXPECT_TRUE(s.verworfen);
    EXPECT_EQ(qt::read_file(docx), vorher);
    EXPECT_EQ(fs::last_write_time(docx), zeit);
    EXPECT_FALSE(hat_sicherung(docx));
    EXPECT_FALSE(result.nachtrag.rueckgewinnung.empty());
}

TEST(Rueckgewinnung, ProofIsNotEnteredWithoutItsPlaceAndTheFileStaysAsItWas) {
    qt::ScratchDir dir;
    const Rueckgewinnungswerte werte{{"alt_zeichen", 10}, {"neu_zeichen", 12}};
    const std::string text = kp::absatz(satz_mit(40, 41));
    const std::vector<std::pair<const char*, std::string>> faelle = {
        {"no appendix", text + kp::absatz(tr("summary_title", "en"))},
        {"appendix without summary title", text + kp::absatz(tr("doc_appendix", "en")) + kp::absatz("Legend")},
        {"summary title of another language", text + kp::absatz(tr("doc_appendix", "en")) + kp::absatz(tr("summary_title", "de"))},
    };
    for (const auto& [name, body] : faelle) {
        const fs::path docx = dir / "f.docx";
        kp::docx(docx, body + kp::SEKTION);
        const std::string vorher = qt::read_file(docx);
        EXPECT_FALSE(nachweis_eintragen(docx, werte, "en")) << name;
        EXPECT_EQ(qt::read_file(docx), vorher) << name;
        EXPECT_FALSE(hat_sicherung(docx)) << name;
    }
    const fs::path docx = dir / "g.docx";
    kp::docx(docx, text + kp::absatz("Semvora® powered by") + kp::absatz(tr("summary_title", "en")) + kp::SEKTION);
    EXPECT_FALSE(nachweis_eintragen(docx, {}, "en")) << "no figures, no proof";
    EXPECT_TRUE(nachweis_eintragen(docx, werte, "en"));
    EXPECT_FALSE(hat_sicherung(docx));
    const std::vector<std::string> texte = absatztexte(docx);
    ASSERT_EQ(texte.size(), 5u);
    EXPECT_EQ(texte[2], tr("nachweis_titel", "en"));
    EXPECT_EQ(texte[4], tr("summary_title", "en"));
}

}  // namespace
}  // namespace quarvel::printing::rueckgewinnung
