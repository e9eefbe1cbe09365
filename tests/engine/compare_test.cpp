/*
 * Runs the whole comparison from two paragraph lists to a finished result and checks both the
 * change list and the segments from which either version can be rebuilt. The first tests spell out
 * the expected entries for short texts. The middle group replays segments and paragraph marks to
 * get the accepted and the rejected version and holds them against the inputs. The last group
 * edits random documents with fixed seeds and checks general invariants. There a single generator
 * is passed by reference through all steps, so the order of the calls decides what a seed
 * produces.
 */
#include "quarvel/engine/compare.hpp"

#include <algorithm>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/i18n.hpp"
#include "tests/engine/invarianten.hpp"

namespace quarvel::engine {
namespace {

using Absaetze = std::vector<std::u32string>;

// The warning is how these tests learn which way a comparison went: it is present when the whole
// documents were compared as one stream of words and absent when paragraphs were aligned. It is
// looked up by its exact German text, so the results must carry their warnings in German.
bool wortstrom(const CompareResult& r) {
    return std::find(r.warnings.begin(), r.warnings.end(), tr(WORTSTROM_WARNUNG, "de")) != r.warnings.end();
}

std::vector<std::string> kinds(const CompareResult& r) {
    std::vector<std::string> k;
    for (const auto& c : r.changes) k.push_back(c.kind);
    return k;
}

TEST(Compare, IdenticalDocuments) {
    // The empty paragraph in the middle takes part as well, so a blank line must give neither a
    // change nor a warning.
    const Absaetze a{U"Der Vertrag beginnt am 1. Januar.", U"", U"Er endet am 31. Dezember."};
    CompareInputs in;
    in.structure_reliable = true;
    const auto r = compare(a, a, in);
    EXPECT_TRUE(r.changes.empty());
    EXPECT_TRUE(r.identical());
    EXPECT_EQ(r.similarity(), 100.0);
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_TRUE(testing::invarianten(a, a, r));
}

TEST(Compare, EmptyOriginalTakesTheWordStream) {
    const Absaetze neu{U"Alles ist neu.", U"Auch dies."};
    const auto r = compare({}, neu);
    EXPECT_TRUE(wortstrom(r));
    EXPECT_EQ(r.words_total_old, 0);
    // Three words and two words make 5. The word stream still lists one entry for each of the two
    // paragraphs.
    EXPECT_EQ(r.words_inserted, 5);
    EXPECT_EQ(kinds(r), (std::vector<std::string>{"ins", "ins"}));
    EXPECT_TRUE(testing::invarianten({}, neu, r));
}

TEST(Compare, OneSentenceOneEntryWithCores) {
    // Both edits lie in one paragraph but in different sentences, so two entries are expected.
    // Each quotes its own sentence and not the paragraph.
    const Absaetze alt{U"Die Miete beträgt 500 Euro. Sie ist monatlich im Voraus zu zahlen.", U"Schluss."};
    const Absaetze neu{U"Die Miete beträgt 650 Euro. Sie ist monatlich im Nachhinein zu zahlen.", U"Schluss."};
    const auto r = compare(alt, neu);
    ASSERT_EQ(r.changes.size(), 2u);
    EXPECT_EQ(r.changes[0].kind, "repl");
    EXPECT_EQ(r.changes[0].old_text, U"Die Miete beträgt 500 Euro.");
    EXPECT_EQ(r.changes[0].new_text, U"Die Miete beträgt 650 Euro.");
    // The entry's texts hold the whole sentence, the cores just the words that differ. The context
    // is the unchanged wording in front of the first difference.
    EXPECT_EQ(r.changes[0].kern_alt, U"500");
    EXPECT_EQ(r.changes[0].kern_neu, U"650");
    EXPECT_EQ(r.changes[0].context, U"Die Miete beträgt");
    EXPECT_EQ(r.changes[1].old_text, U"Sie ist monatlich im Voraus zu zahlen.");
    EXPECT_EQ(r.changes[1].number, 2);
    EXPECT_FALSE(wortstrom(r));
    EXPECT_TRUE(testing::invarianten(alt, neu, r));

    // Now both edits fall into one sentence and share one entry. Its core joins the deleted words,
    // with the … standing for the unchanged words between them.
    const Absaetze alt2{U"Die Miete beträgt 500 Euro monatlich im Voraus.", U"Schluss."};
    const Absaetze neu2{U"Die Miete beträgt 650 Euro monatlich im Nachhinein.", U"Schluss."};
    const auto r2 = compare(alt2, neu2);
    ASSERT_EQ(r2.changes.size(), 1u);
    EXPECT_EQ(r2.changes[0].kern_alt, U"500 … Voraus");
}

TEST(Compare, CaseCountsOnlyWhereTheCapitalsAreTheAuthors) {
    const Absaetze alt{U"Die Gesellschaft haftet nicht.", U"Ende der Regelung hier."};
    const Absaetze neu{U"Die GESELLSCHAFT haftet nicht.", U"Ende der Regelung hier."};
    // Without any sign that the capitals are reliable, a difference in case alone is no change.
    EXPECT_TRUE(compare(alt, neu).changes.empty());
    // Word files, and two typeset PDFs (a capital makes a defined term), report the change as
    // a spelling entry; recognised text keeps its leniency.
    struct Fall {
        const char* name;
        bool word, gesetzt, erkannt;
    };
    // In the last row case_reliable and ocr_tolerant are both set, and the tolerance for
    // recognised text wins. The first two rows show that either flag is enough on its own to make
    // case count.
    for (const Fall& f : {Fall{"Word files", true, false, false}, Fall{"typeset PDFs", false, true, false},
                          Fall{"recognised text", false, true, true}}) {
        CompareInputs in;
        in.structure_reliable = f.word;
        in.case_reliable = f.gesetzt;
        in.options = CompareOptions{.ocr_tolerant = f.erkannt};
        const auto r = compare(alt, neu, in);
        if (f.erkannt) {
            EXPECT_TRUE(r.changes.empty()) << f.name;
            continue;
        }
        ASSERT_EQ(r.changes.size(), 1u) << f.name;
        EXPECT_EQ(r.changes[0].kind, "schreibweise");
        // A spelling entry quotes the word alone; a replacement would quote the whole sentence.
        EXPECT_EQ(r.changes[0].old_text, U"Gesellschaft");
        EXPECT_EQ(r.changes[0].new_text, U"GESELLSCHAFT");
        // These runs compared with case, although the caller never set case_sensitive. The check
        // has to be given the options that really applied, or it would judge the result by the
        // wrong rule.
        EXPECT_TRUE(testing::invarianten(alt, neu, r, CompareOptions{.case_sensitive = true}));
    }
}

TEST(Compare, FoldedQuotesGiveWarningsNotChanges) {
    // The two sides differ in nothing but the style of their quotation marks. These are made alike
    // before matching, so no entry appears, and the reader learns of it through two warnings: the
    // general one first, then a count by kind of character.
    const Absaetze alt{U"Er sagte \"ja\" und 'nein'."};
    const Absaetze neu{U"Er sagte „ja“ und ‚nein‘."};
    const auto r = compare(alt, neu);
    EXPECT_TRUE(r.changes.empty());
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_EQ(r.warnings[0], tr("warn_zeichen_vereinheitlicht", "de"));
    EXPECT_NE(r.warnings[1].find("Anführungszeichen (6)"), std::string::npos) << r.warnings[1];
    // With strict characters nothing is made alike. The quotation marks turn up as changes, and
    // the general warning would be wrong and must be gone.
    CompareOptions streng;
    streng.zeichen_streng = true;
    const auto s = compare(alt, neu, {.options = streng});
    EXPECT_EQ(std::count(s.warnings.begin(), s.warnings.end(), tr("warn_zeichen_vereinheitlicht", "de")), 0);
    EXPECT_FALSE(s.changes.empty());
}

TEST(Compare, ParagraphMarksCountedOnlyWithReliableStructure) {
    // An inserted paragraph brings its mark (a split of a paragraph shows no mark: its pieces
    // stay unchanged text).
    const Absaetze alt{U"Erster Satz des Absatzes.", U"Dritter Absatz bleibt gleich."};
    const Absaetze neu{U"Erster Satz des Absatzes.", U"Zweiter Satz hier.", U"Dritter Absatz bleibt gleich."};
    CompareInputs in;
    in.structure_reliable = true;
    const auto r = compare(alt, neu, in);
    EXPECT_EQ(r.paragraph_marks, 1);
    EXPECT_TRUE(testing::invarianten(alt, neu, r));
    // The same pair with default inputs: paragraph ends that are not known to be reliable are not
    // counted as marks.
    const auto s = compare(alt, neu);
    EXPECT_EQ(s.paragraph_marks, 0);
    EXPECT_TRUE(testing::invarianten(alt, neu, s));
}

// Thirty questions with short recurring answers, a blank line after each line, as a text file
// is read: one changed answer is one change, whatever the blank lines, and never sends the pair
// to the whole-document word stream.
TEST(Compare, BlankLinesBetweenParagraphsDoNotDecideTheAlignment) {
    const auto fragen = [](std::size_t leer, bool geaendert) {
        Absaetze d;
        for (int k = 1; k <= 30; ++k) {
            // The number makes each question unique, while the three answers recur ten times each.
            // The questions are what the alignment can hold on to.
            d.push_back(U"Does clause " + text::from_utf8(std::to_string(k)) + U" apply?");
            d.insert(d.end(), leer, U"");
            d.push_back(Absaetze{U"Yes.", U"No.", U"It depends."}[(k * 7 - 7) % 3]);
            // No blank lines follow the last answer, so the two documents end alike whatever their
            // spacing.
            if (k < 30) d.insert(d.end(), leer, U"");
        }
        // The first answer follows one question and leer blank lines: with leer = 2 the question
        // is at 0, the blanks at 1 and 2, and the answer at 3.
        if (geaendert) d[1 + leer] = U"Yes indeed.";
        return d;
    };
    for (const auto& [leer_alt, leer_neu] : {std::pair<std::size_t, std::size_t>{1, 1}, {2, 2}, {1, 2}, {2, 1}}) {
        const Absaetze alt = fragen(leer_alt, false), neu = fragen(leer_neu, true);
        const auto r = compare(alt, neu);
        EXPECT_FALSE(wortstrom(r)) << leer_alt << " " << leer_neu;
        // The check must stop here on a wrong count, since the next lines read the first entry.
        ASSERT_EQ(r.changes.size(), 1u) << leer_alt << " " << leer_neu << "\n" << testing::beschreibung(alt, neu, r);
        EXPECT_EQ(r.changes[0].old_text, U"Yes.");
        EXPECT_EQ(r.changes[0].new_text, U"Yes indeed.");
        EXPECT_TRUE(testing::invarianten(alt, neu, r));
    }
}

// Hard-wrapped lines (a licence read one paragraph per line) that a revision wrapped anew: the
// words carried over a moved line break are no change; only real edits are listed. The words
// expected are read off the inputs.
Absaetze gefaltet(const Absaetze& v) {
    // Comparing two versions in this form ignores the width of blanks and the empty lines but
    // still sees where each line with words ends.
    Absaetze out;
    for (const auto& t : v)
        if (!text::split(t).empty()) out.push_back(text::join(text::split(t), U" "));
    return out;
}

// The two versions a file written from the result holds: accepting every change (inserted and
// moved-in text, no deleted mark) and rejecting every change (deleted and moved-away text, no
// inserted mark), unchanged text as the revised version has it, paragraph for paragraph, the
// empty ones too (and one after the last paragraph mark).
std::pair<Absaetze, Absaetze> fassungen_mit_leeren(const CompareResult& r) {
    // Both versions start with one open paragraph. Text goes to the last one and a paragraph mark
    // opens the next, so a version whose final mark counts ends with an empty paragraph.
    Absaetze angenommen{U""}, abgelehnt{U""};
    for (const DiffParagraph& p : r.paragraphs) {
        for (const Segment& s : p.segments) {
            // Unchanged text goes to both versions. Deleted and moved-away text is kept from the
            // accepted one, inserted and moved-in text from the rejected one.
            if (s.op != "delete" && s.op != "move_from") angenommen.back() += s.text;
            if (s.op != "insert" && s.op != "move_to") abgelehnt.back() += s.text;
        }
        // A deleted mark does not end the line in the accepted version, so the next paragraph runs
        // on: "ab" with a deleted mark, then "cd", gives "abcd" when accepted and "ab", "cd" when
        // rejected. A suppressed mark is not shown as a change and ends the line in both versions.
        if (!(p.break_op == "delete" && !p.suppress_break_mark)) angenommen.emplace_back();
        if (!(p.break_op == "insert" && !p.suppress_break_mark)) abgelehnt.emplace_back();
    }
    return {angenommen, abgelehnt};
}

// The same with white space runs one blank and paragraphs without characters left out.
std::pair<Absaetze, Absaetze> fassungen(const CompareResult& r) {
    const auto [angenommen, abgelehnt] = fassungen_mit_leeren(r);
    return {gefaltet(angenommen), gefaltet(abgelehnt)};
}

// Blanks that differ inside unchanged text of a text file (a blank between two marks, a run of
// blanks, a no-break space): no entry, but rejecting gives the original's blanks and accepting
// the revised version's, character for character.
TEST(Compare, TheOriginalsBlanksComeBackOnRejectingWithoutAnEntry) {
    struct Fall {
        std::u32string alt, neu;
    };
    const std::vector<Fall> faelle{
        {U"   addr-spec list, e.g., \"In-Reply-To:\" \",\" ) and more", U"   addr-spec list, e.g., \"In-Reply-To:\" \",\") and more"},
        {U"The seller  shall deliver the goods.", U"The seller shall deliver the goods."},
        {U"Payment under Section\u00A05 is due.", U"Payment under Section 5 is due."},
        {U"No blank,here.", U"No blank, here."},
    };
    for (const Fall& f : faelle) {
        // The same unchanged lines stand before and after the varied one, so it can be read back
        // as paragraph 1 of the result.
        const Absaetze alt{U"Terms of service", f.alt, U"Contact us."}, neu{U"Terms of service", f.neu, U"Contact us."};
        CompareInputs in;
        in.absatzgrenzen_zeigen = true;
        const CompareResult r = compare(alt, neu, in);
        EXPECT_TRUE(r.changes.empty()) << text::to_utf8(f.alt) << "\n" << testing::beschreibung(alt, neu, r);
        std::u32string angenommen, abgelehnt;
        // The change list is empty, yet the two versions differ in their blanks, so the difference
        // has to be in the segments. For "seller  shall" rejecting must bring back the second
        // blank and accepting must leave it out. Nothing is folded before the comparison, because
        // folding would hide exactly these blanks.
        for (const Segment& s : r.paragraphs.at(1).segments) {
            if (s.op != "delete" && s.op != "move_from") angenommen += s.text;
            if (s.op != "insert" && s.op != "move_to") abgelehnt += s.text;
        }
        EXPECT_EQ(text::to_utf8(abgelehnt), text::to_utf8(f.alt));
        EXPECT_EQ(text::to_utf8(angenommen), text::to_utf8(f.neu));
    }
}

// Lines of a text file joined, split, wrapped anew or broken inside a word: with the original's
// paragraph ends laid over the result, accepting gives the revised lines and rejecting the
// original's, line for line.
TEST(Compare, TheOriginalsLinesComeBackOnRejecting) {
    // All cases get the same frame of unchanged lines. The varied lines then have fixed neighbours
    // on both sides, and a line end that slipped out of the varied part would show as a wrong
    // frame line.
    const Absaetze rand_vorn{U"Terms of service", U"", U"These terms apply to every account."};
    const Absaetze rand_hinten{U"", U"Contact us with any question about these terms."};
    const auto mit_rand = [&](Absaetze mitte) {
        Absaetze d = rand_vorn;
        d.insert(d.end(), mitte.begin(), mitte.end());
        d.insert(d.end(), rand_hinten.begin(), rand_hinten.end());
        return d;
    };
    struct Fall {
        const char* name;
        Absaetze alt, neu;
    };
    // The first case also drops the leading hyphens, so a real deletion sits right beside the
    // moved line end. In the last one the revision breaks "In-Reply-To:" after its first hyphen,
    // and rejecting must join the word again without a blank.
    const std::vector<Fall> faelle{
        {"two lines joined",
         {U"- The service is billed in advance and is non-refundable.", U"- No exceptions will be made."},
         {U"The service is billed in advance and is non-refundable. No exceptions will be made."}},
        {"one line split", {U"The service is billed in advance. It is non-refundable."},
         {U"The service is billed in advance.", U"It is non-refundable."}},
        {"wrapped anew",
         {U"This standard specifies a syntax for text messages that are sent",
          U"between computer users, within the framework of electronic mail", U"messages, and nothing else."},
         {U"This standard specifies a syntax", U"for text messages that are sent between computer users, within the",
          U"framework of electronic mail messages, and nothing else."}},
        {"a word broken at a hyphen",
         {U"then the new message will have no \"In-Reply-To:\"", U"field at all in its header."},
         {U"then the new message will have no \"In-", U"Reply-To:\" field at all in its header."}},
    };
    for (const Fall& f : faelle) {
        const Absaetze alt = mit_rand(f.alt), neu = mit_rand(f.neu);
        CompareInputs in;
        in.absatzgrenzen_zeigen = true;
        const CompareResult r = compare(alt, neu, in);
        // The flag reports that the original's paragraph ends could be placed exactly. The
        // rejected version below can match line for line just when that holds.
        EXPECT_TRUE(r.absatzgrenzen_genau) << f.name;
        // This form leaves out empty lines and folds blanks on both sides, so the check is about
        // words and line ends. Empty lines have a test of their own.
        const auto [angenommen, abgelehnt] = fassungen(r);
        EXPECT_EQ(angenommen, gefaltet(neu)) << f.name;
        EXPECT_EQ(abgelehnt, gefaltet(alt)) << f.name;
        EXPECT_TRUE(testing::invarianten(alt, neu, r)) << f.name;
    }
}

// Empty lines of a text file one version lacks, beside unchanged, edited and inserted lines: no
// entry, but rejecting gives the original's lines and accepting the revised version's, empty
// lines included, each where its version has it (the marks as a writer shows them).
TEST(Compare, TheOriginalsEmptyLinesComeBackOnRejecting) {
    const auto versionen = [](const CompareResult& r) {
        auto [angenommen, abgelehnt] = fassungen_mit_leeren(r);
        // Blanks inside a line are folded, but empty lines stay, since they are what is checked
        // here. The empty paragraphs at the end are removed because the rebuilding opens one after
        // the last mark. None of the inputs ends in an empty line, so no real line is lost.
        for (Absaetze* v : {&angenommen, &abgelehnt}) {
            for (auto& t : *v) t = text::join(text::split(t), U" ");
            while (!v->empty() && v->back().empty()) v->pop_back();
        }
        return std::pair{angenommen, abgelehnt};
    };
    struct Fall {
        const char* name;
        Absaetze alt, neu;
        // Number of entries expected in the change list. Empty lines alone add none. The first
        // case has gaps of 1, 2 and 1 empty lines against 0, 1 and 2 and still expects 0, while an
        // edited or inserted line of words counts 1.
        std::size_t eintraege;
    };
    const std::vector<Fall> faelle{
        {"empty lines moved between unchanged lines",
         {U"Alpha one two three.", U"", U"Beta four five six.", U"", U"", U"Gamma seven eight.", U"", U"Delta nine ten."},
         {U"Alpha one two three.", U"Beta four five six.", U"", U"Gamma seven eight.", U"", U"", U"Delta nine ten."},
         0},
        {"an empty line added before an edited line",
         {U"The parties agree as follows.", U"The seller delivers the goods.", U"Payment is due in thirty days."},
         {U"The parties agree as follows.", U"", U"The seller delivers all goods.", U"Payment is due in thirty days."},
         1},
        {"empty lines dropped around an inserted line",
         {U"The parties agree as follows.", U"", U"", U"Payment is due in thirty days."},
         {U"The parties agree as follows.", U"A deposit is paid on signing.", U"Payment is due in thirty days."},
         1},
        {"a run of empty lines added between unchanged lines",
         {U"Alpha one two three.", U"", U"Beta four five six."},
         {U"Alpha one two three.", U"", U"", U"", U"Beta four five six."},
         0},
        {"words added at the end of a line followed by added empty lines",
         {U"The parties agree as follows.", U"Payment is due in thirty days."},
         {U"The parties agree as follows. Both sign.", U"", U"", U"Payment is due in thirty days."},
         1},
    };
    for (const Fall& f : faelle) {
        CompareInputs in;
        in.absatzgrenzen_zeigen = true;
        const CompareResult r = compare(f.alt, f.neu, in);
        EXPECT_EQ(r.changes.size(), f.eintraege) << f.name << "\n" << testing::beschreibung(f.alt, f.neu, r);
        const auto [angenommen, abgelehnt] = versionen(r);
        // The inputs are used as they are, unfolded, so an empty line that ends up in the wrong
        // gap makes the lists differ.
        EXPECT_EQ(angenommen, f.neu) << f.name << "\n" << testing::beschreibung(f.alt, f.neu, r);
        EXPECT_EQ(abgelehnt, f.alt) << f.name << "\n" << testing::beschreibung(f.alt, f.neu, r);
    }
}

TEST(Compare, RewrappedLinesReportOnlyTheirRealEdits) {
    const Absaetze kopf{U"1. Scope", U"",
                       U"The licensee may copy and distribute verbatim copies of the",
                       U"Program's source code as received, in any medium, provided",
                       U"that each copy carries an appropriate copyright notice.", U"",
                       U"2. Fees", U"", U"No fee is charged for this licence."};
    struct Fall {
        const char* name;
        Absaetze neu;
        std::vector<std::pair<std::u32string, std::u32string>> kerne;  // (deleted, inserted) words per entry
    };
    const std::vector<Fall> faelle{
        {"wrapped anew",
         {U"1. Scope", U"", U"The licensee may copy and distribute verbatim",
          U"copies of the Program's source code as received, in any", U"medium, provided that each copy",
          U"carries an appropriate copyright notice.", U"", U"2. Fees", U"", U"No fee is charged for this licence."},
         {}},
        {"joined into fewer lines",
         {U"1. Scope", U"",
          U"The licensee may copy and distribute verbatim copies of the Program's source code as",
          U"received, in any medium, provided that each copy carries an appropriate copyright notice.", U"",
          U"2. Fees", U"", U"No fee is charged for this licence."},
         {}},
        {"one word inserted, the rest wrapped on",
         {U"1. Scope", U"", U"The licensee may freely copy and distribute verbatim copies",
          U"of the Program's source code as received, in any medium,", U"provided that each copy carries an",
          U"appropriate copyright notice.", U"", U"2. Fees", U"", U"No fee is charged for this licence."},
         {{U"", U"freely"}}},
        {"one word deleted, the next line wrapped on, a later line edited",
         {U"1. Scope", U"", U"The licensee may copy and distribute copies of the Program's",
          U"source code as received, in any medium, provided that each", U"copy carries an appropriate copyright notice.",
          U"", U"2. Fees", U"", U"A fee is charged for this licence."},
         {{U"verbatim", U""}, {U"No", U"A"}}},
    };
    // Further sections the revision left alone, as in any licence.
    Absaetze rest;
    // Each section adds five paragraphs: a blank, its heading, a blank and two lines, so 20 in all
    // that are the same on both sides.
    for (const char* abschnitt : {"3. Warranty", "4. Liability", "5. Termination", "6. Governing law"}) {
        rest.insert(rest.end(), {U"", text::from_utf8(abschnitt), U""});
        rest.push_back(U"The provisions of " + text::from_utf8(abschnitt) + U" apply to every copy of the");
        rest.push_back(U"Program and to every work based on it, whoever made it.");
    }
    const auto mit_rest = [&rest](Absaetze d) {
        d.insert(d.end(), rest.begin(), rest.end());
        return d;
    };
    // The cores may carry blanks from around the changed words; what counts here is the words
    // themselves.
    const auto woerter = [](const std::u32string& t) { return text::join(text::split(t), U" "); };
    for (const Fall& fall : faelle) {
        const Absaetze alt = mit_rest(kopf);
        Fall f = fall;
        f.neu = mit_rest(f.neu);
        const auto r = compare(alt, f.neu);
        // Moved line ends must not send the pair to the word stream, even where nearly all lines
        // of the first paragraph are cut differently.
        EXPECT_FALSE(wortstrom(r)) << f.name;
        EXPECT_TRUE(testing::invarianten(alt, f.neu, r)) << f.name;
        // Stops on a wrong count, because the loop below reads one entry for each expected pair.
        ASSERT_EQ(r.changes.size(), f.kerne.size()) << f.name << "\n" << testing::beschreibung(alt, f.neu, r);
        long eingefuegt = 0, geloescht = 0;
        for (std::size_t k = 0; k < f.kerne.size(); ++k) {
            EXPECT_EQ(woerter(r.changes[k].kern_alt), f.kerne[k].first) << f.name << " " << k;
            EXPECT_EQ(woerter(r.changes[k].kern_neu), f.kerne[k].second) << f.name << " " << k;
            // The totals are added up from the expected cores. In the last case "verbatim" and
            // "No" make 2 deleted words and "A" makes 1 inserted word, so words that merely went
            // to another line must not be counted.
            geloescht += static_cast<long>(text::split(f.kerne[k].first).size());
            eingefuegt += static_cast<long>(text::split(f.kerne[k].second).size());
        }
        EXPECT_EQ(r.words_inserted, eingefuegt) << f.name;
        EXPECT_EQ(r.words_deleted, geloescht) << f.name;
    }
    // Two Word files: their paragraphs are the writer's own, so a moved paragraph end stays a
    // change there.
    CompareInputs word;
    word.structure_reliable = true;
    EXPECT_FALSE(compare(mit_rest(kopf), mit_rest(faelle[0].neu), word).changes.empty());
}

// A line of a text file that ends in a hyphen: where the revision wraps "lower-level" at its
// hyphen, rejecting every change must give the original's word back whole, not "lower- level";
// so the revised line end there is shown as an inserted paragraph mark, not counted as an
// entry. The words expected are read off the inputs, a shown mark joining its two paragraphs.
TEST(Compare, LineBrokenAtAHyphenKeepsTheOriginalsWord) {
    // Reads one side as words. Paragraphs are joined by a blank, except at a shown mark that
    // belongs to the other side. On the old side an inserted mark between "lower-" and "level" is
    // skipped, so the word reads "lower-level" again. If the mark were suppressed, a blank would
    // come between and the word list would differ.
    const auto gelesen = [](const CompareResult& r, bool neu) {
        std::u32string t;
        for (const auto& p : r.paragraphs) {
            t += neu ? p.plain_new() : p.plain_old();
            if (p.suppress_break_mark || p.break_op != (neu ? "delete" : "insert")) t += U" ";
        }
        return text::split(t);
    };
    const auto woerter = [](const Absaetze& d) { return text::split(text::join(d, U" ")); };
    const Absaetze alt{U"the comment tokens defined in section 3.2.3 get used",
                       U"in the lower-level tokens defined here, and those lower-level tokens",
                       U"are in turn used as parts of the higher-level tokens defined later."};
    // The first revision breaks one of the two "lower-level" at its hyphen, the second breaks
    // both. In each the section number is the one real edit.
    const std::vector<Absaetze> faelle{
        {U"the comment tokens defined in section 3.2.2", U"get used in the lower-level tokens defined here, and those lower-",
         U"level tokens are in turn used as parts of the higher-level tokens", U"defined later."},
        {U"the comment tokens defined in section 3.2.2 get used in the lower-", U"level tokens defined here, and those lower-",
         U"level tokens are in turn used as parts of the higher-level tokens defined later."},
    };
    for (const Absaetze& neu : faelle) {
        // Each pair also runs the other way round, so the broken word is once in the revision and
        // once in the original. The first needs an inserted mark, the second a deleted one.
        for (const auto& [a, b] : {std::pair{&alt, &neu}, std::pair{&neu, &alt}}) {
            const auto r = compare(*a, *b);
            EXPECT_EQ(gelesen(r, false), woerter(*a)) << testing::beschreibung(*a, *b, r);
            EXPECT_EQ(gelesen(r, true), woerter(*b)) << testing::beschreibung(*a, *b, r);
            ASSERT_EQ(r.changes.size(), 1u) << testing::beschreibung(*a, *b, r);
            EXPECT_TRUE(testing::invarianten(*a, *b, r));
        }
    }
}

// A paragraph whose key is empty (punctuation only, under ignore_punctuation) keeps its text
// in the result.
TEST(Compare, KeylessParagraphsKeepTheirText) {
    const Absaetze alt{U"Erster Absatz bleibt.", U"", U"Letzter Absatz bleibt."};
    // "* * *" and "—" have the same empty key as the blank paragraph of the original. One stands
    // where that blank is, the other after the last common paragraph, and the text of both must
    // come from the revised side and not from the key.
    const Absaetze neu{U"Erster Absatz bleibt.", U"* * *", U"Letzter Absatz bleibt.", U"—"};
    const CompareOptions o{.ignore_punctuation = true};
    const auto r = compare(alt, neu, {.options = o});
    EXPECT_EQ(testing::rebuilt_side(r, true), neu);
    EXPECT_TRUE(testing::invarianten(alt, neu, r, o));
}

TEST(Compare, NumberingEntries) {
    const Absaetze alt{U"(a) Der Mieter zahlt die Kosten der Reparatur.", U"Schluss."};
    const Absaetze neu{U"(b) Der Mieter zahlt die Kosten der Reparatur.", U"Schluss."};
    const auto r = compare(alt, neu);
    ASSERT_EQ(r.changes.size(), 1u);
    // A changed mark at the head of the paragraph is its own kind of entry. It quotes just the
    // mark, not the sentence that follows unchanged.
    EXPECT_EQ(r.changes[0].kind, "numbering");
    EXPECT_EQ(r.changes[0].old_text, U"(a)");
    EXPECT_EQ(r.changes[0].new_text, U"(b)");
    EXPECT_EQ(r.changes[0].kern_neu, U"(b)");
}

TEST(Compare, CancellationLeavesAtOnce) {
    const Absaetze a{U"eins zwei drei", U"vier fünf sechs"};
    const Absaetze b{U"eins zwei vier", U"vier fünf sieben"};
    CompareInputs in;
    // The callback says yes from its first call. The comparison then has to leave by an exception
    // and hands back no partial result.
    in.should_cancel = [] { return true; };
    EXPECT_THROW(compare(a, b, in), CompareAbgebrochen);
    std::vector<std::string> phasen;
    CompareInputs mit;
    mit.on_progress = [&](std::string_view p, long, long) { phasen.emplace_back(p); };
    compare(a, b, mit);
    // The last phase and one in between are named; the others are left open, so a new phase in the
    // middle does not break the test.
    EXPECT_EQ(phasen.back(), "formate");
    EXPECT_NE(std::find(phasen.begin(), phasen.end(), "verschiebungen"), phasen.end());
}

// Deleted wording quotes the original: where matching folds case, typographic variants or
// blanks, an unchanged word carries the revised spelling, but once a pass folds it into a
// deletion (a rewritten sentence, merged fragments) or a list entry quotes the old side, the
// original's own characters appear. Checked against the input texts.
TEST(Compare, OldWordingKeepsTheOriginalsCharacters) {
    struct Fall {
        const char* name;
        Absaetze alt, neu;
        // The options and the flag below have defaults, so a case names them when it departs from
        // the usual comparison.
        CompareOptions optionen;
        bool reliable = false;
    };
    const std::vector<Fall> faelle{
        {"case folded, sentence rewritten",
         {U"a Modified Version of the Document means any work containing the Document or a portion of it, "
          U"either copied verbatim, or with modifications.",
          U"Second paragraph stays."},
         {U"A MODIFIED VERSION of the Document is a newly written work that holds THE DOCUMENT or some part "
          U"thereof, translated into another language or adapted.",
          U"Second paragraph stays."}},
        {"typographic variants and blanks",
         {U"Die „Anlage“… wird  vom Mieter jedes Jahr neu geschrieben und sodann unverzüglich "
          U"dem Vermieter zugestellt."},
         {U"Die \"Anlage\"... wird vom Vermieter in jedem zweiten Jahr geändert, geprüft und "
          U"anschließend an die Mieterin versendet."}},
        {"whole paragraphs equal under their keys",
         {U"THE LICENSEE SHALL NOT SUBLICENSE.", U"Old closing words of the agreement go here."},
         {U"The Licensee shall not sublicense.", U"New closing sentence replaces them entirely now."}},
        {"word stream over re-cut paragraphs",
         {U"this General Public License applies to most of the Free Software Foundation software and to "
          U"any other program whose authors commit to using it.",
          U"you can apply it to your programs, too."},
         {U"This General Public License", U"applies to most", U"of the Free Software Foundation's software,",
          U"and to any program whose authors", U"commit to it.", U"You can apply it too."}},
        {"case-sensitive Word pair",
         {U"The Parties agree as Follows and sign this Agreement in two counterparts today."},
         {U"The parties agree as follows and execute the agreement in counterparts tomorrow."},
         {},
         true},
    };
    for (const Fall& f : faelle) {
        CompareInputs in;
        in.options = f.optionen;
        in.structure_reliable = f.reliable;
        const auto r = compare(f.alt, f.neu, in);
        // Both the original and the rebuilt old side are joined without anything between
        // paragraphs, so a result that cuts its paragraphs differently can still be compared
        // character by character.
        std::u32string original;
        for (const auto& p : f.alt) original += p;
        std::u32string wieder;
        for (const auto& p : testing::rebuilt_side(r, false)) wieder += p;
        // Blanks are removed before comparing because matching may treat different blanks as
        // equal. Case, quotation marks and the ellipsis character stay in and have to be the
        // original's.
        auto ohne_leer = [](const std::u32string& t) {
            std::u32string o;
            for (char32_t c : t)
                if (!text::is_space(c)) o.push_back(c);
            return o;
        };
        // Every original character that is not shown unchanged is in a deletion, as written.
        EXPECT_EQ(text::to_utf8(ohne_leer(wieder)), text::to_utf8(ohne_leer(original))) << f.name;
        // Makes sure that at least one deletion with visible text was looked at. Without it a
        // result with no deletions would pass the check inside the loop unseen.
        bool geloescht = false;
        for (const auto& p : r.paragraphs)
            for (const auto& s : p.segments)
                if (s.op == "delete" && !text::is_space(s.text)) {
                    geloescht = true;
                    EXPECT_NE(ohne_leer(original).find(ohne_leer(s.text)), std::u32string::npos)
                        << f.name << ": deleted '" << text::to_utf8(s.text) << "'";
                }
        EXPECT_TRUE(geloescht) << f.name;
        for (const auto& c : r.changes) {
            // A pure insertion has no old text to look up, and the text of a format entry is not
            // tested here.
            if (c.old_text.empty() || c.kind == "format") continue;
            EXPECT_NE(ohne_leer(original).find(ohne_leer(c.old_text)), std::u32string::npos)
                << f.name << ": change " << c.number << " old text '" << text::to_utf8(c.old_text) << "'";
        }
    }
}

// --- seeded random edits --------------------------------------------------------------------

const std::vector<std::u32string> WORTSCHATZ{U"Der",
                                             U"Mieter",
                                             U"Vermieter",
                                             U"zahlt",
                                             U"die",
                                             U"Miete",
                                             U"monatlich",
                                             U"im",
                                             U"Voraus",
                                             U"und",
                                             U"haftet",
                                             U"für",
                                             U"Schäden",
                                             U"an",
                                             U"der",
                                             U"Sache",
                                             U"soweit",
                                             U"er",
                                             U"sie",
                                             U"verschuldet",
                                             U"hat",
                                             U"Vertrag",
                                             U"endet",
                                             U"mit",
                                             U"Ablauf",
                                             U"des",
                                             U"Jahres",
                                             U"Kündigung",
                                             U"bedarf",
                                             U"Schriftform",
                                             U"Gesellschaft",
                                             U"Geschäftsführer",
                                             U"vertritt",
                                             U"gemeinsam",
                                             U"§",
                                             U"12",
                                             U"Abs.",
                                             U"3",
                                             U"Euro",
                                             U"500",
                                             U"shall",
                                             U"party",
                                             U"agreement",
                                             U"terms",
                                             U"notice",
                                             U"written",
                                             U"„Anlage“",
                                             U"(a)",
                                             U"1.",
                                             U"Frist",
                                             U"Wochen",
                                             U"zwei",
                                             U"Zustellung",
                                             U"Gericht",
                                             U"zuständig",
                                             U"Wien",
                                             U"Recht",
                                             U"österreichisches",
                                             U"mmnn",
                                             U"·",
                                             U"Gesellsehaft",
                                             U"GESELLSCHAFT"};

// Source of all random choices for a seed. The standard fixes the numbers mt19937 yields but not
// how the distributions use them, so a seed gives the same document again just with the same
// standard library.
struct Zufall {
    std::mt19937 g;
    explicit Zufall(unsigned seed) : g(seed) {}
    // Gives 0 to n - 1. n must be at least 1: for 0 the unsigned n - 1 wraps round to the largest
    // value.
    std::size_t bis(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(g); }
    bool jaa(double p) { return std::uniform_real_distribution<double>(0, 1)(g) < p; }
    std::u32string satz(std::size_t min_w, std::size_t max_w) {
        // Both limits are included: satz(1, 30) has 1 to 30 words. One gap in twenty is a tab, and
        // one word in ten gets a full stop, which makes sentence ends at random places, also
        // behind abbreviations and numbers.
        const std::size_t n = min_w + bis(max_w - min_w + 1);
        std::u32string s;
        for (std::size_t k = 0; k < n; ++k) {
            if (k) s += jaa(0.05) ? U"\t" : U" ";
            s += WORTSCHATZ[bis(WORTSCHATZ.size())];
            if (jaa(0.1)) s += U".";
        }
        return s;
    }
    Absaetze dokument() {
        Absaetze d;
        // 3 to 27 paragraphs. About one in eight is empty, the others have up to 40 words.
        const std::size_t n = 3 + bis(25);
        for (std::size_t k = 0; k < n; ++k) d.push_back(jaa(0.12) ? U"" : satz(1, 40));
        return d;
    }
};

// Applies 1 to 6 random edits. The document is taken by value, so the caller keeps the original,
// while the generator moves on. An edit that does not fit, such as a split of a single word, is
// skipped and not replaced, so the result may equal the input.
Absaetze bearbeiten(Absaetze d, Zufall& z) {
    const std::size_t n = 1 + z.bis(6);
    for (std::size_t e = 0; e < n; ++e) {
        // For an empty document i is 0 and points at nothing, which is why the cases below check
        // the size before they read d[i].
        const std::size_t i = d.empty() ? 0 : z.bis(d.size());
        switch (z.bis(10)) {
            case 0:
                // i is below the size, so the new paragraph goes in front of an existing one and
                // not behind the last. In an empty document it becomes the only paragraph.
                d.insert(d.begin() + static_cast<long>(std::min(i, d.size())), z.satz(1, 30));
                break;
            case 1:
                if (!d.empty()) d.erase(d.begin() + static_cast<long>(i));
                break;
            case 2:
                if (!d.empty()) d[i] = z.satz(1, 30);
                break;
            case 3: {  // split
                if (d.empty()) break;
                auto w = text::split(d[i]);
                if (w.size() < 2) break;
                // The cut lies between 1 and size - 1, so both halves keep at least one word. With
                // two words it can only be 1.
                const std::size_t c = 1 + z.bis(w.size() - 1);
                const std::u32string a = text::join({w.begin(), w.begin() + static_cast<long>(c)}, U" ");
                const std::u32string b = text::join({w.begin() + static_cast<long>(c), w.end()}, U" ");
                d[i] = a;
                d.insert(d.begin() + static_cast<long>(i) + 1, b);
                break;
            }
            case 4:  // merge
                // The last paragraph has no successor and is left alone. Joining with an empty
                // paragraph leaves a blank at one end of the text.
                if (i + 1 < d.size()) {
                    d[i] += U" " + d[i + 1];
                    d.erase(d.begin() + static_cast<long>(i) + 1);
                }
                break;
            case 5: {  // word edits inside a paragraph
                if (d.empty()) break;
                auto w = text::split(d[i]);
                if (w.empty()) break;
                const std::size_t k = z.bis(w.size());
                // Replaces, deletes or inserts one word. Deleting the only word leaves an empty
                // paragraph in place. Splitting and joining again also turns the paragraph's tabs
                // into blanks.
                switch (z.bis(3)) {
                    case 0:
                        w[k] = WORTSCHATZ[z.bis(WORTSCHATZ.size())];
                        break;
                    case 1:
                        w.erase(w.begin() + static_cast<long>(k));
                        break;
                    default:
                        w.insert(w.begin() + static_cast<long>(k), WORTSCHATZ[z.bis(WORTSCHATZ.size())]);
                }
                d[i] = text::join(w, U" ");
                break;
            }
            case 6:
                d.insert(d.begin() + static_cast<long>(std::min(i, d.size())), U"");
                break;
            case 7:
                // Changes nothing but the case: no difference for a comparison that ignores case,
                // a change throughout the paragraph for one that does not.
                if (!d.empty()) d[i] = text::upper(d[i]);
                break;
            case 8: {  // a paragraph moved elsewhere, sometimes with a word changed on the way
                if (d.size() < 3) break;
                std::u32string p = d[i];
                d.erase(d.begin() + static_cast<long>(i));
                if (z.jaa(0.5)) {
                    auto w = text::split(p);
                    if (!w.empty()) w[z.bis(w.size())] = WORTSCHATZ[z.bis(WORTSCHATZ.size())];
                    p = text::join(w, U" ");
                }
                // The paragraph has been taken out already, so size + 1 places are open, the end
                // included. One of them is its old place, in which case nothing has moved.
                d.insert(d.begin() + static_cast<long>(z.bis(d.size() + 1)), p);
                break;
            }
            default: {  // a run of words moved from one paragraph into another
                if (d.size() < 2) break;
                auto w = text::split(d[i]);
                if (w.size() < 9) break;
                // The run has at least 8 words and at most all but one, so the source paragraph is
                // never emptied. With 9 words the length is 8 and the start 0 or 1; the start is
                // limited so that the run ends within the paragraph.
                const std::size_t laenge = 8 + z.bis(w.size() - 8), a = z.bis(w.size() - laenge + 1);
                const std::u32string stueck =
                    text::join({w.begin() + static_cast<long>(a), w.begin() + static_cast<long>(a + laenge)}, U" ");
                w.erase(w.begin() + static_cast<long>(a), w.begin() + static_cast<long>(a + laenge));
                d[i] = text::join(w, U" ");
                // The target may be the source paragraph itself, and the run then moves inside it.
                // That is why the shortened text is written back first.
                const std::size_t ziel = z.bis(d.size());
                auto zw = text::split(d[ziel]);
                // The run goes in as a single element, so no other word can come between its
                // words.
                zw.insert(zw.begin() + static_cast<long>(z.bis(zw.size() + 1)), stueck);
                d[ziel] = text::join(zw, U" ");
            }
        }
    }
    return d;
}

// Re-cuts a document into paragraphs of a different length, as a PDF reader might.
Absaetze neu_geschnitten(const Absaetze& d, Zufall& z) {
    std::vector<std::u32string> w;
    for (const auto& p : d)
        for (auto& x : text::split(p)) w.push_back(std::move(x));
    Absaetze out;
    std::size_t k = 0;
    while (k < w.size()) {
        // Pieces have 2 to 13 words, the last one possibly fewer. The words keep their order and
        // empty paragraphs vanish, so the paragraph ends of the two versions hardly ever agree.
        const std::size_t n = std::min(w.size() - k, 2 + z.bis(12));
        out.push_back(text::join({w.begin() + static_cast<long>(k), w.begin() + static_cast<long>(k + n)}, U" "));
        k += n;
    }
    return out;
}

TEST(Compare, SeededRandomEditsKeepTheInvariants) {
    // Options paired with the flag for reliable structure. The seed modulo 5 picks one, so each
    // gets 100 of the 500 seeds.
    const std::vector<std::pair<CompareOptions, bool>> varianten{
        {CompareOptions{}, false},
        {CompareOptions{}, true},
        {CompareOptions{.case_sensitive = true}, false},
        {CompareOptions{.ignore_punctuation = true}, false},
        {CompareOptions{.ocr_tolerant = true}, false},
    };
    int wort = 0, zweistufig = 0, mit_verschiebung = 0;
    for (unsigned seed = 1; seed <= 500; ++seed) {
        Zufall z(seed);
        const Absaetze alt = z.dokument();
        // Every tenth document is cut anew after its edits. Those seeds are also multiples of 5,
        // so all 50 of them run with the first variant, the default options.
        const Absaetze neu = seed % 10 == 0 ? neu_geschnitten(bearbeiten(alt, z), z) : bearbeiten(alt, z);
        const auto& [o, reliable] = varianten[seed % varianten.size()];
        CompareInputs in;
        in.options = o;
        in.structure_reliable = reliable;
        const auto r = compare(alt, neu, in);
        // With reliable structure the comparison counts case on its own, unless it is tolerant of
        // recognised text. The invariants are checked with the options that took effect; with the
        // ones passed in, a reported change of case would look wrong.
        CompareOptions wirksam = o;
        if (reliable && !o.ocr_tolerant) wirksam.case_sensitive = true;
        ASSERT_TRUE(testing::invarianten(alt, neu, r, wirksam)) << "seed " << seed << "\n"
                                                                << testing::beschreibung(alt, neu, r);
        (wortstrom(r) ? wort : zweistufig)++;
        mit_verschiebung += r.words_moved > 0;
    }
    // These lower limits keep the test meaningful. If the inputs or a threshold shifted so that
    // one of the two ways or the moves hardly occurred, the invariants would still hold but would
    // no longer cover them.
    EXPECT_GT(wort, 10);
    EXPECT_GT(zweistufig, 100);
    EXPECT_GT(mit_verschiebung, 20);
}

// A recognition-tolerant and a plain comparison side by side: each thread keeps its own tally
// (the recognition count must not leak into the plain result) and both results equal those of
// the same comparisons run alone. Run under ThreadSanitizer to check the shared caches too.
TEST(Compare, TwoThreadsKeepTheirOwnTally) {
    Zufall z(7);
    const Absaetze alt = z.dokument();
    Absaetze neu = bearbeiten(alt, z);
    // The misread word and the noise word make the tolerant and the plain comparison differ. The
    // original gets the clean sentence as its counterpart.
    neu.push_back(U"Die Gesellsehaft haftet mmnnm nicht.");
    Absaetze alt2 = alt;
    alt2.push_back(U"Die Gesellschaft haftet nicht.");
    CompareInputs ocr;
    ocr.options = CompareOptions{.ocr_tolerant = true};
    // Both comparisons run alone first, one after the other, and their results are the yardstick
    // for the threaded runs.
    const auto einzeln_ocr = compare(alt2, neu, ocr);
    const auto einzeln = compare(alt2, neu);
    // If both modes gave the same warnings, a tally leaking from one thread to the other could not
    // be seen, so the test stops here in that case.
    ASSERT_NE(einzeln_ocr.warnings, einzeln.warnings);
    EXPECT_NE(testing::rebuilt_side(einzeln_ocr, true), neu);  // the noise word is gone
    // The threads interleave differently each time, so the pair runs four times.
    for (int runde = 0; runde < 4; ++runde) {
        // Each thread writes one of these results, and they are read after both joins, so the test
        // itself adds no race.
        CompareResult r1, r2;
        std::thread t1([&] { r1 = compare(alt2, neu, ocr); });
        std::thread t2([&] { r2 = compare(alt2, neu); });
        t1.join();
        t2.join();
        EXPECT_EQ(r1.warnings, einzeln_ocr.warnings);
        EXPECT_EQ(r2.warnings, einzeln.warnings);
        EXPECT_EQ(r1.changes.size(), einzeln_ocr.changes.size());
        EXPECT_EQ(r2.changes.size(), einzeln.changes.size());
        EXPECT_TRUE(testing::invarianten(alt2, neu, r1, *ocr.options));
        // The plain comparison must keep the noise word. Were the tolerant mode to leak into this
        // thread, the word would be missing here.
        EXPECT_EQ(testing::rebuilt_side(r2, true), neu);
    }
}

}  // namespace
}  // namespace quarvel::engine
