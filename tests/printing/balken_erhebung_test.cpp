// The change-bar survey: colours, lines, frames and strokes by their thresholds; both readers on
// small PDFs whose operators say exactly what is marked; the merge rules; the survey children
// (a real child, one that never answers and is killed, bad arguments) against the same survey
// in the program's own process.
#include "quarvel/printing/balken_erhebung.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "quarvel/frame/spuren.hpp"
#include "tests/support/pdfbau.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel;
using namespace quarvel::printing;
namespace fs = std::filesystem;
namespace qt = quarvel::testing;

namespace {

const std::string& ROT = qt::RG_GELOESCHT;
const std::string& BLAU = qt::RG_EINGEFUEGT;
const std::string& VIOLETT = qt::RG_FORMAT;

// A page: a black line, a line with a deletion and an insertion, a format-change line, a word
// whose first characters are deleted and whose last are inserted, a blue
// frame 100 pt high and a thin vertical rule (a stroke) left of the text.
std::string markierte_seite() {
    return qt::textzeile(72, 700, "Unchanged words") + qt::textzeile(72, 680, "old", ROT) + qt::textzeile(100, 680, "new", BLAU) +
           qt::textzeile(72, 660, "formatted", VIOLETT) + "BT /F1 10 Tf " + ROT + " rg 72 640 Td (1994) Tj " + BLAU +
           " rg (317) Tj ET\n" + "0 0.313725 0.701961 RG 1.5 w 300 400 100 100 re S\n" +
           "0 0 0 RG 0.5 w 40 650 m 40 620 l S\n";
}

fs::path schreiben(const qt::ScratchDir& ordner, const std::string& name, const std::string& bytes) {
    const fs::path p = ordner / name;
    qt::write_file(p, bytes);
    return p;
}

std::string viele_seiten(int n, const std::string& weitere_erste = "") {
    qt::PdfBau bau;
    const int font = bau.objekt("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < n; ++i)
        bau.seite(qt::textzeile(72, 700, "plain") + qt::textzeile(72 + i, 600 - 10 * i, "changed", i % 2 ? ROT : BLAU),
                  "/Font << /F1 " + std::to_string(font) + " 0 R >>", i == 0 ? weitere_erste : "");
    return bau.pdf();
}

std::vector<std::pair<double, std::set<std::string>>> mitten(const Seitenangaben& s) {
    std::vector<std::pair<double, std::set<std::string>>> aus;
    for (const MarkierteZeile& z : s.zeilen) aus.emplace_back(z.mitte, z.arten);
    return aus;
}

bool balken_ordner_uebrig() {
    for (const auto& e : fs::directory_iterator(temp_ordner()))
        if (e.path().filename().string().rfind("semvora_balken_", 0) == 0) return true;
    return false;
}

}  // namespace

TEST(BalkenErhebung, FarbenLinienRahmenUndStriche) {
    EXPECT_EQ(_hex_aus_farbe({0.5}), "808080");
    EXPECT_EQ(_hex_aus_farbe({0, 1, 1, 0.247059}), "C00000");
    EXPECT_EQ(_art_der_farbe(*_hex_aus_farbe({0, 1, 1, 0.247059})), "del");
    EXPECT_FALSE(_art_der_farbe("808080"));
    EXPECT_FALSE(_hex_aus_farbe({0.2, 0.4}));
    EXPECT_EQ(_farben_der_zeile({"del", "ins"}), (std::vector<std::string>{"C00000", "0050B3"}));
    EXPECT_EQ(_farben_der_zeile({"ins", "move"}), (std::vector<std::string>{"1E7A3C"}));
    EXPECT_EQ(_farben_der_zeile({"num", "fmt"}), (std::vector<std::string>{"C55A11"}));

    // Middles 3.0 apart share a line, 3.1 apart open two.
    EXPECT_EQ(_zeilen_aus_marken({{10, 20, "del"}, {13, 23, "ins"}}).size(), 1u);
    EXPECT_EQ(_zeilen_aus_marken({{10, 20, "del"}, {13.1, 23.1, "ins"}}).size(), 2u);

    const auto hoehen = [](double oben, double unten, double breite) {
        std::vector<double> h;
        for (const Marke& m : _rahmenmarke(oben, unten, breite, std::string("0050B3"))) h.push_back(m.unten - m.oben);
        return h;
    };
    EXPECT_EQ(hoehen(0, 100, 1.5), (std::vector<double>{30, 30, 30, 10}));
    EXPECT_EQ(hoehen(0, 95, 1.5), (std::vector<double>{30, 30, 35}));
    EXPECT_EQ(hoehen(0, 37, 1.5), (std::vector<double>{37}));
    EXPECT_TRUE(hoehen(0, 100, 1.0).empty());

    EXPECT_FALSE(_als_strich(0, 6.5, 0, 20));
    EXPECT_TRUE(_als_strich(0, 2, 0, 45));
    EXPECT_FALSE(_als_strich(0, 2, 0, 45.5));

    using B = std::vector<std::pair<int, int>>;
    EXPECT_EQ(_bereiche(24, 4), (B{{0, 6}, {6, 12}, {12, 18}, {18, 24}}));
    EXPECT_EQ(_bereiche(30, 4), (B{{0, 7}, {7, 15}, {15, 22}, {22, 30}}));
    EXPECT_EQ(_bereiche(145, 4), (B{{0, 36}, {36, 72}, {72, 108}, {108, 145}}));
    EXPECT_EQ(_bereiche(25, 3), (B{{0, 8}, {8, 16}, {16, 25}}));
}

TEST(BalkenErhebung, VereinigungFolgtDerSeiteMitMehrZeilen) {
    const auto seite = [](int zeilen, long zeichen) {
        Seitenangaben s;
        s.zeichen = zeichen;
        for (int i = 0; i < zeilen; ++i) s.zeilen.push_back({10.0 * i, 10.0 * i + 8, 10.0 * i + 4, {"del"}});
        return s;
    };
    Seitenangaben p3 = seite(3, 50), l5 = seite(5, 50), p4 = seite(4, 50), l4 = seite(4, 50);
    p3.rand = 1;
    l5.rand = 2;
    p4.rand = 3;
    l4.rand = 4;
    p3.striche = {{60, 0, 20}};
    l5.striche = {{60.5, 1, 19}, {200, 0, 20}};
    const auto m = _seiten_vereinigen(std::vector{p3, p4}, std::vector{l5, l4});
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].zeilen.size(), 5u);
    EXPECT_EQ(m[0].rand, 2);
    EXPECT_EQ(m[0].striche.size(), 2u);  // the same stroke of both readers counts once
    EXPECT_EQ(m[1].rand, 3);             // equal numbers: the text reader's

    Seitenangaben unsicher;
    unsicher.unsicher = true;
    Seitenangaben leer = seite(0, 0);
    leer.zeichen_roh = 0;
    const auto u = _seiten_vereinigen(std::vector{unsicher}, std::vector{leer});
    EXPECT_TRUE(u[0].ungeklaert);
    const auto e = _seiten_vereinigen(std::vector{seite(2, 40)}, std::vector{leer});
    EXPECT_TRUE(e[0].einseitig);
    EXPECT_EQ(e[0].zeilen.size(), 2u);
}

// Both readers find the same marked lines on their own, with the kinds of each line, and the
// text edge; the frame becomes four lines, the thin rule a stroke.
TEST(BalkenErhebung, BeideLeserFindenDieselbenZeilen) {
    const qt::ScratchDir ordner;
    const fs::path pdf = schreiben(ordner, "markiert.pdf", qt::helvetica_pdf(markierte_seite()));
    const auto pdfium = _erhebung_pdfium(pdf);
    const auto layout = _erhebung_layoutleser(pdf);
    ASSERT_TRUE(pdfium);
    ASSERT_EQ(pdfium->size(), 1u);
    ASSERT_EQ(layout.size(), 1u);
    for (const Seitenangaben* s : {&(*pdfium)[0], &layout[0]}) {
        ASSERT_EQ(s->zeilen.size(), 7u);  // the mixed line, the format line, the mixed word, four frame pieces
        EXPECT_EQ(s->zeilen[0].arten, (std::set<std::string>{"del", "ins"}));
        EXPECT_NEAR(s->zeilen[0].mitte, 792 - 680 - 2, 3.0);
        EXPECT_EQ(s->zeilen[1].arten, (std::set<std::string>{"fmt"}));
        EXPECT_EQ(s->zeilen[2].arten, (std::set<std::string>{"del", "ins"}));
        EXPECT_NEAR(s->rand, 72, 0.5);
        ASSERT_EQ(s->striche.size(), 1u);
        EXPECT_NEAR(s->striche[0].x, 40, 0.5);
    }
    const auto a = mitten((*pdfium)[0]), b = mitten(layout[0]);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i].first, b[i].first, 3.0) << i;

    Balkenlauf lauf;
    const auto gesamt = _erhebung(pdf, false, &lauf);
    ASSERT_EQ(gesamt.size(), 1u);
    EXPECT_FALSE(lauf.einseitig);
    EXPECT_EQ(lauf.grund, "");

    // A file the text reader cannot open rests on nothing; the reason says so, in the run that
    // surveyed it.
    const fs::path kaputt = schreiben(ordner, "kaputt.pdf", "%PDF-1.7 nothing");
    Balkenlauf kaputter_lauf;
    EXPECT_TRUE(_erhebung(kaputt, false, &kaputter_lauf).empty());
    EXPECT_TRUE(kaputter_lauf.einseitig);
    EXPECT_FALSE(kaputter_lauf.grund.empty());
    EXPECT_EQ(lauf.grund, "");
}

// A long document is spread over survey children; the result equals the survey in the program's
// own process, also when a child never answers and is killed, and no exchange folder remains.
TEST(BalkenErhebung, KinderGebenDasselbeWieDerEigeneProzess) {
    const qt::ScratchDir ordner;
    const fs::path pdf = schreiben(ordner, "lang.pdf", viele_seiten(30));
    const std::vector<Seitenangaben> eigen = _erhebung_direkt_bereich(pdf);
    ASSERT_EQ(eigen.size(), 30u);

    Balkenlauf lauf;
    const auto verteilt = _erhebung_direkt(pdf, {BALKEN_ERHEBUNG_KIND, std::chrono::seconds(60)}, &lauf);
    EXPECT_GE(lauf.prozesse, 2);
    EXPECT_EQ(verteilt, eigen);

    const fs::path haengt = ordner / "haengt.sh";
    qt::write_file(haengt, "#!/bin/sh\nexec sleep 60\n");
    fs::permissions(haengt, fs::perms::owner_all);
    const auto t0 = std::chrono::steady_clock::now();
    const auto getoetet = _erhebung_direkt(pdf, {haengt, std::chrono::milliseconds(1000)}, &lauf);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
    EXPECT_EQ(lauf.prozesse, 1);
    EXPECT_EQ(lauf.unverteilt_grund, "Verteilung ohne Ergebnis");
    EXPECT_EQ(getoetet, eigen);
    EXPECT_FALSE(balken_ordner_uebrig());

    ::setenv("SV_BALKEN_UNVERTEILT", "1", 1);
    EXPECT_EQ(_erhebung_direkt(pdf, {BALKEN_ERHEBUNG_KIND, std::chrono::seconds(60)}, &lauf), eigen);
    EXPECT_EQ(lauf.prozesse, 1);
    ::unsetenv("SV_BALKEN_UNVERTEILT");
}

TEST(BalkenErhebung, KindErgebnisdateiUndAustrittscodes) {
    const qt::ScratchDir ordner;
    const fs::path pdf = schreiben(ordner, "kurz.pdf", viele_seiten(3));
    const fs::path gedreht = schreiben(ordner, "gedreht.pdf", viele_seiten(3, "/Rotate 90"));
    const fs::path ergebnis = ordner / "ergebnis.json";

    EXPECT_EQ(erhebung_kind({pdf.string(), "0", "2"}), 2);
    EXPECT_EQ(erhebung_kind({pdf.string(), "0", "x", ergebnis.string()}), 2);
    EXPECT_FALSE(fs::exists(ergebnis));
    EXPECT_EQ(erhebung_kind({pdf.string(), "0", "2", (ordner / "fehlt" / "e.json").string()}), 3);

    EXPECT_EQ(erhebung_kind({pdf.string(), "1", "3", ergebnis.string()}), 0);
    const std::string json = qt::read_file(ergebnis);
    EXPECT_EQ(json.rfind("{\"seiten\":[{\"breite\":612.0,\"hoehe\":792.0,\"rand\":", 0), 0u) << json;
    EXPECT_NE(json.find("\"arten\":[\"del\"]"), std::string::npos);

    // A file already under the result's name is never overwritten, whatever the child found.
    EXPECT_EQ(erhebung_kind({gedreht.string(), "0", "3", ergebnis.string()}), 3);
    EXPECT_EQ(qt::read_file(ergebnis), json);
    EXPECT_EQ(erhebung_kind({(ordner / "fehlt.pdf").string(), "0", "1", ergebnis.string()}), 3);
    EXPECT_EQ(qt::read_file(ergebnis), json);

    const fs::path ergebnis2 = ordner / "ergebnis2.json";
    EXPECT_EQ(erhebung_kind({gedreht.string(), "0", "3", ergebnis2.string()}), 0);
    EXPECT_EQ(qt::read_file(ergebnis2), "{\"nicht_geeignet\":true}");
    // The whole rotated document goes through the page model, in the visible page's coordinates.
    const auto seiten = _erhebung_layoutleser(gedreht);
    ASSERT_EQ(seiten.size(), 3u);
    EXPECT_EQ(seiten[0].breite, 792);
    EXPECT_EQ(seiten[0].hoehe, 612);
    EXPECT_FALSE(seiten[0].zeilen.empty());  // upright on the visible page: a mark per glyph row
    EXPECT_EQ(seiten[1].zeilen.size(), 1u);

    const fs::path ergebnis3 = ordner / "ergebnis3.json";
    EXPECT_EQ(erhebung_kind({(ordner / "fehlt.pdf").string(), "0", "1", ergebnis3.string()}), 1);
    EXPECT_EQ(qt::read_file(ergebnis3).rfind("{\"fehler\":", 0), 0u);
}
