// The native Word redline on rich documents with known edits: tools/word_saatpaare.py makes
// revised versions of the corpus's richer Word files (a report with tables, a tax table, Cyrillic
// contract text, a form with fields, notes, content controls with headers, an original
// that already holds revisions) by editing their XML: table rows added and deleted, cell words and
// figures changed, list items inserted and deleted, a move, bold, a split and a merge, words in a
// footnote, a header, beside a field and in a content control, and lists and paragraph marks
// edited around the heading a cross-reference numbers. Every redline passes the
// validator, opens in LibreOffice and gives back the revised input on accepting all changes and
// the original on rejecting them (body, headers, footers and notes, as LibreOffice reads the
// inputs), and its change list holds one entry of the expected kind per edit and nothing else.
// The inputs keep the corpus files' texts with white space at an end and no xml:space mark, which
// Word and LibreOffice drop; the redlines never hold such a text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <nlohmann/json.hpp>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/base/xml.hpp"
#include "quarvel/base/zip.hpp"
#include "tests/native/lo_pruefung.hpp"
#include "tests/native/lo_werkzeug.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::native {
namespace {

namespace fs = std::filesystem;
namespace qt = quarvel::testing;

// The texts outside the body by kind; of headers and footers only the page styles the input
// has (the report appendix brings a page style of its own).
nlohmann::json teile_wie(const nlohmann::json& ist, const nlohmann::json& soll) {
    nlohmann::json aus = nlohmann::json::object();
    for (const char* art : {"kopf", "fuss"}) {
        aus[art] = nlohmann::json::object();
        for (const auto& [stil, text] : soll[art].items())
            if (ist[art].contains(stil)) aus[art][stil] = ist[art][stil];
    }
    for (const char* art : {"fussnoten", "endnoten"}) aus[art] = ist[art];
    return aus;
}

// The texts of a Word file's parts with white space at an end but no xml:space="preserve".
std::vector<std::string> ungeschuetzte_raender(const fs::path& docx) {
    std::vector<std::string> aus;
    const zip::Archive paket = zip::Archive::open(docx);
    for (const zip::Entry& e : paket.entries()) {
        if (!e.name.starts_with("word/") || !e.name.ends_with(".xml")) continue;
        const xml::Document doc = xml::parse(paket.read(e, 64u << 20));
        for (const xml::Node& t : wml::suche(doc.root(), [](const xml::Node& n) { return wml::ist(n, "t") || wml::ist(n, "delText"); })) {
            const std::string text = t.text();
            const bool rand = !text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) ||
                                                std::isspace(static_cast<unsigned char>(text.back())));
            if (rand && t.attr("space", "http://www.w3.org/XML/1998/namespace") != "preserve")
                aus.push_back(e.name + ": \"" + text + "\"");
        }
    }
    return aus;
}

// Where each bookmark that a REF field of the body names begins: the wording of its paragraph
// (deleted text included, field codes left out) and that paragraph's style, by bookmark name.
std::map<std::string, std::string> verweisziele(const fs::path& docx) {
    const zip::Archive paket = zip::Archive::open(docx);
    const xml::Document doc = xml::parse(paket.read(*paket.find("word/document.xml"), 64u << 20));
    std::set<std::string> namen;
    for (const xml::Node& i : wml::alle(doc.root(), "instrText")) {
        const std::string code = i.text();
        if (const auto k = code.find("REF "); k != std::string::npos) {
            const auto anfang = code.find_first_not_of(' ', k + 4);
            namen.insert(code.substr(anfang, code.find(' ', anfang) - anfang));
        }
    }
    std::map<std::string, std::string> aus;
    for (const xml::Node& b : wml::alle(doc.root(), "bookmarkStart")) {
        const std::string name = wml::attr(b, "name").value_or("");
        if (!namen.count(name)) continue;
        xml::Node p = b.parent();
        while (p && !wml::ist(p, "p")) p = p.parent();
        if (!p) {
            aus[name] = "(not in a paragraph)";
            continue;
        }
        std::string text;
        for (const xml::Node& t : wml::suche(p, [](const xml::Node& n) { return wml::ist(n, "t") || wml::ist(n, "delText"); }))
            text += t.text();
        const xml::Node ppr = wml::kind(p, "pPr");
        aus[name] = (ppr ? wml::kindwert(ppr, "pStyle").value_or("") : "") + ": " + text;
    }
    return aus;
}

nlohmann::json nur_texte(const nlohmann::json& t) {
    nlohmann::json aus = t;
    aus.erase("bilder");
    return aus;
}

TEST(Saatpaare, RichWordPairsRoundTripThroughLibreOfficeWithOneEntryPerEdit) {
    SEMVORA_REQUIRE_SHARED();
    if (!testing::libreoffice_da()) GTEST_SKIP() << "LibreOffice with python3-uno not installed; skipped";
    qt::ScratchDir dir;
    const auto gemacht = qt::run_command(testing::werkzeug("word_saatpaare.py") + " " +
                                         qt::shell_quote((*qt::shared_dir() / "corpus").string()) + " " +
                                         qt::shell_quote(dir.path().string()));
    ASSERT_EQ(gemacht.exit_code, 0) << gemacht.output;
    nlohmann::json faelle;
    std::ifstream(dir / "faelle.json") >> faelle;
    ASSERT_EQ(faelle.size(), 8u);

    std::vector<std::pair<fs::path, fs::path>> paare;
    for (const auto& fall : faelle) {
        const fs::path ordner = dir / fall["name"].get<std::string>();
        paare.emplace_back(ordner / "a.docx", ordner / "b.docx");
    }
    std::vector<NativePaar> ergebnisse;
    // Fields read as LibreOffice computes them on both sides: it numbers a cross-reference
    // anew once rejecting changed the document.
    testing::pruefen(paare, dir, &ergebnisse, false, false, true);
    ASSERT_EQ(ergebnisse.size(), paare.size());

    // The bookmarks that cross-references number keep their place: each begins in the
    // paragraph of the same wording and style as in the revised input, also where list items,
    // a split and a merge around it were tracked.
    for (std::size_t i = 0; i < paare.size(); ++i) {
        if (faelle[i]["name"] != "verweise") continue;
        const auto soll = verweisziele(paare[i].second);
        EXPECT_FALSE(soll.empty());
        EXPECT_EQ(verweisziele(ergebnisse[i].tracked), soll);
    }

    // No output holds text with white space at its ends that lacks the preserve mark (readers
    // would drop it); the reading of such input is checked against LibreOffice in the reader's tests.
    for (const NativePaar& e : ergebnisse) EXPECT_EQ(ungeschuetzte_raender(e.tracked), std::vector<std::string>{}) << e.tracked;

    // One entry of the expected kind per edit: no row or cell split into per-paragraph entries,
    // no merge listed as a move, no format change where no run changed.
    for (std::size_t i = 0; i < paare.size(); ++i) {
        std::map<std::string, int> soll, ist;
        for (const auto& e : faelle[i]["edits"])
            if (!e["kind"].is_null()) soll[e["kind"].get<std::string>()] += e["entries"].get<int>();
        std::string liste;
        for (const engine::ChangeRecord& c : ergebnisse[i].result.changes) {
            ++ist[c.kind];
            liste += "\n  " + c.kind + " " + std::to_string(c.paragraph_index) + ": " +
                     text::to_utf8(c.old_text.substr(0, 60)) + " -> " + text::to_utf8(c.new_text.substr(0, 60));
        }
        EXPECT_EQ(ist, soll) << faelle[i]["name"] << liste;
    }

    // Headers, footers and notes of the pairs that edit them: accepting gives the revised
    // input's, rejecting the original's.
    std::string eingaben, redlines;
    std::vector<std::size_t> mit_teilen;
    for (std::size_t i = 0; i < paare.size(); ++i) {
        const auto& edits = faelle[i]["edits"];
        if (std::none_of(edits.begin(), edits.end(), [](const auto& e) {
                return e["art"] == "footnote" || e["art"] == "endnote" || e["art"] == "header";
            }))
            continue;
        mit_teilen.push_back(i);
        eingaben += " " + qt::shell_quote(paare[i].first.string()) + " " + qt::shell_quote(paare[i].second.string());
        redlines += " " + qt::shell_quote(ergebnisse[i].tracked.string());
    }
    ASSERT_EQ(mit_teilen.size(), 2u);
    const nlohmann::json ein = testing::lo_lesen("lo_fassungstexte.py", " --teile" + eingaben);
    const nlohmann::json aus = testing::lo_lesen("lo_fassungstexte.py", " --teile" + redlines);
    ASSERT_EQ(aus.size(), mit_teilen.size());
    for (std::size_t k = 0; k < mit_teilen.size(); ++k)
        for (const auto& [seite, quelle] : {std::pair{"accept", 2 * k + 1}, std::pair{"reject", 2 * k}}) {
            const nlohmann::json soll = nur_texte(ein[quelle]["accept"]);
            EXPECT_EQ(teile_wie(aus[k][seite], soll).dump(1), soll.dump(1)) << faelle[mit_teilen[k]]["name"] << " " << seite;
        }
}

}  // namespace
}  // namespace quarvel::native
