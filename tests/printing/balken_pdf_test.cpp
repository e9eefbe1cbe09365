// Change bars, the appendix note and compaction on small PDFs whose operators say exactly what
// is marked. Every written file is checked by qpdf --check, the bars by an independent survey of
// the written file and by the bytes of the printed file that must stay its prefix.
#include "quarvel/printing/balken_pdf.hpp"

#include <gtest/gtest.h>

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/pdfbau.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel;
using namespace quarvel::printing;
namespace fs = std::filesystem;
namespace qt = quarvel::testing;

namespace {

const std::string& ROT = qt::RG_GELOESCHT;
const std::string& BLAU = qt::RG_EINGEFUEGT;

// Two document pages with marked lines, then the first appendix page (brand line, heading and
// legend in German; its legend words are coloured too), then a second appendix page.
std::string redline(bool markiert = true) {
    qt::PdfBau bau;
    const int font = bau.objekt("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const std::string res = "/Font << /F1 " + std::to_string(font) + " 0 R >>";
    const std::string farbe1 = markiert ? ROT : "0 0 0", farbe2 = markiert ? BLAU : "0 0 0";
    bau.seite(qt::textzeile(72, 700, "Plain line") + qt::textzeile(72, 680, "removed", farbe1) + qt::textzeile(130, 680, "added", farbe2) +
                  qt::textzeile(72, 660, "Another plain line"),
              res);
    bau.seite(qt::textzeile(90, 700, "indented plain") + qt::textzeile(90, 500, "inserted words", farbe2), res);
    bau.seite(qt::textzeile(72, 760, "powered by") + qt::textzeile(72, 740, "Angaben zur Pr\\374fung") +
                  qt::textzeile(72, 600, "Darstellung im Vergleichstext") + qt::textzeile(72, 580, "Gel\\366scht", ROT) +
                  qt::textzeile(72, 560, "Eingef\\374gt", BLAU),
              res);
    bau.seite(qt::textzeile(72, 700, "1") + qt::textzeile(100, 700, "changed", ROT), res);
    return bau.pdf();
}

fs::path schreiben(const qt::ScratchDir& ordner, const std::string& name, const std::string& bytes) {
    const fs::path p = ordner / name;
    qt::write_file(p, bytes);
    return p;
}

// The same document rewritten by qpdf with object streams, so its last cross-reference section
// is a stream.
std::string mit_querverweisstrom(const std::string& pdf) {
    QPDF q;
    q.processMemoryFile("x", pdf.data(), pdf.size());
    QPDFWriter w(q);
    w.setOutputMemory();
    w.setObjectStreamMode(qpdf_o_generate);
    w.write();
    const auto b = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

// Bars at the bar position per page, as the text reader's strokes of the written file show them.
std::vector<int> balken_je_seite(const fs::path& pdf) {
    std::vector<int> n;
    const std::vector<Seitenangaben> seiten = _erhebung_pdfium(pdf).value_or(std::vector<Seitenangaben>{});
    for (const Seitenangaben& s : seiten) {
        int k = 0;
        for (const Strich& st : s.striche)
            if (std::abs(st.x - _balkenlage(s.rand)) <= _LAGENTOLERANZ) ++k;
        n.push_back(k);
    }
    return n;
}

bool hat_kennzeichen(const fs::path& pdf) {
    QPDF q;
    q.processFile(pdf.c_str());
    QPDFObjectHandle info = q.getTrailer().getKey("/Info");
    return info.isDictionary() && info.getKey("/SemvoraBalken").isString() &&
           info.getKey("/SemvoraBalken").getUTF8Value() == "1";
}

}  // namespace

TEST(BalkenPdf, LageDeckungUndAnweisungen) {
    EXPECT_EQ(_balkenlage(72), 60);
    EXPECT_EQ(_balkenlage(10), 6);

    Seitenangaben s;
    s.zeilen = {{100, 110, 105, {"ins"}}};
    const auto offen = [&](Strich st) {
        s.striche = {st};
        return _offene_zeilen(s, 60).size();
    };
    EXPECT_EQ(offen({62.5, 100, 110}), 0u);
    EXPECT_EQ(offen({62.6, 100, 110}), 1u);
    EXPECT_EQ(offen({60, 104, 120}), 0u);  // 60 % of the line
    EXPECT_EQ(offen({60, 105, 120}), 1u);  // exactly half

    EXPECT_EQ(_balken_anweisungen(60, 100, 112, 842, {"0050B3"}),
              "0.0000 0.3137 0.7020 RG 2.200 w 60.000 743.000 m 60.000 729.000 l S");
    EXPECT_EQ(_balken_anweisungen(60, 100, 112, 842, {"C00000", "0050B3"}),
              "0.7529 0.0000 0.0000 RG 1.100 w 59.450 743.000 m 59.450 729.000 l S\n"
              "0.0000 0.3137 0.7020 RG 1.100 w 60.550 743.000 m 60.550 729.000 l S");

    EXPECT_DOUBLE_EQ(_hinweis_grundlinie(842, 842 - 60.0, 40, 18.75), 842 - 21.5);
    EXPECT_DOUBLE_EQ(_hinweis_grundlinie(842, 842 - 30.0, 40, 18.75), 40 - 15.5);
    EXPECT_DOUBLE_EQ(_hinweis_grundlinie(842, 842 - 10.0, 10, 18.75), 13.375);
}

// The first pass appends an incremental update: the printed bytes stay the prefix, qpdf finds
// the file sound, every marked line before the appendix has its bar and the appendix none; a
// second run leaves the marked file alone. With an xref-stream file the update ends in an xref
// stream.
TEST(BalkenPdf, InkrementellMitTabelleUndMitStrom) {
    for (const bool strom : {false, true}) {
        SCOPED_TRACE(strom ? "xref stream" : "xref table");
        const qt::ScratchDir ordner;
        const std::string original = strom ? mit_querverweisstrom(redline()) : redline();
        const fs::path pdf = schreiben(ordner, "redline.pdf", original);
        EXPECT_EQ(_anhang_beginn(pdf), 2);

        const Balkenbefund b = balken_nachtragen(pdf);
        EXPECT_TRUE(b.geaendert);
        EXPECT_EQ(b.offen, 0);
        EXPECT_EQ(b.schreibweg, "");
        const std::string neu = qt::read_file(pdf);
        EXPECT_EQ(neu.compare(0, original.size(), original), 0);
        std::string pruefung;
        EXPECT_TRUE(qt::qpdf_sauber(pdf, &pruefung)) << pruefung;
        const std::string nachtrag = neu.substr(original.size());
        EXPECT_EQ(nachtrag.find("\nxref\n") == std::string::npos, strom);
        EXPECT_EQ(nachtrag.find("/Type /XRef") != std::string::npos, strom);
        EXPECT_TRUE(hat_kennzeichen(pdf));
        // Page 1: the mixed line as a red and a blue part; page 2: one; none on the appendix.
        EXPECT_EQ(balken_je_seite(pdf), (std::vector<int>{2, 1, 0, 0}));
        EXPECT_NE(qt::pdf_text(pdf, 1).find("removed"), std::string::npos);
        for (const char* rest : {".balken", ".kennzeichen"}) EXPECT_FALSE(fs::exists(pdf.string() + rest));

        EXPECT_FALSE(balken_nachtragen(pdf).geaendert);
        EXPECT_EQ(qt::read_file(pdf), neu);
    }
}

// The full copy (forced by the setting, and the road of an encrypted file) draws the same bars,
// and the done-marker follows in its own copy. A file without a marked line is not touched.
TEST(BalkenPdf, AbschriftUndUnmarkierteDatei) {
    const qt::ScratchDir ordner;
    const fs::path pdf = schreiben(ordner, "abschrift.pdf", redline());
    ::setenv("SV_BALKEN_ABSCHRIFT", "1", 1);
    const Balkenbefund abschrift = balken_nachtragen(pdf);
    ::unsetenv("SV_BALKEN_ABSCHRIFT");
    EXPECT_TRUE(abschrift.geaendert);
    EXPECT_EQ(abschrift.offen, 0);
    EXPECT_EQ(abschrift.schreibweg, "Abschrift");
    EXPECT_TRUE(qt::qpdf_sauber(pdf));
    EXPECT_TRUE(hat_kennzeichen(pdf));
    EXPECT_EQ(balken_je_seite(pdf), (std::vector<int>{2, 1, 0, 0}));

    const fs::path ohne = schreiben(ordner, "ohne.pdf", redline(false));
    const std::string vorher = qt::read_file(ohne);
    const Balkenbefund unmarkiert = balken_nachtragen(ohne);
    EXPECT_FALSE(unmarkiert.geaendert);
    EXPECT_EQ(unmarkiert.offen, 0);
    EXPECT_EQ(qt::read_file(ohne), vorher);

    const fs::path verschluesselt = ordner / "geschuetzt.pdf";
    {
        const std::string roh = redline();
        QPDF q;
        q.processMemoryFile("x", roh.data(), roh.size());
        QPDFWriter w(q, verschluesselt.c_str());
        w.setR6EncryptionParameters("", "eigner", true, true, true, true, true, true, qpdf_r3p_full, true);
        w.write();
    }
    const Balkenbefund geschuetzt = balken_nachtragen(verschluesselt);
    EXPECT_TRUE(geschuetzt.geaendert);
    EXPECT_EQ(geschuetzt.schreibweg, "verschluesselt");
    EXPECT_EQ(geschuetzt.offen, 0);
    EXPECT_EQ(balken_je_seite(verschluesselt), (std::vector<int>{2, 1, 0, 0}));
}

TEST(BalkenPdf, HinweisAufDemAnhangUndVerdichtung) {
    const qt::ScratchDir ordner;
    const fs::path pdf = schreiben(ordner, "hinweis.pdf", redline());
    EXPECT_FALSE(hinweis_auf_anhang(pdf, "   "));
    EXPECT_TRUE(hinweis_auf_anhang(pdf, "Warnung: Die Balken konnten nicht geprueft werden."));
    EXPECT_TRUE(qt::qpdf_sauber(pdf));
    EXPECT_NE(qt::pdf_text(pdf, 3).find("Warnung: Die Balken konnten nicht geprueft werden."), std::string::npos);
    EXPECT_EQ(qt::pdf_text(pdf, 1).find("Warnung"), std::string::npos);
    const fs::path ohne_anhang = schreiben(ordner, "ohne_anhang.pdf", qt::helvetica_pdf(qt::textzeile(72, 700, "x")));
    EXPECT_FALSE(hinweis_auf_anhang(ohne_anhang, "Warnung: x"));

    // A test file's content streams are uncompressed: compaction packs them, once; a short one
    // is not counted.
    EXPECT_EQ(unverdichtete_inhaltsstroeme(ohne_anhang), 0);
    std::string zeilen;
    for (int i = 0; i < 40; ++i) zeilen += qt::textzeile(72, 700 - 12 * i, "line of text number " + std::to_string(i));
    const fs::path lang = schreiben(ordner, "lang.pdf", qt::helvetica_pdf(zeilen));
    EXPECT_EQ(unverdichtete_inhaltsstroeme(lang), 1);
    const auto vorher = fs::file_size(lang);
    EXPECT_GT(pdf_verdichten(lang), 0);
    EXPECT_LT(fs::file_size(lang), vorher);
    EXPECT_EQ(unverdichtete_inhaltsstroeme(lang), 0);
    EXPECT_TRUE(qt::qpdf_sauber(lang));
    EXPECT_NE(qt::pdf_text(lang).find("line of text number 39"), std::string::npos);
    const std::string fertig = qt::read_file(lang);
    EXPECT_EQ(pdf_verdichten(lang), 0);
    EXPECT_EQ(qt::read_file(lang), fertig);
    EXPECT_EQ(unverdichtete_inhaltsstroeme(ordner / "fehlt.pdf"), -1);
}
