// The native Word redline exact to the character on small pairs of tools/word_feinpaare.py: a
// phrase made bold behind a run of blanks, a form line with leading blanks and runs of blanks,
// blanks that differ in unchanged text (no entry, yet rejecting gives the original's), a merge
// whose blank is a run of its own (rejecting leaves no blank at the head of the second
// paragraph), notes of parts with separator notes, a main part whose root does not declare the
// relationships prefix, and parts with a document type declaration. Each redline passes the
// validator, and LibreOffice accepting all changes reads the revised input's body and rejecting
// them the original's, paragraph for paragraph and character for character, blanks included
// (the inputs read by LibreOffice too); the change list holds the expected entries and nothing
// else.
#include <gtest/gtest.h>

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

xml::Document teil(const fs::path& docx, const std::string& name) {
    const zip::Archive paket = zip::Archive::open(docx);
    return xml::parse(paket.read(*paket.find(name), 64u << 20));
}

// The text of the runs whose properties record a former format.
std::vector<std::string> formatierte_texte(const fs::path& docx) {
    std::vector<std::string> aus;
    const xml::Document doc = teil(docx, "word/document.xml");
    for (const xml::Node& r : wml::alle(doc.root(), "r"))
        if (wml::kind(wml::kind(r, "rPr"), "rPrChange")) {
            std::string t;
            for (const xml::Node& k : wml::kinder(r, "t")) t += k.text();
            aus.push_back(t);
        }
    return aus;
}

// The body paragraphs of a Word file with text, each as its runs hold it (a tab as a tab), blanks
// and all; of a flat redline (flach) one version's reading: the revised one without the struck
// runs, the original's without the underlined ones in the colours of insertions and moves.
std::vector<std::string> absatztexte(const fs::path& docx, char flach = 0) {
    std::vector<std::string> aus;
    const xml::Document doc = teil(docx, "word/document.xml");
    for (const xml::Node& p : wml::kinder(wml::kind(doc.root(), "body"), "p")) {
        std::string t;
        for (const xml::Node& r : wml::alle(p, "r")) {
            const xml::Node rpr = wml::kind(r, "rPr");
            const std::string farbe = wml::kindwert(rpr, "color").value_or(""), strich = wml::kindwert(rpr, "u").value_or("");
            const bool gestrichen = wml::kind(rpr, "strike") || wml::kind(rpr, "dstrike");
            const bool unterstrichen = (farbe == "0050B3" && strich == "single") || (farbe == "1E7A3C" && strich == "double");
            if ((flach == 'n' && gestrichen) || (flach == 'a' && unterstrichen)) continue;
            for (const xml::Node& k : r.children())
                if (wml::ist(k, "t")) t += k.text();
                else if (wml::ist(k, "tab")) t += "\t";
        }
        if (!t.empty()) aus.push_back(t);
    }
    return aus;
}

TEST(Feinpaare, SmallPairsRoundTripExactToTheCharacter) {
    SEMVORA_REQUIRE_SHARED();
    if (!testing::libreoffice_da()) GTEST_SKIP() << "LibreOffice with python3-uno not installed; skipped";
    qt::ScratchDir dir;
    const auto gemacht = qt::run_command(testing::werkzeug("word_feinpaare.py") + " " + qt::shell_quote(dir.path().string()));
    ASSERT_EQ(gemacht.exit_code, 0) << gemacht.output;
    nlohmann::json faelle;
    std::ifstream(dir / "faelle.json") >> faelle;
    ASSERT_EQ(faelle.size(), 7u);
    ASSERT_EQ(faelle.back()["name"], "doctype");  // built apart, last

    // LibreOffice refuses to open a Word file with a document type declaration: that pair is
    // built here and read against its inputs without the declaration.
    std::vector<std::pair<fs::path, fs::path>> paare, lesbar;
    std::vector<std::string> namen;
    for (const auto& fall : faelle) {
        const std::string name = fall["name"];
        const fs::path ordner = dir / name;
        if (name != "doctype") paare.emplace_back(ordner / "a.docx", ordner / "b.docx");
        namen.push_back(name);
    }
    std::vector<NativePaar> ergebnisse;
    testing::pruefen(paare, dir, &ergebnisse);
    ASSERT_EQ(ergebnisse.size(), paare.size());
    lesbar = paare;
    NativeAuftrag auftrag;
    auftrag.old_path = dir / "doctype" / "a.docx";
    auftrag.new_path = dir / "doctype" / "b.docx";
    auftrag.output_path = dir / "redline_doctype.docx";
    auftrag.lang = "en";
    ergebnisse.push_back(build_native_trackchanges_pair(auftrag, dir / "flach_doctype.docx"));
    ASSERT_TRUE(ergebnisse.back().flat);
    lesbar.emplace_back(dir / "doctype" / "a_lesbar.docx", dir / "doctype" / "b_lesbar.docx");
    const auto gueltig = qt::run_command(qt::shell_quote((*qt::shared_dir() / "ooxml" / "validate-docx").string()) + " " +
                                         qt::shell_quote(ergebnisse.back().tracked.string()) + " " +
                                         qt::shell_quote(ergebnisse.back().flat->string()));
    EXPECT_EQ(gueltig.exit_code, 0) << gueltig.output;

    // Accepting gives the revised input and rejecting the original, blanks and all.
    std::string dateien;
    for (const auto& [a, b] : lesbar) dateien += " " + qt::shell_quote(a.string()) + " " + qt::shell_quote(b.string());
    for (const NativePaar& e : ergebnisse) dateien += " " + qt::shell_quote(e.tracked.string());
    const nlohmann::json texte = testing::lo_lesen("docx_roundtrip.py", dateien);
    ASSERT_EQ(texte.size(), 3 * lesbar.size());
    for (std::size_t i = 0; i < lesbar.size(); ++i) {
        const nlohmann::json& redline = texte[2 * lesbar.size() + i];
        EXPECT_EQ(redline["accept"].dump(1), texte[2 * i + 1]["accept"].dump(1)) << namen[i];
        EXPECT_EQ(redline["reject"].dump(1), texte[2 * i]["accept"].dump(1)) << namen[i];
    }

    // The flat template, which the print is made from, shows each version's text with that
    // version's blanks: the revised input's paragraphs without the struck runs, the original's
    // without the inserted ones. (It shows unchanged text once, with the revised version's blanks,
    // and in the revised version's paragraphs: not the original's of the pairs below.)
    const std::set<std::string> nur_neu{"blank_only", "merge_blank_run"};
    for (std::size_t i = 0; i < namen.size(); ++i) {
        for (const char seite : {'n', 'a'}) {
            if (seite == 'a' && nur_neu.count(namen[i])) continue;
            const std::vector<std::string> soll = absatztexte(seite == 'n' ? lesbar[i].second : lesbar[i].first);
            std::vector<std::string> ist = absatztexte(*ergebnisse[i].flat, seite);
            ASSERT_GE(ist.size(), soll.size()) << namen[i];
            ist.resize(soll.size());
            EXPECT_EQ(ist, soll) << namen[i] << " " << seite;
        }
    }

    // One entry per edit, of the expected kind, and none for unchanged wording.
    std::map<std::string, std::size_t> nach_name;
    for (std::size_t i = 0; i < namen.size(); ++i) nach_name[namen[i]] = i;
    for (const auto& fall : faelle) {
        const engine::CompareResult& r = ergebnisse[nach_name[fall["name"]]].result;
        std::map<std::string, int> soll, ist;
        for (const auto& [art, zahl] : fall["entries"].items()) soll[art] = zahl.get<int>();
        std::string liste;
        for (const engine::ChangeRecord& c : r.changes) {
            ++ist[c.kind];
            liste += "\n  " + c.kind + ": " + text::to_utf8(c.old_text) + " -> " + text::to_utf8(c.new_text);
        }
        EXPECT_EQ(ist, soll) << fall["name"] << liste;
    }

    // The format change covers the bold words, however many blanks stand before them.
    EXPECT_EQ(formatierte_texte(ergebnisse[nach_name["format_blanks"]].tracked), std::vector<std::string>{"the goods"});

    // Separator notes keep their one paragraph with the separator; each real note keeps its one
    // paragraph, which starts with the note's own mark.
    const fs::path noten = ergebnisse[nach_name["note_separators"]].tracked;
    for (const std::string art : {"footnote", "endnote"}) {
        const xml::Document doc = teil(noten, "word/" + art + "s.xml");
        for (const xml::Node& note : wml::kinder(doc.root(), art)) {
            const std::string typ = wml::attr(note, "type").value_or("");
            const std::vector<xml::Node> absaetze = wml::kinder(note, "p");
            ASSERT_EQ(absaetze.size(), 1u) << art << " " << typ;
            const std::string marke = typ.empty() ? art + "Ref" : typ;
            EXPECT_EQ(wml::alle(absaetze[0], marke).size(), 1u) << art << " " << typ;
        }
    }
    const nlohmann::json teile_ein = testing::lo_lesen(
        "lo_fassungstexte.py", " --teile " + qt::shell_quote(paare[nach_name["note_separators"]].first.string()) + " " +
                                   qt::shell_quote(paare[nach_name["note_separators"]].second.string()));
    const nlohmann::json teile_aus = testing::lo_lesen("lo_fassungstexte.py", " --teile " + qt::shell_quote(noten.string()));
    for (const char* art : {"fussnoten", "endnoten"}) {
        EXPECT_EQ(teile_aus[0]["accept"][art], teile_ein[1]["accept"][art]) << art;
        EXPECT_EQ(teile_aus[0]["reject"][art], teile_ein[0]["accept"][art]) << art;
    }

    // The appendix section of a main part without the relationships prefix refers to its header
    // by id, in the schema's place: the references first.
    {
        const xml::Document doc = teil(ergebnisse[nach_name["no_r_prefix"]].tracked, "word/document.xml");
        const xml::Node sect = wml::kind(wml::kind(doc.root(), "body"), "sectPr");
        ASSERT_TRUE(sect);
        const std::vector<xml::Node> kinder = sect.children();
        ASSERT_GE(kinder.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(wml::ist(kinder[i], "headerReference")) << kinder[i].name();
            EXPECT_FALSE(kinder[i].attr("id", wml::R).value_or("").empty());
        }
        EXPECT_EQ(wml::kinder(sect, "headerReference").size(), 3u);
    }

    // No part of either output carries a document type declaration or a reference to an entity
    // it declared.
    for (const fs::path& ausgabe : {ergebnisse.back().tracked, *ergebnisse.back().flat}) {
        const zip::Archive paket = zip::Archive::open(ausgabe);
        for (const zip::Entry& e : paket.entries()) {
            if (!e.name.ends_with(".xml") && !e.name.ends_with(".rels")) continue;
            const std::string inhalt = paket.read(e, 64u << 20);
            EXPECT_EQ(inhalt.find("<!DOCTYPE"), std::string::npos) << ausgabe << " " << e.name;
            EXPECT_EQ(inhalt.find("&firm;"), std::string::npos) << ausgabe << " " << e.name;
        }
    }
}

}  // namespace
}  // namespace quarvel::native
