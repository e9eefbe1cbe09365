#include "quarvel/printing/kommentar_pdf.hpp"

#include <gtest/gtest.h>

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "quarvel/base/pdf_write.hpp"
#include "quarvel/base/pdf_zeichnen.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::printing {
namespace {

namespace fs = std::filesystem;
using Objekt = QPDFObjectHandle;
using testing::read_file;
using testing::ScratchDir;

constexpr double B = 595, H = 842, S = 0.78;
const double TY = H * (1 - S) / 2;  // the shrunk content's shift upwards

// Pages of text lines (top of each line's baseline from the page top) in DejaVu Sans 11 pt.
std::string seiten_pdf(const std::vector<std::vector<std::pair<double, std::string>>>& seiten) {
    pdf_zeichnen::Blatt blatt;
    for (const auto& zeilen : seiten) {
        blatt.neue_seite(B, H);
        for (const auto& [y, t] : zeilen) blatt.text(72, y, t, "DejaVu Sans", 11, {0, 0, 0});
    }
    return blatt.abschliessen();
}

// A text annotation of the written file as qpdf reads it.
struct Textnotiz {
    int seite = 0;
    std::string titel, inhalt, kennung, datum;
    std::optional<QPDFObjGen> antwort_auf;
    QPDFObjGen selbst;
    std::vector<double> rect;
};
std::vector<Textnotiz> textnotizen(const fs::path& pdf) {
    QPDF q;
    q.processFile(pdf.string().c_str());
    std::vector<Textnotiz> aus;
    int i = 0;
    for (QPDFPageObjectHelper& s : QPDFPageDocumentHelper(q).getAllPages()) {
        ++i;
        Objekt annots = s.getObjectHandle().getKey("/Annots");
        if (!annots.isArray()) continue;
        for (Objekt a : annots.getArrayAsVector()) {
            if (!a.getKey("/Subtype").isNameAndEquals("/Text")) continue;
            Textnotiz t{i, a.getKey("/T").getUTF8Value(), a.getKey("/Contents").getUTF8Value(),
                        a.getKey("/NM").isString() ? a.getKey("/NM").getUTF8Value() : "", a.getKey("/M").getUTF8Value()};
            if (a.getKey("/IRT").isIndirect()) t.antwort_auf = a.getKey("/IRT").getObjGen();
            t.selbst = a.getObjGen();
            for (Objekt v : a.getKey("/Rect").getArrayAsVector()) t.rect.push_back(v.getNumericValue());
            aus.push_back(t);
        }
    }
    return aus;
}

// The explicit destination of the first outline item: page (from 1), left, top.
std::tuple<int, double, double> erster_gliederungssprung(const fs::path& pdf) {
    QPDF q;
    q.processFile(pdf.string().c_str());
    Objekt d = q.getRoot().getKey("/Outlines").getKey("/First").getKey("/Dest");
    const auto seiten = QPDFPageDocumentHelper(q).getAllPages();
    int seite = 0;
    for (std::size_t i = 0; i < seiten.size(); ++i)
        if (seiten[i].getObjectHandle().getObjGen() == d.getArrayItem(0).getObjGen()) seite = static_cast<int>(i) + 1;
    return {seite, d.getArrayItem(2).getNumericValue(), d.getArrayItem(3).getNumericValue()};
}

// The text line a jump to (x, y) of a page shows first: the nearest line whose top lies at or
// below the point (poppler's reading, "pdftotext -bbox-layout"), the note column left out.
std::string gezeigte_zeile(const std::vector<testing::PdfZeile>& zeilen, int seite, double y) {
    const testing::PdfZeile* beste = nullptr;
    for (const auto& z : zeilen)
        if (z.seite == seite && z.x0 < 14 + S * B && z.y0 >= H - y - 1 && (!beste || z.y0 < beste->y0)) beste = &z;
    return beste ? beste->text : "";
}

// The text line under a link rectangle (PDF user space).
std::string zeile_unter(const std::vector<testing::PdfZeile>& zeilen, int seite, const testing::PdfVerweis& v) {
    for (const auto& z : zeilen)
        if (z.seite == seite && z.x0 < v.x1 && z.x1 > v.x0 && z.y0 < H - v.y0 && z.y1 > H - v.y1) return z.text;
    return "";
}

const std::vector<std::vector<std::pair<double, std::string>>> VERTRAG = {
    {{100, "Clause 1. The buyer pays within thirty days."},
     {130, "Clause 2. The seller delivers the goods."},
     {400, "Clause 3. The buyer pays within thirty days."},
     {820, "Clause 4. Notices are given in writing."}},
    {{100, "Clause 5. This agreement is governed by the law of Zurich."},
     {130, "Annex: list of changes"},
     {160, "Back to clause three"}},
};

// The contract with named destinations on three clauses, a link to one of them and one that
// jumps straight to clause 3, and an outline entry jumping straight to clause 5.
void vertrag_schreiben(const fs::path& ziel) {
    pdf_write::Fertigstellung f;
    f.ziele = {{"svaend_1", 1, 72, H - 90}, {"svaend_2", 1, 72, H - 120}, {"svaend_3", 2, 72, H - 90}};
    f.verweise = {{.seite = 2, .x0 = 72, .y0 = H - 133, .x1 = 200, .y1 = H - 121, .ziel = "svaend_2"},
                  {.seite = 2, .x0 = 72, .y0 = H - 163, .x1 = 200, .y1 = H - 151, .sprung_seite = 1, .sprung_x = 72,
                   .sprung_y = H - 390}};
    f.gliederung = {{.titel = "Clause 5", .sprung_seite = 2, .sprung_x = 72, .sprung_y = H - 90}};
    pdf_write::fertigstellen(seiten_pdf(VERTRAG), f, ziel);
}

TEST(KommentarPdf, NotesInTheMarginWhileEveryJumpStillLandsOnItsText) {
    ScratchDir d;
    const fs::path pdf = d / "vertrag.pdf";
    vertrag_schreiben(pdf);
    const fs::path vorher = d / "vorher.pdf";
    fs::copy_file(pdf, vorher);
    std::string lang_text;
    for (int i = 1; i <= 30; ++i) lang_text += "Line " + std::to_string(i) + " of a long remark.\n";
    const std::vector<KommentarAnker> anker = {
        {"Anna", "Check the term.", "neu", "The buyer pays within thirty days.", "2026-10-19T10:30:00", "1"},
        {"Ben", "Agreed, thirty.", "unveraendert", "The buyer pays within thirty days.", "2026-10-20", "2", "1"},
        {"", lang_text, "gestrichen", "Notices are given in writing."},
        {"Cleo", "Which court?", "neu", "governed by the law of Zurich"},
        {"Dan", "Delivery where?", "", "Clause 2. The seller delivers the goods."},  // before the cursor
        {"Eve", "Lost", "neu", "no such wording anywhere in it"},
        {"Finn", "Too short", "neu", "abc"},
    };
    EXPECT_EQ(anmerkungen_nachtragen(pdf, anker, "en"), std::make_pair(5, 2));
    EXPECT_TRUE(testing::qpdf_sauber(pdf));

    // The comment panel: one text annotation per placed comment with author, state, wording,
    // date and the reply link.
    const std::vector<Textnotiz> notizen = textnotizen(pdf);
    ASSERT_EQ(notizen.size(), 5u);
    std::map<std::string, Textnotiz> nach_titel;
    for (const auto& n : notizen) nach_titel[n.titel] = n;
    ASSERT_EQ(nach_titel.count("Anna [New comment]"), 1u);
    ASSERT_EQ(nach_titel.count("Ben [Comment]"), 1u);
    ASSERT_EQ(nach_titel.count("- [Deleted comment]"), 1u);
    EXPECT_EQ(nach_titel["Cleo [New comment]"].seite, 2);
    EXPECT_EQ(nach_titel["Dan [Comment]"].seite, 1);
    EXPECT_EQ(nach_titel["Anna [New comment]"].datum, "D:20261019103000");
    EXPECT_EQ(nach_titel["Ben [Comment]"].datum, "D:20261020000000");
    EXPECT_EQ(nach_titel["Ben [Comment]"].antwort_auf, nach_titel["Anna [New comment]"].selbst);
    EXPECT_FALSE(nach_titel["Anna [New comment]"].antwort_auf);
    EXPECT_EQ(nach_titel["- [Deleted comment]"].inhalt, lang_text);
    // Two comments on one wording go to its two occurrences, 300 points apart before shrinking.
    EXPECT_NEAR(nach_titel["Anna [New comment]"].rect[3] - nach_titel["Ben [Comment]"].rect[3], S * 300, 0.5);
    for (const auto& n : notizen) {
        EXPECT_GE(n.rect[0], 14 + S * B + 8) << n.titel << ": in the column";
        EXPECT_LE(n.rect[2], B - 10 + 0.01) << n.titel;
        EXPECT_LE(n.rect[3], H - 10 + 0.01) << n.titel;
    }

    // The drawn notes: readable text in the column, the long one cut to nine lines.
    const std::string seite1 = testing::pdf_text(pdf, 1);
    for (const char* t : {"Anna", "New comment", "Check the term.", "Deleted comment", "Line 8 of a long", "\u2026"})
        EXPECT_NE(seite1.find(t), std::string::npos) << t;
    EXPECT_EQ(seite1.find("Line 10 of a long"), std::string::npos);

    // The content is shrunk to the left: clause 1 moved from (72, 100 - ascent) as the page maps it.
    const auto alt = testing::pdf_zeilen(vorher);
    const auto neu = testing::pdf_zeilen(pdf);
    auto zeile = [](const std::vector<testing::PdfZeile>& zz, const std::string& anfang) {
        for (const auto& z : zz)
            if (z.text.starts_with(anfang)) return z;
        return testing::PdfZeile{};
    };
    const testing::PdfZeile a1 = zeile(alt, "Clause 1."), n1 = zeile(neu, "Clause 1.");
    EXPECT_NEAR(n1.x0, 14 + S * a1.x0, 0.5);
    EXPECT_NEAR(H - n1.y1, TY + S * (H - a1.y1), 0.5);

    // Named destinations, links and the outline still land on the same text.
    const auto ziele_alt = testing::pdf_zielorte(vorher);
    const auto ziele_neu = testing::pdf_zielorte(pdf);
    ASSERT_EQ(ziele_neu.size(), 3u);
    for (const auto& [name, z] : ziele_alt) {
        SCOPED_TRACE(name);
        const testing::PdfZiel& zn = ziele_neu.at(name);
        EXPECT_EQ(zn.seite, z.seite);
        EXPECT_NEAR(zn.x, 14 + S * z.x, 1);  // pdfinfo rounds
        EXPECT_NEAR(zn.y, TY + S * z.y, 1);
        EXPECT_FALSE(gezeigte_zeile(alt, z.seite, z.y).empty());
        EXPECT_EQ(gezeigte_zeile(neu, zn.seite, zn.y), gezeigte_zeile(alt, z.seite, z.y));
    }
    const auto links_alt = testing::pdf_verweise(vorher);
    const auto links_neu = testing::pdf_verweise(pdf);
    ASSERT_EQ(links_neu.size(), links_alt.size());
    ASSERT_EQ(links_neu.size(), 2u);
    for (std::size_t i = 0; i < links_alt.size(); ++i) {
        EXPECT_EQ(zeile_unter(neu, 2, links_neu[i]), zeile_unter(alt, 2, links_alt[i]));
        EXPECT_FALSE(zeile_unter(alt, 2, links_alt[i]).empty());
        EXPECT_EQ(links_neu[i].ziel, links_alt[i].ziel);
        if (links_alt[i].sprung_seite) {
            EXPECT_EQ(gezeigte_zeile(neu, 1, links_neu[i].sprung_y), gezeigte_zeile(alt, 1, links_alt[i].sprung_y));
        }
    }
    const auto [gs_alt, gx_alt, gy_alt] = erster_gliederungssprung(vorher);
    const auto [gs_neu, gx_neu, gy_neu] = erster_gliederungssprung(pdf);
    EXPECT_EQ(gs_neu, 2);
    EXPECT_NEAR(gx_neu, 14 + S * gx_alt, 0.01);
    EXPECT_EQ(gezeigte_zeile(neu, 2, gy_neu), gezeigte_zeile(alt, gs_alt, gy_alt));

    // Every page is shrunk; the column of a page with notes is drawn, with the note fills.
    const testing::Seitenbild bild = testing::pdf_seitenbild(pdf, 1);
    const auto& anna = nach_titel["Anna [New comment]"].rect;
    const std::array<int, 3> fuellung = bild.farbe_pt(anna[2] - 20, H - anna[3] + 3);
    const std::array<int, 3> erwartet{232, 242, 252};  // the fill of a new comment's box
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(fuellung[k], erwartet[k], 2);
}

void qpdf_schreiben(QPDF& q, const fs::path& ziel) {
    QPDFWriter w(q);
    w.setOutputMemory();
    w.write();
    auto b = w.getBufferSharedPointer();
    testing::write_file(ziel, std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize()));
}

Objekt strom(QPDF& q, const std::string& daten, const std::string& eintraege) {
    Objekt s = Objekt::newStream(&q, daten);
    for (const auto& [k, v] : Objekt::parse("<< " + eintraege + " >>").getDictAsMap()) s.getDict().replaceKey(k, v);
    return s;
}

// Pages without content streams of their own: the third has no /Contents, the fourth one that is
// no stream; each shows a line of text through a stamp annotation's appearance, a named
// destination jumps to it, and a link on each goes back to clause 2. The notes are on page 1.
TEST(KommentarPdf, PagesWhoseContentCannotBeWrappedAreRewrittenAndKeepTheirJumps) {
    ScratchDir d;
    auto seiten = VERTRAG;
    seiten.push_back({{300, "x"}});
    seiten.push_back({{300, "x"}});
    pdf_write::Fertigstellung f;
    f.ziele = {{"svaend_1", 1, 72, H - 90}, {"svaend_3", 3, 72, H - 200}, {"svaend_4", 4, 72, H - 200}};
    f.verweise = {{.seite = 3, .x0 = 72, .y0 = 100, .x1 = 200, .y1 = 120, .ziel = "svaend_1"},
                  {.seite = 4, .x0 = 72, .y0 = 100, .x1 = 200, .y1 = 120, .ziel = "svaend_1"}};
    const fs::path roh = d / "roh.pdf", pdf = d / "v.pdf";
    pdf_write::fertigstellen(seiten_pdf(seiten), f, roh);
    {
        QPDF q;
        q.processFile(roh.string().c_str());
        auto alle = QPDFPageDocumentHelper(q).getAllPages();
        for (int i : {2, 3}) {
            const std::string zeile = i == 2 ? "Stamp on page three" : "Stamp on page four";
            Objekt ap = strom(q, "BT /Helv 11 Tf 2 6 Td (" + zeile + ") Tj ET",
                              "/Type /XObject /Subtype /Form /BBox [0 0 200 20] /Resources << /Font << /Helv << /Type /Font "
                              "/Subtype /Type1 /BaseFont /Helvetica >> >> >>");
            Objekt stempel = q.makeIndirectObject(Objekt::parse("<< /Type /Annot /Subtype /Stamp /Rect [72 " +
                                                                 std::to_string(H - 220) + " 272 " + std::to_string(H - 200) +
                                                                 "] /F 4 >>"));
            stempel.replaceKey("/AP", Objekt::parse("<< >>"));
            stempel.getKey("/AP").replaceKey("/N", ap);
            Objekt seite = alle[static_cast<std::size_t>(i)].getObjectHandle();
            seite.getKey("/Annots").appendItem(stempel);
            if (i == 2) seite.removeKey("/Contents");
            else seite.replaceKey("/Contents", Objekt::newInteger(42));
        }
        qpdf_schreiben(q, pdf);
    }
    const std::vector<KommentarAnker> anker = {{"Anna", "Check the term.", "neu", "The buyer pays within thirty days."}};
    EXPECT_EQ(anmerkungen_nachtragen(pdf, anker, "en"), std::make_pair(1, 0));
    std::string pruefung;
    EXPECT_TRUE(testing::qpdf_sauber(pdf, &pruefung)) << pruefung;

    // Each of the two pages holds one content stream: the shrinking matrix around nothing.
    {
        QPDF q;
        q.processFile(pdf.string().c_str());
        auto alle = QPDFPageDocumentHelper(q).getAllPages();
        for (std::size_t i : {2u, 3u}) {
            Objekt inhalt = alle[i].getObjectHandle().getKey("/Contents");
            ASSERT_TRUE(inhalt.isStream()) << i;
            const auto daten = inhalt.getStreamData();
            const std::string text(reinterpret_cast<const char*>(daten->getBuffer()), daten->getSize());
            EXPECT_TRUE(text.starts_with("q 0.780000 0 0 0.780000 14.0000 ")) << text;
        }
    }
    // The stamps, their links and the destinations moved with the shrunk pages (poppler cannot
    // show the fourth page of the source at all, so the places are the ones written above).
    const auto neu = testing::pdf_zeilen(pdf);
    const auto ziele = testing::pdf_zielorte(pdf);
    for (const auto& [name, seite, zeile] : {std::tuple{"svaend_3", 3, "Stamp on page three"},
                                             std::tuple{"svaend_4", 4, "Stamp on page four"}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(ziele.count(name), 1u);
        const testing::PdfZiel& z = ziele.at(name);
        EXPECT_EQ(z.seite, seite);
        EXPECT_NEAR(z.x, 14 + S * 72, 1);
        EXPECT_NEAR(z.y, TY + S * (H - 200), 1);
        EXPECT_EQ(gezeigte_zeile(neu, seite, z.y), zeile);
    }
    const auto links = testing::pdf_verweise(pdf);
    ASSERT_EQ(links.size(), 2u);
    for (const testing::PdfVerweis& v : links) {
        EXPECT_EQ(v.ziel, "svaend_1");
        EXPECT_NEAR(v.x0, 14 + S * 72, 0.01);
        EXPECT_NEAR(v.y1, TY + S * 120, 0.01);
    }
    EXPECT_NE(testing::pdf_text(pdf, 1).find("Check the term."), std::string::npos);
}

// The page's resources already hold an XObject under the name of the notes' form (here one of
// its own that draws a blue square): it is kept, and the notes are merged onto the page instead,
// their fonts renamed where the page's own fonts use the same names.
TEST(KommentarPdf, ANoteFormThatCannotBePlacedIsMergedOntoThePage) {
    ScratchDir d;
    const fs::path roh = d / "roh.pdf", pdf = d / "v.pdf";
    vertrag_schreiben(roh);
    {
        QPDF q;
        q.processFile(roh.string().c_str());
        QPDFPageObjectHelper s = QPDFPageDocumentHelper(q).getAllPages().at(0);
        Objekt quadrat = q.makeIndirectObject(strom(q, "0 0 1 rg 300 700 40 40 re f", "/Type /XObject /Subtype /Form /BBox [0 0 595 842]"));
        Objekt res = s.getObjectHandle().getKey("/Resources");
        if (!res.getKey("/XObject").isDictionary()) res.replaceKey("/XObject", Objekt::newDictionary());
        res.getKey("/XObject").replaceKey("/SVNotiz0", quadrat);
        s.addPageContents(Objekt::newStream(&q, "\nq /SVNotiz0 Do Q\n"), false);
        qpdf_schreiben(q, pdf);
    }
    const fs::path vorher = d / "vorher.pdf";
    fs::copy_file(pdf, vorher);
    const std::vector<KommentarAnker> anker = {
        {"Anna", "Check the term.", "neu", "The buyer pays within thirty days."},
        {"Dan", "Delivery where?", "gestrichen", "The seller delivers the goods."}};
    EXPECT_EQ(anmerkungen_nachtragen(pdf, anker, "en"), std::make_pair(2, 0));
    std::string pruefung;
    EXPECT_TRUE(testing::qpdf_sauber(pdf, &pruefung)) << pruefung;

    // The notes are readable in the column, the page's text beside them in its shrunk place.
    const auto neu = testing::pdf_zeilen(pdf);
    std::map<std::string, testing::PdfZeile> nach_text;
    for (const auto& z : neu)
        if (z.seite == 1) nach_text[z.text] = z;
    for (const char* t : {"Anna", "Check the term.", "Dan", "Delivery where?"}) {
        ASSERT_EQ(nach_text.count(t), 1u) << t;
        EXPECT_GE(nach_text[t].x0, 14 + S * B + 8) << t;
    }
    const auto alt = testing::pdf_zeilen(vorher);
    for (const auto& a : alt) {
        if (a.seite != 1) continue;
        ASSERT_EQ(nach_text.count(a.text), 1u) << a.text;
        EXPECT_NEAR(nach_text[a.text].x0, 14 + S * a.x0, 0.5) << a.text;
        EXPECT_NEAR(H - nach_text[a.text].y1, TY + S * (H - a.y1), 0.5) << a.text;
    }

    // The page's own form still draws its square, shrunk; the notes' boxes are filled.
    const std::array<int, 3> blau{0, 0, 255};
    const testing::Seitenbild bild_alt = testing::pdf_seitenbild(vorher, 1);
    double sx = 0, sy = 0, treffer = 0;  // the square's middle in the source, points from the top left
    for (int y = 0; y < bild_alt.hoehe; ++y)
        for (int x = 0; x < bild_alt.breite; ++x)
            if (bild_alt.farbe(x, y) == blau) sx += x, sy += y, ++treffer;
    ASSERT_GT(treffer, 0);
    sx = sx / treffer * 72 / bild_alt.dpi, sy = sy / treffer * 72 / bild_alt.dpi;
    const testing::Seitenbild bild = testing::pdf_seitenbild(pdf, 1);
    EXPECT_EQ(bild.farbe_pt(14 + S * sx, H - (TY + S * (H - sy))), blau);
    const std::vector<Textnotiz> notizen = textnotizen(pdf);
    ASSERT_EQ(notizen.size(), 2u);
    for (const auto& n : notizen) {
        const std::array<int, 3> fuellung = bild.farbe_pt(n.rect[2] - 20, H - n.rect[3] + 3);
        EXPECT_NE(fuellung, (std::array<int, 3>{255, 255, 255})) << n.titel;
    }
}

TEST(KommentarPdf, RefusedOrNothingToPlaceLeavesTheFileAsItWas) {
    struct Fall {
        std::string name;
        std::vector<KommentarAnker> anker;
        std::pair<int, int> erwartet;
        bool mit_textnotiz = false;  // the source already carries a titled text annotation
        bool kein_pdf = false;
    };
    const KommentarAnker gut{"Anna", "Check.", "neu", "The seller delivers the goods."};
    const std::vector<Fall> faelle = {
        {"no comments", {}, {0, 0}},
        {"nothing located", {{"A", "x", "neu", "nowhere in the text at all"}, {"B", "y", "neu", "abc"}}, {0, 2}},
        {"annotation count would differ", {gut}, {0, 1}, true},
        {"not a PDF", {gut}, {0, 1}, false, true},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ScratchDir d;
        const fs::path pdf = d / "v.pdf";
        if (f.kein_pdf) {
            testing::write_file(pdf, "not a pdf");
        } else {
            vertrag_schreiben(pdf);
            if (f.mit_textnotiz) {
                QPDF q;
                q.processFile(pdf.string().c_str());
                QPDFPageObjectHelper s = QPDFPageDocumentHelper(q).getAllPages().at(0);
                s.getObjectHandle().replaceKey("/Annots", Objekt::parse("[<< /Type /Annot /Subtype /Text /Rect [0 0 10 10]"
                                                                         " /T (Earlier) /Contents (x) >>]"));
                testing::write_file(pdf, [&] {
                    QPDFWriter w(q);
                    w.setOutputMemory();
                    w.write();
                    auto b = w.getBufferSharedPointer();
                    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
                }());
            }
        }
        const std::string bytes = read_file(pdf);
        EXPECT_EQ(anmerkungen_nachtragen(pdf, f.anker, "en"), f.erwartet);
        EXPECT_EQ(read_file(pdf), bytes);
        EXPECT_EQ(std::distance(fs::directory_iterator(d.path()), fs::directory_iterator()), 1) << "no side file left";
    }
}

TEST(KommentarPdf, ACrowdedPageKeepsEveryNoteInsideTheColumnWithoutOverlap) {
    std::vector<std::pair<double, std::string>> zeilen;
    std::vector<KommentarAnker> anker;
    for (int i = 0; i < 25; ++i) {
        const std::string t = "Paragraph " + std::to_string(100 + i) + " of the crowded page.";
        zeilen.push_back({60.0 + 30 * i, t});
        anker.push_back({"Reviewer", "A remark with several words that wraps over a few lines in the narrow column "
                                     "of the page, more than once.",
                         i % 2 ? "neu" : "gestrichen", t});
    }
    ScratchDir d;
    const fs::path pdf = d / "voll.pdf";
    testing::write_file(pdf, seiten_pdf({zeilen}));
    EXPECT_EQ(anmerkungen_nachtragen(pdf, anker, "de"), std::make_pair(25, 0));
    std::vector<Textnotiz> notizen = textnotizen(pdf);
    ASSERT_EQ(notizen.size(), 25u);
    std::sort(notizen.begin(), notizen.end(), [](const auto& a, const auto& b) { return a.rect[3] > b.rect[3]; });
    EXPECT_LE(notizen.front().rect[3], H - 10 + 0.01);
    EXPECT_GE(notizen.back().rect[3] - (2 * 8.8 + 3 + 6), 10 - 0.01) << "the lowest box stays above the bottom margin";
    for (std::size_t i = 1; i < notizen.size(); ++i)
        EXPECT_GE(notizen[i - 1].rect[3] - notizen[i].rect[3], 2 * 8.8 + 3 + 6 + 5 - 0.01) << "boxes do not overlap";
    EXPECT_EQ(notizen.front().titel, "Reviewer [Gestrichene Anmerkung]");
}

}  // namespace
}  // namespace quarvel::printing
