// What a user meets when a command line is refused or asks for help: the refusals of both command
// lines and of the batch and chain commands in the program's words and language (never the
// toolkit's English message), help after a mode word with status 0, a folder named as a file,
// and no text of the translation table that speaks in an internal name or the toolkit's English.
#include <filesystem>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quarvel/app/cli.hpp"
#include "quarvel/app/maschinen_cli.hpp"
#include "quarvel/app/start.hpp"
#include "quarvel/app/verify.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/reading/eingabepruefung.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace fs = std::filesystem;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;

namespace {

// The toolkit's own English, and the program's internal names of its failures.
const std::vector<std::string> FREMDE_WORTE = {
    "not expected", "is required", " not in {", "required", "missing", "Could not convert", "Expected ",
    "at least", "At Most", "excludes", "requires", "PaarNichtVerglichen", "Paarbefund", "DocxUnlesbar",
    "MappeUnlesbar", "PdfFehler", "PaketAbgewiesen", "FormatAbgelehnt", "Exception", "ausgabe_abweichend"};

void ohne_fremde_worte(const std::string& text, const std::string& fall) {
    for (const std::string& w : FREMDE_WORTE) EXPECT_EQ(text.find(w), std::string::npos) << fall << ": " << text;
}

class Aufruf : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(scratch_ / "alt.txt", "Der Mieter zahlt 500 Euro.\n");
        write_file(scratch_ / "neu.txt", "Der Mieter zahlt 650 Euro.\n");
        fs::create_directories(scratch_ / "ordner");
    }
    std::string pfad(const std::string& name) const { return (scratch_ / name).string(); }

    ScratchDir scratch_;
    quarvel::testing::TempWurzel temp_{scratch_ / "tmp"};
    quarvel::testing::LogOrdner log_{scratch_ / "diag"};
};

}  // namespace

// Each kind of refusal the toolkit knows, in every command that parses words: status 2, the usage
// line, and the program's German sentence naming the option or value.
TEST_F(Aufruf, RefusalsOfEveryCommandLineSpeakTheProgramsWords) {
    enum class Zeile { haupt, maschine };
    struct Fall {
        Zeile zeile;
        std::vector<std::string> worte;
        std::string satz;
    };
    const std::string a = pfad("alt.txt"), n = pfad("neu.txt"), o = pfad("ordner");
    const std::vector<Fall> faelle = {
        {Zeile::haupt, {a, n, "--frobnicate"}, "Fehler: Unerwartete Angabe: --frobnicate"},
        {Zeile::haupt, {a}, "Fehler: Die Angabe neu fehlt."},
        {Zeile::haupt, {}, "Fehler: Die Angabe alt fehlt."},
        {Zeile::haupt, {a, n, "--report", "lang"},
         "Fehler: --report: Der Wert „lang“ ist nicht zulässig; zulässig sind detail, summary."},
        {Zeile::haupt, {a, n, "--output"}, "Fehler: --output: Es fehlt ein Wert."},
        {Zeile::haupt, {a, n, "--ocr-time-limit", "bald"}, "Fehler: --ocr-time-limit: Der angegebene Wert ist ungültig."},
        {Zeile::maschine, {a, n, "--frobnicate"}, "Fehler: Unerwartete Angabe: --frobnicate"},
        {Zeile::maschine, {a}, "Fehler: Die Angabe neu fehlt."},
        {Zeile::maschine, {a, n, "--format", "odt"}, "Fehler: --format: Der Wert „odt“ ist nicht zulässig; zulässig sind"},
        {Zeile::maschine, {a, n, "--out"}, "Fehler: --out: Es fehlt ein Wert."},
        {Zeile::maschine, {a, n, "--ocr-time-limit", "0"}, "Fehler: --ocr-time-limit: Der angegebene Wert ist ungültig."},
        {Zeile::haupt, {"stapel", o, o, "--frobnicate"}, "Semvora stapel: Fehler: Unerwartete Angabe: --frobnicate"},
        {Zeile::haupt, {"stapel", o}, "Semvora stapel: Fehler: Die Angabe ordner_neu fehlt."},
        {Zeile::haupt, {"stapel", o, o, "--format", "odt"}, "Fehler: --format: Der Wert „odt“ ist nicht zulässig"},
        {Zeile::maschine, {"stapel", o, o, "--out"}, "Semvora stapel: Fehler: --out: Es fehlt ein Wert."},
        {Zeile::haupt, {"kette"}, "Semvora kette: Fehler: Die Angabe dateien fehlt."},
        {Zeile::maschine, {"kette", a, n, "--frobnicate"}, "Semvora kette: Fehler: Unerwartete Angabe: --frobnicate"},
    };
    for (const Fall& f : faelle) {
        std::ostringstream out, err;
        const int status = f.zeile == Zeile::haupt ? quarvel::kommandozeile::_cli(f.worte, out, err)
                                                   : quarvel::maschinen_cli::main(f.worte, out, err);
        std::string fall;
        for (const std::string& w : f.worte) fall += w + " ";
        EXPECT_EQ(status, 2) << fall;
        EXPECT_NE(err.str().find(f.satz), std::string::npos) << fall << "\n" << err.str();
        EXPECT_NE(err.str().find("Aufruf:"), std::string::npos) << fall;
        ohne_fremde_worte(out.str() + err.str(), fall);
    }
}

// Help after a mode word is help, with status 0: verify, the batch and chain commands and the
// switches of the file manager's entries and the visual comparison.
TEST_F(Aufruf, HelpAfterAModeWordIsHelp) {
    std::ostringstream out;
    EXPECT_EQ(quarvel::_verify_cli({"--help"}, out), 0);
    EXPECT_EQ(out.str().rfind("Verwendung: Semvora verify <nachweis.json> [alt] [neu]\n", 0), 0u) << out.str();
    std::ostringstream kurz;
    EXPECT_EQ(quarvel::_verify_cli({"-h"}, kurz), 0);
    EXPECT_EQ(kurz.str(), out.str());

    quarvel::Rollen rollen;
    rollen.auswerten = [](const quarvel::Worte&) -> quarvel::ExplorerAntwort { throw std::logic_error("must not be asked"); };
    rollen.kommandozeile = [](const quarvel::Worte&) -> int { throw std::logic_error("must not run"); };
    for (const std::string schalter : {"--merken", "--vergleichen", "--bildvergleich"}) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(quarvel::starte({schalter, "--help"}, rollen), 0) << schalter;
        const std::string hilfe = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(hilfe.rfind("Aufruf: semvora " + schalter, 0), 0u) << hilfe;
    }
    for (const std::string art : {"stapel", "kette"}) {
        std::ostringstream o, e;
        EXPECT_EQ(quarvel::kommandozeile::_cli({art, "--help"}, o, e), 0) << art;
        EXPECT_NE(o.str().find("Aufruf:"), std::string::npos) << o.str();
    }
}

// A folder where a file belongs is named as a folder, not as missing: by the input check (and so
// by the main command line) and by the machine command line.
TEST_F(Aufruf, AFolderGivenAsAFileIsNamedAsOne) {
    const std::string satz = quarvel::reading::eingabe_pruefen(scratch_ / "ordner", "de");
    EXPECT_NE(satz.find("ist ein Ordner"), std::string::npos) << satz;
    EXPECT_EQ(satz.find("nicht gefunden"), std::string::npos) << satz;
    std::ostringstream out, err;
    EXPECT_EQ(quarvel::kommandozeile::_cli({pfad("alt.txt"), pfad("ordner"), "-o", pfad("aus")}, out, err), 2);
    EXPECT_NE(out.str().find("ist ein Ordner"), std::string::npos) << out.str() << err.str();
    std::ostringstream mout, merr;
    EXPECT_EQ(quarvel::maschinen_cli::main({pfad("ordner"), pfad("neu.txt")}, mout, merr), 2);
    EXPECT_NE(merr.str().find("ist ein Ordner"), std::string::npos) << merr.str();
}

// No text of the table, in any language, carries an internal name of a failure or the toolkit's
// English; the German and English texts the command lines use for refusals are filled.
TEST(Uebersetzungstabelle, NoTextSpeaksInInternalNames) {
    for (const auto& eintrag : fs::directory_iterator(quarvel::testing::source_dir() / "i18n")) {
        const auto texte = nlohmann::json::parse(quarvel::testing::read_file(eintrag.path()));
        for (const auto& [schluessel, text] : texte.items())
            for (const char* intern : {"PaarNichtVerglichen", "Paarbefund", "DocxUnlesbar", "MappeUnlesbar", "PdfFehler",
                                       "PaketAbgewiesen", "FormatAbgelehnt", "ausgabe_abweichend"})
                EXPECT_EQ(text.get<std::string>().find(intern), std::string::npos)
                    << eintrag.path().filename() << ": " << schluessel;
    }
}

// The names of the program's failure kinds, as its sources declare them: none may reach a user.
std::vector<std::string> fehlerarten() {
    std::vector<std::string> namen;
    const std::regex art("kind\\(\\) const noexcept override \\{ return \"([A-Za-z]+)\"; \\}");
    for (const auto& e : fs::recursive_directory_iterator(quarvel::testing::source_dir() / "quarvel")) {
        if (e.path().extension() != ".hpp" && e.path().extension() != ".cpp") continue;
        const std::string text = quarvel::testing::read_file(e.path());
        for (auto t = std::sregex_iterator(text.begin(), text.end(), art); t != std::sregex_iterator(); ++t)
            namen.push_back((*t)[1]);
    }
    return namen;
}

// A damaged document run on every road a user reads: the main command line's screen, the machine
// command line's JSON, the batch's lines, JSON and overview, and verify's sentence beside its
// reason code. None carries a failure kind's internal name or the toolkit's English.
TEST_F(Aufruf, NoRoadShowsAnInternalNameOrTheToolkitsEnglish) {
    const auto namen = fehlerarten();
    ASSERT_GE(namen.size(), 20u);
    const auto pruefen = [&](const std::string& text, const std::string& weg) {
        for (const std::string& n : namen) EXPECT_EQ(text.find(n), std::string::npos) << weg << ": " << n << "\n" << text;
        ohne_fremde_worte(text, weg);
    };
    write_file(scratch_ / "kaputt.docx", "kein Word-Paket");
    fs::create_directories(scratch_ / "A");
    fs::create_directories(scratch_ / "B");
    write_file(scratch_ / "A" / "Vertrag.docx", "kein Word-Paket");
    write_file(scratch_ / "B" / "Vertrag.docx", "kein Word-Paket");
    write_file(scratch_ / "A" / "Brief.txt", "Der Mieter zahlt 500 Euro.\n");
    write_file(scratch_ / "B" / "Brief.txt", "Der Mieter zahlt 650 Euro.\n");

    std::ostringstream out, err;
    quarvel::kommandozeile::_cli({pfad("kaputt.docx"), pfad("neu.txt"), "-o", pfad("aus")}, out, err);
    pruefen(out.str() + err.str(), "Hauptzeile");

    std::ostringstream mout, merr;
    quarvel::maschinen_cli::main({pfad("kaputt.docx"), pfad("neu.txt"), "--json", "--out", pfad("aus")}, mout, merr);
    pruefen(mout.str() + merr.str(), "Maschinenzeile");

    std::ostringstream sout, serr;
    EXPECT_EQ(quarvel::kommandozeile::_cli({"stapel", pfad("A"), pfad("B"), "--ja", "--json", "--out", pfad("stapel")}, sout, serr), 1);
    pruefen(sout.str() + serr.str(), "Stapel");
    const auto paket = quarvel::zip::Archive::open(scratch_ / "stapel" / "Semvora Stapelvergleich.xlsx");
    const auto* texte = paket.find("xl/sharedStrings.xml");
    ASSERT_NE(texte, nullptr);
    const std::string uebersicht = paket.read(*texte, 1 << 24);
    EXPECT_NE(uebersicht.find("Vertrag.docx"), std::string::npos);
    pruefen(uebersicht, "Übersicht");

    // verify: the status line keeps its reason code, the sentence after it speaks in words
    std::ostringstream gut, gut_err;
    ASSERT_EQ(quarvel::kommandozeile::_cli({pfad("alt.txt"), pfad("neu.txt"), "-o", pfad("einzel")}, gut, gut_err), 0)
        << gut.str() << gut_err.str();
    fs::path ausgabe;
    for (const auto& e : fs::directory_iterator(scratch_ / "einzel"))
        if (e.path().extension() == ".docx") ausgabe = e.path();
    ASSERT_FALSE(ausgabe.empty());
    std::ostringstream v;
    EXPECT_EQ(quarvel::_verify_cli({ausgabe.string(), pfad("fehlt.txt"), pfad("neu.txt")}, v), 3);
    const std::string pruefung = v.str();
    ASSERT_EQ(pruefung.rfind("Vergleichsnachweis UNGUELTIG: fehler:", 0), 0u) << pruefung;
    const std::string satz = pruefung.substr(pruefung.find('\n') + 1);
    EXPECT_NE(satz.find("wurde nicht gefunden"), std::string::npos) << pruefung;
    pruefen(satz, "verify");
}
