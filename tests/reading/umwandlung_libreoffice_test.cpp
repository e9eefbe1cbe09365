// The conversion of old formats with the real LibreOffice over the corpus: every DOC and RTF file
// converts (or is refused with the reader's sentence) and reads, and a DOC with tracked changes
// keeps them, as LibreOffice itself reads the DOC file.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "quarvel/base/pfad.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/base/xml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/docx.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/reading/umwandlung.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

using namespace quarvel;
using namespace quarvel::reading;
namespace fs = std::filesystem;
namespace qt = quarvel::testing;

namespace {

bool libreoffice_da() { return find_soffice().has_value(); }

TEST(UmwandlungLibreOffice, EveryDocAndRtfOfTheCorpusConvertsOrIsRefusedAndReads) {
    SEMVORA_REQUIRE_SHARED();
    if (!libreoffice_da()) GTEST_SKIP() << "LibreOffice not installed; skipped";
    qt::ScratchDir dir;
    qt::LogOrdner log(dir.path());
    qt::TempWurzel wurzel(dir / "tmp");
    konvertierungsspeicher_leeren();
    std::vector<fs::path> dateien;
    for (const auto& e : fs::recursive_directory_iterator(*qt::shared_dir() / "corpus"))
        if (kleine_endung(e.path()) == ".doc" || kleine_endung(e.path()) == ".rtf") dateien.push_back(e.path());
    std::sort(dateien.begin(), dateien.end());
    ASSERT_GE(dateien.size(), 20u);

    // Different files convert side by side.
    std::atomic<std::size_t> naechste{0};
    std::mutex m;
    std::set<std::string> abgewiesen;
    std::vector<std::string> fehler;
    auto arbeiten = [&] {
        for (std::size_t i = naechste++; i < dateien.size(); i = naechste++) {
            const fs::path& p = dateien[i];
            const std::string name = p.filename().string();
            try {
                const Umwandlung u = konvertiert_nach_docx_mit_weg(p);
                if (!u.kopie) {
                    try {
                        extract(p);
                        std::lock_guard l(m);
                        fehler.push_back(name + ": read without a working copy");
                    } catch (const UmwandlungFehlgeschlagen& e) {
                        std::lock_guard l(m);
                        abgewiesen.insert(name);
                        if (kleine_endung(p) == ".doc" && e.what() != tr("umwandlung_misslungen", "de", {{"f", name}}))
                            fehler.push_back(name + ": " + e.what());
                    }
                    continue;
                }
                const ExtractedDocument doc = kleine_endung(p) == ".doc" ? extract(p) : extract_docx(*u.kopie);
                std::lock_guard l(m);
                if (u.weg != "soffice") fehler.push_back(name + ": way " + u.weg);
                if (doc.word_count() == 0) fehler.push_back(name + ": no words");
                if (kleine_endung(p) == ".doc" &&
                    (doc.source_path != p || doc.source_format != "DOC (ueber LibreOffice konvertiert)"))
                    fehler.push_back(name + ": " + doc.source_format);
            } catch (const std::exception& e) {
                std::lock_guard l(m);
                fehler.push_back(name + ": " + e.what());
            }
        }
    };
    std::vector<std::thread> arbeiter;
    for (int i = 0; i < 3; ++i) arbeiter.emplace_back(arbeiten);
    for (auto& t : arbeiter) t.join();
    EXPECT_EQ(fehler, std::vector<std::string>{});
    // Only the encrypted DOC is refused: LibreOffice cannot open it without its password, and the
    // sentence says that its conversion failed.
    EXPECT_EQ(abgewiesen, std::set<std::string>{"password_password_cryptoapi.doc"});
    konvertierungsspeicher_leeren();
}

// LibreOffice cannot serve as the independent reader here: accepting or rejecting the changes of
// this document brings it down. The corpus describes the file as carrying revision marks by
// several authors; the working copy must carry them so that both versions can be read.
TEST(UmwandlungLibreOffice, ADocWithTrackedChangesKeepsThem) {
    SEMVORA_REQUIRE_SHARED();
    if (!libreoffice_da()) GTEST_SKIP() << "LibreOffice not installed; skipped";
    qt::ScratchDir dir;
    qt::LogOrdner log(dir.path());
    qt::TempWurzel wurzel(dir / "tmp");
    const fs::path doc = *qt::corpus_path("single/doc/MarkAuthorsTable.doc");
    EXPECT_TRUE(has_tracked_changes(doc));
    const std::optional<fs::path> kopie = konvertiert_nach_docx(doc);
    ASSERT_TRUE(kopie);
    const zip::Archive paket = zip::Archive::open(*kopie);
    const xml::Document teil = xml::parse(paket.read(*paket.find("word/document.xml"), 1 << 26));
    std::set<std::string> autoren;
    for (const char* art : {"ins", "del"})
        for (const xml::Node& n : teil.root().descendants(wml::W, art)) autoren.insert(wml::attr(n, "author").value_or(""));
    EXPECT_GE(autoren.size(), 2u);

    const ExtractedDocument endfassung = extract(doc, {.revision_mode = "final"});
    const ExtractedDocument urfassung = extract(doc, {.revision_mode = "original"});
    EXPECT_TRUE(endfassung.has_revisions);
    // taking them as accepted is said of the DOC file, not of its working copy
    ASSERT_EQ(endfassung.warnings.size(), 1u);
    EXPECT_EQ(endfassung.warnings[0].rfind("Die Datei MarkAuthorsTable.doc enthielt nachverfolgte Änderungen", 0), 0u)
        << endfassung.warnings[0];
    EXPECT_TRUE(urfassung.warnings.empty());
    // the deleted wording is part of the original only, the inserted one of the final version only
    std::string geloescht, eingefuegt;
    for (const xml::Node& t : teil.root().descendants(wml::W, "delText")) geloescht += t.text();
    for (const xml::Node& ins : teil.root().descendants(wml::W, "ins"))
        for (const xml::Node& t : ins.descendants(wml::W, "t")) eingefuegt += t.text();
    auto zusammen = [](const ExtractedDocument& d) {
        std::string alles;
        for (const auto& p : d.paragraphs) alles += text::to_utf8(p) + "\n";
        return alles;
    };
    const std::string wort_weg = text::to_utf8(text::split(text::from_utf8(geloescht)).at(0));
    const std::string wort_neu = text::to_utf8(text::split(text::from_utf8(eingefuegt)).at(0));
    EXPECT_NE(zusammen(urfassung).find(wort_weg), std::string::npos) << wort_weg;
    EXPECT_NE(zusammen(endfassung).find(wort_neu), std::string::npos) << wort_neu;
    EXPECT_NE(endfassung.paragraphs, urfassung.paragraphs);
    konvertierungsspeicher_leeren();
}

}  // namespace
