// The PDF road against what others made: Word documents of the shared corpus printed by
// LibreOffice must read to nearly the words their Word files read to (measured with the
// comparison engine), and the typeset PDFs of the corpus pairs must lose their running heads and
// page numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/reading/pdf_lesen.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel;
using namespace quarvel::reading;
namespace fs = std::filesystem;
namespace qt = quarvel::testing;

namespace {

// Words changed between two readings, in percent of all words of both, as the engine measures
// them on the two word streams: where a PDF cannot tell a paragraph break from a line break,
// only the words count.
double geaenderte_woerter(const ExtractedDocument& a, const ExtractedDocument& b) {
    const auto strom = [](const ExtractedDocument& d) { return std::vector<std::u32string>{text::join(d.paragraphs, U" ")}; };
    const engine::CompareResult r = engine::compare(strom(a), strom(b));
    return 100.0 - r.similarity();
}

}  // namespace

TEST(PdfTreue, CorpusWordDocumentsAndTheirLibreOfficePrintsReadToTheSameWords) {
    SEMVORA_REQUIRE_SHARED();
    if (!qt::have_program("soffice")) GTEST_SKIP() << "LibreOffice not installed; skipped";
    // The bound per document: the guide's bulleted lists keep their bullets ("\u2022", "o") as words
    // of the printed text, which its Word file carries as numbering outside the text.
    const std::vector<std::pair<std::string, double>> faelle{
        {"pairs/docx-docx4j-contributor-agreement-2013-vs-2018/b.docx", 1.0},
        {"pairs/docx-poi-testdocument-sentence-added/a.docx", 1.0},
        {"pairs/docx-docx4j-getting-started-8.0-vs-8.2/b.docx", 3.0}};
    qt::ScratchDir o;
    std::string liste;
    for (std::size_t i = 0; i < faelle.size(); ++i) {
        const auto p = qt::corpus_path(faelle[i].first);
        ASSERT_TRUE(p && fs::exists(*p)) << faelle[i].first;
        const std::string ziel = std::to_string(i) + ".docx";
        fs::copy_file(*p, o / ziel);
        liste += " " + ziel;
    }
    const auto r = qt::run_command("cd " + qt::shell_quote(o.path().string()) + " && env HOME=" + qt::shell_quote(o.path().string()) +
                                   " TMPDIR=" + qt::shell_quote(o.path().string()) +
                                   " timeout 300 soffice --headless --norestore -env:UserInstallation=file://" + o.path().string() +
                                   "/profil --convert-to pdf --outdir " + qt::shell_quote(o.path().string()) + liste + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    for (std::size_t i = 0; i < faelle.size(); ++i) {
        const auto& [name, grenze] = faelle[i];
        const fs::path docx = o / (std::to_string(i) + ".docx"), pdf = o / (std::to_string(i) + ".pdf");
        ASSERT_TRUE(fs::exists(pdf)) << name << "\n" << r.output;
        const ExtractedDocument wort = extract(docx);
        const ExtractedDocument gedruckt = extract(pdf);
        ASSERT_FALSE(gedruckt.paragraphs.empty()) << name;
        const double prozent = geaenderte_woerter(wort, gedruckt);
        std::cout << "[ MEASURED ] " << name << ": " << prozent << " % of the words changed (" << wort.paragraphs.size()
                  << " Word paragraphs, " << gedruckt.paragraphs.size() << " PDF paragraphs)\n";
        EXPECT_LT(prozent, grenze) << name;
    }
}

TEST(PdfTreue, PageNumbersAndRunningFeetOfTheCorpusPairsLeaveTheText) {
    SEMVORA_REQUIRE_SHARED();
    for (const char* pfad : {"pairs/pdf-docx4j-getting-started-8.0-vs-8.2/a.pdf", "pairs/pdf-docx4j-getting-started-8.0-vs-8.2/b.pdf",
                             "pairs/pdf-tracemonkey-plus-comments/a.pdf", "pairs/pdf-tracemonkey-plus-comments/b.pdf"}) {
        const auto p = qt::corpus_path(pfad);
        ASSERT_TRUE(p) << pfad;
        const ExtractedDocument d = extract(*p);
        const auto seitenzahl = [](const std::u32string& a) {
            const std::u32string t = text::strip(a);
            return !t.empty() && t.size() <= 3 && std::all_of(t.begin(), t.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; });
        };
        EXPECT_EQ(std::count_if(d.paragraphs.begin(), d.paragraphs.end(), seitenzahl), 0) << pfad;
        EXPECT_GT(d.paragraphs.size(), 50u) << pfad;
    }
}

TEST(PdfTreue, RunningHeadsOfLeftAndRightPagesLeaveTheText) {
    SEMVORA_REQUIRE_SHARED();
    // Both manuals carry the title on the even pages and the copyright line on the odd ones.
    for (const char* pfad : {"pairs/pdf-riscv-privileged-spec-1.9-vs-1.9.1/a.pdf", "pairs/pdf-riscv-privileged-spec-1.9-vs-1.9.1/b.pdf",
                             "pairs/pdf-riscv-unprivileged-spec-2.1-vs-2.2/a.pdf", "pairs/pdf-riscv-unprivileged-spec-2.1-vs-2.2/b.pdf"}) {
        const auto p = qt::corpus_path(pfad);
        ASSERT_TRUE(p) << pfad;
        const ExtractedDocument d = extract(*p);
        for (const std::u32string_view kopf : {U"Volume II: RISC-V Privileged Architectures", U"Volume I: RISC-V User-Level ISA V2",
                                               U"The Regents of the University of California. All rights reserved."}) {
            const auto n = std::count_if(d.paragraphs.begin(), d.paragraphs.end(),
                                         [&](const std::u32string& a) { return a.find(kopf) != std::u32string::npos; });
            EXPECT_LE(n, 1) << pfad << ": " << text::to_utf8(kopf);  // the title page may name it once
        }
    }
}
