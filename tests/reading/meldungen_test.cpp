// The readers' notices and refusals come from the translation table in the language asked for:
// every case is read in every language, and the sentence must be that language's text.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/reading/pdf_seiten.hpp"
#include "tests/reading/docx_paket.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel;
using namespace quarvel::reading;
namespace fs = std::filesystem;
namespace qt = quarvel::testing;

namespace {

// One case for every language: the writer makes the file, key and werte give the expected
// sentence, and abgewiesen tells by which of the two routes it must arrive.
struct Meldungsfall {
    const char* name;
    std::string datei;                                 // file name in the scratch folder
    std::function<void(const fs::path&)> schreiben;    // writes the file
    std::string key;                                   // the sentence expected
    // Values for the sentence's placeholders, by name.
    std::vector<TrArg> werte;
    bool abgewiesen;                                   // a refusal (thrown), else a notice (warnings)
};

// Writes a Word file around the given body. Another root namespace yields a package that is well
// formed but whose main part is not a Word document.
void word(const fs::path& pfad, const std::string& body, const std::string& ns = qt::WNS) {
    qt::DocxTeile t;
    t.body = body;
    t.wurzel_ns = ns;
    qt::docx_schreiben(pfad, t);
}

// Wraps a paragraph in 40 tables from the inside out, one cell each. The empty paragraph after
// each table is needed because a cell has to end with a paragraph, not with a table. Despite the
// 40 levels the case expects a count of 1.
std::string tief_verschachtelt() {
    std::string tabelle = qt::absatz("innen");
    for (int i = 0; i < 40; ++i) tabelle = "<w:tbl><w:tr><w:tc>" + tabelle + "</w:tc></w:tr></w:tbl><w:p/>";
    return qt::absatz("Vorher") + tabelle;
}

const std::vector<Meldungsfall>& faelle() {
    // The values count what the file holds: of the two runs in the first case one is hidden, so n
    // is 1. For the unreadable text file the writer does nothing, and the missing file is the case
    // itself.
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
        {"text file that cannot be read", "fehlt.txt", [](const fs::path&) {}, "err_datei_nicht_lesbar",
         {{"e", std::strerror(ENOENT)}}, true},
    };
    return f;
}

}  // namespace

TEST(Meldungen, ReadersWriteTheirNoticesAndRefusalsInTheLanguageAsked) {
    // The CSV case expects that no workbook reader is installed, and one left by another test
    // would turn its refusal into a read.
    arbeitsmappenleser_eintragen(nullptr);
    qt::ScratchDir dir;
    for (const Meldungsfall& f : faelle()) {
        const fs::path pfad = dir / f.datei;
        // Written once and then read in each language, so a sentence kept from the previous
        // language would show up as a mismatch.
        f.schreiben(pfad);
        for (const Language& sprache : LANGUAGES) {
            const std::string lang(sprache.code);
            // The system's reason is said in the language's own words, not the system's English.
            const std::string erwartet = f.key == "err_datei_nicht_lesbar" ? tr(f.key, lang, {{"e", tr("sys_fehlt", lang)}})
                                                                            : tr(f.key, lang, f.werte);
            ExtractOptions o;
            o.warn_lang = lang;
            std::vector<std::string> gesagt;
            try {
                gesagt = extract(pfad, o).warnings;
                EXPECT_FALSE(f.abgewiesen) << f.name << " was read";
            } catch (const Error& e) {
                EXPECT_TRUE(f.abgewiesen) << f.name << ": " << e.what();
                // A refusal is put into the same form as the notices, a list with one sentence, so
                // that one comparison serves both routes.
                gesagt = {e.what()};
            }
            // The whole list is compared: a second notice beside the expected one fails the case
            // too.
            EXPECT_EQ(gesagt, std::vector<std::string>{erwartet}) << f.name << " in " << lang;
            // The sentence is this language's own, not a fallback to another.
            if (lang != "de") {
                EXPECT_NE(erwartet, tr(f.key, "de", f.werte)) << f.name << " in " << lang;
            }
        }
    }
}

// The PDF library's refusals carry their sentence's key up to the reading entry, which says them
// in the language asked for.
TEST(Meldungen, PdfLibraryRefusalsAreSaidInTheLanguageAsked) {
    qt::ScratchDir dir;
    qt::write_file(dir / "kaputt.pdf", "kein PDF");
    // The refusal's sentence contains a code that the library supplies. It is fetched by opening
    // the broken file directly, so the expected text need not fix its value.
    std::string code;
    try {
        pdf::Dokument::oeffnen(dir / "kaputt.pdf");
    } catch (const pdf::PdfFehler& e) {
        // Checked before the loop below walks through its values, since a refusal may come without
        // a sentence.
        ASSERT_NE(e.satz(), nullptr);
        for (const auto& [name, wert] : e.satz()->werte)
            if (name == "c") code = wert;
    }
    // Also stops the test if the broken file opened without a refusal, because the code then stays
    // empty.
    ASSERT_FALSE(code.empty());
    // The reader leaves the options unused and so knows no language: the translation has to happen
    // in extract, after the refusal has left the reader. The empty document merely satisfies the
    // return type.
    leser_eintragen(".pdf", [](const fs::path& p, const ExtractOptions&) {
        pdf_page_data(p);
        return ExtractedDocument{};
    });
    // fehlt.pdf is never written, which gives the refusal for a missing file; it carries no
    // values, while the unreadable one carries the code fetched above.
    const std::vector<std::tuple<std::string, std::string, std::vector<TrArg>>> faelle = {
        {"fehlt.pdf", "err_pdf_fehlt", {}}, {"kaputt.pdf", "err_pdf_unlesbar", {{"c", code}}}};
    for (const auto& [datei, key, werte] : faelle) {
        for (const Language& sprache : LANGUAGES) {
            const std::string lang(sprache.code);
            ExtractOptions o;
            o.warn_lang = lang;
            try {
                extract(dir / datei, o);
                ADD_FAILURE() << datei << " was read";
            } catch (const pdf::PdfFehler& e) {
                // The exception is still the PDF library's own type when it reaches the caller;
                // its text is now in the language asked for.
                EXPECT_EQ(e.what(), tr(key, lang, werte)) << datei << " in " << lang;
            }
            if (lang != "de") {
                EXPECT_NE(tr(key, lang, werte), tr(key, "de", werte)) << datei << " in " << lang;
            }
        }
    }
    leser_eintragen(".pdf", nullptr);
}
