// A run in another language than German says nothing in German: the notices and refusals of the
// readers, the engine's notices, and the sentences of roads this build does not contain, are the
// run language's texts of the translation table.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "quarvel/app/cli.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/certificate.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/spreadsheet/output_xlsx.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"
#include "tests/reading/docx_paket.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace fs = std::filesystem;
namespace kz = quarvel::kommandozeile;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;

namespace {

// Whether text is the template filled in: its literal pieces between placeholders stand in
// text in order, the first at the start and the last at the end.
bool gefuellt(const std::string& text, const std::string& vorlage) {
    std::vector<std::string> stuecke{""};
    for (std::size_t i = 0; i < vorlage.size(); ++i) {
        if (vorlage[i] == '{') {
            const std::size_t zu = vorlage.find('}', i);
            if (zu == std::string::npos) return false;
            stuecke.emplace_back();
            i = zu;
        } else {
            stuecke.back() += vorlage[i];
        }
    }
    if (text.rfind(stuecke.front(), 0) != 0) return false;
    if (stuecke.size() == 1) return text == vorlage;
    std::size_t pos = stuecke.front().size();
    for (std::size_t k = 1; k + 1 < stuecke.size(); ++k) {
        pos = text.find(stuecke[k], pos);
        if (pos == std::string::npos) return false;
        pos += stuecke[k].size();
    }
    const std::string& letztes = stuecke.back();
    return text.size() >= pos + letztes.size() && text.compare(text.size() - letztes.size(), letztes.size(), letztes) == 0;
}

// The forms of a template that chooses its words by a number: one template per form of each
// plural choice, its number as a placeholder; a template without a choice is its own one form.
std::vector<std::string> formen(const std::string& vorlage) {
    const std::size_t wahl = vorlage.find(", plural,");
    if (wahl == std::string::npos) return {vorlage};
    const std::size_t anfang = vorlage.rfind('{', wahl);
    std::vector<std::string> inhalte;
    std::size_t i = wahl + 9;
    while (i < vorlage.size() && vorlage[i] != '}') {
        const std::size_t auf = vorlage.find('{', i);
        if (auf == std::string::npos) return {vorlage};
        int tiefe = 0;
        std::size_t zu = auf;
        for (; zu < vorlage.size(); ++zu) {
            if (vorlage[zu] == '{') ++tiefe;
            if (vorlage[zu] == '}' && --tiefe == 0) break;
        }
        std::string inhalt = vorlage.substr(auf + 1, zu - auf - 1);
        for (std::size_t r = inhalt.find('#'); r != std::string::npos; r = inhalt.find('#', r + 3)) inhalt.replace(r, 1, "{#}");
        inhalte.push_back(inhalt);
        i = zu + 1;
        while (i < vorlage.size() && vorlage[i] == ' ') ++i;
    }
    std::vector<std::string> alle;
    for (const std::string& inhalt : inhalte)
        for (std::string& f : formen(vorlage.substr(0, anfang) + inhalt + vorlage.substr(std::min(i + 1, vorlage.size()))))
            alle.push_back(std::move(f));
    return alle;
}

bool eine_form_gefuellt(const std::string& text, const std::string& vorlage) {
    const auto f = formen(vorlage);
    return std::any_of(f.begin(), f.end(), [&](const std::string& v) { return gefuellt(text, v); });
}

// The keys whose text in lang the sentence is, and those whose German text it is where that
// differs from the text in lang.
std::pair<std::vector<std::string>, std::vector<std::string>> herkunft(const std::string& satz, const std::string& lang) {
    std::vector<std::string> eigen, deutsch;
    for (const std::string& key : quarvel::S().keys()) {
        const auto& texte = quarvel::S().texts(key);
        const auto in_lang = texte.find(lang);
        const auto de = texte.find("de");
        if (in_lang != texte.end() && eine_form_gefuellt(satz, in_lang->second)) eigen.push_back(key);
        if (de != texte.end() && (in_lang == texte.end() || de->second != in_lang->second) && eine_form_gefuellt(satz, de->second))
            deutsch.push_back(key);
    }
    return {eigen, deutsch};
}

class Sprache : public ::testing::Test {
protected:
    void SetUp() override {
        quarvel::schluesselordner_festlegen(scratch_ / "schluessel");
        fs::create_directories(scratch_ / "aus");
    }
    void TearDown() override { quarvel::schluesselordner_festlegen({}); }
    int lauf(std::vector<std::string> worte) {
        out_.str("");
        err_.str("");
        return kz::_cli(worte, out_, err_);
    }
    std::string pfad(const std::string& name) const { return (scratch_ / name).string(); }

    ScratchDir scratch_;
    quarvel::testing::TempWurzel temp_{scratch_ / "tmp"};
    quarvel::testing::LogOrdner log_{scratch_ / "diag"};
    std::ostringstream out_;
    std::ostringstream err_;
};

}  // namespace

TEST_F(Sprache, AnEnglishRunSaysNothingInGerman) {
    // An original without text (the engine compares word by word and says so), and a revision
    // with typographic quotation marks (folded, with a notice) and hidden text (a reader notice).
    write_file(scratch_ / "alt.txt", "\n");
    quarvel::testing::DocxTeile t;
    t.body = "<w:p><w:r><w:t>\xE2\x80\x9E" "Vertrag\xE2\x80\x9C ist neu.</w:t></w:r>"
             "<w:r><w:rPr><w:vanish/></w:rPr><w:t>verborgen</w:t></w:r></w:p>";
    quarvel::testing::docx_schreiben(scratch_ / "neu.docx", t);
    const std::string json = pfad("aus/ergebnis.json");
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.docx"), "-o", pfad("aus"), "--lang", "en", "--json-out", json}), 0)
        << out_.str();

    std::vector<std::string> saetze = nlohmann::json::parse(quarvel::testing::read_file(json))["warnungen"];
    // The reader's notices, printed after the command line's own "Hinweis: " (which stays German).
    const std::string verborgen = quarvel::tr("warn_docx_verborgen", "en", {{"n", 1}});
    EXPECT_NE(out_.str().find("Hinweis: " + verborgen + "\n"), std::string::npos) << out_.str();
    saetze.push_back(verborgen);
    for (const char* schluessel : {"warn_wortstrom", "warn_zeichen_vereinheitlicht"})
        EXPECT_NE(std::find(saetze.begin(), saetze.end(), quarvel::tr(schluessel, "en")), saetze.end()) << schluessel;
    for (const std::string& satz : saetze) {
        const auto [eigen, deutsch] = herkunft(satz, "en");
        EXPECT_FALSE(eigen.empty()) << "not from the table: " << satz;
        EXPECT_TRUE(deutsch.empty()) << "German: " << satz;
    }
}

TEST_F(Sprache, TheResultWorkbookSpeaksTheRunsLanguage) {
    write_file(scratch_ / "a.csv", "a,b\n1,2\n");
    write_file(scratch_ / "b.csv", "a,b\n1,3\n");
    for (const quarvel::Language& sprache : quarvel::LANGUAGES) {
        const std::string lang(sprache.code);
        const fs::path aus = scratch_ / ("aus-" + lang);
        fs::create_directories(aus);
        ASSERT_EQ(lauf({pfad("a.csv"), pfad("b.csv"), "-o", aus.string(), "--lang", lang}), 0) << lang;
        const quarvel::spreadsheet::Workbook w = quarvel::spreadsheet::read_workbook(aus / "Semvora a vs b.xlsx");
        std::set<std::u32string> titel;
        EXPECT_EQ(quarvel::text::to_utf8(w.sheets.at(0).name),
                  quarvel::spreadsheet::_safe_title(quarvel::text::from_utf8(quarvel::tr("xl_tab", lang)), titel))
            << lang;
    }
}

TEST_F(Sprache, AnUnreadableWorkbookIsRefusedInTheRunsLanguage) {
    write_file(scratch_ / "kein.xls", "kein OLE");
    write_file(scratch_ / "b.csv", "a,b\n1,3\n");
    for (const quarvel::Language& sprache : quarvel::LANGUAGES) {
        const std::string lang(sprache.code);
        EXPECT_EQ(lauf({pfad("kein.xls"), pfad("b.csv"), "-o", pfad("aus"), "--lang", lang}), 2) << lang;
        EXPECT_EQ(out_.str(), quarvel::tr("mappe_kein_xls", lang, {{"f", "kein.xls"}}) + "\n");
    }
}
