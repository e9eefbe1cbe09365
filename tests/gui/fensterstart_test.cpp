// The window's start-up: its size on a given screen, the platform's start services and the
// start-up error report.
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarvel/gui/fensterstart.hpp"
#include "quarvel/gui/fenstergroesse.hpp"
#include "quarvel/plattform/plattform.hpp"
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

// A platform that notes the window start's calls to it and shows the message box or not.
class Aufzeichner : public quarvel::Linux {
public:
    Aufzeichner(std::vector<std::string>& aufrufe, bool zeigt) : aufrufe_(aufrufe), zeigt_(zeigt) {}
    bool benannten_mutex_halten(const std::string& name) const override {
        aufrufe_.push_back("mutex " + name);
        return true;
    }
    bool anwendungs_id_setzen(const std::string& id) const override {
        aufrufe_.push_back("id " + id);
        throw std::runtime_error("guarded");  // a failure here never stops the start
    }
    bool fehlermeldung_zeigen(const std::string& titel, const std::string& text) const override {
        aufrufe_.push_back("box " + titel + ": " + text);
        return zeigt_;
    }

private:
    std::vector<std::string>& aufrufe_;
    bool zeigt_;
};

// Without a display the start fails after the platform's start services: the mutex and the id
// come first, then the report in the message box, and nothing on standard output while the box
// can be shown; where it cannot, the report goes to standard output.
TEST(Fensterstart, ThePlatformSeesTheMutexTheIdAndTheFailureInOrder) {
    quarvel::testing::ScratchDir scratch;
    ::setenv("APPDATA", scratch.path().c_str(), 1);
    std::vector<std::pair<std::string, std::optional<std::string>>> anzeige;
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* wert = std::getenv(name);
        anzeige.emplace_back(name, wert ? std::optional<std::string>(wert) : std::nullopt);
        ::unsetenv(name);
    }
    for (const bool zeigt : {true, false}) {
        std::vector<std::string> aufrufe;
        quarvel::setzen(std::make_shared<Aufzeichner>(aufrufe, zeigt));
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(run(), 1);
        const std::string ausgabe = ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(aufrufe.size(), 3u);
        EXPECT_EQ(aufrufe[0], "mutex Semvora_Running_Mutex");
        EXPECT_EQ(aufrufe[1], "id orsavik.Semvora");
        EXPECT_EQ(aufrufe[2].rfind("box Semvora: Semvora konnte nicht gestartet werden.\n\n", 0), 0u) << aufrufe[2];
        EXPECT_NE(aufrufe[2].find("no display"), std::string::npos) << aufrufe[2];
        if (zeigt) {
            EXPECT_EQ(ausgabe, "");
        } else {
            EXPECT_EQ(ausgabe, aufrufe[2].substr(std::string("box Semvora: ").size()) + "\n");
        }
    }
    quarvel::setzen();
    for (const auto& [name, wert] : anzeige)
        if (wert) ::setenv(name.c_str(), wert->c_str(), 1);
    EXPECT_NE(quarvel::testing::read_file(startfehler_datei()).find("no display"), std::string::npos);
    ::unsetenv("APPDATA");
}

// The shown report ends with the report's last 1500 characters, never part of one.
TEST(Fensterstart, TheShownReportIsCutOnWholeCharacters) {
    quarvel::testing::ScratchDir scratch;
    ::setenv("APPDATA", scratch.path().c_str(), 1);
    std::string umlaute;
    for (int i = 0; i < 1600; ++i) umlaute += "ä";
    const std::string gezeigt = _report_startup_error("Anfang " + umlaute);
    EXPECT_EQ(gezeigt, "Semvora konnte nicht gestartet werden.\n\n" + umlaute.substr(umlaute.size() - 3000));
    ::unsetenv("APPDATA");
}

}  // namespace
