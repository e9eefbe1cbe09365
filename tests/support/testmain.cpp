// The main of every test program: before any test runs, the process gets a profile of its own
// (home, configuration, data, cache, runtime and temp folders in one fresh folder below the
// system's temp folder), so no test reads or writes the profile of the user running the tests;
// the folder goes with everything in it when the tests are done. CTest starts every test in a
// process of its own, so every test has its own profile. A skipped test is named afterwards;
// under CI a skip without leave fails the program (see auslassungen_melden).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/testsupport.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    const quarvel::testing::EigenesProfil profil;
    const auto unter_ci = quarvel::testing::auslassungen_als_fehler();
    const int ergebnis = RUN_ALL_TESTS();
    const int luecken = quarvel::testing::auslassungen_melden();
    return ergebnis != 0 ? ergebnis : luecken != 0 ? 1 : 0;
}
