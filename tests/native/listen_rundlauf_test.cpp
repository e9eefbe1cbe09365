// List numbers of the native Word redline, proved against LibreOffice: the numbers computed for
// corpus documents are the labels LibreOffice displays; in a redline of a document that lost a
// numbered clause (the clauses after it renumbered), LibreOffice accepting all changes shows the
// revised file's labels and rejecting them the original's, the texts come back as the inputs
// have them and the validator finds nothing the revised file does not have itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/native/native_docx.hpp"
#include "quarvel/native/numbering.hpp"
#include "tests/support/paketbau.hpp"
#include "tests/native/lo_werkzeug.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::native {
namespace {

namespace fs = std::filesystem;
using quarvel::testing::run_command;
using quarvel::testing::shell_quote;
using testing::libreoffice_da;
using testing::werkzeug;

// Gives one array entry per file, in the order of dateien. The callers read "labels" from an entry
// without fassungen, and "accept" and "reject" with it.
nlohmann::json lo_nummern(const std::vector<fs::path>& dateien, bool fassungen) {
    std::string befehl = werkzeug("lo_listennummern.py") + (fassungen ? " --fassungen" : "");
    for (const fs::path& d : dateien) befehl += " " + shell_quote(d.string());
    const auto lauf = run_command(befehl);
    EXPECT_EQ(lauf.exit_code, 0) << lauf.output;
    // Text printed before the array is skipped by starting at the first bracket. Without any
    // bracket the empty array makes a caller's size check fail instead of the parser throwing.
    const std::size_t anfang = lauf.output.find('[');
    if (anfang == std::string::npos) return nlohmann::json::array();
    return nlohmann::json::parse(lauf.output.substr(anfang));
}

// The labels this program computes for a file's body, as LibreOffice lists them: only
// paragraphs that show a number with a letter or digit.
std::vector<std::string> eigene_nummern(const fs::path& docx) {
    // The extraction leaves a directory behind that the numbering still reads, so it is removed
    // only after the loop.
    const Aufnahme a = extract_docx_native(docx);
    std::vector<std::string> out;
    // Paragraphs without a number have an empty entry. Of the others, "1." or "(a)" stays, while a
    // label of symbols alone, such as a bullet, is dropped.
    for (const auto& n : numbering::paket_nummern(a.ordner, paragraph_elements(a.baum.root())))
        if (n && std::any_of(n->begin(), n->end(), [](char32_t c) { return text::is_alnum(c); }))
            out.push_back(text::to_utf8(*n));
    fs::remove_all(a.ordner);
    return out;
}

// A revised version of the DOCX without its k-th numbered body paragraph (counted from 0).
void ohne_nummerierten_absatz(const fs::path& alt, const fs::path& neu, std::size_t k) {
    // The numbers run parallel to elemente: n[i] belongs to the i-th paragraph element, and the
    // index found here is used again below on a fresh parse.
    const Aufnahme a = extract_docx_native(alt);
    const std::vector<xml::Node> elemente = paragraph_elements(a.baum.root());
    const numbering::Nummern n = numbering::paket_nummern(a.ordner, elemente);
    fs::remove_all(a.ordner);
    std::vector<std::size_t> nummeriert;
    // With entries none, "1.", none, "2." this collects 1 and 3, so k = 1 picks the paragraph at
    // index 3. Any number counts here, without the letter-or-digit test of eigene_nummern.
    for (std::size_t i = 0; i < n.size(); ++i)
        if (n[i]) nummeriert.push_back(i);
    // A failed ASSERT returns from this function before neu is written; the macro also requires
    // the function to return void.
    ASSERT_GT(nummeriert.size(), k);
    const zip::Archive quelle = zip::Archive::open(alt);
    std::vector<std::pair<std::string, std::string>> teile;
    for (const zip::Entry& e : quelle.entries()) {
        std::string inhalt = quelle.read(e, 1 << 26);
        // Only the main document is parsed and written anew; the other parts keep their content
        // and place. Numbering definitions therefore stay as they were, and the later clauses
        // renumber simply because one paragraph fewer counts.
        if (e.name == "word/document.xml") {
            const xml::Document d = xml::parse(inhalt);
            // The index comes from the extracted tree, so paragraph_elements has to list the same
            // paragraphs in the same order for both trees. Were this list shorter, at() would
            // throw.
            paragraph_elements(d.root()).at(nummeriert[k]).remove();
            inhalt = d.to_string();
        }
        teile.emplace_back(e.name, std::move(inhalt));
    }
    quarvel::testing::echtes_zip(neu, teile);
}

// Each file's labels are compared as a whole list, so a missing, surplus or misplaced label fails
// as well as a wrong one.
TEST(ListenRundlauf, NumbersAreTheLabelsLibreOfficeDisplays) {
    SEMVORA_REQUIRE_SHARED();
    if (!libreoffice_da()) GTEST_SKIP() << "LibreOffice with python3-uno not installed; skipped";
    std::vector<fs::path> dateien;
    for (const std::string name : {"single/docx/bug65649.docx", "single/docx/sample-docx.docx",
                                   "single/docx/testWORD_various.docx",
                                   "pairs/docx-docx4j-contributor-agreement-2013-vs-2018/a.docx",
                                   "pairs/docx-pandoc-lists-resaved-no-text-change/a.docx"})
        dateien.push_back(*quarvel::testing::corpus_path(name));
    const nlohmann::json lo = lo_nummern(dateien, false);
    // Has to stop the test: indexing a const JSON array past its end is undefined.
    ASSERT_EQ(lo.size(), dateien.size());
    for (std::size_t i = 0; i < dateien.size(); ++i)
        EXPECT_EQ(eigene_nummern(dateien[i]), lo[i]["labels"].get<std::vector<std::string>>()) << dateien[i];
}

// Each case goes through three steps: cut a numbered paragraph out of a corpus file, build the
// redline from the file to its shortened version, then have LibreOffice resolve the changes both
// ways. The LibreOffice runs come after the loop, over all cases at once, so the lists filled in
// the loop have to keep the same case order.
TEST(ListenRundlauf, ADeletedNumberedClauseComesBackWithItsNumberOnRejection) {
    SEMVORA_REQUIRE_SHARED();
    if (!libreoffice_da()) GTEST_SKIP() << "LibreOffice with python3-uno not installed; skipped";
    quarvel::testing::ScratchDir tmp;
    struct Fall {
        std::string name;
        std::size_t k;
    };
    std::vector<fs::path> eingabedateien, redlines;
    std::string tripel;
    // k counts from 0: the first case loses its third numbered paragraph, the second case its
    // second.
    for (const Fall& f : {Fall{"pairs/docx-docx4j-contributor-agreement-2013-vs-2018/a.docx", 2},
                          Fall{"pairs/docx-pandoc-lists-resaved-no-text-change/a.docx", 1}}) {
        const fs::path alt = *quarvel::testing::corpus_path(f.name);
        // The number of redlines so far, 0 and then 1, keeps the file names of the cases apart; it
        // has to be read before this case's redline is added.
        const std::string stamm = std::to_string(redlines.size());
        const fs::path neu = tmp / ("neu" + stamm + ".docx"), aus = tmp / ("redline" + stamm + ".docx");
        ohne_nummerierten_absatz(alt, neu, f.k);
        NativeAuftrag a;
        a.old_path = alt;
        a.new_path = neu;
        a.output_path = aus;
        const NativePaar paar = build_native_trackchanges_pair(a, tmp / ("flach" + stamm + ".docx"));
        ASSERT_TRUE(paar.flat) << f.name;
        eingabedateien.insert(eingabedateien.end(), {alt, neu});
        redlines.push_back(aus);
        tripel += " " + shell_quote(alt.string()) + " " + shell_quote(neu.string()) + " " + shell_quote(aus.string());
        // The shortened file's own findings are the yardstick: the tracked and the flat output may
        // repeat them but add none, so flaws inherited from the corpus file do not fail the test.
        const std::set<std::string> eigene = quarvel::testing::docx_befunde(neu);
        for (const fs::path& ausgabe : {aus, *paar.flat})
            for (const std::string& b : quarvel::testing::docx_befunde(ausgabe))
                EXPECT_TRUE(eigene.count(b)) << f.name << ": " << b;
    }
    // The inputs were added in pairs, original then revised, so case i has its original at 2 * i
    // and its revised file at 2 * i + 1: case 1 reads entries 2 and 3.
    const nlohmann::json eingaben = lo_nummern(eingabedateien, false), fassungen = lo_nummern(redlines, true);
    ASSERT_EQ(fassungen.size(), redlines.size());
    for (std::size_t i = 0; i < redlines.size(); ++i) {
        const auto alt = eingaben[2 * i]["labels"].get<std::vector<std::string>>();
        const auto neu = eingaben[2 * i + 1]["labels"].get<std::vector<std::string>>();
        // Keeps the proof from being empty: if the cut had changed no label, accepting and
        // rejecting would be expected to show the same list.
        EXPECT_NE(alt, neu) << eingabedateien[2 * i];
        EXPECT_EQ(fassungen[i]["accept"].get<std::vector<std::string>>(), neu) << eingabedateien[2 * i];
        EXPECT_EQ(fassungen[i]["reject"].get<std::vector<std::string>>(), alt) << eingabedateien[2 * i];
    }
    // Labels alone do not prove the wording, so the texts are checked separately. The script gets
    // its files in threes, in the order original, revised, redline.
    const auto texte = run_command(werkzeug("redline_gegen_eingaben.py") + tripel);
    EXPECT_EQ(texte.exit_code, 0) << texte.output;
}

}  // namespace
}  // namespace quarvel::native
