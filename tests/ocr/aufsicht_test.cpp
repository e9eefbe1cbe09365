// The watch of a run over its page reading, through the entries the start-up installs for the
// reader: the page count it reports, the stop and the time limit that end the reading, and the
// pages read before that stay in the result cache.
#include "quarvel/ocr/aufsicht.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "quarvel/ocr/ergebniscache.hpp"
#include "quarvel/ocr/leseranbindung.hpp"
#include "quarvel/reading/texterkennung.hpp"
#include "tests/ocr/hilfen.hpp"
#include "tests/support/scanbau.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quarvel::ocr {
namespace {

using testing::ocr_wurzel;

fs::path dreiseitenscan() {
    const fs::path pdf = ocr_wurzel() / "drei.pdf";
    if (!fs::exists(pdf))
        testing::scan_pdf(pdf, {testing::vertragsseite(1), testing::vertragsseite(2), testing::vertragsseite(3)}, 200);
    return pdf;
}

bool gespeichert(const fs::path& pdf, int seite) {
    return _ocr_cache_get(_ocr_cache_key("words", pdf, seite, "auto", "de")).has_value();
}

std::vector<reading::Seitenerkennung> lesen(const fs::path& pdf, Erkennungsaufsicht& aufsicht) {
    beim_leser_anmelden();
    const Aufsichtsbindung bindung(aufsicht);
    return reading::texterkennung().seiten_lesen(pdf, {0, 1, 2}, "auto", "de", 1);
}

TEST(Erkennungsaufsicht, AStopEndsTheReadingAndThePagesReadBeforeStayStored) {
    SEMVORA_REQUIRE_TESSERACT();
    const fs::path pdf = dreiseitenscan();
    Erkennungsaufsicht* selbst = nullptr;
    Erkennungsaufsicht aufsicht({.abbrechen = [&] { return selbst->summe().gelesen >= 1; }});
    selbst = &aufsicht;
    EXPECT_THROW(lesen(pdf, aufsicht), OcrCancelled);
    EXPECT_EQ(aufsicht.ende(), Erkennungsende::abgebrochen);
    EXPECT_EQ(aufsicht.summe().gelesen, 1);
    EXPECT_EQ(aufsicht.summe().gesamt, 3);
    EXPECT_TRUE(gespeichert(pdf, 0));
    EXPECT_FALSE(gespeichert(pdf, 2));
    // the stop holds: a second test answers at once, without asking the user again
    EXPECT_TRUE(aufsicht.soll_enden());

    // a new run finds the first page in the cache and reads the rest
    Erkennungsaufsicht frei({});
    const auto seiten = lesen(pdf, frei);
    ASSERT_EQ(seiten.size(), 3u);
    for (const auto& s : seiten) EXPECT_GE(s.woerter.size(), 50u) << s.seite;
    EXPECT_EQ(frei.summe().gelesen, 3);
    EXPECT_FALSE(frei.ende());
}

TEST(Erkennungsaufsicht, TheTimeLimitEndsAPageUnderWayAndStoresNothingOfIt) {
    SEMVORA_REQUIRE_TESSERACT();
    const fs::path pdf = dreiseitenscan();
    Erkennungsaufsicht aufsicht({.frist = 0.3s});
    const auto beginn = std::chrono::steady_clock::now();
    EXPECT_THROW(lesen(pdf, aufsicht), OcrCancelled);
    // the Tesseract child under way is ended, not waited for: rendering and preparing the first
    // page may still finish, reading it (about twice that, two languages on the probe page) not
    EXPECT_LT(std::chrono::steady_clock::now() - beginn, 6s);
    EXPECT_EQ(aufsicht.ende(), Erkennungsende::frist);
    EXPECT_EQ(aufsicht.summe().gelesen, 0);
    for (int seite : {0, 1, 2}) EXPECT_FALSE(gespeichert(pdf, seite)) << seite;
}

TEST(Erkennungsaufsicht, ReportsKeepTheirBeatWhileAReadingGoesOnAndOnlyForPagesStillUnread) {
    std::mutex sperre;
    std::vector<Seitenstand> meldungen;
    const auto anzahl = [&] {
        std::lock_guard<std::mutex> lock(sperre);
        return meldungen.size();
    };
    Erkennungsaufsicht aufsicht({.melden =
                                     [&](const Seitenstand& s, std::chrono::duration<double>) {
                                         std::lock_guard<std::mutex> lock(sperre);
                                         meldungen.push_back(s);
                                     },
                                 .takt = 100ms});
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(anzahl(), 0u);  // no reading begun
    aufsicht.beginnen("a.pdf", {0, 1});
    aufsicht.beginnen("a.pdf", {1});  // a page announced again counts once
    aufsicht.gelesen("a.pdf", 0);
    // no page finishes meanwhile, and still the beat goes on
    std::this_thread::sleep_for(450ms);
    EXPECT_GE(anzahl(), 2u);
    EXPECT_LE(anzahl(), 5u);
    {
        std::lock_guard<std::mutex> lock(sperre);
        ASSERT_FALSE(meldungen.empty());
        EXPECT_EQ(meldungen.front().datei, "a.pdf");
        EXPECT_EQ(meldungen.front().gelesen, 1);
        EXPECT_EQ(meldungen.front().gesamt, 2);
    }
    aufsicht.gelesen("a.pdf", 1);
    const std::size_t bisher = anzahl();
    std::this_thread::sleep_for(300ms);
    EXPECT_LE(anzahl(), bisher + 1);  // nothing unread: at most the report under way
    aufsicht.beenden();
    aufsicht.beenden();
    EXPECT_EQ(aufsicht.summe().gelesen, 2);
    EXPECT_EQ(aufsicht.summe().gesamt, 2);
    EXPECT_FALSE(aufsicht.soll_enden());
}

}  // namespace
}  // namespace quarvel::ocr
