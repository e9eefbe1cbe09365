#include "quarvel/batch/stapel.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/testsupport.hpp"

namespace quarvel::batch {
namespace {

TEST(DatumAusName, JahrZuerstDannTagZuerst) {
    const std::vector<std::pair<std::string, std::optional<Datum>>> faelle = {
        {"Vertrag 2023-12-01.docx", Datum{2023, 12, 1}},
        {"Vertrag20230512.docx", Datum{2023, 5, 12}},
        {"Vertrag 2023_05-12 final.docx", Datum{2023, 5, 12}},
        {"Vertrag 01.03.2024.docx", Datum{2024, 3, 1}},
        {"Vertrag 12.05.23.docx", Datum{2023, 5, 12}},
        {"Vertrag 1-2-2024.pdf", Datum{2024, 2, 1}},
        {"Vertrag 31.02.2024.docx", Datum{2024, 2, 31}},  // the month's length is not checked
        {"Vertrag_12.05.2023.docx", std::nullopt},          // the underscore joins it to the word
        {"Vertrag 2023-13-45 2023-05-12.docx", std::nullopt},
        {"Vertrag 1999-05-12.docx", std::nullopt},
        {"Vertrag 32.01.2024.docx", std::nullopt},
        {"Vertrag v2.docx", std::nullopt},
    };
    for (const auto& [name, datum] : faelle) EXPECT_EQ(_datum_aus_name(name), datum) << name;
}

TEST(IstDokument, VorhandeneDateiEinerLesbarenArt) {
    testing::ScratchDir ordner;
    for (const char* name : {"a.DOCX", "b.pdf", "c.xlsm", "d.md", "e"}) testing::write_file(ordner / name, "x");
    EXPECT_TRUE(ist_dokument(ordner / "a.DOCX"));
    EXPECT_TRUE(ist_dokument(ordner / "b.pdf"));
    EXPECT_TRUE(ist_dokument(ordner / "c.xlsm"));
    EXPECT_FALSE(ist_dokument(ordner / "d.md"));
    EXPECT_FALSE(ist_dokument(ordner / "e"));
    EXPECT_FALSE(ist_dokument(ordner / "fehlt.docx"));
    EXPECT_FALSE(ist_dokument(ordner.path()));
}

}  // namespace
}  // namespace quarvel::batch
