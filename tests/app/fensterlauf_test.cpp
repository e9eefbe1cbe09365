// The window's road of a run: two PDFs with the Word output are rebuilt as Word files and take the
// native Word build (the written DOCX passes the validator, and LibreOffice accepting all its
// changes reads the revised PDF's words, rejecting them the original's); when they cannot be
// rebuilt, the PDFs are compared as they are; the progress values the window shows.
#include "quarvel/app/fensterlauf.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quarvel/app/lauf.hpp"
#include "quarvel/app/start.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/frame/util.hpp"
#include "quarvel/reports/pdf_analyse.hpp"
#include "tests/reading/docx_paket.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/pdfbau.hpp"
#include "tests/support/scanbau.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
namespace qt = quarvel::testing;

namespace {

struct Zeile {
    int wert;
    std::string text;
};

// A PDF of these lines, one paragraph each.
void pdf_schreiben(const fs::path& ziel, const std::vector<std::string>& zeilen) {
    std::string inhalt;
    double y = 700;
    for (const std::string& z : zeilen) {
        inhalt += qt::textzeile(72, y, z);
        y -= 28;
    }
    qt::write_file(ziel, qt::helvetica_pdf(inhalt));
}

const std::vector<std::string> ALT = {"Der Mieter zahlt monatlich fuenfhundert Euro Miete.",
                                      "Die Kuendigungsfrist betraegt drei Monate zum Quartalsende.",
                                      "Nebenkosten werden jaehrlich abgerechnet."};
const std::vector<std::string> NEU = {"Der Mieter zahlt monatlich sechshundert Euro Miete.",
                                      "Die Kuendigungsfrist betraegt drei Monate zum Quartalsende.",
                                      "Nebenkosten werden jaehrlich abgerechnet und vorab bezahlt."};

std::vector<std::string> woerter(const std::string& text) {
    std::vector<std::string> aus;
    const std::regex wort("\\S+");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), wort); it != std::sregex_iterator(); ++it)
        aus.push_back(it->str());
    return aus;
}

// Takes away every temp folder a run could use: neither the program's temp root nor the system's
// temp folder (TMPDIR) is a folder while it is on; given back at the latest when it ends.
class OhneTempordner {
public:
    explicit OhneTempordner(fs::path datei) : datei_(std::move(datei)) {
        qt::write_file(datei_, "x");
        if (const char* t = std::getenv("TMPDIR")) tmpdir_ = t;
    }
    ~OhneTempordner() { zurueck(); }
    OhneTempordner(const OhneTempordner&) = delete;
    OhneTempordner& operator=(const OhneTempordner&) = delete;
    void an() const {
        quarvel::temp_ordner_festlegen(datei_);
        ::setenv("TMPDIR", datei_.c_str(), 1);
    }
    void zurueck() const {
        quarvel::temp_ordner_festlegen({});
        if (tmpdir_)
            ::setenv("TMPDIR", tmpdir_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    fs::path datei_;
    std::optional<std::string> tmpdir_;
};

class PdfFensterlauf : public ::testing::Test {
protected:
    static void SetUpTestSuite() { quarvel::dienste_anbinden(); }
    qt::ScratchDir scratch_;
    std::vector<Zeile> zeilen_;

    // Called with every line the window would show.
    std::function<void(const Zeile&)> beobachter_;

    quarvel::gui::Fensterausgang fahren(bool word, bool pdf, const std::string& endung = ".pdf") {
        quarvel::gui::Fensterauftrag f;
        f.alt = scratch_ / ("alt" + endung);
        f.neu = scratch_ / ("neu" + endung);
        if (endung == ".pdf") {
            pdf_schreiben(f.alt, ALT);
            pdf_schreiben(f.neu, NEU);
        } else {
            qt::write_file(f.alt, ALT[0] + "\n\n" + ALT[1] + "\n");
            qt::write_file(f.neu, NEU[0] + "\n\n" + NEU[1] + "\n");
        }
        f.word = word;
        f.pdf = pdf;
        f.ordner = scratch_ / "aus";
        f.basis = "Ergebnis";
        fs::create_directories(f.ordner);
        return quarvel::lauf::fensterlauf(
            f,
            [&](int wert, const std::string& text) {
                zeilen_.push_back({wert, text});
                if (beobachter_) beobachter_(zeilen_.back());
            },
            [] { return false; });
    }
    std::vector<int> werte() const {
        std::vector<int> w;
        for (const Zeile& z : zeilen_)
            if (z.wert >= 0) w.push_back(z.wert);
        return w;
    }
    bool hat(const std::string& anfang) const {
        return std::any_of(zeilen_.begin(), zeilen_.end(), [&](const Zeile& z) { return z.text.starts_with(anfang); });
    }
    std::string protokoll() const {
        std::string s;
        for (const Zeile& z : zeilen_) s += std::to_string(z.wert) + " " + z.text + "\n";
        return s;
    }
};

TEST_F(PdfFensterlauf, TwoPdfsTakeTheNativeWordRoadThroughRebuiltWordFiles) {
    const quarvel::gui::Fensterausgang aus = fahren(true, false);
    const fs::path docx = scratch_ / "aus" / "Ergebnis_Änderungsmodus.docx";
    ASSERT_FALSE(aus.ausgaben.empty()) << protokoll();
    EXPECT_EQ(aus.ausgaben.front(), docx);
    EXPECT_EQ(werte().front(), 8) << protokoll();
    EXPECT_TRUE(hat("Hinweis: Beide Dokumente liegen als PDF vor.")) << protokoll();
    EXPECT_TRUE(hat("· Word-Weg entfaellt: ")) << protokoll();
    EXPECT_TRUE(hat("· Weg: PDF nach Word ueber eigene Rekonstruktion (")) << protokoll();
    // The native build is announced at 20, 50, 70; no fidelity notice, no reading of its own.
    const std::vector<int> w = werte();
    for (int erwartet : {20, 50, 70}) EXPECT_NE(std::find(w.begin(), w.end(), erwartet), w.end()) << protokoll();
    for (int nie : {10, 12, 30}) EXPECT_EQ(std::find(w.begin(), w.end(), nie), w.end()) << protokoll();
    EXPECT_TRUE(qt::mit_praefix(quarvel::temp_ordner(), "sv_pdf2docx_").empty());

    EXPECT_TRUE(qt::docx_befunde(docx).empty());
    // Genuine revisions in the rebuilt revised file's package.
    const auto paket = quarvel::zip::Archive::open(docx);
    const std::string koerper = paket.read(*paket.find("word/document.xml"), 1 << 24);
    EXPECT_NE(koerper.find("<w:ins "), std::string::npos);
    EXPECT_NE(koerper.find("<w:del "), std::string::npos);
    if (!qt::have_program("soffice") || !qt::have_program("pdftotext")) GTEST_SKIP() << "LibreOffice or poppler missing";
    const auto lauf = qt::run_command("/usr/bin/python3 " +
                                      qt::shell_quote((qt::source_dir() / "tools" / "docx_roundtrip.py").string()) + " " +
                                      qt::shell_quote(docx.string()) + " 2>/dev/null");
    ASSERT_EQ(lauf.exit_code, 0) << lauf.output;
    const nlohmann::json texte = nlohmann::json::parse(lauf.output);
    const nlohmann::json& fassungen = texte.begin().value();
    std::string angenommen, abgelehnt;
    for (const auto& a : fassungen.at("accept")) angenommen += a.get<std::string>() + "\n";
    for (const auto& a : fassungen.at("reject")) abgelehnt += a.get<std::string>() + "\n";
    EXPECT_EQ(woerter(angenommen), woerter(qt::pdf_text(scratch_ / "neu.pdf")));
    EXPECT_EQ(woerter(abgelehnt), woerter(qt::pdf_text(scratch_ / "alt.pdf")));
}

TEST_F(PdfFensterlauf, PdfsThatCannotBeRebuiltAreComparedAsTheyAre) {
    // No work folder can be made: the temp root is a file.
    qt::write_file(scratch_ / "kein_ordner", "x");
    quarvel::temp_ordner_festlegen(scratch_ / "kein_ordner");
    const quarvel::gui::Fensterausgang aus = fahren(true, false);
    quarvel::temp_ordner_festlegen({});
    ASSERT_EQ(aus.ausgaben.size(), 1u) << protokoll();
    EXPECT_TRUE(qt::docx_befunde(aus.ausgaben.front()).empty());
    EXPECT_FALSE(hat("· Weg: PDF nach Word")) << protokoll();
    const std::vector<int> w = werte();
    for (int erwartet : {8, 12, 10, 30, 50, 70}) EXPECT_NE(std::find(w.begin(), w.end(), erwartet), w.end()) << protokoll();
    EXPECT_EQ(std::find(w.begin(), w.end(), 20), w.end()) << protokoll();
}

// Two scans with the text comparison chosen, whose rebuilding fails (no work folder while they are
// converted): the flat generated Word file is printed as their PDF; where that fails too, the note
// names why and the redline PDF follows.
TEST_F(PdfFensterlauf, TwoScansNotRebuiltGetTheirPdfPrintedFromTheFlatWordFile) {
    qt::scan_pdf(scratch_ / "alt.pdf", {qt::Scanseite{{"Der Mieter zahlt monatlich fuenfhundert Euro."}}}, 200, 14);
    qt::scan_pdf(scratch_ / "neu.pdf", {qt::Scanseite{{"Der Mieter zahlt monatlich sechshundert Euro."}}}, 200, 14);
    qt::write_file(scratch_ / "kein_ordner", "x");
    const auto lauf = [&](const std::string& basis, bool drucken_moeglich) {
        zeilen_.clear();
        quarvel::gui::Fensterauftrag f;
        f.alt = scratch_ / "alt.pdf";
        f.neu = scratch_ / "neu.pdf";
        f.pdf = true;
        f.grafik = "redline";
        f.ordner = scratch_.path();
        f.basis = basis;
        return quarvel::lauf::fensterlauf(
            f,
            [&](int wert, const std::string& text) {
                zeilen_.push_back({wert, text});
                if (wert == 8) quarvel::temp_ordner_festlegen(scratch_ / "kein_ordner");
                if (wert == 10 && drucken_moeglich) quarvel::temp_ordner_festlegen({});
            },
            [] { return false; });
    };
    // Recognition is tried once per process: the printed road goes first, with it at hand.
    if (qt::have_program("soffice")) {
        const quarvel::gui::Fensterausgang aus = lauf("Ergebnis", true);
        ASSERT_EQ(aus.ausgaben.size(), 1u) << protokoll();
        const std::vector<int> w = werte();
        const std::array<int, 2> druck{85, 88};
        EXPECT_NE(std::search(w.begin(), w.end(), druck.begin(), druck.end()), w.end()) << protokoll();
        EXPECT_TRUE(hat("· Scan-Weg: Track-Changes-PDF gedruckt (")) << protokoll();
        const std::string text = qt::pdf_text(aus.ausgaben.front());
        EXPECT_NE(text.find("fuenfhundert"), std::string::npos) << text << protokoll();
        EXPECT_NE(text.find("sechshundert"), std::string::npos) << text;
        EXPECT_TRUE(qt::mit_praefix(quarvel::temp_ordner(), "sv_scanpdf_").empty());
    }
    const quarvel::gui::Fensterausgang ohne = lauf("Ohne", false);
    quarvel::temp_ordner_festlegen({});
    ASSERT_EQ(ohne.ausgaben.size(), 1u) << protokoll();
    // Both read through recognition: said before the comparison.
    const auto ocr = std::find_if(zeilen_.begin(), zeilen_.end(), [](const Zeile& z) {
        return z.text.starts_with("Hinweis: Beide Dokumente wurden vollständig oder überwiegend durch Texterkennung");
    });
    ASSERT_NE(ocr, zeilen_.end()) << protokoll();
    EXPECT_EQ(ocr->wert, 35);
    EXPECT_TRUE(std::any_of(ocr, zeilen_.end(), [](const Zeile& z) { return z.wert == 50; })) << protokoll();
    // The print's failure is named after its step, and the redline PDF follows.
    const auto druck = std::find_if(zeilen_.begin(), zeilen_.end(), [](const Zeile& z) { return z.wert == 88; });
    ASSERT_NE(druck, zeilen_.end()) << protokoll();
    EXPECT_TRUE(std::any_of(druck, zeilen_.end(), [](const Zeile& z) { return z.wert == -1 && z.text.starts_with("Hinweis: "); }))
        << protokoll();
    EXPECT_FALSE(hat("· Scan-Weg")) << protokoll();
}

TEST_F(PdfFensterlauf, AFolderLostWhileWritingSendsTheOutputToTheFallbackFolder) {
    const fs::path aus_ordner = scratch_ / "aus";
    // The folder is there when the run starts and gone (a file in its place) when the Word file
    // is written.
    beobachter_ = [&](const Zeile& z) {
        if (z.wert != 70) return;
        fs::remove_all(aus_ordner);
        qt::write_file(aus_ordner, "kein Ordner");
    };
    const quarvel::gui::Fensterausgang aus = fahren(true, false, ".txt");
    ASSERT_EQ(aus.ausgaben.size(), 1u) << protokoll();
    const fs::path ersatz = quarvel::fallback_dir();
    EXPECT_EQ(aus.ausgaben.front(), ersatz / "Ergebnis_Änderungsmodus.docx");
    EXPECT_TRUE(qt::docx_befunde(aus.ausgaben.front()).empty());
    const auto z = std::find_if(zeilen_.begin(), zeilen_.end(), [](const Zeile& x) { return x.wert == 92; });
    ASSERT_NE(z, zeilen_.end()) << protokoll();
    EXPECT_NE(z->text.find(ersatz.string()), std::string::npos) << z->text;
    fs::remove(aus.ausgaben.front());
}

// The window's lines of a run of two Word files with the Word output, the run record changed
// as the test asks.
class DocxFensterlauf : public PdfFensterlauf {
protected:
    quarvel::gui::Fensterausgang docx_lauf(const std::function<void(quarvel::lauf::Auftrag&)>& anpassen,
                                           const std::string& endung_alt = ".docx",
                                           const std::function<bool()>& abgebrochen = [] { return false; },
                                           const std::function<void(quarvel::gui::Fensterauftrag&)>& vorher = {}) {
        quarvel::gui::Fensterauftrag f;
        f.alt = scratch_ / ("alt" + endung_alt);
        f.neu = scratch_ / "neu.docx";
        qt::docx_schreiben(f.alt, {.body = qt::absatz(ALT[0]) + qt::absatz(ALT[1])});
        qt::docx_schreiben(f.neu, {.body = qt::absatz(NEU[0]) + qt::absatz(ALT[1])});
        f.word = true;
        f.ordner = scratch_ / "aus";
        f.basis = "Ergebnis";
        fs::create_directories(f.ordner);
        if (vorher) vorher(f);
        return quarvel::lauf::fensterlauf_angepasst(
            f,
            [&](int wert, const std::string& text) {
                zeilen_.push_back({wert, text});
                if (beobachter_) beobachter_(zeilen_.back());
            },
            abgebrochen, anpassen);
    }
    // The lines that move the progress bar.
    std::string fortschritt() const {
        std::string s;
        for (const Zeile& z : zeilen_)
            if (z.wert >= 0) s += std::to_string(z.wert) + " " + z.text + "\n";
        return s;
    }
};

// A native build that fails: the notice alone at 15, then the reading road, whose warnings before
// the comparison begin with the notice and the failure's reason; the Word file is still written.
TEST_F(DocxFensterlauf, AFailedNativeBuildIsNotedAndLeadsTheWarningsWithItsReason) {
    const quarvel::gui::Fensterausgang aus =
        docx_lauf([](quarvel::lauf::Auftrag& a) { a.vor_nativem_bau = [] { throw quarvel::Error("Paket defekt"); }; });
    const std::string notiz =
        "Hinweis: Der originalgetreue Word-Vergleich konnte nicht erstellt werden. Der Vergleich wird als vereinfachte "
        "Textfassung fortgefuehrt; Fett-, Farb- und Hervorhebungsformatierungen bleiben dabei moeglicherweise nicht "
        "vollstaendig erhalten.";
    EXPECT_EQ(fortschritt(),
              "20 Vergleichsdokument wird eingelesen ...\n"
              "50 Dokumente werden verglichen ...\n"
              "70 Word-Dokument mit nachverfolgten Änderungen wird erstellt ...\n"
              "15 " + notiz + "\n"
              "10 Ursprungsdokument wird eingelesen ...\n"
              "30 Vergleichsdokument wird eingelesen ...\n"
              "35 " + notiz + " (Paket defekt)\n"
              "50 Dokumente werden verglichen ...\n"
              "70 Word-Dokument mit nachverfolgten Änderungen wird erstellt ...\n")
        << protokoll();
    ASSERT_EQ(aus.ausgaben.size(), 1u) << protokoll();
    EXPECT_EQ(aus.ausgaben.front(), scratch_ / "aus" / "Ergebnis_Änderungsmodus.docx");
    EXPECT_TRUE(qt::docx_befunde(aus.ausgaben.front()).empty());
}

// After a failed native build the PDF is still tried by a native build of its own (88 with the
// print's line); only when that fails too does 88 bring the notice, and the simple redline follows.
TEST_F(DocxFensterlauf, AFailedNativeBuildTriesTheNativePrintOnceMoreBeforeTheNotice) {
    const quarvel::gui::Fensterausgang aus = docx_lauf(
        [](quarvel::lauf::Auftrag& a) { a.vor_nativem_bau = [] { throw quarvel::Error("Paket defekt"); }; }, ".docx",
        [] { return false; }, [](quarvel::gui::Fensterauftrag& f) { f.pdf = true; });
    const std::string f = fortschritt();
    const std::string ende =
        "85 Vergleichs-PDF wird erstellt ...\n"
        "88 PDF wird gedruckt, dies kann bei langen Dokumenten etwas dauern ...\n"
        "88 Hinweis: Der originalgetreue Word-Vergleich konnte nicht erstellt werden.";
    EXPECT_NE(f.find(ende), std::string::npos) << protokoll();
    EXPECT_EQ(f.find("88 Hinweis", f.find(ende) + ende.size()), std::string::npos) << protokoll();
    ASSERT_EQ(aus.ausgaben.size(), 2u) << protokoll();
    EXPECT_EQ(aus.ausgaben.back().extension(), ".pdf");
    EXPECT_TRUE(qt::mit_praefix(quarvel::temp_ordner(), "semvora_flat_").empty());
}

// The Word output built natively and its print template gone by the print: the PDF is printed
// from a native build of its own (88 with that print's line, no notice). When that build fails
// too, the notice follows at 88 and the text PDF reads and compares once more for itself; the run
// keeps the native build's result.
TEST_F(DocxFensterlauf, ATemplateGoneByThePrintIsBuiltAnewElseTheTextPdfComparesOnceMore) {
    const fs::path tmp = scratch_ / "tmp";
    fs::create_directories(tmp);
    quarvel::temp_ordner_festlegen(tmp);
    beobachter_ = [&](const Zeile& z) {
        if (z.wert != 85) return;
        for (const fs::path& p : qt::mit_praefix(tmp, "semvora_flat_")) fs::remove_all(p);
    };
    for (const bool bau_scheitert : {false, true}) {
        // The print of the own build needs LibreOffice.
        if (!bau_scheitert && !qt::have_program("soffice")) continue;
        zeilen_.clear();
        int baue = 0;
        const quarvel::gui::Fensterausgang aus = docx_lauf(
            [&](quarvel::lauf::Auftrag& a) {
                a.vor_nativem_bau = [&] {
                    if (++baue == 2 && bau_scheitert) throw quarvel::Error("Vorlage defekt");
                };
            },
            ".docx", [] { return false; }, [](quarvel::gui::Fensterauftrag& f) { f.pdf = true; });
        EXPECT_EQ(baue, 2) << protokoll();
        EXPECT_TRUE(hat("· Nativer Vergleich und Word-Ausgabe (Aenderungsmodus) (")) << protokoll();
        const auto hinweis = std::find_if(zeilen_.begin(), zeilen_.end(), [](const Zeile& z) {
            return z.wert == 88 && z.text.starts_with("Hinweis: Der originalgetreue Word-Vergleich");
        });
        EXPECT_EQ(hinweis != zeilen_.end(), bau_scheitert) << protokoll();
        EXPECT_EQ(hat("· Nativer Vergleich und Vergleichs-PDF gedruckt ("), !bau_scheitert) << protokoll();
        EXPECT_EQ(std::any_of(hinweis, zeilen_.end(), [](const Zeile& z) {
                      return z.wert == -1 && z.text.starts_with("· Extraktion und Textvergleich (Rueckfallweg) (");
                  }),
                  bau_scheitert)
            << protokoll();
        ASSERT_EQ(aus.ausgaben.size(), 2u) << protokoll();
        EXPECT_EQ(aus.ausgaben.back().extension(), ".pdf");
        EXPECT_TRUE(qt::mit_praefix(tmp, "semvora_flat_").empty());
        if (!qt::have_program("pdftotext")) continue;
        const std::string text = qt::pdf_text(aus.ausgaben.back());
        for (const char* wort : {"fuenfhundert", "sechshundert"}) EXPECT_NE(text.find(wort), std::string::npos) << text;
    }
    quarvel::temp_ordner_festlegen({});
}

// No folder for the print template can be made beside the Word output's native build: the build
// goes on without the template (no notice, the Word file native), and the print tries a native
// build of its own (made to fail here, so that no print is needed: the notice at 88 follows).
TEST_F(DocxFensterlauf, NoTemplateFolderLeavesTheNativeBuildWithoutTheTemplate) {
    // No temp folder from the announcement of the native build until the build itself starts.
    const OhneTempordner ohne(scratch_ / "kein_ordner");
    beobachter_ = [&](const Zeile& z) {
        if (z.wert == 70) ohne.an();
    };
    int baue = 0;
    const quarvel::gui::Fensterausgang aus = docx_lauf(
        [&](quarvel::lauf::Auftrag& a) {
            a.vor_nativem_bau = [&] {
                beobachter_ = {};
                ohne.zurueck();
                if (++baue == 2) throw quarvel::Error("kein Druck");
            };
        },
        ".docx", [] { return false; }, [](quarvel::gui::Fensterauftrag& f) { f.pdf = true; });
    EXPECT_EQ(baue, 2) << protokoll();
    EXPECT_EQ(fortschritt(),
              "20 Vergleichsdokument wird eingelesen ...\n"
              "50 Dokumente werden verglichen ...\n"
              "70 Word-Dokument mit nachverfolgten Änderungen wird erstellt ...\n"
              "85 Vergleichs-PDF wird erstellt ...\n"
              "88 PDF wird gedruckt, dies kann bei langen Dokumenten etwas dauern ...\n"
              "88 Hinweis: Der originalgetreue Word-Vergleich konnte nicht erstellt werden. Der Vergleich wird als "
              "vereinfachte Textfassung fortgefuehrt; Fett-, Farb- und Hervorhebungsformatierungen bleiben dabei "
              "moeglicherweise nicht vollstaendig erhalten.\n")
        << protokoll();
    EXPECT_TRUE(hat("· Nativer Vergleich und Word-Ausgabe (Aenderungsmodus) (")) << protokoll();
    ASSERT_EQ(aus.ausgaben.size(), 2u) << protokoll();
    EXPECT_TRUE(qt::docx_befunde(aus.ausgaben.front()).empty());
}

// Two Word files with the PDF alone: the result comes from reading + engine (10, 30, 50; no native
// build announced), and the PDF is printed from a native build of its own (85, 88).
TEST_F(DocxFensterlauf, APdfOnlyRunComparesByReadingAndPrintsThroughANativeBuildOfItsOwn) {
    if (!qt::have_program("soffice") || !qt::have_program("pdftotext")) GTEST_SKIP() << "LibreOffice or poppler missing";
    const quarvel::gui::Fensterausgang aus = docx_lauf({}, ".docx", [] { return false; }, [](quarvel::gui::Fensterauftrag& f) {
        f.word = false;
        f.pdf = true;
    });
    EXPECT_EQ(fortschritt(),
              "10 Ursprungsdokument wird eingelesen ...\n"
              "30 Vergleichsdokument wird eingelesen ...\n"
              "50 Dokumente werden verglichen ...\n"
              "85 Vergleichs-PDF wird erstellt ...\n"
              "88 PDF wird gedruckt, dies kann bei langen Dokumenten etwas dauern ...\n")
        << protokoll();
    EXPECT_TRUE(hat("· Nativer Vergleich und Vergleichs-PDF gedruckt (")) << protokoll();
    ASSERT_EQ(aus.ausgaben.size(), 1u) << protokoll();
    const std::string text = qt::pdf_text(aus.ausgaben.front());
    for (const char* wort : {"fuenfhundert", "sechshundert"}) EXPECT_NE(text.find(wort), std::string::npos) << text;
    EXPECT_TRUE(qt::mit_praefix(quarvel::temp_ordner(), "semvora_flat_").empty());
}

// A Word working copy made of an RTF original is announced at 5 before it is made (the run is
// stopped right there, so nothing is converted).
TEST_F(DocxFensterlauf, AnOldFormatOriginalIsAnnouncedAt5) {
    EXPECT_THROW(docx_lauf({}, ".rtf", [] { return true; }), quarvel::engine::CompareAbgebrochen);
    EXPECT_EQ(fortschritt(), "5 Ursprungsdokument wird eingelesen ...\n") << protokoll();
}

// The original text of a Word file with tracked changes asked for, and no rejected copy can be
// made (neither the temp root nor the system's temp folder is a folder until the fidelity note):
// the reader rejects the changes itself, so the original equals the other file and nothing
// changed; the native build, which would compare the revised text, is not taken.
TEST_F(DocxFensterlauf, WithoutARejectedCopyTheReaderRejectsTheChanges) {
    const OhneTempordner ohne(scratch_ / "kein_ordner");
    beobachter_ = [&](const Zeile& z) {
        if (z.wert == 12) ohne.zurueck();
    };
    const quarvel::gui::Fensterausgang aus = docx_lauf({}, ".docx", [] { return false; }, [&](auto& f) {
        qt::docx_schreiben(f.alt, {.body = qt::absatz("Der Mieter zahlt 500 Euro.")});
        qt::docx_schreiben(f.neu, {.body = "<w:p><w:r><w:t xml:space=\"preserve\">Der Mieter zahlt </w:t></w:r>"
                                           "<w:del w:id=\"1\" w:author=\"A\"><w:r><w:delText>500</w:delText></w:r></w:del>"
                                           "<w:ins w:id=\"2\" w:author=\"A\"><w:r><w:t>650</w:t></w:r></w:ins>"
                                           "<w:r><w:t xml:space=\"preserve\"> Euro.</w:t></w:r></w:p>"});
        f.aenderungen_verwerfen = true;
        ohne.an();
    });
    ohne.zurueck();
    const auto* ergebnis = std::get_if<quarvel::engine::CompareResult>(&aus.ergebnis);
    ASSERT_NE(ergebnis, nullptr) << protokoll();
    EXPECT_TRUE(ergebnis->identical()) << protokoll();
    const std::vector<int> w = werte();
    for (int erwartet : {12, 10, 30, 50, 70}) EXPECT_NE(std::find(w.begin(), w.end(), erwartet), w.end()) << protokoll();
    EXPECT_EQ(std::find(w.begin(), w.end(), 20), w.end()) << protokoll();
    ASSERT_EQ(aus.ausgaben.size(), 1u) << protokoll();
}

// The fidelity notice speaks of the Word output: a text pair with the PDF only does not get it.
TEST_F(PdfFensterlauf, TheFidelityNoticeComesWithTheWordOutputOnly) {
    fahren(false, true, ".txt");
    const std::vector<int> w = werte();
    EXPECT_EQ(std::find(w.begin(), w.end(), 12), w.end()) << protokoll();
    EXPECT_NE(std::find(w.begin(), w.end(), 85), w.end()) << protokoll();
}

// The support lines of the road taken: the native Word output, the PDF mode the user chose, and a
// revised PDF underlaid by a page picture whose text layer is too dense for the annotated PDF.
// Each case shows its own line and none of the others.
TEST_F(PdfFensterlauf, SupportLinesNameTheRoadTaken) {
    const std::vector<std::string> alle = {"· Nativer Vergleich und Word-Ausgabe (Aenderungsmodus) (",
                                           "· Textvergleich ausdruecklich gewaehlt (",
                                           "· Kommentierte Originalfassung ausdruecklich gewaehlt (",
                                           "· Bildunterlegung erkannt, Textebene jedoch dicht ("};
    struct Fall {
        std::string endung;
        std::string grafik;
        bool word;
        std::optional<std::size_t> zeile;
    };
    const std::vector<Fall> faelle = {
        {".docx", "auto", true, 0}, {".txt", "redline", false, 1}, {".pdf", "annotated", false, 2},
        {".bild.pdf", "auto", false, 3}, {".txt", "annotated", false, std::nullopt},
    };
    // Dense text over a page-sized picture.
    const auto bild_pdf = [](const fs::path& ziel, const std::vector<std::string>& zeilen) {
        std::string inhalt = "q 612 0 0 792 0 0 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x80\x80\x80\x80 EI Q\n";
        for (int wdh = 0; wdh < 12; ++wdh)
            for (std::size_t i = 0; i < zeilen.size(); ++i)
                inhalt += qt::textzeile(72, 740 - 18.0 * static_cast<double>(wdh * zeilen.size() + i), zeilen[i]);
        qt::write_file(ziel, qt::helvetica_pdf(inhalt));
    };
    int n = 0;
    for (const Fall& fall : faelle) {
        zeilen_.clear();
        const fs::path ordner = scratch_ / std::to_string(n++);
        fs::create_directories(ordner);
        quarvel::gui::Fensterauftrag f;
        f.alt = ordner / ("alt" + fall.endung);
        f.neu = ordner / ("neu" + fall.endung);
        if (fall.endung == ".docx") {
            qt::docx_schreiben(f.alt, {.body = qt::absatz(ALT[0])});
            qt::docx_schreiben(f.neu, {.body = qt::absatz(NEU[0])});
        } else if (fall.endung == ".pdf") {
            pdf_schreiben(f.alt, ALT);
            pdf_schreiben(f.neu, NEU);
        } else if (fall.endung == ".bild.pdf") {
            bild_pdf(f.alt, ALT);
            bild_pdf(f.neu, NEU);
        } else {
            qt::write_file(f.alt, ALT[0] + "\n");
            qt::write_file(f.neu, NEU[0] + "\n");
        }
        f.word = fall.word;
        f.pdf = !fall.word;
        f.grafik = fall.grafik;
        f.ordner = ordner;
        f.basis = "Ergebnis";
        // Two PDFs stay PDFs here, so that no native print is tried.
        quarvel::lauf::fensterlauf_angepasst(
            f, [&](int wert, const std::string& text) { zeilen_.push_back({wert, text}); }, [] { return false; },
            [](quarvel::lauf::Auftrag& a) { a.pdf_nach_word = false; });
        for (std::size_t i = 0; i < alle.size(); ++i)
            EXPECT_EQ(hat(alle[i]), fall.zeile == i) << fall.endung << " " << fall.grafik << "\n" << protokoll();
        if (fall.zeile == 3) {
            const quarvel::reports::PdfAnalyse analyse = quarvel::reports::_analyze_new_pdf(f.neu);
            EXPECT_TRUE(hat(alle[3] + std::to_string(std::lround(analyse.avg_chars)) + " Zeichen je Seite): "
                            "Rekonstruktion gewaehlt ("))
                << protokoll();
        }
    }
}

// Two PDFs that prefer the annotated PDF (chosen, or a picture-underlaid, graphics-heavy revised
// PDF with a text layer in automatic mode) never try the print, though they were rebuilt as Word
// files for it.
TEST_F(PdfFensterlauf, APreferredAnnotatedPdfSkipsThePrint) {
    // A page-sized picture, 40 strokes and the lines twice over.
    const auto grafik_pdf = [](const fs::path& ziel, const std::vector<std::string>& zeilen) {
        std::string inhalt = "q 612 0 0 792 0 0 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x80\x80\x80\x80 EI Q\n";
        for (int i = 0; i < 40; ++i) inhalt += std::to_string(50 + i) + " 100 m " + std::to_string(50 + i) + " 200 l S\n";
        double y = 700;
        for (int wdh = 0; wdh < 2; ++wdh)
            for (const std::string& z : zeilen) {
                inhalt += qt::textzeile(72, y, z);
                y -= 28;
            }
        qt::write_file(ziel, qt::helvetica_pdf(inhalt));
    };
    for (const std::string grafik : {"annotated", "auto"}) {
        zeilen_.clear();
        const fs::path ordner = scratch_ / grafik;
        fs::create_directories(ordner);
        quarvel::gui::Fensterauftrag f;
        f.alt = ordner / "alt.pdf";
        f.neu = ordner / "neu.pdf";
        if (grafik == "auto") {
            grafik_pdf(f.alt, ALT);
            grafik_pdf(f.neu, NEU);
            const quarvel::reports::PdfAnalyse analyse = quarvel::reports::_analyze_new_pdf(f.neu);
            ASSERT_TRUE(analyse.image_underlaid && analyse.graphics_heavy && analyse.has_text_layer);
        } else {
            pdf_schreiben(f.alt, ALT);
            pdf_schreiben(f.neu, NEU);
        }
        f.pdf = true;
        f.grafik = grafik;
        f.ordner = ordner;
        f.basis = "Ergebnis";
        const quarvel::gui::Fensterausgang aus = quarvel::lauf::fensterlauf(
            f, [&](int wert, const std::string& text) { zeilen_.push_back({wert, text}); }, [] { return false; });
        EXPECT_TRUE(hat("· Weg: PDF nach Word ueber ")) << grafik << "\n" << protokoll();
        const std::vector<int> w = werte();
        EXPECT_NE(std::find(w.begin(), w.end(), 85), w.end()) << grafik << "\n" << protokoll();
        EXPECT_EQ(std::find(w.begin(), w.end(), 88), w.end()) << grafik << "\n" << protokoll();
        ASSERT_EQ(aus.ausgaben.size(), 1u) << protokoll();
        EXPECT_EQ(aus.ausgaben.front().extension(), ".pdf");
    }
}

// An annotated PDF that cannot be made (the revised PDF damaged after the comparison): the redline
// PDF follows, and the notice with the failure's own text is among its result's warnings, so
// that the redline PDF shows it.
TEST_F(PdfFensterlauf, AFailedAnnotatedPdfLeavesItsNoticeInTheResult) {
    quarvel::gui::Fensterauftrag f;
    f.alt = scratch_ / "alt.pdf";
    f.neu = scratch_ / "neu.pdf";
    pdf_schreiben(f.alt, ALT);
    pdf_schreiben(f.neu, NEU);
    f.pdf = true;
    f.grafik = "annotated";
    f.ordner = scratch_.path();
    f.basis = "Ergebnis";
    const quarvel::gui::Fensterausgang aus = quarvel::lauf::fensterlauf_angepasst(
        f,
        [&](int wert, const std::string& text) {
            zeilen_.push_back({wert, text});
            if (wert == 85) qt::write_file(f.neu, "kein PDF");
        },
        [] { return false; }, [](quarvel::lauf::Auftrag& a) { a.pdf_nach_word = false; });
    ASSERT_EQ(aus.ausgaben.size(), 1u) << protokoll();
    const auto* ergebnis = std::get_if<quarvel::engine::CompareResult>(&aus.ergebnis);
    ASSERT_NE(ergebnis, nullptr);
    const std::string anfang = "Die kommentierte PDF-Ausgabe mit Anmerkungen an Ort und Stelle konnte nicht erzeugt werden (";
    const auto notiz = std::find_if(ergebnis->warnings.begin(), ergebnis->warnings.end(),
                                    [&](const std::string& w) { return w.starts_with(anfang); });
    ASSERT_NE(notiz, ergebnis->warnings.end()) << protokoll();
    // The failure's text, not its kind.
    EXPECT_FALSE(notiz->substr(anfang.size()).starts_with("Error(")) << *notiz;
    // The redline PDF written instead says why.
    if (qt::have_program("pdftotext")) {
        EXPECT_NE(qt::pdf_text(aus.ausgaben.front()).find("Die kommentierte PDF-Ausgabe"), std::string::npos);
    }
}

}  // namespace
