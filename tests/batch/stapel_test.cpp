/*
 * Checks how the files of two folders are matched as old and new versions, and how one set of
 * files is put into the order of a version chain. The early tests pin the parts that work on a
 * single name: the date in it, its core without noise, and the score of two names. The pairing
 * tests build on these: names are scored first, and files left open may then be matched by their
 * wording. A plain pairing that scores every combination serves as the yardstick for the faster
 * real one. Folders are temporary, and some tests pass paths that need not exist because only the
 * names are scored.
 */
#include "quarvel/batch/stapel.hpp"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::batch {
namespace {

// The first group of digits shaped like a date decides. "2023-13-45 2023-05-12" gives nothing,
// although a valid date follows the impossible one. A two-digit year belongs to this century, so
// 12.05.23 is 2023, while 1999 is refused.
TEST(DatumAusName, JahrZuerstDannTagZuerst) {
    // With the year last, the day comes before the month: "1-2-2024" is the first of February, not
    // the second of January.
    const std::vector<std::pair<std::string, std::optional<Datum>>> faelle = {
        {"Vertrag 2023-12-01.docx", Datum{2023, 12, 1}},
        {"Vertrag20230512.docx", Datum{2023, 5, 12}},
        {"Vertrag 2023_05-12 final.docx", Datum{2023, 5, 12}},
        {"Vertrag 01.03.2024.docx", Datum{2024, 3, 1}},
        {"Vertrag 12.05.23.docx", Datum{2023, 5, 12}},
        {"Vertrag 1-2-2024.pdf", Datum{2024, 2, 1}},
        {"Vertrag 31.02.2024.docx", Datum{2024, 2, 31}},  // the month's length is not checked
        {"Vertrag_12.05.2023.docx", std::nullopt},          // the underscore joins it to the word
        {"Vertrag 2023-13-45 2023-05-12.docx", std::nullopt},
        {"Vertrag 1999-05-12.docx", std::nullopt},
        {"Vertrag 32.01.2024.docx", std::nullopt},
        {"Vertrag v2.docx", std::nullopt},
    };
    for (const auto& [name, datum] : faelle) EXPECT_EQ(_datum_aus_name(name), datum) << name;
}

// The extension decides regardless of case and content, since each file here holds just "x". A
// missing file and a folder give false rather than an error.
TEST(IstDokument, VorhandeneDateiEinerLesbarenArt) {
    testing::ScratchDir ordner;
    for (const char* name : {"a.DOCX", "b.pdf", "c.xlsm", "d.md", "e"}) testing::write_file(ordner / name, "x");
    EXPECT_TRUE(ist_dokument(ordner / "a.DOCX"));
    EXPECT_TRUE(ist_dokument(ordner / "b.pdf"));
    EXPECT_TRUE(ist_dokument(ordner / "c.xlsm"));
    EXPECT_FALSE(ist_dokument(ordner / "d.md"));
    EXPECT_FALSE(ist_dokument(ordner / "e"));
    EXPECT_FALSE(ist_dokument(ordner / "fehlt.docx"));
    EXPECT_FALSE(ist_dokument(ordner.path()));
}

// The core is what remains of a name once dates, version tags and draft words are gone, in lower
// case and with separators turned into single blanks. In "Kaufvertrag V 1.2.3 (2)" the version
// goes but the copy number stays, so the core is "kaufvertrag 2" and differs from that of the
// uncopied file.
TEST(NamensKern, StoerteileFallenWeg) {
    const std::vector<std::pair<std::string, std::u32string>> faelle = {
        {"Vertrag_2023-05-12_v3_final.docx", U"vertrag"},
        {"Vertrag 2024-01-10 Entwurf.docx", U"vertrag"},
        {"GesV2023.docx", U"gesv"},
        {"GesV2026.docx", U"gesv"},
        {"Entwurf final.docx", U"entwurf final"},  // only noise: the cleaned name stays
        {"Kaufvertrag V 1.2.3 (2).docx", U"kaufvertrag 2"},
        {"Mietvertrag 20230512 clean.pdf", U"mietvertrag"},
        {"Gutachten 1.2.24 Müller-Lüdenscheid.docx", U"gutachten müller lüdenscheid"},
        {"Café Satzung.tar.docx", U"caf satzung tar"},  // é separates; only the last extension goes
        {"Revision.docx", U"revision"},             // "rev" only as a whole word
    };
    for (const auto& [name, kern] : faelle) EXPECT_EQ(_kern(name), kern) << name;
}

// Equal cores score exactly 1.0, whatever dates or tags surround them. The second pair of names
// lies between the two floors: too weak to be paired by name, strong enough to be tried by
// wording. Later tests reuse these two names for that reason.
TEST(NamensGuete, GleicheKerneUndSchwacheAehnlichkeit) {
    EXPECT_EQ(_guete("Vertrag_2023-05-12_v3_final.docx", "Vertrag 2024-01-10 Entwurf.docx"), 1.0);
    EXPECT_EQ(_guete("GesV2023.docx", "GesV2026.docx"), 1.0);
    const double g = _guete("Protokoll Sitzung.docx", "Niederschrift Sitzung.docx");
    EXPECT_EQ(std::lround(g * 100), 43) << g;
    EXPECT_LT(g, MINDESTGUETE);
    EXPECT_GE(g, NAMENSGUETE_SCHWACH);
}

namespace {

// Gives n different words, the stem with a running number, so the word count of a file is known
// exactly. Two calls with the same arguments give the same text.
std::string woerter(int n, const std::string& stamm) {
    std::string t;
    // Every ninth word ends a sentence and a line: with the stem "wort", i = 8 gives "wort8." and
    // a line break.
    for (int i = 0; i < n; ++i) t += stamm + std::to_string(i) + (i % 9 == 8 ? ".\n" : " ");
    return t;
}

}  // namespace

TEST(PaareBilden, NameZuerstDannWortlautMitHinweis) {
    testing::ScratchDir d;
    const auto a = d / "alt", n = d / "neu";
    std::filesystem::create_directories(a);
    std::filesystem::create_directories(n);
    const std::string text = woerter(60, "wort");
    // The new version keeps all 60 words and adds four, so the wording is nearly equal while the
    // names score only 0.43. The Vertrag files hold one word each, too few for the wording stage,
    // and so can be paired by name alone.
    testing::write_file(a / "Protokoll Sitzung.txt", text);
    testing::write_file(n / "Niederschrift Sitzung.txt", text + " und noch ein satz");
    testing::write_file(a / "Vertrag 2023-05-12.txt", "a");
    testing::write_file(n / "Vertrag (2).txt", "c");  // core "vertrag 2": a weaker name than the next
    testing::write_file(n / "vertrag final.txt", "b");

    // Pairs come back sorted by the original's name, not by score or stage. That is why the pair
    // found by wording stands first here, "Protokoll" before "Vertrag".
    const Paarung p = paare_bilden(sammle_dokumente(a), sammle_dokumente(n));
    ASSERT_EQ(p.paare.size(), 2u);
    EXPECT_EQ(p.paare[0].alt.filename(), "Protokoll Sitzung.txt");
    EXPECT_EQ(p.paare[0].neu.filename(), "Niederschrift Sitzung.txt");
    EXPECT_GE(p.paare[0].guete, INHALTSGUETE);
    EXPECT_EQ(p.paare[1].neu.filename(), "vertrag final.txt");
    EXPECT_EQ(p.paare[1].guete, 1.0);
    EXPECT_TRUE(p.nur_alt.empty());
    ASSERT_EQ(p.nur_neu.size(), 1u);
    EXPECT_EQ(p.nur_neu[0].filename(), "Vertrag (2).txt");

    // For a pair found by wording, the score in the pair list is the wording score. The name score
    // is kept apart and appears in the hint as a rounded percentage, 0.43 as "(43 %)". A pair
    // found by name has no hint.
    const auto inhalt = zuordnung_nach_inhalt(p.inhaltspaare, p.paare[0].alt, p.paare[0].neu);
    ASSERT_TRUE(inhalt);
    EXPECT_EQ(inhalt->inhalt, p.paare[0].guete);
    const std::string hinweis = zuordnungshinweis(p.inhaltspaare, p.paare[0].alt, p.paare[0].neu, "de");
    EXPECT_NE(hinweis.find("(43 %)"), std::string::npos) << hinweis;
    EXPECT_EQ(zuordnungshinweis(p.inhaltspaare, p.paare[1].alt, p.paare[1].neu, "en"), "");
    // The last argument false switches the wording stage off, so the Protokoll pair must be
    // missing from the result.
    EXPECT_FALSE(paare_bilden(sammle_dokumente(a), sammle_dokumente(n), MINDESTGUETE, false).paare.size() == 2u);
}

// Both files of a case hold identical words, so only the word count or the extension can prevent
// the pair. The .doc case contains plain text with enough words and must still stay open.
TEST(PaareBilden, WortlautNurAbDreissigWortenUndNieFuerDoc) {
    // "Bericht" against "Berichtigung" scores 0.37 by name: open after the first stage, and a
    // candidate of the second.
    const std::vector<std::tuple<std::string, int, bool>> faelle = {
        {"Bericht.txt", 60, true}, {"Bericht.txt", 20, false}, {"Bericht.doc", 60, false}};
    for (const auto& [name, anzahl, gepaart] : faelle) {
        testing::ScratchDir d;
        testing::write_file(d / name, woerter(anzahl, "w"));
        testing::write_file(d / "Berichtigung.txt", woerter(anzahl, "w"));
        const Paarung p = paare_bilden({d / name}, {d / "Berichtigung.txt"});
        EXPECT_EQ(p.paare.size(), gepaart ? 1u : 0u) << name << " " << anzahl;
        EXPECT_EQ(p.inhaltspaare.size(), gepaart ? 1u : 0u) << name << " " << anzahl;
    }
}

// Both new names have the core "satzung" and score 1.0. The better one is listed second, so taking
// the first in the list would fail. A blank sorts before an underscore, which settles the tie. The
// paths do not exist; without the wording stage no file has to be read.
TEST(PaareBilden, GleichstandGehtAnDenKleinerenNamen) {
    const Paarung p = paare_bilden({"x/Satzung.docx"}, {"y/satzung_v2.docx", "y/Satzung final.docx"}, MINDESTGUETE, false);
    ASSERT_EQ(p.paare.size(), 1u);
    EXPECT_EQ(p.paare[0].neu.filename(), "Satzung final.docx");  // "satzung final" < "satzung_v2"
    ASSERT_EQ(p.nur_neu.size(), 1u);
}

using Guete = std::vector<std::vector<double>>;

// Rows are the old files, columns the new ones. The scores do not depend on the floor, so one
// table serves several floors.
Guete guete_aller(const std::vector<std::filesystem::path>& alt, const std::vector<std::filesystem::path>& neu) {
    Guete g(alt.size(), std::vector<double>(neu.size()));
    for (std::size_t i = 0; i < alt.size(); ++i)
        for (std::size_t j = 0; j < neu.size(); ++j) g[i][j] = _guete(alt[i], neu[j]);
    return g;
}

// The first stage as plainly as it can be written: every combination scored, sorted best first
// (ties by the lower-cased names), taken greedily one to one, pairs by the original's name.
Paarung alle_kombinationen(const std::vector<std::filesystem::path>& alt, const std::vector<std::filesystem::path>& neu,
                           double mindestguete, const Guete& guete) {
    // Holds positions in the two lists rather than paths, so that the flags for files still open
    // can be looked up directly.
    struct K {
        std::size_t a, n;
        double g;
    };
    // Only the file name counts, not its folder. It is decoded to code points first, so that
    // umlauts are lowered as letters and not byte by byte.
    const auto klein = [](const std::filesystem::path& p) { return text::lower(text::from_utf8(p.filename().string())); };
    std::vector<K> alle;
    for (std::size_t i = 0; i < alt.size(); ++i)
        for (std::size_t j = 0; j < neu.size(); ++j)
            if (guete[i][j] >= mindestguete) alle.push_back({i, j, guete[i][j]});
    // The best score comes first, then the smaller old name, then the smaller new name. If all
    // three are equal, the stable sort keeps the order of the input lists.
    std::stable_sort(alle.begin(), alle.end(), [&](const K& x, const K& y) {
        if (x.g != y.g) return x.g > y.g;
        return std::make_tuple(klein(alt[x.a]), klein(neu[x.n])) < std::make_tuple(klein(alt[y.a]), klein(neu[y.n]));
    });
    std::vector<bool> a_frei(alt.size(), true), n_frei(neu.size(), true);
    Paarung p;
    // Going from best to worst, a combination counts only while both its files are open. A pair
    // once taken is never given up for a later one, even if that leaves another file without a
    // partner.
    for (const K& k : alle)
        if (a_frei[k.a] && n_frei[k.n]) {
            a_frei[k.a] = n_frei[k.n] = false;
            p.paare.push_back({alt[k.a], neu[k.n], k.g});
        }
    std::stable_sort(p.paare.begin(), p.paare.end(), [&](const Paar& x, const Paar& y) { return klein(x.alt) < klein(y.alt); });
    // Files left over keep their input order; the comparison with the real pairing depends on it.
    for (std::size_t i = 0; i < alt.size(); ++i)
        if (a_frei[i]) p.nur_alt.push_back(alt[i]);
    for (std::size_t j = 0; j < neu.size(); ++j)
        if (n_frei[j]) p.nur_neu.push_back(neu[j]);
    return p;
}

// Compares whole lists, so order counts as well as content. The wording stage is off because the
// yardstick knows names only.
void wie_alle_kombinationen(const std::vector<std::filesystem::path>& alt, const std::vector<std::filesystem::path>& neu,
                            double mindestguete, const Guete& guete, const std::string& fall) {
    const Paarung erwartet = alle_kombinationen(alt, neu, mindestguete, guete);
    const Paarung p = paare_bilden(alt, neu, mindestguete, false);
    EXPECT_EQ(p.paare, erwartet.paare) << fall << " " << mindestguete;
    EXPECT_EQ(p.nur_alt, erwartet.nur_alt) << fall << " " << mindestguete;
    EXPECT_EQ(p.nur_neu, erwartet.nur_neu) << fall << " " << mindestguete;
}

// Taking equal cores first through a map gives the pairs of scoring every combination: checked
// against that, with several files of one core on both sides and names alike without equal cores.
TEST(PaareBilden, GleicheKerneVorwegWieBeiJederKombination) {
    const char* const woerter[] = {"Vertrag", "Anlage", "Protokoll", "Satzung", "Mietvertrag"};
    const char* const zusaetze[] = {" 2023-05-12", "_v2", " final", " (2)", " Entwurf", " neu", "", " Teil 2"};
    std::vector<std::filesystem::path> alt, neu;
    for (int i = 0; i < 60; ++i) {
        const std::string kern = std::string(woerter[i % 5]) + " " + woerter[(i / 5) % 5] + " " + std::to_string(i % 7);
        alt.push_back(std::filesystem::path("/a") / (kern + zusaetze[i % 8] + ".docx"));
        // The ending of the new name is always another than that of the old one, since i and 3i +
        // 1 never agree modulo 8. For i = 0 the old name ends in " 2023-05-12" and the new one in
        // "_v2".
        neu.push_back(std::filesystem::path("/n") / (kern + zusaetze[(i * 3 + 1) % 8] + ".pdf"));
    }
    const Paarung erwartet = alle_kombinationen(alt, neu, MINDESTGUETE, guete_aller(alt, neu));
    const Paarung p = paare_bilden(alt, neu, MINDESTGUETE, false);
    // As sets, the pairs are compared without their order or scores. The lower bound on their
    // number keeps two nearly empty results from passing as agreement.
    std::set<std::pair<std::filesystem::path, std::filesystem::path>> gefunden, soll;
    for (const Paar& q : p.paare) gefunden.insert({q.alt, q.neu});
    for (const Paar& q : erwartet.paare) soll.insert({q.alt, q.neu});
    EXPECT_EQ(gefunden, soll);
    EXPECT_GT(soll.size(), 30u);
}

// Only the combinations that may reach the least score are scored; the pairs, their scores and
// order and the files left open stay those of scoring every combination. Small sets put the bound
// at its edge (a core that is just the other's words scores 0.80 against "Bescheid Vertrag 6"),
// a random folder of a few hundred names does the rest, at the floors of both stages and others.
TEST(PaareBilden, NurAussichtsreicheKombinationenGleicheErgebnisse) {
    using Liste = std::vector<std::filesystem::path>;
    const std::vector<std::tuple<std::string, Liste, Liste>> faelle = {
        {"Teilkern", {"/a/Bescheid Vertrag 6.docx", "/a/Bescheid Vertrag 7 (2).docx"},
         {"/n/Bescheid Vertrag.docx", "/n/Bescheid Vertrag 8.docx", "/n/Vertrag Bescheid 7.docx"}},
        {"Zeichen", {"/a/Mietvertrag.docx", "/a/Aaaa bbbb.docx", "/a/ee.docx"},
         {"/n/Mietverträge.docx", "/n/Mietvertraege.docx", "/n/bbbb aaaa.docx", "/n/eee.docx"}},
        {"Leer und gleich", {"/a/2023-05-12.docx", "/a/final.pdf", "/a/Satzung.docx", "/a/SATZUNG v2.docx"},
         {"/n/2024-01-10.docx", "/n/Satzung neu.docx", "/n/satzung.pdf", "/n/Entwurf.docx"}},
        {"Viele Woerter", {"/a/Vertrag ueber die Lieferung von Waren an die Firma Mueller und Soehne in Berlin.docx"},
         {"/n/Vertrag ueber die Lieferung von Waren an die Firma Mueller und Soehne.docx", "/n/Vertrag.docx"}},
    };
    for (const auto& [fall, alt, neu] : faelle) {
        const Guete guete = guete_aller(alt, neu);
        // The outer floors are deliberate: 0.0 is the least selective, and at 1.2 not even equal
        // cores, which score 1.0, may be paired.
        for (double mindestguete : {MINDESTGUETE, NAMENSGUETE_SCHWACH, 0.8, 0.0, 1.0, 1.2})
            wie_alle_kombinationen(alt, neu, mindestguete, guete, fall);
    }

    // Names as people vary them: common words, numbers, dates, version tags, copies, umlauts,
    // dropped or doubled letters, swapped words and case.
    const char* const woerter[] = {"Vertrag", "Anlage", "Protokoll", "Gutachten", "Satzung", "Vollmacht", "Mietvertrag",
                                   "Nachtrag", "Müller", "Schreiben", "Klage", "Beschluss", "Straße", "Kündigung"};
    const char* const zusaetze[] = {"", " 2023-05-12", "_v2", " final", " (2)", " Entwurf", " 01.03.2024", " clean"};
    // A fixed start value makes the names repeatable, so a failure can be reproduced by running
    // the test again.
    std::uint32_t zustand = 12345;
    // Gives a number from 0 to n - 1; n must not be 0. The multiplication wraps around, which is
    // defined for unsigned types. The low eight bits are dropped because they repeat after short
    // periods in a generator of this kind.
    const auto zufall = [&](std::uint32_t n) {
        zustand = zustand * 1664525u + 1013904223u;
        return (zustand >> 8) % n;
    };
    // Four of the six draws change the name and two leave it as it is. The ending is added
    // afterwards, so dates and version tags are never damaged themselves.
    const auto abwandeln = [&](std::string kern) {
        switch (zufall(6)) {
            // The + 1 spares the first character. Positions count bytes, so an umlaut, two bytes
            // long, may lose one half.
            case 0: if (kern.size() > 3) kern.erase(zufall(static_cast<std::uint32_t>(kern.size() - 1)) + 1, 1); break;
            case 1: kern.insert(zufall(static_cast<std::uint32_t>(kern.size())), 1, kern[zufall(static_cast<std::uint32_t>(kern.size()))]); break;
            case 2: kern = "Kopie " + kern; break;
            // The cast to unsigned char is needed because toupper is undefined for negative
            // values, which the bytes of an umlaut can be where char is signed.
            case 3: for (char& c : kern) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c))); break;
            default: break;
        }
        return kern + zusaetze[zufall(8)];
    };
    Liste alt, neu;
    // About half the passes add an old file, and each adds one new file. Three times in four the
    // new name is varied from the same words as the old, otherwise it is a single word drawn
    // afresh. The running number as folder keeps paths distinct when a file name recurs.
    for (int i = 0; i < 200; ++i) {
        std::string kern = std::string(woerter[zufall(14)]) + " " + woerter[zufall(14)];
        if (zufall(2)) kern += " " + std::to_string(zufall(40));
        if (zufall(2)) alt.push_back("/a/" + std::to_string(i) + "/" + abwandeln(kern) + ".docx");
        if (zufall(4)) neu.push_back("/n/" + std::to_string(i) + "/" + abwandeln(kern) + ".pdf");
        else neu.push_back("/n/" + std::to_string(i) + "/" + abwandeln(std::string(woerter[zufall(14)])) + ".pdf");
    }
    const Guete guete = guete_aller(alt, neu);
    for (double mindestguete : {MINDESTGUETE, NAMENSGUETE_SCHWACH, 0.7})
        wie_alle_kombinationen(alt, neu, mindestguete, guete, "zufaellig");
    // Makes sure the random names really produce pairs; otherwise the comparisons above could
    // agree on next to nothing.
    EXPECT_GT(alle_kombinationen(alt, neu, MINDESTGUETE, guete).paare.size(), 60u);
}

// Upper case sorts before lower case, as in the code points. The program's own overviews are left
// out as workbooks in any case of letters, but a .csv of the same name stays. Subfolders are not
// entered, and a missing folder gives an empty list.
TEST(SammleDokumente, CodepunktFolgeOhneSperrdateienUndEigeneUebersichten) {
    testing::ScratchDir d;
    // Needs a file system that tells upper from lower case; elsewhere "A.docx" and "a.docx" would
    // be one file and the expected list too long.
    for (const char* name : {"b.docx", "A.docx", "a.docx", "B.docx", "~$vertrag.docx", "Semvora Stapelvergleich.xlsx",
                             "semvora versionskette 2.xlsx", "Semvora Stapelvergleich.csv", "notiz.md"})
        testing::write_file(d / name, "x");
    std::filesystem::create_directories(d / "unter");
    testing::write_file(d / "unter" / "c.docx", "x");
    std::vector<std::string> namen;
    for (const auto& p : sammle_dokumente(d.path())) namen.push_back(p.filename().string());
    EXPECT_EQ(namen, (std::vector<std::string>{"A.docx", "B.docx", "Semvora Stapelvergleich.csv", "a.docx", "b.docx"}));
    EXPECT_TRUE(sammle_dokumente(d / "fehlt").empty());
}

TEST(KetteOrdnen, DatumImNamenVorAenderungszeit) {
    testing::ScratchDir d;
    for (const char* name : {"Vertrag.docx", "Vertrag 01.03.2024.docx", "Vertrag 2023-12-01.docx", "Anlage.docx", "x.md"})
        testing::write_file(d / name, "x");
    const auto jetzt = std::filesystem::last_write_time(d / "Vertrag.docx");
    // The times are set by hand because files written in quick succession may carry the same time
    // or differ by too little to order them.
    std::filesystem::last_write_time(d / "Vertrag.docx", jetzt - std::chrono::hours(24));
    std::filesystem::last_write_time(d / "Vertrag 01.03.2024.docx", jetzt - std::chrono::hours(48));
    std::vector<std::string> namen;
    for (const auto& p : kette_ordnen({d / "Anlage.docx", d / "Vertrag.docx", d / "Vertrag 01.03.2024.docx",
                                       d / "fehlt.docx", d / "x.md", d / "Vertrag 2023-12-01.docx"}))
        namen.push_back(p.filename().string());
    EXPECT_EQ(namen, (std::vector<std::string>{"Vertrag 2023-12-01.docx", "Vertrag 01.03.2024.docx", "Vertrag.docx",
                                               "Anlage.docx"}));
}

}  // namespace
}  // namespace quarvel::batch

namespace quarvel::batch {
namespace {

// Two versions of real files under weakly alike names: only their wording can pair them, so
// the light reader of each kind must find the words in the order a person reads them.
TEST(PaareBilden, KorpusfassungenFindenSichUeberDenWortlaut) {
    const std::vector<std::pair<std::string, std::string>> faelle = {
        {"pairs/docx-docx4j-contributor-agreement-2013-vs-2018", ".docx"},
        {"pairs/pdf-docx4j-getting-started-8.0-vs-8.2", ".pdf"},
        {"pairs/rtf-pandoc-writer-2007-content-added", ".rtf"},
        {"pairs/txt-lgpl-2.0-vs-2.1", ".txt"},
        {"pairs/xlsx-poi-dateformat-rows-appended", ".xlsx"},
    };
    for (const auto& [ordner, endung] : faelle) {
        const auto a = testing::corpus_path(ordner + "/a" + endung);
        const auto b = testing::corpus_path(ordner + "/b" + endung);
        // Leaves the whole test, not just this case, as soon as one corpus file is absent.
        if (!a || !b) GTEST_SKIP() << "corpus not available";
        testing::ScratchDir d;
        // The copies take the two names that score 0.43, so the name stage leaves them open and
        // the wording has to decide.
        std::filesystem::copy_file(*a, d / ("Protokoll Sitzung" + endung));
        std::filesystem::copy_file(*b, d / ("Niederschrift Sitzung" + endung));
        // Checked separately so that a reader finding too few words can be told from a comparison
        // that fails to match them.
        EXPECT_GE(_wortfolge(d / ("Protokoll Sitzung" + endung)).size(), _INHALT_MINDESTWORTE) << ordner;
        const Paarung p = paare_bilden({d / ("Protokoll Sitzung" + endung)}, {d / ("Niederschrift Sitzung" + endung)});
        EXPECT_EQ(p.inhaltspaare.size(), 1u) << ordner;
    }
}

}  // namespace
}  // namespace quarvel::batch
