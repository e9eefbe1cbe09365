/*
 * Feeds hand-built comparison results through document_xml and checks the WordprocessingML it
 * returns, then packs such documents with write_docx_package and examines the files. The early
 * tests look at the body alone, cut out by koerper; the package tests read entries back from the
 * archive and provoke failing writes. One test hands its documents to an outside validator and to
 * LibreOffice, which must recover both texts from the tracked changes. The last test turns the
 * rule checker on a deliberately broken package, since the empty findings expected elsewhere mean
 * something only if it reports real faults.
 */
#include "quarvel/reports/output_docx.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>

#include <nlohmann/json.hpp>

#include "quarvel/base/pfad.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/util.hpp"
#include "quarvel/reports/docx_paket.hpp"
#include "tests/reports/docx_pruefung.hpp"
#include "tests/support/testsupport.hpp"
#include "tools/diff_txt/diff_txt.hpp"

namespace quarvel::reports {
namespace {

namespace fs = std::filesystem;
using engine::CompareResult;
using engine::DiffParagraph;
using engine::ParaFormat;
using engine::RunFormat;
using engine::Segment;
using quarvel::testing::ScratchDir;

using pruefung::par;
using pruefung::seg;

// The body of a document up to the appendix's page break.
std::string koerper(const CompareResult& r, std::string_view author = "Anna", bool flat = false) {
    const std::string doc = document_xml(r, "alt.txt", "neu.txt", author, "de", true, std::nullopt, flat);
    // 8 is the length of "<w:body>", so the slice starts right behind the tag. An empty paragraph
    // written before the appendix's page break still belongs to the slice, which the tests on the
    // document's end make use of.
    const auto anfang = doc.find("<w:body>") + 8;
    return doc.substr(anfang, doc.find("<w:p><w:pPr><w:pageBreakBefore/>") - anfang);
}

// Resuming one character after a hit counts overlapping matches as well; the tags counted here
// cannot overlap themselves.
int anzahl(const std::string& text, const std::string& teil) {
    int n = 0;
    for (auto pos = text.find(teil); pos != std::string::npos; pos = text.find(teil, pos + 1)) ++n;
    return n;
}

fs::path fixture(const char* name) { return testing::source_dir() / "tests" / "fixtures" / "reports" / name; }

Markenbilder beide() { return {fixture("logo.jpg"), fixture("mark.png")}; }

TEST(OutputDocx, RevisionIdsWrappersAndFormatRecords) {
    CompareResult r;
    Segment ins = seg("insert", U"AB");
    RunFormat fett;
    fett.bold = true;
    // The pieces "A" and "B" together spell the segment's text "AB". Their formats differ, bold
    // against plain, and that is what splits the one insertion into two runs.
    ins.runs = std::vector<std::pair<std::u32string, RunFormat>>{{U"A", fett}, {U"B", RunFormat{}}};
    r.paragraphs.push_back(par({ins, seg("delete", U"x"), seg("move_from", U"m", 3)}));
    // The other half of move 3. Without it the source would be written as a plain deletion and the
    // move markup checked below would not appear.
    r.paragraphs.push_back(par({seg("move_to", U"m", 3)}));
    // The empty author shows up as w:author="" on the wrappers, while the format records keep
    // their own fixed author. The regular expression tells the two apart.
    const std::string k = koerper(r, "");
    // Two runs of one insertion: two wrappers, each with its own format record, ids 101-104.
    EXPECT_TRUE(std::regex_search(k, std::regex("<w:ins w:id=\"101\" w:author=\"\" w:date=\"[0-9T:-]+Z\"><w:r><w:rPr><w:b/>"
                                                "<w:rPrChange w:id=\"102\" w:author=\"Semvora\xC2\xAE\"")))
        << k;
    EXPECT_THAT(k, ::testing::HasSubstr("<w:ins w:id=\"103\""));
    EXPECT_THAT(k, ::testing::HasSubstr("<w:rPrChange w:id=\"104\""));
    EXPECT_THAT(k, ::testing::HasSubstr("<w:del w:id=\"105\""));
    EXPECT_THAT(k, ::testing::HasSubstr("<w:delText xml:space=\"preserve\">x</w:delText>"));
    // A move's range takes its id before the wrapper; its source text stays in w:t.
    EXPECT_THAT(k, ::testing::HasSubstr("<w:moveFromRangeStart w:id=\"107\" w:name=\"move3\" w:author=\"\""));
    EXPECT_THAT(k, ::testing::HasSubstr("<w:moveFrom w:id=\"108\""));
    // The range end repeats the id of its start, 107, and not that of the wrapper, 108; the shared
    // id is what ties the two ends together.
    EXPECT_THAT(k, ::testing::HasSubstr("<w:t xml:space=\"preserve\">m</w:t></w:r></w:moveFrom><w:moveFromRangeEnd w:id=\"107\"/>"));
}

TEST(OutputDocx, MoveOverTwoParagraphsHasOneRangeAndCellMovesCloseAtTheEnd) {
    CompareResult r;
    // Both source paragraphs carry move number 1, so the range has to open in the first and stay
    // open across the paragraph border until the second is written.
    r.paragraphs.push_back(par({seg("move_from", U"eins ", 1)}));
    r.paragraphs.push_back(par({seg("move_from", U"zwei", 1)}));
    r.paragraphs.push_back(par({seg("move_to", U"eins zwei", 1)}));
    std::string k = koerper(r);
    EXPECT_EQ(anzahl(k, "<w:moveFromRangeStart"), 1);
    EXPECT_EQ(anzahl(k, "<w:moveFromRangeEnd"), 1);
    // A missing range end would give npos and satisfy this comparison as well; the count of one
    // just above rules that out.
    EXPECT_LT(k.find("zwei</w:t>"), k.find("<w:moveFromRangeEnd"));

    CompareResult t;
    // Paragraphs with tabs become table rows here, and the moved "x\ty" spans two cells of the
    // second row. A range end inside the table would close the move between cells, so it has to
    // wait until the table is over.
    t.paragraphs.push_back(par({seg("equal", U"a\tb\tc")}));
    t.paragraphs.push_back(par({seg("move_to", U"x\ty", 2), seg("equal", U"\tz")}));
    t.paragraphs.push_back(par({seg("move_from", U"x y", 2)}));
    k = koerper(t);
    const auto tabellenende = k.find("</w:tbl>");
    EXPECT_GT(k.find("<w:moveToRangeEnd"), tabellenende) << k;
    // The unchanged first row uses up no id, so the moved text's range gets the first one, 101.
    // Matching the end of the string also proves that the range end exists, which the comparison
    // before it would not notice.
    EXPECT_THAT(k, ::testing::EndsWith("<w:moveToRangeEnd w:id=\"101\"/></w:p>"));
}

TEST(OutputDocx, MoveHalfWithoutPartnerIsWrittenAsDeletionOrInsertion) {
    CompareResult r;
    // The numbers 4 and 5 differ, so neither half finds its partner although both stand in the
    // same paragraph.
    r.paragraphs.push_back(par({seg("move_from", U"weg", 4), seg("move_to", U"hin", 5)}));
    const std::string k = koerper(r);
    // The prefix covers moveFrom and moveTo wrappers as well as the range marks of both, so no
    // remnant of a move can slip through.
    EXPECT_EQ(k.find("<w:move"), std::string::npos) << k;
    EXPECT_THAT(k, ::testing::HasSubstr("<w:delText xml:space=\"preserve\">weg</w:delText>"));
    EXPECT_THAT(k, ::testing::HasSubstr("<w:ins w:id="));
}

TEST(OutputDocx, ParagraphPropertiesAndMarks) {
    CompareResult r;
    DiffParagraph h = par({seg("equal", U"Titel")});
    h.fmt = ParaFormat{};
    h.fmt->heading = 2;
    // Larger than the writer lets through: the expected w:left is 31680 twips, which is 22 inches
    // at 1440 twips each.
    h.fmt->indent_twips = 40000;
    h.fmt->hanging_twips = 200;
    // Set together with the hanging indent on purpose. Word's w:ind takes one or the other, and
    // the expected markup keeps w:hanging="200" and drops the 300.
    h.fmt->first_line_twips = 300;
    h.fmt->align = "center";
    r.paragraphs.push_back(h);
    DiffParagraph weg = par({seg("delete", U"weg")}, "delete");
    // The text is still written as deleted; only the revision on the paragraph mark is left out. A
    // deleted mark would join the paragraph with its neighbour once the change is accepted.
    weg.suppress_break_mark = true;
    r.paragraphs.push_back(weg);
    r.paragraphs.push_back(par({seg("insert", U"neu")}, "insert"));
    const std::string k = koerper(r);
    // Outline levels count from zero, so heading 2 becomes level 1. The size 28 is in half-points,
    // thus 14 pt. The order of the elements is part of the check, since the schema prescribes it.
    EXPECT_THAT(k, ::testing::HasSubstr("<w:pPr><w:keepNext/><w:spacing w:before=\"240\" w:after=\"120\"/><w:ind w:left=\"31680\" "
                                        "w:hanging=\"200\"/><w:jc w:val=\"center\"/><w:outlineLvl w:val=\"1\"/></w:pPr><w:r><w:rPr>"
                                        "<w:sz w:val=\"28\"/><w:szCs w:val=\"28\"/></w:rPr>"));
    // The trailing space in the pattern keeps w:delText from matching.
    EXPECT_EQ(anzahl(k, "<w:rPr><w:del "), 0);  // the suppressed mark
    // An inserted paragraph mark is recorded by an empty w:ins inside the paragraph's own run
    // properties, apart from the wrapper around the text.
    EXPECT_TRUE(std::regex_search(k, std::regex("<w:pPr><w:rPr><w:ins w:id=\"\\d+\" w:author=\"Anna\" w:date=\"[^\"]+Z\"/></w:rPr></w:pPr>")));
    // The last paragraph's revised mark must not join it with the appendix's first paragraph.
    EXPECT_THAT(k, ::testing::EndsWith("neu</w:t></w:r></w:ins></w:p><w:p/>"));
}

TEST(OutputDocx, FlatVariantColoursAndBars) {
    CompareResult r;
    Segment ins = seg("insert", U"neu");
    RunFormat farbig;
    // A colour of the text's own, which the insertion blue has to override. The format record must
    // keep 112233, so that rejecting the format change brings it back.
    farbig.color = "112233";
    ins.runs = std::vector<std::pair<std::u32string, RunFormat>>{{U"neu", farbig}};
    r.paragraphs.push_back(par({seg("delete", U"alt"), ins}));
    const std::string k = koerper(r, "Anna", true);
    // Border widths count eighths of a point, so 18 gives a bar of 2.25 pt.
    EXPECT_THAT(k, ::testing::HasSubstr("<w:pBdr><w:left w:val=\"single\" w:sz=\"18\" w:space=\"8\" w:color=\"10233D\"/></w:pBdr>"));
    EXPECT_TRUE(std::regex_search(k, std::regex("<w:color w:val=\"0050B3\"/><w:u w:val=\"single\"/><w:rPrChange [^>]+><w:rPr>"
                                                "<w:color w:val=\"112233\"/></w:rPr>")))
        << k;
    EXPECT_THAT(k, ::testing::HasSubstr("<w:strike/><w:color w:val=\"C00000\"/><w:rPrChange"));
}

TEST(OutputDocx, EmptyResultHoldsOnlyAppendixAndSection) {
    const std::string doc = document_xml(CompareResult{}, "a.txt", "b.txt", "", "en", true, std::nullopt, false);
    // Nothing stands between the body tag and the page break. The empty separating paragraph is
    // needed only after a revised last paragraph, and here there is none.
    EXPECT_THAT(doc, ::testing::HasSubstr("<w:body><w:p><w:pPr><w:pageBreakBefore/></w:pPr></w:p>"));
    // The page is A4 in twips: 11906 by 16838 is 210 by 297 mm. The section properties have to be
    // the last element of the body.
    EXPECT_THAT(doc, ::testing::EndsWith("<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1417\" w:right=\"1417\" "
                                         "w:bottom=\"1134\" w:left=\"1417\" w:header=\"708\" w:footer=\"708\" "
                                         "w:gutter=\"0\"/></w:sectPr></w:body></w:document>"));
}

TEST(OutputDocx, RichResultKeepsEveryRuleInBothVariants) {
    ScratchDir tmp;
    const CompareResult r = pruefung::alle_arten();
    for (bool flat : {false, true}) {
        const fs::path ziel = tmp / (flat ? "flach.docx" : "spur.docx");
        // The ampersand in the author's name must be escaped in each attribute that carries it; a
        // raw one would make the XML malformed.
        write_docx_package(ziel, document_xml(r, "alt.pdf", "neu.txt", "Anna & Co", "de", true, std::nullopt, flat), beide());
        EXPECT_THAT(pruefung::regelverstoesse(ziel), ::testing::IsEmpty()) << ziel;
    }
}

TEST(OutputDocxPaket, EntriesInOrderAndMissingImagesLeaveNoTrace) {
    ScratchDir tmp;
    const CompareResult r = pruefung::alle_arten();
    const fs::path ziel = tmp / "voll.docx";
    write_docx_package(ziel, document_xml(r, "a", "b", "", "de", true, std::nullopt, false), beide());
    std::vector<std::string> namen;
    const zip::Archive voll = zip::Archive::open(ziel);
    for (const auto& e : voll.entries()) namen.push_back(e.name);
    // The sequence itself is checked, not just the set of names, with the content types first and
    // the pictures last.
    EXPECT_THAT(namen, ::testing::ElementsAre("[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels",
                                              "word/document.xml", "word/styles.xml", "word/settings.xml",
                                              "word/fontTable.xml", "word/webSettings.xml", "docProps/core.xml",
                                              "docProps/app.xml", "word/media/orsavik-logo.jpg",
                                              "word/media/semvora-mark.png"));

    // Without the logo: no relationship, no media, no drawing; "powered by " stays. An existing
    // file at the path is replaced.
    write_docx_package(ziel, document_xml(r, "a", "b", "", "de", true, std::nullopt, false), {std::nullopt, fixture("mark.png")});
    const zip::Archive ohne = zip::Archive::open(ziel);
    // One entry fewer than the twelve listed above, because the logo is gone while the mark stays.
    EXPECT_EQ(ohne.entries().size(), 11u);
    const std::string doc = ohne.read(*ohne.find("word/document.xml"), 1 << 24);
    EXPECT_EQ(doc.find("rIdLogo"), std::string::npos);
    EXPECT_NE(doc.find("rIdSvMark"), std::string::npos);
    EXPECT_NE(doc.find("powered by "), std::string::npos);
    EXPECT_EQ(ohne.read(*ohne.find("word/_rels/document.xml.rels"), 1 << 20).find("rIdLogo"), std::string::npos);
    // With the logo gone no jpg is left in the package, so its content type must go too.
    EXPECT_NE(ohne.read(*ohne.find("[Content_Types].xml"), 1 << 20).find("Extension=\"jpg\""), std::string::npos);
    EXPECT_THAT(pruefung::regelverstoesse(ziel), ::testing::IsEmpty());
    EXPECT_THAT(ohne.read(*ohne.find("word/styles.xml"), 1 << 20), ::testing::HasSubstr("<w:lang w:val=\"de-AT\"/>"));
}

TEST(OutputDocxPaket, FailedWriteLeavesTheOldFileAndNoSideFile) {
    ScratchDir tmp;
    const fs::path ziel = tmp / "alt.docx";
    testing::write_file(ziel, "vorher");
    EXPECT_THROW(write_docx_package(ziel, "<w:document", {}), Error);  // malformed main part, logo to drop
    EXPECT_EQ(testing::read_file(ziel), "vorher");
    fs::create_directory(tmp / "ordner.docx");
    // A file inside makes the folder non-empty. std::filesystem::remove would delete an empty
    // folder, and the output could then take its place instead of failing.
    testing::write_file(tmp / "ordner.docx" / "x", "");
    EXPECT_THROW(zip_schreiben(tmp / "ordner.docx", {{"a", "b"}}), std::filesystem::filesystem_error);
    // A folder that does not exist is an operating-system failure (the caller's cue to fall back).
    EXPECT_THROW(zip_schreiben(tmp / "fehlt" / "x.docx", {{"a", "b"}}), std::filesystem::filesystem_error);
    std::vector<std::string> reste;
    for (const auto& e : fs::directory_iterator(tmp.path())) reste.push_back(e.path().filename().string());
    // The listing does not descend into the folder, and its order is unspecified. A temporary file
    // left behind by one of the three failed writes would show up as an extra name.
    EXPECT_THAT(reste, ::testing::UnorderedElementsAre("alt.docx", "ordner.docx"));
}

// An output that cannot be written names the file and the system's reason in the run's language.
TEST(OutputDocxPaket, WriteFailuresAreSaidInTheRunsLanguage) {
    ScratchDir tmp;
    fs::create_directory(tmp / "ordner.docx");
    testing::write_file(tmp / "ordner.docx" / "x", "");
    // Each action fails at a different stage, and the key paired with it names the sentence that
    // stage must report: creating the file, writing the package, or putting the finished file in
    // its place.
    const std::vector<std::pair<std::string, std::function<void()>>> faelle = {
        {"err_ausgabe_anlegen", [&] { datei_ersetzen(tmp / "fehlt" / "x.pdf", "x"); }},
        // The package is created only when it is closed.
        {"err_ausgabe_schreiben", [&] { zip_schreiben(tmp / "fehlt" / "x.docx", {{"a", "b"}}); }},
        {"err_ausgabe_platz", [&] { zip_schreiben(tmp / "ordner.docx", {{"a", "b"}}); }},
    };
    for (const auto& [key, schreiben] : faelle) {
        try {
            schreiben();
            // Reached only when the action threw nothing, so a write that unexpectedly succeeds
            // fails the test instead of passing silently.
            ADD_FAILURE() << key << ": written";
        } catch (AusgabeFehler& e) {
            // ASSERT leaves the test at once, since the next line dereferences the pointer.
            ASSERT_NE(e.satz(), nullptr);
            EXPECT_EQ(e.satz()->key, key);
            for (const Language& sprache : LANGUAGES) {
                const std::string lang(sprache.code);
                // The system's reason in the language's own words, not the system's English.
                const std::vector<TrArg> werte{{"f", e.path1().string()}, {"e", quarvel::systemgrund(e.code(), lang)}};
                // Changes the caught exception in place, which is why it is caught by non-const
                // reference. The same object goes through the languages one after the other, so
                // each call has to replace the wording of the one before.
                in_sprache(e, lang);
                EXPECT_EQ(e.what(), tr(key, lang, werte)) << key << " in " << lang;
                if (lang != "de") {
                    // A sentence that merely fell back to German would pass the comparison above,
                    // because both sides would show the same fallback.
                    EXPECT_NE(tr(key, lang, werte), tr(key, "de", werte)) << key << " in " << lang;
                }
            }
        }
    }
}

// The paragraphs of a text file as LibreOffice reads them back: non-empty, in order.
std::vector<std::string> textabsaetze(const fs::path& datei) {
    std::vector<std::string> out;
    for (const auto& p : semvora::tools::text_absaetze(testing::read_file(datei))) out.push_back(text::to_utf8(p));
    return out;
}

// The outside checks run once, in one LibreOffice run: on a tracked and a flat document holding
// every kind of change, on a tracked document of a real text pair of the corpus (a licence
// rewrite) and on one of a contract whose clauses moved (a clause moved, one moved and edited,
// one swapped inside a sentence), as the engine compares them. The schema and package check,
// the rule checks, and LibreOffice accepting and rejecting all changes must give the revised and
// the original text; for the moved clauses, the two input files themselves.
TEST(OutputDocxExtern, ValidatorAndLibreOfficeRoundTrip) {
    SEMVORA_REQUIRE_SHARED();
    ScratchDir tmp;
    std::vector<std::pair<fs::path, CompareResult>> faelle;
    const CompareResult r = pruefung::alle_arten();
    // The loop below goes by position: 0 is tracked, 1 is flat, 2 holds the moved clauses, and the
    // corpus pairs follow from 3 on. A new case belongs at the end, or the index checks there must
    // change with it.
    faelle.emplace_back(tmp / "spur.docx", r);
    faelle.emplace_back(tmp / "flach.docx", r);
    const fs::path verschoben = testing::source_dir() / "tests" / "fixtures" / "engine" / "verschiebungen";
    const CompareResult mit_verschiebungen =
        engine::compare(semvora::tools::text_absaetze(testing::read_file(verschoben / "a.txt")),
                        semvora::tools::text_absaetze(testing::read_file(verschoben / "b.txt")));
    // If the engine found no move in this pair, the document would hold plain insertions and
    // deletions and the round trip would prove nothing about moves.
    ASSERT_GT(mit_verschiebungen.words_moved, 0);
    faelle.emplace_back(tmp / "verschoben.docx", mit_verschiebungen);
    // SEMVORA_ALLE_TEXTPAARE=1 takes every text pair of the corpus instead of one.
    std::vector<std::string> paare = {"txt-gpl-2-vs-gpl-3"};
    if (const char* alle = std::getenv("SEMVORA_ALLE_TEXTPAARE"); alle && std::string(alle) == "1")
        paare = {"txt-gfdl-1.2-vs-1.3", "txt-github-privacy-statement-2019", "txt-github-terms-of-service-2019",
                 "txt-gpl-2-vs-gpl-3", "txt-lgpl-2.0-vs-2.1", "txt-mpl-1.1-vs-2.0", "txt-rfc2822-vs-rfc5322"};
    // Taken after the variable may have replaced the list. The files of this first pair stand in
    // as the named inputs of the documents, whatever result each one shows, except for the flat
    // one's revised side.
    const fs::path paar = *testing::corpus_path("pairs/" + paare.front());
    for (const auto& name : paare) {
        const fs::path ordner = *testing::corpus_path("pairs/" + name);
        faelle.emplace_back(tmp / (name + ".docx"),
                            engine::compare(semvora::tools::text_absaetze(testing::read_file(ordner / "a.txt")),
                                            semvora::tools::text_absaetze(testing::read_file(ordner / "b.txt"))));
    }
    // The flat document takes the landscape page of a mostly landscape revised PDF.
    testing::write_file(tmp / "quer.pdf", pruefung::pdf({{842, 595}}));
    std::string dateien, erwartungen;
    for (std::size_t i = 0; i < faelle.size(); ++i) {
        const auto& [ziel, ergebnis] = faelle[i];
        // The corpus documents are packed as the program does when its brand assets are missing.
        write_docx_package(ziel,
                           document_xml(ergebnis, paar / "a.txt", i == 1 ? tmp / "quer.pdf" : paar / "b.txt", "Anna", "de",
                                        true, std::nullopt, i == 1),
                           i < 2 ? beide() : Markenbilder{});
        EXPECT_THAT(pruefung::regelverstoesse(ziel), ::testing::IsEmpty()) << ziel;
        if (i == 1) {
            const zip::Archive paket = zip::Archive::open(ziel);
            EXPECT_THAT(paket.read(*paket.find("word/document.xml"), 1 << 24), ::testing::HasSubstr("w:orient=\"landscape\""));
        }
        // One file of expected texts per document, holding the paragraphs after accepting and
        // after rejecting all changes.
        const fs::path json = tmp / (std::to_string(i) + ".json");
        // For the moved clauses the expectation comes from the input files and not from the
        // comparison result. A mistake of the engine would otherwise appear on both sides and
        // cancel out.
        const nlohmann::json erwartet =
            i == 2 ? nlohmann::json{{"accept", textabsaetze(verschoben / "b.txt")},
                                    {"reject", textabsaetze(verschoben / "a.txt")}}
                   : nlohmann::json{{"accept", pruefung::erwartet(ergebnis, true)},
                                    {"reject", pruefung::erwartet(ergebnis, false)}};
        testing::write_file(json, erwartet.dump());
        // Both argument lists grow in the same step, so the n-th document and the n-th expectation
        // belong together. Quoting keeps paths with spaces in one piece.
        dateien += " " + testing::shell_quote(ziel.string());
        erwartungen += " " + testing::shell_quote(json.string());
    }
    const fs::path validator = *testing::shared_dir() / "ooxml" / "validate-docx";
    // Runs before the check for LibreOffice, so the package validation still counts on a machine
    // where the round trip is skipped.
    const auto geprueft = testing::run_command(testing::shell_quote(validator.string()) + dateien);
    EXPECT_EQ(geprueft.exit_code, 0) << geprueft.output;

    if (!testing::have_program("soffice") || !fs::exists("/usr/lib/python3/dist-packages/uno.py"))
        GTEST_SKIP() << "LibreOffice with python3-uno not installed; round trip skipped";
    const fs::path werkzeug = testing::source_dir() / "tools" / "docx_roundtrip.py";
    // The interpreter is given by its full path because the uno module lies in the system Python's
    // package directory, which another python3 on the search path need not see.
    const auto lauf = testing::run_command("/usr/bin/python3 " + testing::shell_quote(werkzeug.string()) + dateien +
                                           " --expect" + erwartungen);
    EXPECT_EQ(lauf.exit_code, 0) << lauf.output;
}

}  // namespace
}  // namespace quarvel::reports

namespace quarvel::reports {
namespace {

// The rule checks above must bite: a package that breaks each rule once is reported on each.
TEST(OutputDocxRegeln, CheckerNamesEveryBrokenRule) {
    ScratchDir tmp;
    const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // The faults in order: a deletion that reuses id 1 and lacks a date, size before bold, deleted
    // text outside a deletion, a raw tab in w:t, two ranges for one move with 5 never closed and
    // no target half, alignment before indent, a picture id without relationship, and a cell
    // ending in a table.
    const std::string doc =
        "<w:document " + w + "><w:body><w:p>"
        "<w:ins w:id=\"1\" w:author=\"a\" w:date=\"d\"><w:r><w:t>x</w:t></w:r></w:ins>"
        "<w:del w:id=\"1\" w:author=\"a\"><w:r><w:delText>y</w:delText></w:r></w:del>"
        "<w:r><w:rPr><w:sz w:val=\"2\"/><w:b/></w:rPr><w:delText>z</w:delText><w:t>a\tb</w:t></w:r>"
        "<w:moveFromRangeStart w:id=\"5\" w:name=\"move1\" w:author=\"a\" w:date=\"d\"/>"
        "<w:moveFromRangeStart w:id=\"6\" w:name=\"move1\" w:author=\"a\" w:date=\"d\"/>"
        "<w:moveFromRangeEnd w:id=\"6\"/></w:p>"
        "<w:p><w:pPr><w:jc w:val=\"left\"/><w:ind w:left=\"1\"/></w:pPr><w:r><w:drawing r:embed=\"rIdFehlt\"/></w:r></w:p>"
        "<w:tbl><w:tr><w:tc><w:p/><w:tbl/></w:tc></w:tr></w:tbl></w:body></w:document>";
    // The package adds its own faults: the xml extension declared twice in different case, a
    // relationship to a part that is not there, and waise.bin, which has neither a content type
    // nor a relationship leading to it.
    zip_schreiben(tmp / "kaputt.docx",
                  {{"[Content_Types].xml",
                    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
                    "ContentType=\"application/xml\"/><Default Extension=\"XML\" ContentType=\"application/xml\"/><Default "
                    "Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/></Types>"},
                   {"_rels/.rels",
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                    "Id=\"rId1\" Type=\"t\" Target=\"word/document.xml\"/><Relationship Id=\"rId2\" Type=\"t\" "
                    "Target=\"word/fehlt.xml\"/></Relationships>"},
                   {"word/document.xml", doc},
                   {"word/waise.bin", "x"}});
    const auto fehler = pruefung::regelverstoesse(tmp / "kaputt.docx");
    // Looks for a fragment in any of the findings, so further findings do no harm; a single fault
    // may well break more than one rule.
    auto gemeldet = [&](const std::string& teil) {
        return std::any_of(fehler.begin(), fehler.end(), [&](const std::string& f) { return f.find(teil) != std::string::npos; });
    };
    // Each fragment stands for one rule of the checker. A new rule needs both a fault in the
    // package above and its fragment here, otherwise nothing shows that it ever reports.
    for (const char* regel : {"Inhaltstyp doppelt", "ohne Inhaltstyp: word/waise.bin", "Beziehung ins Leere",
                              "verwaister Teil: word/waise.bin", "ohne Beziehung: rIdFehlt", "Revisions-Id fehlt oder doppelt",
                              "ohne Autor oder Datum", "w:delText außerhalb", "Tab oder Umbruch", "Reihenfolge in rPr",
                              "Reihenfolge in pPr", "mehr als ein moveFromRangeStart", "Verschiebungsbereich ohne Ende: 5",
                              "Verschiebung ohne Gegenstück", "Tabellenzelle endet nicht"})
        EXPECT_TRUE(gemeldet(regel)) << regel << "\n" << ::testing::PrintToString(fehler);
}

}  // namespace
}  // namespace quarvel::reports
