/*
 * Checks how a comparison result is written into the revised document as tracked changes. Most
 * tests parse small bodies, set up the result by hand, apply it, and read the tree back as it
 * would stand after accepting or rejecting, or look at single marks. The cell and reference tests
 * call their clean-up functions directly on parsed markup. The last test starts from two packages
 * and goes through reading, comparison and both outputs.
 */
#include "quarvel/native/ergebnis_anwenden.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/native/geloeschte_absaetze.hpp"
#include "quarvel/native/native_docx.hpp"
#include "tests/native/kleinpaket.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::native {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::absatz;

// Sets only operation and text; the other fields keep their defaults, so such a segment carries no
// formatting of its own.
engine::Segment seg(std::string op, std::u32string text) {
    engine::Segment s;
    s.op = std::move(op);
    s.text = std::move(text);
    return s;
}
// The break operation concerns the paragraph mark, apart from the text: a paragraph with deleted
// and inserted words still has an "equal" mark unless the test says otherwise.
engine::DiffParagraph par(std::vector<engine::Segment> segmente, std::string break_op = "equal") {
    engine::DiffParagraph p;
    p.segments = std::move(segmente);
    p.break_op = std::move(break_op);
    return p;
}

// The texts of the body after accepting (neu) or rejecting (alt) every revision, as a reader
// that knows nothing of this program sees them would: deleted and moved-away text, and paragraphs
// whose mark is inserted, leave on rejection; the rest on acceptance.
std::vector<std::string> fassung(const xml::Node& root, bool neu) {
    std::vector<std::string> out;
    for (const xml::Node& p : paragraph_elements(root)) {
        // A paragraph without properties gives an empty node here, which counts as an unmarked
        // mark.
        const xml::Node mark = wml::kind(wml::kind(p, "pPr"), "rPr");
        // A paragraph whose mark leaves is skipped with its text and not joined to the next one,
        // so this reading fits results where mark and text leave together.
        if (neu ? static_cast<bool>(wml::kind(mark, "del")) : static_cast<bool>(wml::kind(mark, "ins"))) continue;
        std::u32string t;
        for (const xml::Node& r : wml::alle(p, "r")) {
            bool weg = false;
            // Climbs from the run to its paragraph, because the revision element need not be the
            // direct parent: a hyperlink may stand between them.
            for (xml::Node a = r.parent(); a && a != p; a = a.parent())
                if ((neu && (wml::ist(a, "del") || wml::ist(a, "moveFrom"))) ||
                    (!neu && (wml::ist(a, "ins") || wml::ist(a, "moveTo"))))
                    weg = true;
            if (weg) continue;
            // Deleted text sits in delText and has to be read too, since rejecting brings it back;
            // on accepting, the check above has already skipped those runs.
            for (const xml::Node& k : r.children())
                if (wml::ist(k, "t") || wml::ist(k, "delText")) t += text::from_utf8(k.text());
        }
        out.push_back(text::to_utf8(t));
    }
    return out;
}

// Keeps both documents together with the nodes taken from them. The tests fill neu, alt and r;
// alte stays empty until anwenden() collects it.
struct Lauf {
    xml::Document neu, alt;
    std::vector<xml::Node> alte;
    engine::CompareResult r;
};

// Changes l.neu in place. The result must be set before the call, and the original's paragraphs
// are handed over by pointer, so they are kept in the struct and not in a local.
void anwenden(Lauf& l, bool flat = false) {
    Baukontext ctx(flat);
    l.alte = paragraph_elements(l.alt.root());
    Anwendung a;
    a.container = wml::kind(l.neu.root(), "body");
    a.old_elements = &l.alte;
    apply_result(ctx, l.r, a);
}

TEST(ErgebnisAnwenden, EqualWordingTakesParagraphsInOrderAndDeletedOnesComeBackInPlace) {
    Lauf l{xml::parse(testing::dokument(absatz("Gleich") + absatz("neu eins") + absatz("Gleich") + testing::SEKTION)),
           xml::parse(testing::dokument(absatz("Gleich") + "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/>"
                                        "</w:rPr><w:t>weg damit</w:t></w:r><w:bookmarkStart w:id=\"1\" w:name=\"m\"/></w:p>" +
                                        absatz("alt eins") + absatz("Gleich"))),
           {},
           {}};
    // Four result paragraphs meet three in the revised body. The deleted one uses up none of them,
    // so the third result paragraph still meets "neu eins" and the last one the second "Gleich".
    // If it did use one up, all after it would be off by one.
    l.r.paragraphs = {par({seg("equal", U"Gleich")}), par({seg("delete", U"weg damit")}, "delete"),
                      par({seg("delete", U"alt"), seg("insert", U"neu"), seg("equal", U" eins")}),
                      par({seg("equal", U"Gleich")})};
    anwenden(l);
    EXPECT_THAT(fassung(l.neu.root(), true), ElementsAre("Gleich", "neu eins", "Gleich"));
    EXPECT_THAT(fassung(l.neu.root(), false), ElementsAre("Gleich", "weg damit", "alt eins", "Gleich"));
    // the deleted paragraph is a cleaned copy of the original's: its alignment and bold stay,
    // its bookmark does not, and it stands before the body's section properties
    const auto absaetze = paragraph_elements(l.neu.root());
    // Index 1 is the copy: it must stand right after the first "Gleich", where the original had
    // it.
    EXPECT_EQ(wml::kindwert(wml::kind(absaetze[1], "pPr"), "jc"), "center");
    EXPECT_FALSE(wml::alle(absaetze[1], "b").empty());
    EXPECT_TRUE(wml::alle(absaetze[1], "bookmarkStart").empty());
    EXPECT_TRUE(wml::ist(wml::kind(l.neu.root(), "body").children().back(), "sectPr"));
}

TEST(ErgebnisAnwenden, StyleChangeIsRecordedAndSurplusResultParagraphsAreAppended) {
    Lauf l{xml::parse(testing::dokument("<w:p><w:pPr><w:pStyle w:val=\"Titel\"/></w:pPr><w:r><w:t>Kopf</w:t></w:r></w:p>" +
                                        testing::SEKTION)),
           xml::parse(testing::dokument("<w:p><w:pPr><w:pStyle w:val=\"Normal\"/><w:jc w:val=\"right\"/><w:numPr>"
                                        "<w:ilvl w:val=\"0\"/><w:numId w:val=\"4\"/></w:numPr></w:pPr><w:r><w:t>Kopf</w:t>"
                                        "</w:r></w:p>")),
           {},
           {}};
    // The revised body has one paragraph and the result two, so "Anhang" has nothing to meet and
    // has to be created at the end.
    l.r.paragraphs = {par({seg("equal", U"Kopf")}), par({seg("insert", U"Anhang")}, "insert")};
    anwenden(l);
    const auto absaetze = paragraph_elements(l.neu.root());
    ASSERT_EQ(absaetze.size(), 2u);
    const xml::Node ppr = wml::kind(absaetze[0], "pPr");
    const xml::Node aenderung = wml::kind(ppr, "pPrChange");
    ASSERT_TRUE(aenderung);
    // The schema wants the record of the former properties as the last child of the paragraph
    // properties.
    EXPECT_TRUE(ppr.children().back() == aenderung);
    // The inner properties describe the original's paragraph, hence the alignment, which the
    // revised one does not have.
    const xml::Node innen = wml::kind(aenderung, "pPr");
    std::vector<std::string> namen;
    for (const xml::Node& k : innen.children()) namen.emplace_back(k.name());
    // without a map of the original's lists its numbering stays out
    EXPECT_THAT(namen, ElementsAre("pStyle", "jc"));
    // The appended paragraph carries an inserted mark as well as inserted text; without the mark,
    // rejecting would leave an empty second paragraph in this list.
    EXPECT_THAT(fassung(l.neu.root(), true), ElementsAre("Kopf", "Anhang"));
    EXPECT_THAT(fassung(l.neu.root(), false), ElementsAre("Kopf"));
}

// The engine joined two original paragraphs into one old wording that no run of the original
// spells out: the deleted words take their emphasis from where they stand in the original.
TEST(ErgebnisAnwenden, DeletedTextWithoutFormatMapKeepsItsOriginalEmphasis) {
    Lauf l{xml::parse(testing::dokument(absatz("Neu") + testing::SEKTION)),
           xml::parse(testing::dokument("<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Fett gesetzt</w:t></w:r></w:p>" +
                                        absatz("und schlicht"))),
           {},
           {}};
    // The old wording reads "Fett gesetzt und schlicht". The blank at the join stands in neither
    // original paragraph, so a plain text search in one of them cannot find the whole.
    l.r.paragraphs = {par({seg("delete", U"Fett gesetzt"), seg("delete", U" und schlicht"), seg("insert", U"Neu")})};
    // Set up by hand and not through anwenden(), because this case also needs the original's style
    // properties.
    Baukontext ctx;
    l.alte = paragraph_elements(l.alt.root());
    const Stilbetonung stile = {{"", {}}};
    Anwendung a;
    a.container = wml::kind(l.neu.root(), "body");
    a.old_elements = &l.alte;
    a.old_style_props = &stile;
    apply_result(ctx, l.r, a);
    // Pairs each deleted text with its bold state; a run without a bold element counts as not
    // bold.
    std::vector<std::pair<std::string, bool>> geloescht;
    for (const xml::Node& t : wml::alle(l.neu.root(), "delText"))
        geloescht.emplace_back(t.text(), toggle_val(wml::kind(wml::kind(t.parent(), "rPr"), "b")).value_or(false));
    EXPECT_THAT(geloescht, ElementsAre(std::pair<std::string, bool>{"Fett gesetzt", true},
                                       std::pair<std::string, bool>{" und schlicht", false}));
}

TEST(ErgebnisAnwenden, CellWhoseOnlyParagraphWasReplacedEndsWithOneUnmarkedMark) {
    // One set of attributes serves all marks, as only their presence is checked here.
    const std::string rev = "w:id=\"1\" w:author=\"a\" w:date=\"2020-01-01T00:00:00Z\"";
    // Three cells: a deleted paragraph followed by its inserted replacement, a lone paragraph with
    // a deleted mark, and a lone inserted paragraph in a row that is itself inserted.
    const xml::Document d = xml::parse(testing::dokument(
        "<w:tbl><w:tr><w:tc><w:p><w:pPr><w:rPr><w:del " + rev + "/></w:rPr></w:pPr><w:del " + rev +
        "><w:r><w:delText>alt</w:delText></w:r></w:del></w:p><w:p><w:pPr><w:rPr><w:ins " + rev +
        "/></w:rPr></w:pPr><w:ins " + rev + "><w:r><w:t>neu</w:t></w:r></w:ins></w:p></w:tc>"
        "<w:tc><w:p><w:pPr><w:rPr><w:del " + rev + "/></w:rPr></w:pPr><w:r><w:t>x</w:t></w:r></w:p></w:tc></w:tr>"
        "<w:tr><w:trPr><w:ins " + rev + "/></w:trPr><w:tc><w:p><w:pPr><w:rPr><w:ins " + rev +
        "/></w:rPr></w:pPr></w:p></w:tc></w:tr></w:tbl>"));
    Baukontext ctx;
    zellenenden_bereinigen(ctx, d.root());
    const auto zellen = wml::alle(d.root(), "tc");
    const auto erste = wml::kinder(zellen[0], "p");
    // The two paragraphs become one that holds the deletion and then the insertion, so accepting
    // leaves "neu" and rejecting "alt", each with a single paragraph in the cell.
    ASSERT_EQ(erste.size(), 1u);
    EXPECT_FALSE(wml::kind(wml::kind(wml::kind(erste[0], "pPr"), "rPr"), "ins"));
    std::vector<std::string> huellen;
    for (const xml::Node& k : erste[0].children()) huellen.emplace_back(k.name());
    EXPECT_THAT(huellen, ElementsAre("pPr", "del", "ins"));
    // A cell has to end with a paragraph, so the mark of its only one cannot be deleted.
    EXPECT_FALSE(wml::kind(wml::kind(wml::kind(wml::kinder(zellen[1], "p")[0], "pPr"), "rPr"), "del"));
    // an inserted row keeps its marks
    EXPECT_TRUE(wml::kind(wml::kind(wml::kind(wml::kinder(zellen[2], "p")[0], "pPr"), "rPr"), "ins"));
}

// Paragraphs inserted or deleted at the end of a cell of a row both versions keep: the cell's end
// cannot go, so the mark before them carries the change, and accepting or rejecting joins the
// paragraphs left over with the cell's end (an inserted paragraph at a cell's end left an empty
// one behind on rejecting, a deleted one on accepting).
TEST(ErgebnisAnwenden, ParagraphsInsertedOrDeletedAtACellsEndMarkTheMarkBeforeThem) {
    const std::string rev = "w:id=\"1\" w:author=\"a\" w:date=\"2020-01-01T00:00:00Z\"";
    // A cell's paragraphs: '=' an unmarked mark, '+' an inserted one, '-' a deleted one.
    const auto zelle = [&](const std::string& marken) {
        std::string z = "<w:tc>";
        for (const char m : marken)
            z += m == '=' ? std::string("<w:p><w:r><w:t>x</w:t></w:r></w:p>")
                          : "<w:p><w:pPr><w:rPr><w:" + std::string(m == '+' ? "ins " : "del ") + rev +
                                "/></w:rPr></w:pPr><w:r><w:t>x</w:t></w:r></w:p>";
        return z + "</w:tc>";
    };
    // In "=+" the second paragraph is new. Its mark is the cell's end and stays, so the first mark
    // becomes the inserted one: "+=". Rejecting then removes that mark and joins what is left with
    // the end. In the same way "==++" moves both insertions one place forward to "=++=". With "--"
    // only the last mark is freed, while a lone "+" and "+-" come out as they went in.
    const std::vector<std::pair<std::string, std::string>> faelle = {
        {"=+", "+="}, {"==++", "=++="}, {"=-", "-="}, {"=--", "--="}, {"--", "-="}, {"+", "+"}, {"=", "="}, {"+-", "+-"},
    };
    for (const auto& [vorher, nachher] : faelle) {
        const xml::Document d = xml::parse(testing::dokument("<w:tbl><w:tr>" + zelle(vorher) + "</w:tr></w:tbl>"));
        Baukontext ctx;
        zellenenden_bereinigen(ctx, d.root());
        // Spells the result in the same signs as the input, one per paragraph, so a lost or added
        // paragraph shows as well as a wrong mark.
        std::string ist;
        for (const xml::Node& p : wml::alle(d.root(), "p")) {
            const xml::Node rpr = wml::kind(wml::kind(p, "pPr"), "rPr");
            ist += wml::kind(rpr, "ins") ? '+' : wml::kind(rpr, "del") ? '-' : '=';
        }
        EXPECT_EQ(ist, nachher) << vorher;
    }
}

TEST(ErgebnisAnwenden, ForeignReferencesLeaveACopiedParagraph) {
    const std::string r = "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // One paragraph with each kind of reference: an external link missing from the map, a link to
    // an anchor inside the document, an external link the map knows, a footnote and a picture.
    const xml::Document d = xml::parse(testing::dokument(
        "<w:p w14:paraId=\"12345678\"><w:hyperlink r:id=\"rId7\"><w:r><w:t>extern</w:t></w:r></w:hyperlink>"
        "<w:hyperlink w:anchor=\"ziel\"><w:r><w:t>intern</w:t></w:r></w:hyperlink>"
        "<w:hyperlink r:id=\"rId8\"><w:r><w:t>bekannt</w:t></w:r></w:hyperlink>"
        "<w:r><w:footnoteReference w:id=\"2\"/></w:r><w:r><w:drawing><a:blip " + r +
        " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" r:embed=\"rId9\"/></w:drawing></w:r>"
        "<w:r><w:t>Text</w:t></w:r></w:p>"));
    const xml::Node p = paragraph_elements(d.root()).at(0);
    // Maps relationship ids of the original to ids valid in the target; rId7 and rId9 are left
    // out, so what hangs on them cannot be resolved.
    const std::map<std::string, std::string> karte = {{"rId8", "rIdAlt1"}};
    fremde_verweise_entfernen(p, &karte);
    // The link to rId7 loses its wrapper but keeps its words, so no text is lost; footnote and
    // picture go altogether.
    EXPECT_EQ(text::to_utf8(paragraph_text(p)), "externinternbekanntText");
    const auto links = wml::alle(p, "hyperlink");
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(wml::attr(links[0], "anchor"), "ziel");
    EXPECT_EQ(links[1].attr("id", std::string(wml::R)), "rIdAlt1");
    EXPECT_TRUE(wml::alle(p, "footnoteReference").empty());
    EXPECT_TRUE(wml::alle(p, "drawing").empty());
    // Paragraph ids must be unique within a document, so a copy may not bring its own along.
    EXPECT_FALSE(p.attr("paraId", "http://schemas.microsoft.com/office/word/2010/wordml"));
}

// The tracked and the flat file of one pair: the flat one carries no revision, both come from
// one reading and comparison, and the original's work folder is gone afterwards.
TEST(NativePaar, TrackedAndFlatFromOneComparison) {
    quarvel::testing::ScratchDir tmp;
    testing::docx(tmp / "a.docx", absatz("Der Mieter zahlt 500 Euro.") + absatz("Bleibt.") + testing::SEKTION);
    testing::docx(tmp / "b.docx", absatz("Der Mieter zahlt 600 Euro.") + absatz("Bleibt.") + testing::SEKTION);
    NativeAuftrag a;
    a.old_path = tmp / "a.docx";
    a.new_path = tmp / "b.docx";
    a.output_path = tmp / "tracked.docx";
    a.display_old = "Alt.docx";
    const NativePaar paar = build_native_trackchanges_pair(a, tmp / "flat.docx");
    // The flat path is optional in the result and is dereferenced below, so the test has to stop
    // here if it is missing.
    ASSERT_TRUE(paar.flat);
    // Only 500 against 600 differs, one word on each side.
    EXPECT_EQ(paar.result.words_inserted, 1);
    EXPECT_EQ(paar.result.words_deleted, 1);
    const auto teil = [](const fs::path& docx) {
        const zip::Archive z = zip::Archive::open(docx);
        return z.read(*z.find("word/document.xml"), 1 << 24);
    };
    // The blank after the name keeps the search from matching longer element names that begin the
    // same way.
    EXPECT_THAT(teil(tmp / "tracked.docx"), ::testing::HasSubstr("<w:ins "));
    const std::string flach = teil(*paar.flat);
    EXPECT_THAT(flach, ::testing::Not(::testing::HasSubstr("<w:ins ")));
    EXPECT_THAT(flach, ::testing::Not(::testing::HasSubstr("<w:del ")));
    // In the flat file the deletion shows as ordinary formatting, here by its red colour.
    EXPECT_THAT(flach, ::testing::HasSubstr("C00000"));
    // The work folder is looked for by its name prefix in the temporary folder, not in the test's
    // own scratch folder.
    for (const fs::directory_entry& e : fs::directory_iterator(temp_ordner()))
        EXPECT_FALSE(e.path().filename().string().starts_with(std::string(NATIVE_PRAEFIX))) << e.path();
}

}  // namespace
}  // namespace quarvel::native
