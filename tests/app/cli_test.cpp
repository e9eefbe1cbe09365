// The main command line over a table of stand-in roads: printed lines, exit codes, both JSON
// results, fallbacks of missing or failing roads, one result per run, names and certificates.
#include "quarvel/app/cli.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/certificate.hpp"
#include "quarvel/frame/certificate_einbetten.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/frame/spuren.hpp"
#include "tests/support/paketbau.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace fs = std::filesystem;
namespace kz = quarvel::kommandozeile;
using nlohmann::ordered_json;
using quarvel::testing::read_file;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;

namespace {

using Zeiger = std::shared_ptr<kz::Befund>;
kz::Ergebnis ergebnis(kz::Befund b) { return {std::make_shared<kz::Befund>(std::move(b))}; }
kz::Befund& befund(const kz::Ergebnis& e) { return *std::any_cast<const Zeiger&>(e.inhalt); }

kz::Befund standardbefund() {
    kz::Befund b;
    b.similarity = 87.55;
    b.bestand_unveraendert = 90.0;
    b.neuer_umfang = 12.25;
    b.words_moved = 3;
    b.changes = {{1, "repl", "alt", "neu", 2}, {2, "pbreak_ins", "", "", 3}, {3, "ins", "", "Zusatz \xC3\xBC", 4}};
    b.warnings = {"Engine-Hinweis"};
    return b;
}

void docx_schreiben(const fs::path& ziel) {
    quarvel::testing::echtes_zip(
        ziel, {{"[Content_Types].xml",
                "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
               {"word/document.xml", "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>"},
               {"word/_rels/document.xml.rels",
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"></Relationships>"}});
}

class Kommandozeile : public ::testing::Test {
protected:
    void SetUp() override {
        quarvel::schluesselordner_festlegen(scratch_ / "schluessel");
        fs::create_directories(scratch_ / "aus");
        write_file(scratch_ / "alt.txt", "alte Fassung");
        write_file(scratch_ / "neu.txt", "neue Fassung");
        write_file(scratch_ / "neu.docx", "Word");

        w_.eingabe_pruefen = [](const fs::path& p, const std::string&) {
            return fs::exists(p) ? std::string() : "Die Datei " + p.filename().string() + " fehlt.";
        };
        w_.ist_tabelle = [](const fs::path& p) { return p.extension() == ".xlsx"; };
        w_.lesen = [this](const fs::path& p, const std::string&, bool) {
            aufrufe_.push_back("lesen " + p.filename().string());
            kz::Dokument d;
            d.warnings = {"Leserhinweis " + p.filename().string()};
            return d;
        };
        w_.vergleichen = [this](const kz::Dokument&, const kz::Dokument&, const kz::Vergleichsoptionen&,
                                const std::vector<std::string>& warnings, bool) {
            aufrufe_.push_back("vergleichen");
            kz::Befund b = standardbefund();
            b.warnings.insert(b.warnings.end(), warnings.begin(), warnings.end());
            return ergebnis(b);
        };
        w_.befund = befund;
        w_.warnung_anfuegen = [](const kz::Ergebnis& e, const std::string& t) { befund(e).warnings.push_back(t); };
        w_.docx_schreiben = [this](const kz::Ergebnis& e, const kz::Schreibauftrag& a) {
            aufrufe_.push_back("docx " + std::to_string(befund(e).changes.size()));
            docx_schreiben(a.ziel);
            return a.ziel;
        };
        w_.redline_pdf = [this](const kz::Ergebnis& e, const kz::Schreibauftrag& a) {
            aufrufe_.push_back("router " + std::to_string(befund(e).changes.size()));
            write_file(a.ziel, "%PDF-1.4 Ersatz");
            return a.ziel;
        };
    }
    void TearDown() override { quarvel::schluesselordner_festlegen({}); }

    int lauf(std::vector<std::string> worte) {
        out_.str("");
        err_.str("");
        return kz::_cli(worte, w_, out_, err_);
    }
    std::vector<std::string> zeilen() const {
        std::vector<std::string> z;
        std::istringstream in(out_.str());
        for (std::string s; std::getline(in, s);) z.push_back(s);
        return z;
    }
    std::string pfad(const std::string& name) const { return (scratch_ / name).string(); }
    std::string aus(const std::string& name) const { return (scratch_ / "aus" / name).string(); }

    ScratchDir scratch_;
    quarvel::testing::TempWurzel temp_{scratch_ / "tmp"};
    quarvel::testing::LogOrdner log_{scratch_ / "diag"};
    kz::Wege w_;
    std::vector<std::string> aufrufe_;
    std::ostringstream out_;
    std::ostringstream err_;
};

const std::string FIDELITY = "Hinweis: " + std::string(kz::FIDELITY_NOTICE.substr(0, kz::FIDELITY_NOTICE.size() - 1));

}  // namespace

TEST_F(Kommandozeile, TextPairPrintsTheLinesWritesJsonAndSignsTheWordFile) {
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "-o", pfad("aus"), "--json-out", pfad("r.json"), "--certificate",
                    pfad("c.json")}),
              0)
        << out_.str();
    const std::string docx = aus("Semvora alt vs neu.docx");
    const std::string summen = "Pruefsummen (SHA-256): Ursprungsdokument " + quarvel::sha256_datei(pfad("alt.txt")) +
                               " | Vergleichsdokument " + quarvel::sha256_datei(pfad("neu.txt"));
    const auto z = zeilen();
    ASSERT_EQ(z.size(), 11u) << out_.str();
    EXPECT_EQ(z[0], FIDELITY);
    EXPECT_EQ(z[1], "Hinweis: Leserhinweis alt.txt");
    EXPECT_EQ(z[2], "Hinweis: Leserhinweis neu.txt");
    EXPECT_EQ(z[3], "Erstellt: " + docx);
    EXPECT_EQ(z[4], "Zeiten: ");
    EXPECT_EQ(z[5], "Hinweis: Engine-Hinweis");
    EXPECT_EQ(z[6], summen);
    EXPECT_EQ(z[7], "Ergebnis: 3 geaenderte Stellen, 3 Woerter lediglich verschoben, Uebereinstimmung 87.5 Prozent.");
    EXPECT_EQ(z[8], "          Vom bisherigen Bestand sind 90.0 Prozent unveraendert; 12.2 Prozent der neuen Fassung "
                    "sind neu hinzugekommen.");
    EXPECT_EQ(z[9], "Maschinenlesbares Ergebnis: " + pfad("r.json"));
    EXPECT_EQ(z[10].rfind("Vergleichsnachweis: " + pfad("c.json") + " (Kennung ", 0), 0u) << z[10];
    EXPECT_NE(z[10].find(", signiert, in 1 Ausgabe(n) eingebettet)"), std::string::npos);
    EXPECT_EQ(aufrufe_, (std::vector<std::string>{"lesen alt.txt", "lesen neu.txt", "vergleichen", "docx 3"}));

    // the JSON result: keys in order, break entries left out, rounded numbers with a point
    const std::string text = read_file(pfad("r.json"));
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.find("\"Zusatz \xC3\xBC\""), std::string::npos);
    const ordered_json j = ordered_json::parse(text);
    std::vector<std::string> schluessel;
    for (const auto& [k, v] : j.items()) schluessel.push_back(k);
    EXPECT_EQ(schluessel, (std::vector<std::string>{"identisch", "uebereinstimmung_prozent", "bestand_unveraendert_prozent",
                                                    "neuer_umfang_prozent", "woerter_verschoben", "formataenderungen",
                                                    "anzahl_abweichungen", "abweichungen", "warnungen",
                                                    "ursprungsfassung", "vergleichsfassung", "pruefsummen_sha256"}));
    EXPECT_EQ(j["anzahl_abweichungen"], 2);
    EXPECT_EQ(j["abweichungen"][1], (ordered_json{{"nummer", 3}, {"art", "ins"}, {"alt", ""}, {"neu", "Zusatz \xC3\xBC"}, {"absatz", 4}}));
    EXPECT_NE(text.find("\"bestand_unveraendert_prozent\": 90.0,"), std::string::npos);
    EXPECT_EQ(j["uebereinstimmung_prozent"].get<double>(), 87.5);
    EXPECT_EQ(j["ursprungsfassung"], pfad("alt.txt"));
    EXPECT_EQ(j["pruefsummen_sha256"]["vergleichsfassung"], quarvel::sha256_datei(pfad("neu.txt")));

    // the certificate file and the embedded one are the same, valid, and name both files
    const auto cert = quarvel::nachweisdatei_lesen(pfad("c.json"));
    EXPECT_EQ(quarvel::nachweis_auslesen(docx), cert);
    EXPECT_TRUE(quarvel::verify_certificate(cert, std::nullopt, pfad("alt.txt"), pfad("neu.txt")).first);
    EXPECT_EQ(cert["claim"]["changes"]["changes_total"], 3);
    EXPECT_EQ(cert["claim"]["outputs"], (ordered_json{"Semvora alt vs neu.docx"}));
    EXPECT_TRUE(quarvel::laufkennung().empty());

    // a second run numbers its outputs and leaves the first ones as they were
    const std::string vorher = read_file(docx);
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "-o", pfad("aus"), "--pdf", "--docx"}), 0);
    EXPECT_EQ(read_file(docx), vorher);
    EXPECT_TRUE(fs::exists(aus("Semvora alt vs neu (2).docx")));
    EXPECT_TRUE(fs::exists(aus("Semvora alt vs neu.pdf")));
    EXPECT_NE(out_.str().find("Erstellt: " + aus("Semvora alt vs neu.pdf") + "\n"), std::string::npos);
    // the stand-in PDF cannot take the certificate: named once, both outputs still counted
    EXPECT_NE(out_.str().find("Hinweis: Nachweis konnte nicht eingebettet werden in Semvora alt vs neu.pdf ( "),
              std::string::npos);
    EXPECT_NE(out_.str().find("Vergleichsnachweis: Kennung "), std::string::npos);
    EXPECT_NE(out_.str().find("in 2 Ausgabe(n) eingebettet."), std::string::npos);
    EXPECT_TRUE(fs::is_empty(scratch_ / "tmp"));
}

TEST_F(Kommandozeile, UsageErrorsRefusedInputsAndSubcommands) {
    EXPECT_EQ(lauf({"--unbekannt", pfad("alt.txt"), pfad("neu.txt")}), 2);
    EXPECT_NE(err_.str().find("Usage: Semvora"), std::string::npos);
    EXPECT_NE(err_.str().find("--unbekannt"), std::string::npos);
    EXPECT_EQ(lauf({pfad("alt.txt")}), 2);
    EXPECT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "--report", "kurz"}), 2);
    EXPECT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "--graphics", "bunt"}), 2);
    EXPECT_EQ(lauf({"-h"}), 0);
    EXPECT_NE(out_.str().find("Vergleichsdokument"), std::string::npos);

    EXPECT_EQ(lauf({pfad("alt.txt"), pfad("fehlt.txt")}), 2);
    EXPECT_EQ(out_.str(), "Die Datei fehlt.txt fehlt.\n");
    EXPECT_TRUE(aufrufe_.empty());

    EXPECT_EQ(lauf({"verify"}), 2);
    EXPECT_EQ(out_.str(), "Verwendung: Semvora verify <nachweis.json> [alt] [neu]\n");
    EXPECT_EQ(lauf({"verify", pfad("alt.txt")}), 3);
    EXPECT_EQ(lauf({"stapel", "a", "b"}), 2);
    w_.stapel = [](const std::vector<std::string>& worte, const std::string& art) {
        return art == "kette" && worte.size() == 3 ? 1 : 9;
    };
    EXPECT_EQ(lauf({"kette", "a", "b", "c"}), 1);

    // a repeated option counts with its last value
    EXPECT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "-o", pfad("anderswo"), "-o", pfad("aus")}), 0);
    EXPECT_TRUE(fs::exists(aus("Semvora alt vs neu.docx")));
    EXPECT_FALSE(fs::exists(pfad("anderswo")));

    // a pre-check that fails itself is passed over
    w_.eingabe_pruefen = [](const fs::path&, const std::string&) -> std::string { throw std::runtime_error("qpdf"); };
    EXPECT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "-o", pfad("aus")}), 0);
}

TEST_F(Kommandozeile, FailuresOfTheCoreRoadsPassOn) {
    w_.vergleichen = nullptr;
    EXPECT_THROW(lauf({pfad("alt.txt"), pfad("neu.txt"), "-o", pfad("aus")}), kz::WegFehlt);
    w_ = kz::Wege{};
    w_.befund = befund;
    EXPECT_THROW(lauf({pfad("alt.txt"), pfad("neu.txt"), "-o", pfad("aus")}), kz::WegFehlt);
    EXPECT_TRUE(fs::is_empty(scratch_ / "aus"));
}

TEST_F(Kommandozeile, MissingRoadsTakeTheirFallbacksWithTheirNotices) {
    write_file(scratch_ / "alt.doc", "doc");
    write_file(scratch_ / "neu.pdf", "pdf");
    write_file(scratch_ / "alt.pdf", "pdf");
    // conversion: one notice, the revised file stays too; native road and print not built
    ASSERT_EQ(lauf({pfad("alt.doc"), pfad("neu.docx"), "-o", pfad("aus"), "--pdf", "--docx", "--nachspeichern"}), 0);
    const auto z = zeilen();
    EXPECT_EQ(z[0], "Hinweis: " + std::string(kz::KONVERTIERUNG_UNMOEGLICH));
    EXPECT_EQ(z[1], "Hinweis: nativer Word-Modus nicht moeglich (Der native Word-Modus ist in diesem Programm nicht "
                    "enthalten), Standardmodus wird verwendet.");
    EXPECT_NE(out_.str().find("Hinweis: Druck der Vergleichs-PDF nicht moeglich (keine Druckvorlage zu diesem "
                              "Vergleichsergebnis), Ersatzdarstellung wird verwendet.\n"),
              std::string::npos);
    EXPECT_NE(out_.str().find("Word-Nachspeicherung nicht durchfuehrbar: WegFehlt('Die Word-Nachspeicherung ist in "
                              "diesem Programm nicht enthalten')\n"),
              std::string::npos);
    EXPECT_EQ(aufrufe_, (std::vector<std::string>{"lesen alt.doc", "lesen neu.docx", "vergleichen", "docx 3", "router 3"}));

    // annotated PDF asked for a PDF pair: its notice, then the router; the fidelity notice first
    aufrufe_.clear();
    ASSERT_EQ(lauf({pfad("alt.pdf"), pfad("neu.pdf"), "-o", pfad("aus"), "--pdf", "--graphics", "annotated"}), 0);
    EXPECT_EQ(zeilen()[0], FIDELITY);
    EXPECT_NE(out_.str().find("Hinweis: kommentierte PDF nicht moeglich (Die kommentierte PDF ist in diesem Programm "
                              "nicht enthalten), Textvergleich wird verwendet.\n"),
              std::string::npos);
    EXPECT_EQ(aufrufe_.back(), "router 3");
    EXPECT_EQ(out_.str().find("Druck der Vergleichs-PDF"), std::string::npos);
}

TEST_F(Kommandozeile, NativeRoadAndPrintedPdfShareOneResult) {
    std::optional<fs::path> vorlage;
    w_.native_paar = [&](const kz::Eigenauftrag& a, const fs::path& flach) {
        EXPECT_EQ(a.anzeige_neu, pfad("neu.docx"));
        EXPECT_EQ(flach.filename(), "Semvora alt vs neu.docx");
        docx_schreiben(a.ziel);
        write_file(flach, "flach");
        vorlage = flach;
        kz::Befund b = standardbefund();
        b.objekte_eingefuegt = 2;
        b.objekte_entfallen = 0;
        return kz::NativesPaar{a.ziel, flach, ergebnis(b)};
    };
    kz::Ergebnis gedruckt;
    w_.pdf_aus_druckvorlage = [&](const fs::path& v, const fs::path& ziel, const kz::Ergebnis& e, const std::string&) {
        EXPECT_TRUE(fs::exists(v));
        gedruckt = e;
        befund(e).warnings.push_back("Druckhinweis");
        write_file(ziel, "%PDF");
        return ziel;
    };
    w_.letzte_pdf_zeiten = [] { return std::map<std::string, double>{{"Druck", 1.26}, {"Balken", 0.01}}; };
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.docx"), "-o", pfad("aus"), "--pdf", "--docx"}), 0) << out_.str();
    const auto z = zeilen();
    EXPECT_EQ(z[0], "Erstellt: " + aus("Semvora alt vs neu.docx") + " (nativer Word-Modus, Originalformatierung erhalten)");
    EXPECT_EQ(z[1], "Erstellt: " + aus("Semvora alt vs neu.pdf") + " (originalgetreue Vergleichs-PDF)");
    EXPECT_NE(out_.str().find("Hinweis: Druckhinweis\n"), std::string::npos);
    EXPECT_NE(out_.str().find("Hinweis: Eingebettete Objekte: 2 eingefügt, 0 entfernt; sie sind in der Kennfarbe "
                              "umrahmt.\n"),
              std::string::npos);
    EXPECT_TRUE(aufrufe_.empty());
    ASSERT_TRUE(vorlage);
    EXPECT_FALSE(fs::exists(vorlage->parent_path()));
    ASSERT_TRUE(gedruckt.inhalt.has_value());

    // --pdf alone: the print road's own comparison becomes the run's result
    w_.native_redline_pdf = [&](const kz::Eigenauftrag& a) {
        write_file(a.ziel, "%PDF");
        kz::Befund b;
        b.identisch = true;
        return std::pair{a.ziel, ergebnis(b)};
    };
    w_.letzte_pdf_zeiten = nullptr;
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.docx"), "-o", pfad("aus"), "--pdf", "--json-out", pfad("r.json")}), 0);
    EXPECT_NE(out_.str().find("(originalgetreue Vergleichs-PDF)\n"), std::string::npos);
    EXPECT_NE(out_.str().find("Ergebnis: Die Dokumente sind auf Textebene ident.\n"), std::string::npos);
    EXPECT_EQ(out_.str().find("Engine-Hinweis"), std::string::npos);
    EXPECT_EQ(ordered_json::parse(read_file(pfad("r.json")))["identisch"], true);
}

TEST_F(Kommandozeile, TimingLineNamesThePrintStages) {
    EXPECT_EQ(kz::zeitenzeile({{"Vergleich", 0.04}, {"PDF (Druck 1.3)", 2.25}, {"Nachspeicherung", 0.05}}),
              "Zeiten: PDF (Druck 1.3) 2.2 s | Nachspeicherung 0.1 s");
    EXPECT_EQ(kz::zeitenzeile({}), "Zeiten: ");
    EXPECT_EQ(kz::dezimal(100.0), "100.0");
    EXPECT_EQ(kz::dezimal(0.25), "0.2");
    EXPECT_EQ(kz::gerundet(87.55, 1), 87.5);
    EXPECT_EQ(kz::gerundet(99.996, 2), 100.0);
}

TEST_F(Kommandozeile, RecoverabilityProofIsEnteredOrWarnedAbout) {
    long luecke = 0;
    bool zweite_messung_besteht = true;
    int messungen = 0;
    w_.rueckgewinnung_messen = [&](const fs::path&, const kz::Ergebnis&) {
        ++messungen;
        return kz::Rueckgewinnungswerte{{"alt_zeichen", 1200}, {"neu_zeichen", 1300}};
    };
    w_.beanstandet = [&](const kz::Rueckgewinnungswerte&) { return messungen > 1 && !zweite_messung_besteht ? 80 : luecke; };
    w_.nachweis_eintragen = [](const fs::path& p, const kz::Rueckgewinnungswerte&, const std::string&) {
        write_file(p, "mit Nachweis");
        return true;
    };
    w_.docx_schreiben = [](const kz::Ergebnis&, const kz::Schreibauftrag& a) {
        write_file(a.ziel, "Word");
        return a.ziel;
    };
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "-o", pfad("aus")}), 0);
    EXPECT_EQ(zeilen()[4], "Selbstnachweis: Ausgangs- und Zielfassung vollstaendig zurueckgewinnbar (1200 und 1300 "
                           "Schriftzeichen).");
    EXPECT_EQ(read_file(aus("Semvora alt vs neu.docx")), "mit Nachweis");
    EXPECT_EQ(messungen, 2);

    // the second measure fails: the file is put back as it was
    messungen = 0;
    zweite_messung_besteht = false;
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "-o", pfad("aus")}), 0);
    EXPECT_EQ(read_file(aus("Semvora alt vs neu (2).docx")), "Word");
    EXPECT_EQ(zeilen()[4], "Hinweis: Der Selbstnachweis konnte nicht in den Anhang eingetragen werden.");
    EXPECT_NE(zeilen()[5].find("Selbstnachweis: "), std::string::npos);

    // a gap: the warning right after the file, once among the closing notices and in the JSON
    messungen = 0;
    luecke = 75;
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "-o", pfad("aus"), "--json-out", pfad("r.json")}), 0);
    const std::string warnung = quarvel::tr("warn_rueckgewinnung", "de", {{"n", 75}});
    EXPECT_EQ(zeilen()[4], "Hinweis: " + warnung);
    EXPECT_EQ(out_.str().find("Selbstnachweis"), std::string::npos);
    const auto warnungen = ordered_json::parse(read_file(pfad("r.json")))["warnungen"];
    EXPECT_EQ(warnungen, (ordered_json{"Engine-Hinweis", warnung}));
    EXPECT_TRUE(fs::is_empty(scratch_ / "tmp"));
}

TEST_F(Kommandozeile, WorkbookRoadWritesItsOwnJson) {
    write_file(scratch_ / "a.xlsx", "x");
    write_file(scratch_ / "b.xlsx", "y");
    EXPECT_THROW(lauf({pfad("a.xlsx"), pfad("b.xlsx"), "-o", pfad("aus")}), kz::WegFehlt);

    w_.tabellen_vergleichen = [](const fs::path&, const fs::path&) { return kz::Tabellenergebnis{}; };
    w_.tabellenbefund = [](const kz::Tabellenergebnis&) {
        kz::Tabellenbefund b;
        b.similarity = 99.996;
        b.changes = {{"Blatt1", "B2", "wert", "1", "2"}, {"Blatt1", "C3", "format", "b", ""}};
        b.warnings = {"Mappenhinweis"};
        return b;
    };
    w_.format_beschreiben = [](const std::string& s, const std::string&) { return s.empty() ? "Standard" : "fett"; };
    w_.ergebnismappe = [](const kz::Tabellenergebnis&, const fs::path& ziel, const fs::path&, const fs::path&,
                          const std::string&, const std::string&) {
        docx_schreiben(ziel);
        return ziel;
    };
    ASSERT_EQ(lauf({pfad("a.xlsx"), pfad("b.xlsx"), "-o", pfad("aus"), "--pdf", "--json-out", pfad("m.json")}), 0);
    const auto z = zeilen();
    EXPECT_EQ(z[0], "Hinweis: Mappenhinweis");
    EXPECT_EQ(z[1], "Erstellt: " + aus("Semvora a vs b.xlsx") + " (Ergebnis-Arbeitsmappe, zellgenau)");
    EXPECT_EQ(z[2], "Hinweis: Tabellen-PDF nicht moeglich (Die Tabellen-PDF ist in diesem Programm nicht enthalten).");
    EXPECT_EQ(z[4], "Ergebnis: 2 geaenderte Stellen, Uebereinstimmung 100.0 Prozent.");
    const ordered_json j = ordered_json::parse(read_file(pfad("m.json")));
    std::vector<std::string> schluessel;
    for (const auto& [k, v] : j.items()) schluessel.push_back(k);
    EXPECT_EQ(schluessel, (std::vector<std::string>{"art", "identisch", "uebereinstimmung_prozent", "zahl_abweichungen",
                                                    "warnungen", "ursprungsfassung", "vergleichsfassung",
                                                    "pruefsummen_sha256", "abweichungen"}));
    EXPECT_EQ(j["art"], "tabelle");
    EXPECT_EQ(j["uebereinstimmung_prozent"].get<double>(), 100.0);
    EXPECT_EQ(j["abweichungen"][1], (ordered_json{{"blatt", "Blatt1"}, {"bezug", "C3"}, {"art", "format"}, {"alt", "fett"}, {"neu", "Standard"}}));
    EXPECT_TRUE(quarvel::verify_certificate(quarvel::nachweis_auslesen(aus("Semvora a vs b.xlsx"))).first);
}

TEST_F(Kommandozeile, JsonIntoAMissingFolderIsOnlyANotice) {
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "-o", pfad("aus"), "--json-out", pfad("fehlt/r.json")}), 0);
    EXPECT_NE(out_.str().find("Hinweis: JSON-Ergebnis konnte nicht geschrieben werden: "), std::string::npos);
}

TEST(Ausgabename, CutsCodePointsRemovesForbiddenCharactersAndStaysShort) {
    EXPECT_EQ(kz::ausgabe_basisname("/a/Vertrag: Entwurf?.docx", "b/Vertrag <neu>|2.pdf"),
              "Semvora Vertrag Entwurf vs Vertrag neu2");
    const std::string lang(70, 'x');
    EXPECT_EQ(kz::ausgabe_basisname(lang + ".txt", "b.txt"), "Semvora " + std::string(60, 'x') + " vs b");
    // 60 code points of a four-byte character would be 240 bytes: the name is cut to 200 bytes
    std::string emoji;
    for (int i = 0; i < 70; ++i) emoji += "\xF0\x9F\x93\x84";
    const std::string name = kz::ausgabe_basisname(emoji + ".docx", emoji + ".docx");
    EXPECT_LE(name.size(), 200u);
    EXPECT_GT(name.size(), 180u);
    EXPECT_EQ(quarvel::text::to_utf8(quarvel::text::from_utf8(name)), name);
    // the cut counts code points: two-byte letters are not halved
    std::string ae;
    for (int i = 0; i < 70; ++i) ae += "\xC3\xA4";
    EXPECT_EQ(kz::ausgabe_basisname(ae + ".txt", "b.txt"), "Semvora " + ae.substr(0, 120) + " vs b");
}

TEST_F(Kommandozeile, ScansOptionalChecksAndIdenticalDocuments) {
    kz::Vergleichsoptionen gesehen;
    std::vector<std::string> engine_warnungen;
    w_.lesen = [](const fs::path&, const std::string&, bool marken) {
        EXPECT_TRUE(marken);
        kz::Dokument d;
        d.aus_erkennung = true;
        return d;
    };
    bool angeglichen = false;
    w_.erkennungsgroessen_angleichen = [&](kz::Dokument&, kz::Dokument&) { angeglichen = true; };
    w_.gliederungsmarken_angleichen = [](kz::Dokument&, kz::Dokument&) { return 4; };
    w_.vergleichen = [&](const kz::Dokument&, const kz::Dokument&, const kz::Vergleichsoptionen& o,
                         const std::vector<std::string>& warnings, bool struktur) {
        EXPECT_FALSE(struktur);
        gesehen = o;
        engine_warnungen = warnings;
        kz::Befund b;
        b.identisch = true;
        b.similarity = 100.0;
        return ergebnis(b);
    };
    w_.docx_pruefen = [](const fs::path&) { return std::vector<std::string>{"leere Zelle", "Reihenfolge"}; };
    int aufruf = 0;
    w_.word_nachspeichern = [&](const fs::path&) {
        return ++aufruf == 1 ? std::pair{true, std::string("von Word repariert")} : std::pair{false, std::string()};
    };
    write_file(scratch_ / "alt.pdf", "pdf");
    write_file(scratch_ / "neu.pdf", "pdf");
    ASSERT_EQ(lauf({pfad("alt.pdf"), pfad("neu.pdf"), "-o", pfad("aus"), "--lang", "en", "--nachspeichern",
                    "--ignore-case", "--certificate", pfad("c.json")}),
              0);
    EXPECT_TRUE(angeglichen);
    EXPECT_TRUE(gesehen.ocr_tolerant);
    EXPECT_EQ(gesehen.ocr_lang, "en");
    EXPECT_TRUE(gesehen.ignore_case);
    ASSERT_EQ(engine_warnungen.size(), 1u);
    EXPECT_NE(engine_warnungen[0].find("in 4 Absaetzen angeglichen"), std::string::npos);
    const std::string name = "Semvora alt vs neu.docx";
    const auto z = zeilen();
    EXPECT_EQ(z[2], "WORD-PRUEFUNG " + name + ": leere Zelle");
    EXPECT_EQ(z[3], "WORD-PRUEFUNG " + name + ": Reihenfolge");
    EXPECT_EQ(z[4], "Word-Nachspeicherung: " + name);
    EXPECT_EQ(z[5], "WORD-BEFUND " + name + ": von Word repariert");
    EXPECT_EQ(z[8], "Ergebnis: Die Dokumente sind auf Textebene ident.");
    EXPECT_EQ(z[9].rfind("Vergleichsnachweis: ", 0), 0u);
    const auto settings = quarvel::nachweisdatei_lesen(pfad("c.json"))["claim"]["settings"];
    EXPECT_EQ(settings["ocr_tolerant"], true);
    EXPECT_EQ(settings["ignore_case"], true);

    ASSERT_EQ(lauf({pfad("alt.pdf"), pfad("neu.pdf"), "-o", pfad("aus"), "--nachspeichern"}), 0);
    EXPECT_NE(out_.str().find("Word-Nachspeicherung unterblieben (ohne Angabe): Semvora alt vs neu (2).docx\n"),
              std::string::npos);
}
