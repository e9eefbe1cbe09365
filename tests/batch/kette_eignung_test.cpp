/*
 * Tests whether files are fit to form a version history and whether their order is plausible. One
 * file is judged by datei_pruefen, which gives a verdict, a short reason and a checksum;
 * kette_pruefen applies this to a list and splits it into suitable and rejected files, and
 * begruendung turns a reason into a sentence. The order check then compares the wordings by their
 * shared word sequences and raises a doubt where a file is closer to a distant version than to its
 * neighbour. PDF samples are built in memory, so page counts and characters per page are known
 * exactly.
 */
#include "quarvel/batch/kette_eignung.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarvel/frame/pruefsumme.hpp"
#include "tests/support/pdfbau.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::batch {
namespace {

namespace fs = std::filesystem;

// A PDF whose pages draw the given numbers of characters; a page listed in bildseiten also
// shows one image over 83 % of its area.
std::string pdf_mit(const std::vector<std::size_t>& zeichen, std::size_t bildseiten = 0) {
    // bildseiten is a count: the first that many pages get the image. Font and image are named in
    // the resources of each page, whether or not the page uses them.
    testing::PdfBau bau;
    const int font = bau.objekt("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const int bild = bau.strom("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80");
    for (std::size_t i = 0; i < zeichen.size(); ++i) {
        std::string inhalt;
        // The image covers 560 by 720 units, or 403,200, which is 83 % of a page of 612 by 792
        // (484,704). It is drawn before the text.
        if (i < bildseiten) inhalt += "q 560 0 0 720 26 36 cm /Im1 Do Q\n";
        // A page with 0 characters gets no text operators at all, which makes it a truly empty
        // page.
        if (zeichen[i] > 0) inhalt += "BT /F1 6 Tf 30 700 Td (" + std::string(zeichen[i], 'a') + ") Tj ET\n";
        bau.seite(inhalt, "/Font << /F1 " + std::to_string(font) + " 0 R >> /XObject << /Im1 " + std::to_string(bild) + " 0 R >>");
    }
    return bau.pdf();
}

TEST(DateiPruefen, GruendeNachDateiart) {
    testing::ScratchDir ordner;
    const auto datei = [&](const std::string& name, const std::string& inhalt) {
        testing::write_file(ordner / name, inhalt);
        return ordner / name;
    };
    struct Fall {
        fs::path pfad;
        bool geeignet;
        std::string grund;
        bool mit_pruefsumme;
    };
    // The PDF cases come in pairs around a limit. One page of 50 characters passes, two such pages
    // do not. Of ten pages, three thin ones pass and four do not: their share rises from 30 % to
    // 40 %, while the mean falls from 106 to 98 characters. With images, 5 of 12 pages (0.417)
    // pass and 6 of 14 (0.429) do not. Moving a limit means checking both sides of its pair.
    const std::vector<Fall> faelle = {
        {ordner / "fehlt.docx", false, "fehlt", false},
        {ordner.path(), false, "fehlt", false},
        {fs::path(), false, "fehlt", false},
        {datei("Liste.XLSX", "x"), false, "tabelle", true},
        {datei("Daten.csv", "a;b"), false, "tabelle", true},
        {datei("Makro.docm", "x"), false, "unbekannt", true},
        {datei("Bild.png", "x"), false, "unbekannt", true},
        {datei("Text.txt", "Hallo"), true, "", true},
        // a Word file that cannot be opened (damaged, or encrypted: a compound file) is no text
        {datei("Vertrag.docx", "kein Paket"), false, "unbekannt", true},
        {datei("Geschuetzt.docx", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0')), false,
         "unbekannt", true},
        {datei("kaputt.pdf", "%PDF-1.4 nichts"), false, "unbekannt", true},
        {datei("eine_seite.pdf", pdf_mit({50})), true, "", true},
        {datei("zwei_seiten.pdf", pdf_mit({50, 50})), false, "scan", true},
        {datei("leer.pdf", pdf_mit({0})), false, "scan", true},
        {datei("zehn_seiten_drei_arm.pdf", pdf_mit({130, 130, 130, 130, 130, 130, 130, 50, 50, 50})), true, "", true},
        {datei("zehn_seiten_vier_arm.pdf", pdf_mit({130, 130, 130, 130, 130, 130, 50, 50, 50, 50})), false, "scan", true},
        {datei("fremd.pdf", pdf_mit(std::vector<std::size_t>(12, 130), 12)), false, "fremderkennung", true},
        {datei("fremd_halb.pdf", pdf_mit(std::vector<std::size_t>(14, 130), 6)), false, "fremderkennung", true},
        {datei("fuenf_von_zwoelf.pdf", pdf_mit(std::vector<std::size_t>(12, 130), 5)), true, "", true},
    };
    for (const Fall& f : faelle) {
        const Befund b = datei_pruefen(f.pfad);
        EXPECT_EQ(b.geeignet, f.geeignet) << f.pfad;
        EXPECT_EQ(b.grund, f.grund) << f.pfad;
        // The checksum is independent of the verdict: a rejected file has one too, while a missing
        // file, a directory and an empty path have none.
        EXPECT_EQ(!b.pruefsumme.empty(), f.mit_pruefsumme) << f.pfad;
    }
    const Befund pdf = datei_pruefen(ordner / "zwei_seiten.pdf");
    // Pages and characters are filled in for a rejected PDF as well: 2 pages of 50 characters give
    // 100.
    EXPECT_EQ(pdf.seiten, 2u);
    EXPECT_EQ(pdf.zeichen, 100u);
    std::string erwartet = sha256_hex("Hallo");
    // The checksum is expected in capital letters. The cast to unsigned char is needed because
    // std::toupper is undefined for negative values.
    for (char& c : erwartet) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(pruefsumme(ordner / "Text.txt"), erwartet);
    EXPECT_EQ(pruefsumme(ordner / "fehlt.txt"), "");
}

TEST(KettePruefen, OrdnetNachBefundUndBrauchtZweiGeeignete) {
    testing::ScratchDir ordner;
    testing::write_file(ordner / "a.txt", "A");
    testing::write_file(ordner / "b.xlsx", "B");
    const Eignung eins = kette_pruefen({ordner / "a.txt", ordner / "b.xlsx", ordner / "c.docx"});
    ASSERT_EQ(eins.geeignet.size(), 1u);
    // Rejected files keep the order in which they were given.
    ASSERT_EQ(eins.abgelehnt.size(), 2u);
    EXPECT_EQ(eins.abgelehnt[0].dateiname(), "b.xlsx");
    EXPECT_EQ(eins.abgelehnt[1].grund, "fehlt");
    EXPECT_FALSE(eins.tragfaehig());
    // The same path given twice counts as two suitable files; duplicates are not weeded out here.
    EXPECT_TRUE(kette_pruefen({ordner / "a.txt", ordner / "a.txt"}).tragfaehig());
}

TEST(Begruendung, SatzInDerSpracheUndUnbekannteGruende) {
    Befund b;
    // Only the file name shows up in the sentence, not the directory.
    b.pfad = "/x/Scan 1.pdf";
    b.grund = "scan";
    EXPECT_EQ(begruendung(b), "Scan 1.pdf: eingescannte Vorlage ohne gesetzten Text. Für die Fassungsgeschichte nicht geeignet.");
    EXPECT_EQ(begruendung(b, "en"), "Scan 1.pdf: scanned original without typeset text. Not suitable for the version history.");
    b.grund = "leer";
    EXPECT_EQ(begruendung(b), "Scan 1.pdf: die Datei enthält keinen Text.");
    // An empty or unknown reason falls back to the sentence about the unreadable format, so a new
    // reason needs its own text to be told apart.
    for (const char* grund : {"", "anders"}) {
        b.grund = grund;
        EXPECT_EQ(begruendung(b), "Scan 1.pdf: das Format lässt sich nicht als Text lesen.");
    }
}

TEST(Reihenfolge, AusreisserInDerMitteGibtZweifelAnDenRaendern) {
    const std::string gleich = "Der Mieter zahlt die Miete monatlich im Voraus auf das Konto des Vermieters.";
    const std::string anders = "Ganz andere Worte stehen hier in einer voellig fremden Reihenfolge beisammen.";
    // The wording is put in directly, so the order check has its text without a file on disk.
    const auto befunde = [](std::vector<std::pair<std::string, std::string>> l) {
        std::vector<Befund> out;
        for (auto& [name, text] : l) {
            Befund b;
            b.pfad = name;
            b.text = text;
            out.push_back(b);
        }
        return out;
    };
    auto zwei = befunde({{"a.txt", gleich}, {"b.txt", anders}});
    // With two versions there is no third one that either could be closer to.
    EXPECT_TRUE(reihenfolge_pruefen(zwei).empty());
    auto drei = befunde({{"a.txt", gleich}, {"b.txt", anders}, {"c.txt", gleich}});
    // A doubt names the position counted from 1, the file, and the file it resembles more. The
    // outlier in the middle raises none itself: it is equally unlike both neighbours.
    EXPECT_EQ(reihenfolge_pruefen(drei), (std::vector<Zweifel>{{1, "a.txt", "c.txt"}, {3, "c.txt", "a.txt"}}));
    // A lead below 0.1 is no doubt: the first version is as like the third as the second.
    std::string basis;
    // Each text has 21 words and so 18 sequences of four; only the last one differs. Any two texts
    // share 17 of 19 sequences, about 0.89, and the lead is 0.
    for (int i = 0; i < 20; ++i) basis += "wort" + std::to_string(i) + " ";
    auto knapp = befunde({{"a.txt", basis + "ende"}, {"b.txt", basis + "schluss"}, {"c.txt", basis + "ausgang"}});
    EXPECT_DOUBLE_EQ(_aehnlichkeit(knapp[0].text, knapp[1].text), _aehnlichkeit(knapp[0].text, knapp[2].text));
    EXPECT_TRUE(reihenfolge_pruefen(knapp).empty());
    // Fewer than three wordings take part: no doubt.
    auto stumm = befunde({{"a.txt", gleich}, {"fehlt.txt", ""}, {"c.txt", gleich}});
    EXPECT_TRUE(reihenfolge_pruefen(stumm).empty());
}

TEST(Reihenfolge, LiestDenWortlautUeberDenLeserUndBehaeltIhn) {
    testing::ScratchDir ordner;
    testing::write_file(ordner / "1.txt", "eins zwei drei vier fuenf\nsechs sieben");
    testing::write_file(ordner / "2.txt", "ganz anders");
    testing::write_file(ordner / "3.txt", "eins zwei drei vier fuenf\nsechs sieben");
    std::vector<Befund> befunde;
    for (const char* n : {"1.txt", "2.txt", "3.txt"}) befunde.push_back(datei_pruefen(ordner / n));
    EXPECT_EQ(reihenfolge_pruefen(befunde).size(), 2u);
    // The wording stays in the Befund afterwards, with the line break turned into a blank.
    EXPECT_EQ(befunde[0].text, "eins zwei drei vier fuenf sechs sieben");
}

// The likeness is the number of shared sequences divided by the number of different ones in both
// texts. "a b c d e" and "a b c d f" share "a b c d" and each have one more, which gives 1/3.
TEST(Aehnlichkeit, SchindelnAusVierWoertern) {
    EXPECT_DOUBLE_EQ(_aehnlichkeit("a b c d e", "a b c d e"), 1.0);
    EXPECT_DOUBLE_EQ(_aehnlichkeit("a b c d e", "a b c d f"), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(_aehnlichkeit("a b", "b a"), 1.0);  // fewer than four words: the words themselves
    // Letter case counts: only "b" is shared among "A", "a" and "b".
    EXPECT_DOUBLE_EQ(_aehnlichkeit("A b", "a b"), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(_aehnlichkeit("", "a b"), 0.0);
}

}  // namespace
}  // namespace quarvel::batch
