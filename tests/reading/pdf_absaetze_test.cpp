// The paragraph stage reads lines as the layout set them, and the alignment of two versions puts
// back what only one of them carries as furniture and takes printed list labels off.
#include "quarvel/reading/pdf_absaetze.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/angleichung.hpp"
#include "quarvel/reading/pdf_bloecke.hpp"

using namespace quarvel;
using namespace quarvel::reading;

namespace {

// A line of text from x0 to x1 whose characters are equally wide, with its word starts and the
// end of its first word.
PageBlock zeile(std::u32string t, double x0, double top, double x1, double size = 11) {
    PageBlock b;
    b.text = std::move(t);
    b.bbox = {x0, top, x1, top + size};
    b.page_height = 842;
    b.size = size;
    const double breite = (x1 - x0) / static_cast<double>(b.text.size());
    for (std::size_t i = 0; i < b.text.size(); ++i)
        if (b.text[i] != U' ' && (i == 0 || b.text[i - 1] == U' ')) b.wort_x.push_back({x0 + breite * static_cast<double>(i), i});
    const std::size_t ende = std::min(b.text.find(U' '), b.text.size());
    b.erstes_wort_x1 = x0 + breite * static_cast<double>(ende);
    return b;
}

std::vector<std::u32string> absaetze(const std::vector<std::vector<PageBlock>>& seiten, const Absatzstufe& o = {},
                                     Absatzbeigaben* beigaben = nullptr) {
    std::vector<std::string> hinweise;
    return _absatzstufe(seiten, o, hinweise, beigaben).first;
}

}  // namespace

TEST(PdfAbsaetzeLayout, LinesJoinWhereTheTextWrappedAndPartWhereALineEndedEarly) {
    // Paragraphs set apart by gaps (22 pt against a line pitch of 14 pt).
    const std::vector<PageBlock> seite = {
        // capitals, justified: the lines run on over a full stop and an upper-case start
        zeile(U"THE SOFTWARE IS PROVIDED AS IS, WITHOUT WARRANTY OF ANY KIND, EXPRESS OR", 72, 100, 520),
        zeile(U"IMPLIED, INCLUDING THE WARRANTIES OF MERCHANTABILITY AND NONINFRINGEMENT.", 72, 114, 520),
        zeile(U"IN NO EVENT SHALL THE AUTHORS BE LIABLE FOR ANY CLAIM.", 72, 128, 380),
        // short lines of an address: each ended early, although one ends with a comma
        zeile(U"Plutext Pty. Ltd.,", 72, 150, 160), zeile(U"PO Box 317,", 72, 164, 130), zeile(U"Bermagui NSW 2546.", 72, 178, 170),
        // a line ending early before a lower-case start is a paragraph of its own too
        zeile(U"The Licensee may copy the Software for", 72, 200, 300), zeile(U"backup purposes only.", 72, 214, 190),
        // a full line, then a paragraph gap
        zeile(U"Either party may terminate this Agreement by written notice if the other", 72, 236, 520),
        zeile(U"party commits a material breach. Notices must be in writing.", 72, 250, 420),
        zeile(U"Notices take effect on delivery.", 72, 272, 240),
    };
    EXPECT_EQ(absaetze({seite}), (std::vector<std::u32string>{
                                     U"THE SOFTWARE IS PROVIDED AS IS, WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING THE "
                                     U"WARRANTIES OF MERCHANTABILITY AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS BE LIABLE FOR ANY CLAIM.",
                                     U"Plutext Pty. Ltd.,", U"PO Box 317,", U"Bermagui NSW 2546.",
                                     U"The Licensee may copy the Software for", U"backup purposes only.",
                                     U"Either party may terminate this Agreement by written notice if the other party commits a material "
                                     U"breach. Notices must be in writing.",
                                     U"Notices take effect on delivery."}));

    // A heading the text wrapped out of continues in its second line; a paragraph that ends with a
    // full stop at the foot of a page and one that begins at the top of the next stay apart.
    const std::vector<PageBlock> kopf = {zeile(U"Terms and Conditions of the Service Agreement between", 84, 100, 508, 18),
                                         zeile(U"the Parties", 240, 122, 360, 18),
                                         zeile(U"The supplier delivers the service described in the annex to this", 72, 160, 520),
                                         zeile(U"agreement and keeps it available at all times as agreed.", 72, 174, 480),
                                         zeile(U"It reports every failure of the service to the customer within one", 72, 196, 520),
                                         zeile(U"hour and remedies it without delay as the annex lays down in full.", 72, 210, 519)};
    const auto zwei = absaetze({kopf, {zeile(U"Fees are due monthly.", 72, 80, 200)}});
    ASSERT_EQ(zwei.size(), 4u);
    EXPECT_EQ(zwei[0], U"Terms and Conditions of the Service Agreement between the Parties");
    EXPECT_EQ(zwei[3], U"Fees are due monthly.");
}

TEST(PdfAbsaetzeLayout, AColumnIsReadAsAPageOfOneColumnIsRead) {
    // Two columns of running text (72 to 283 and 312 to 523) whose paragraphs do not begin side by
    // side: a heading standing close above its paragraph stays a paragraph of its own, paragraphs
    // of a column stay apart, and the sentence the left column breaks off goes on in the right.
    auto links = [](std::u32string t, double top, double x1 = 283) {
        PageBlock b = zeile(std::move(t), 72, top, x1);
        b.col = 0;
        return b;
    };
    auto rechts = [](std::u32string t, double top, double x1 = 523) {
        PageBlock b = zeile(std::move(t), 312, top, x1);
        b.col = 1;
        return b;
    };
    std::vector<PageBlock> seite = {
        links(U"2.5. Fair Use", 100, 160),
        links(U"This License is not intended to limit any", 117),
        links(U"rights You have under the doctrines of fair use.", 131, 270),
        links(U"2.6. Conditions", 153, 165),
        links(U"Sections 3.1 and 3.2 are conditions of the", 170),
        links(U"licenses granted in Section 2.1 and they apply", 184),
        links(U"to every Contribution that a Contributor", 198),
        rechts(U"makes available under this License.", 103, 470),
        rechts(U"3. Responsibilities", 125, 420),
        rechts(U"All distribution of Covered Software in Source", 142),
        rechts(U"Code Form must be under this License.", 156, 480),
    };
    Absatzstufe pdf_paar;
    pdf_paar.marken_behalten = true;
    EXPECT_EQ(absaetze({_reconstruct_two_column_page(seite)}, pdf_paar),
              (std::vector<std::u32string>{U"2.5. Fair Use", U"This License is not intended to limit any rights You have under the doctrines of fair use.",
                                           U"2.6. Conditions",
                                           U"Sections 3.1 and 3.2 are conditions of the licenses granted in Section 2.1 and they apply to every "
                                           U"Contribution that a Contributor makes available under this License.",
                                           U"3. Responsibilities",
                                           U"All distribution of Covered Software in Source Code Form must be under this License."}));
}

TEST(PdfAbsaetzeLayout, WordsInBoldBecomeRunsThatJoinToTheText) {
    PageBlock b = zeile(U"The Licensor grants a non-exclusive right.", 72, 100, 300);
    b.zeichenstil.assign(b.text.size(), 0);
    for (std::size_t i = b.text.find(U"non-exclusive"); i < b.text.find(U" right"); ++i) b.zeichenstil[i] = STIL_FETT;
    Absatzstufe o;
    o.laeufe = true;
    Absatzbeigaben beigaben;
    const auto texte = absaetze({{b, zeile(U"Second paragraph.", 72, 130, 160)}}, o, &beigaben);
    ASSERT_EQ(beigaben.laeufe.size(), texte.size());
    std::u32string zusammen, fett;
    for (const auto& [t, f] : beigaben.laeufe[0]) {
        zusammen += t;
        if (f.bold) fett += t;
    }
    EXPECT_EQ(zusammen, texte[0]);
    EXPECT_EQ(fett, U"non-exclusive");
    EXPECT_EQ(beigaben.laeufe[1].size(), 1u);
}

TEST(PdfAbsaetzeLayout, FurnitureOnlyOneVersionCarriesAlikeGoesBackIntoItsText) {
    const auto pdf = [](std::vector<Randzeile> rand) {
        ExtractedDocument d;
        d.paragraphs = {U"Body text."};
        d.formats.resize(1);
        d.formats[0].quelle = "pdf";
        d.randzeilen = std::move(rand);
        return d;
    };
    // Running heads that differ in a word beside the page numbers: both come back.
    ExtractedDocument alt = pdf({{0, "kopf_fuss", U"Agreement v1 \u00B7 Seite 1", true},
                                 {1, "kopf_fuss", U"Agreement v1 \u00B7 Seite 2", true},
                                 {1, "seitenzier", U"- 2 -", false}});
    ExtractedDocument neu = pdf({{0, "kopf_fuss", U"Agreement v2 \u00B7 Seite 1", true},
                                 {1, "kopf_fuss", U"Agreement v2 \u00B7 Seite 2", true},
                                 {2, "kopf_fuss", U"Agreement v2 \u00B7 Seite 3", true},
                                 {2, "briefkopf", U"Tel. +43 1 234 56", false}});
    EXPECT_EQ(randzeilen_angleichen(alt, neu), 3u);
    EXPECT_EQ(alt.paragraphs, (std::vector<std::u32string>{U"[Kopfzeile] Agreement v1 \u00B7 Seite 1", U"Body text."}));
    EXPECT_EQ(neu.paragraphs, (std::vector<std::u32string>{U"[Kopfzeile] Agreement v2 \u00B7 Seite 1", U"Body text.",
                                                           U"[Fu\u00DFzeile] Tel. +43 1 234 56"}));
    EXPECT_EQ(neu.formats.size(), neu.paragraphs.size());
    // The same heads on a different number of pages: nothing comes back.
    ExtractedDocument a = pdf({{0, "kopf_fuss", U"Agreement \u00B7 Seite 1", true}, {1, "kopf_fuss", U"Agreement \u00B7 Seite 2", true}});
    ExtractedDocument b = pdf({{0, "kopf_fuss", U"Agreement \u00B7 Seite 1", true}, {1, "kopf_fuss", U"Agreement \u00B7 Seite 2", true},
                               {2, "kopf_fuss", U"Agreement \u00B7 Seite 3", true}});
    EXPECT_EQ(randzeilen_angleichen(a, b), 0u);
    // A Word file's headers are its own paragraphs already.
    ExtractedDocument word;
    word.paragraphs = {U"Body text."};
    word.formats.resize(1);
    EXPECT_EQ(randzeilen_angleichen(alt, word), 0u);
}

TEST(PdfAbsaetzeLayout, PrintedListLabelsLeaveLinesThatBeginLikeNumberedWordParagraphs) {
    ExtractedDocument word, pdf;
    word.paragraphs = {U"Cell a", U"Deliver the components on the agreed dates;", U"Plain text"};
    word.formats.resize(3);
    word.formats[0].list_id = word.formats[1].list_id = 3;
    pdf.paragraphs = {U"a. Cell a", U"\u2022 Deliver the components on the agreed dates;", U"b. Plain text", U"A Cell a"};
    pdf.formats.resize(4);
    pdf.formats[0].quelle = "pdf";
    EXPECT_EQ(gliederungsmarken_angleichen(pdf, word), 3u);
    EXPECT_EQ(pdf.paragraphs, (std::vector<std::u32string>{U"Cell a", U"Deliver the components on the agreed dates;",
                                                           U"b. Plain text", U"Cell a"}));
    EXPECT_EQ(word.paragraphs[0], U"Cell a");
}
