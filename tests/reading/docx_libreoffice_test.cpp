// The Word reader against an independent reader: LibreOffice accepting and rejecting all
// tracked changes of the corpus documents that carry them and of a small file whose texts have
// white space at their ends without xml:space="preserve" (LibreOffice, like Word, drops it), and
// reading the rejected copies. One LibreOffice run serves every file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/docx.hpp"
#include "quarvel/reading/revisions.hpp"
#include "tests/reading/docx_paket.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel;
using namespace quarvel::reading;
namespace fs = std::filesystem;

namespace {

// The words of the body paragraphs (headers and footers left out), as LibreOffice's body has them.
std::vector<std::string> koerperwoerter(const ExtractedDocument& doc) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < doc.paragraphs.size(); ++i) {
        if (!doc.formats[i].nebenteil.empty()) continue;
        for (const auto& w : text::split(doc.paragraphs[i])) out.push_back(text::to_utf8(w));
    }
    return out;
}

std::vector<std::string> woerter(const nlohmann::json& absaetze) {
    std::vector<std::string> out;
    for (const auto& a : absaetze)
        for (const auto& w : text::split(text::from_utf8(a.get<std::string>()))) out.push_back(text::to_utf8(w));
    return out;
}

bool uno_vorhanden() {
    return quarvel::testing::have_program("soffice") &&
           quarvel::testing::run_command("/usr/bin/python3 -c 'import uno' 2>/dev/null").exit_code == 0;
}

}  // namespace

TEST(DocxLibreOffice, VersionsAndRejectedCopiesReadAsLibreOfficeReadsThem) {
    SEMVORA_REQUIRE_SHARED();
    if (!uno_vorhanden()) GTEST_SKIP() << "LibreOffice with python3-uno not installed; skipped";
    const std::vector<std::string> namen = {"delins.docx", "sample-docx.docx", "track_changes_move.docx", "leerraum.docx"};
    quarvel::testing::ScratchDir dir;
    quarvel::testing::DocxTeile leerraum;
    const std::string rev = " w:id=\"1\" w:author=\"A\" w:date=\"2024-01-01T00:00:00Z\"";
    leerraum.body = "<w:p><w:r><w:t>[</w:t></w:r><w:r><w:t> lead</w:t></w:r><w:r><w:t>trail </w:t></w:r>"
                    "<w:r><w:t>  </w:t></w:r><w:r><w:t xml:space=\"preserve\"> kept </w:t></w:r><w:r><w:t>two  inner]</w:t></w:r></w:p>"
                    "<w:p><w:r><w:t>Vertrag</w:t></w:r><w:del" + rev + "><w:r><w:delText> alt\n</w:delText></w:r></w:del>"
                    "<w:ins" + rev + "><w:r><w:t>\t neu</w:t></w:r></w:ins><w:r><w:t xml:space=\"preserve\"> Ende</w:t></w:r></w:p>";
    quarvel::testing::docx_schreiben(dir / "leerraum.docx", leerraum);
    std::vector<fs::path> quellen, kopien;
    for (const auto& n : namen) {
        quellen.push_back(n == "leerraum.docx" ? dir / n : *quarvel::testing::corpus_path("single/docx/" + n));
        kopien.push_back(reject_revisions_docx(quellen.back()));
    }
    std::string befehl = "/usr/bin/python3 " + quarvel::testing::shell_quote((quarvel::testing::source_dir() / "tools/lo_fassungstexte.py").string());
    for (const auto& p : quellen) befehl += " " + quarvel::testing::shell_quote(p.string());
    for (const auto& p : kopien) befehl += " " + quarvel::testing::shell_quote(p.string());
    const auto ergebnis = quarvel::testing::run_command(befehl + " 2>/dev/null");
    // The copies are valid packages as well, so that they can serve as a base for Word output.
    const fs::path pruefer = *quarvel::testing::shared_dir() / "ooxml/validate-docx";
    if (fs::exists(pruefer)) {
        std::string pruefung = quarvel::testing::shell_quote(pruefer.string());
        for (const auto& k : kopien) pruefung += " " + quarvel::testing::shell_quote(k.string());
        const auto geprueft = quarvel::testing::run_command(pruefung);
        EXPECT_EQ(geprueft.exit_code, 0) << geprueft.output;
    }
    std::vector<std::vector<std::u32string>> kopietexte;
    for (const auto& k : kopien) {
        kopietexte.push_back(extract_docx(k).paragraphs);
        fs::remove_all(k.parent_path());
    }
    ASSERT_EQ(ergebnis.exit_code, 0) << ergebnis.output;
    const auto json = nlohmann::json::parse(ergebnis.output);
    ASSERT_EQ(json.size(), 2 * namen.size());

    for (std::size_t i = 0; i < namen.size(); ++i) {
        SCOPED_TRACE(namen[i]);
        const auto& lo = json[i];
        ASSERT_FALSE(lo.contains("error")) << lo["error"];
        const auto endfassung = extract_docx(quellen[i], "final");
        const auto urfassung = extract_docx(quellen[i], "original");
        EXPECT_TRUE(endfassung.has_revisions);
        EXPECT_EQ(koerperwoerter(endfassung), woerter(lo["accept"]));
        EXPECT_EQ(koerperwoerter(urfassung), woerter(lo["reject"]));
        // The rejected copy opens in LibreOffice and holds the original version.
        const auto& kopie = json[namen.size() + i];
        ASSERT_FALSE(kopie.contains("error")) << kopie["error"];
        EXPECT_EQ(woerter(kopie["accept"]), woerter(lo["reject"]));
        EXPECT_EQ(kopietexte[i], urfassung.paragraphs);
    }
}
