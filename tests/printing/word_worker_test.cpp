// The Word job runner and its child: the real child role (word_worker_kind) answers that Word is
// unavailable here; stand-in children written as shell scripts show how the runner reads answers
// and ends a child that hangs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "quarvel/printing/word_worker.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

using namespace quarvel;
using namespace quarvel::printing;
namespace fs = std::filesystem;
namespace qt = quarvel::testing;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// Runs word_auftrag against a real or scripted child, with scratch, log and temp folders of its
// own. A scripted child leaves what it received in dir_, and the tests read it back from there
// after the job has returned.
class WordAuftrag : public ::testing::Test {
protected:
    // A stand-in child: records its word count and standard input, then runs the body.
    fs::path kind(const std::string& koerper) {
        const fs::path p = dir_ / ("kind" + std::to_string(++n_));
        // The shell counts its arguments and reads standard input to its end before the body runs,
        // so both records are complete even when the body hangs. In a body, $3 is the path of the
        // result file. Each child overwrites the records of the one before.
        qt::write_file(p, "#!/bin/sh\nLOG='" + dir_.string() + "'\necho $# > \"$LOG/anzahl\"\ncat > \"$LOG/eingabe\"\n" +
                                   koerper + "\n");
        // The runner starts the script as a program by its path, which needs the execute bit.
        fs::permissions(p, fs::perms::owner_all);
        return p;
    }
    // Throws when the folder does not exist, so it holds only for a temp folder that is present
    // and has nothing left in it.
    bool temp_leer() const { return fs::is_empty(temp_); }

    // The order of these members matters: each initialiser uses ones declared above it, and
    // destruction runs backwards, so the scratch folder goes last.
    qt::ScratchDir scratch_;
    fs::path dir_ = scratch_.path();
    qt::LogOrdner log_{dir_};
    fs::path temp_ = dir_ / "tmp";
    qt::TempWurzel wurzel_{temp_};
    int n_ = 0;
};

TEST_F(WordAuftrag, TheChildAnswersThatWordIsUnavailableThroughBothChannels) {
    const Auftragsantwort a = word_auftrag("datei_zu_docx", dir_ / "Vertrag ä.doc", dir_ / "v.docx", 60, WORD_WORKER_KIND);
    ASSERT_TRUE(a.fertig);
    // An ordered_json compares its keys in order, so "ok" has to come before "fehler". The job
    // counts as finished because an answer arrived, though ok() is false.
    EXPECT_EQ(*a.ergebnis, (Json{{"ok", false}, {"fehler", std::string(WORD_FEHLT)}}));
    EXPECT_FALSE(a.ok());
    const Auftragsantwort b = word_auftrag("drucken", dir_ / "a.docx", {}, 60, WORD_WORKER_KIND);
    EXPECT_EQ(*b.ergebnis, (Json{{"ok", false}, {"fehler", "unbekannte Auftragsart"}}));
    EXPECT_TRUE(temp_leer());

    // the child read from standard input, and a job it cannot read
    const std::string kind = qt::shell_quote(WORD_WORKER_KIND);
    auto lauf = qt::run_command("printf '%s' '{\"art\": \"pdf_zu_docx\"}' | " + kind + " --word-worker");
    EXPECT_EQ(lauf.exit_code, 1);
    EXPECT_EQ(lauf.output, "{\"ok\":false,\"fehler\":\"" + std::string(WORD_FEHLT) + "\"}");
    // The empty argument stands in the job file's place, so the job comes from standard input
    // while the result path keeps its position.
    lauf = qt::run_command("printf '{kaputt' | " + kind + " --word-worker '' " +
                                qt::shell_quote((dir_ / "e.json").string()));
    EXPECT_EQ(lauf.output.rfind("{\"ok\":false,\"fehler\":\"Auftrag unlesbar: ", 0), 0u) << lauf.output;
    EXPECT_EQ(qt::read_file(dir_ / "e.json"), lauf.output);
    // A file already under the result's name stays as it was, for an unreadable job and a good one.
    qt::write_file(dir_ / "fremd.txt", "bleibt");
    for (const char* auftrag : {"{kaputt", "{\"art\": \"pdf_zu_docx\"}"}) {
        lauf = qt::run_command("printf '%s' '" + std::string(auftrag) + "' | " + kind + " --word-worker '' " +
                               qt::shell_quote((dir_ / "fremd.txt").string()));
        EXPECT_EQ(lauf.output.rfind("{\"ok\":false", 0), 0u) << lauf.output;
        EXPECT_EQ(qt::read_file(dir_ / "fremd.txt"), "bleibt");
    }
    // Blank input is read as a job without a kind, not as an unreadable one.
    lauf = qt::run_command("printf '  \\n' | " + kind + " --word-worker");
    EXPECT_EQ(lauf.output, "{\"ok\":false,\"fehler\":\"unbekannte Auftragsart\"}");
}

TEST_F(WordAuftrag, JobBodyKnowsOnlyItsFourKinds) {
    // A missing kind, a number, an array instead of an object and a wrong capital letter all get
    // the same answer instead of an exception.
    for (const auto& auftrag : {nlohmann::json::object(), nlohmann::json{{"art", 5}}, nlohmann::json::array(),
                                nlohmann::json{{"art", "Datei_zu_docx"}}})
        EXPECT_EQ(fuehre_aus(auftrag)["fehler"], "unbekannte Auftragsart") << auftrag;
    for (std::string_view art : AUFTRAEGE) EXPECT_EQ(fuehre_aus({{"art", art}})["fehler"], WORD_FEHLT);
}

TEST_F(WordAuftrag, TheResultFileWinsAndStandardOutputIsTheFallback) {
    // the job on standard input: keys in order, non-ASCII escaped
    auto a = word_auftrag("datei_zu_docx", dir_ / "ä.doc", dir_ / "z.docx", 60,
                          kind("echo '{\"ok\": true, \"von\": \"datei\"}' > \"$3\"; echo '{\"ok\": false}'"));
    EXPECT_TRUE(a.ok());
    EXPECT_EQ((*a.ergebnis)["von"], "datei");
    EXPECT_EQ(qt::read_file(dir_ / "anzahl"), "3\n");
    // The job goes to standard input even though a job file is passed too.
    EXPECT_EQ(qt::read_file(dir_ / "eingabe"), "{\"art\":\"datei_zu_docx\",\"quelle\":\"" + dir_.string() +
                                                        "/\\u00e4.doc\",\"ziel\":\"" + dir_.string() + "/z.docx\"}");
    struct Fall {
        const char* koerper;
        bool fertig;
        Json ergebnis;
    };
    // A result file that is no JSON or is blank gives way to standard output. Nothing on either
    // channel is a finished job with an empty object; output that is no JSON, or no object, leaves
    // the job unfinished.
    const Fall faelle[] = {
        {"echo 'kein json' > \"$3\"; echo '{\"ok\": true}'", true, Json{{"ok", true}}},
        {"echo '   ' > \"$3\"; echo '{\"ok\": true}'", true, Json{{"ok", true}}},
        {"true", true, Json::object()},
        {"echo 'kaputt'", false, nullptr},
        {"echo '[1]'", false, nullptr},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.koerper);
        a = word_auftrag("docx_normalisieren", dir_ / "a.docx", {}, 60, kind(f.koerper));
        EXPECT_EQ(a.fertig, f.fertig);
        if (f.fertig) {
            EXPECT_EQ(*a.ergebnis, f.ergebnis);
        }
        EXPECT_TRUE(temp_leer());
    }
}

TEST_F(WordAuftrag, WithoutAJobFileTheChildTalksThroughItsStandardStreams) {
    qt::write_file(dir_ / "datei", "kein Ordner");
    // A folder cannot be created below a regular file, so there is no place for the job files and
    // the child gets one argument instead of three.
    temp_ordner_festlegen(dir_ / "datei" / "tmp");
    const auto a = word_auftrag("datei_zu_docx", dir_ / "a.doc", dir_ / "a.docx", 60, kind("echo '{\"ok\": true}'"));
    // Set back before the checks, because the setting outlives this call.
    temp_ordner_festlegen(temp_);
    EXPECT_TRUE(a.ok());
    EXPECT_EQ(qt::read_file(dir_ / "anzahl"), "1\n");
    EXPECT_EQ(nlohmann::json::parse(qt::read_file(dir_ / "eingabe"))["art"], "datei_zu_docx");
}

TEST_F(WordAuftrag, AHangingChildIsEndedWithItsChildrenAtTheLimit) {
    const auto beginn = std::chrono::steady_clock::now();
    // The background sleep inherits the shell's output stream. Ending only the shell would leave
    // that stream open and the grandchild running for 1000 seconds.
    const auto a = word_auftrag("datei_zu_docx", dir_ / "a.doc", dir_ / "a.docx", 1.0,
                                kind("sleep 1000 & echo $! > \"$LOG/enkel\"; sleep 1000"));
    EXPECT_FALSE(a.fertig);
    EXPECT_FALSE(a.ergebnis);
    EXPECT_LT(std::chrono::steady_clock::now() - beginn, 10s);
    // echo ended the process number with a newline, which is cut off to build the path.
    const fs::path stat = "/proc/" + qt::read_file(dir_ / "enkel").substr(0, qt::read_file(dir_ / "enkel").size() - 1) + "/stat";
    std::error_code ec;
    // A missing entry means the grandchild is gone. One that was ended but not yet collected by
    // its parent still has an entry, with state Z after the bracketed name.
    if (fs::exists(stat, ec)) {
        EXPECT_NE(qt::read_file(stat).find(") Z"), std::string::npos);
    }
    EXPECT_TRUE(temp_leer());
}

TEST_F(WordAuftrag, AChildThatCannotStartLeavesTheJobToThisProcess) {
    const auto a = word_auftrag("datei_zu_docx", dir_ / "a.doc", dir_ / "a.docx", 60, dir_ / "fehlt");
    // The job is finished even though no child ran: the answer was produced in this process and is
    // the same one the child gives.
    ASSERT_TRUE(a.fertig);
    EXPECT_EQ((*a.ergebnis)["fehler"], WORD_FEHLT);
    EXPECT_TRUE(temp_leer());
    EXPECT_EQ(*word_auftrag_im_prozess("x", {}, {}).ergebnis, (Json{{"ok", false}, {"fehler", "unbekannte Auftragsart"}}));
}

}  // namespace
