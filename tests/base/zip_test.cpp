#include "quarvel/base/zip.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/zip_lage.hpp"
#include "quarvel/base/zip_umschreiben.hpp"
#include "tests/support/paketbau.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using quarvel::testing::echtes_zip;
using quarvel::testing::read_file;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;
using quarvel::zip::Archive;
using quarvel::zip::safe_relative_path;
using quarvel::zip::ZipError;

TEST(ZipNames, OnlyNamesBelowTheTargetBecomePaths) {
    struct Case {
        const char* name;
        const char* expected;  // nullptr: refused
    };
    const Case cases[] = {
        {"word/document.xml", "word/document.xml"},
        {"word\\media\\image1.png", "word/media/image1.png"},
        {"./a//b.xml", "a/b.xml"},
        {"a/..b/c..", "a/..b/c.."},
        {"/etc/passwd", nullptr},
        {"\\\\server\\share\\x", nullptr},
        {"a/../../x", nullptr},
        {"a\\..\\..\\x", nullptr},
        {"..", nullptr},
        {"", nullptr},
        {"./", nullptr},
#ifndef _WIN32
        {"C:x", "C:x"},
#else
        {"C:x", nullptr},
        {"a/b.txt:stream", nullptr},
#endif
    };
    for (const Case& c : cases) {
        auto path = safe_relative_path(c.name);
        if (c.expected) {
            ASSERT_TRUE(path) << c.name;
            EXPECT_EQ(path->generic_string(), c.expected) << c.name;
            EXPECT_TRUE(path->is_relative()) << c.name;
        } else {
            EXPECT_FALSE(path) << c.name << " -> " << path->generic_string();
        }
    }
}

TEST(ZipArchive, ReadsEntriesInDirectoryOrderFromFileAndMemory) {
    ScratchDir dir;
    const std::string big(100000, 'x');
    echtes_zip(dir / "p.zip", {{"[Content_Types].xml", "<Types/>"}, {"word/", ""}, {"word/document.xml", big}});
    for (const Archive& paket : {Archive::open(dir / "p.zip"), Archive::from_bytes(read_file(dir / "p.zip"))}) {
        ASSERT_EQ(paket.entries().size(), 3u);
        EXPECT_EQ(paket.entries()[0].name, "[Content_Types].xml");
        EXPECT_TRUE(paket.entries()[1].is_directory());
        const auto* doc = paket.find("word/document.xml");
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->size, big.size());
        EXPECT_LT(doc->compressed_size, 1000u);
        EXPECT_EQ(paket.read(*doc, big.size()), big);
        EXPECT_THROW(paket.read(*doc, big.size() - 1), ZipError);  // refused before reading
        EXPECT_EQ(paket.find("word/Document.xml"), nullptr);
    }
}

TEST(ZipArchive, DamagedPackagesAndContentFailWithZipError) {
    ScratchDir dir;
    echtes_zip(dir / "p.zip", {{"a.txt", std::string(5000, 'a')}, {"b.txt", "inhalt des zweiten"}}, true);
    const std::string bytes = read_file(dir / "p.zip");

    write_file(dir / "cut.zip", bytes.substr(0, bytes.size() / 2));
    EXPECT_THROW(Archive::open(dir / "cut.zip"), ZipError);
    EXPECT_THROW(Archive::open(dir / "missing.zip"), ZipError);
    EXPECT_THROW(Archive::from_bytes("plain text, no package"), ZipError);

    // One changed byte of stored content: the checksum no longer matches.
    std::string changed = bytes;
    const auto at = changed.find("inhalt des zweiten");
    ASSERT_NE(at, std::string::npos);
    changed[at] = 'X';
    const Archive paket = Archive::from_bytes(changed);
    const auto& b = *paket.find("b.txt");
    EXPECT_THROW(paket.read(b, 1000), ZipError);
    EXPECT_THROW(paket.extract_to(b, dir / "b.txt"), ZipError);
    EXPECT_FALSE(fs::exists(dir / "b.txt"));
    EXPECT_EQ(paket.read(*paket.find("a.txt"), 5000), std::string(5000, 'a'));

    // Two entries of one name: one program would show the first, another the last.
    echtes_zip(dir / "zwei.zip", {{"word/document.xml", "<a/>"}, {"word/documenX.xml", "<b/>"}});
    std::string zwei = read_file(dir / "zwei.zip");
    for (std::size_t pos; (pos = zwei.find("documenX")) != std::string::npos;) zwei.replace(pos, 8, "document");
    EXPECT_THROW(Archive::from_bytes(zwei), ZipError);
    const Archive gezeigt = Archive::from_bytes(zwei, quarvel::zip::DuplicateNames::Allow);
    EXPECT_EQ(gezeigt.read(*gezeigt.find("word/document.xml"), 100), "<a/>");

    // A directory that claims more than the entry holds.
    const Archive luegt = Archive::from_bytes(quarvel::testing::roh_zip({{"gross.xml", 200u << 20, 0}}));
    EXPECT_THROW(luegt.read(luegt.entries()[0], 256u << 20), ZipError);
}

TEST(ZipArchive, StreamDeliversExactlyTheDeclaredBytes) {
    ScratchDir dir;
    std::string content;
    for (int i = 0; i < 20000; ++i) content += std::to_string(i) + ",";
    echtes_zip(dir / "p.zip", {{"teil.xml", content}});
    const Archive paket = Archive::open(dir / "p.zip");
    auto stream = paket.stream(paket.entries()[0]);
    std::string got;
    char buffer[7];
    for (std::size_t n; (n = stream.read(buffer, sizeof buffer)) > 0;) got.append(buffer, n);
    EXPECT_EQ(got, content);
    paket.extract_to(paket.entries()[0], dir / "out.xml");
    EXPECT_EQ(read_file(dir / "out.xml"), content);
}

// The package rewritten in memory is, byte for byte, the one the file rewrite writes: entries
// kept as stored, the changed one in its place with its time and method, removed ones gone,
// new ones appended. An entry to change that the package lacks fails either way. New entries take
// the time of writing, kept in two-second steps: two writes on either side of a step differ in
// those bytes alone, so the pair is written again when that happens.
TEST(ZipUmschreiben, InMemoryGivesTheBytesOfTheFileRewrite) {
    ScratchDir dir;
    std::string gross;
    for (int i = 0; i < 5000; ++i) gross += "<w:p>" + std::to_string(i) + "</w:p>";
    echtes_zip(dir / "p.zip", {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", gross},
                               {"word/alt.xml", "<a/>"}, {"word/media/bild.png", std::string(3000, '\x07')}});
    quarvel::zip::Aenderungen a;
    a.ersetzt["word/document.xml"] = gross + "<w:p>neu</w:p>";
    a.entfernt.insert("word/alt.xml");
    a.neu.emplace_back("customXml/item1.xml", "<x/>");
    std::string im_speicher;
    for (int versuch = 0; versuch < 3; ++versuch) {
        quarvel::zip::umschreiben(dir / "p.zip", dir / "q.zip", a);
        im_speicher = quarvel::zip::umschreiben(read_file(dir / "p.zip"), a);
        if (im_speicher == read_file(dir / "q.zip")) break;
    }
    EXPECT_EQ(im_speicher, read_file(dir / "q.zip"));
    const Archive paket = Archive::from_bytes(im_speicher);
    ASSERT_EQ(paket.entries().size(), 4u);
    EXPECT_EQ(paket.read(paket.entries()[1], 1u << 20), a.ersetzt["word/document.xml"]);
    EXPECT_EQ(paket.entries()[3].name, "customXml/item1.xml");

    quarvel::zip::Aenderungen fehlt;
    fehlt.ersetzt["word/fehlt.xml"] = "<a/>";
    EXPECT_THROW(quarvel::zip::umschreiben(read_file(dir / "p.zip"), fehlt), ZipError);
    EXPECT_THROW(quarvel::zip::umschreiben(std::string_view("kein Paket"), a), ZipError);
}

// A changed entry is deflated at the level of a new one, although it keeps its method.
TEST(ZipUmschreiben, ChangedEntriesAreDeflatedAsNewOnes) {
    ScratchDir dir;
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "<w:t>" + std::to_string(i * 7919 % 10007) + (i % 3 ? " und " : " oder ") + "</w:t>";
    echtes_zip(dir / "p.zip", {{"word/document.xml", "<alt/>"}});
    quarvel::zip::Aenderungen a;
    a.ersetzt["word/document.xml"] = text;
    a.neu.emplace_back("word/kopie.xml", text);
    const Archive paket = Archive::from_bytes(quarvel::zip::umschreiben(read_file(dir / "p.zip"), a));
    ASSERT_EQ(paket.entries().size(), 2u);
    EXPECT_LT(paket.entries()[0].compressed_size, text.size() / 2);
    EXPECT_EQ(paket.entries()[0].compressed_size, paket.entries()[1].compressed_size);
    EXPECT_EQ(paket.read(paket.entries()[0], text.size()), text);
}

// The records of one entry in a package's bytes, as the central directory places them; only the
// plain form (end record closing the file, no 64-bit fields) is placed.
TEST(ZipLage, PlacesTheEntrysRecordsAndNothingInAnotherForm) {
    ScratchDir dir;
    echtes_zip(dir / "p.zip", {{"a.xml", "<a/>"}, {"b.txt", "Bee"}}, true);
    const std::string b = read_file(dir / "p.zip");
    const auto l = quarvel::zip::lage(b, "b.txt");
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(b.substr(l->daten, l->gepackt), "Bee");
    EXPECT_EQ(l->methode, 0);
    EXPECT_EQ(l->entpackt, 3u);
    EXPECT_EQ(l->lokal_entpackt, 3u);
    EXPECT_EQ(l->crc, l->lokal_crc);
    EXPECT_EQ(b.compare(l->lokal, 4, "PK\x03\x04"), 0);
    EXPECT_EQ(b.compare(l->zentral, 4, "PK\x01\x02"), 0);
    EXPECT_EQ(b.compare(l->ende, 4, "PK\x05\x06"), 0);
    EXPECT_EQ(l->ende + 22, b.size());
    EXPECT_LT(l->daten + l->gepackt, l->verzeichnis + 1);
    EXPECT_FALSE(quarvel::zip::lage(b, "c.txt"));
    EXPECT_FALSE(quarvel::zip::lage(b + "x", "b.txt"));
    EXPECT_FALSE(quarvel::zip::lage(b.substr(0, b.size() - 1), "b.txt"));
    EXPECT_FALSE(quarvel::zip::lage("", "b.txt"));
    std::string zip64 = b;
    zip64.replace(l->ende + 16, 4, "\xFF\xFF\xFF\xFF");
    EXPECT_FALSE(quarvel::zip::lage(zip64, "b.txt"));
    // A local header that names another entry is not this entry's.
    std::string fremd = b;
    fremd[l->lokal + 30] = 'c';
    EXPECT_FALSE(quarvel::zip::lage(fremd, "b.txt"));
}

// Local headers that contradict the central directory, and bytes after the end record, make a
// package that is refused when it is opened.
TEST(ZipArchive, LocalHeadersThatContradictTheDirectoryAreRefused) {
    ScratchDir dir;
    echtes_zip(dir / "p.zip", {{"a.xml", "<a/>"}, {"b.txt", "Bee"}});
    const std::string b = read_file(dir / "p.zip");
    EXPECT_NO_THROW(Archive::from_bytes(b));
    const auto l = quarvel::zip::lage(b, "b.txt");
    ASSERT_TRUE(l.has_value());
    // CRC-32, compressed and uncompressed size, method, time and a name byte of the local header.
    for (const std::uint64_t stelle : {l->lokal + 14, l->lokal + 18, l->lokal + 22, l->lokal + 8, l->lokal + 10, l->lokal + 30}) {
        std::string falsch = b;
        falsch[stelle] ^= 1;
        EXPECT_THROW(Archive::from_bytes(falsch), ZipError) << stelle;
        write_file(dir / "f.zip", falsch);
        EXPECT_THROW(Archive::open(dir / "f.zip"), ZipError) << stelle;
    }
    EXPECT_THROW(Archive::from_bytes(b + "x"), ZipError);
}
