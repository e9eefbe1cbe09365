/*
 * Carries one job record to fuehre_aus in a child process and brings the result record back as an
 * Auftragsantwort. word_auftrag offers the job on two channels, a file in a fresh folder and
 * standard input, and looks for the answer first in the result file, then on standard output.
 * word_worker_main is the other end: it reads whichever channel it finds, runs the job and answers
 * with JSON and an exit code. If the child cannot be started, the same fuehre_aus runs in the
 * calling process, so both roads share one job body. Most failures on the way are logged and end
 * as an unfinished answer or a record without ok, not as an exception.
 */
#include "quarvel/printing/word_worker.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>

#include "quarvel/base/pfad.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/plattform/plattform.hpp"
#include "quarvel/reading/umwandlung.hpp"

namespace quarvel::printing {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Empty text counts as blank too. The unsigned char parameter matters: std::isspace is undefined
// for negative values, which bytes of non-ASCII text can have.
bool leer(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

std::string datei_lesen(const fs::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) throw fs::filesystem_error("nicht lesbar", pfad, std::make_error_code(std::errc::io_error));
    return std::string(std::istreambuf_iterator<char>(ein), {});
}

void datei_schreiben(const fs::path& pfad, const std::string& text) {
    std::ofstream aus(pfad, std::ios::binary | std::ios::trunc);
    aus << text;
    // Closing before the test flushes the buffer, so a write error that only shows then (a full
    // disk, say) still throws; the destructor would swallow it.
    aus.close();
    if (!aus) throw fs::filesystem_error("nicht schreibbar", pfad, std::make_error_code(std::errc::io_error));
}

// A result record: a JSON object, or nothing when the text is none.
std::optional<Json> als_record(const std::string& text) {
    // Malformed text throws here, while valid JSON of another type, such as [1], gives nullopt;
    // callers must handle both.
    Json record = Json::parse(text);
    if (!record.is_object()) return std::nullopt;
    return record;
}

// Only a boolean true counts: a missing ok, 1 or "true" all mean failure. The type test comes
// first because get<bool> throws on other types.
bool meldet_erfolg(const Json& record) {
    const auto it = record.find("ok");
    return it != record.end() && it->is_boolean() && it->get<bool>();
}

// The exchange folder of one job, removed on every road.
struct Austausch {
    std::optional<fs::path> ordner;
    void entfernen() noexcept {
        if (!ordner) return;
        ordner_entfernen(*ordner, "native_docx._word_auftrag:aufraeumen");
        // The reset makes a later call, the destructor's included, do nothing.
        ordner.reset();
    }
    ~Austausch() { entfernen(); }
};

}  // namespace

void ordner_entfernen(const fs::path& ordner, std::string_view ort) noexcept {
    std::error_code ec;
    fs::remove_all(ordner, ec);
    if (!ec) return;
    try {
        // remove_all reported through ec, so the error is thrown here to have stille_ausnahme run
        // inside a handler, as at its other calls.
        throw fs::filesystem_error("Arbeitsordner bleibt", ordner, ec);
    } catch (const std::exception&) {
        stille_ausnahme(ort);
    }
}

bool Auftragsantwort::ok() const { return fertig && ergebnis && meldet_erfolg(*ergebnis); }

Json als_json(const WordAuftrag& auftrag) {
    Json j;
    j["art"] = auftrag.art;
    j["quelle"] = auftrag.quelle;
    j["ziel"] = auftrag.ziel;
    return j;
}

// Invalid UTF-8 is replaced instead of throwing, which matters because callers use this outside
// their try blocks.
std::string serialisiert(const Json& record) { return record.dump(-1, ' ', true, Json::error_handler_t::replace); }

Json fuehre_aus(const nlohmann::json& auftrag) {
    std::string art;
    if (auftrag.is_object()) {
        const auto it = auftrag.find("art");
        if (it != auftrag.end() && it->is_string()) art = it->get<std::string>();
    }
    // A job that is no object, or whose art is missing or no string, arrives here with an empty
    // art and is refused like an unknown kind.
    if (std::find(AUFTRAEGE.begin(), AUFTRAEGE.end(), art) == AUFTRAEGE.end())
        return Json{{"ok", false}, {"fehler", "unbekannte Auftragsart"}};
    // This build carries no Word automation.
    return Json{{"ok", false}, {"fehler", std::string(WORD_FEHLT)}};
}

Auftragsantwort word_auftrag_im_prozess(std::string_view art, const fs::path& quelle, const fs::path& ziel) {
    try {
        const Json auftrag = als_json({std::string(art), pfad_utf8(quelle), pfad_utf8(ziel)});
        // The round trip through text gives fuehre_aus the same kind of parsed input as in the
        // child. A throw in it ends as an unfinished answer.
        return {true, fuehre_aus(nlohmann::json::parse(auftrag.dump()))};
    } catch (const std::exception&) {
        stille_ausnahme("native_docx._word_auftrag_im_prozess");
        return {};
    }
}

Auftragsantwort word_auftrag(std::string_view art, const fs::path& quelle, const fs::path& ziel, double sekunden,
                             const fs::path& programm) {
    const std::string auftrag = serialisiert(als_json({std::string(art), pfad_utf8(quelle), pfad_utf8(ziel)}));
    Austausch austausch;
    fs::path auftragsdatei, ergebnisdatei;
    try {
        austausch.ordner = arbeitsordner("semvora_word_");
        auftragsdatei = *austausch.ordner / "auftrag.json";
        ergebnisdatei = *austausch.ordner / "ergebnis.json";
        datei_schreiben(auftragsdatei, auftrag);
    } catch (const std::exception&) {
        // The child then reads the job from standard input and answers on standard output.
        stille_ausnahme("native_docx._word_auftrag:auftragsdatei");
        // Both names are cleared together, since the child takes them by position. A folder
        // already created stays in austausch and is still removed.
        auftragsdatei.clear();
        ergebnisdatei.clear();
    }

    Kindauftrag kind;
    kind.programm = programm.empty() ? eigenes_programm() : programm;
    kind.argumente = {"--word-worker"};
    if (!auftragsdatei.empty()) {
        kind.argumente.push_back(pfad_utf8(auftragsdatei));
        kind.argumente.push_back(pfad_utf8(ergebnisdatei));
    }
    // Sent even when the job file exists, because the child turns to standard input if it does not
    // find that file.
    kind.eingabe = auftrag;
    // Negative limits become 0 and fractions of a millisecond are cut off: 1.5 seconds gives 1500
    // ms.
    kind.frist = std::chrono::milliseconds(static_cast<long long>(std::max(sekunden, 0.0) * 1000.0));
    kind.beim_fristende = Fristende::prozessbaum;
    kind.binden = true;
    Kindergebnis e;
    try {
        e = kind_ausfuehren(kind);
    } catch (const KindNichtGestartet&) {
        // Only this failure leads to the run in the calling process: no child ran, so the job
        // cannot be carried out twice.
        austausch.entfernen();
        return word_auftrag_im_prozess(art, quelle, ziel);
    } catch (const std::exception&) {
        stille_ausnahme("native_docx._word_auftrag:warten");
        return {};
    }
    if (e.frist_ueberschritten) {
        log_note("native_docx.word_auftrag " + std::string(art) + " (Zeitgrenze verstrichen)",
                 "Word-Auftrag samt Prozessbaum beendet");
        return {};
    }
    if (!ergebnisdatei.empty()) {
        try {
            std::error_code ec;
            // A missing, blank or non-object result file falls through to standard output, as does
            // an unparsable one after logging. A usable record returns at once, and the destructor
            // of austausch removes the folder.
            if (fs::is_regular_file(ergebnisdatei, ec)) {
                const std::string text = datei_lesen(ergebnisdatei);
                if (!leer(text))
                    if (auto record = als_record(text)) return {true, std::move(record)};
            }
        } catch (const std::exception&) {
            stille_ausnahme("native_docx._word_auftrag:ergebnisdatei");
        }
    }
    austausch.entfernen();
    try {
        // Silence from a child that ended in time is still an answer: fertig is true, but ok() is
        // false because the record is empty.
        if (leer(e.ausgabe)) return {true, Json::object()};
        if (auto record = als_record(e.ausgabe)) return {true, std::move(record)};
    } catch (const std::exception&) {
        erwartetes_fehlschlagen("native_docx._word_auftrag:ausgabe");
    }
    return {};
}

int word_worker_main(const std::vector<std::string>& worte) {
    const std::string auftragspfad = worte.size() > 0 ? worte[0] : "";
    const std::string ergebnispfad = worte.size() > 1 ? worte[1] : "";
    Json ergebnis;
    try {
        std::string text;
        std::error_code ec;
        if (!auftragspfad.empty() && fs::is_regular_file(utf8_pfad(auftragspfad), ec))
            text = datei_lesen(utf8_pfad(auftragspfad));
        else
            text.assign(std::istreambuf_iterator<char>(std::cin), {});
        // Blank input becomes an empty object and so an unknown kind; malformed JSON throws and is
        // reported as unreadable.
        ergebnis = fuehre_aus(leer(text) ? nlohmann::json::object() : nlohmann::json::parse(text));
    } catch (const std::exception& e) {
        ergebnis = Json{{"ok", false}, {"fehler", std::string("Auftrag unlesbar: ") + e.what()}};
    }
    const std::string text = serialisiert(ergebnis);
    if (!ergebnispfad.empty()) {
        // Only a result file this child creates: a file already under the name (named by
        // mistake or on purpose) is never truncated; the answer then goes to standard output only.
        try {
            neue_datei_schreiben(utf8_pfad(ergebnispfad), text);
        } catch (const std::exception&) {
            stille_ausnahme("word_worker.main:ergebnisdatei");
        }
    }
    std::cout << text << std::flush;
    if (!std::cout) {
        std::cout.clear();
        stille_ausnahme("word_worker.main:standardausgabe");
    }
    // The exit code rests on the record alone; a failed write of the file or of standard output
    // does not change it.
    return meldet_erfolg(ergebnis) ? 0 : 1;
}

void umwandlung_anmelden() {
    reading::Wordweg weg;
    weg.auftrag = [](std::string_view art, const fs::path& quelle, const fs::path& ziel, double sekunden) {
        const Auftragsantwort a = word_auftrag(art, quelle, ziel, sekunden);
        // Both flags are passed on, so the receiver can tell a job that failed from one that gave
        // no answer.
        return reading::Wordantwort{a.fertig, a.ok()};
    };
    weg.im_prozess = [](const fs::path& quelle, const fs::path& ziel) {
        return word_auftrag_im_prozess("datei_zu_docx", quelle, ziel).ok();
    };
    reading::wordweg_eintragen(std::move(weg));
}

}  // namespace quarvel::printing
