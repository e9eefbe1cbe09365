/*
 * Checks the common entry for reading files: it picks a reader by file extension, keeps results in
 * a cache and hands the caller a copy. Readers are registered at run time and, like the cache, are
 * shared by the whole process, so tests set or clear them around their own reads. The tests count
 * reader calls to tell a cached answer from a fresh one, and compare texts to pin the refusals. A
 * separate query looks into Word packages for tracked changes and answers no, without throwing,
 * for files it cannot read as such.
 */
#include "quarvel/reading/extract.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/paketbau.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel::reading;
using quarvel::testing::echtes_zip;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;
namespace fs = std::filesystem;

namespace {

// A reader for a made-up use of ".doc" that counts its calls.
struct Zaehlleser {
    // Held by shared pointer because the registration receives a copy of the reader: all copies
    // raise the same count, and the test reads it through its own object.
    std::shared_ptr<std::atomic<int>> aufrufe = std::make_shared<std::atomic<int>>(0);
    ExtractedDocument operator()(const fs::path& p, const ExtractOptions& o) const {
        ++*aufrufe;
        ExtractedDocument doc;
        doc.paragraphs = {U"Absatz", U"zwei Worte hier"};
        doc.formats.resize(2);
        doc.runs.resize(2);
        doc.source_path = p;
        doc.source_format = "DOC";
        // The language goes into the warnings so that a result cached for one language can be told
        // from another's.
        doc.warnings = {o.warn_lang};
        return doc;
    }
};

}  // namespace

TEST(Extract, CacheHandsOutIndependentCopiesKeyedByFileAndOptions) {
    ScratchDir dir;
    Zaehlleser leser;
    leser_eintragen(".doc", leser);
    clear_pdf_page_cache();
    write_file(dir / "a.doc", "eins");

    ExtractedDocument erstes = extract(dir / "a.doc");
    // These changes touch the caller's copy. Had the cache handed out its own object, the second
    // read would show the extra warning and the bold format.
    erstes.warnings.push_back("vom Aufrufer");
    erstes.formats[0].bold = true;
    ExtractedDocument zweites = extract(dir / "a.doc");
    EXPECT_EQ(*leser.aufrufe, 1);
    EXPECT_EQ(zweites.warnings, std::vector<std::string>{"de"});
    EXPECT_FALSE(zweites.formats[0].bold);
    // One word in the first paragraph and three in the second.
    EXPECT_EQ(zweites.word_count(), 4u);

    // The options belong to the key: the same file in English is read anew, and the German result
    // remains beside it, so the read after it adds no call.
    ExtractOptions englisch;
    englisch.warn_lang = "en";
    EXPECT_EQ(extract(dir / "a.doc", englisch).warnings, std::vector<std::string>{"en"});
    EXPECT_EQ(*leser.aufrufe, 2);
    extract(dir / "a.doc");
    EXPECT_EQ(*leser.aufrufe, 2);  // both stay cached

    // Same path, other content: 18 bytes instead of 4. The old entry must not answer for the
    // changed file.
    write_file(dir / "a.doc", "geaendert, laenger");
    extract(dir / "a.doc");
    EXPECT_EQ(*leser.aufrufe, 3);

    // Six further files push the first one out, even though it was hit in between.
    write_file(dir / "b.doc", "b");
    extract(dir / "b.doc");
    for (int i = 0; i < 6; ++i) {
        // Two new files have come since b.doc entered, and four follow this hit. The hit does not
        // save the entry: it goes after the sixth new file.
        if (i == 2) extract(dir / "b.doc");
        write_file(dir / ("n" + std::to_string(i) + ".doc"), "n");
        extract(dir / ("n" + std::to_string(i) + ".doc"));
    }
    // Taken after the loop, whose own reads count as well. The next read of b.doc adds one call
    // and puts it back in the cache, so the second added call further down is owed to the clearing
    // alone.
    const int vorher = *leser.aufrufe;
    extract(dir / "b.doc");
    EXPECT_EQ(*leser.aufrufe, vorher + 1);

    clear_pdf_page_cache();
    extract(dir / "b.doc");
    EXPECT_EQ(*leser.aufrufe, vorher + 2);
}

TEST(Extract, DispatchByLowerCaseExtension) {
    ScratchDir dir;
    write_file(dir / "TEXT.TXT", "Hallo");
    EXPECT_EQ(extract(dir / "TEXT.TXT").source_format, "TXT");
    // Each file exists, so the refusal comes from the extension and not from a missing file. The
    // message shows the extension in lower case, and nothing in its place when the name has none.
    for (const auto& [name, endung] : std::vector<std::pair<std::string, std::string>>{
             {"ohne_endung", ""}, {"folien.pptx", ".pptx"}, {"x.PPTX", ".pptx"}}) {
        write_file(dir / name, "x");
        try {
            extract(dir / name);
            // Reached when no exception came; without it a file that was read by mistake would
            // pass unnoticed.
            ADD_FAILURE() << name;
        } catch (const FormatNichtUnterstuetzt& e) {
            EXPECT_EQ(std::string(e.what()), "Nicht unterstuetztes Dateiformat: " + endung +
                                                 ". Unterstuetzt werden DOCX, DOC, RTF, TXT, PDF, XLSX, XLSM und CSV.");
        }
    }
    // A missing file goes to its reader uncached, and the reader's failure reaches the caller.
    EXPECT_THROW(extract(dir / "fehlt.txt"), quarvel::Error);
    // Ten extensions stand against eight formats named in the refusal above, so the list and that
    // sentence have to be kept in step by hand.
    EXPECT_EQ(SUPPORTED_EXTENSIONS.size(), 10u);
}

TEST(Extract, WorkbooksReadAsTextThroughTheInstalledReader) {
    ScratchDir dir;
    write_file(dir / "t.XLSX", "x");
    // Removes whatever reader an earlier test may have left, so that the refusal does not depend
    // on the order of the tests.
    arbeitsmappenleser_eintragen(nullptr);
    EXPECT_THROW(extract(dir / "t.XLSX"), LeserFehlt);
    // The reader ignores the file, whose content "x" is no workbook. Each string it returns
    // becomes one paragraph with one format, while runs stay empty. That this read succeeds also
    // shows that the refusal before it was not kept.
    arbeitsmappenleser_eintragen([](const fs::path&) { return std::vector<std::u32string>{U"a | b", U"c"}; });
    const ExtractedDocument doc = extract(dir / "t.XLSX");
    EXPECT_EQ(doc.paragraphs.size(), 2u);
    EXPECT_EQ(doc.formats.size(), 2u);
    EXPECT_TRUE(doc.runs.empty());
    EXPECT_EQ(doc.source_format, "XLSX");
    // Reader and cached result both go, since either would otherwise outlast this test.
    arbeitsmappenleser_eintragen(nullptr);
    clear_pdf_page_cache();
}

TEST(Extract, TrackedChangesFoundByElementUnderAnyPrefix) {
    ScratchDir dir;
    const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    // The elements keep the prefix w in every case, so a namespace passed in has to declare that
    // same prefix.
    const auto dokument = [&](const std::string& inhalt, const std::string& ns = "") {
        return "<w:document " + (ns.empty() ? w : ns) + "><w:body>" + inhalt + "</w:body></w:document>";
    };
    // An insertion that stands in a page header. The package using it is expected to answer no, so
    // the header does not count.
    const std::string kopf = "<w:hdr " + w + "><w:ins w:id=\"1\"><w:r><w:t>x</w:t></w:r></w:ins></w:hdr>";
    echtes_zip(dir / "ins.docx", {{"word/document.xml", dokument("<w:ins w:id=\"1\"/>")}});
    // Deleted text without its enclosing deletion, and the start of a move range, are not tracked
    // changes by themselves.
    echtes_zip(dir / "deltext.docx",
               {{"word/document.xml", dokument("<w:p><w:r><w:delText>x</w:delText></w:r><w:moveFromRangeStart w:id=\"2\"/></w:p>")},
                {"word/header1.xml", kopf}});
    echtes_zip(dir / "move.docx", {{"word/document.xml", dokument("<w:moveTo w:id=\"3\"></w:moveTo>")}});
    // The same elements under another prefix, or in the Strict namespace, are tracked changes too;
    // an element of that name in a foreign namespace is not.
    echtes_zip(dir / "praefix.docx",
               {{"word/document.xml", "<x:document xmlns:x=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                                      "<x:body><x:p><x:del x:id=\"4\"><x:r><x:delText>a</x:delText></x:r></x:del></x:p></x:body></x:document>"}});
    echtes_zip(dir / "strict.docx",
               {{"word/document.xml", dokument("<w:p><w:ins w:id=\"5\"/></w:p>",
                                               "xmlns:w=\"http://purl.oclc.org/ooxml/wordprocessingml/main\"")}});
    echtes_zip(dir / "fremd.docx", {{"word/document.xml", dokument("<v:ins xmlns:v=\"urn:fremd\"/>")}});
    write_file(dir / "kaputt.docx", "kein Paket");
    // The text looks like an insertion, but the file is no Word package.
    write_file(dir / "text.txt", "<w:ins ");
    EXPECT_TRUE(has_tracked_changes(dir / "ins.docx"));
    EXPECT_TRUE(has_tracked_changes(dir / "move.docx"));
    EXPECT_TRUE(has_tracked_changes(dir / "praefix.docx"));
    EXPECT_TRUE(has_tracked_changes(dir / "strict.docx"));
    EXPECT_FALSE(has_tracked_changes(dir / "fremd.docx"));
    EXPECT_FALSE(has_tracked_changes(dir / "deltext.docx"));
    EXPECT_FALSE(has_tracked_changes(dir / "kaputt.docx"));
    EXPECT_FALSE(has_tracked_changes(dir / "text.txt"));
    EXPECT_FALSE(has_tracked_changes(dir / "fehlt.docx"));
}

TEST(Extract, CorpusWordFilesWithTrackedChanges) {
    SEMVORA_REQUIRE_SHARED();
    // The result is dereferenced unchecked, so the guard for the shared files has to come first.
    const auto pfad = [](const char* n) { return *quarvel::testing::corpus_path(n); };
    EXPECT_TRUE(has_tracked_changes(pfad("single/docx/delins.docx")));
    EXPECT_TRUE(has_tracked_changes(pfad("single/docx/track_changes_move.docx")));
    EXPECT_FALSE(has_tracked_changes(pfad("single/docx/notes.docx")));
    // An answer of no is expected here too, not an exception.
    EXPECT_FALSE(has_tracked_changes(pfad("single/docx/truncated62886.docx")));
}
