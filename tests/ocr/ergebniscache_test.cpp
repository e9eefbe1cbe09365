/*
 * Exercises the two-level store of recognition results, memory in front of a folder of JSON files.
 * A key is derived from the file's state and the call's arguments, a value is stored under it, and
 * a lookup may be answered by either level. To see one level alone, the tests reset the memory or
 * switch the disk off by the shared setting. That setting outlasts a single call, so a test that
 * turns it off turns it on again. The checks on exact file counts need a cache folder that is
 * empty at the start.
 */
#include "quarvel/ocr/ergebniscache.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "quarvel/frame/einstellungen.hpp"
#include "tests/ocr/hilfen.hpp"

namespace fs = std::filesystem;

namespace quarvel::ocr {
namespace {

using testing::ocr_wurzel;

fs::path datei(const std::string& name, const std::string& inhalt = "x") {
    const fs::path p = ocr_wurzel() / name;
    testing::write_file(p, inhalt);
    return p;
}

// The struct starts zeroed, so if stat fails the result is 0, which matches none of the expected
// modes.
unsigned modus(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// The first word leaves the section-sign fields at their defaults and the second sets all of them,
// so a round trip covers both forms, along with text outside ASCII.
Woerter zwei_woerter() {
    Woerter ws = {wort(72, 100, 110, 112, U"gemäß", 91.5), wort(115, 100, 125, 112, U"§", 88)};
    ws[1].randlesung = true;
    ws[1].paragraph_spur = 0.25;
    ws[1].paragraph_kasten = std::array<double, 4>{1, 2, 3, 4};
    return ws;
}

TEST(Ergebniscache, KeyFollowsTheFileStateAndTheCallersArguments) {
    const fs::path p = datei("a.pdf", "12345");
    const auto k = _ocr_cache_key("words", p, 0, "auto", "de");
    ASSERT_TRUE(k);
    EXPECT_EQ(k->size(), 64u);
    EXPECT_EQ(_ocr_cache_key("words", p, 0, "auto", "de"), k);
    EXPECT_NE(_ocr_cache_key("page", p, 0, "auto", "de"), k);
    EXPECT_NE(_ocr_cache_key("words", p, 1, "auto", "de"), k);
    EXPECT_NE(_ocr_cache_key("words", p, 0, "deu", "de"), k);
    EXPECT_NE(_ocr_cache_key("words", p, 0, "auto", "en"), k);
    // A file that does not exist has no state to derive a key from, so there is no key.
    EXPECT_FALSE(_ocr_cache_key("words", ocr_wurzel() / "fehlt.pdf", 0, "auto", "de"));
    // a change within the same second and at the same size is the same state
    const auto zeit = fs::last_write_time(p);
    testing::write_file(p, "54321");
    // Writing moved the time stamp; putting it back leaves the content as the only difference, and
    // the key does not see that.
    fs::last_write_time(p, zeit);
    EXPECT_EQ(_ocr_cache_key("words", p, 0, "auto", "de"), k);
    fs::last_write_time(p, zeit + std::chrono::seconds(1));
    EXPECT_NE(_ocr_cache_key("words", p, 0, "auto", "de"), k);
    // Six bytes instead of five, with the old time restored below, so the size alone must change
    // the key.
    testing::write_file(p, "123456");
    fs::last_write_time(p, zeit);
    EXPECT_NE(_ocr_cache_key("words", p, 0, "auto", "de"), k);
}

TEST(Ergebniscache, ValuesComeBackFromDiskAsStored) {
    const fs::path p = datei("b.pdf");
    const auto kw = _ocr_cache_key("words", p, 0, "auto", "de");
    const auto kr = _ocr_cache_key("region:1:2:3:4", p, 0, "auto", "de");
    const auto kp = _ocr_cache_key("page", p, 0, "auto", "de");
    // The three kinds of value the cache holds: a word list with a number, a bare word list and
    // plain text. Each must come back as the same alternative, not merely with the same content.
    _ocr_cache_put(kw, Seitenwoerter{zwei_woerter(), 841.89});
    _ocr_cache_put(kr, zwei_woerter());
    _ocr_cache_put(kp, std::u32string(U"Kaufpreis gemäß § 21"));
    _ocr_cache_zuruecksetzen();  // memory gone: disk answers
    auto w = _ocr_cache_get(kw);
    ASSERT_TRUE(w);
    ASSERT_TRUE(std::holds_alternative<Seitenwoerter>(*w));
    EXPECT_EQ(std::get<Seitenwoerter>(*w).first, zwei_woerter());
    EXPECT_DOUBLE_EQ(std::get<Seitenwoerter>(*w).second, 841.89);
    auto r = _ocr_cache_get(kr);  // a region of exactly two words stays a list
    ASSERT_TRUE(r);
    ASSERT_TRUE(std::holds_alternative<Woerter>(*r));
    EXPECT_EQ(std::get<Woerter>(*r), zwei_woerter());
    auto t = _ocr_cache_get(kp);
    ASSERT_TRUE(t);
    EXPECT_EQ(std::get<std::u32string>(*t), U"Kaufpreis gemäß § 21");
    EXPECT_FALSE(_ocr_cache_get(std::nullopt));
    testing::write_file(_ocr_cache_ordner() / (*kp + ".json"), "[1, {");  // malformed: a miss
    // Without this reset the memory could still answer and hide the broken file.
    _ocr_cache_zuruecksetzen();
    EXPECT_FALSE(_ocr_cache_get(kp));
}

TEST(Ergebniscache, FilesAreOwnerOnlyInAnOwnerOnlyFolder) {
    const fs::path p = datei("c.pdf");
    const auto k = _ocr_cache_key("page", p, 0, "auto", "de");
    _ocr_cache_put(k, std::u32string(U"vertraulich"));
    const fs::path ordner = _ocr_cache_ordner();
    EXPECT_EQ(ordner, ocr_wurzel() / "localappdata" / "Semvora" / "ocrcache");
    EXPECT_EQ(modus(ordner), 0700u);
    EXPECT_EQ(modus(ordner / (*k + ".json")), 0600u);
    // a folder left open to others is closed again
    _ocr_cache_zuruecksetzen();
    ::chmod(ordner.c_str(), 0755);
    // Asking for the folder is enough to bring 0755 back to 0700; no write is needed.
    EXPECT_EQ(_ocr_cache_ordner(), ordner);
    EXPECT_EQ(modus(ordner), 0700u);
}

TEST(Ergebniscache, SettingTurnsTheDiskOffAndClearingEmptiesBoth) {
    const fs::path p = datei("d.pdf");
    const auto k1 = _ocr_cache_key("page", p, 0, "auto", "de");
    const auto k2 = _ocr_cache_key("page", p, 1, "auto", "de");
    _ocr_cache_put(k1, std::u32string(U"eins"));
    shared_settings().setValue(std::string(EINSTELLUNG_PLATTENCACHE), "0");
    EXPECT_FALSE(ocr_plattencache_an());
    // With the disk off this entry lives in memory alone, while k1 was stored before the switch
    // and has a file.
    _ocr_cache_put(k2, std::u32string(U"zwei"));
    EXPECT_FALSE(fs::exists(_ocr_cache_ordner() / (*k2 + ".json")));
    EXPECT_TRUE(_ocr_cache_get(k2));  // memory still serves the process
    // The disk must be on again for the lookups after the clearing, or their misses would say
    // nothing about the files.
    shared_settings().setValue(std::string(EINSTELLUNG_PLATTENCACHE), "1");
    // The result counts removed files: k1 has one, k2 has none.
    EXPECT_EQ(ocr_cache_leeren(), 1);
    EXPECT_FALSE(_ocr_cache_get(k1));
    EXPECT_FALSE(_ocr_cache_get(k2));
    EXPECT_TRUE(fs::is_empty(_ocr_cache_ordner()));
}

TEST(Ergebniscache, MemoryEvictsTheOldestAndDiskStillAnswers) {
    const fs::path p = datei("e.pdf");
    // Pages 0 to 512 are 513 entries, one more than the memory holds, so page 0 is pushed out and
    // page 1 is still there.
    for (int i = 0; i <= 512; ++i) _ocr_cache_put(_ocr_cache_key("page", p, i, "auto", "de"), std::u32string(U"s"));
    // With the disk on, the file of page 0 would answer and the eviction would not show.
    shared_settings().setValue(std::string(EINSTELLUNG_PLATTENCACHE), "0");
    EXPECT_FALSE(_ocr_cache_get(_ocr_cache_key("page", p, 0, "auto", "de")));
    EXPECT_TRUE(_ocr_cache_get(_ocr_cache_key("page", p, 1, "auto", "de")));
    shared_settings().setValue(std::string(EINSTELLUNG_PLATTENCACHE), "1");
    EXPECT_TRUE(_ocr_cache_get(_ocr_cache_key("page", p, 0, "auto", "de")));
}

TEST(Ergebniscache, PruningKeepsTheNewest3600) {
    const fs::path ordner = _ocr_cache_ordner();
    const auto jetzt = fs::file_time_type::clock::now();
    // One file too many sets off the pruning down to 3600, and here there are 4010, so the 410
    // oldest go. File i is 5000 - i seconds old, which makes 10000 to 10409 the ones removed and
    // 10410 the oldest survivor.
    for (int i = 0; i < 4010; ++i) {
        const fs::path f = ordner / (std::to_string(10000 + i) + ".json");
        testing::write_file(f, "\"x\"");
        fs::last_write_time(f, jetzt - std::chrono::seconds(5000 - i));
    }
    // A temporary file is neither counted nor removed. As the newest entry it would otherwise take
    // one of the 3600 places and leave 3599 results.
    testing::write_file(ordner / "a.json.1.tmp", "");
    _ocr_cache_prune();
    int rest = 0;
    for (const auto& e : fs::directory_iterator(ordner)) rest += e.path().extension() == ".json";
    EXPECT_EQ(rest, 3600);
    EXPECT_FALSE(fs::exists(ordner / "10409.json"));
    EXPECT_TRUE(fs::exists(ordner / "10410.json"));
    EXPECT_TRUE(fs::exists(ordner / "a.json.1.tmp"));
    // Brings the folder to exactly 4000: 3600 - 1 - 400 + 801. That is the largest number shown
    // here to be left alone.
    fs::remove(ordner / "10410.json");
    for (int i = 0; i < 400; ++i) fs::remove(ordner / (std::to_string(10411 + i) + ".json"));
    for (int i = 0; i < 801; ++i) testing::write_file(ordner / (std::to_string(20000 + i) + ".json"), "\"x\"");
    _ocr_cache_prune();  // 4000 files: left alone
    rest = 0;
    for (const auto& e : fs::directory_iterator(ordner)) rest += e.path().extension() == ".json";
    EXPECT_EQ(rest, 4000);
}

}  // namespace
}  // namespace quarvel::ocr
