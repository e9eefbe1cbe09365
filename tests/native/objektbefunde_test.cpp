// Object findings in the change list and the change bookmarks of the flat print template.
#include <gtest/gtest.h>

#include "quarvel/native/objektbefunde.hpp"
#include "tests/native/baum.hpp"

namespace quarvel::native {
namespace {

using test::Baum;

// Sets just the three fields the tests compare and leaves the rest at their defaults, so a test
// adds flags and links itself. A shared pointer is returned because one object may stand in
// several lists of a finding.
std::shared_ptr<Objekt> objekt(std::string art, int absatz, std::u32string text) {
    auto o = std::make_shared<Objekt>();
    o->art = std::move(art);
    o->absatz = absatz;
    o->absatztext = std::move(text);
    return o;
}

// The new text comes before the old one, so a deletion passes {} first. Fields that only some
// kinds need, such as move_from_par and teil, are set by the test afterwards.
engine::ChangeRecord eintrag(int nummer, std::string kind, int absatz, std::u32string neu = {}, std::u32string alt = {}) {
    engine::ChangeRecord c;
    c.number = nummer;
    c.kind = std::move(kind);
    c.paragraph_index = absatz;
    c.new_text = std::move(neu);
    c.old_text = std::move(alt);
    return c;
}

// The colour and single underline are those make_run gives an inserted run in the flat template.
// The text goes in unescaped.
std::string ins(const std::string& t) {
    return "<w:r><w:rPr><w:color w:val=\"0050B3\"/><w:u w:val=\"single\"/></w:rPr><w:t>" + t + "</w:t></w:r>";
}
std::string plain(const std::string& t) { return "<w:r><w:t xml:space=\"preserve\">" + t + "</w:t></w:r>"; }
// Both ends of a move share one colour; quelle picks the double strike for the place left,
// otherwise the underline for the place reached.
std::string mov(const std::string& t, bool quelle) {
    return "<w:r><w:rPr><w:color w:val=\"1E7A3C\"/>" + std::string(quelle ? "<w:dstrike/>" : "<w:u w:val=\"single\"/>") +
           "</w:rPr><w:t>" + t + "</w:t></w:r>";
}

TEST(Objektbefunde, EntriesOncePerResultWithChangedPairsAndRoundedSimilarity) {
    Baukontext ctx(true, "", "en");
    engine::CompareResult r;
    r.changes.push_back(eintrag(1, "ins", 1, U"x"));
    Objektbefund b;
    b.eingefuegt.push_back(objekt("bild", 0, U"A   new\tpicture"));
    // The two objects point at each other with raw pointers; the shared pointers in b.geaendert
    // keep both alive while these are used.
    auto alt = objekt("bild", 3, U"old"), neu = objekt("diagramm", 4, U"");
    alt->geaendert = neu->geaendert = true;
    alt->gegenstueck = neu.get();
    neu->gegenstueck = alt.get();
    // 0.875 is exact in binary, so 87.5 percent is a true half and becomes 88.
    neu->aehnlichkeit = 0.875;  // a half: to the even number
    // The new half of the pair also stands among the insertions, yet it must yield one
    // objekt_geaendert entry and no objekt_ins.
    b.eingefuegt.push_back(neu);
    b.geaendert.emplace_back(alt, neu);
    b.entfallen.push_back(objekt("objekt", 7, U"Gone"));
    // An object in both lists gives one deletion entry; the second list only shows in the
    // nicht_dargestellt count.
    b.nicht_uebernommen.push_back(b.entfallen.back());
    objekt_befunde_eintragen(ctx, r, b);
    objekt_befunde_eintragen(ctx, r, b);  // entered once only
    // One entry was there before, and the insertion, the deletion and the changed pair add one
    // each: 1 + 3 = 4.
    ASSERT_EQ(r.changes.size(), 4u);
    const auto& c = r.changes;
    EXPECT_EQ(c[1].kind, "objekt_ins");
    EXPECT_EQ(c[1].new_text, U"Picture");
    EXPECT_EQ(c[1].context, U"A new picture");
    // The object's absatz is 0 and the entry says 1: objects count paragraphs from zero, entries
    // from one.
    EXPECT_EQ(c[1].paragraph_index, 1);
    EXPECT_EQ(c[2].kind, "objekt_del");
    EXPECT_EQ(c[2].old_text, U"Embedded object");
    EXPECT_EQ(c[3].kind, "objekt_geaendert");
    EXPECT_EQ(c[3].old_text, U"Chart");
    EXPECT_EQ(c[3].context, U"88 %");
    EXPECT_EQ((std::vector<int>{c[1].number, c[2].number, c[3].number}), (std::vector<int>{2, 3, 4}));
    ASSERT_TRUE(r.nachtrag.objekte);
    EXPECT_EQ(r.nachtrag.objekte->eingefuegt, 1);
    EXPECT_EQ(r.nachtrag.objekte->nicht_dargestellt, 1);

    // Empty findings add no entry but still set the counters, so a zero differs from counters that
    // were not filled.
    engine::CompareResult leer;
    objekt_befunde_eintragen(ctx, leer, Objektbefund{});
    ASSERT_TRUE(leer.nachtrag.objekte);
    EXPECT_EQ(leer.nachtrag.objekte->eingefuegt, 0);
}

TEST(Objektbefunde, BookmarksFindTheirRunsAboveTheTemplatesIds) {
    // An earlier output's anchor "svaend_3" gives way to the new one.
    Baum b(std::string("<w:p><w:bookmarkStart w:id=\"57\" w:name=\"_Alt\"/><w:bookmarkEnd w:id=\"57\"/>") +
           "<w:bookmarkStart w:id=\"7\" w:name=\"svaend_3\"/>" + plain("Start ") + "<w:bookmarkEnd w:id=\"7\"/>" +
           ins("first insertion") + plain(" middle ") + ins("second one") + "</w:p>" +
           "<w:p><w:pPr><w:jc w:val=\"left\"/></w:pPr></w:p>" + "<w:p>" + plain("Keep ") + mov("moved words here", false) +
           "</w:p>" + "<w:p>" + mov("moved words here", true) + "</w:p>");
    Baukontext ctx(true);
    // Entries count paragraphs from 1 and the tree from 0, hence the shift.
    for (int i = 0; i < 4; ++i) ctx.absatz_elemente[i + 1] = b.p(static_cast<std::size_t>(i));
    engine::CompareResult r;
    // No run holds this text, so the bookmark goes round the paragraph's first inserted run.
    r.changes.push_back(eintrag(1, "ins", 1, U"nothing fits here"));
    // The run holds only the words before the ellipsis, and svaend_2 must still enclose it.
    r.changes.push_back(eintrag(2, "ins", 1, U"second one \u2026 and more words elsewhere"));
    r.changes.push_back(eintrag(3, "del", 2, {}, U"gone"));  // a paragraph without runs
    auto verschiebung = eintrag(4, "move", 3, U"moved words here");
    // A move gets two bookmarks: svaend_4 at the target in paragraph 3 and svaend_4q at the source
    // in paragraph 4.
    verschiebung.move_from_par = 4;
    r.changes.push_back(verschiebung);
    auto fuss = eintrag(5, "ins", 1, U"Start");
    // "Start" does occur in body paragraph 1, but an entry of another part must not get a bookmark
    // there.
    fuss.teil = "Fußzeile";
    r.changes.push_back(fuss);
    // Index 0 has no element in absatz_elemente, so this entry stays without a bookmark.
    r.changes.push_back(eintrag(6, "del", 0, {}, U"table row"));
    // Entries 1 to 3 give one bookmark each, the move gives two, the last two entries none: 3 + 2
    // = 5.
    EXPECT_EQ(verzeichnis_lesezeichen_setzen(ctx, b.dok.root(), r), 5);
    // The highest id present is 57, so the new ones run from 58 to 62. In the paragraph without
    // runs the empty bookmark follows w:pPr, which has to stay the first child.
    EXPECT_EQ(b.markup(),
              "<w:p><w:bookmarkStart w:id=\"57\" w:name=\"_Alt\"/><w:bookmarkEnd w:id=\"57\"/>" + plain("Start ") +
                  "<w:bookmarkStart w:id=\"58\" w:name=\"svaend_1\"/>" + ins("first insertion") +
                  "<w:bookmarkEnd w:id=\"58\"/>" + plain(" middle ") + "<w:bookmarkStart w:id=\"59\" w:name=\"svaend_2\"/>" +
                  ins("second one") + "<w:bookmarkEnd w:id=\"59\"/></w:p>" +
                  "<w:p><w:pPr><w:jc w:val=\"left\"/></w:pPr><w:bookmarkStart w:id=\"60\" w:name=\"svaend_3\"/>"
                  "<w:bookmarkEnd w:id=\"60\"/></w:p>" +
                  "<w:p>" + plain("Keep ") + "<w:bookmarkStart w:id=\"61\" w:name=\"svaend_4\"/>" +
                  mov("moved words here", false) + "<w:bookmarkEnd w:id=\"61\"/></w:p>" +
                  "<w:p><w:bookmarkStart w:id=\"62\" w:name=\"svaend_4q\"/>" + mov("moved words here", true) +
                  "<w:bookmarkEnd w:id=\"62\"/></w:p>");
}

}  // namespace
}  // namespace quarvel::native
