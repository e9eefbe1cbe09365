// The conversion of old formats against a stand-in office: a shell script found on the search
// path as "soffice" that records how it was started and answers as the test asks (convert, fail,
// hang). The real LibreOffice is used in umwandlung_libreoffice_test.cpp.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "quarvel/base/xml.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/plattform/plattform.hpp"
#include "quarvel/reading/docx.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/reading/umwandlung.hpp"
#include "tests/reading/docx_paket.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

using namespace quarvel;
using namespace quarvel::reading;
namespace fs = std::filesystem;
namespace qt = quarvel::testing;
using namespace std::chrono_literals;

namespace {

// Answers "--version" at once; otherwise records its words, working folder, TMPDIR and the macro
// settings of its profile, then acts after the word in LOG/modus: "ok" writes LOG/vorlage.docx
// as <stem>.<ext> into the output folder, "langsam" does the same after half a second, "fehler"
// writes it and ends with status 3, "haengt" starts a grandchild, leaves a file in TMPDIR and
// sleeps.
constexpr const char* OFFICE = R"(#!/bin/sh
LOG='@LOG@'
[ "$1" = "--version" ] && { echo "LibreOffice 0.0"; exit 0; }
echo x >> "$LOG/aufrufe"
for a in "$@"; do printf '%s\n' "$a"; done > "$LOG/argumente"
pwd > "$LOG/ordner"
printf '%s' "$TMPDIR" > "$LOG/tmpdir"
cp "$TMPDIR/user/registrymodifications.xcu" "$LOG/makro.xcu" 2>/dev/null
prev=""; for a in "$@"; do
  [ "$prev" = "--outdir" ] && out="$a"
  [ "$prev" = "--convert-to" ] && ziel="$a"
  prev="$a"; quelle="$a"
done
name=$(basename "$quelle"); stamm="${name%.*}"; endung="${ziel%%:*}"
modus=$(cat "$LOG/modus")
case "$modus" in
  langsam) sleep 0.5 ;;
  haengt) sleep 1000 & echo $! > "$LOG/enkel"; touch "$TMPDIR/spur"; sleep 1000 ;;
esac
cp "$LOG/vorlage.docx" "$out/$stamm.$endung"
[ "$modus" = "fehler" ] && exit 3
exit 0
)";

// A platform that finds no office at its usual places, optionally posing as Windows.
struct Versuchssystem : Linux {
    bool windows = false;
    std::string kennung() const override { return windows ? std::string(KENNUNG_WINDOWS) : Linux::kennung(); }
    std::vector<std::string> werkzeugorte(const std::string&) const override { return {}; }
};

// The sentence of the failed conversion that f raises.
template <class F>
std::string fehlersatz(F f) {
    try {
        f();
    } catch (const UmwandlungFehlgeschlagen& e) {
        return e.what();
    }
    return "no failure";
}

class FalschesOffice : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "bin");
        fs::create_directories(log_);
        std::string skript = OFFICE;
        skript.replace(skript.find("@LOG@"), 5, log_.string());
        qt::write_file(dir_ / "bin" / "soffice", skript);
        fs::permissions(dir_ / "bin" / "soffice", fs::perms::owner_all);
        modus("ok");
        qt::docx_schreiben(log_ / "vorlage.docx", {qt::absatz("Umgewandelter Text")});
        pfad_vorher_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", ((dir_ / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
        system_ = std::make_shared<Versuchssystem>();
        setzen(system_);
        soffice_vergessen();
        konvertierungsspeicher_leeren();
        wordweg_eintragen({});
        qt::write_file(doc_, "kein echtes Word 97");
    }
    void TearDown() override {
        ::setenv("PATH", pfad_vorher_.c_str(), 1);
        setzen(nullptr);
        soffice_vergessen();
        konvertierungsspeicher_leeren();
        wordweg_eintragen({});
    }
    void modus(const std::string& m) { qt::write_file(log_ / "modus", m); }
    int aufrufe() const {
        std::error_code ec;
        if (!fs::exists(log_ / "aufrufe", ec)) return 0;
        const std::string t = qt::read_file(log_ / "aufrufe");
        return static_cast<int>(std::count(t.begin(), t.end(), '\n'));
    }
    // The program's entries left in the temp root.
    std::vector<std::string> reste() const {
        std::vector<std::string> namen;
        for (const auto& e : fs::directory_iterator(temp_)) namen.push_back(e.path().filename().string());
        return namen;
    }

    qt::ScratchDir scratch_;
    fs::path dir_ = scratch_.path();
    fs::path log_ = dir_ / "protokoll";
    qt::LogOrdner diagnose_{dir_};
    fs::path temp_ = dir_ / "tmp mit ä";
    qt::TempWurzel wurzel_{temp_};
    fs::path doc_ = dir_ / "Vertrag.DOC";
    std::string pfad_vorher_;
    std::shared_ptr<Versuchssystem> system_;
};

TEST_F(FalschesOffice, EachFileIsConvertedOnceUntilItChangesOrItsCopyGoes) {
    const fs::path kopie = ensure_docx(doc_);
    EXPECT_EQ(kopie.filename(), "Vertrag.docx");
    EXPECT_EQ(ensure_docx(doc_), kopie);
    EXPECT_EQ(konvertiert_nach_docx_mit_weg(doc_).weg, "soffice");
    EXPECT_EQ(aufrufe(), 1);

    const ExtractedDocument doc = extract(doc_);
    EXPECT_EQ(doc.source_path, doc_);
    EXPECT_EQ(doc.source_format, "DOC (ueber LibreOffice konvertiert)");
    EXPECT_EQ(doc.paragraphs, std::vector<std::u32string>{U"Umgewandelter Text"});
    EXPECT_EQ(aufrufe(), 1);

    fs::remove_all(kopie.parent_path());
    const fs::path zweite = ensure_docx(doc_);
    EXPECT_NE(zweite, kopie);
    EXPECT_EQ(aufrufe(), 2);

    fs::last_write_time(doc_, fs::last_write_time(doc_) + 2s);
    EXPECT_NE(ensure_docx(doc_), zweite);
    EXPECT_EQ(aufrufe(), 3);

    konvertierungsspeicher_leeren();
    ensure_docx(doc_);
    EXPECT_EQ(aufrufe(), 4);
    // an RTF file takes the same road; every other file comes back unchanged
    qt::write_file(dir_ / "brief.rtf", "{\\rtf1 x}");
    EXPECT_EQ(ensure_docx(dir_ / "brief.rtf").extension(), ".docx");
    for (const char* name : {"a.docx", "a.DOCX", "a.pdf", "a.txt", "a.xlsx", "ohne"})
        EXPECT_EQ(ensure_docx(dir_ / name), dir_ / name) << name;
    EXPECT_EQ(aufrufe(), 5);
}

TEST_F(FalschesOffice, TwoThreadsAskingAtOnceShareOneConversion) {
    modus("langsam");
    auto a = std::async(std::launch::async, [&] { return ensure_docx(doc_); });
    auto b = std::async(std::launch::async, [&] { return ensure_docx(doc_); });
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(aufrufe(), 1);
}

TEST_F(FalschesOffice, OfficeStartsOnAPrivateProfileWithMacrosOffAndLeavesNothing) {
    const fs::path kopie = ensure_docx(doc_);
    std::vector<std::string> worte;
    std::ifstream ein(log_ / "argumente");
    for (std::string w; std::getline(ein, w);) worte.push_back(w);
    const std::string profil = qt::read_file(log_ / "tmpdir");
    ASSERT_EQ(worte.size(), 9u);
    // the profile URL is percent-encoded: the temp root's blank and umlaut included
    EXPECT_EQ(worte[0].rfind("-env:UserInstallation=file:///", 0), 0u) << worte[0];
    EXPECT_NE(worte[0].find("/tmp%20mit%20%C3%A4/semvora_lo_"), std::string::npos) << worte[0];
    EXPECT_EQ(worte[0].substr(worte[0].rfind('/') + 1), fs::path(profil).filename().string());
    EXPECT_EQ(std::vector<std::string>(worte.begin() + 1, worte.begin() + 6),
              (std::vector<std::string>{"--headless", "--nolockcheck", "--norestore", "--convert-to", "docx"}));
    EXPECT_EQ(worte[6], "--outdir");
    EXPECT_EQ(fs::path(worte[7]), kopie.parent_path());
    EXPECT_EQ(fs::path(worte[8]), fs::absolute(doc_));
    // never the document's folder as working folder
    EXPECT_EQ(qt::read_file(log_ / "ordner"), "/usr/bin\n");

    const xml::Document xcu = xml::parse(qt::read_file(log_ / "makro.xcu"));
    std::map<std::string, std::string> werte;
    for (const xml::Node& item : xcu.root().children()) {
        EXPECT_EQ(item.attr("path", "http://openoffice.org/2001/registry"),
                  "/org.openoffice.Office.Common/Security/Scripting");
        const xml::Node prop = item.children().at(0);
        EXPECT_EQ(prop.attr("op", "http://openoffice.org/2001/registry"), "fuse");
        werte[*prop.attr("name", "http://openoffice.org/2001/registry")] = prop.text();
    }
    EXPECT_EQ(werte, (std::map<std::string, std::string>{{"DisableMacrosExecution", "true"}, {"MacroSecurityLevel", "3"}}));

    EXPECT_FALSE(fs::exists(profil));
    fs::remove_all(kopie.parent_path());
    EXPECT_EQ(reste(), std::vector<std::string>{});
}

TEST_F(FalschesOffice, AHangingOfficeIsKilledWithItsChildrenAndLeavesNothing) {
    modus("haengt");
    const auto beginn = std::chrono::steady_clock::now();
    EXPECT_EQ(libreoffice_umwandeln(doc_, "docx", dir_, 1.5), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - beginn, 10s);
    const long enkel = std::stol(qt::read_file(log_ / "enkel"));
    // killed: gone, or a zombie waiting for the system to collect it
    std::error_code ec;
    const fs::path stat = "/proc/" + std::to_string(enkel) + "/stat";
    if (fs::exists(stat, ec)) {
        EXPECT_NE(qt::read_file(stat).find(") Z"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(qt::read_file(log_ / "tmpdir")));
    EXPECT_EQ(reste(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(dir_ / "Vertrag.docx"));
}

TEST_F(FalschesOffice, FailuresGiveNothingAndTheReadersSentences) {
    modus("fehler");
    // a status other than 0 gives nothing, even when a file was written
    EXPECT_EQ(libreoffice_umwandeln(doc_, "pdf:writer_pdf_Export", dir_), std::nullopt);
    EXPECT_TRUE(fs::exists(dir_ / "Vertrag.pdf"));
    modus("ok");
    EXPECT_EQ(libreoffice_umwandeln(doc_, "pdf:writer_pdf_Export", dir_), dir_ / "Vertrag.pdf");

    // A failing office is asked once per file, however many ask; its sentences say what happened.
    modus("fehler");
    EXPECT_EQ(fehlersatz([&] { ensure_docx(doc_); }), tr("umwandlung_misslungen", "de", {{"f", "Vertrag.DOC"}}));
    ExtractOptions englisch;
    englisch.warn_lang = "en";
    EXPECT_EQ(fehlersatz([&] { extract(doc_, englisch); }), tr("umwandlung_misslungen", "en", {{"f", "Vertrag.DOC"}}));
    EXPECT_FALSE(has_tracked_changes(doc_));
    EXPECT_EQ(aufrufe(), 3);
    // failed attempts leave no work folder
    EXPECT_EQ(reste(), std::vector<std::string>{});

    // without any office the sentence asks for one, and nothing is remembered
    konvertierungsspeicher_leeren();
    ::setenv("PATH", "/nirgends", 1);
    soffice_vergessen();
    modus("ok");
    EXPECT_EQ(find_soffice(), std::nullopt);
    EXPECT_EQ(fehlersatz([&] { ensure_docx(doc_); }), KONVERTIERUNG_UNMOEGLICH);
    EXPECT_EQ(fehlersatz([&] { extract(doc_); }), tr("err_doc_umwandlung", "de"));
    EXPECT_EQ(aufrufe(), 3);
}

// An office that hangs is ended at the time limit once; the input check, the native road and the
// reader that ask after it get that answer at once, with the sentence that names the limit.
TEST_F(FalschesOffice, AHangingOfficeIsWaitedForOnceAndNamedAsSuch) {
    modus("haengt");
    umwandlungsfrist_setzen(1.0);
    struct Frist {
        ~Frist() { umwandlungsfrist_setzen(180.0); }
    } zurueck;
    const std::string satz = tr("umwandlung_zeitgrenze", "de", {{"f", "Vertrag.DOC"}, {"s", 1}});
    EXPECT_NE(satz.find("Zeitgrenze von 1 Sekunde "), std::string::npos) << satz;
    const auto beginn = std::chrono::steady_clock::now();
    EXPECT_FALSE(has_tracked_changes(doc_));
    EXPECT_EQ(fehlersatz([&] { ensure_docx(doc_); }), satz);
    EXPECT_EQ(fehlersatz([&] { ensure_docx(doc_); }), satz);
    EXPECT_EQ(fehlersatz([&] { extract(doc_); }), satz);
    EXPECT_EQ(aufrufe(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - beginn, 10s);
    EXPECT_EQ(reste(), std::vector<std::string>{});
}

TEST_F(FalschesOffice, OnWindowsWordComesFirstAndIsNotRetriedAfterAJobWithoutAnswer) {
    system_->windows = true;
    struct Fall {
        const char* name;
        bool fertig, ok, schreibt, wirft;
        std::string weg;
        int im_prozess;
    };
    const Fall faelle[] = {
        {"job past its limit", false, false, false, false, "soffice", 0},
        {"success without a file", true, true, false, false, "soffice", 0},
        {"failure reported", true, false, true, false, "soffice", 0},
        {"converted", true, true, true, false, "word", 0},
        {"job call failed", false, false, false, true, "soffice", 1},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        konvertierungsspeicher_leeren();
        int im_prozess = 0;
        std::string art;
        double frist = 0;
        Wordweg weg;
        weg.auftrag = [&](std::string_view a, const fs::path& quelle, const fs::path& ziel, double sekunden) {
            art = a;
            frist = sekunden;
            EXPECT_EQ(quelle, fs::absolute(doc_));
            if (f.wirft) throw std::runtime_error("kein Kind");
            if (f.schreibt) fs::copy_file(log_ / "vorlage.docx", ziel);
            return Wordantwort{f.fertig, f.ok};
        };
        weg.im_prozess = [&](const fs::path&, const fs::path&) { return ++im_prozess, false; };
        wordweg_eintragen(weg);
        const Umwandlung u = konvertiert_nach_docx_mit_weg(doc_);
        EXPECT_EQ(u.weg, f.weg);
        EXPECT_TRUE(u.kopie && fs::exists(*u.kopie));
        EXPECT_EQ(art, "datei_zu_docx");
        EXPECT_EQ(frist, 300.0);
        EXPECT_EQ(im_prozess, f.im_prozess);
        if (f.weg == "word") {
            EXPECT_EQ(extract_doc(doc_).source_format, "DOC (ueber Microsoft Word konvertiert)");
        }
    }
}

TEST(Makrosicherheit, AnExistingFileStaysAndAnUnwritableProfileRaises) {
    qt::ScratchDir dir;
    fs::create_directories(dir / "a" / "user");
    qt::write_file(dir / "a" / "user" / "registrymodifications.xcu", "eigen");
    makrosicherheit_schreiben(dir / "a");
    EXPECT_EQ(qt::read_file(dir / "a" / "user" / "registrymodifications.xcu"), "eigen");
    fs::create_directories(dir / "b");
    qt::write_file(dir / "b" / "user", "eine Datei statt eines Ordners");
    EXPECT_ANY_THROW(makrosicherheit_schreiben(dir / "b"));
}

}  // namespace
