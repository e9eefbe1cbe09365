// Links, bookmarks and properties of a redline PDF: which printed numbers count as rows of the list
// of changes (poppler reads a page written for the test), where links of an appendix laid out on
// its own go and where they jump, bookmarks added once, the properties taken over or replaced,
// and a printed file rewritten only as a whole (read back with qpdf and pdfinfo).
#include "quarvel/printing/balken_verweise.hpp"

#include <gtest/gtest.h>

// qpdf: the std::shared_ptr interfaces only, without the old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "quarvel/frame/version.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/pdfbau.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel;
using namespace quarvel::printing;
namespace fs = std::filesystem;
namespace qt = quarvel::testing;

namespace {

struct Wort {
    double x, y;  // baseline start, PDF user space
    std::string text;
};

std::string seite_mit(const std::vector<Wort>& woerter) {
    std::string inhalt;
    for (const Wort& w : woerter)
        inhalt += "BT /F1 10 Tf " + std::to_string(w.x) + " " + std::to_string(w.y) + " Td (" + w.text + ") Tj ET\n";
    return inhalt;
}

// Pages of Helvetica words on A4.
std::string woerter_pdf(const std::vector<std::vector<Wort>>& seiten) {
    qt::PdfBau bau;
    const int font = bau.objekt("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (const auto& s : seiten)
        bau.seite(seite_mit(s), "/Font << /F1 " + std::to_string(font) + " 0 R >>", "/MediaBox [0 0 595 842]");
    return bau.pdf();
}

engine::ChangeRecord aenderung(int nummer, int absatz, std::u32string kern) {
    engine::ChangeRecord c;
    c.number = nummer;
    c.kind = "ins";
    c.paragraph_index = absatz;
    c.kern_neu = kern;
    c.new_text = kern;
    return c;
}

TEST(Verzeichniszeilen, OnlyNumbersOfChangesAtTheLeftOfTheirLineFromTheAppendixOn) {
    qt::ScratchDir scratch;
    const fs::path pdf = scratch / "liste.pdf";
    qt::write_file(pdf, woerter_pdf({
                            {{50, 700, "3"}},  // a body page: before the appendix
                            {{50, 700, "12."},        // a row, its trailing full stop allowed
                             {90, 700, "Einfuegung"},
                             {50, 680, "7"},          // no change of that number
                             {148.75, 660, "3"},      // at 25 % of the page width
                             {50, 640, "Absatz"},     // a word before it on its line
                             {100, 640, "3"},
                             {40, 620, "3"}},         // a row
                        }));
    const std::vector<Verzeichniszeile> zeilen = _verzeichniszeilen(pdf, 1, {3, 12});
    ASSERT_EQ(zeilen.size(), 2u);
    EXPECT_EQ(zeilen[0].nummer, 12);
    EXPECT_EQ(zeilen[0].seite, 1);
    // The number's box widened by 1 pt, in PDF user space: it holds the baseline start.
    EXPECT_NEAR(zeilen[0].x0, 49, 0.5);
    EXPECT_LT(zeilen[0].y0, 700);
    EXPECT_GT(zeilen[0].y1, 705);
    EXPECT_EQ(zeilen[1].nummer, 3);
    EXPECT_NEAR(zeilen[1].x0, 39, 0.5);
    EXPECT_TRUE(_verzeichniszeilen(scratch / "fehlt.pdf", 0, {3}).empty());

    // The counts of the summary stand at the left as well; with the head of the number column
    // known, only what follows it counts.
    const fs::path anhang = scratch / "anhang.pdf";
    qt::write_file(anhang, woerter_pdf({{{50, 760, "2"}, {60, 760, "Formatierungen"}, {50, 700, "Nr."}, {90, 700, "Art"}},
                                        {{50, 760, "1"}, {50, 740, "2"}}}));
    std::vector<int> nummern;
    for (const Verzeichniszeile& z : _verzeichniszeilen(anhang, 0, {1, 2}, "Nr.")) nummern.push_back(z.nummer * 10 + z.seite);
    EXPECT_EQ(nummern, (std::vector<int>{11, 21}));
    EXPECT_EQ(_verzeichniszeilen(anhang, 0, {1, 2}).size(), 3u);
}

TEST(Verweise, LinksOfAnAppendixBehindTheBodyJumpToTheirPages) {
    Verweisschreiber w;
    w.seitenoben.assign(14, 842.0);
    const reports::Seitenkarte seiten = {{"svaend_1", 3}, {"svaend_2", 5}, {"svaend_3", 0}, {"svaend_4", 15}};
    const std::vector<reports::VerweisEintrag> verweise = {
        {"svaend_1", 2, 40, 500, 60, 512},  // link on page 10 + 2
        {"svaend_2", 1, 40, 480, 60, 492},  // with its own top
        {"svaend_3", 1, 40, 460, 60, 472},  // no page
        {"svaend_4", 1, 40, 440, 60, 452},  // target beyond the pages
        {"svaend_9", 1, 40, 420, 60, 432},  // not placed
        {"svaend_1", 5, 40, 420, 60, 432},  // link page beyond the pages
    };
    EXPECT_EQ(verweise_eintragen(w, verweise, seiten, 10, {{"svaend_2", 300.5}}), 2);
    ASSERT_EQ(w.zusaetze.verweise.size(), 2u);
    const pdf_write::Verweis& a = w.zusaetze.verweise[0];
    EXPECT_EQ(a.seite, 12);
    EXPECT_EQ(a.sprung_seite, 3);
    EXPECT_EQ(a.sprung_y, 842.0);
    EXPECT_EQ(a.x0, 40);
    EXPECT_EQ(a.y1, 512);
    EXPECT_EQ(w.zusaetze.verweise[1].sprung_y, 300.5);
    EXPECT_THROW(verweise_eintragen(w, {{"", 1, 0, 0, 1, 1}}, seiten, 0), std::invalid_argument);
}

TEST(Verweise, BookmarksOncePerPlacedChange) {
    engine::CompareResult r;
    r.changes = {aenderung(1, 4, U"neue Frist"), aenderung(2, 7, U""), aenderung(3, 9, U"ohne Ziel"),
                 aenderung(4, 0, U"ohne Absatz")};
    Verweisschreiber w;
    w.seitenoben = {842.0, 700.0};
    const reports::Seitenkarte seiten = {{"svaend_1", 1}, {"svaend_2", 2}, {"svaend_4", 1}};
    EXPECT_EQ(lesezeichen_eintragen(w, r, seiten, "de"), 2);
    ASSERT_EQ(w.zusaetze.gliederung.size(), 2u);
    EXPECT_EQ(w.zusaetze.gliederung[0].titel.rfind("1. ", 0), 0u);
    EXPECT_NE(w.zusaetze.gliederung[0].titel.find(": neue Frist"), std::string::npos);
    // Without a core wording: the number and the kind alone.
    EXPECT_EQ(w.zusaetze.gliederung[1].titel.find(':'), std::string::npos) << w.zusaetze.gliederung[1].titel;
    EXPECT_EQ(w.zusaetze.gliederung[1].sprung_seite, 2);
    EXPECT_EQ(w.zusaetze.gliederung[1].sprung_y, 700.0);
    EXPECT_EQ(lesezeichen_eintragen(w, r, seiten, "de"), 0);
    EXPECT_EQ(w.zusaetze.gliederung.size(), 2u);
}

TEST(Verweise, PropertiesTakenOverOrReplaced) {
    const std::string programm = std::string("Semvora\u00ae ") + programmversion();
    struct Fall {
        std::map<std::string, std::string, std::less<>> info;
        std::string titel;  // given by the caller
        std::string erwarteter_titel, erwarteter_ersteller, erwartetes_thema;
    };
    const std::string vorgabe = "Semvora\u00ae: alt.docx / neu.docx";
    const std::vector<Fall> faelle = {
        {{}, "", vorgabe, programm, "Zusammenfassung der \u00c4nderungen"},
        {{{"/Title", "Dokumentenvergleich"}, {"/Creator", "Writer"}}, "", vorgabe, programm, "Zusammenfassung der \u00c4nderungen"},
        {{{"/Title", "Mietvertrag"}, {"/Creator", "(anonymous)"}, {"/Subject", "Entwurf"}}, "", "Mietvertrag", programm,
         "Entwurf"},
        {{{"/Title", "Mietvertrag"}, {"/Creator", "Microsoft\u00ae Word f\u00fcr Microsoft 365"}}, "Vorgabe", "Vorgabe",
         "Microsoft\u00ae Word f\u00fcr Microsoft 365", "Zusammenfassung der \u00c4nderungen"},
        {{{"/Creator", "LibreOffice 7.4"}}, "", vorgabe, programm, "Zusammenfassung der \u00c4nderungen"},
        {{{"/Creator", " ( unspecified ) "}}, "", vorgabe, programm, "Zusammenfassung der \u00c4nderungen"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.erwarteter_titel + " / " + f.erwarteter_ersteller);
        Verweisschreiber w;
        w.info = f.info;
        metadaten_uebernehmen(w, nullptr, "de", f.titel, "/a/alt.docx", "/b/neu.docx");
        const pdf_write::Metadaten& m = w.zusaetze.metadaten;
        EXPECT_EQ(m.title, f.erwarteter_titel);
        EXPECT_EQ(m.creator, f.erwarteter_ersteller);
        EXPECT_EQ(m.subject, f.erwartetes_thema);
        EXPECT_EQ(m.lang, "de");
    }
    // Another file's properties taken over; the language follows the comparison.
    Verweisschreiber w;
    const std::map<std::string, std::string, std::less<>> leser = {{"/Title", "Bericht"}};
    metadaten_uebernehmen(w, &leser, "en-GB");
    EXPECT_EQ(w.zusaetze.metadaten.title, "Bericht");
    EXPECT_EQ(w.zusaetze.metadaten.lang, "en");
}

// A printed file without change destinations still gets its properties and /Lang (replacing the
// one it had); links and outline it had stay.
TEST(Verweise, APrintedFileIsRewrittenAsAWhole) {
    qt::ScratchDir scratch;
    const fs::path pdf = scratch / "gedruckt.pdf";
    {
        const std::string roh = woerter_pdf({{{50, 700, "Vertrag"}}, {{50, 700, "Anhang"}}});
        QPDF q;
        q.processMemoryFile("roh", roh.data(), roh.size());
        // The author LibreOffice took over from the printed Word file.
        auto info = q.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Title (Dokumentenvergleich) /Creator (Writer) /Author (Eva Beispiel) >>"));
        q.getTrailer().replaceKey("/Info", info);
        q.getRoot().replaceKey("/Lang", QPDFObjectHandle::newString("fr"));
        QPDFWriter wr(q, pdf.c_str());
        wr.write();
    }
    const Verknuepfung v = verzeichnis_verknuepfen(pdf, nullptr, "en", "alt.docx", "neu.docx");
    EXPECT_TRUE(v.ziele.empty());
    EXPECT_EQ(std::make_pair(v.links, v.lesezeichen), std::make_pair(0, 0));
    const auto info = qt::pdf_info(pdf);
    EXPECT_EQ(info.at("Title"), "Semvora\u00ae: alt.docx / neu.docx");
    EXPECT_EQ(info.at("Pages"), "2");
    EXPECT_NE(info.at("Creator").find("Semvora"), std::string::npos);
    EXPECT_EQ(info.at("Author"), reports::pdf_autor());
    QPDF q;
    q.processFile(pdf.c_str());
    EXPECT_EQ(q.getRoot().getKey("/Lang").getUTF8Value(), "en");
    EXPECT_TRUE(qt::qpdf_sauber(pdf));
    EXPECT_TRUE(verzeichnis_verknuepfen(scratch / "fehlt.pdf", nullptr).ziele.empty());
}

}  // namespace
