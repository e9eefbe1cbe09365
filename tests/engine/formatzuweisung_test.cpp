/*
 * Checks which format differences a comparison reports, which it merely counts and which it leaves
 * out. Table cases give compare() identical wording with different run or paragraph formats, then
 * look at the change list, the format_changes count and the marks on segments and paragraphs.
 * Other tests call the helpers directly to fix the rules for estimated sizes, blanks and the
 * search for a paragraph's format. A seeded random test mixes wording and format edits and holds
 * the results against the shared invariants.
 */
#include "quarvel/engine/formatzuweisung.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"
#include "tests/engine/invarianten.hpp"

namespace quarvel::engine {
namespace {

using Laeufe = std::vector<std::pair<std::u32string, RunFormat>>;

const std::u32string SATZ = U"Der Mieter zahlt die Miete monatlich im Voraus.";
const std::u32string SCHLUSS = U"Dieser Vertrag endet mit Ablauf des Jahres.";

// "Der Mieter zahlt " | "die Miete" | " monatlich im Voraus."
Laeufe drei_laeufe(const RunFormat& mitte, const RunFormat& rand = {}) {
    // The three pieces must join to exactly SATZ, because the tests hand compare() the runs and
    // the plain text separately.
    return {{U"Der Mieter zahlt ", rand}, {U"die Miete", mitte}, {U" monatlich im Voraus.", rand}};
}

// setzen gets two default formats and alters one or both; beschreibung is the UTF-8 wording
// expected in the entry's new_text.
struct Laufformatfall {
    const char* name;
    std::function<void(RunFormat& alt, RunFormat& neu)> setzen;
    const char* beschreibung;
};

// Two words of an unchanged sentence change their character format: one format entry with those
// words and the wording of the change, the sentence cut into three unchanged segments.
TEST(Formatzuweisung, RunFormatKindsGiveOneEntryWithTheirWording) {
    const std::vector<Laufformatfall> faelle{
        {"bold", [](RunFormat&, RunFormat& n) { n.bold = true; }, "Fett hinzugefügt"},
        {"italic removed", [](RunFormat& a, RunFormat&) { a.italic = true; }, "Kursiv entfernt"},
        {"underline", [](RunFormat&, RunFormat& n) { n.underline = true; }, "Unterstreichung hinzugefügt"},
        {"strike", [](RunFormat&, RunFormat& n) { n.strike = true; }, "Durchstreichung hinzugefügt"},
        {"superscript", [](RunFormat&, RunFormat& n) { n.superscript = true; }, "Hochstellung hinzugefügt"},
        {"size direct",
         [](RunFormat& a, RunFormat& n) {
             // Sizes are in half points, so 22 and 24 are reported as 11 and 12.
             a.size_halfpt = 22, n.size_halfpt = 24;
             n.size_direkt = true;
         },
         "Schriftgröße 11 auf 12"},
        {"half point size",
         [](RunFormat& a, RunFormat& n) {
             a.size_halfpt = 21, n.size_halfpt = 24;
             // Here the old side carries the direct mark, in the case above the new side; one
             // marked side is enough for the size to count. The odd value 21 gives 10.5.
             a.size_direkt = true;
         },
         "Schriftgröße 10.5 auf 12"},
        {"font direct",
         [](RunFormat& a, RunFormat& n) {
             a.font = "Arial", n.font = "Times New Roman";
             n.font_direkt = true;
         },
         "Schriftart geändert"},
        {"colour", [](RunFormat&, RunFormat& n) { n.color = "FF0000"; }, "Textfarbe geändert"},
        {"highlight added", [](RunFormat&, RunFormat& n) { n.highlight = "yellow"; }, "Hervorhebung hinzugefügt"},
        {"highlight changed", [](RunFormat& a, RunFormat& n) { a.highlight = "yellow", n.highlight = "green"; },
         "Hervorhebung geändert"},
        {"bold removed and colour",
         [](RunFormat& a, RunFormat& n) {
             a.bold = true;
             n.color = "00FF00";
         },
         "Fett entfernt, Textfarbe geändert"},
    };
    for (const auto& f : faelle) {
        RunFormat a, n;
        f.setzen(a, n);
        CompareInputs in;
        // The list holds one element per paragraph, and nullopt stands for SCHLUSS, which comes
        // without runs.
        in.old_runs = AbsatzLaeufe{drei_laeufe(a), std::nullopt};
        in.new_runs = AbsatzLaeufe{drei_laeufe(n), std::nullopt};
        const std::vector<std::u32string> texte{SATZ, SCHLUSS};
        const auto r = compare(texte, texte, in);
        // This must stop the test on failure, since changes[0] is read next.
        ASSERT_EQ(r.changes.size(), 1u) << f.name;
        const auto& c = r.changes[0];
        EXPECT_EQ(c.kind, "format") << f.name;
        // In a format entry old_text holds the affected words, while new_text and kern_neu hold
        // the description of the change instead of any wording.
        EXPECT_EQ(c.old_text, U"die Miete") << f.name;
        EXPECT_EQ(text::to_utf8(c.new_text), f.beschreibung) << f.name;
        EXPECT_EQ(c.kern_neu, c.new_text) << f.name;
        EXPECT_EQ(c.context, U"Der Mieter zahlt") << f.name;
        EXPECT_EQ(r.format_changes, 1) << f.name;
        const auto& segs = r.paragraphs[0].segments;
        ASSERT_EQ(segs.size(), 3u) << f.name;
        EXPECT_TRUE(segs[1].fmt_changed && !segs[0].fmt_changed && !segs[2].fmt_changed) << f.name;
        ASSERT_TRUE(segs[1].runs.has_value());
        // The segment carries the revised side's format. Where a format was removed, as with
        // italic, that is the default format.
        EXPECT_EQ(segs[1].runs->at(0).second, n) << f.name;
        EXPECT_TRUE(testing::invarianten(texte, texte, r)) << f.name;

        // The same inputs with formatting ignored must leave nothing, which shows that the entry
        // above came from the formats alone.
        CompareInputs ohne = in;
        ohne.options = CompareOptions{.ignore_formatting = true};
        const auto s = compare(texte, texte, ohne);
        EXPECT_TRUE(s.changes.empty()) << f.name;
        EXPECT_EQ(s.format_changes, 0) << f.name;
    }
}

TEST(Formatzuweisung, InheritedOrEstimatedSizesAndFontsAreNoChange) {
    RunFormat a, n;
    a.size_halfpt = 22, n.size_halfpt = 24;  // both from the style
    // The third argument marks recognised text, the fourth an unchanged style. Without a direct
    // mark, 22 against 24 counts only when the style is the same.
    EXPECT_FALSE(_run_formats_differ(a, n, false, false));
    EXPECT_TRUE(_run_formats_differ(a, n, false, true));  // same style: the look itself changed
    n.size_direkt = true;
    EXPECT_TRUE(_run_formats_differ(a, n, false, false));
    // Recognition silences even a size marked as direct, but not bold, as the check further down
    // shows.
    EXPECT_FALSE(_run_formats_differ(a, n, true, false));  // recognition sizes are estimates
    RunFormat ohne = a;
    // Size 0 means that no size is known on that side, so there is nothing to compare, even though
    // n has a direct size and the style is the same.
    ohne.size_halfpt = 0;
    EXPECT_FALSE(_run_formats_differ(ohne, n, false, true));  // inherited never counts
    n.bold = true;
    EXPECT_TRUE(_run_formats_differ(a, n, true, false));
    // The general wording is used when one side has no format at all, and also when the two
    // formats show no difference to name.
    EXPECT_EQ(_describe_format_delta(std::nullopt, n), "Formatierung geändert");
    EXPECT_EQ(_describe_format_delta(a, a), "Formatierung geändert");
}

TEST(Formatzuweisung, FlaggedBlanksAreNotAFinding) {
    RunFormat fett;
    fett.bold = true;
    Segment s = _segment("equal", U"ab  cd");
    // There is one format per character of "ab  cd", so both vectors need six elements, and
    // indexes 2 and 3 are the two blanks.
    const std::vector<RunFormat> alt(6);
    std::vector<RunFormat> neu(6);
    neu[2] = neu[3] = fett;
    std::vector<Segment> out;
    // The segment is still cut in three where the format changes, but the blank piece is neither
    // flagged nor counted: bold on a blank cannot be seen.
    EXPECT_EQ(_emit_equal_with_format(s, out, alt, neu, false, false), 0);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FALSE(out[1].fmt_changed);
    EXPECT_EQ(out[1].text, U"  ");
}

struct Absatzformatfall {
    const char* name;
    std::function<void(ParaFormat& alt, ParaFormat& neu)> setzen;
    // zaehlung is the expected format_changes and arten the expected entry kinds in order. In the
    // table a difference is either counted or listed: alignment gives 1 and no entry, numbering 0
    // and one entry. texte is compared only when there is an entry.
    long zaehlung;
    std::vector<std::string> arten;
    std::pair<std::string, std::string> texte;
};

// Paragraph-level differences of an unchanged paragraph: a pure list change is a numbering
// entry, a style change a style entry with the two names (or the two looks when only the
// style's look changed), anything else is counted without an entry.
TEST(Formatzuweisung, ParagraphFormatKinds) {
    const std::vector<Absatzformatfall> faelle{
        {"alignment", [](ParaFormat&, ParaFormat& n) { n.align = "center"; }, 1, {}, {}},
        {"indentation", [](ParaFormat&, ParaFormat& n) { n.indent_twips = 720; }, 1, {}, {}},
        {"paragraph bold", [](ParaFormat&, ParaFormat& n) { n.bold = true; }, 1, {}, {}},
        {"numbering",
         [](ParaFormat& a, ParaFormat& n) {
             // List and level both change, yet this gives one numbering entry, with empty texts
             // because no wording is involved.
             a.list_id = 1, a.list_level = 0;
             n.list_id = 2, n.list_level = 1;
         },
         0,
         {"numbering"},
         {"", ""}},
        {"style",
         [](ParaFormat& a, ParaFormat& n) { a.style = "Standard", n.style = "Überschrift 1"; },
         0,
         {"stylechange"},
         {"Standard", "Überschrift 1"}},
        {"style look",
         [](ParaFormat& a, ParaFormat& n) {
             // With the same style name on both sides, the entry adds font and size to tell them
             // apart; 21 half points become 10.5 pt.
             a.style = n.style = "Standard";
             a.font = "Arial", a.size_halfpt = 22;
             n.font = "Calibri", n.size_halfpt = 21;
         },
         0,
         {"stylechange"},
         {"Standard (Arial, 11 pt)", "Standard (Calibri, 10.5 pt)"}},
    };
    for (const auto& f : faelle) {
        ParaFormat a, n;
        f.setzen(a, n);
        CompareInputs in;
        // The second element is a default format for SCHLUSS, equal on both sides, so a finding
        // can only come from the first paragraph.
        in.old_formats = std::vector<ParaFormat>{a, {}};
        in.new_formats = std::vector<ParaFormat>{n, {}};
        const std::vector<std::u32string> texte{SATZ, SCHLUSS};
        const auto r = compare(texte, texte, in);
        EXPECT_EQ(r.format_changes, f.zaehlung) << f.name;
        std::vector<std::string> arten;
        for (const auto& c : r.changes) arten.push_back(c.kind);
        EXPECT_EQ(arten, f.arten) << f.name;
        if (!r.changes.empty()) {
            EXPECT_EQ(text::to_utf8(r.changes[0].old_text), f.texte.first) << f.name;
            EXPECT_EQ(text::to_utf8(r.changes[0].new_text), f.texte.second) << f.name;
            EXPECT_EQ(r.changes[0].context, SATZ) << f.name;
            // paragraph_index counts from 1, so this entry belongs to r.paragraphs[0].
            EXPECT_EQ(r.changes[0].paragraph_index, 1) << f.name;
        }
        ASSERT_TRUE(r.paragraphs[0].fmt.has_value());
        // The paragraph carries the revised format in every case, also where the difference was
        // only counted.
        EXPECT_EQ(*r.paragraphs[0].fmt, n) << f.name;
        EXPECT_TRUE(testing::invarianten(texte, texte, r)) << f.name;
    }
}

TEST(Formatzuweisung, ChangedWordingIsCountedNotMarked) {
    ParaFormat a, n;
    // The same list change would give a numbering entry under unchanged wording. Here "monatlich"
    // becomes "jährlich" as well, so it only raises format_changes, and the list holds just the
    // wording change.
    a.list_id = 1, n.list_id = 2;
    CompareInputs in;
    in.old_formats = std::vector<ParaFormat>{a, {}};
    in.new_formats = std::vector<ParaFormat>{n, {}};
    const auto r = compare({SATZ, SCHLUSS}, {U"Der Mieter zahlt die Miete jährlich im Voraus.", SCHLUSS}, in);
    EXPECT_FALSE(r.paragraphs[0].numbering_changed);
    EXPECT_EQ(r.format_changes, 1);
    ASSERT_EQ(r.changes.size(), 1u);
    EXPECT_EQ(r.changes[0].kind, "repl");
}

TEST(Formatzuweisung, ScanEstimatesCountNothing) {
    ParaFormat a, n;
    a.size_halfpt = 22, n.size_halfpt = 24;
    a.indent_twips = 100, n.font = "Arial";
    CompareInputs in;
    // With recognition tolerance, differing size, indentation and font count nothing. The second
    // run, with default options, shows that the same three differences count once for the
    // paragraph, not once per field.
    in.options = CompareOptions{.ocr_tolerant = true};
    in.old_formats = std::vector<ParaFormat>{a, {}};
    in.new_formats = std::vector<ParaFormat>{n, {}};
    EXPECT_EQ(compare({SATZ, SCHLUSS}, {SATZ, SCHLUSS}, in).format_changes, 0);
    in.options = CompareOptions{};
    EXPECT_EQ(compare({SATZ, SCHLUSS}, {SATZ, SCHLUSS}, in).format_changes, 1);
}

// The cursor moves forward only: a text found twice takes the occurrence at or after it, and a
// paragraph that is not found (reworded) leaves the cursor in place.
TEST(Formatzuweisung, CursorNeverMovesBack) {
    std::vector<DiffParagraph> p(3);
    p[0].segments = {_segment("equal", U"Gleich")};
    // The format is looked up by the new wording, and the doubled blank in "Neu  gefasst" must not
    // keep it from matching "Neu gefasst".
    p[1].segments = {_segment("delete", U"Alt"), _segment("insert", U"Neu  gefasst")};
    p[2].segments = {_segment("equal", U"Gleich")};
    std::vector<ParaFormat> nf(3);
    // The style letters only show which element was picked: the second "Gleich" must get C, not
    // the A of the first.
    nf[0].style = "A", nf[1].style = "B", nf[2].style = "C";
    _assign_formats(p, {}, std::nullopt, {U"Gleich", U"Neu gefasst", U"Gleich"}, nf);
    EXPECT_EQ(p[0].fmt->style, "A");
    EXPECT_EQ(p[1].fmt->style, "B");
    EXPECT_EQ(p[2].fmt->style, "C");
    std::vector<DiffParagraph> q(2);
    // This text is not in the list, so the paragraph stays without a format. The next one still
    // gets A; had the miss moved the cursor past the first element, it would get C.
    q[0].segments = {_segment("insert", U"Nirgends")};
    q[1].segments = {_segment("equal", U"Gleich")};
    _assign_formats(q, {}, std::nullopt, {U"Gleich", U"x", U"Gleich"}, nf);
    EXPECT_FALSE(q[0].fmt.has_value());
    EXPECT_EQ(q[1].fmt->style, "A");
}

// Random character formats on random edits: the runs attached to every segment spell its text
// and the invariants hold, with the change list checked against its paragraphs.
TEST(Formatzuweisung, SeededFormatsKeepTheInvariants) {
    const std::vector<std::u32string> woerter{U"Der",    U"Mieter", U"zahlt",   U"die", U"Miete.", U"und",
                                              U"haftet", U"für",    U"Schäden", U"an",  U"der",    U"Sache"};
    // Fixed seeds make a failure repeatable with the same standard library; the distribution may
    // draw other numbers under another one.
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 g(seed);
        // Draws from 0 to n - 1, so n must be at least 1; with 0 the subtraction would wrap
        // around.
        auto bis = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(g); };
        auto format = [&] {
            RunFormat f;
            f.bold = bis(3) == 0;
            f.italic = bis(4) == 0;
            f.color = bis(5) == 0 ? "FF0000" : "";
            return f;
        };
        auto absatz = [&](std::vector<std::u32string>& texte, AbsatzLaeufe& laeufe) {
            Laeufe l;
            std::u32string t;
            const std::size_t n = 3 + bis(12);
            for (std::size_t k = 0; k < n; ++k) {
                // Each word after the first brings its blank along, so the runs joined together
                // spell the paragraph text without gaps.
                const std::u32string w = (k ? U" " : U"") + woerter[bis(woerter.size())];
                l.emplace_back(w, format());
                t += w;
            }
            texte.push_back(t);
            laeufe.push_back(l);
        };
        std::vector<std::u32string> alt, neu;
        AbsatzLaeufe la, ln;
        for (std::size_t k = 0, n = 2 + bis(6); k < n; ++k) absatz(alt, la);
        for (std::size_t k = 0; k < alt.size(); ++k) {
            // About one paragraph in three is replaced by a new one. The others keep their wording
            // and get a new format on roughly one run in four, so both sides end with equally many
            // paragraphs.
            if (bis(3) == 0) {
                absatz(neu, ln);
                continue;
            }
            neu.push_back(alt[k]);
            Laeufe l = *la[k];
            for (auto& [t, f] : l)
                if (bis(4) == 0) f = format();
            ln.push_back(l);
        }
        CompareInputs in;
        in.old_runs = la;
        in.new_runs = ln;
        in.structure_reliable = seed % 2 == 0;
        const auto r = compare(alt, neu, in);
        CompareOptions o;
        o.case_sensitive = in.structure_reliable;
        // The first bad seed ends the test, with its number and both sides written out.
        ASSERT_TRUE(testing::invarianten(alt, neu, r, o)) << "seed " << seed << "\n"
                                                          << testing::beschreibung(alt, neu, r);
        for (const auto& p : r.paragraphs)
            for (const auto& s : p.segments) {
                // Runs are optional on a segment; those without them have nothing to compare.
                if (!s.runs) continue;
                std::u32string t;
                for (const auto& x : *s.runs) t += x.first;
                ASSERT_EQ(t, s.text) << "seed " << seed;
            }
    }
}

}  // namespace
}  // namespace quarvel::engine
