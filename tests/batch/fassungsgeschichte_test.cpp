/*
 * Pins down how a chain of versions of one text becomes a single list of pieces, in which a piece
 * carries the version that brought it in (ein) and the one that struck it (aus, 0 while it still
 * stands). Many tests build a history from paragraph lists in memory and compare its pieces in a
 * shortened form; others call a single step directly, such as the alignment of opcode runs, the
 * recognition of moves or the working in of one transition. The expected lists are exact, so a
 * change in how pieces are cut or merged shows here even when the text itself is still rebuilt
 * correctly.
 */
#include "quarvel/batch/fassungsgeschichte.hpp"

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/records.hpp"
#include "tests/batch/geschichte_hilfen.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::batch {
namespace {

namespace fs = std::filesystem;
using engine::Opcode;
using engine::Tag;
using test::geschichte_aus;
using test::u8;

// A piece reduced to text and version numbers. The equality lets whole lists be compared in one
// EXPECT_EQ, and the stream operator makes a failed comparison readable.
struct ErwartetesStueck {
    std::string text;
    int ein;
    int aus;
    bool operator==(const ErwartetesStueck&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const ErwartetesStueck& e) {
        return os << "{\"" << e.text << "\", " << e.ein << ", " << e.aus << "}";
    }
};

// Breaks become "¶" whatever their text holds, so a break stays distinguishable from a piece whose
// text is U+2029. The kinds ein_art and aus_art are dropped here; tests that depend on them must
// look at the pieces themselves.
std::vector<ErwartetesStueck> kurz(const std::vector<Stueck>& stuecke) {
    std::vector<ErwartetesStueck> out;
    for (const Stueck& s : stuecke) out.push_back({s.umbruch ? "¶" : u8(s.text), s.ein, s.aus});
    return out;
}

// Three versions with one word changed in each transition: 100 becomes 120 in version 2, Kaufpreis
// becomes Preis in version 3. Struck pieces stay in the list in front of their replacement, so
// {"100", 1, 2} reads as present in version 1 and gone from version 2 on.
TEST(Fassungsgeschichte, KaufpreisBeispielGibtStueckeRegisterUndZaehlung) {
    const Geschichte g = geschichte_aus({{U"Der Kaufpreis beträgt 100 Euro."},
                                         {U"Der Kaufpreis beträgt 120 Euro."},
                                         {U"Der Preis beträgt 120 Euro."}});
    EXPECT_EQ(kurz(g.stuecke), (std::vector<ErwartetesStueck>{{"Der ", 1, 0},
                                                              {"Kaufpreis", 1, 3},
                                                              {"Preis", 3, 0},
                                                              {" beträgt ", 1, 0},
                                                              {"100", 1, 2},
                                                              {"120", 2, 0},
                                                              {" Euro.", 1, 0}}));
    const auto reg = verzeichnis(g);
    // Must stop the test on a mismatch, because the loop below indexes erwartet by the size of the
    // register.
    ASSERT_EQ(reg.size(), 4u);
    // Text that stands from version 1 to the end gets no entry. A piece struck later is "del" and
    // one added and still standing is "ins"; the entries follow the order of the text, not that of
    // the versions, which is why Preis (version 3) comes before 120 (version 2).
    const std::vector<std::tuple<std::string, std::string, int, int>> erwartet = {
        {"Kaufpreis", "del", 1, 3}, {"Preis", "ins", 3, 0}, {"100", "del", 1, 2}, {"120", "ins", 2, 0}};
    for (std::size_t i = 0; i < reg.size(); ++i) {
        EXPECT_EQ(std::tuple(u8(reg[i].text), reg[i].art, reg[i].ein, reg[i].aus), erwartet[i]);
        EXPECT_EQ(reg[i].nummer, static_cast<int>(i + 1));
        EXPECT_EQ(reg[i].absatz, 1);
    }
    // The surroundings are put together from struck and standing pieces alike, hence
    // "KaufpreisPreis"; brackets mark the entry itself.
    EXPECT_EQ(u8(reg[2].umfeld), "Der KaufpreisPreis beträgt [100]120 Euro.");
    const auto z = g.zaehlung();
    // The first version has nothing before it to differ from and counts zero, yet it has an entry
    // of its own: at() would throw if the key were missing.
    EXPECT_EQ(z.at(1), (Wortzahlen{0, 0}));
    EXPECT_EQ(z.at(2), (Wortzahlen{1, 1}));
    EXPECT_EQ(z.at(3), (Wortzahlen{1, 1}));
    EXPECT_TRUE(g.warnungen.empty());
}

TEST(Fassungsgeschichte, KeineUndEineFassung) {
    EXPECT_TRUE(geschichte_aufbauen({}).stuecke.empty());
    // A lone version is taken over as it is: one piece for a paragraph, a break between them, and
    // the doubled blank kept.
    const Geschichte g = geschichte_aus({{U"Erster Absatz.", U"Zweiter  Absatz."}});
    EXPECT_EQ(kurz(g.stuecke),
              (std::vector<ErwartetesStueck>{{"Erster Absatz.", 1, 0}, {"¶", 1, 0}, {"Zweiter  Absatz.", 1, 0}}));
    EXPECT_TRUE(verzeichnis(g).empty());
}

TEST(Fassungsgeschichte, GleicheFassungAendertNichts) {
    // Two paragraphs and the break between them make three pieces; a repeated version must neither
    // split nor mark them.
    const Geschichte g = geschichte_aus({{U"A b c.", U"D e."}, {U"A b c.", U"D e."}});
    for (const Stueck& s : g.stuecke) EXPECT_TRUE(s.unveraendert()) << u8(s.text);
    EXPECT_EQ(g.stuecke.size(), 3u);
}

TEST(Fassungsgeschichte, IgnoreCaseBleibtZeichengenau) {
    engine::CompareOptions o;
    o.ignore_case = true;
    // With ignore_case the two spellings count as equal for the matching, but the history still
    // has to record the replacement, otherwise version 2 would come back with the capital letter
    // of version 1.
    const Geschichte g = geschichte_aus({{U"Der Vertrag gilt."}, {U"Der vertrag gilt."}}, o);
    EXPECT_EQ(kurz(g.stuecke), (std::vector<ErwartetesStueck>{
                                   {"Der ", 1, 0}, {"Vertrag", 1, 2}, {"vertrag", 2, 0}, {" gilt.", 1, 0}}));
    EXPECT_EQ(lebende_absaetze(g.stuecke), (std::vector<std::u32string>{U"Der vertrag gilt."}));
}

TEST(Fassungsgeschichte, LeerraumBleibtZeichengenauAuchWoDerAbgleichIhnUebergeht) {
    // White space takes no part in the matching: a doubled blank is an equal token that differs
    // in its characters, blanks around quotation marks make an equal stretch of unequal length.
    const Geschichte doppelt = geschichte_aus({{U"Der Preis gilt."}, {U"Der  Preis gilt."}});
    EXPECT_EQ(kurz(doppelt.stuecke), (std::vector<ErwartetesStueck>{
                                         {"Der", 1, 0}, {" ", 1, 2}, {"  ", 2, 0}, {"Preis gilt.", 1, 0}}));
    const Geschichte zeichen = geschichte_aus({{U"Er sagte \u201Eja\u201C laut."}, {U"Er sagte \u201E ja \u201C laut."}});
    EXPECT_EQ(kurz(zeichen.stuecke), (std::vector<ErwartetesStueck>{
                                        {"Er sagte „", 1, 0}, {" ", 2, 0}, {"ja", 1, 0}, {" ", 2, 0}, {"“ laut.", 1, 0}}));
}

TEST(Fassungsgeschichte, EingefuegterAbsatzStehtAnDerAbsatzgrenze) {
    // The matcher may keep "Die" of the inserted paragraph and report the following paragraph's
    // "Die" as new; the history shows the whole paragraph with one inserted break beside it
    // (before or after it: both places score alike), the old paragraphs untouched.
    const Geschichte g = geschichte_aus({{U"Vorwort.", U"Die Frist beträgt zwei Wochen."},
                                         {U"Vorwort.", U"Die Parteien sind sich einig.", U"Die Frist beträgt zwei Wochen."}});
    std::vector<ErwartetesStueck> neu;
    // The order of the two new pieces is left open on purpose, so they are collected first and
    // then looked for in either place.
    for (const Stueck& s : g.stuecke)
        if (!s.unveraendert()) neu.push_back(kurz({s}).front());
    ASSERT_EQ(neu.size(), 2u);
    EXPECT_TRUE(neu[0].text == "¶" || neu[1].text == "¶");
    EXPECT_TRUE(neu[0].text == "Die Parteien sind sich einig." || neu[1].text == "Die Parteien sind sich einig.");
    // Vorwort, the old break, the new break, the new paragraph and the old paragraph: a sixth
    // piece would mean that an old paragraph had been cut up.
    EXPECT_EQ(g.stuecke.size(), 5u);
}

// A version with an empty paragraph list is read from its pfad. This file yields no paragraph, so
// the transition cannot be matched word by word: what stood before is struck in version 2, a
// warning is left, and the history is still returned.
TEST(Fassungsgeschichte, FassungOhneAbsatzWirdAlsGanzesAufgenommen) {
    testing::ScratchDir ordner;
    testing::write_file(ordner / "leer.txt", "\n\n");
    std::vector<Fassung> fassungen(2);
    fassungen[0].absaetze = {U"Ein Absatz."};
    fassungen[1].pfad = ordner / "leer.txt";
    const Geschichte g = geschichte_aufbauen(fassungen);
    ASSERT_EQ(g.warnungen.size(), 1u);
    EXPECT_EQ(g.warnungen[0],
              "Die Zuordnung der Fassung 2 konnte nicht Wort fuer Wort gefuehrt werden; sie ist als Ganzes aufgenommen.");
    EXPECT_EQ(kurz(g.stuecke), (std::vector<ErwartetesStueck>{{"Ein Absatz.", 1, 2}}));
    // With no live piece left the result is one empty paragraph, not an empty list.
    EXPECT_EQ(lebende_absaetze(g.stuecke), (std::vector<std::u32string>{U""}));
    // The number was not set by the test; it is given by position, starting at 1.
    EXPECT_EQ(g.fassungen[1].nummer, 2);
}

TEST(Fassungsgeschichte, MisslungenerUebergangHinterlaesstKeineSpur) {
    // Version 3 (no paragraph) fails after a successful version 2: only version 2's state is
    // struck, nothing of the failed attempt remains, and version 4 is matched against the
    // whole-version pieces again.
    std::vector<Fassung> fassungen(4);
    fassungen[0].absaetze = {U"Alpha beta gamma."};
    fassungen[1].absaetze = {U"Alpha beta delta."};
    testing::ScratchDir ordner;
    testing::write_file(ordner / "leer.txt", "");
    fassungen[2].pfad = ordner / "leer.txt";
    fassungen[3].absaetze = {U"Neu."};
    const Geschichte g = geschichte_aufbauen(fassungen);
    EXPECT_EQ(g.warnungen.size(), 1u);
    // "gamma." was struck in version 2 and keeps that number; only what was still live, "Alpha
    // beta " and "delta.", is struck in version 3. "Neu." then enters with version 4 without a
    // second warning.
    EXPECT_EQ(kurz(g.stuecke), (std::vector<ErwartetesStueck>{
                                   {"Alpha beta ", 1, 3}, {"gamma.", 1, 2}, {"delta.", 2, 3}, {"Neu.", 4, 0}}));
}

TEST(Fassungsgeschichte, VerschiebungAbZwoelfZeichen) {
    struct Fall {
        std::u32string stelle;
        bool verschoben;
    };
    // The two passages lie on either side of the limit: "zwoelf Zeich" has 6 + 1 + 5 = 12
    // characters, "elf Zeichen" has 3 + 1 + 7 = 11.
    for (const Fall& f : {Fall{U"zwoelf Zeich", true}, Fall{U"elf Zeichen", false}}) {
        const std::u32string mitte = U"Die Mitte bleibt hier stehen.";
        const Geschichte g = geschichte_aus({{U"Anfang.", f.stelle, mitte, U"Ende."}, {U"Anfang.", mitte, f.stelle, U"Ende."}});
        int quellen = 0, ziele = 0;
        for (const Stueck& s : g.stuecke) {
            // The comparison with the whole text also requires that the passage was moved as one
            // piece and not split.
            if (s.text != f.stelle) continue;
            quellen += s.aus == 2 && s.aus_art == Art::verschoben;
            ziele += s.ein == 2 && s.ein_art == Art::verschoben;
        }
        EXPECT_EQ(quellen, f.verschoben ? 1 : 0) << u8(f.stelle);
        EXPECT_EQ(ziele, f.verschoben ? 1 : 0) << u8(f.stelle);
    }
}

// A struck piece and an added one of the same version are paired as a move only if the wording
// occurs exactly once on both sides; with two candidates it would be open which one moved where.
TEST(Verschiebungen, NurEinmaligerWortlautAufBeidenSeiten) {
    const auto quelle = [](std::u32string t) { return Stueck{std::move(t), 1, 3, Art::keine, Art::gestrichen, false}; };
    const auto ziel = [](std::u32string t) { return Stueck{std::move(t), 3, 0, Art::eingefuegt, Art::keine, false}; };
    const std::u32string satz = U"Die Haftung ist beschraenkt.";
    struct Fall {
        std::string name;
        std::vector<Stueck> stuecke;
        bool verschoben;
    };
    // White space is folded before comparing, letter case is not. The last two cases concern
    // versions: a piece struck in version 2 is no source for an insertion of version 3, and a
    // target that version 4 has struck again is no longer marked.
    const std::vector<Fall> faelle = {
        {"eine Quelle, ein Ziel", {quelle(satz), ziel(satz)}, true},
        {"Leerraum gefaltet", {quelle(U" Die  Haftung ist\tbeschraenkt."), ziel(satz)}, true},
        {"Gross- und Kleinschreibung zaehlt", {quelle(satz), ziel(U"die Haftung ist beschraenkt.")}, false},
        {"zwei Quellen", {quelle(satz), quelle(satz), ziel(satz)}, false},
        {"zwei Ziele", {quelle(satz), ziel(satz), ziel(satz)}, false},
        {"andere Fassung", {Stueck{satz, 1, 2, Art::keine, Art::gestrichen, false}, ziel(satz)}, false},
        {"Ziel spaeter entfernt", {quelle(satz), Stueck{satz, 3, 4, Art::eingefuegt, Art::gestrichen, false}}, false},
    };
    // Taken by value, because the function marks the pieces in place and the table is const.
    for (Fall f : faelle) {
        _verschiebungen_erkennen(f.stuecke, 3);
        int markiert = 0;
        // A recognised move sets two marks, aus_art on the source and ein_art on the target, so
        // one mark alone would fail the test as well.
        for (const Stueck& s : f.stuecke) markiert += (s.aus_art == Art::verschoben) + (s.ein_art == Art::verschoben);
        EXPECT_EQ(markiert, f.verschoben ? 2 : 0) << f.name;
    }
}

TEST(Fassungsgeschichte, EingefuegtUndEntferntGibtInsdelUndEntfernterUmbruchTrenntWeiter) {
    const Geschichte g = geschichte_aus({{U"Eins.", U"Zwei."},
                                         {U"Eins. Zusatz von zwei.", U"Zwei."},
                                         {U"Eins. Zusatz von zwei.", U"Zwei."},
                                         {U"Eins. Zwei."}});
    // The added words come in with version 2, pass through the unchanged version 3 and are gone in
    // version 4. Such a piece has both numbers set and a first number above 1, which gives the
    // single entry "insdel" in place of one insertion and one deletion.
    const auto reg = verzeichnis(g);
    const auto insdel = std::find_if(reg.begin(), reg.end(), [](const Eintrag& e) { return e.art == "insdel"; });
    ASSERT_NE(insdel, reg.end());
    EXPECT_EQ(u8(insdel->text), "Zusatz von zwei.");
    EXPECT_EQ(std::pair(insdel->ein, insdel->aus), std::pair(2, 4));
    // The break removed by version 4 still divides "Eins." from "Zwei." in two groups.
    EXPECT_EQ(g.absaetze().size(), 2u);
}

TEST(Laeufe, EinfuegungWandertZurAbsatzgrenze) {
    // Old "V¶Die Frist", new "V¶Die Parteien¶Die Frist": the matcher kept the new paragraph's
    // "Die" and reported "Parteien¶Die " as inserted; the run moves back to "Die Parteien¶".
    const std::vector<std::u32string> alt = {U"V", U"\u2029", U"Die", U" ", U"Frist"};
    const std::vector<std::u32string> neu = {U"V", U"\u2029", U"Die", U" ", U"Parteien", U"\u2029", U"Die", U" ", U"Frist"};
    // The run can slide left as long as the token before it equals its last token. Tokens 3 and 2
    // (blank, "Die") equal 7 and 6, so [4, 8) becomes [2, 6). A further step to [1, 5) would also
    // be possible, since tokens 1 and 5 are both breaks, but the run stays at [2, 6).
    const std::vector<Opcode> ops = {{Tag::equal, 0, 4, 0, 4}, {Tag::insert, 4, 4, 4, 8}, {Tag::equal, 4, 5, 8, 9}};
    // A higher class is a better place: 1 for the run as reported, 4 once it ends with the
    // paragraph break, 6 for a run that is nothing but a break.
    EXPECT_EQ(_gueteklasse(neu, 4, 8), 1);
    EXPECT_EQ(_gueteklasse(neu, 2, 6), 4);
    EXPECT_EQ(_gueteklasse(neu, 1, 2), 6);
    // What the run gives up on its right goes to the equal opcode behind it, which grows from old
    // tokens [4, 5) to [2, 5); the one before it shrinks by the same two.
    EXPECT_EQ(_laeufe_ausrichten(ops, alt, neu),
              (std::vector<Opcode>{{Tag::equal, 0, 2, 0, 2}, {Tag::insert, 2, 2, 2, 6}, {Tag::equal, 2, 5, 6, 9}}));
}

TEST(Laeufe, GleichstandBleibtUndVerschiebungOhneNachbarnLegtGleichesAn) {
    // An equal score keeps the starting place.
    const std::vector<std::u32string> t = {U"x", U" ", U"y", U" ", U"y"};
    // The run could slide two places to [1, 3), which again reads blank, "y"; without a gain it
    // must come back unchanged.
    const std::vector<Opcode> gleichstand = {{Tag::equal, 0, 3, 0, 3}, {Tag::insert, 3, 3, 3, 5}};
    EXPECT_EQ(_laeufe_ausrichten(gleichstand, {t.begin(), t.begin() + 3}, t), gleichstand);
    // An insertion at the end that scores better two places to the left: the text moved over
    // gets an equal opcode of its own after the run (there is none to extend), and the emptied
    // one before it goes, so both lists stay covered.
    const std::vector<std::u32string> alt = {U"\u2029", U"x"};
    const std::vector<std::u32string> neu = {U"\u2029", U"x", U"\u2029", U"x"};
    const std::vector<Opcode> am_ende = {{Tag::equal, 0, 2, 0, 2}, {Tag::insert, 2, 2, 2, 4}};
    EXPECT_EQ(_laeufe_ausrichten(am_ende, alt, neu),
              (std::vector<Opcode>{{Tag::insert, 0, 0, 0, 2}, {Tag::equal, 0, 2, 2, 4}}));
    // Where the equal opcode before it holds fewer old tokens than new ones (white space on one
    // side), the run moves no further than the old side allows: one place, which is no better.
    const std::vector<Opcode> ungleich = {{Tag::equal, 0, 1, 0, 2}, {Tag::insert, 1, 1, 2, 4}};
    const std::vector<std::u32string> alt_kurz = {U"x"};
    EXPECT_EQ(_laeufe_ausrichten(ungleich, alt_kurz, neu), ungleich);
}

TEST(Uebergang, AbsatzzeichenImTextIstKeinUmbruch) {
    // A paragraph text holding U+2029 itself must not be mistaken for a paragraph break, neither
    // in the first version's pieces nor in a transition.
    const std::vector<std::u32string> eins = {U"a b", U"c\u2029d"};
    EXPECT_EQ(_tokenreihe(eins), (std::vector<std::u32string>{U"a", U" ", U"b", U"\u2029", U"c", U"\u2029", U"d"}));
    // Here the pieces are still one per token; in a finished history unchanged neighbours appear
    // joined. The break and the character have the same text, and only the umbruch flag, shown as
    // "¶", tells them apart.
    std::vector<Stueck> stuecke = anfangsstuecke(eins);
    EXPECT_EQ(kurz(stuecke), (std::vector<ErwartetesStueck>{{"a", 1, 0}, {" ", 1, 0}, {"b", 1, 0}, {"¶", 1, 0}, {"c", 1, 0}, {"\u2029", 1, 0}, {"d", 1, 0}}));
    // Joined with U+2029 both versions spell the same characters; break and character have merely
    // changed places. Comparing the texts of the tokens alone would find no change, and the
    // paragraphs of version 1 would come back.
    const std::vector<std::u32string> zwei = {U"a b\u2029c", U"d"};
    EXPECT_TRUE(uebergang_einarbeiten(stuecke, zwei, 2));
    EXPECT_EQ(lebende_absaetze(stuecke), zwei);
}

TEST(Reihung, DatierteVorUndatiertenNachDatumUndZeit) {
    testing::ScratchDir ordner;
    // The time is set after writing, since writing would renew it.
    const auto anlegen = [&](const std::string& name, std::chrono::hours alter) {
        testing::write_file(ordner / name, "x");
        fs::last_write_time(ordner / name, fs::file_time_type::clock::now() - alter);
        return ordner / name;
    };
    const auto undatiert_alt = anlegen("Vertrag.docx", std::chrono::hours(24 * 400));
    // The file times contradict the dates in the names: the file dated 2024 is 900 days old, the
    // one dated 2023 one hour. Sorting by file time would swap them, so the name must win.
    const auto d2024 = anlegen("Vertrag 01.03.2024.docx", std::chrono::hours(24 * 900));
    const auto d2023 = anlegen("Vertrag 2023-12-01.docx", std::chrono::hours(1));
    const auto undatiert_neu = anlegen("Entwurf.txt", std::chrono::hours(2));
    const auto kein_dokument = anlegen("Notiz.md", std::chrono::hours(3));
    const auto r = reihung_vorschlagen({undatiert_neu, d2024, kein_dokument, undatiert_alt, d2023, ordner / "fehlt.docx"});
    // Six paths go in and four come out: the .md file and the missing file are dropped without an
    // error. The undated ones follow the dated ones, oldest file time first.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].pfad, d2023);
    EXPECT_EQ(r[1].pfad, d2024);
    EXPECT_EQ(r[2].pfad, undatiert_alt);
    EXPECT_EQ(r[3].pfad, undatiert_neu);
    EXPECT_EQ(std::tuple(r[0].nummer, r[0].datum, r[0].datumsquelle), std::tuple(1, std::string("2023-12-01"), std::string("name")));
    // The day-first date in the name is turned into year-month-day, so 01.03.2024 is the first of
    // March.
    EXPECT_EQ(std::tuple(r[1].nummer, r[1].datum, r[1].datumsquelle), std::tuple(2, std::string("2024-03-01"), std::string("name")));
    EXPECT_EQ(r[3].nummer, 4);
    EXPECT_EQ(r[3].datumsquelle, "datei");
    // The file time depends on the clock, so only the length of the date is fixed here.
    EXPECT_EQ(r[3].datum.size(), 10u);
}

TEST(Fassungsgeschichte, FortschrittWirdGemeldetUndSeinAbbruchErreichtDenAufrufer) {
    std::vector<Fassung> fassungen(3);
    for (auto& f : fassungen) f.absaetze = {U"Gleich."};
    std::vector<int> gemeldet;
    geschichte_aufbauen(fassungen, {}, [&](int n, int anzahl, const std::string&) {
        EXPECT_EQ(anzahl, 3);
        gemeldet.push_back(n);
    });
    // Progress is reported once per transition with the number of the version reached, so nothing
    // comes for version 1.
    EXPECT_EQ(gemeldet, (std::vector<int>{2, 3}));
    // Not derived from std::exception, so the test also fails if a handler along the way turns it
    // into another exception.
    struct Abbruch {};
    EXPECT_THROW(geschichte_aufbauen(fassungen, {}, [](int n, int, const std::string&) {
                     if (n == 3) throw Abbruch{};
                 }),
                 Abbruch);
}

}  // namespace
}  // namespace quarvel::batch
