// The readers' notices and refusals come from the translation table in the language asked for:
// every case is read in every language, and the sentence must be that language's text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/extract.hpp"
#include "tests/reading/docx_paket.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel;
using namespace quarvel::reading;
namespace fs = std::filesystem;
namespace qt = quarvel::testing;

namespace {

struct Meldungsfall {
    const char* name;
    std::string datei;                                 // file name in the scratch folder
    std::function<void(const fs::path&)> schreiben;    // writes the file
    std::string key;                                   // the sentence expected
    std::vector<TrArg> werte;
    bool abgewiesen;                                   // a refusal (thrown), else a notice (warnings)
};

void word(const fs::path& pfad, const std::string& body, const std::string& ns = qt::WNS) {
    qt::DocxTeile t;
    t.body = body;
    t.wurzel_ns = ns;
    qt::docx_schreiben(pfad, t);
}

std::string tief_verschachtelt() {
    std::string tabelle = qt::absatz("innen");
    for (int i = 0; i < 40; ++i) tabelle = "<w:tbl><w:tr><w:tc>" + tabelle + "</w:tc></w:tr></w:tbl><w:p/>";
    return qt::absatz("Vorher") + tabelle;
}

const std::vector<Meldungsfall>& faelle() {
    static const std::vector<Meldungsfall> f = {
        {"hidden text", "verborgen.docx",
         [](const fs::path& p) {
             word(p, "<w:p><w:r><w:t>sichtbar</w:t></w:r><w:r><w:rPr><w:vanish/></w:rPr><w:t>weg</w:t></w:r></w:p>");
         },
         "warn_docx_verborgen", {{"n", 1}}, false},
        {"table read row by row", "tabelle.docx", [](const fs::path& p) { word(p, tief_verschachtelt()); },
         "warn_docx_tabellen", {{"n", 1}}, false},
        {"no ZIP package", "kaputt.docx", [](const fs::path& p) { qt::write_file(p, "kein Paket"); },
         "err_datei_beschaedigt", {{"f", "kaputt.docx"}}, true},
        {"no main document", "leer.docx",
         [](const fs::path& p) { qt::echtes_zip(p, {{"[Content_Types].xml", "<Types/>"}}); }, "err_kein_word",
         {{"f", "leer.docx"}}, true},
        {"main part in a foreign namespace", "fremd.docx",
         [](const fs::path& p) { word(p, qt::absatz("x"), "urn:fremd"); }, "err_kein_word", {{"f", "fremd.docx"}},
         true},
        {"unsupported extension", "folien.pptx", [](const fs::path& p) { qt::write_file(p, "x"); },
         "err_format_fremd", {{"e", ".pptx"}}, true},
        {"reader not installed", "mappe.csv", [](const fs::path& p) { qt::write_file(p, "a;b\n"); },
         "weg_fehlt_leser", {{"f", "CSV"}}, true},
    };
    return f;
}

}  // namespace

TEST(Meldungen, ReadersWriteTheirNoticesAndRefusalsInTheLanguageAsked) {
    arbeitsmappenleser_eintragen(nullptr);
    qt::ScratchDir dir;
    for (const Meldungsfall& f : faelle()) {
        const fs::path pfad = dir / f.datei;
        f.schreiben(pfad);
        for (const Language& sprache : LANGUAGES) {
            const std::string lang(sprache.code);
            const std::string erwartet = tr(f.key, lang, f.werte);
            ExtractOptions o;
            o.warn_lang = lang;
            std::vector<std::string> gesagt;
            try {
                gesagt = extract(pfad, o).warnings;
                EXPECT_FALSE(f.abgewiesen) << f.name << " was read";
            } catch (const Error& e) {
                EXPECT_TRUE(f.abgewiesen) << f.name << ": " << e.what();
                gesagt = {e.what()};
            }
            EXPECT_EQ(gesagt, std::vector<std::string>{erwartet}) << f.name << " in " << lang;
            // The sentence is this language's own, not a fallback to another.
            if (lang != "de") {
                EXPECT_NE(erwartet, tr(f.key, "de", f.werte)) << f.name << " in " << lang;
            }
        }
    }
}
