// The workbook readers' refusals come from the translation table in the language asked for:
// every case is read in every language, and the sentence must be that language's text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"
#include "tests/support/paketbau.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel;
using namespace quarvel::spreadsheet;
namespace fs = std::filesystem;
namespace qt = quarvel::testing;

namespace {

struct Fall {
    std::string datei;                                      // file name in the scratch folder
    std::vector<std::pair<std::string, std::string>> zip;   // parts of a ZIP package, or
    std::string bytes;                                      // the file's bytes (none: no file)
    std::string key;                                        // the sentence expected
    std::vector<TrArg> werte;
};

const std::string OLE = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0');
const std::string VERSCHLUESSELT =
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"><manifest:file-entry "
    "manifest:full-path=\"content.xml\"><manifest:encryption-data/></manifest:file-entry></manifest:manifest>";

const std::vector<Fall>& faelle() {
    static const std::vector<Fall> f = {
        {"kein.xlsx", {}, "PK nicht wirklich", "mappe_paket_beschaedigt", {{"f", "kein.xlsx"}, {"t", "Excel"}}},
        {"ole.xlsx", {}, OLE, "mappe_kennwort", {{"f", "ole.xlsx"}}},
        {"leer.xlsx", {{"[Content_Types].xml", "<Types/>"}}, "", "mappe_ohne_mappe_paket", {{"f", "leer.xlsx"}}},
        {"kaputt.xlsx", {{"xl/workbook.xml", "<workbook"}}, "", "mappe_xml", {{"f", "kaputt.xlsx"}}},
        {"kein.ods", {}, "PK nicht wirklich", "mappe_paket_beschaedigt", {{"f", "kein.ods"}, {"t", "OpenDocument"}}},
        {"geheim.ods", {{"content.xml", "<x/>"}, {"META-INF/manifest.xml", VERSCHLUESSELT}}, "", "mappe_kennwort",
         {{"f", "geheim.ods"}}},
        {"leer.ods", {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}}, "", "mappe_ohne_tabelle",
         {{"f", "leer.ods"}}},
        {"kaputt.ods", {{"content.xml", "<office:document-content"}}, "", "mappe_xml", {{"f", "kaputt.ods"}}},
        {"kein.xls", {}, "kein OLE", "mappe_kein_xls", {{"f", "kein.xls"}}},
        {"m.xlsb", {}, "x", "err_xlsb", {}},
        {"m.numbers", {}, "x", "err_tabellenformat_fremd", {{"e", ".numbers"}}},
        {"fehlt.csv", {}, "", "err_datei_nicht_lesbar", {{"e", std::strerror(ENOENT)}}},
    };
    return f;
}

std::string refusal(const fs::path& pfad, const std::string& lang) {
    try {
        read_workbook(pfad, -1, lang);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "read";
}

}  // namespace

TEST(MappenMeldungen, RefusalsAreSaidInTheLanguageAsked) {
    qt::ScratchDir dir;
    for (const Fall& f : faelle()) {
        const fs::path pfad = dir / f.datei;
        if (!f.zip.empty())
            qt::echtes_zip(pfad, f.zip);
        else if (!f.bytes.empty())
            qt::write_file(pfad, f.bytes);
        for (const Language& sprache : LANGUAGES) {
            const std::string lang(sprache.code);
            // The system's reason is said in the language's own words, not the system's English.
            const std::string erwartet = f.key == "err_datei_nicht_lesbar" ? tr(f.key, lang, {{"e", tr("sys_fehlt", lang)}})
                                                                            : tr(f.key, lang, f.werte);
            EXPECT_EQ(refusal(pfad, lang), erwartet) << f.datei << " in " << lang;
            // The sentence is this language's own, not a fallback to another.
            if (lang != "de") {
                EXPECT_NE(erwartet, tr(f.key, "de", f.werte)) << f.datei << " in " << lang;
            }
        }
    }
}

TEST(MappenMeldungen, TheComparisonAndTheDocumentReaderPassTheLanguageOn) {
    qt::ScratchDir dir;
    qt::write_file(dir / "kein.xlsx", "PK nicht wirklich");
    const std::string satz = tr("mappe_paket_beschaedigt", "fr", {{"f", "kein.xlsx"}, {"t", "Excel"}});
    Optionen o;
    o.meldungssprache = "fr";
    try {
        compare_files(dir / "kein.xlsx", dir / "kein.xlsx", o);
        ADD_FAILURE() << "compared";
    } catch (const MappeUnlesbar& e) {
        EXPECT_EQ(e.what(), satz);
    }
    // A workbook compared with a text document is read through the document reader.
    beim_leser_anmelden();
    reading::ExtractOptions r;
    r.warn_lang = "fr";
    try {
        reading::extract(dir / "kein.xlsx", r);
        ADD_FAILURE() << "read";
    } catch (const MappeUnlesbar& e) {
        EXPECT_EQ(e.what(), satz);
    }
    reading::arbeitsmappenleser_eintragen(nullptr);
}
