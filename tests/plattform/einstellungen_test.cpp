#include "quarvel/frame/einstellungen.hpp"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "quarvel/frame/diag.hpp"
#include "quarvel/plattform/plattform.hpp"
#include "tests/plattform/attrappe.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace fs = std::filesystem;
using quarvel::testing::Attrappe;
using quarvel::testing::read_file;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;

namespace quarvel {
namespace {

using T = Einstellungstyp;

TEST(Einstellungen, TypisiertesLesen) {
    ScratchDir dir;
    write_file(dir / "s.json",
               R"({"text3": "3", "drei": "drei", "komma": 2.7, "kommatext": "2.7", "wahr": " Wahr ", "on": "on",
                   "null": null, "liste": [1], "leer": "", "wahrheit": true, "blank": " 7 ", "unter": "1_000"})");
    JsonSettings s(dir / "s.json");
    struct Fall {
        const char* key;
        Einstellungswert standard;
        T typ;
        Einstellungswert erwartet;
    };
    const Fall faelle[] = {
        {"text3", -1, T::ganzzahl, 3},
        {"drei", -1, T::ganzzahl, -1},
        {"komma", -1, T::ganzzahl, 2},
        {"kommatext", -1, T::ganzzahl, -1},
        {"kommatext", 0.0, T::kommazahl, 2.7},
        {"blank", 0, T::ganzzahl, 7},
        {"unter", 0, T::ganzzahl, 1000},
        {"wahrheit", -1, T::ganzzahl, 1},
        {"wahr", false, T::wahrheit, true},
        {"on", false, T::wahrheit, false},
        {"leer", true, T::wahrheit, false},
        {"liste", false, T::wahrheit, true},
        {"komma", "", T::text, "2.7"},
        {"wahrheit", "", T::text, "True"},
        {"fehlt", "5", T::ganzzahl, 5},
        {"fehlt", nullptr, T::ganzzahl, nullptr},
        {"fehlt", "x", T::keiner, "x"},
        {"text3", nullptr, T::keiner, "3"},
        {"liste", -1, T::ganzzahl, -1},
    };
    for (const auto& f : faelle) EXPECT_EQ(s.value(f.key, f.standard, f.typ), f.erwartet) << f.key << " " << f.standard;
}

TEST(Einstellungen, UngetypteSchalter) {
    EXPECT_TRUE(locker_wahr(" On "));
    EXPECT_TRUE(locker_wahr("ja"));
    EXPECT_FALSE(locker_wahr("wahr"));
    EXPECT_FALSE(locker_wahr(nullptr));
    EXPECT_TRUE(locker_wahr(true));
    EXPECT_TRUE(locker_wahr(2));
    EXPECT_FALSE(locker_wahr(0.0));
}

TEST(Einstellungen, ReleaseSchalter) {
    const char* vorher = std::getenv("SEMVORA_RELEASE");
    std::string gemerkt = vorher ? vorher : "";
    ::setenv("SEMVORA_RELEASE", "1", 1);
    EXPECT_TRUE(_is_release_build());
    if (vorher)
        ::setenv("SEMVORA_RELEASE", gemerkt.c_str(), 1);
    else
        ::unsetenv("SEMVORA_RELEASE");
}

TEST(Einstellungen, TextformWiePython) {
    const std::pair<Einstellungswert, std::string> faelle[] = {
        {nullptr, "None"}, {false, "False"}, {3, "3"},       {3.0, "3.0"},       {0.1, "0.1"},
        {1e16, "1e+16"},   {1e-5, "1e-05"},  {0.0001, "0.0001"}, {-2.5, "-2.5"}, {123456.789, "123456.789"},
    };
    for (const auto& [wert, text] : faelle) EXPECT_EQ(als_text(wert), text) << wert;
}

TEST(Einstellungen, SchreibenBehaeltReihenfolgeUndZeichen) {
    ScratchDir dir;
    write_file(dir / "s.json", R"({"zeta": 1, "alpha": "ä"})");
    JsonSettings s(dir / "s.json");
    s.setValue("mitte", "Grüße");
    s.setValue("zeta", 2);
    EXPECT_EQ(read_file(dir / "s.json"), "{\n  \"zeta\": 2,\n  \"alpha\": \"ä\",\n  \"mitte\": \"Grüße\"\n}");
    EXPECT_TRUE(fs::is_regular_file(dir / "s.json"));
    EXPECT_EQ(JsonSettings(dir / "s.json").value("mitte"), "Grüße");
}

TEST(Einstellungen, DateiOhneObjektGibtLeerenSpeicher) {
    ScratchDir dir;
    for (const char* inhalt : {"[1, 2]", "kaputt {", ""}) {
        write_file(dir / "s.json", inhalt);
        JsonSettings s(dir / "s.json");
        EXPECT_EQ(s.value("x"), nullptr);
        s.setValue("neu", true);
        EXPECT_EQ(read_file(dir / "s.json"), "{\n  \"neu\": true\n}");
    }
    JsonSettings fehlt(dir / "gibt-es-nicht.json");
    EXPECT_EQ(fehlt.value("x", 1), 1);
}

TEST(Einstellungen, EntfernenMitUnterschluesseln) {
    ScratchDir dir;
    JsonSettings s(dir / "s.json");
    for (const char* k : {"tipp/a", "tipp/b", "tippen", "tipp", "x/tipp/c"}) s.setValue(k, true);
    s.remove("tipp");
    EXPECT_EQ(read_file(dir / "s.json"), "{\n  \"tippen\": true,\n  \"x/tipp/c\": true\n}");
    s.remove("fehlt");
    EXPECT_EQ(s.value("tippen"), true);
}

TEST(Einstellungen, BytesAlsBase64) {
    ScratchDir dir;
    JsonSettings s(dir / "s.json");
    s.setValue("fenster/geometrie", Bytes{0x00, 0xff, 0x10, 0x41});
    EXPECT_EQ(s.value("fenster/geometrie"), "AP8QQQ==");
}

TEST(Einstellungen, NichtSpeicherbarerWertAendertNichts) {
    ScratchDir dir;
    JsonSettings s(dir / "s.json");
    s.setValue("a", 1);
    std::string vorher = read_file(dir / "s.json");
    long still = stille_anzahl();
    s.setValue("b", std::numeric_limits<double>::infinity());
    EXPECT_EQ(stille_anzahl(), still + 1);
    EXPECT_EQ(s.value("b"), nullptr);
    EXPECT_EQ(read_file(dir / "s.json"), vorher);
}

// Only the files a test made, and no side file, remain in the folder.
std::vector<std::string> dateinamen(const fs::path& ordner) {
    std::vector<std::string> namen;
    for (const auto& e : fs::directory_iterator(ordner)) namen.push_back(e.path().filename().string());
    std::sort(namen.begin(), namen.end());
    return namen;
}

TEST(Einstellungen, GescheiterterSeitendateiSchreibvorgangLaesstAlteDateiUnberuehrt) {
    ScratchDir dir;
    JsonSettings s(dir / "s.json");
    s.setValue("a", "alt");
    std::string vorher = read_file(dir / "s.json");
    // The side file cannot be written in full: files may not grow beyond 16 bytes.
    rlimit alt_grenze{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &alt_grenze), 0);
    const auto alt_signal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit grenze = alt_grenze;
    grenze.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &grenze), 0);
    s.setValue("a", "neu und laenger als die Grenze");
    ::setrlimit(RLIMIT_FSIZE, &alt_grenze);
    ::signal(SIGXFSZ, alt_signal);
    EXPECT_EQ(read_file(dir / "s.json"), vorher);
    EXPECT_EQ(s.value("a"), "neu und laenger als die Grenze");
    EXPECT_EQ(dateinamen(dir.path()), std::vector<std::string>{"s.json"});
    s.setValue("b", 1);
    EXPECT_EQ(JsonSettings(dir / "s.json").value("a"), "neu und laenger als die Grenze");
}

TEST(Einstellungen, GleichzeitigeSchreiberHinterlassenImmerEineGanzeDatei) {
    ScratchDir dir;
    const fs::path datei = dir / "s.json";
    JsonSettings(datei).setValue("start", true);
    std::vector<pid_t> schreiber;
    for (int k = 0; k < 6; ++k) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            JsonSettings s(datei);
            for (int i = 0; i < 30; ++i) s.setValue("wert" + std::to_string(k), std::string(100000 + 37 * i, char('a' + k)));
            ::_exit(0);
        }
        schreiber.push_back(pid);
    }
    // Read while they write: every reading must be a whole mapping.
    int ganz = 0;
    int kaputt = 0;
    std::size_t laufend = schreiber.size();
    while (laufend > 0) {
        std::ifstream ein(datei, std::ios::binary);
        std::ostringstream text;
        text << ein.rdbuf();
        const auto gelesen = Einstellungswert::parse(text.str(), nullptr, false);
        (gelesen.is_object() ? ganz : kaputt) += 1;
        for (pid_t& pid : schreiber) {
            int status = 0;
            if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                pid = 0;
                --laufend;
            }
        }
    }
    EXPECT_EQ(kaputt, 0) << ganz << " whole readings";
    EXPECT_EQ(JsonSettings(datei).value("start"), true);
    EXPECT_EQ(dateinamen(dir.path()), std::vector<std::string>{"s.json"});
}

TEST(Einstellungen, BeschaedigteDateiWirdDatiertAufbewahrtBevorSieErsetztWird) {
    ScratchDir dir;
    testing::LogOrdner log(dir / "log");
    // Cut off, and a value nested a million levels deep (writing it back would exhaust the stack).
    const std::string tief = R"({"language": )" + std::string(1000000, '[') + std::string(1000000, ']') + "}";
    for (const std::string& inhalt : {std::string(R"({"language": "fr", "author": )"), tief}) {
        fs::create_directories(dir / "p");
        write_file(dir / "p" / "s.json", inhalt);
        JsonSettings s(dir / "p" / "s.json");
        EXPECT_EQ(s.lesezustand(), Lesezustand::unlesbar);
        EXPECT_EQ(s.value("language"), nullptr);
        s.setValue("language", "de");
        s.setValue("author", "A");
        const auto namen = dateinamen(dir / "p");
        ASSERT_EQ(namen.size(), 2u) << namen.back();
        EXPECT_EQ(namen[1].rfind("s.json.defekt-", 0), 0u) << namen[1];
        EXPECT_EQ(namen[1].size(), std::string("s.json.defekt-20261214-173512").size()) << namen[1];
        EXPECT_EQ(read_file(dir / "p" / namen[1]), inhalt);
        EXPECT_EQ(JsonSettings(dir / "p" / "s.json").value("author"), "A");
        EXPECT_NE(log.text().find("aufbewahrt als " + namen[1]), std::string::npos) << log.text();
        fs::remove_all(dir / "p");
    }
    EXPECT_EQ(JsonSettings(dir / "fehlt.json").lesezustand(), Lesezustand::fehlt);
    write_file(dir / "gut.json", "{}");
    EXPECT_EQ(JsonSettings(dir / "gut.json").lesezustand(), Lesezustand::gelesen);
}

TEST(Einstellungen, StandardpfadNachAppdataXdgUndHeim) {
    ScratchDir dir;
    Attrappe a;
    a.heim = (dir / "heim").string();
    fs::create_directory(a.heim);
    a.variablen = {{"APPDATA", (dir / "roaming").string()}, {"XDG_CONFIG_HOME", (dir / "xdg").string()}};
    EXPECT_EQ(standard_einstellungsdatei(a.zugang(), true), dir / "roaming" / "Semvora" / "semvora_settings.json");
    a.variablen["APPDATA"] = "";
    EXPECT_EQ(standard_einstellungsdatei(a.zugang(), true), dir / "xdg" / "Semvora" / "semvora_settings.json");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "xdg" / "Semvora").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(standard_einstellungsdatei(a.zugang(), false), dir / "heim" / ".config" / "Semvora" / "semvora_settings.json");
    a.variablen["XDG_CONFIG_HOME"] = "relativ";
    EXPECT_EQ(standard_einstellungsdatei(a.zugang(), true), dir / "heim" / ".config" / "Semvora" / "semvora_settings.json");
    write_file(dir / "blockiert", "");
    a.heim = (dir / "blockiert").string();  // a file: no folder can be made below it
    EXPECT_EQ(standard_einstellungsdatei(a.zugang(), true), dir / "blockiert" / "semvora_settings.json");
}

TEST(Administratordatei, KandidatenInIhrerReihenfolge) {
    ScratchDir dir;
    Attrappe a;
    fs::create_directories(dir / "programdata" / "Semvora");
    fs::create_directories(dir / "baum");
    write_file(dir / "eigen.json", R"({"update_check": false})");
    write_file(dir / "programdata" / "Semvora" / "enterprise.json", R"([1])");
    write_file(dir / "baum" / "enterprise.json", R"({"update_check": "ja"})");
    a.dateien = {(dir / "eigen.json").string(), (dir / "programdata" / "Semvora" / "enterprise.json").string(),
                 (dir / "baum" / "enterprise.json").string()};
    a.variablen = {{"SEMVORA_ENTERPRISE_CONFIG", (dir / "eigen.json").string()},
                   {"PROGRAMDATA", (dir / "programdata").string()}};
    std::string baum = (dir / "baum").string();

    auto dev = enterprise_config(a.zugang(), false, true, baum);
    EXPECT_EQ(dev["_source_path"], (dir / "eigen.json").string());
    // A release build ignores the development candidates; the array is passed over.
    EXPECT_EQ(enterprise_config(a.zugang(), true, true, baum), Einstellungswert::object());
    a.variablen.erase("SEMVORA_ENTERPRISE_CONFIG");
    EXPECT_EQ(enterprise_config(a.zugang(), false, true, baum)["_source_path"], (dir / "baum" / "enterprise.json").string());
    write_file(dir / "programdata" / "Semvora" / "enterprise.json", R"({"sprachdaten_bezug": 1})");
    EXPECT_EQ(enterprise_config(a.zugang(), false, true, baum)["sprachdaten_bezug"], 1);
}

TEST(Administratordatei, VorgabeGewinntUeberDieEinstellung) {
    ScratchDir dir;
    JsonSettings s(dir / "s.json");
    auto admin = [](const char* json) { return Einstellungswert::parse(json); };
    auto leer = Einstellungswert::object();

    EXPECT_TRUE(update_check_enabled(s, leer));
    for (const char* wert : {"FALSE", "no", " 1 "}) {
        s.setValue("update/check", wert);
        EXPECT_TRUE(update_check_enabled(s, leer)) << wert;
    }
    for (const char* wert : {"0", " false ", "False", "nein"}) {
        s.setValue("update/check", wert);
        EXPECT_FALSE(update_check_enabled(s, leer)) << wert;
    }
    s.setValue("update/check", "1");
    EXPECT_FALSE(update_check_enabled(s, admin(R"({"update_check": "nein"})")));
    EXPECT_FALSE(update_check_enabled(s, admin(R"({"update_check": null})")));
    EXPECT_FALSE(update_check_enabled(s, admin(R"({"update_check": 0})")));
    s.setValue("update/check", "0");
    EXPECT_TRUE(update_check_enabled(s, admin(R"({"update_check": " Yes "})")));

    EXPECT_FALSE(sprachdaten_bezug_erlaubt(s, leer));
    EXPECT_TRUE(sprachdaten_bezug_erlaubt(s, admin(R"({"sprachdaten_bezug": true})")));
    s.setValue("ocr/sprachdaten_bezug", "TRUE");
    EXPECT_FALSE(sprachdaten_bezug_erlaubt(s, leer));
    set_sprachdaten_bezug_erlaubt(true, &s);
    EXPECT_TRUE(sprachdaten_bezug_erlaubt(s, leer));
    EXPECT_FALSE(sprachdaten_bezug_erlaubt(s, admin(R"({"sprachdaten_bezug": "nein"})")));

    EXPECT_EQ(update_mode(&s), "auto");
    set_update_mode("manual", &s);
    EXPECT_EQ(update_mode(&s), "manual");
    set_update_mode("irgendwas", &s);
    EXPECT_EQ(s.value("update/mode"), "auto");
}

TEST(Geheimnisse, SchutzUndLesenAufLinux) {
    EXPECT_EQ(geheim_schuetzen(""), "");
    EXPECT_EQ(geheim_schuetzen("dpapi:AAAA"), "dpapi:AAAA");
    EXPECT_EQ(geheim_schuetzen("svs-ablage:semvora-0011"), "svs-ablage:semvora-0011");
    // Linux offers no protection the program uses: the value comes back unchanged.
    EXPECT_EQ(geheim_schuetzen("-----BEGIN PRIVATE KEY-----"), "-----BEGIN PRIVATE KEY-----");
    EXPECT_EQ(geheim_lesen(""), "");
    EXPECT_EQ(geheim_lesen("klartext"), "klartext");
    EXPECT_EQ(geheim_lesen("dpapi:***"), "");
    EXPECT_EQ(geheim_lesen("dpapi:AAAA"), "");  // no DPAPI here
    EXPECT_EQ(geheim_lesen("svs-ablage:semvora-0011"), "");
    EXPECT_EQ(geheim_eintragsname("abc"), "semvora-ba7816bf8f01cfea");
}

// A layer with a secret store, standing in for the macOS keychain.
class Ablage : public Linux {
public:
    bool geheim_ablegen(const std::string& name, const std::string& wert) const override {
        eintraege[name] = wert;
        return true;
    }
    std::optional<std::string> geheim_holen(const std::string& name) const override {
        auto it = eintraege.find(name);
        if (it == eintraege.end()) return std::nullopt;
        return it->second;
    }
    mutable std::map<std::string, std::string> eintraege;
};

TEST(Geheimnisse, SystemablageWirdBenutztWennSieDaIst) {
    auto ablage = std::make_shared<Ablage>();
    setzen(ablage);
    std::string geschuetzt = geheim_schuetzen("geheim");
    std::string erneut = geheim_schuetzen("geheim");
    setzen();
    EXPECT_EQ(geschuetzt, "svs-ablage:" + geheim_eintragsname("geheim"));
    EXPECT_EQ(erneut, geschuetzt);
    EXPECT_EQ(ablage->eintraege.size(), 1u);
    setzen(ablage);
    EXPECT_EQ(geheim_lesen(geschuetzt), "geheim");
    EXPECT_EQ(geheim_lesen("svs-ablage:unbekannt"), "");
    setzen();
}

TEST(Base64, StrengesLesen) {
    EXPECT_EQ(base64("ab"), "YWI=");
    EXPECT_EQ(base64_lesen("YWI="), "ab");
    EXPECT_EQ(base64_lesen("YWJj"), "abc");
    EXPECT_EQ(base64_lesen(""), "");
    for (const char* falsch : {"YWI", "Y=WI", "YW*=", "====", "YWI=YWI="}) EXPECT_EQ(base64_lesen(falsch), std::nullopt) << falsch;
}

}  // namespace
}  // namespace quarvel
