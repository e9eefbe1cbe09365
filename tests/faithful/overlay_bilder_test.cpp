#include "quarvel/faithful/overlay_bilder.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"

namespace quarvel::faithful {
namespace {

// A picture of a grey level (its checksum follows the level) at a place.
BildEintrag bild(int seite, double x0, double oben, double x1, double unten, std::uint8_t grau) {
    std::vector<pdf::Bildpixel> px(1);
    px[0].breite = 8;
    px[0].hoehe = 4;
    px[0].rgb.assign(8 * 4 * 3, grau);
    auto r = _bilder_der_seite({pdf::Bild{.x0 = x0, .x1 = x1, .top = oben, .bottom = unten}}, px, seite, 595, 842);
    EXPECT_EQ(r.size(), 1u);
    return r.front();
}

std::vector<std::string> zustaende(const Seitenbilder& s) {
    std::vector<std::string> r;
    for (const auto& seite : s)
        for (const BildEintrag& b : seite) r.push_back(b._st);
    return r;
}

TEST(OverlayBilder, SmallGlyphAndPagePicturesAreIgnoredAndDoublesCountOnce) {
    std::vector<pdf::Bild> boxen = {
        {.x0 = 100, .x1 = 105, .top = 100, .bottom = 140},  // 5 x 40
        {.x0 = 100, .x1 = 150, .top = 200, .bottom = 215},  // 50 x 15: a glyph picture
        {.x0 = 0, .x1 = 595, .top = 0, .bottom = 842},      // a full-page scan
        {.x0 = 100, .x1 = 161, .top = 300, .bottom = 315},  // 61 x 15: taken
        {.x0 = 100.5, .x1 = 161.5, .top = 300.5, .bottom = 315.5},  // the same within 1 point
    };
    std::vector<pdf::Bildpixel> px(boxen.size());
    for (auto& p : px) {
        p.breite = p.hoehe = 2;
        p.rgb.assign(12, 200);
    }
    const auto r = _bilder_der_seite(boxen, px, 0, 595, 842);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_DOUBLE_EQ(r[0].x1, 161);
    EXPECT_EQ(r[0].pruefsumme.size(), 40u);
    EXPECT_TRUE(r[0].hat_abdruck);
    // Without pixels there is no checksum and the picture is passed over.
    EXPECT_TRUE(_bilder_der_seite(boxen, {}, 0, 595, 842).empty());
}

TEST(OverlayBilder, PairingByChecksumPlaceAndLook) {
    // A logo on every page of both versions: decoration, no finding, also when its file changed
    // slightly at the same place (grade 2) or elsewhere with an equal fingerprint (grade 1).
    for (std::uint8_t neu_grau : {std::uint8_t(100), std::uint8_t(101)}) {
        for (double versatz : {0.0, 50.0}) {
            Seitenbilder alt(4), neu(4);
            for (int s = 0; s < 4; ++s) {
                alt[static_cast<std::size_t>(s)].push_back(bild(s, 50, 20, 150, 60, 100));
                neu[static_cast<std::size_t>(s)].push_back(bild(s, 50 + versatz, 20, 150 + versatz, 60, neu_grau));
            }
            const auto weg = _bilder_abgleichen(alt, neu);
            EXPECT_TRUE(weg.empty());
            for (const auto& s : neu) EXPECT_TRUE(s[0]._beiwerk_gleich && s[0].wiederkehrend && s[0]._st == "eq");
        }
    }
    // The same picture moved from page 2 to page 5 is neither new nor vanished; a second copy is new.
    Seitenbilder alt(5), neu(5);
    alt[1].push_back(bild(1, 100, 100, 300, 200, 30));
    neu[4].push_back(bild(4, 120, 400, 320, 500, 30));
    neu[4].push_back(bild(4, 120, 600, 320, 700, 30));
    EXPECT_TRUE(_bilder_abgleichen(alt, neu).empty());
    EXPECT_EQ(zustaende(neu), (std::vector<std::string>{"eq", "ins"}));
    // A picture only in the old version vanished.
    Seitenbilder alt2(1), neu2(1);
    alt2[0].push_back(bild(0, 100, 100, 300, 200, 30));
    const auto weg = _bilder_abgleichen(alt2, neu2);
    ASSERT_EQ(weg.size(), 1u);
    EXPECT_EQ(weg[0].seite, 0);
}

TEST(OverlayBilder, FindingsAreEnteredOnceAndTakenOutOnce) {
    engine::CompareResult r;
    r.changes.push_back({.number = 1, .kind = "ins"});
    // A logo new on all twelve pages is one finding; a vanished picture another.
    Seitenbilder alt(12), neu(12);
    for (int s = 0; s < 12; ++s) neu[static_cast<std::size_t>(s)].push_back(bild(s, 50, 20, 150, 60, 90));
    alt[2].push_back(bild(2, 100, 300, 300, 400, 200));
    const auto weg = _bilder_abgleichen(alt, neu);
    _bildbefunde_eintragen(&r, neu, weg);
    _bildbefunde_eintragen(&r, neu, weg);
    ASSERT_EQ(r.changes.size(), 3u);
    EXPECT_EQ(r.changes[1].kind, "objekt_ins");
    EXPECT_EQ(r.changes[1].number, 2);
    EXPECT_EQ(text::to_utf8(r.changes[1].context), "Seiten 1 bis 12 (12 Seiten)");
    EXPECT_EQ(r.changes[1].wiederholungen, 11);
    EXPECT_EQ(text::to_utf8(r.changes[1].new_text), "Bild");
    EXPECT_EQ(r.changes[2].kind, "objekt_del");
    EXPECT_EQ(text::to_utf8(r.changes[2].context), "Seite 3");
    EXPECT_EQ(text::to_utf8(r.changes[2].old_text), "Bild");
    ASSERT_TRUE(r.nachtrag.bildbefunde);
    EXPECT_EQ(r.nachtrag.bildbefunde->eingefuegt, 1);
    EXPECT_EQ(r.nachtrag.bildbefunde->entfallen, 1);

    EXPECT_EQ(bildbefunde_entfernen(&r), 2);
    EXPECT_EQ(bildbefunde_entfernen(&r), 0);
    ASSERT_EQ(r.changes.size(), 1u);
    EXPECT_EQ(r.changes[0].number, 1);
    EXPECT_FALSE(r.nachtrag.bildbefunde);
    _bildbefunde_eintragen(nullptr, neu, weg);
    EXPECT_EQ(bildbefunde_entfernen(nullptr), 0);
}

TEST(OverlayBilder, RulesAndTheFootnoteBoundary) {
    reading::PageData p;
    auto form = [](double x0, double x1, double top, double bottom) {
        pdf::Form f;
        f.x0 = x0;
        f.x1 = x1;
        f.top = top;
        f.bottom = bottom;
        return f;
    };
    p.lines = {form(71, 171, 561, 561.2), form(71, 171, 300, 303), form(71, 171, 300, 303.6), form(300, 300.5, 100, 400)};
    const auto striche = _striche_der_seite(p);
    ASSERT_EQ(striche.size(), 3u);
    EXPECT_DOUBLE_EQ(striche[0].staerke, 0.4);  // 0.2 high: drawn 0.4 thick
    EXPECT_DOUBLE_EQ(striche[1].staerke, 1.2);  // 3 high: 1.2
    EXPECT_DOUBLE_EQ(striche[2].staerke, 0.5);  // upright, 0.5 wide
    // A 100-point rule at two thirds of the page marks the footnote area; in the upper half it does not.
    OverlaySeite s;
    s.W = 595;
    s.H = 842;
    EXPECT_EQ(_fussnotengrenze({s}, {{striche[0]}}).front(), std::optional<double>(561));
    EXPECT_FALSE(_fussnotengrenze({s}, {{striche[1]}}).front());
    // Without a rule: a run of smaller lines at the foot of the page.
    auto zeile = [](double top, double size) {
        OverlayZeile z;
        z.top = top;
        z.bottom = top + size;
        z.size = size;
        return z;
    };
    s.lines = {zeile(100, 11), zeile(120, 11), zeile(140, 11), zeile(700, 8), zeile(712, 8)};
    EXPECT_EQ(_fussnotengrenze({s}, {{}}).front(), std::optional<double>(699));
}

}  // namespace
}  // namespace quarvel::faithful
