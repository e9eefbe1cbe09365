// The operating-system layer reaches the frame's log and work folders only once the frame has
// handed them down; before that it gives its neutral answers.
#include "quarvel/frame/anbindung.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

#include "quarvel/frame/diag.hpp"
#include "quarvel/plattform/plattform.hpp"
#include "quarvel/plattform/rahmen.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace fs = std::filesystem;

namespace {

// still_melden is given just the place. It takes the exception from the one being handled, so the
// call has to stay inside the catch block.
void schlucken(std::string_view ort) {
    try {
        throw std::runtime_error("kaputt");
    } catch (const std::exception&) {
        quarvel::still_melden(ort);
    }
}

TEST(Anbindung, DieSchichtMeldetUeberDenRahmen) {
    quarvel::testing::ScratchDir scratch;
    quarvel::testing::TempWurzel temp(scratch / "tmp");
    quarvel::testing::LogOrdner log(scratch / "diag");

    // Empty services put the layer back into its unattached state, whatever ran earlier in the
    // same process. The counter is cleared next, so that the counts below start from zero.
    quarvel::rahmendienste_setzen({});
    quarvel::stille_zuruecksetzen();
    schlucken("plattform.vorher");
    EXPECT_EQ(quarvel::stille_anzahl(), 0);
    EXPECT_THROW(quarvel::rahmen_arbeitsordner("semvora_t_"), quarvel::NichtUmgesetzt);

    quarvel::plattform_anbinden();
    schlucken("plattform.nachher");
    EXPECT_EQ(quarvel::stille_anzahl(), 1);
    EXPECT_NE(log.text().find("still:plattform.nachher | std::runtime_error: kaputt"), std::string::npos) << log.text();
    // The report made before the attachment is dropped for good. It is not held back and written
    // later.
    EXPECT_EQ(log.text().find("plattform.vorher"), std::string::npos);
    const fs::path ordner = quarvel::rahmen_arbeitsordner("semvora_t_");
    EXPECT_EQ(ordner.parent_path(), scratch / "tmp");
    // rfind with start 0 returns 0 exactly when the name begins with the prefix.
    EXPECT_EQ(ordner.filename().string().rfind("semvora_t_", 0), 0u);
    fs::remove_all(ordner);
}

}  // namespace
