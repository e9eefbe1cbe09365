/*
 * Checks how a history of document versions is evaluated: which label or heading a paragraph
 * stands under, what changed there from version to version, and who wrote the files. Most tests
 * build the history in memory from lists of paragraph texts, one list per version, and compare the
 * derived records with values worked out by hand. Versions and reported paragraph numbers count
 * from 1, and a version number names the version in which a change first shows. The later tests
 * build on the earlier ones: places are found first, then register entries, repeated changes and
 * clause courses are reported by place, and the last test runs the whole evaluation at once.
 */
#include "quarvel/batch/fassungsanalyse.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/batch/geschichte_hilfen.hpp"
#include "tests/support/paketbau.hpp"
#include "tests/support/pdfbau.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::batch {
namespace {

namespace fs = std::filesystem;
using test::geschichte_aus;
using test::u8;

// An empty expected string means that the text carries no label. The closing dot is not part of
// the label, so "12. Haftung" gives "12", but a bare "12." gives none because no text follows, and
// "123 Euro" lacks the dot. Keywords match in either case ("article 12", "ziffer 2"), whereas a
// lone Roman numeral must be upper case and a bracketed letter lower case. "§§ 3 und 4" stops at
// the first number.
TEST(Marke, SechsMusterAmAnfang) {
    const std::vector<std::pair<std::u32string, std::string>> faelle = {
        {U"§ 7 Kündigung", "§ 7"},
        {U"  §7a Zusatz", "§7a"},
        {U"§§ 3 und 4", "§§ 3"},
        {U"§ 7 Abs. 2 Satz 1", "§ 7 Abs. 2"},
        {U"§  7  Abs 2", "§ 7 Abs 2"},
        {U"Artikel 3 Gegenstand", "Artikel 3"},
        {U"Art. IV Schluss", "Art. IV"},
        {U"article 12 scope", "article 12"},
        {U"Art 3a", ""},
        {U"Punkt 5.1 Lieferung", "Punkt 5.1"},
        {U"Section 12.3.4 Scope", "Section 12.3.4"},
        {U"Nr.7 Anlage", "Nr.7"},
        {U"ziffer 2", "ziffer 2"},
        {U"5.1 Der Käufer", "5.1"},
        {U"12. Haftung", "12"},
        {U"1.2.3.4 Tiefe", "1.2.3.4"},
        {U"12.", ""},
        {U"123 Euro", ""},
        {U"IV. Gewährleistung", "IV"},
        {U"iv. klein", ""},
        {U"(b) die Frist", "(b)"},
        {U"c) die Frist", "c)"},
        {U"(B) gross", ""},
        {U"Der Käufer zahlt.", ""},
    };
    for (const auto& [text, marke] : faelle) EXPECT_EQ(u8(_marke(text)), marke) << u8(text);
}

// The pairs sit on both sides of each limit: eight words pass and nine fail, and "A" plus 69
// letters makes 70 characters and passes, while 71 fail. A digit may open a heading but a
// lower-case letter may not, and "Ab" is too short. A comma is refused only at the end.
TEST(Ueberschrift, KurzOhneSchlusszeichenUndOhneVerbAmEnde) {
    const std::vector<std::pair<std::u32string, bool>> faelle = {
        {U"Gewährleistung", true},
        {U"Gegenstand des Vertrages", true},
        {U"Gegenstand des Vertrages ist", false},
        {U"Die Frist beträgt:", false},
        {U"Die Haftung übernimmt.", false},
        {U"Was der Mieter leisten muss!", false},  // the verb before the mark still ends it
        {U"2024 Nachtrag", true},
        {U"kleiner Anfang", false},
        {U"Ab", false},
        {U"eins zwei drei vier fuenf sechs sieben acht neun", false},
        {U"Eins zwei drei vier fuenf sechs sieben acht", true},
        {U"Eins zwei drei vier fuenf sechs sieben acht neun", false},
        {std::u32string(U"A") + std::u32string(69, U'b'), true},
        {std::u32string(U"A") + std::u32string(70, U'b'), false},
        {U"Anlage, Teil", true},
        {U"Anlage,", false},
    };
    for (const auto& [text, ja] : faelle) EXPECT_EQ(_ist_ueberschrift(text), ja) << u8(text);
}

// Text before the first label has an empty place. The blank paragraph takes no number, so "4.
// Schluss", eighth in the list, is expected under 7. A heading without a number replaces the
// numbered label before it, just as "4" later replaces the heading.
TEST(Fundstellen, NummerUndUeberschriftGeltenBisZurNaechsten) {
    const Geschichte g = geschichte_aus({{U"Einleitung ohne Marke.", U"3.2 Die Vergütung", U"Sie ist fällig.", U"Sie ist zu verzinsen.",
                                          U"Gewährleistung", U"Mängel sind anzuzeigen.", U"  ", U"4. Schluss"}});
    const Orte orte = fundstellen(g);
    const Orte erwartet = {{1, U""}, {2, U"3.2"}, {3, U"3.2"}, {4, U"3.2"}, {5, U"Gewährleistung"}, {6, U"Gewährleistung"}, {7, U"4"}};
    EXPECT_EQ(orte, erwartet);
}

TEST(Fundstellen, GeaenderteMarkeWirdAusDerLetztenFassungGelesen) {
    const Geschichte g = geschichte_aus({{U"§ 5 Haftung", U"Text."}, {U"§ 6 Haftung", U"Text."}});
    const Orte orte = fundstellen(g);
    // The paragraph below the changed label follows it, so both report "§ 6", although version 1
    // had them under "§ 5".
    EXPECT_EQ(u8(orte.at(1)), "§ 6");
    EXPECT_EQ(u8(orte.at(2)), "§ 6");
    // A heading removed by a later version is read in the last version that had it.
    const Geschichte weg = geschichte_aus({{U"Haftung", U"Der Verkäufer haftet."}, {U"Der Verkäufer haftet."}});
    EXPECT_EQ(u8(fundstellen(weg).at(1)), "Haftung");
}

// The register holds "neue" and "monatlich" as two entries because unchanged words lie between
// them. Bundling joins their texts with an ellipsis and adds up the word counts, 1 + 1 = 2
// inserted and 0 deleted, while the bundle keeps the number of its first entry.
TEST(Posten, ZweiEinfuegungenEinerStelleWerdenEinEintrag) {
    const Geschichte g = geschichte_aus({{U"Vorab.", U"Der Mieter zahlt pünktlich."}, {U"Vorab.", U"Der neue Mieter zahlt monatlich pünktlich."}});
    const auto reg = verzeichnis(g);
    ASSERT_EQ(reg.size(), 2u);
    const auto b = posten_buendeln(reg);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(u8(b[0].text), "neue … monatlich");
    EXPECT_EQ(std::tuple(b[0].nummer, b[0].absatz, b[0].ein, b[0].aus, b[0].art), std::tuple(1, 2, 2, 0, std::string("ins")));
    // Entries of one place and transition are combined also with others between them.
    std::vector<Eintrag> gemischt = {{1, "ins", U"a", 2, 0, 1, {}, {}}, {2, "del", U"b", 1, 2, 1, {}, {}}, {3, "ins", U"c", 2, 0, 1, {}, {}}};
    const auto m = posten_buendeln(gemischt);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(u8(m[0].text), "a … c");
    // The bundle stands where its first entry stood, so "b" moves behind "a … c" and still carries
    // number 2.
    EXPECT_EQ(m[1].nummer, 2);
}

// Findings of the different patterns come back in one list, so a test picks out its own before
// counting. The matches are copied in their order, which lets callers pass a temporary and keep
// the result.
std::vector<Mehrfachstelle> nach_art(const std::vector<Mehrfachstelle>& alle, std::string_view art) {
    std::vector<Mehrfachstelle> out;
    for (const auto& m : alle)
        if (m.art == art) out.push_back(m);
    return out;
}

TEST(Mehrfachstellen, EinUndAusAbZwoelfZeichen) {
    // The two texts are 12 and 11 characters long, spaces included, and so lie on either side of
    // the threshold. Each enters in version 2, stays through version 3 and is gone in version 4,
    // hence the expected versions 2 and 4.
    for (const auto& [zusatz, erwartet] : {std::pair{std::u32string(U"Zwoelf Zeich"), 1u}, std::pair{std::u32string(U"Elf Zeichen"), 0u}}) {
        const Geschichte g = geschichte_aus({{U"Anfang.", U"Ende."},
                                             {U"Anfang.", zusatz, U"Ende."},
                                             {U"Anfang.", zusatz, U"Ende."},
                                             {U"Anfang.", U"Ende."}});
        const auto m = nach_art(mehrfachstellen(g), MUSTER_EIN_UND_AUS);
        ASSERT_EQ(m.size(), erwartet) << u8(zusatz);
        if (erwartet) {
            EXPECT_EQ(m[0].fassungen, (std::vector<int>{2, 4}));
            EXPECT_EQ(m[0].text, zusatz);
        }
    }
}

// The clause leaves in version 2 and returns in version 4 with a small "d" and a double space. It
// still counts as the same clause, but the reported text is the returning one exactly as written,
// not a normalised form.
TEST(Mehrfachstellen, AusUndEinOhneRuecksichtAufSchreibungUndLeerraum) {
    const Geschichte g = geschichte_aus({{U"Vorab.", U"Die Klausel gilt fort."},
                                         {U"Vorab."},
                                         {U"Vorab."},
                                         {U"Vorab.", U"die  Klausel gilt fort."}});
    const auto m = nach_art(mehrfachstellen(g), MUSTER_AUS_UND_EIN);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].fassungen, (std::vector<int>{2, 4}));
    EXPECT_EQ(u8(m[0].text), "die  Klausel gilt fort.");
}

// Versions 2 and 5 change the second paragraph and version 3 the third. Neither reaches three
// changes alone, but both stand under "§ 3", so they add up to 2, 3 and 5. Version 4 equals
// version 3 and adds nothing. The finding names paragraph 2, the first one changed.
TEST(Mehrfachstellen, DreiFassungenAnEinerStelleAuchInVerschiedenenAbsaetzen) {
    const Geschichte g = geschichte_aus({{U"§ 3 Miete", U"Die Miete beträgt 100.", U"Sie ist fällig am Ersten.", U"Ohne Marke."},
                                         {U"§ 3 Miete", U"Die Miete beträgt 110.", U"Sie ist fällig am Ersten.", U"Ohne Marke."},
                                         {U"§ 3 Miete", U"Die Miete beträgt 110.", U"Sie ist fällig am Zweiten.", U"Ohne Marke."},
                                         {U"§ 3 Miete", U"Die Miete beträgt 110.", U"Sie ist fällig am Zweiten.", U"Ohne Marke."},
                                         {U"§ 3 Miete", U"Die Miete beträgt 120.", U"Sie ist fällig am Zweiten.", U"Ohne Marke."}});
    auto m = nach_art(mehrfachstellen(g), MUSTER_MEHRFACH);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(u8(m[0].fundstelle), "§ 3");
    EXPECT_EQ(m[0].fassungen, (std::vector<int>{2, 3, 5}));
    EXPECT_EQ(m[0].anzahl, 3);
    EXPECT_EQ(m[0].absatz, 2);
    // Without a label the paragraph is a place of its own, called by its number.
    const Geschichte ohne = geschichte_aus({{U"Eins zwei drei."}, {U"Eins vier drei."}, {U"Eins vier fuenf."}, {U"Sechs vier fuenf."}});
    m = nach_art(mehrfachstellen(ohne), MUSTER_MEHRFACH);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(u8(m[0].fundstelle), "Absatz 1");
    EXPECT_EQ(m[0].fassungen, (std::vector<int>{2, 3, 4}));
}

TEST(Klauselverlauf, VerbundeneAbsaetzeSindEineStelleGeteilteZwei) {
    const Geschichte verbunden = geschichte_aus({{U"Alpha eins.", U"Beta zwei."},
                                                 {U"Alpha eins neu.", U"Beta zwei."},
                                                 {U"Alpha eins neu. Beta zwei."}});
    const auto v = klauselverlauf(verbunden);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].absatz, 1);
    EXPECT_EQ(v[0].fassungen, (std::vector<int>{2}));
    // While the two paragraphs are still separate, their texts are shown joined by a pilcrow; the
    // merge in version 3 drops it. That merge is a step of its own here, although the list of
    // changed versions above holds only 2. The flag is false on the opening step, which has no
    // earlier state to differ from.
    EXPECT_EQ(v[0].schritte, (std::vector<Schritt>{{1, U"Alpha eins. \u00B6 Beta zwei.", false},
                                                   {2, U"Alpha eins neu. \u00B6 Beta zwei.", true},
                                                   {3, U"Alpha eins neu. Beta zwei.", true}}));
    const auto gt = gruppen_und_trenner(verbunden);
    // The paragraph index counts from 0 here, unlike the version after it: index 1 is the second
    // paragraph, "Beta zwei." in version 1. Once merged, asking for it yields the whole joined
    // paragraph.
    EXPECT_EQ(u8(absatz_in_fassung(gt.gruppen, gt.trenner, 1, 3)), "Alpha eins neu. Beta zwei.");
    EXPECT_EQ(u8(absatz_in_fassung(gt.gruppen, gt.trenner, 1, 1)), "Beta zwei.");

    const Geschichte geteilt = geschichte_aus({{U"Alpha eins. Beta zwei."}, {U"Alpha eins. Beta drei."}, {U"Alpha eins.", U"Beta drei."}});
    const auto gt2 = gruppen_und_trenner(geteilt);
    // Units follow the paragraphs of the version given, here the last, so the split yields two.
    // Read back in version 1, the first unit is only its share of the then undivided paragraph.
    const auto einh = einheiten(gt2.gruppen, gt2.trenner, 3);
    ASSERT_EQ(einh.size(), 2u);
    EXPECT_EQ(u8(einheit_in_fassung(gt2.gruppen, gt2.trenner, einh[0], 1)), "Alpha eins.");
    const auto w = klauselverlauf(geteilt);
    // Only the second half has a course, since "Alpha eins." never changed. The split in version 3
    // leaves both texts as they were and therefore adds no step, unlike the merge above.
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].schritte, (std::vector<Schritt>{{1, U"Beta zwei.", false}, {2, U"Beta drei.", true}}));
}

// An emptied paragraph keeps its place and gets a step with empty text. A paragraph that first
// appears in version 3 has a single step, flagged false because nothing precedes it.
TEST(Klauselverlauf, GeleerteNeueUndEntfernteStelle) {
    const Geschichte g = geschichte_aus({{U"Eins.", U"Zwei.", U"Drei."}, {U"Eins.", U"", U"Drei."}, {U"Eins.", U"", U"Drei.", U"Vier neu."}});
    const auto v = klauselverlauf(g);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(u8(v[0].fundstelle), "Absatz 2");
    EXPECT_EQ(v[0].schritte, (std::vector<Schritt>{{1, U"Zwei.", false}, {2, U"", true}}));
    EXPECT_EQ(u8(v[1].fundstelle), "Absatz 4");
    EXPECT_EQ(v[1].schritte, (std::vector<Schritt>{{3, U"Vier neu.", false}}));
    // A removed paragraph belongs to the paragraph of the last version it ran into.
    const Geschichte weg = geschichte_aus({{U"Bleibt.", U"Geht bald."}, {U"Bleibt.", U"Geht bald."}, {U"Bleibt."}});
    const auto w = klauselverlauf(weg);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].absatz, 2);
    // Version 2 repeats version 1 and is left out of the steps, so the course goes from 1 straight
    // to 3.
    EXPECT_EQ(w[0].schritte, (std::vector<Schritt>{{1, U"Bleibt. \u00B6 Geht bald.", false}, {3, U"Bleibt.", true}}));
}

// Replacing "100" by "120" counts as one word in, one word out and two register entries, yet the
// place is listed once. The first version has nothing to be compared with, so its counts are zero
// and its places empty.
TEST(Bilanzen, WoerterEintraegeUndOrteJeFassung) {
    const Geschichte g = geschichte_aus({{U"§ 1 Kauf", U"Der Kaufpreis beträgt 100 Euro."},
                                         {U"§ 1 Kauf", U"Der Kaufpreis beträgt 120 Euro."},
                                         {U"§ 1 Kauf", U"Der Preis beträgt 120 Euro."}});
    const auto b = bilanzen(g);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0], (Fassungsbilanz{1, 0, 0, 0, {}}));
    EXPECT_EQ(b[1], (Fassungsbilanz{2, 1, 1, 2, {U"§ 1"}}));
    EXPECT_EQ(b[2], (Fassungsbilanz{3, 1, 1, 2, {U"§ 1"}}));
}

TEST(Gruppenformate, LetzteGueltigeGestaltGewinnt) {
    engine::ParaFormat h1, h2, kursiv, fett, normal;
    h1.heading = 1;
    h2.heading = 2;
    kursiv.italic = true;
    fett.bold = true;
    std::vector<Fassung> fassungen(2);
    fassungen[0].absaetze = {U"Titel", U"Weg ist dieser Absatz.", U"Bleibt."};
    // Formats pair with paragraphs by position within their own version. In version 2 the bold
    // format is at position 1, but it belongs to the third paragraph of the history, because the
    // second has been removed.
    fassungen[0].formate = {h1, kursiv, normal};
    fassungen[1].absaetze = {U"Titel", U"Bleibt."};
    fassungen[1].formate = {h2, fett};
    const Geschichte g = geschichte_aufbauen(fassungen);
    const auto f = gruppenformate(g);
    ASSERT_EQ(f.size(), 3u);
    // Guards the dereferences below, since an entry may hold no format. The removed paragraph
    // keeps the italic format of version 1, the last version that had it.
    ASSERT_TRUE(f[0] && f[1] && f[2]);
    EXPECT_EQ(f[0]->heading, 2);
    EXPECT_TRUE(f[1]->italic);
    EXPECT_TRUE(f[2]->bold);
}

// The names from the core properties come first, then the authors of tracked changes in document
// order. Names are trimmed before they are compared, so one that occurs in several sources is
// listed once. An element without the namespace prefix is ignored.
TEST(Verfasser, KernangabenAutorenUndPdfInfo) {
    testing::ScratchDir ordner;
    const std::string kern =
        R"(<?xml version="1.0"?><cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
        R"(xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:creator> Anna Muster </dc:creator>)"
        R"(<cp:lastModifiedBy>Anna Muster</cp:lastModifiedBy><lastModifiedBy>Ohne Namensraum</lastModifiedBy></cp:coreProperties>)";
    // The empty author and the one of 61 characters are both passed over. The list ends after
    // three names, which is why the last author is missing from both results. The escaped
    // ampersand is expected back as written, not decoded.
    const std::string dokument =
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
        R"(<w:ins w:author="Bernd" w:id="1"/><w:del w:author="Anna Muster" w:id="2"/><w:ins w:author="" w:id="3"/>)"
        R"(<w:ins w:author=")" + std::string(61, 'x') + R"(" w:id="4"/><w:ins w:author="Carla &amp; Co"/><w:ins w:author="Dora"/></w:body></w:document>)";
    testing::echtes_zip(ordner / "v.docx", {{"docProps/core.xml", kern}, {"word/document.xml", dokument}});
    EXPECT_EQ(verfasser(ordner / "v.docx"), "Anna Muster, Bernd, Carla &amp; Co");
    // Without core properties the order of the tracked changes decides. The extension in capitals
    // is recognised too.
    testing::echtes_zip(ordner / "nur_autoren.DOCM", {{"word/document.xml", dokument}});
    EXPECT_EQ(verfasser(ordner / "nur_autoren.DOCM"), "Bernd, Anna Muster, Carla &amp; Co");

    testing::PdfBau bau;
    const int info = bau.objekt("<< /Author (Eva Beispiel) /Creator (  ) /Producer (Druck) >>");
    std::string pdf = bau.pdf();
    // Puts the reference to the information object into the trailer dictionary by replacing its
    // closing " >>". The objects and the cross-reference table lie before this point, so their
    // byte offsets stay valid although the file grows.
    pdf.replace(pdf.find(" >>\nstartxref"), 3, " /Info " + std::to_string(info) + " 0 R >>");
    testing::write_file(ordner / "v.pdf", pdf);
    EXPECT_EQ(verfasser(ordner / "v.pdf"), "Eva Beispiel");

    testing::write_file(ordner / "kaputt.docx", "kein Paket");
    testing::write_file(ordner / "v.txt", "Text");
    // A broken package, another file type and a missing file give an empty string; an exception
    // would fail the test.
    for (const char* name : {"kaputt.docx", "v.txt", "fehlt.pdf"}) EXPECT_EQ(verfasser(ordner / name), "") << name;
}

// The two insertions arrive as one bundled entry that already carries its place. The counts of two
// have different reasons: formats go by paragraph, balances by version. Only one of the two
// paragraphs changed, so there is one clause course.
TEST(Auswertung, HaengtFundstellenAnUndBuendelt) {
    const Geschichte g = geschichte_aus({{U"§ 2 Zahlung", U"Der Mieter zahlt pünktlich."}, {U"§ 2 Zahlung", U"Der neue Mieter zahlt monatlich pünktlich."}});
    const Auswertung a = auswerten(g);
    ASSERT_EQ(a.posten.size(), 1u);
    EXPECT_EQ(u8(a.posten[0].fundstelle), "§ 2");
    EXPECT_EQ(a.formate.size(), 2u);
    EXPECT_EQ(a.bilanz.size(), 2u);
    EXPECT_EQ(a.verlauf.size(), 1u);
    EXPECT_EQ(a.verfasser.size(), 2u);
}

}  // namespace
}  // namespace quarvel::batch
