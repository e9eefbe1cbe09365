// The window's start-up: its size on a given screen and the start-up error report.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "quarvel/gui/fensterstart.hpp"
#include "quarvel/gui/fenstergroesse.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel::gui;

namespace {

TEST(Fensterstart, SizeOnTheAvailableScreen) {
    const QSize minimum(760, 460);
    const struct {
        QRect frei;
        int inhalt;
        QSize erwartet;
    } faelle[] = {
        {QRect(0, 0, 1366, 728), 900, QSize(920, 664)},
        {QRect(0, 0, 1366, 728), 500, QSize(920, 548)},
        {QRect(0, 0, 1366, 728), 200, QSize(920, 460)},
        {QRect(0, 0, 780, 500), 900, QSize(760, 460)},
        {QRect(0, 0, 1920, 1040), 700, QSize(920, 748)},
    };
    for (const auto& f : faelle) EXPECT_EQ(fenstergroesse(f.frei, f.inhalt, minimum), f.erwartet) << f.frei.width();
}

TEST(Fensterstart, TheErrorReportIsAppendedMaskedAndCut) {
    quarvel::testing::ScratchDir scratch;
    ::setenv("APPDATA", scratch.path().c_str(), 1);
    const auto datei = startfehler_datei();
    EXPECT_EQ(datei.filename(), "Semvora-Fehlerprotokoll.txt");
    _report_startup_error("erster Fehler in /home/mustermann/Akte/Vertrag.docx");
    const std::string lang(3000, 'x');
    const std::string gezeigt = _report_startup_error("zweiter" + lang + "ENDE");
    const std::string inhalt = quarvel::testing::read_file(datei);
    EXPECT_EQ(inhalt.find("\n--- "), 0u);
    EXPECT_NE(inhalt.find(" ---\nerster Fehler"), std::string::npos);
    EXPECT_NE(inhalt.find("zweiter"), std::string::npos);
    EXPECT_EQ(inhalt.find("mustermann"), std::string::npos);
    const std::string kopf = "Semvora konnte nicht gestartet werden.\n\n";
    EXPECT_EQ(gezeigt.rfind(kopf, 0), 0u);
    EXPECT_EQ(gezeigt.size(), kopf.size() + 1500);
    EXPECT_EQ(gezeigt.substr(gezeigt.size() - 4), "ENDE");
    ::unsetenv("APPDATA");
}

}  // namespace
