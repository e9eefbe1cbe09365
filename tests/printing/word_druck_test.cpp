// Printing and the Word roads: off Windows every Word road answers false with its reason and the
// print goes to the real LibreOffice, whose PDF carries the Word bookmarks as named destinations
// (read back with qpdf). The Windows roads run over a stand-in Word that answers as scripted.
#include "quarvel/printing/druckkette.hpp"
#include "quarvel/printing/word_druck.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "quarvel/reading/umwandlung.hpp"
#include "tests/reading/docx_paket.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

using namespace quarvel;
using namespace quarvel::printing;
namespace fs = std::filesystem;
namespace qt = quarvel::testing;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// Ends inside the open Application element; paket appends the program name and the closing tags.
const std::string APP_KOPF = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Properties "
                             "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
                             "<Application>";

// A package whose application entry names the given program (none: no application entry).
void paket(const fs::path& p, const std::optional<std::string>& anwendung, const std::string& text = "x") {
    // text lets a test change the package bytes while the application entry stays the same, which
    // is how a rewrite by Word is told from an untouched file.
    std::vector<std::pair<std::string, std::string>> e = {{"word/document.xml", "<w:document>" + text + "</w:document>"}};
    if (anwendung) e.push_back({"docProps/app.xml", APP_KOPF + *anwendung + "</Application></Properties>"});
    qt::echtes_zip(p, e);
}

struct Auftrag {
    std::string art;
    fs::path quelle, ziel;
    double sekunden;
};

// A Word that answers each job with the next scripted body; no script left: no answer.
class StandInWord {
public:
    bool windows = true;
    // Used from the front, one entry per job. An entry must hold a callable, since calling an
    // empty std::function throws; a missing answer is scripted by leaving the queue empty or by a
    // body that returns a default Auftragsantwort.
    std::deque<std::function<Auftragsantwort(const Auftrag&)>> antworten;
    std::vector<Auftrag> auftraege;
    std::vector<std::chrono::milliseconds> pausen;
    std::vector<std::string> lo_ziele;
    std::function<bool(const fs::path& quelle, const fs::path& outdir)> libreoffice = [](const fs::path&, const fs::path&) {
        return false;
    };
    // Why LibreOffice gave no file, when it gave none.
    quarvel::reading::Officefehler lo_fehler = quarvel::reading::Officefehler::misslungen;

    // The callbacks capture this, so the StandInWord must outlive the Wordzugang and stay in
    // place. Each call builds a new access over the same queue and records, which is why scripts
    // and counts carry on across several calls in one test.
    Wordzugang zugang() {
        Wordzugang z;
        z.unter_windows = [this] { return windows; };
        z.auftrag = [this](std::string_view art, const fs::path& quelle, const fs::path& ziel, double sekunden) {
            // Recorded before the queue is looked at, so jobs that get no answer are counted too.
            auftraege.push_back({std::string(art), quelle, ziel, sekunden});
            if (antworten.empty()) return Auftragsantwort{};
            auto antwort = std::move(antworten.front());
            antworten.pop_front();
            return antwort(auftraege.back());
        };
        z.libreoffice = [this](const fs::path& quelle, std::string_view ziel, const fs::path& outdir) {
            lo_ziele.emplace_back(ziel);
            // Success hands back outdir without checking it; the PDF exists only if the test's
            // libreoffice body wrote one.
            if (!libreoffice(quelle, outdir)) return quarvel::reading::Officeergebnis{std::nullopt, lo_fehler};
            return quarvel::reading::Officeergebnis{outdir, quarvel::reading::Officefehler::keiner};
        };
        // Only noted, not slept, so the retry tests run without delay.
        z.warten = [this](std::chrono::milliseconds d) { pausen.push_back(d); };
        return z;
    }
};

// Scripts an answered job: tun runs first, as Word writes its file before it reports, then
// ergebnis goes back. Both are captured by copy because the body stays in the queue after this
// call has returned. A braced argument such as {{"ok", true}} becomes a JSON object, since each
// inner pair starts with a string.
std::function<Auftragsantwort(const Auftrag&)> antwort(Json ergebnis, std::function<void(const Auftrag&)> tun = {}) {
    return [ergebnis, tun](const Auftrag& a) {
        if (tun) tun(a);
        return Auftragsantwort{true, ergebnis};
    };
}

// Members are built in declaration order and destroyed in reverse. scratch_ must therefore come
// first: dir_, log_, temp_ and wurzel_ depend on its path, and the directory has to outlast them.
class WordDruck : public ::testing::Test {
protected:
    qt::ScratchDir scratch_;
    fs::path dir_ = scratch_.path();
    qt::LogOrdner log_{dir_};
    fs::path temp_ = dir_ / "tmp";
    qt::TempWurzel wurzel_{temp_};
    StandInWord word_;
};

}  // namespace

TEST_F(WordDruck, OffWindowsEveryWordRoadAnswersFalseWithoutAJob) {
    EXPECT_FALSE(unter_windows());
    paket(dir_ / "a.docx", "Microsoft Office Word");
    EXPECT_FALSE(word_pdf_to_docx(dir_ / "a.pdf", dir_ / "b.docx"));
    const Nachspeicherung n = word_normalize_docx(dir_ / "a.docx");
    EXPECT_FALSE(n.ok);
    EXPECT_EQ(n.grund, "kein Windows");
    EXPECT_FALSE(word_pdf_reflow_moeglich());
    EXPECT_EQ(word_pdf_reflow_grund(), "kein Windows");

    word_.windows = false;
    Reflowprobe probe;
    EXPECT_FALSE(word_pdf_reflow_moeglich(probe, word_.zugang()));
    EXPECT_FALSE(word_pdf_reflow_moeglich(probe, word_.zugang()));
    EXPECT_EQ(probe.grund, "kein Windows");
    // the print goes straight to LibreOffice, with the filter that keeps the bookmarks
    word_.libreoffice = [](const fs::path&, const fs::path& outdir) {
        qt::write_file(outdir / "a.pdf", "%PDF");
        return true;
    };
    fs::create_directory(dir_ / "aus");
    EXPECT_EQ(docx_to_pdf(dir_ / "a.docx", dir_ / "aus", word_.zugang()), dir_ / "aus" / "a.pdf");
    EXPECT_TRUE(word_.auftraege.empty());
    EXPECT_THAT(word_.lo_ziele, ::testing::Each(std::string(DRUCKFILTER)));
    EXPECT_TRUE(fs::is_empty(temp_));
}

TEST_F(WordDruck, LibreOfficePrintsBookmarksAsNamedDestinations) {
    SEMVORA_REQUIRE_PROGRAM("qpdf");
    if (!reading::find_soffice()) GTEST_SKIP() << "LibreOffice not installed; skipped";
    std::string koerper;
    int id = 0;
    // svaend_1 is a prefix of svaend_10, and svaend_2 of svaend_2q, so cut or merged names would
    // show. The page break after each paragraph puts the next anchor on a new page.
    for (const char* anker : {"svaend_1", "svaend_2", "svaend_2q", "svaend_10"}) {
        const std::string nr = std::to_string(id++);
        koerper += "<w:p><w:bookmarkStart w:id=\"" + nr + "\" w:name=\"" + anker + "\"/><w:r><w:t>Absatz " + anker +
                   "</w:t></w:r><w:bookmarkEnd w:id=\"" + nr + "\"/></w:p><w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
    }
    qt::docx_schreiben(dir_ / "Vorlage ä.docx", {koerper});
    fs::create_directory(dir_ / "aus");
    const auto pdf = docx_to_pdf(dir_ / "Vorlage ä.docx", dir_ / "aus");
    ASSERT_EQ(pdf, dir_ / "aus" / "Vorlage ä.pdf");
    const auto lauf = qt::run_command("qpdf --json=2 --json-key=qpdf " + qt::shell_quote(pdf->string()));
    ASSERT_EQ(lauf.exit_code, 0) << lauf.output;
    // LibreOffice writes the catalog's /Dests dictionary and spells "_" as its code 5F.
    const Json objekte = Json::parse(lauf.output)["qpdf"][1];
    std::vector<std::string> namen;
    std::set<std::string> seiten;
    for (const auto& objekt : objekte) {
        // Stream objects have no "value" entry; the null default lets the next line skip them
        // instead of throwing.
        const Json wert = objekt.value("value", Json());
        if (!wert.is_object() || wert.value("/Type", "") != "/Catalog") continue;
        // /Dests is a reference such as "12 0 R", and the object is listed under "obj:12 0 R".
        const Json dests = objekte.at("obj:" + wert.at("/Dests").get<std::string>()).at("value");
        for (auto it = dests.begin(); it != dests.end(); ++it) {
            namen.push_back(it.key());
            // The first element of a destination array is its page reference, so the set counts
            // distinct pages.
            seiten.insert(it.value().at(0).get<std::string>());
        }
    }
    // The names come in character order, not by number: 5F10 stands before 5F2 because "1" sorts
    // before "2".
    EXPECT_THAT(namen, ::testing::ElementsAre("/svaend5F1", "/svaend5F10", "/svaend5F2", "/svaend5F2q"));
    EXPECT_EQ(seiten.size(), 4u);  // each on its own page
    EXPECT_TRUE(fs::is_empty(temp_));
}

TEST_F(WordDruck, OnWindowsWordPrintsFirstAndLibreOfficeTakesOver) {
    fs::create_directory(dir_ / "aus");
    const fs::path erwartet = dir_ / "aus" / "a.pdf";
    word_.libreoffice = [&](const fs::path&, const fs::path&) {
        qt::write_file(erwartet, "%PDF von LibreOffice");
        return true;
    };
    // Word printed where it says
    word_.antworten.push_back(antwort({{"ok", true}, {"ziel", (dir_ / "word.pdf").string()}},
                                      [&](const Auftrag&) { qt::write_file(dir_ / "word.pdf", "%PDF"); }));
    // The path returned is the one Word reports in "ziel", although the job had asked for
    // aus/a.pdf.
    EXPECT_EQ(docx_to_pdf(dir_ / "a.docx", dir_ / "aus", word_.zugang()), dir_ / "word.pdf");
    ASSERT_EQ(word_.auftraege.size(), 1u);
    EXPECT_EQ(word_.auftraege[0].art, "docx_zu_pdf");
    EXPECT_EQ(word_.auftraege[0].ziel, erwartet);
    EXPECT_EQ(word_.auftraege[0].sekunden, 600.0);
    EXPECT_TRUE(word_.lo_ziele.empty());
    // Word reports a PDF it did not write, fails, or does not answer: LibreOffice in the same call
    word_.antworten.push_back(antwort({{"ok", true}}));
    word_.antworten.push_back(antwort({{"ok", false}, {"fehler", "Druckfehler 42"}}));
    // Two scripts serve three rounds: the first claims success without a file, the second reports
    // an error, and the third finds the queue empty and gets no answer.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(docx_to_pdf(dir_ / "a.docx", dir_ / "aus", word_.zugang()), erwartet);
        // Without this, the PDF of one round would still be there in the next and could pass for
        // Word's output.
        fs::remove(erwartet);
    }
    EXPECT_EQ(word_.lo_ziele.size(), 3u);
    EXPECT_THAT(log_.text(), ::testing::HasSubstr("native_docx._docx_to_pdf (Word) | Druckfehler 42"));
    word_.libreoffice = [](const fs::path&, const fs::path&) { return false; };
    EXPECT_EQ(docx_to_pdf(dir_ / "a.docx", dir_ / "aus", word_.zugang()), std::nullopt);
    // Why there is no PDF is told: a LibreOffice print that ran past its time limit says so.
    word_.lo_fehler = reading::Officefehler::zeitgrenze;
    reading::Officefehler warum = reading::Officefehler::keiner;
    // The optional last argument receives the reason, which DruckNichtVerfuegbar then turns into
    // its message.
    EXPECT_EQ(docx_to_pdf(dir_ / "a.docx", dir_ / "aus", word_.zugang(), &warum), std::nullopt);
    EXPECT_EQ(warum, reading::Officefehler::zeitgrenze);
    EXPECT_STREQ(DruckNichtVerfuegbar(warum).what(),
                 "Der PDF-Druck durch LibreOffice hat seine Zeitgrenze ueberschritten und wurde abgebrochen");
    EXPECT_STREQ(DruckNichtVerfuegbar().what(), "PDF-Druck nicht verfuegbar");

    // the reflow
    word_.antworten.push_back(antwort({{"ok", true}}));
    word_.antworten.push_back(antwort({{"ok", false}}));
    // Again two scripts for three calls: success, failure, no answer. The first returns true
    // although no a.docx was written. None of the scripts supplies a "fehler" text, so the log
    // must carry the fallback "ohne Angabe".
    EXPECT_TRUE(word_pdf_to_docx(dir_ / "a.pdf", dir_ / "a.docx", word_.zugang()));
    EXPECT_FALSE(word_pdf_to_docx(dir_ / "a.pdf", dir_ / "a.docx", word_.zugang()));
    EXPECT_FALSE(word_pdf_to_docx(dir_ / "a.pdf", dir_ / "a.docx", word_.zugang()));
    EXPECT_EQ(word_.auftraege.back().art, "pdf_zu_docx");
    EXPECT_EQ(word_.auftraege.back().sekunden, 300.0);
    EXPECT_THAT(log_.text(), ::testing::HasSubstr("native_docx.word_pdf_to_docx | ohne Angabe"));
}

TEST_F(WordDruck, TheReflowProbeAsksWordOncePerProcess) {
    struct Fall {
        std::function<Auftragsantwort(const Auftrag&)> antwort;  // none: Word does not answer
        bool moeglich;
        std::string grund;
    };
    const auto schreibt = [](const Auftrag& a) {
        // the probe PDF is there while Word works on it
        EXPECT_THAT(qt::read_file(a.quelle), ::testing::StartsWith("%PDF"));
        qt::write_file(a.ziel, "docx");
    };
    const std::vector<Fall> faelle = {
        {antwort({{"ok", true}}, schreibt), true, ""},
        {nullptr, false, "Word antwortete nicht binnen 45 Sekunden; moeglicherweise steht ein Hinweisfenster offen"},
        {antwort({{"ok", false}, {"fehler", "PDF-Reflow aus"}}), false, "PDF-Reflow aus"},
        {antwort(Json::object()), false, "Word lieferte kein Ergebnis"},
        {antwort({{"ok", true}}), false, "Word schrieb keine Datei"},
    };
    // The one script of a case is used up by its first call, so only the job record needs
    // clearing. A second job in the same case would break the count of one.
    for (const Fall& f : faelle) {
        word_.auftraege.clear();
        if (f.antwort) word_.antworten.push_back(f.antwort);
        // The probe keeps the outcome, so each case needs its own; the second call below must
        // answer from it without asking Word again.
        Reflowprobe probe;
        EXPECT_EQ(word_pdf_reflow_moeglich(probe, word_.zugang()), f.moeglich);
        EXPECT_EQ(word_pdf_reflow_moeglich(probe, word_.zugang()), f.moeglich);
        EXPECT_EQ(probe.grund, f.grund);
        ASSERT_EQ(word_.auftraege.size(), 1u);
        EXPECT_EQ(word_.auftraege[0].art, "pdf_zu_docx");
        EXPECT_EQ(word_.auftraege[0].quelle.filename(), "probe.pdf");
        EXPECT_EQ(word_.auftraege[0].ziel.filename(), "probe.docx");
        EXPECT_EQ(word_.auftraege[0].sekunden, 45.0);
        // Neither probe.pdf nor probe.docx may stay behind, whatever the outcome.
        EXPECT_TRUE(fs::is_empty(temp_));
    }
}

TEST_F(WordDruck, TheReSaveIsVerifiedAndRetriedOnlyWhereItHelps) {
    const fs::path datei = dir_ / "v.docx";
    // Returns a body that overwrites datei. anwendung is captured by copy, because this parameter
    // is gone by the time the body runs; datei can be captured by reference, as it lives to the
    // end of the test.
    const auto neu_geschrieben = [&](const std::optional<std::string>& anwendung) {
        return [&, anwendung](const Auftrag&) { paket(datei, anwendung, "von Word"); };
    };
    const Json ok = {{"ok", true}, {"repariert", false}, {"oeffnungsfehler", ""}};
    struct Fall {
        const char* name;
        std::vector<std::function<Auftragsantwort(const Auftrag&)>> antworten;
        bool ergebnis;
        std::string grund;
        std::size_t versuche;
    };
    // A second try is expected after silence, an ordinary error or a record without a true "ok";
    // the string "ja" does not count. A message about damage ends it at one try, and so does a
    // claimed success that the file itself disproves. With two failures the reason is the second
    // message, cut to 300 characters (400 go in), followed by the first one.
    const std::vector<Fall> faelle = {
        {"Word rewrote the file", {antwort(ok, neu_geschrieben("Microsoft Office Word"))}, true, "", 1},
        {"damaged: no second try", {antwort({{"ok", false}, {"fehler", "Die Datei ist beschädigt."}})}, false,
         "Die Datei ist beschädigt.", 1},
        {"CORRUPT in any case", {antwort({{"ok", false}, {"fehler", "File is CORRUPT"}})}, false, "File is CORRUPT", 1},
        {"no answer twice", {}, false, "Word-Aufruf ohne Rueckmeldung (Zeitgrenze oder Prozessfehler)", 2},
        {"time-out, then success", {nullptr, antwort(ok, neu_geschrieben("Microsoft Word 12.0.0"))}, true, "", 2},
        {"two failures",
         {antwort({{"ok", false}, {"fehler", "Fehler A"}}), antwort({{"ok", false}, {"fehler", std::string(400, 'b')}})},
         false, std::string(300, 'b') + " | erster Versuch: Fehler A", 2},
        {"success without a record", {antwort(Json::object()), antwort({{"ok", "ja"}})}, false,
         "Word meldete keinen Erfolg | erster Versuch: ohne Rueckmeldung", 2},
        {"unchanged", {antwort(ok)}, false, "Word meldete Erfolg, die Datei ist aber unveraendert geblieben", 1},
        {"not Word's serialisation", {antwort(ok, neu_geschrieben(std::nullopt))}, false,
         "Word meldete Erfolg, die Datei traegt aber nicht Words Serialisierung", 1},
        {"repaired: a finding",
         {antwort({{"ok", true}, {"repariert", true}, {"oeffnungsfehler", "Unlesbarer Inhalt"}},
                  neu_geschrieben("Microsoft Office Word"))},
         true,
         "Word hielt die erzeugte Datei fuer beschaedigt und hat sie beim Oeffnen repariert; die ausgelieferte Fassung "
         "stammt danach von Word selbst. Meldung: Unlesbarer Inhalt",
         1},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // The starting file already names Word as its application, so the "unchanged" case cannot
        // be recognised by that entry; the content has to be compared.
        paket(datei, "Microsoft Office Word");
        word_.auftraege.clear();
        word_.pausen.clear();
        // Drops scripts left over when a case ends with fewer jobs than it had answers for.
        word_.antworten.clear();
        // A null entry becomes a body with a default answer, not a gap: in "time-out, then
        // success" the silence must hold the first place in the queue.
        for (const auto& a : f.antworten) word_.antworten.push_back(a ? a : [](const Auftrag&) { return Auftragsantwort{}; });
        const Nachspeicherung n = word_normalize_docx(datei, word_.zugang());
        EXPECT_EQ(n.ok, f.ergebnis);
        EXPECT_EQ(n.grund, f.grund);
        ASSERT_EQ(word_.auftraege.size(), f.versuche);
        EXPECT_EQ(word_.auftraege[0].art, "docx_normalisieren");
        EXPECT_EQ(word_.auftraege[0].quelle, datei);
        // No target path is passed, because Word saves the source file in place.
        EXPECT_EQ(word_.auftraege[0].ziel, fs::path());
        EXPECT_EQ(word_.auftraege[0].sekunden, 300.0);
        // Pauses lie only between tries: one try gives an empty list, two tries give a single
        // pause of 2000 ms.
        EXPECT_EQ(word_.pausen, std::vector<std::chrono::milliseconds>(f.versuche - 1, 2000ms));
    }
}

TEST_F(WordDruck, OnlyAReadablePackageCanCarryWordsApplicationEntry) {
    // "Microsoft Macintosh Word" contains both "Microsoft" and "Word" and still must not count, so
    // a search for the single words would be wrong.
    const std::vector<std::pair<std::optional<std::string>, bool>> faelle = {
        {"Microsoft Office Word", true}, {"Microsoft Word 12.0.0", true}, {"Microsoft Macintosh Word", false},
        {"LibreOffice/7.4", false},      {std::nullopt, false}};
    for (const auto& [anwendung, word] : faelle) {
        paket(dir_ / "p.docx", anwendung);
        EXPECT_EQ(von_word_geschrieben(dir_ / "p.docx"), word) << anwendung.value_or("-");
    }
    // Starts with the ZIP signature but breaks off there, so checking the first bytes is not
    // enough. The space after \x04 also ends the hex escape, which would otherwise take in the
    // letters "ab".
    qt::write_file(dir_ / "kaputt.docx", "PK\x03\x04 abgeschnitten");
    EXPECT_FALSE(von_word_geschrieben(dir_ / "kaputt.docx"));
    EXPECT_FALSE(von_word_geschrieben(dir_ / "fehlt.docx"));
}

TEST_F(WordDruck, TheProbePdfIsOneA4PageWithItsLine) {
    SEMVORA_REQUIRE_PROGRAM("pdftotext");
    const std::string pdf = probe_pdf(dir_);
    ASSERT_EQ(pdf, (dir_ / "probe.pdf").string());
    EXPECT_EQ(qt::run_command("pdftotext -layout " + qt::shell_quote(pdf) + " -").output.find("Semvora Probe") !=
                  std::string::npos,
              true);
    const auto info = qt::run_command("pdfinfo " + qt::shell_quote(pdf)).output;
    EXPECT_THAT(info, ::testing::HasSubstr("Pages:           1"));
    // A4 in points: 210 mm / 25.4 * 72 = 595.276 and 297 mm / 25.4 * 72 = 841.89.
    EXPECT_THAT(info, ::testing::HasSubstr("595.276 x 841.89 pts (A4)"));
    // A directory that does not exist must yield no path, and no exception either.
    EXPECT_EQ(probe_pdf(dir_ / "fehlt"), "");
}
