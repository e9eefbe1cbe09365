// The batch runner with a pair function of the test's own: order, progress, the record of a
// failing pair, the kind check, a cancellation that passes to the caller, and no cache kept
// from one pair for the next.
#include "quarvel/batch/stapel_lauf.hpp"

#include <gtest/gtest.h>

#include "quarvel/reading/extract.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
namespace qb = quarvel::batch;

namespace {

struct Abgebrochen {};  // like the window's cancellation: outside std::exception

qb::Stapelauftrag auftrag() {
    qb::Stapelauftrag a;
    a.paarung.paare = {{"/a/Eins.docx", "/b/Eins.docx", 1.0},
                       {"/a/Zwei.txt", "/b/Zwei.csv", 1.0},
                       {"/a/Drei.xlsx", "/b/Drei_v2.xlsx", 0.9},
                       {"/a/Vier.pdf", "/b/Vier.pdf", 1.0}};
    a.berichtordner = "/berichte";
    a.format = "docx";
    return a;
}

}  // namespace

TEST(StapelFahren, EveryPairGetsItsRecordAndAFailureNeverStopsTheOthers) {
    std::vector<std::string> gesehen, fortschritt;
    const auto eintraege = qb::stapel_fahren(
        auftrag(),
        [&](const qb::Paarauftrag& p) {
            gesehen.push_back(p.neu.filename().string() + " " + p.format + " " + p.basis);
            EXPECT_EQ(p.ordner, fs::path("/berichte"));
            if (p.neu.filename() == "Vier.pdf") throw std::runtime_error(std::string(300, 'x') + "\nzweite Zeile");
            return qb::Paarausgang{.result = quarvel::engine::CompareResult{}, .bericht = p.ordner / (p.basis + ".docx"),
                                   .nachweis = "kennung"};
        },
        [&](int nummer, int anzahl, const fs::path& neu) {
            fortschritt.push_back(std::to_string(nummer) + "/" + std::to_string(anzahl) + " " + neu.filename().string());
        });
    EXPECT_EQ(fortschritt, (std::vector<std::string>{"1/4 Eins.docx", "2/4 Zwei.csv", "3/4 Drei_v2.xlsx", "4/4 Vier.pdf"}));
    // the pair of two kinds never reaches the pair function; a workbook pair is always "xlsx"
    EXPECT_EQ(gesehen, (std::vector<std::string>{"Eins.docx docx Semvora Eins vs Eins", "Drei_v2.xlsx xlsx Semvora Drei vs Drei_v2",
                                                 "Vier.pdf docx Semvora Vier vs Vier"}));
    ASSERT_EQ(eintraege.size(), 4u);
    EXPECT_EQ(eintraege[0].bericht, fs::path("/berichte/Semvora Eins vs Eins.docx"));
    EXPECT_EQ(eintraege[0].nachweis, "kennung");
    EXPECT_EQ(eintraege[1].befund, "Beide Fassungen muessen vom selben Typ sein.");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(eintraege[1].result));
    // one line, the failure's sentence without any internal name of its kind, at most 200 characters
    EXPECT_EQ(eintraege[3].befund, std::string(200, 'x'));
    EXPECT_TRUE(eintraege[3].bericht.empty());
}

TEST(StapelFahren, ACancellationPassesToTheCaller) {
    int verglichen = 0;
    EXPECT_THROW(qb::stapel_fahren(
                     auftrag(),
                     [&](const qb::Paarauftrag&) {
                         ++verglichen;
                         return qb::Paarausgang{};
                     },
                     [](int nummer, int, const fs::path&) {
                         if (nummer == 3) throw Abgebrochen{};
                     }),
                 Abgebrochen);
    EXPECT_EQ(verglichen, 1);  // the first pair; the second is of two kinds
}

// What a pair read is not kept for the next: a file changed between two pairs under the same
// size and time is read anew, by the document reader and by the pairing's word sequences.
TEST(StapelFahren, NoPairKeepsTheReadersCachesForTheNext) {
    quarvel::testing::ScratchDir d;
    const fs::path datei = d / "Brief.txt";
    const auto schreiben = [&](const std::string& text) {
        std::filesystem::file_time_type zeit{};
        const bool da = fs::exists(datei);
        if (da) zeit = fs::last_write_time(datei);
        quarvel::testing::write_file(datei, text);
        if (da) fs::last_write_time(datei, zeit);  // same size, same time: only the content differs
    };
    std::string woerter;
    for (int i = 0; i < 40; ++i) woerter += "alpha" + std::to_string(i % 10) + " ";
    schreiben(woerter);
    ASSERT_EQ(qb::_wortfolge(datei).front(), U"alpha0");

    qb::Stapelauftrag a;
    a.paarung.paare = {{datei, datei, 1.0}, {datei, datei, 1.0}};
    std::vector<std::string> gelesen;
    qb::stapel_fahren(
        a,
        [&](const qb::Paarauftrag&) {
            gelesen.push_back(quarvel::reading::extract(datei).paragraphs.at(0).substr(0, 6) == U"alpha0" ? "alt" : "neu");
            std::string anders = woerter;
            anders.replace(0, 6, "omega0");
            schreiben(anders);
            return qb::Paarausgang{};
        },
        nullptr);
    EXPECT_EQ(gelesen, (std::vector<std::string>{"alt", "neu"}));
    EXPECT_EQ(qb::_wortfolge(datei).front(), U"omega0");
}
