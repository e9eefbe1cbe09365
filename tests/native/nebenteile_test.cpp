// Headers, footers and notes of the native Word redline: their changes are marked in their own
// parts and listed with the part's label; LibreOffice accepting all changes reads the revised
// input's header, footer and note texts, rejecting them the original's (both inputs read by
// LibreOffice itself); the validator finds nothing.
#include <gtest/gtest.h>

#include <any>
#include <fstream>
#include <nlohmann/json.hpp>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/base/xml.hpp"
#include "quarvel/base/zip_umschreiben.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/native/native_docx.hpp"
#include "quarvel/native/nebenteile.hpp"
#include "quarvel/native/wbaum.hpp"
#include "quarvel/reports/anhang_inhalt.hpp"
#include "tests/native/lo_pruefung.hpp"
#include "tests/native/reichpaket.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::native {
namespace {

namespace fs = std::filesystem;
namespace qt = quarvel::testing;
using namespace native::testing;

std::string seitenfeld(const std::string& vorne, const std::string& ergebnis) {
    return "<w:p>" + lauf(vorne) +
           "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> PAGE "
           "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
           lauf(ergebnis) + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
}
std::string fn(const std::string& text) { return notenabsatz("footnote", text); }

Reichpaket vertrag(const std::string& kopf, const std::string& seite, std::vector<std::string> fussnoten,
                   const std::string& endnote) {
    Reichpaket r;
    const char* saetze[] = {"The buyer pays the price.", "Delivery follows payment.", "Risk passes on delivery."};
    for (std::size_t i = 0; i < 3; ++i)
        r.body += i < fussnoten.size() ? mit_verweis(saetze[i], "footnote", static_cast<int>(i + 1)) : absatz(saetze[i]);
    r.body += mit_verweis("The law of Germany applies.", "endnote", 1);
    r.kopf = absatz(kopf);
    r.fuss = seitenfeld("Page ", seite);
    r.fussnoten = std::move(fussnoten);
    r.endnoten = {notenabsatz("endnote", endnote)};
    return r;
}

std::vector<std::string> teile_von(const engine::CompareResult& r) {
    std::vector<std::string> aus;
    for (const engine::ChangeRecord& c : r.changes)
        if (!c.teil.empty()) aus.push_back(c.teil);
    return aus;
}

// A copy of a package with one comment on its body paragraph number absatz (from 0, counting
// paragraphs with text); the package must have no comments part yet.
void mit_kommentar(const fs::path& quelle, const fs::path& ziel, std::size_t absatz, const std::string& text) {
    const xml::Document dok = xml::parse(teil_lesen(quelle, "word/document.xml"));
    std::vector<xml::Node> absaetze;
    for (const xml::Node& p : wml::kinder(wml::kind(dok.root(), "body"), "p"))
        if (!p.text().empty()) absaetze.push_back(p);
    ASSERT_LT(absatz, absaetze.size());
    const xml::Node p = absaetze[absatz];
    xml::Node anfang = neues_element(p, "commentRangeStart");
    wattr(anfang, "id", "7");
    if (const xml::Node ppr = wml::kind(p, "pPr")) anfang.move_after(ppr);
    wattr(neues_element(p, "commentRangeEnd"), "id", "7");
    wattr(neues_element(neues_element(p, "r"), "commentReference"), "id", "7");
    const xml::Document rels = xml::parse(teil_lesen(quelle, "word/_rels/document.xml.rels"));
    xml::Node rel = rels.root().append_element(wml::PAKET_REL, "Relationship");
    rel.set_attr("Id", "rIdKommentar");
    rel.set_attr("Type", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments");
    rel.set_attr("Target", "comments.xml");
    const xml::Document typen = xml::parse(teil_lesen(quelle, "[Content_Types].xml"));
    xml::Node typ = typen.root().append_element(typen.root().ns(), "Override");
    typ.set_attr("PartName", "/word/comments.xml");
    typ.set_attr("ContentType", "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml");
    zip::Aenderungen a;
    a.ersetzt = {{"word/document.xml", dok.to_string()},
                 {"word/_rels/document.xml.rels", rels.to_string()},
                 {"[Content_Types].xml", typen.to_string()}};
    a.neu = {{"word/comments.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:comments " +
                                       NAMENSRAEUME + ">" + kommentar(7, "Reviewer", text) + "</w:comments>"}};
    zip::umschreiben(quelle, ziel, a);
}

TEST(Nebenteile, PartLabelsInTheReportLanguage) {
    const std::vector<std::tuple<std::string, std::string, std::optional<int>, std::string>> faelle{
        {"header", "de", std::nullopt, "Kopfzeile"}, {"footer", "de", 4, "Fußzeile"},
        {"footnote", "de", 3, "Fußnote 3"},          {"footnote", "en", 0, "Footnote"},
        {"endnote", "fr", 2, "Note de fin 2"},       {"header", "xx", std::nullopt, "Header"},
        {"footer", "tr", std::nullopt, "Altbilgi"},
    };
    for (const auto& [art, lang, nr, soll] : faelle) EXPECT_EQ(teilname(art, lang, nr), soll) << art << " " << lang;
}

// Roles by kind, reference type and section; a reference without a known relationship or with a
// target that is no file name counts for nothing; a later reference of the same role wins.
TEST(Nebenteile, RoleMapPairsReferencesWithSections) {
    qt::ScratchDir dir;
    fs::create_directories(dir / "word" / "_rels");
    std::ofstream(dir / "word" / "_rels" / "document.xml.rels")
        << "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId2\" Type=\"x\" Target=\"header1.xml\"/>"
           "<Relationship Id=\"rId3\" Type=\"x\" Target=\"footer2.xml\"/>"
           "<Relationship Id=\"rId4\" Type=\"x\" Target=\"header../..\"/>"
           "<Relationship Id=\"rId5\" Type=\"x\" Target=\"header5.xml\"/></Relationships>";
    std::ofstream(dir / "word" / "document.xml")
        << "<w:document " << NAMENSRAEUME
        << "><w:body><w:p><w:pPr><w:sectPr><w:headerReference r:id=\"rId2\"/>"
           "<w:footerReference w:type=\"first\" r:id=\"rId3\"/><w:headerReference r:id=\"rId4\"/></w:sectPr></w:pPr>"
           "</w:p><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId2\"/><w:headerReference r:id=\"rId9\"/>"
           "<w:headerReference w:type=\"even\" r:id=\"rId2\"/><w:headerReference w:type=\"even\" r:id=\"rId5\"/>"
           "</w:sectPr></w:body></w:document>";
    const Rollenkarte karte = hf_reference_map(dir.path());
    const Rollenkarte soll{{{"header", "default", 0}, "header1.xml"},
                           {{"footer", "first", 0}, "footer2.xml"},
                           {{"header", "default", 1}, "header1.xml"},
                           {{"header", "even", 1}, "header5.xml"}};
    EXPECT_EQ(karte, soll);
}

// A header changed, a footer that differs only in its page number's shown result, two changed
// footnotes and a changed endnote: the header and the notes are marked and listed with their
// labels, the footer keeps its bytes; LibreOffice restores both versions of every part.
TEST(Nebenteile, HeadersAndNotesMarkedLabelledAndRoundTrip) {
    qt::ScratchDir dir;
    reichpaket(dir / "alt.docx",
               vertrag("Acme Supply Agreement Draft", "1",
                       {fn("Price excludes value added tax."), fn("Payment within thirty days."),
                        fn("Risk as per the agreed trade terms.")},
                       "Seat of arbitration is Berlin."));
    reichpaket(dir / "neu.docx",
               vertrag("Acme Supply Agreement Final", "2",
                       {fn("Price excludes value added tax."), fn("Payment within fourteen days."),
                        fn("Risk as per the agreed trade terms of 2020.")},
                       "Seat of arbitration is Munich."));
    // A note that loses its second paragraph: the deleted text stays inside its note.
    Reichpaket a2 = vertrag("Acme", "1", {fn("Alpha note."), fn("Beta first.") + absatz("Beta second paragraph goes.")}, "E.");
    Reichpaket b2 = vertrag("Acme", "1", {fn("Alpha note."), fn("Beta first.")}, "E.");
    reichpaket(dir / "alt2.docx", a2);
    reichpaket(dir / "neu2.docx", b2);

    const NativeErgebnis e = bauen(dir / "alt.docx", dir / "neu.docx", dir / "aus.docx");
    const std::vector<std::string> teile = teile_von(e.result);
    EXPECT_EQ(teile, (std::vector<std::string>{"Kopfzeile", "Fußnote 2", "Fußnote 3", "Endnote 1"}));
    for (const engine::ChangeRecord& c : e.result.changes) {
        if (c.teil.empty()) continue;
        EXPECT_TRUE(text::to_utf8(c.context).starts_with(c.teil)) << text::to_utf8(c.context);
    }
    EXPECT_EQ(teil_lesen(dir / "aus.docx", "word/footer1.xml"), teil_lesen(dir / "neu.docx", "word/footer1.xml"));
    EXPECT_NE(teil_lesen(dir / "aus.docx", "word/header1.xml").find("w:ins "), std::string::npos);
    const NativeErgebnis e2 = bauen(dir / "alt2.docx", dir / "neu2.docx", dir / "aus2.docx");
    EXPECT_EQ(teile_von(e2.result), (std::vector<std::string>{"Fußnote 2"}));
    const NativeErgebnis flach = bauen(dir / "alt.docx", dir / "neu.docx", dir / "flach.docx", true);
    EXPECT_EQ(teile_von(flach.result), teile);

    // An output fed back in as the original or as the revised file.
    const NativeErgebnis zurueck = bauen(dir / "aus.docx", dir / "neu.docx", dir / "zurueck.docx");
    EXPECT_TRUE(teile_von(zurueck.result).empty());
    bauen(dir / "alt.docx", dir / "aus.docx", dir / "weiter.docx");

    SEMVORA_REQUIRE_SHARED();
    std::string alle;
    for (const char* n : {"aus", "aus2", "flach", "zurueck", "weiter"}) alle += " " + qt::shell_quote((dir / (std::string(n) + ".docx")).string());
    const auto gueltig = qt::run_command(qt::shell_quote((*qt::shared_dir() / "ooxml" / "validate-docx").string()) + alle);
    EXPECT_EQ(gueltig.exit_code, 0) << gueltig.output;

    SEMVORA_REQUIRE_PROGRAM("soffice");
    std::string dateien;
    for (const char* n : {"alt", "neu", "aus", "alt2", "neu2", "aus2"})
        dateien += " " + qt::shell_quote((dir / (std::string(n) + ".docx")).string());
    const auto lauf = qt::run_command("/usr/bin/python3 " +
                                      qt::shell_quote((qt::source_dir() / "tools" / "lo_fassungstexte.py").string()) +
                                      " --teile" + dateien + " 2>/dev/null");
    ASSERT_EQ(lauf.exit_code, 0) << lauf.output;
    const nlohmann::json t = nlohmann::json::parse(lauf.output);
    ASSERT_EQ(t.size(), 6u);
    for (const auto& datei : t) ASSERT_FALSE(datei.contains("error")) << datei.dump();
    // The redline's appendix has a page style of its own: only the inputs' page styles count.
    auto gleich = [](const nlohmann::json& ist, const nlohmann::json& soll, const std::string& was) {
        for (const char* noten : {"fussnoten", "endnoten"}) EXPECT_EQ(ist[noten], soll[noten]) << was << " " << noten;
        for (const char* art : {"kopf", "fuss"})
            for (const auto& [stil, text] : soll[art].items()) EXPECT_EQ(ist[art][stil], text) << was << " " << stil;
    };
    for (std::size_t i : {0u, 3u}) {
        gleich(t[i + 2]["accept"], t[i + 1]["accept"], "accept " + std::to_string(i));
        gleich(t[i + 2]["reject"], t[i]["accept"], "reject " + std::to_string(i));
    }
    EXPECT_EQ(t[3]["accept"]["fussnoten"][1], "Beta first. Beta second paragraph goes.");
}

// A deleted body paragraph that held a note reference takes its note along: into a notes part
// that keeps other notes, and into one the revised package no longer has (the footnote of the
// second pair, the endnote of the first). A rebuilt paragraph whose runs hold repeated blanks
// keeps its note reference where it stood (LibreOffice's body text shows the note's number). Rejecting every change brings back
// the original's notes with their text, accepting gives the revised input's notes and body.
TEST(Nebenteile, DeletedParagraphsKeepTheirNotes) {
    qt::ScratchDir dir;
    const std::string s0 = "The buyer pays the price.", s1 = "Delivery follows payment.", s2 = "Risk passes on delivery.";
    Reichpaket alt1;
    alt1.body = mit_verweis(s0, "footnote", 1) + mit_verweis(s1, "footnote", 2) + absatz(s2) +
                mit_verweis("The law of Germany applies.", "endnote", 1);
    alt1.fussnoten = {fn("Price excludes tax."), fn("Delivery ex works.") + absatz("Second paragraph of the note.")};
    alt1.endnoten = {notenabsatz("endnote", "Seat is Berlin.")};
    Reichpaket neu1 = alt1;
    neu1.body = mit_verweis(s0, "footnote", 1) + absatz(s2);
    neu1.fussnoten = {fn("Price excludes tax.")};
    neu1.endnoten.clear();
    Reichpaket alt2;
    alt2.body = absatz(s0) + mit_verweis(s1, "footnote", 1) + absatz(s2);
    alt2.fussnoten = {fn("Delivery ex works.")};
    Reichpaket neu2;
    neu2.body = absatz(s0) + absatz(s2);
    // A changed paragraph whose runs hold repeated blanks before its note reference.
    const std::string verweis = "<w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr><w:footnoteReference w:id=\"1\"/></w:r>";
    Reichpaket alt3;
    alt3.body = "<w:p>" + lauf("  Price  is   EUR 100") + verweis + lauf(" payable  in thirty days.") + "</w:p>" + absatz(s2);
    alt3.fussnoten = {fn("Net of tax.")};
    Reichpaket neu3 = alt3;
    neu3.body = "<w:p>" + lauf("  Price  is   EUR 120") + verweis + lauf(" payable  within thirty days.") + "</w:p>" + absatz(s2);
    const std::vector<std::pair<Reichpaket, Reichpaket>> faelle{{alt1, neu1}, {alt2, neu2}, {alt3, neu3}};
    std::vector<std::pair<fs::path, fs::path>> paare;
    for (std::size_t i = 0; i < faelle.size(); ++i) {
        paare.emplace_back(dir / ("alt" + std::to_string(i) + ".docx"), dir / ("neu" + std::to_string(i) + ".docx"));
        reichpaket(paare.back().first, faelle[i].first);
        reichpaket(paare.back().second, faelle[i].second);
    }
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("soffice");
    // Body texts of both sides and the validator on the tracked and the flat file.
    std::vector<NativePaar> gebaut;
    pruefen(paare, dir, &gebaut);
    ASSERT_EQ(gebaut.size(), paare.size());
    std::string dateien;
    for (std::size_t i = 0; i < paare.size(); ++i)
        for (const fs::path& f : {paare[i].first, paare[i].second, gebaut[i].tracked})
            dateien += " " + qt::shell_quote(f.string());
    const nlohmann::json t = lo_lesen("lo_fassungstexte.py", " --teile" + dateien);
    ASSERT_EQ(t.size(), 3 * paare.size());
    for (const auto& datei : t) ASSERT_FALSE(datei.contains("error")) << datei.dump();
    for (std::size_t i = 0; i < paare.size(); ++i) {
        const nlohmann::json &alt = t[3 * i]["accept"], &neu = t[3 * i + 1]["accept"], &aus = t[3 * i + 2];
        for (const char* noten : {"fussnoten", "endnoten"}) {
            EXPECT_EQ(aus["reject"][noten], alt[noten]) << i << " reject " << noten;
            EXPECT_EQ(aus["accept"][noten], neu[noten]) << i << " accept " << noten;
        }
    }
    EXPECT_EQ(t[2]["reject"]["fussnoten"][1], "Delivery ex works. Second paragraph of the note.");
}

// A real document made rich by LibreOffice (footnotes added, one of them in a paragraph the
// revision deletes) and revised by it (words, paragraphs, a move, the header, a footnote, a
// picture removed), each version with a comment of its own: the change list holds the header and
// footnote entries under their labels and the removed picture, the removed comment is carried,
// and both files pass the schema kit.
TEST(Nebenteile, RichCorpusPairListsPartsAndObjects) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("soffice");
    qt::ScratchDir dir;
    const fs::path quelle = *qt::corpus_path("single/docx/sample-docx.docx");
    const std::string werkzeug = "/usr/bin/python3 " + qt::shell_quote((qt::source_dir() / "tools" / "lo_bearbeiten.py").string());
    const auto reich = qt::run_command(werkzeug + " " + qt::shell_quote(quelle.string()) + " " +
                                       qt::shell_quote((dir / "a.docx").string()) + " --noten-dazu");
    ASSERT_EQ(reich.exit_code, 0) << reich.output;
    const auto bearbeitet = qt::run_command(werkzeug + " " + qt::shell_quote((dir / "a.docx").string()) + " " +
                                            qt::shell_quote((dir / "b.docx").string()) + " --bild-weg --nebenteile");
    ASSERT_EQ(bearbeitet.exit_code, 0) << bearbeitet.output;
    mit_kommentar(dir / "a.docx", dir / "alt.docx", 3, "Please check the figures.");
    mit_kommentar(dir / "b.docx", dir / "neu.docx", 0, "Agreed in the meeting.");

    const NativeErgebnis e = bauen(dir / "alt.docx", dir / "neu.docx", dir / "aus.docx");
    const std::vector<std::string> teile = teile_von(e.result);
    EXPECT_NE(std::find(teile.begin(), teile.end(), "Kopfzeile"), teile.end());
    EXPECT_TRUE(std::any_of(teile.begin(), teile.end(), [](const std::string& t) { return t.starts_with("Fußnote"); }));
    std::vector<std::string> objekte;
    for (const engine::ChangeRecord& c : e.result.changes)
        if (c.kind.starts_with("objekt_")) objekte.push_back(c.kind);
    EXPECT_EQ(objekte, std::vector<std::string>{"objekt_del"});
    const std::string kommentare = teil_lesen(dir / "aus.docx", "word/comments.xml");
    for (const char* text : {"Please check the figures.", "Agreed in the meeting."})
        EXPECT_NE(kommentare.find(text), std::string::npos) << text;
    const NativeErgebnis flach = bauen(dir / "alt.docx", dir / "neu.docx", dir / "flach.docx", true);
    EXPECT_EQ(teile_von(flach.result), teile);
    const auto gueltig = qt::run_command(qt::shell_quote((*qt::shared_dir() / "ooxml" / "validate-docx").string()) + " " +
                                         qt::shell_quote((dir / "aus.docx").string()) + " " +
                                         qt::shell_quote((dir / "flach.docx").string()));
    EXPECT_EQ(gueltig.exit_code, 0) << gueltig.output;

    // Without the comments LibreOffice can read the redline: rejecting brings back every footnote
    // of the original, also the one of the deleted paragraph; accepting gives the revised notes.
    bauen(dir / "a.docx", dir / "b.docx", dir / "ab.docx");
    const nlohmann::json t = lo_lesen("lo_fassungstexte.py", " --teile " + qt::shell_quote((dir / "a.docx").string()) +
                                                                  " " + qt::shell_quote((dir / "b.docx").string()) + " " +
                                                                  qt::shell_quote((dir / "ab.docx").string()));
    ASSERT_EQ(t.size(), 3u);
    for (const auto& datei : t) ASSERT_FALSE(datei.contains("error")) << datei.dump();
    EXPECT_EQ(t[0]["accept"]["fussnoten"].size(), 3u);
    EXPECT_EQ(t[2]["reject"]["fussnoten"], t[0]["accept"]["fussnoten"]);
    EXPECT_EQ(t[2]["accept"]["fussnoten"], t[1]["accept"]["fussnoten"]);
    for (const auto& [stil, text] : t[1]["accept"]["kopf"].items()) EXPECT_EQ(t[2]["accept"]["kopf"][stil], text) << stil;
    for (const auto& [stil, text] : t[0]["accept"]["kopf"].items()) EXPECT_EQ(t[2]["reject"]["kopf"][stil], text) << stil;
}

// A revised version that lost all its footnotes keeps their references in the body as deletions,
// each pointing at a copy of its note whose text stands deleted: rejecting brings the notes back
// at their places, accepting leaves the separators alone. Each removed note is one entry of the
// footnotes.
TEST(Nebenteile, RemovedNotesComeBackAsDeletedReferences) {
    qt::ScratchDir dir;
    Reichpaket alt = vertrag("Acme", "1", {fn("Price excludes tax."), fn("Payment in thirty days.")}, "E.");
    Reichpaket neu = alt;
    neu.body = absatz("The buyer pays the price.") + absatz("Delivery follows payment.") + absatz("Risk passes on delivery.") +
               mit_verweis("The law of Germany applies.", "endnote", 1);
    neu.fussnoten.clear();
    neu.nur_trenner = true;
    reichpaket(dir / "alt.docx", alt);
    reichpaket(dir / "neu.docx", neu);
    const NativeErgebnis e = bauen(dir / "alt.docx", dir / "neu.docx", dir / "aus.docx");
    const std::string noten = teil_lesen(dir / "aus.docx", "word/footnotes.xml");
    for (const char* text : {"Price excludes tax.", "Payment in thirty days."})
        EXPECT_NE(noten.find(text), std::string::npos) << text;
    const xml::Document koerper = xml::parse(teil_lesen(dir / "aus.docx", "word/document.xml"));
    const std::vector<xml::Node> verweise = wml::alle(koerper.root(), "footnoteReference");
    EXPECT_EQ(verweise.size(), 2u);
    for (const xml::Node& v : verweise) EXPECT_TRUE(wml::ist(v.parent().parent(), "del"));
    EXPECT_EQ(teile_von(e.result).size(), 2u);
}

}  // namespace
}  // namespace quarvel::native
