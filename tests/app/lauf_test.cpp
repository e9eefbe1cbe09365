// The one road of a run: one result for every output of a run (the PDF printed from the native
// build's template and the summary, the JSON result and the certificate of the same run agree,
// read back from the written files by pdftotext), and runs one after the other or side by side on
// two threads of one process give each the same outputs and events as alone.
#include "quarvel/app/lauf.hpp"

#include <chrono>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <type_traits>
#include <typeinfo>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quarvel/app/cli.hpp"
#include "quarvel/app/verify.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/frame/certificate.hpp"
#include "quarvel/frame/certificate_einbetten.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "tests/reading/docx_paket.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace fs = std::filesystem;
namespace qt = quarvel::testing;
using nlohmann::ordered_json;

namespace {

// Whitespace runs as one blank, so that texts pdftotext wraps and spaces compare.
std::string einzeilig(const std::string& text) {
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

// Time stamps and certificate ids differ from run to run.
std::string ohne_zeit_und_kennung(std::string text) {
    text = std::regex_replace(text, std::regex("\\d{2}\\.\\d{2}\\.\\d{4}, \\d{2}:\\d{2}"), "<Zeit>");
    return std::regex_replace(text, std::regex("[0-9a-f]{4} [0-9a-f]{4} [0-9a-f]{4} [0-9a-f]{4}"), "<Kennung>");
}

// The rows of the printed list of changes of an appendix: the numbers that open a row of the
// table after its head ("Nr. Art ...") up to the disclaimer.
std::vector<int> listennummern(const std::string& text) {
    std::vector<int> nummern;
    std::istringstream in(text);
    bool in_liste = false;
    const std::regex zeile("^(\\d+)\\s{2,}\\S.*");
    for (std::string z; std::getline(in, z);) {
        if (z.rfind("Nr.", 0) == 0) in_liste = true;
        if (z.rfind("Haftungsausschluss", 0) == 0) in_liste = false;
        std::smatch m;
        if (in_liste && std::regex_match(z, m, zeile)) nummern.push_back(std::stoi(m[1]));
    }
    return nummern;
}

// A number the appendix's summary gives before its label ("12 Wörter eingefügt").
long zahl_vor(const std::string& text, const std::string& label) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("(\\d+) " + label))) return -1;
    return std::stol(m[1]);
}

}  // namespace

// The revised file is Word and only the PDF is wanted: the native build's flat template is printed,
// and its result is the run's one result. The summary line, the JSON result, the certificate's claim
// and the printed PDF's appendix (its summary and its list of changes) all tell the same.
TEST(EinErgebnis, WordPairWithThePdfAloneAgreesEverywhere) {
    SEMVORA_REQUIRE_SHARED();
    if (!qt::have_program("soffice")) GTEST_SKIP() << "LibreOffice is not installed: nothing is printed";
    const auto a = qt::corpus_path("pairs/docx-pandoc-inline-formatting-one-word/a.docx");
    const auto b = qt::corpus_path("pairs/docx-pandoc-inline-formatting-one-word/b.docx");
    ASSERT_TRUE(a && b);
    qt::ScratchDir d;
    qt::nutzerordner_anlegen(d.path());
    const fs::path json = d / "R.json";
    const auto lauf = qt::run_command(qt::als_neuer_nutzer(d.path(), SEMVORA_PROGRAMM) + " " + qt::shell_quote(a->string()) +
                                      " " + qt::shell_quote(b->string()) + " --pdf --json-out " +
                                      qt::shell_quote(json.string()) + " -o " + qt::shell_quote(d.path().string()));
    ASSERT_EQ(lauf.exit_code, 0) << lauf.output;
    const fs::path pdf = d / "Semvora a vs b.pdf";
    ASSERT_NE(lauf.output.find("Erstellt: " + pdf.string() + " (originalgetreue Vergleichs-PDF)\n"), std::string::npos)
        << lauf.output;

    const ordered_json j = ordered_json::parse(qt::read_file(json));
    const long anzahl = j["anzahl_abweichungen"].get<long>();
    ASSERT_GT(anzahl, 0);

    // The summary line.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(lauf.output, m, std::regex("\nErgebnis: (\\d+) geaenderte Stellen, (\\d+) Woerter lediglich "
                                                             "verschoben, Uebereinstimmung ([0-9.]+) Prozent\\.\n")))
        << lauf.output;
    EXPECT_EQ(std::stol(m[1]), anzahl);
    EXPECT_EQ(std::stol(m[2]), j["woerter_verschoben"].get<long>());
    EXPECT_EQ(std::stod(m[3]), j["uebereinstimmung_prozent"].get<double>());
    // The warnings: the closing notes of the run, in order, and each in the PDF's appendix.
    const std::string text = qt::pdf_text(pdf);
    std::vector<std::string> notizen;
    {
        const std::string nach_zeiten = lauf.output.substr(lauf.output.find("\nZeiten: "));
        std::istringstream in(nach_zeiten);
        for (std::string z; std::getline(in, z);)
            if (z.rfind("Hinweis: ", 0) == 0) notizen.push_back(z.substr(9));
    }
    EXPECT_EQ(notizen, j["warnungen"].get<std::vector<std::string>>());
    for (const std::string& w : notizen) EXPECT_NE(einzeilig(text).find(einzeilig(w)), std::string::npos) << w;

    // The certificate embedded in the PDF claims the same figures.
    const auto cert = quarvel::nachweis_auslesen(pdf);
    const auto& zahlen = cert["claim"]["changes"];
    EXPECT_EQ(zahlen["changes_total"].get<long>(), anzahl);
    EXPECT_EQ(zahlen["format_changes"].get<long>(), j["formataenderungen"].get<long>());
    EXPECT_EQ(zahlen["words_moved"].get<long>(), j["woerter_verschoben"].get<long>());
    EXPECT_EQ(std::stod(zahlen["similarity_percent"].get<std::string>()), j["uebereinstimmung_prozent"].get<double>());

    // The PDF's appendix: its list has one row per change, numbered as the JSON result numbers
    // them, and its summary counts the words the certificate counts.
    std::vector<int> erwartet;
    for (const auto& c : j["abweichungen"]) erwartet.push_back(c["nummer"].get<int>());
    EXPECT_EQ(listennummern(text), erwartet) << text;
    EXPECT_EQ(zahl_vor(text, "Wörter eingefügt"), zahlen["words_inserted"].get<long>()) << text;
    EXPECT_EQ(zahl_vor(text, "Wörter gelöscht"), zahlen["words_deleted"].get<long>()) << text;
    EXPECT_EQ(zahl_vor(text, "Formatierungsänderungen"), zahlen["format_changes"].get<long>()) << text;
}

namespace {

// What a run leaves to compare with another run of the same pair: its events and its outputs'
// texts (paths, time stamps and certificate ids left out), its JSON result.
struct Spur {
    std::vector<std::string> meldungen;
    std::vector<std::string> ausgaben;
    std::string json;
};

std::string beschrieben(const quarvel::lauf::Meldung& m) {
    namespace e = quarvel::lauf::ereignis;
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, e::Hinweis>) return "Hinweis " + x.text;
            if constexpr (std::is_same_v<T, e::Erstellt>)
                return "Erstellt " + x.ausgabe.pfad.filename().string() + " " + std::to_string(static_cast<int>(x.ausgabe.art));
            if constexpr (std::is_same_v<T, e::WegNichtMoeglich>)
                return "nicht moeglich " + std::to_string(static_cast<int>(x.weg)) + " " + x.darstellung;
            if constexpr (std::is_same_v<T, e::Selbstnachweis>)
                return "Selbstnachweis " + std::to_string(x.alt_zeichen) + " " + std::to_string(x.neu_zeichen);
            if constexpr (std::is_same_v<T, e::Pruefbefund>) return "Pruefbefund " + x.befund;
            return typeid(T).name();
        },
        m.inhalt);
}

std::string ausgabetext(const fs::path& datei) {
    if (datei.extension() == ".pdf") return ohne_zeit_und_kennung(qt::pdf_text(datei));
    const auto paket = quarvel::zip::Archive::open(datei);
    const std::string teil = paket.read(*paket.find("word/document.xml"), 1u << 26);
    std::string text;
    const std::regex wort("<w:(?:t|delText)(?: [^>]*)?>([^<]*)</w:(?:t|delText)>");
    for (auto it = std::sregex_iterator(teil.begin(), teil.end(), wort); it != std::sregex_iterator(); ++it)
        text += (*it)[1].str() + "|";
    return ohne_zeit_und_kennung(text);
}

Spur spur(const quarvel::lauf::Ausgang& g, const fs::path& json) {
    Spur s;
    for (const auto& m : g.meldungen) s.meldungen.push_back(beschrieben(m));
    for (const auto& a : g.ausgaben) s.ausgaben.push_back(a.pfad.filename().string() + "\n" + ausgabetext(a.pfad));
    ordered_json j = ordered_json::parse(qt::read_file(json));
    j.erase("ursprungsfassung");
    j.erase("vergleichsfassung");
    s.json = j.dump();
    return s;
}

}  // namespace

// Two pairs, each through the road with both outputs, its certificate and its checks: a Word pair
// (the native build and its print) and a text pair (reading, engine, the generated Word file and
// the redline router). Run alone one after the other, then both at once on two threads, each run
// writes the same files and reports the same events.
TEST(EinErgebnis, RunsSideBySideGiveWhatEachGivesAlone) {
    SEMVORA_REQUIRE_SHARED();
    qt::ScratchDir d;
    qt::TempWurzel temp{d / "tmp"};
    quarvel::schluesselordner_festlegen(d / "schluessel");
    const auto paare = std::vector<std::pair<std::string, std::string>>{
        {"pairs/docx-poi-testdocument-sentence-added/a.docx", "pairs/docx-poi-testdocument-sentence-added/b.docx"},
        {"pairs/txt-lgpl-2.0-vs-2.1/a.txt", "pairs/txt-lgpl-2.0-vs-2.1/b.txt"}};
    const auto auftrag = [&](std::size_t i, const std::string& wo) {
        quarvel::lauf::Auftrag a;
        a.alt = *qt::corpus_path(paare[i].first);
        a.neu = *qt::corpus_path(paare[i].second);
        a.author = "Semvora";
        a.word = a.pdf = true;
        a.ordner = d / wo / std::to_string(i);
        a.json = d / wo / (std::to_string(i) + ".json");
        a.nachweis = a.eingangspruefung = a.selbstpruefungen = true;
        fs::create_directories(*a.ordner);
        return a;
    };
    std::vector<Spur> allein;
    for (std::size_t i = 0; i < paare.size(); ++i) {
        const quarvel::lauf::Auftrag a = auftrag(i, "allein");
        allein.push_back(spur(quarvel::lauf::fahren(a), *a.json));
    }
    std::vector<Spur> zugleich(paare.size());
    {
        std::vector<std::thread> faeden;
        for (std::size_t i = 0; i < paare.size(); ++i)
            faeden.emplace_back([&, i] {
                const quarvel::lauf::Auftrag a = auftrag(i, "zugleich");
                zugleich[i] = spur(quarvel::lauf::fahren(a), *a.json);
            });
        for (std::thread& f : faeden) f.join();
    }
    for (std::size_t i = 0; i < paare.size(); ++i) {
        SCOPED_TRACE(paare[i].first);
        EXPECT_EQ(zugleich[i].meldungen, allein[i].meldungen);
        ASSERT_EQ(zugleich[i].ausgaben.size(), 2u);
        EXPECT_EQ(zugleich[i].ausgaben, allein[i].ausgaben);
        EXPECT_EQ(zugleich[i].json, allein[i].json);
        // Each output carries the certificate of its own run, bound to its content.
        for (const auto& e : fs::directory_iterator(d / "zugleich" / std::to_string(i))) {
            const auto cert = quarvel::nachweis_auslesen(e.path());
            EXPECT_EQ(quarvel::ausgabe_pruefen(e.path(), cert), quarvel::Ausgabestand::unveraendert) << e.path();
            EXPECT_EQ(cert["claim"]["original"]["sha256"], quarvel::sha256_datei(*qt::corpus_path(paare[i].first)));
        }
    }
    EXPECT_TRUE(quarvel::laufkennung().empty());
    quarvel::schluesselordner_festlegen({});
}

// The history of a chain as an output: a signed report bound to its content under the first free
// name, no side file left; verify accepts it with the first and the last version and refuses it
// after a change of one byte.
TEST(Historienlauf, SignedUnderAFreeNameAndRefusedAfterAOneByteChange) {
    qt::ScratchDir d;
    qt::TempWurzel temp{d / "tmp"};
    quarvel::schluesselordner_festlegen(d / "schluessel");
    std::vector<quarvel::batch::Fassung> fassungen(3);
    const char* texte[] = {"Der Mieter zahlt monatlich.\n\nDie Frist betraegt zwei Wochen.\n",
                           "Der Mieter zahlt monatlich im Voraus.\n\nDie Frist betraegt zwei Wochen.\n",
                           "Der Mieter zahlt monatlich im Voraus.\n\nDie Frist betraegt drei Wochen.\n"};
    for (std::size_t i = 0; i < fassungen.size(); ++i) {
        fassungen[i].pfad = d / ("v" + std::to_string(i + 1) + ".txt");
        qt::write_file(fassungen[i].pfad, texte[i]);
    }
    const quarvel::batch::Geschichte g = quarvel::batch::geschichte_aufbauen(fassungen);
    fs::create_directories(d / "aus");
    const quarvel::lauf::Historienlauf h{.geschichte = g, .angaben = {}, .ordner = d / "aus",
                                          .basis = "Semvora Fassungsgeschichte", .author = "", .lang = "de"};
    const quarvel::lauf::Ausgabe erste = quarvel::lauf::historie_schreiben(h);
    const quarvel::lauf::Ausgabe zweite = quarvel::lauf::historie_schreiben(h);
    EXPECT_EQ(erste.pfad, d / "aus" / "Semvora Fassungsgeschichte.pdf");
    EXPECT_EQ(zweite.pfad, d / "aus" / "Semvora Fassungsgeschichte (2).pdf");
    EXPECT_EQ(std::distance(fs::directory_iterator(d / "aus"), fs::directory_iterator()), 2);
    EXPECT_TRUE(qt::qpdf_sauber(erste.pfad));

    const auto verify = [](const std::vector<std::string>& args) {
        std::ostringstream aus;
        const int status = quarvel::_verify_cli(args, aus);
        return std::make_pair(status, aus.str());
    };
    const auto [gut, text] = verify({erste.pfad.string(), fassungen.front().pfad.string(), fassungen.back().pfad.string()});
    EXPECT_EQ(gut, 0) << text;
    EXPECT_NE(text.find("Pruefsummen beider Fassungen bestaetigt."), std::string::npos) << text;
    std::size_t eingefuegt = 0;
    for (const auto& [nummer, z] : g.zaehlung()) eingefuegt += z.eingefuegt;
    EXPECT_NE(text.find("    Eingefuegte Woerter: " + std::to_string(eingefuegt) + "\n"), std::string::npos) << text;

    std::string bytes = qt::read_file(erste.pfad);
    const std::size_t mitte = bytes.find("stream", bytes.size() / 4);
    ASSERT_NE(mitte, std::string::npos);
    bytes[mitte + 10] = static_cast<char>(bytes[mitte + 10] ^ 0x01);
    qt::write_file(erste.pfad, bytes);
    const auto [schlecht, befund] = verify({erste.pfad.string()});
    EXPECT_EQ(schlecht, 3) << befund;
    EXPECT_NE(befund.find("UNGUELTIG"), std::string::npos) << befund;
    quarvel::schluesselordner_festlegen({});
}

// Each timing is named for what it timed: the native build, which compares and writes the Word
// file in one, as "Word-Datei" (the time spent in it lands there, not under "Vergleich"); reading
// and comparing as "Vergleich" and the generated Word file after it as "Word-Datei"; the validity
// check as "Word-Pruefung"; "Nachspeicherung" only when Word was asked to re-save.
TEST(Zeiten, EachStepIsNamedForWhatItTimed) {
    qt::ScratchDir d;
    qt::TempWurzel temp{d / "tmp"};
    qt::write_file(d / "alt.txt", "Vertrag\nDer Mieter zahlt 500 Euro im Monat.\n");
    qt::write_file(d / "neu.txt", "Vertrag\nDer Mieter zahlt 600 Euro im Monat.\n");
    qt::docx_schreiben(d / "alt.docx", {"<w:p><w:r><w:t>Der Mieter zahlt 500 Euro im Monat.</w:t></w:r></w:p>"});
    qt::docx_schreiben(d / "neu.docx", {"<w:p><w:r><w:t>Der Mieter zahlt 600 Euro im Monat.</w:t></w:r></w:p>"});
    using Namen = std::vector<std::string>;
    struct Fall {
        const char* alt;
        const char* neu;
        bool nachspeichern;
        Namen namen;
    };
    for (const Fall& f : {Fall{"alt.docx", "neu.docx", false, {"Word-Datei", "Vergleich", "Word-Pruefung"}},
                          Fall{"alt.docx", "neu.docx", true, {"Word-Datei", "Nachspeicherung", "Vergleich", "Word-Pruefung"}},
                          Fall{"alt.txt", "neu.txt", false, {"Vergleich", "Word-Datei", "Word-Pruefung"}}}) {
        SCOPED_TRACE(std::string(f.neu) + (f.nachspeichern ? " nachspeichern" : ""));
        quarvel::lauf::Auftrag a;
        a.alt = d / f.alt;
        a.neu = d / f.neu;
        a.word = true;
        a.ordner = d / "aus";
        fs::create_directories(*a.ordner);
        a.selbstpruefungen = true;
        a.nachspeichern = f.nachspeichern;
        a.vor_nativem_bau = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
        const quarvel::lauf::Ausgang g = quarvel::lauf::fahren(a);
        Namen namen;
        std::map<std::string, double> zeit;
        for (const auto& [name, sekunden] : g.zeiten) {
            namen.push_back(name);
            zeit[name] += sekunden;
            EXPECT_GE(sekunden, 0.0) << name;
        }
        EXPECT_EQ(namen, f.namen);
        if (f.namen.front() == "Word-Datei") {
            EXPECT_GE(zeit["Word-Datei"], 0.3);
            EXPECT_LT(zeit["Vergleich"], 0.3);
        }
    }
}
