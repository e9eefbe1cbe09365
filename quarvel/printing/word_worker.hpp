// Word jobs in a child process. Every use of Microsoft Word goes through one job runner: it starts
// the program's own executable again with "--word-worker", hands it the job record and waits for
// the result record under a time limit. A Word call that never returns (Word showing a modal
// dialog) therefore costs at most the limit: the runner then ends the child with every process
// it started, Word included. Only when no child can be started at all is the job carried out in
// the calling process.
//
// Word is reached through COM automation on Windows only. A build without Word automation (every
// build off Windows) answers every job of a known kind with {ok: false, fehler: WORD_FEHLT}, so
// callers take their substitute road exactly as after a failed Word job.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarvel::printing {

// The job kinds: reflow a PDF into a DOCX, re-save a DOCX in place, print a DOCX to PDF,
// convert a file to DOCX.
inline constexpr std::array<std::string_view, 4> AUFTRAEGE = {"pdf_zu_docx", "docx_normalisieren", "docx_zu_pdf",
                                                              "datei_zu_docx"};

inline constexpr std::string_view WORD_FEHLT = "Microsoft Word ist auf diesem System nicht verfuegbar";

// The job record. ziel is empty for "docx_normalisieren", which saves in place.
struct WordAuftrag {
    std::string art;
    std::string quelle;
    std::string ziel;
};

// The job as JSON with the keys art, quelle, ziel in this order.
nlohmann::ordered_json als_json(const WordAuftrag& auftrag);
// A record as JSON text with every non-ASCII character escaped, so it stays ASCII on every channel.
std::string serialisiert(const nlohmann::ordered_json& record);

// The runner's answer: fertig when an answer was obtained; the result record (WordErgebnis: ok,
// fehler, and the fields of each kind) is then an object, possibly empty (a missing ok counts
// as failure). Not fertig, with no record, when the time limit passed, the child could not be
// waited for, its answer could not be read, or the run inside the program failed.
struct Auftragsantwort {
    bool fertig = false;
    std::optional<nlohmann::ordered_json> ergebnis;
    bool ok() const;
};

// Runs one job in a child: programm (the program's own executable when empty) with
// "--word-worker", the job file and the result file of a fresh exchange folder ("semvora_word_",
// removed on every road), the job also on standard input. The result file wins over standard
// output. On time-out the child's process group (tree on Windows) is killed and the timeout
// logged. When the child cannot be started, the job runs in this process.
Auftragsantwort word_auftrag(std::string_view art, const std::filesystem::path& quelle,
                             const std::filesystem::path& ziel = {}, double sekunden = 600.0,
                             const std::filesystem::path& programm = {});

// Runs one job in the calling process: (true, result), or not fertig when the run raised.
Auftragsantwort word_auftrag_im_prozess(std::string_view art, const std::filesystem::path& quelle,
                                        const std::filesystem::path& ziel);

// The body of every job, in the child and in the calling process: a kind outside AUFTRAEGE
// (an empty or unreadable job included) gives {ok: false, fehler: "unbekannte Auftragsart"}
// without starting Word.
nlohmann::ordered_json fuehre_aus(const nlohmann::json& auftrag);

// The child: worte are the words after "--word-worker" (job file, result file; both optional).
// Reads the job from the job file when it exists, else from standard input; writes the result
// to the result file when one is named and to standard output. 0 when ok, else 1. The result
// file is only ever created: a file already under that name stays untouched (the answer then
// goes to standard output alone), so the switch cannot be used to overwrite a file.
int word_worker_main(const std::vector<std::string>& worte);

// Removes a work folder of a job with everything in it; a failure is recorded as a swallowed
// failure under the place label ort.
void ordner_entfernen(const std::filesystem::path& ordner, std::string_view ort) noexcept;

// Hands the Word road to the conversion of old formats (reading subsystem); called at start-up.
void umwandlung_anmelden();

}  // namespace quarvel::printing
