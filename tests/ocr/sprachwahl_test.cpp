#include "quarvel/ocr/sprachwahl.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/ocr/ergebniscache.hpp"
#include "tests/ocr/hilfen.hpp"
#include "tests/support/scanbau.hpp"

namespace fs = std::filesystem;

namespace quarvel::ocr {
namespace {

using testing::ocr_wurzel;

TEST(Sprachwahl, DetectionByStopWordsAndLetters) {
    EXPECT_FALSE(detect_language(U"der die"));  // seven characters
    EXPECT_FALSE(detect_language(U"xyzzy plugh qwrty frobozz"));
    EXPECT_EQ(detect_language(U"de de de de de"), "es");  // Spanish, Portuguese and Dutch tie: the earliest
    EXPECT_EQ(detect_language(U"Der Käufer zahlt den Kaufpreis und die Kosten der Übergabe."), "de");
    EXPECT_EQ(detect_language(U"The buyer shall pay the price within thirty days."), "en");
    EXPECT_EQ(detect_language(U"ääääääää"), "de");  // the letter bonus alone: 0.3 x 0.5
    EXPECT_FALSE(detect_language(U"ääääääää", {"en", "fr"}));
}

TEST(Sprachwahl, CombinationsFollowTheInstalledModels) {
    SEMVORA_REQUIRE_TESSERACT();
    ASSERT_EQ(_installed_sv_langs(), (std::vector<std::string>{"de", "en"}));
    EXPECT_EQ(_combo_tess_langs("de"), "deu+eng");
    EXPECT_EQ(_combo_tess_langs(""), "deu+eng");
    EXPECT_EQ(_combo_tess_langs("en"), "eng+deu");
    EXPECT_EQ(_combo_tess_langs("fr"), "eng");
    EXPECT_EQ(_combo_tess_langs("it"), "eng");
    EXPECT_EQ(decide_doc_langs(ocr_wurzel() / "egal.pdf", "deu", "de", 3), "deu");
    EXPECT_FALSE(_doc_lang(ocr_wurzel() / "egal.pdf", "de"));
    EXPECT_EQ(decide_doc_langs(ocr_wurzel() / "egal.pdf", "auto", "fr", 3), "eng");
    EXPECT_FALSE(_doc_lang(ocr_wurzel() / "egal.pdf", "fr"));
}

TEST(Sprachwahl, TheProbePageIsRepairedLikeEveryPage) {
    SEMVORA_REQUIRE_TESSERACT();
    // the scan itself carries "8" where the sign belongs: only the repair turns it into "§"
    testing::Scanseite s = testing::vertragsseite(1);
    s.absaetze.push_back("Die Frist bestimmt sich gemäß 8 21 Abs. 2 BGB.");
    const fs::path pdf = ocr_wurzel() / "probe.pdf";
    testing::scan_pdf(pdf, {testing::Scanseite{{"Deckblatt"}, 0.0}, s});
    const std::string wahl = decide_doc_langs(pdf, "auto", "de", 2);
    EXPECT_TRUE(wahl == "deu" || wahl == "deu+eng") << wahl;
    EXPECT_EQ(_doc_lang(pdf, ""), wahl);  // "de" stands in for an empty hint
    EXPECT_EQ(decide_doc_langs(pdf, "auto", "de", 2), wahl);
    // a later run of the unchanged file takes the stored decision and reads no probe page (a
    // probe would meet the cancel test that always answers yes)
    _doc_langs_vergessen();
    EXPECT_EQ(decide_doc_langs(pdf, "auto", "de", 2, nullptr, [] { return true; }), wahl);
    _doc_langs_vergessen();
    EXPECT_THROW(decide_doc_langs(pdf, "auto", "en", 2, nullptr, [] { return true; }), OcrCancelled);
    EXPECT_FALSE(_doc_lang(pdf, "en"));
    EXPECT_FALSE(_ocr_cache_get(_ocr_cache_key("words", pdf, 0, "auto", "de")));  // the cover page had too few words
    auto gesät = _ocr_cache_get(_ocr_cache_key("words", pdf, 1, "auto", "de"));
    ASSERT_TRUE(gesät);
    const Woerter& ws = std::get<Seitenwoerter>(*gesät).first;
    EXPECT_NEAR(std::get<Seitenwoerter>(*gesät).second, 841.89, 0.01);
    std::u32string text;
    for (const OcrWord& w : ws) text += w.text + U" ";
    EXPECT_NE(text.find(U"gemäß § 21 Abs. 2 BGB."), std::u32string::npos);
    EXPECT_EQ(text.find(U"gemäß 8 21"), std::u32string::npos);
}

TEST(Sprachwahl, TheSingleLanguageWinsOnlyOnAPageInItsLanguage) {
    // German alone reads an English page with a confidence near that of both languages and
    // loses words at the line ends ("anamed", "ASCI"): the page's language decides first.
    const auto lesung = [](const std::string& text, double sicherheit) {
        Woerter w;
        for (const std::u32string& t : text::split(text::from_utf8(text))) w.push_back(wort(0, 0, 10, 10, t, sicherheit));
        return w;
    };
    const std::string englisch = "The licence is granted to each licensee and a named licensor may give notice in writing.";
    const std::string deutsch = "Der Käufer zahlt den Kaufpreis und die Kosten der Übergabe innerhalb von dreißig Tagen.";
    struct Fall {
        std::string text;
        double eins, beide;
        bool gewinnt;
    };
    const std::vector<Fall> faelle = {
        {englisch, 90.5, 91.0, false},  // an English page under a German hint keeps both
        {deutsch, 90.5, 91.0, true},    // a German page takes German alone
        {deutsch, 88.0, 91.0, false},   // unless German alone reads it less surely
        {"xyzzy plugh qwrty frobozz", 90.5, 91.0, true},  // a page of no language told: confidence alone
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(_einzeln_gewinnt(lesung(f.text, f.eins), lesung(f.text, f.beide), "deu", "deu+eng"), f.gewinnt) << f.text;
}

}  // namespace
}  // namespace quarvel::ocr
