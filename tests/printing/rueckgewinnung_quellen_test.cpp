/*
 * Builds small Word packages in scratch folders and holds a comparison document against its old
 * and new source. Accepting the marked changes must give the new version and rejecting them the
 * old one; each place where a pass differs counts as a deviation. The tests look at the three
 * results together: whether the check could run at all, how many deviations it counted, and the
 * warnings that describe them. Most go through a fixture that runs the check twice, with and
 * without sources read ahead, while tests needing unusual file names or per-source parts call the
 * check directly.
 */
#include "quarvel/printing/rueckgewinnung_quellen.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/native/kleinpaket.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::printing::rueckgewinnung {
namespace {

namespace fs = std::filesystem;
namespace qt = quarvel::testing;
namespace kp = quarvel::native::testing;

// The running number is part of the wording, so no two paragraphs of one call are alike and a
// warning shows which one it means. With "Clause" and 3 the texts run from "Clause 1 of the
// agreement" to "Clause 3 of the agreement".
std::string absaetze(const std::string& stamm, int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += kp::absatz(stamm + " " + std::to_string(i) + " of the agreement");
    return s;
}

// One set of revision attributes serves the insertions, the deletions and the cell merge below, so
// several marks in one document carry the same w:id.
const std::string REV = "w:id=\"1\" w:author=\"a\" w:date=\"2024-01-01T00:00:00Z\"";

// The order of the members matters: the three paths are built from dir by their initialisers, so
// dir has to be declared before them.
struct Dateien {
    qt::ScratchDir dir;
    fs::path vergleich = dir / "vergleich.docx", alt = dir / "alt.docx", neu = dir / "neu.docx";
    // teile_v goes into the comparison alone and teile_q into both sources. A test whose old and
    // new version need different extra parts cannot use this fixture.
    Dateien(const std::string& v, const std::string& a, const std::string& n,
            const std::vector<std::pair<std::string, std::string>>& teile_v = {},
            const std::vector<std::pair<std::string, std::string>>& teile_q = {}) {
        kp::docx(vergleich, v, teile_v);
        kp::docx(alt, a, teile_q);
        kp::docx(neu, n, teile_q);
    }
    // Checked with the sources read by the check and read ahead, as the build does it: both
    // must answer alike.
    Quellennachweis pruefen(const std::string& lang = "en") const {
        const Quellennachweis n = fassungen_pruefen(vergleich, alt, neu, lang);
        std::vector<Nebenlauf<void>> freigaben;
        // The check receives a bare pointer to the read-ahead sources, so this shared pointer has
        // to stay in scope until the call has returned.
        const std::shared_ptr<Quellenvorlauf> vorlauf = quellen_vorlesen(alt, neu);
        const Quellennachweis v = fassungen_pruefen(vergleich, alt, neu, lang, &freigaben, vorlauf.get());
        // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function that returns
        // void. The result handed back is that of the run without reading ahead.
        EXPECT_EQ(v.warnungen, n.warnungen);
        EXPECT_EQ(v.abweichungen, n.abweichungen);
        EXPECT_EQ(v.geprueft, n.geprueft);
        return n;
    }
};

TEST(FassungenPruefen, FaithfulComparisonPassesBothWays) {
    const std::string gleich = absaetze("Clause", 3);
    // Insertion and deletion sit in one paragraph. Acceptance leaves "Added sentence here." as
    // paragraph 4 and rejection leaves "Removed sentence there.", so each pass meets a source of
    // four paragraphs.
    const Dateien d(gleich + "<w:p><w:ins " + REV + "><w:r><w:t>Added sentence here.</w:t></w:r></w:ins><w:del " + REV +
                        "><w:r><w:delText>Removed sentence there.</w:delText></w:r></w:del></w:p>",
                    gleich + kp::absatz("Removed sentence there."), gleich + kp::absatz("Added sentence here."));
    const Quellennachweis n = d.pruefen();
    EXPECT_TRUE(n.geprueft);
    EXPECT_EQ(n.abweichungen, 0);
    EXPECT_TRUE(n.warnungen.empty());
}

TEST(FassungenPruefen, TenDeviationsGiveSixWarningsAndTheClosingLine) {
    // The comparison has no marked changes, so both passes read the same ten "Clause" paragraphs.
    // They equal the new version, and all ten deviations come from rejection, where the old
    // version says "Section". Six are written out and the seventh line counts the rest: 10 - 6 =
    // 4.
    const Dateien d(absaetze("Clause", 10), absaetze("Section", 10), absaetze("Clause", 10));
    const Quellennachweis n = d.pruefen();
    EXPECT_TRUE(n.geprueft);
    EXPECT_EQ(n.abweichungen, 10);
    ASSERT_EQ(n.warnungen.size(), 7u);
    // The wording quoted is the source's "Section 1", not the "Clause 1" that stands in the
    // comparison at that place.
    EXPECT_EQ(n.warnungen[0],
              "Verification against the sources: main text, paragraph 1: after rejection of all changes the comparison "
              "file deviates from the source version (wording: “Section 1 of the agreement”).");
    EXPECT_NE(n.warnungen[5].find("paragraph 6:"), std::string::npos);
    EXPECT_EQ(n.warnungen[6], "and 4 further places");
    const Quellennachweis de = d.pruefen("de");
    EXPECT_EQ(de.warnungen[0],
              "Nachweis an den Quellen: Hauptteil, Absatz 1: nach Ablehnung aller Änderungen weicht die Vergleichsdatei "
              "von der Ausgangsfassung ab (Wortlaut: „Section 1 of the agreement“).");
    EXPECT_EQ(de.warnungen[6], "und 4 weitere Stellen");
}

// Acceptance and rejection share the six places, acceptance first.
TEST(FassungenPruefen, BothPassesShareTheSixWarnings) {
    // Acceptance finds two deviations, paragraphs 9 and 10, and rejection finds ten, 12 in all.
    // The first two warnings therefore belong to acceptance, the next four to rejection, and 12 -
    // 6 = 6 places are left for the closing line.
    const Dateien d(absaetze("Clause", 10), absaetze("Section", 10),
                    absaetze("Clause", 8) + kp::absatz("Article 9") + kp::absatz("Article 10"));
    const Quellennachweis n = d.pruefen();
    EXPECT_EQ(n.abweichungen, 12);
    ASSERT_EQ(n.warnungen.size(), 7u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NE(n.warnungen[i].find(i < 2 ? "after acceptance" : "after rejection"), std::string::npos) << n.warnungen[i];
    EXPECT_NE(n.warnungen[0].find("Article 9"), std::string::npos);
    // Rejection starts again at its first paragraph after the acceptance warnings. The " of" keeps
    // "Section 10" from matching.
    EXPECT_NE(n.warnungen[2].find("Section 1 of"), std::string::npos);
    EXPECT_EQ(n.warnungen[6], "and 6 further places");
}

// Cases of one deviation each in the acceptance pass (the old document equals the comparison
// rejected, so that pass is clean).
TEST(FassungenPruefen, SingleDeviations) {
    const std::string text = kp::absatz("First clause.");
    const std::string note = "<w:p><w:r><w:t>Liability is limited.</w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>";
    const std::string ohne_note = kp::absatz("Liability is limited.");
    const std::string bild = "<w:p><w:r><w:drawing/></w:r></w:p>";
    struct Fall {
        const char* name;
        std::string vergleich, neu;
        int abweichungen;
        std::string warnung;  // a part of the only warning
    };
    // The first case differs in the inventory alone, as the text is equal. In the second, the
    // extra paragraph counts once and the one after it is still matched, though it has moved from
    // place 2 to place 3. In the third, both paragraphs have empty text, yet losing the drawing
    // counts, with an empty wording quoted.
    const std::vector<Fall> faelle = {
        {"lost note reference", text + ohne_note, text + note, 1,
         "paragraph 2: after acceptance of all changes the wording matches the target version, but an element is "
         "missing (inventory: note reference: “Liability is limited.”)"},
        {"paragraph only in the comparison", text + kp::absatz("Invented clause.") + ohne_note, text + ohne_note, 1,
         "paragraph 2: after acceptance of all changes the comparison file deviates from the target version (wording: "
         "“Invented clause.”)"},
        {"drawing paragraph lost", text + kp::absatz(""), text + bild, 1, "(wording: “”)"},
        {"drawing paragraph kept", text + bild, text + bild, 0, ""},
    };
    for (const Fall& f : faelle) {
        // The comparison is also passed as the old version. It holds no revisions, so rejection
        // compares it with itself and whatever is counted comes from acceptance.
        const Dateien d(f.vergleich, f.vergleich, f.neu);
        const Quellennachweis n = d.pruefen();
        EXPECT_EQ(n.abweichungen, f.abweichungen) << f.name;
        // A case without an expected warning ends here; its count of 0 has already been checked
        // above.
        if (f.warnung.empty()) continue;
        ASSERT_EQ(n.warnungen.size(), 1u) << f.name;
        EXPECT_NE(n.warnungen[0].find(f.warnung), std::string::npos) << f.name << ": " << n.warnungen[0];
    }
}

// Zero deviations do not by themselves mean a match: a caller has to read geprueft first. The
// second pair shows it, since "Cell" differs from the sources' "Text" and still nothing is counted
// or warned about.
TEST(FassungenPruefen, NotCheckedWhenASourceIsNoWordPackageOrARevisionCannotBeRejected) {
    qt::ScratchDir dir;
    kp::docx(dir / "v.docx", kp::absatz("Text"));
    kp::docx(dir / "q.docx", kp::absatz("Text"));
    qt::write_file(dir / "alt.doc", "old binary");
    // The tracked cell merge is the revision that cannot be rejected here. The old version paired
    // with it is a proper package, so the refusal comes from the comparison.
    kp::docx(dir / "zelle.docx",
             "<w:tbl><w:tr><w:tc><w:tcPr><w:cellMerge " + REV + " w:vMerge=\"rest\"/></w:tcPr>" + kp::absatz("Cell") +
                 "</w:tc></w:tr></w:tbl>");
    for (const auto& [v, alt] : {std::pair{"v.docx", "alt.doc"}, std::pair{"zelle.docx", "q.docx"}}) {
        const Quellennachweis n = fassungen_pruefen(dir / v, dir / alt, dir / "q.docx", "en");
        EXPECT_FALSE(n.geprueft) << v;
        EXPECT_TRUE(n.warnungen.empty()) << v;
        EXPECT_EQ(n.abweichungen, 0) << v;
    }
}

// Headers are paired by their role; a comparison without the source's section-2 header is held
// against its section-0 header of the same type.
TEST(FassungenPruefen, HeaderOfAMissingSectionFallsBackToSectionZero) {
    const auto kopf = [](const std::string& text) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:hdr " + kp::NAMENSRAEUME + ">" +
               kp::absatz(text) + "</w:hdr>";
    };
    const auto sektion = [](const std::string& ref) {
        return "<w:sectPr>" + (ref.empty() ? "" : "<w:headerReference w:type=\"default\" r:id=\"" + ref + "\"/>") +
               "</w:sectPr>";
    };
    // Three sections, counted from 0: the first refers to rIdK1, the second to no header in any of
    // the documents, and the last to ref2, or to none if that is empty.
    const auto koerper = [&](const std::string& ref2) {
        return "<w:p><w:pPr>" + sektion("rIdK1") + "</w:pPr><w:r><w:t>One</w:t></w:r></w:p><w:p><w:pPr>" + sektion("") +
               "</w:pPr><w:r><w:t>Two</w:t></w:r></w:p>" + kp::absatz("Three") + sektion(ref2);
    };
    const auto rels = [](bool zwei) {
        std::string r = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rIdK1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" Target=\"header1.xml\"/>";
        if (zwei)
            r += "<Relationship Id=\"rIdK2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" Target=\"header2.xml\"/>";
        return r + "</Relationships>";
    };
    // The body text and the section-0 header agree everywhere, so the last section's header is the
    // one difference. Both sources hold "Last section head", while the comparison falls back to
    // "Running head". That deviates once in acceptance and once in rejection, which gives the 2
    // below.
    const Dateien d(koerper(""), koerper("rIdK2"), koerper("rIdK2"),
                    {{"word/_rels/document.xml.rels", rels(false)}, {"word/header1.xml", kopf("Running head")}},
                    {{"word/_rels/document.xml.rels", rels(true)},
                     {"word/header1.xml", kopf("Running head")},
                     {"word/header2.xml", kopf("Last section head")}});
    const Quellennachweis n = d.pruefen();
    EXPECT_TRUE(n.geprueft);
    EXPECT_EQ(n.abweichungen, 2);
    ASSERT_EQ(n.warnungen.size(), 2u);
    EXPECT_NE(n.warnungen[0].find("header, paragraph 1: after acceptance"), std::string::npos) << n.warnungen[0];
    EXPECT_NE(n.warnungen[0].find("Last section head"), std::string::npos) << n.warnungen[0];
}

// A note the comparison adds or removes is marked at its reference only; its text stands unmarked
// in the notes part. The version without the reference holds no such note, as Word shows it.
TEST(FassungenPruefen, ANoteWhoseReferenceAVersionLacksIsNoPartOfIt) {
    // The separator note stands in each notes part without being referenced from the text, and it
    // must not count as a deviation.
    const auto noten = [](const std::string& inhalt) {
        return std::vector<std::pair<std::string, std::string>>{
            {"word/footnotes.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:footnotes " +
                                       kp::NAMENSRAEUME + "><w:footnote w:type=\"separator\" w:id=\"-1\">" +
                                       kp::absatz("") + "</w:footnote>" + inhalt + "</w:footnotes>"}};
    };
    const std::string note = "<w:footnote w:id=\"1\">" + kp::absatz("The cap excludes wilful default.") + "</w:footnote>";
    const std::string text = kp::absatz("First clause.");
    const std::string satz = "<w:r><w:t>Liability is limited.</w:t></w:r>";
    const std::string verweis = "<w:r><w:footnoteReference w:id=\"1\"/></w:r>";
    const std::string mit = text + "<w:p>" + satz + verweis + "</w:p>", ohne = text + "<w:p>" + satz + "</w:p>";
    // With "ins" the new version has the note and the old one lacks it; with "del" it is the other
    // way round. Each round thus tests the missing note in a different pass.
    for (const std::string marke : {"ins", "del"}) {
        qt::ScratchDir dir;
        const fs::path vergleich = dir / "v.docx", alt = dir / "alt.docx", neu = dir / "neu.docx";
        kp::docx(vergleich, text + "<w:p>" + satz + "<w:" + marke + " " + REV + ">" + verweis + "</w:" + marke + "></w:p>",
                 noten(note));
        // The version without the reference is written with no footnotes part at all, while the
        // comparison keeps the note's text in both rounds. Counting that text in the pass that
        // drops the reference would give a deviation.
        kp::docx(marke == "ins" ? alt : neu, ohne);
        kp::docx(marke == "ins" ? neu : alt, mit, noten(note));
        const Quellennachweis n = fassungen_pruefen(vergleich, alt, neu, "en");
        EXPECT_TRUE(n.geprueft) << marke;
        EXPECT_EQ(n.abweichungen, 0) << marke;
        EXPECT_TRUE(n.warnungen.empty()) << marke << ": " << (n.warnungen.empty() ? "" : n.warnungen[0]);
    }
}

}  // namespace
}  // namespace quarvel::printing::rueckgewinnung
