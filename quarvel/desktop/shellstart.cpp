/*
 * Decides from the start arguments whether the process ends with a status or opens a window.
 * auswerten branches on the first argument; both verb branches filter the items, merge them
 * through sammeln and, given two, order them by modification time. A single item to compare is
 * paired with the path from gemerkt, if that is usable. Processes share state only through small
 * files in _ordner(), while the message route is shared inside the process under a mutex. Most
 * file trouble is logged or answered with a fallback, but a file that vanishes before ordering
 * throws to the caller.
 */
#include "quarvel/desktop/shellstart.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>

#include "quarvel/frame/diag.hpp"
#include "quarvel/plattform/dateisperre.hpp"

namespace fs = std::filesystem;

namespace quarvel::shellstart {

namespace {

// Wall-clock seconds since the epoch, because the value is stored and later compared by another
// process.
double jetzt() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Changes ASCII letters only, independent of the locale: 'P' (80) becomes 'p' (112), and bytes
// above 127 stay as they are.
std::string klein(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// Makes a stored path independent of the working directory, which may differ in the process that
// reads it. The file need not exist; on an error the path is returned unchanged.
std::string absolut(const std::string& pfad) {
    std::error_code ec;
    const fs::path p = fs::absolute(fs::path(pfad), ec);
    return ec ? pfad : p.string();
}

// The JSON object in the file; a missing, unreadable or damaged file gives an empty object.
nlohmann::json lies_json(const fs::path& datei) {
    std::ifstream ein(datei, std::ios::binary);
    if (!ein) return nlohmann::json::object();
    std::stringstream inhalt;
    inhalt << ein.rdbuf();
    // With exceptions off, damaged text gives a discarded value. The is_object test turns this,
    // and valid JSON such as [1], into the empty object, so callers can use find without checking.
    nlohmann::json j = nlohmann::json::parse(inhalt.str(), nullptr, false);
    return j.is_object() ? j : nlohmann::json::object();
}

#ifdef _WIN32

// A new side file of this process for writing (not inherited by children); -1 and errno on failure.
int seite_oeffnen(const fs::path& seite) {
    // Binary mode keeps line feeds from being expanded, so the bytes written match the text's
    // size.
    return ::_wopen(seite.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
int schreiben(int fd, const char* daten, std::size_t n) {
    // _write takes an unsigned count and returns an int, so one call is capped at 1073741824
    // bytes; the caller's loop writes the rest.
    return ::_write(fd, daten, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
}
int schliessen(int fd) { return ::_close(fd); }
// Windows's own rename refuses an existing target: the move replaces it.
bool an_seine_stelle(const fs::path& seite, const fs::path& datei) {
    if (::MoveFileExW(seite.c_str(), datei.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    // The Windows call does not set errno, yet the caller builds its exception from it: access
    // denied becomes EACCES, any other error EIO.
    errno = ::GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}
void entfernen(const fs::path& seite) { ::_wunlink(seite.c_str()); }
long prozessnummer() { return ::_getpid(); }

#else

// A new side file of this process for writing, never through a link; -1 and errno on failure.
int seite_oeffnen(const fs::path& seite) {
    // A newly created file is readable and writable by its owner alone.
    return ::open(seite.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}
long schreiben(int fd, const char* daten, std::size_t n) { return ::write(fd, daten, n); }
int schliessen(int fd) { return ::close(fd); }
// rename replaces the target in one step within a file system, which holds here because the side
// file lies in the target's folder.
bool an_seine_stelle(const fs::path& seite, const fs::path& datei) { return ::rename(seite.c_str(), datei.c_str()) == 0; }
void entfernen(const fs::path& seite) { ::unlink(seite.c_str()); }
long prozessnummer() { return ::getpid(); }

#endif

// Writes the text beside the target and moves it into place, replacing an earlier file, so that a
// reader sees the old or the new file, never a part. Throws when it cannot.
void schreibe_ersetzend(const fs::path& datei, const std::string& text) {
    fs::path seite = datei;
    // The process number keeps the side files of concurrent calls apart, for example
    // "gemerkte_fassung.json.4711.tmp".
    seite += "." + std::to_string(prozessnummer()) + ".tmp";
    const int fd = seite_oeffnen(seite);
    if (fd < 0) throw fs::filesystem_error("side file", seite, std::error_code(errno, std::generic_category()));
    std::size_t geschrieben = 0;
    // A write may take less than asked: if 60 of 100 bytes go through, the next round starts at 60
    // with 40 left. Zero or a negative result ends the loop and leaves the text incomplete.
    while (geschrieben < text.size()) {
        const auto n = schreiben(fd, text.data() + geschrieben, text.size() - geschrieben);
        if (n <= 0) break;
        geschrieben += static_cast<std::size_t>(n);
    }
    const bool ganz = geschrieben == text.size();
    // Closed before the move, since Windows does not rename a file that is held open this way.
    schliessen(fd);
    if (!ganz || !an_seine_stelle(seite, datei)) {
        // errno is saved before the side file is deleted, because that call may overwrite it. An
        // incomplete text is reported as EIO.
        const int fehler = ganz ? errno : EIO;
        entfernen(seite);
        throw fs::filesystem_error("write", datei, std::error_code(fehler, std::generic_category()));
    }
}

// Bytes that are not valid UTF-8 are replaced; the default handler would throw on them.
std::string als_text(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// A missing or wrongly typed list gives no paths, and entries that are not strings are skipped.
std::vector<std::string> pfade_aus(const nlohmann::json& record) {
    std::vector<std::string> pfade;
    const auto it = record.find("pfade");
    if (it == record.end() || !it->is_array()) return pfade;
    for (const auto& p : *it)
        if (p.is_string()) pfade.push_back(p.get<std::string>());
    return pfade;
}

// Without a usable time the record counts as written in 1970, so both gemerkt and sammeln see it
// as too old.
double zeit_aus(const nlohmann::json& record) {
    const auto it = record.find("zeit");
    return it != record.end() && it->is_number() ? it->get<double>() : 0.0;
}

// A path that ends in a separator has no file name of its own: for "/a/b/" the parent is "/a/b",
// which gives "b".
std::string dateiname(const std::string& pfad) {
    const fs::path p(pfad);
    return p.has_filename() ? p.filename().string() : p.parent_path().filename().string();
}

// The first two paths ordered by modification time, older first; equal times keep the order of
// arrival. A vanished file throws.
std::pair<std::string, std::string> aelter_zuerst(const std::vector<std::string>& pfade) {
    // Needs at least two paths, which the callers check; further ones are ignored.
    std::vector<std::string> zwei(pfade.begin(), pfade.begin() + 2);
    std::stable_sort(zwei.begin(), zwei.end(),
                     [](const std::string& a, const std::string& b) { return fs::last_write_time(a) < fs::last_write_time(b); });
    return {zwei[0], zwei[1]};
}

// Starts at ab, so that the switch at index 0 is not tested as a path.
std::vector<std::string> dokumente(const std::vector<std::string>& argv, std::size_t ab) {
    std::vector<std::string> liste;
    for (std::size_t i = ab; i < argv.size(); ++i)
        if (_ist_dokument(argv[i])) liste.push_back(argv[i]);
    return liste;
}

Ergebnis beendet(int status) {
    Ergebnis e;
    e.art = Ergebnis::Art::beendet;
    e.status = status;
    return e;
}

Ergebnis fenster(std::string alt, std::string neu, bool sofort) {
    Ergebnis e;
    e.art = Ergebnis::Art::fenster;
    e.alt = std::move(alt);
    e.neu = std::move(neu);
    e.sofort = sofort;
    return e;
}

const std::string UNTERSTUETZT = "Unterstuetzt werden Word, PDF, RTF, Text und Tabellenkalkulationen.";

Ergebnis merken_aufruf(const std::vector<std::string>& argv) {
    if (argv.size() < 2) {
        _fehlermeldung("Es wurde keine Datei uebergeben.");
        return beendet(2);
    }
    if (!_ist_dokument(argv[1])) {
        _fehlermeldung("Diese Datei kann Semvora nicht vergleichen:\n\n" + argv[1] + "\n\n" + UNTERSTUETZT);
        return beendet(2);
    }
    const auto gesammelt = sammeln(dokumente(argv, 1));
    // This call joined another's collection, and that process carries on with the whole selection;
    // this one ends silently.
    if (!gesammelt) return beendet(0);
    // Two items marked in one click need no second click: the window opens with both fields set,
    // without starting the comparison. The older one is remembered as well.
    if (gesammelt->size() >= 2) {
        auto [alt, neu] = aelter_zuerst(*gesammelt);
        merken(alt);
        return fenster(alt, neu, false);
    }
    merken(argv[1]);
    const std::string name = dateiname(absolut(argv[1]));
    // The marker is written before the message appears. If that fails, the failure is logged and
    // the long explanation comes again next time.
    if (!_hinweis_bereits_gezeigt()) {
        try {
            schreibe_ersetzend(_ordner() / HINWEIS_DATEI, "gezeigt");
        } catch (const std::exception&) {
            stille_ausnahme("shellstart.auswerten:hinweis");
        }
        _meldung("\u201e" + name + "\u201c ist als Ausgangsfassung gemerkt.\n\n"
                 "Klicken Sie nun die zweite Fassung mit der rechten Maustaste an und waehlen Sie "
                 "\u201eMit Semvora vergleichen\u201c. Der Vergleich startet dann unmittelbar.");
    } else {
        _meldung("Gemerkt: " + name, "Semvora", 1.6);
    }
    return beendet(0);
}

Ergebnis vergleichen_aufruf(const std::vector<std::string>& argv) {
    std::vector<std::string> pfade = dokumente(argv, 1);
    if (!pfade.empty()) {
        const auto gesammelt = sammeln(pfade);
        if (!gesammelt) return beendet(0);
        pfade = *gesammelt;
    }
    if (pfade.size() >= 2) {
        auto [alt, neu] = aelter_zuerst(pfade);
        return fenster(alt, neu, true);
    }
    if (pfade.size() == 1) {
        const std::string altes = gemerkt();
        // The remembered path is the original whatever the modification times say. Both sides are
        // made absolute so that a relative spelling of the same file is not compared with itself.
        if (!altes.empty() && absolut(altes) != absolut(pfade[0])) return fenster(altes, pfade[0], true);
        // Without a usable original the item takes that role itself, and the window opens with the
        // second field empty.
        merken(pfade[0]);
        return fenster(pfade[0], "", false);
    }
    _fehlermeldung("Semvora konnte die uebergebene Auswahl nicht verwerten.\n\n"
                   "Unterstuetzt werden Word, PDF, RTF, Text und Tabellenkalkulationen sowie Ordner.");
    return beendet(2);
}

// Guards g_weg, which meldungsweg_setzen may replace while another thread reports.
std::mutex g_weg_sperre;
std::function<void(const Meldung&)> g_weg;

}  // namespace

fs::path _ordner() {
    std::error_code ec;
    fs::path basis;
    if (const char* appdata = std::getenv("APPDATA"); appdata && *appdata) {
        basis = appdata;
    } else {
        const char* heim = std::getenv("HOME");
        basis = fs::path(heim && *heim ? heim : ".") / ".config";
    }
    const fs::path ordner = basis / "Semvora";
    fs::create_directories(ordner, ec);
    // Checks for the folder itself, because create_directories also returns false when it already
    // existed.
    if (fs::is_directory(ordner, ec)) return ordner;
    const char* heim = std::getenv("HOME");
    return fs::path(heim && *heim ? heim : ".");
}

// Folders pass before the extension is looked at. The error_code overloads make an inaccessible
// path a plain false instead of an exception.
bool _ist_dokument(const std::string& pfad) {
    std::error_code ec;
    const fs::path p(pfad);
    if (fs::is_directory(p, ec)) return true;
    if (!fs::is_regular_file(p, ec)) return false;
    const std::string endung = klein(p.extension().string());
    return std::find(ENDUNGEN.begin(), ENDUNGEN.end(), endung) != ENDUNGEN.end();
}

bool _hinweis_bereits_gezeigt() {
    std::error_code ec;
    return fs::exists(_ordner() / HINWEIS_DATEI, ec);
}

// A failure is logged and not passed on, so the calling branch still delivers its result.
void merken(const std::string& pfad) {
    try {
        nlohmann::json record = {{"pfad", absolut(pfad)}, {"zeit", jetzt()}};
        schreibe_ersetzend(_ordner() / GEMERKT_DATEI, als_text(record));
    } catch (const std::exception&) {
        stille_ausnahme("shellstart.merken:64");
    }
}

std::string gemerkt() {
    try {
        const nlohmann::json record = lies_json(_ordner() / GEMERKT_DATEI);
        const auto it = record.find("pfad");
        const std::string pfad = it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
        std::error_code ec;
        if (pfad.empty() || !fs::exists(pfad, ec)) return "";
        // A record stored at 1000 is valid up to and including 29800, that is 1000 + 28800.
        if (jetzt() - zeit_aus(record) > GUELTIGKEIT_SEKUNDEN) return "";
        return pfad;
    } catch (const std::exception&) {
        return "";
    }
}

void vergessen() {
    std::error_code ec;
    fs::remove(_ordner() / GEMERKT_DATEI, ec);
    // A file that was already missing sets no error, so forgetting twice is harmless.
    if (ec) {
        try {
            // Thrown and caught on the spot, so that stille_ausnahme runs while an exception is
            // being handled.
            throw fs::filesystem_error("vergessen", ec);
        } catch (const std::exception&) {
            stille_ausnahme("shellstart.vergessen:90");
        }
    }
}

std::optional<std::vector<std::string>> sammeln(const std::vector<std::string>& pfade, double wartezeit) {
    // Taken before the lock, so time spent waiting for it does not make the collection look older.
    const double beginn = jetzt();
    std::vector<std::string> eigene;
    for (const std::string& p : pfade) eigene.push_back(absolut(p));
    if (eigene.empty()) return std::vector<std::string>{};

    const fs::path ordner = _ordner();
    const fs::path datei = ordner / SAMMLUNG_DATEI;
    bool erster = true;
    try {
        Dateisperre sperre(ordner / SAMMLUNG_SPERRE);  // one read-modify-write of the collection
        nlohmann::json record = lies_json(datei);
        std::vector<std::string> liste = pfade_aus(record);
        const bool frisch = beginn - zeit_aus(record) <= _SAMMLUNG_ALTER;
        // A collection started at 100.0 is joined by a call from 102.5, while one from 103.5
        // begins a new one. A list without paths never counts as a collection.
        erster = !(frisch && !liste.empty());
        if (erster) {
            liste.clear();
            record = nlohmann::json::object();
            // Only the first call sets the time; joining calls leave it alone and so do not
            // prolong the collection.
            record["zeit"] = beginn;
        }
        for (const std::string& p : eigene)
            if (std::find(liste.begin(), liste.end(), p) == liste.end()) liste.push_back(p);
        record["pfade"] = liste;
        schreibe_ersetzend(datei, als_text(record));
    } catch (const std::exception&) {
        return eigene;
    }
    if (!erster) return std::nullopt;

    // Sleeps after the lock was released at the end of the block above; held any longer, it would
    // keep the other calls from adding their paths.
    if (wartezeit > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wartezeit));
    // The fallback if the lock or the collection cannot be had after the wait.
    std::vector<std::string> gesammelt = eigene;
    try {
        Dateisperre sperre(ordner / SAMMLUNG_SPERRE);  // one read-modify-write of the collection
        std::vector<std::string> liste = pfade_aus(lies_json(datei));
        if (!liste.empty()) gesammelt = std::move(liste);
        std::error_code ec;
        // Removed under the same lock as the reading, so no path can slip in between, and the next
        // click starts afresh. A failed removal is logged and the selection is still returned.
        fs::remove(datei, ec);
        if (ec) {
            try {
                throw fs::filesystem_error("sammeln", datei, ec);
            } catch (const std::exception&) {
                stille_ausnahme("shellstart.sammeln:225");
            }
        }
    } catch (const std::exception&) {
    }
    return gesammelt;
}

void meldungsweg_setzen(std::function<void(const Meldung&)> weg) {
    std::lock_guard<std::mutex> lock(g_weg_sperre);
    g_weg = std::move(weg);
}

void _meldung(const std::string& text, const std::string& titel, double sekunden, bool warnung) {
    std::function<void(const Meldung&)> weg;
    {
        std::lock_guard<std::mutex> lock(g_weg_sperre);
        // Copied under the lock and called outside it, so the route may itself call
        // meldungsweg_setzen without a deadlock.
        weg = g_weg;
    }
    if (weg) {
        weg(Meldung{text, titel, sekunden, warnung});
        return;
    }
    std::cout << titel << ": " << text << std::endl;
}

void _fehlermeldung(const std::string& text) { _meldung(text, "Semvora", 0, true); }

// The switches are recognised in any letter case. A result left at its default, art keine, means
// that the arguments were none of this module's business.
Ergebnis auswerten(const std::vector<std::string>& argv) {
    if (argv.empty()) return {};
    const std::string schalter = klein(argv[0]);
    if (schalter == "--merken") return merken_aufruf(argv);
    if (schalter == "--vergleichen") return vergleichen_aufruf(argv);
    // A bare path counts only when it stands alone. It skips sammeln and does not start the
    // comparison by itself, even if a remembered original fills the other field.
    if (argv.size() == 1 && !argv[0].empty() && argv[0][0] != '-' && _ist_dokument(argv[0])) {
        const std::string altes = gemerkt();
        if (!altes.empty() && absolut(altes) != absolut(argv[0])) return fenster(altes, argv[0], false);
        return fenster(argv[0], "", false);
    }
    return {};
}

}  // namespace quarvel::shellstart
