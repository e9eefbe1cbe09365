/*
 * Checks the limits set on Word and Excel packages, from the verdict on a whole archive through
 * unpacking to reading single parts and parsing their XML. Raw archives, which state names and
 * sizes freely, reach pruefe_paket through urteil, where a refusal becomes its sentence and can be
 * compared in tables of cases. Compressed archives and the corpus also go through entpacken,
 * teil_lesen or teil_strom. A broken limit is expected as PaketAbgewiesen, an unreadable archive
 * as ZipError and malformed XML as XmlError.
 */
#include "quarvel/reading/paketsicherheit.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "tests/support/paketbau.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using namespace quarvel::reading;
using quarvel::testing::echtes_zip;
using quarvel::testing::read_file;
using quarvel::testing::roh_zip;
using quarvel::testing::RohEintrag;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;
namespace qzip = quarvel::zip;
namespace xml = quarvel::xml;

namespace {

constexpr std::uint64_t MiB = 1048576;

// The refusal sentence for a package, or "" when it passes.
std::string urteil(const std::vector<RohEintrag>& eintraege, bool laufwerksregeln = false) {
    try {
        // An entry gives its name, unpacked size and packed size, in that order. Exceptions other
        // than PaketAbgewiesen are let through, so an archive that cannot be read fails the test
        // instead of passing for a refusal.
        pruefe_paket(qzip::Archive::from_bytes(roh_zip(eintraege)), laufwerksregeln);
        return "";
    } catch (const PaketAbgewiesen& e) {
        EXPECT_STREQ(e.kind(), "PaketAbgewiesen");
        return e.what();
    }
}

// Zero sizes and distinct names leave the entry count as the one rule that can refuse these
// packages.
std::vector<RohEintrag> leere_eintraege(int anzahl) {
    std::vector<RohEintrag> eintraege;
    for (int i = 0; i < anzahl; ++i) eintraege.push_back({"t/" + std::to_string(i), 0, 0});
    return eintraege;
}

int elemente_zaehlen(xml::Node knoten) {
    int anzahl = 1;
    for (xml::Node kind : knoten.children()) anzahl += elemente_zaehlen(kind);
    return anzahl;
}

// Existence is tested first because fs::is_empty throws for a missing path.
bool leer_oder_fehlt(const fs::path& ordner) { return !fs::exists(ordner) || fs::is_empty(ordner); }

}  // namespace

TEST(PaketPruefung, EntryCountLimitIsInclusive) {
    EXPECT_EQ(urteil(leere_eintraege(20000)), "");
    EXPECT_EQ(urteil(leere_eintraege(20001)),
              "Das Paket enthaelt 20001 Bestandteile und damit mehr als die zulaessigen 20000.");
}

TEST(PaketPruefung, RefusesEntriesByNameRatioAndTotal) {
    struct Fall {
        std::vector<RohEintrag> eintraege;
        bool laufwerksregeln;
        std::string erwartet;
    };
    // Three entries of about this size make 1536 MiB + 1, reported as 1.5 GB, while two of exactly
    // 512 MiB make 1 GiB and pass. Packed to a two-hundredth they stay under the ratio limit of
    // 250, so the total alone decides.
    const std::uint64_t halb = 512 * MiB + 1;
    // 250 * 5000 bytes from 5000 is exactly 250-fold and passes. A part packed into 4096 bytes
    // passes even at 2560-fold, but one more packed byte brings the ratio rule in: 10485760 / 4097
    // is 2559.4, reported as 2559. Backslashes are turned into slashes before names are judged,
    // and two dots count only as a whole segment, so a/..b/c.. passes.
    const std::vector<Fall> faelle = {
        {{{"word/document.xml", 100, 50}, {"a/..b/c..", 0, 0}, {"./x", 0, 0}}, false, ""},
        {{{"a\\..\\..\\boese.txt", 1, 1}}, false, "Das Paket enthaelt einen unzulaessigen Pfad: a/../../boese.txt"},
        {{{"/etc/cron.d/x", 1, 1}}, false, "Das Paket enthaelt einen unzulaessigen Pfad: /etc/cron.d/x"},
        {{{"\\\\server\\share", 1, 1}}, false, "Das Paket enthaelt einen unzulaessigen Pfad: //server/share"},
        {{{"C:evil.txt", 1, 1}}, true, "Das Paket enthaelt eine Laufwerksangabe: C:evil.txt"},
        {{{"C:evil.txt", 1, 1}}, false, ""},
        {{{"bomb.xml", 10 * MiB, 4096}}, false, ""},
        {{{"bomb.xml", 10 * MiB, 4097}}, false,
         "Der Bestandteil bomb.xml entpackt auf das 2559-fache seiner gepackten Groesse."},
        {{{"genau.xml", 250 * 5000, 5000}}, false, ""},
        {{{"a", halb, halb / 200}, {"b", halb, halb / 200}, {"c", halb - 2, halb / 200}}, false,
         "Das Paket entpackt auf 1.5 GB und ueberschreitet damit die zulaessige Groesse."},
        {{{"a", 512 * MiB, 4 * MiB}, {"b", 512 * MiB, 4 * MiB}}, false, ""},
        // the first broken rule in entry order decides
        {{{"x\\bomb.xml", 10 * MiB, 5000}, {"../weg", 1, 1}}, false,
         "Der Bestandteil x/bomb.xml entpackt auf das 2097-fache seiner gepackten Groesse."},
        // media are carried, not read into memory: their ratio does not count, their size does
        {{{"word/media/weiss.bmp", 200 * MiB, 5000}, {"word/_rels/document.xml.RELS", 10 * MiB, 5000}}, false,
         "Der Bestandteil word/_rels/document.xml.RELS entpackt auf das 2097-fache seiner gepackten Groesse."},
        {{{"word/media/weiss.bmp", 200 * MiB, 5000}}, false, ""},
        {{{"a.png", 600 * MiB, 4 * MiB}, {"b.emf", 600 * MiB, 4 * MiB}}, false,
         "Das Paket entpackt auf 1.2 GB und ueberschreitet damit die zulaessige Groesse."},
    };
    for (const Fall& fall : faelle) EXPECT_EQ(urteil(fall.eintraege, fall.laufwerksregeln), fall.erwartet);
}

TEST(PaketEntpacken, RefusedPackagesLeaveNothingOnDisk) {
    ScratchDir dir;
    echtes_zip(dir / "bombe.docx", {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", std::string(20 * MiB, '\0')}});
    // The harmless ok.txt stands before the escaping path, so a check made entry by entry while
    // writing would leave it behind. From the target directory, two steps up lead to the parent of
    // the scratch directory, where ausbruch.txt is looked for below.
    write_file(dir / "pfad.docx", roh_zip({{"ok.txt", 0, 0}, {"../../ausbruch.txt", 0, 0}}));
    for (const char* name : {"bombe.docx", "pfad.docx"}) {
        const fs::path ziel = dir / (std::string(name) + ".entpackt");
        EXPECT_THROW(entpacken(dir / name, ziel), PaketAbgewiesen) << name;
        EXPECT_TRUE(leer_oder_fehlt(ziel)) << name;
    }
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "ausbruch.txt"));
    write_file(dir / "kein.docx", "PK but not really");
    EXPECT_THROW(entpacken(dir / "kein.docx", dir / "k"), qzip::ZipError);
}

// Media entries keep no ratio of their own, but what a package writes to disk in all is bounded:
// many small entries that each expand a thousandfold are refused before the first byte is
// written, with the sentence naming the entry at which the total passes the budget.
TEST(PaketEntpacken, WhatAPackageWritesToDiskIsBounded) {
    ScratchDir dir;
    std::vector<std::pair<std::string, std::string>> bilder{{"[Content_Types].xml", "<Types/>"}};
    // Forty times 3 MiB is 120 MiB. Together with the 8 bytes of the first entry, bild20 brings
    // the total just over 63 MiB and bild21 just over 66, the first value past 64.
    for (int i = 0; i < 40; ++i) bilder.emplace_back("word/media/bild" + std::to_string(i) + ".bmp", std::string(3 * MiB, '\0'));
    echtes_zip(dir / "bilder.docx", bilder);
    // Keeps the 64 MB floor in force: 250 * 200000 is 50,000,000 bytes, less than 64 MiB. A much
    // larger file would raise the budget and change the sentence expected below.
    ASSERT_LT(fs::file_size(dir / "bilder.docx"), 200000u);
    try {
        entpacken(dir / "bilder.docx", dir / "ziel");
        ADD_FAILURE() << "not refused";
    } catch (const PaketAbgewiesen& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Das Paket entpackt bis zum Bestandteil word/media/bild21.bmp auf 66.0 MB und ueberschreitet damit die "
                  "zulaessigen 64.0 MB (das 250-fache seiner gepackten Groesse, mindestens 64 MB).");
    }
    EXPECT_TRUE(leer_oder_fehlt(dir / "ziel"));
    // Above the floor the budget grows with the packed size: 70 MB from 1 MB packed pass.
    write_file(dir / "gross.docx", roh_zip({{"word/media/a.tif", 35 * MiB, MiB / 2}, {"word/media/b.tif", 35 * MiB, MiB / 2}}));
    // Only ZipError is a pass here. 1 MiB packed allows 250 MiB, so 70 MiB clears the budget, and
    // writing then fails on the raw entries themselves. A normal return and a refusal both count
    // as failures.
    try {
        entpacken(dir / "gross.docx", dir / "ziel2");
        ADD_FAILURE() << "the raw entries cannot be written";
    } catch (const PaketAbgewiesen& e) {
        ADD_FAILURE() << e.what();
    } catch (const qzip::ZipError&) {
    }
}

// The entry word/ has to be taken as a directory; written as a file it would block
// word/document.xml. Backslashes in a name separate directories just as slashes do.
TEST(PaketEntpacken, WritesEveryEntryBelowTheTarget) {
    ScratchDir dir;
    echtes_zip(dir / "p.docx", {{"[Content_Types].xml", "<Types/>"},
                                {"word/", ""},
                                {"word\\media\\bild.png", "PNG"},
                                {"word/document.xml", "<w:document/>"}});
    entpacken(dir / "p.docx", dir / "ziel");
    EXPECT_EQ(read_file(dir / "ziel" / "[Content_Types].xml"), "<Types/>");
    EXPECT_EQ(read_file(dir / "ziel" / "word" / "media" / "bild.png"), "PNG");
    EXPECT_EQ(read_file(dir / "ziel" / "word" / "document.xml"), "<w:document/>");
}

TEST(PaketTeil, PartsReadIntoMemoryKeepTheLimits) {
    ScratchDir dir;
    echtes_zip(dir / "p.xlsx", {{"xl/ok.xml", "<a>1</a>"}, {"xl/bombe.xml", std::string(30 * MiB, ' ')}});
    const auto paket = qzip::Archive::open(dir / "p.xlsx");
    EXPECT_EQ(teil_lesen(paket, "xl/ok.xml"), "<a>1</a>");
    // A missing part gives an empty result, not an exception, so callers must test it before
    // dereferencing. A part over the limits throws.
    EXPECT_FALSE(teil_lesen(paket, "xl/fehlt.xml"));
    EXPECT_THROW(teil_lesen(paket, "xl/bombe.xml"), PaketAbgewiesen);
    EXPECT_THROW(teil_strom(paket, "xl/bombe.xml"), PaketAbgewiesen);
    EXPECT_EQ(xml_aus_text(*teil_lesen(paket, "xl/ok.xml")).root().text(), "1");

    // At a ratio of 100 this part is refused for its size alone. That limit belongs to reading a
    // part into memory: pruefe_paket lets single entries of 512 MiB through.
    const auto gross = qzip::Archive::from_bytes(roh_zip({{"riesig.xml", 300 * MiB, 300 * MiB / 100}}));
    try {
        teil_lesen(gross, "riesig.xml");
        FAIL();
    } catch (const PaketAbgewiesen& e) {
        EXPECT_STREQ(e.what(), "Der Bestandteil riesig.xml entpackt auf 300.0 MB und ueberschreitet damit die zulaessige Groesse.");
    }
}

TEST(PaketXml, ReadsFilesAndStreams) {
    ScratchDir dir;
    write_file(dir / "teil.xml", "<r><k>wert</k></r>");
    EXPECT_EQ(xml_lesen(dir / "teil.xml").root().text(), "wert");
    std::ifstream in(dir / "teil.xml", std::ios::binary);
    EXPECT_EQ(xml_lesen(in).root().text(), "wert");
    EXPECT_THROW(xml_lesen(dir / "fehlt.xml"), xml::XmlError);
    EXPECT_THROW(xml_aus_text("<r><k></r>"), xml::XmlError);
}

// Every real Word and Excel package of the corpus passes the check, and every XML part of it
// parses with the hardened parser (the largest ones also as a stream).
TEST(PaketKorpus, RealPackagesPassAndTheirPartsParse) {
    SEMVORA_REQUIRE_SHARED();
    const std::set<std::string> kein_paket = {"bug53475-password-is-pass.docx", "truncated62886.docx",
                                              "protected_passtika.xlsx"};
    int pakete = 0;
    int teile = 0;
    for (const auto& eintrag : fs::recursive_directory_iterator(*quarvel::testing::corpus_path(""))) {
        const std::string ext = eintrag.path().extension().string();
        if (ext != ".docx" && ext != ".xlsx" && ext != ".xlsm") continue;
        const std::string name = eintrag.path().filename().string();
        if (kein_paket.count(name)) {
            EXPECT_THROW(pruefe_paket(eintrag.path()), qzip::ZipError) << name;
            continue;
        }
        SCOPED_TRACE(eintrag.path().string());
        const auto paket = qzip::Archive::open(eintrag.path());
        EXPECT_NO_THROW(pruefe_paket(paket));
        ++pakete;
        for (const qzip::Entry& e : paket.entries()) {
            if (!e.name.ends_with(".xml") && !e.name.ends_with(".rels")) continue;
            SCOPED_TRACE(e.name);
            const std::string bytes = *teil_lesen(paket, e.name);
            if (bytes.empty()) continue;
            if (name == "xlsx-corrupted.xlsx" && e.name == "_rels/.rels") {  // holds the word CORRUPTED
                EXPECT_THROW(xml_aus_text(bytes), xml::XmlError);
                continue;
            }
            xml::Document doc = xml_aus_text(bytes);
            EXPECT_TRUE(doc.root());
            ++teile;
            // Large parts are read a second time as a stream. The counts can only match if
            // children() yields elements and no text nodes, since elemente_zaehlen counts every
            // node it is given.
            if (e.size > 200000) {
                auto strom = teil_strom(paket, e.name);
                int elemente = 0;
                while (strom->next()) elemente += strom->kind() == xml::StreamReader::Kind::Element;
                EXPECT_EQ(elemente, elemente_zaehlen(doc.root()));
            }
        }
    }
    // The lower bounds keep the test from passing on an empty or half-found corpus, where the loop
    // would check little or nothing.
    EXPECT_GT(pakete, 30);
    EXPECT_GT(teile, 300);
}

// A Word package whose main part declares nested entities (billion laughs) or names an
// external one: the package itself keeps the limits, and its part is refused by the parser or
// read without anything expanded or fetched.
TEST(PaketXml, HostilePartsOfARealPackage) {
    ScratchDir dir;
    std::string lachen = "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY l0 \"lol\">";
    // Each level names the one before it ten times, so l9 stands for 10^9 copies of lol, three
    // billion characters, while the whole part takes less than a kilobyte. The package limits look
    // at stored sizes and so find nothing to refuse.
    for (int i = 1; i <= 9; ++i) {
        lachen += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) lachen += "&l" + std::to_string(i - 1) + ";";
        lachen += "\">";
    }
    lachen += "]><w:document xmlns:w=\"urn:w\"><w:body><w:t>&l9;</w:t></w:body></w:document>";
    write_file(dir / "geheim.txt", "GEHEIMNIS");
    const std::string extern_ = "<!DOCTYPE d [<!ENTITY x SYSTEM \"file://" + (dir / "geheim.txt").string() +
                                "\">]><d><t>&x;</t></d>";
    echtes_zip(dir / "boese.docx", {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", lachen},
                                    {"word/extern.xml", extern_}});
    const auto paket = qzip::Archive::open(dir / "boese.docx");
    EXPECT_NO_THROW(pruefe_paket(paket));
    EXPECT_THROW(xml_aus_text(*teil_lesen(paket, "word/document.xml")), xml::XmlError);
    auto strom = teil_strom(paket, "word/document.xml");
    EXPECT_THROW(while (strom->next()) {}, xml::XmlError);
    const xml::Document doc = xml_aus_text(*teil_lesen(paket, "word/extern.xml"));
    // geheim.txt exists and holds text, so the empty result means that the entity was left out,
    // not that its file was missing.
    EXPECT_EQ(doc.root().text(), "");
}
