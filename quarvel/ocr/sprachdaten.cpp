/*
 * Finds the folder with Tesseract's model files, reports which models are missing and, where
 * allowed, downloads them. The folder is decided once and remembered: the bundled one if complete,
 * otherwise a working folder filled from the bundled and the system models. sicherstellen drives
 * the rest: it lists the missing models, lets _laden fetch each into a side file that takes its
 * final name only when its digest matches, then discards the folder decision so that it is made
 * anew. The shared state sits in one object with two mutexes; whoever needs both takes `sperre`
 * before `entscheidung`.
 */
#include "quarvel/ocr/sprachdaten.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <curl/curl.h>
#include <openssl/evp.h>

#include "quarvel/frame/benutzerordner.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/ocr/sprachdaten_pruefsummen.hpp"
#include "quarvel/ocr/tesseract_programm.hpp"
#include "quarvel/plattform/plattform.hpp"
#include "quarvel/plattform/procutil.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace quarvel::ocr::sprachdaten {

namespace {

// Ends in a slash because _laden appends the repository path directly; a base set through
// _bezugsquelle_festlegen needs one as well.
constexpr const char* QUELLE = "https://raw.githubusercontent.com/";

// `entscheidung` is held only briefly apart from the first decision, so the folder can still be
// asked for while a download holds `sperre`. Neither mutex is recursive: verzeichnis() must not be
// called while holding `entscheidung`.
struct Zustand {
    std::mutex sperre;          // the ensuring operation, downloads included
    std::mutex entscheidung;    // the decided folder
    // A flag of its own, because an empty folder is also a valid decision (no usable place found).
    bool entschieden = false;
    fs::path ordner;
    // Models already dealt with, whether or not that succeeded, guarded by `sperre`. They are not
    // tried again until _zuruecksetzen.
    std::set<std::string> erledigt;
    std::optional<std::string> quelle;  // tests only
};

Zustand& zustand_() {
    static Zustand z;
    return z;
}

// Rises after each download round, even a failed one, and on a reset, so a caller can compare it
// with an earlier value to notice a possible change. Atomic, so stand() needs no lock.
std::atomic<int> stand_{0};

std::string klein(std::string s) {
    // The parameter is unsigned char because tolower is undefined for negative char values.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool ist_modelldatei(const fs::path& p) { return klein(p.filename().string()).ends_with(".traineddata"); }

// The model names (lower case) present in a folder.
std::set<std::string> vorhandene(const fs::path& ordner) {
    std::set<std::string> namen;
    if (ordner.empty()) return namen;
    std::error_code ec;
    // An error ends the loop instead of throwing: a missing folder gives an empty set, a failure
    // midway the names found so far.
    for (fs::directory_iterator it(ordner, ec), ende; !ec && it != ende; it.increment(ec)) {
        std::error_code ec2;
        if (!it->is_regular_file(ec2) || !ist_modelldatei(it->path())) continue;
        const std::string name = it->path().filename().string();
        // "Deu.TrainedData" becomes "deu". Lookups elsewhere use the names from the model table
        // unchanged, so those must be lower case to match.
        namen.insert(klein(name.substr(0, name.size() - std::string(".traineddata").size())));
    }
    return namen;
}

bool ordner_da(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

// Compares resolved paths, so a link to the same folder counts as equal. If resolving either path
// reports an error, they count as different.
bool gleicher_ordner(const fs::path& a, const fs::path& b) {
    std::error_code ec1, ec2;
    const fs::path na = fs::weakly_canonical(fs::absolute(a), ec1), nb = fs::weakly_canonical(fs::absolute(b), ec2);
    return !ec1 && !ec2 && na == nb;
}

bool beschreibbar(const fs::path& p) { return !p.empty() && ::access(p.c_str(), W_OK) == 0; }

// Adds only models the target lacks, compared without regard to case; existing files are never
// replaced. Each file has its own handler, so one failed copy does not stop the others.
void kopieren_in(const fs::path& quelle, const fs::path& ziel) {
    if (!ordner_da(quelle) || gleicher_ordner(quelle, ziel)) return;
    const std::set<std::string> schon = vorhandene(ziel);
    std::error_code ec;
    for (fs::directory_iterator it(quelle, ec), ende; !ec && it != ende; it.increment(ec)) {
        if (!ist_modelldatei(it->path())) continue;
        const std::string name = it->path().filename().string();
        // 12 is the length of ".traineddata".
        if (schon.count(klein(name.substr(0, name.size() - 12)))) continue;
        try {
            const fs::path dort = ziel / name;
            fs::copy_file(it->path(), dort, fs::copy_options::skip_existing);
            fs::last_write_time(dort, fs::last_write_time(it->path()));
        } catch (const std::exception&) {
            stille_ausnahme("sprachdaten.verzeichnis:187");
        }
    }
}

// A complete bundled folder is used in place and nothing is copied. Otherwise the order of the
// copies sets the precedence: models already in the working folder stay, bundled ones come next,
// and system ones fill what is left. Without a working folder the bundled one is returned even if
// incomplete, or an empty path if there is none.
fs::path entscheiden() {
    const fs::path mit = _mitgeliefert();
    if (ordner_da(mit)) {
        const std::set<std::string> da = vorhandene(mit);
        const std::vector<std::string> alle = alle_namen();
        if (std::all_of(alle.begin(), alle.end(), [&](const std::string& n) { return da.count(n) > 0; })) return mit;
    }
    const fs::path arbeit = arbeitsverzeichnis();
    if (arbeit.empty()) return mit;
    kopieren_in(mit, arbeit);
    if (auto sys = _systemverzeichnis()) kopieren_in(*sys, arbeit);
    return arbeit;
}

// The download's running state, handed to libcurl's write callback.
struct Empfang {
    int fd = -1;
    EVP_MD_CTX* hash = nullptr;
    long long bytes = 0;
    std::optional<std::chrono::steady_clock::time_point> beginn;
    bool zu_gross = false, zu_lang = false, schreibfehler = false;
};

// libcurl aborts the transfer when the returned count differs from what it delivered, so returning
// 0 stops it; the flags record the reason for holen.
std::size_t empfangen(char* daten, std::size_t groesse, std::size_t anzahl, void* nutzer) {
    auto* e = static_cast<Empfang*>(nutzer);
    const std::size_t n = groesse * anzahl;
    const auto jetzt = std::chrono::steady_clock::now();
    // The clock starts with the first block, so time spent connecting does not count. The limit is
    // checked only when data arrives; a stalled transfer is ended by the low-speed options in
    // holen.
    if (!e->beginn) e->beginn = jetzt;
    e->bytes += static_cast<long long>(n);
    if (e->bytes > _HOECHSTGROESSE) {
        e->zu_gross = true;
        return 0;
    }
    if (jetzt - *e->beginn > std::chrono::seconds(_TIMEOUT_GESAMT)) {
        e->zu_lang = true;
        return 0;
    }
    EVP_DigestUpdate(e->hash, daten, n);
    std::size_t fertig = 0;
    // write() may take only part of a block: if 10000 of 16384 bytes are written, the next round
    // writes the remaining 6384 from offset 10000. An interrupted call is repeated.
    while (fertig < n) {
        const ssize_t w = ::write(e->fd, daten + fertig, n - fertig);
        if (w < 0) {
            if (errno == EINTR) continue;
            e->schreibfehler = true;
            return 0;
        }
        fertig += static_cast<std::size_t>(w);
    }
    return n;
}

// Two lower-case digits per byte: 0xAF gives 10 and 15, hence "af". _laden compares the text
// exactly, so the stored digests must be lower case too.
std::string hex(const unsigned char* d, unsigned int n) {
    static const char* ziffern = "0123456789abcdef";
    std::string s;
    for (unsigned int i = 0; i < n; ++i) {
        s.push_back(ziffern[d[i] >> 4]);
        s.push_back(ziffern[d[i] & 15]);
    }
    return s;
}

// Fetches the URL into the side file; the digest of what was written, or nothing on failure.
std::optional<std::string> holen(const std::string& url, const fs::path& teil, bool datei_erlaubt, long long& bytes) {
    static std::once_flag curl_einmal;
    // libcurl's global set-up should run once, before any handle exists, and call_once also covers
    // threads arriving together.
    std::call_once(curl_einmal, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Empfang e;
    // Truncation drops the remains of an earlier attempt, O_NOFOLLOW refuses a symbolic link at
    // this path, and O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    e.fd = ::open(teil.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (e.fd < 0) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    e.hash = hash.get();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    bool gut = hash && curl && EVP_DigestInit_ex(e.hash, EVP_sha256(), nullptr) == 1;
    if (gut) {
        CURL* c = curl.get();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, datei_erlaubt ? "https,file" : "https");
        // Redirects are limited to https even when the first URL may be a file.
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        // Makes an HTTP status of 400 or above a failure; otherwise the error page would be
        // written as if it were the model.
        curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
        // Keeps libcurl from using signals for its timeouts, which would disturb a program with
        // several threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_USERAGENT, "Semvora");
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, _TIMEOUT_VERBINDUNG);
        // Together with the next option this gives up when less than one byte per second arrives
        // for _TIMEOUT_VERBINDUNG seconds.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, _TIMEOUT_VERBINDUNG);
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 65536L);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &empfangen);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &e);
        gut = curl_easy_perform(c) == CURLE_OK && !e.zu_gross && !e.zu_lang && !e.schreibfehler;
    }
    // close() stands first so that it runs even after a failure; its own error counts too, as it
    // can report a write that failed late.
    gut = ::close(e.fd) == 0 && gut;
    bytes = e.bytes;
    if (!gut) return std::nullopt;
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(e.hash, d, &n) != 1) return std::nullopt;
    return hex(d, n);
}

}  // namespace

std::vector<std::string> alle_namen() {
    std::vector<std::string> namen;
    for (const Modell& m : MODELLE) namen.emplace_back(m.name);
    namen.emplace_back(ZUSATZ.name);
    return namen;
}

fs::path _mitgeliefert() {
    if (auto td = _tessdata_dir()) return *td;
    // All layouts under one base are tried before the next base, and the first existing folder
    // wins.
    for (const fs::path& basis : _resource_bases())
        for (const char* unter : {"assets/tesseract/tessdata", "quarvel/assets/tesseract/tessdata", "assets/tessdata", "tessdata"})
            if (ordner_da(basis / unter)) return basis / unter;
    return {};
}

// Asks the installed Tesseract for its languages and takes the folder from the quoted path in the
// answer. Nothing is returned without a program, without such a line, or when the named folder
// does not exist.
std::optional<fs::path> _systemverzeichnis() {
    try {
        const auto programm = _tesseract_path();
        if (!programm) return std::nullopt;
        Kindauftrag a;
        a.programm = *programm;
        a.argumente = {"--list-langs"};
        a.frist = 30s;
        a.binden = true;
        a.start = system().startumgebung();
        const Kindergebnis e = kind_ausfuehren(a);
        std::vector<std::string> zeilen;
        // Looks at the first three lines of both output streams, so it does not matter which one
        // carries the heading.
        for (const std::string* strom : {&e.ausgabe, &e.fehlerausgabe}) {
            std::size_t anfang = 0;
            for (int i = 0; i < 3 && anfang < strom->size(); ++i) {
                std::size_t ende = strom->find('\n', anfang);
                if (ende == std::string::npos) ende = strom->size();
                zeilen.push_back(strom->substr(anfang, ende - anfang));
                anfang = ende + 1;
            }
        }
        for (const std::string& z : zeilen) {
            // From a line such as: List of available languages in "/usr/share/tessdata/" (2): the
            // part between the quotes is taken. The first line with a quote and "tessdata"
            // decides; later ones are not tried.
            if (z.find('"') == std::string::npos || klein(z).find("tessdata") == std::string::npos) continue;
            const std::size_t a1 = z.find('"'), a2 = z.find('"', a1 + 1);
            if (a2 == std::string::npos) return std::nullopt;
            const fs::path ordner = z.substr(a1 + 1, a2 - a1 - 1);
            return ordner_da(ordner) ? std::optional<fs::path>(ordner) : std::nullopt;
        }
    } catch (const std::exception&) {
        stille_ausnahme("sprachdaten._systemverzeichnis:134");
    }
    return std::nullopt;
}

// Creates the folder as a side effect, so a non-empty result exists. Environment variables that
// are set but empty are skipped; if the first place cannot be created, a folder directly in the
// home directory is tried.
fs::path arbeitsverzeichnis() {
    fs::path basis;
    for (const char* v : {"LOCALAPPDATA", "APPDATA"})
        if (const char* w = std::getenv(v); w && *w) {
            basis = w;
            break;
        }
    const fs::path heim = heimordner();
    if (basis.empty() && !heim.empty()) basis = heim / ".config";
    std::error_code ec;
    if (!basis.empty()) {
        const fs::path ordner = basis / "Semvora" / "tessdata";
        fs::create_directories(ordner, ec);
        if (!ec && ordner_da(ordner)) return ordner;
    }
    if (!heim.empty()) {
        const fs::path ordner = heim / ".semvora_tessdata";
        ec.clear();
        fs::create_directories(ordner, ec);
        if (!ec && ordner_da(ordner)) return ordner;
    }
    return {};
}

fs::path verzeichnis() {
    Zustand& z = zustand_();
    std::lock_guard<std::mutex> lock(z.entscheidung);
    if (!z.entschieden) {
        // Runs under the lock, so simultaneous callers wait and the copying happens once. If it
        // throws, the flag stays false and the next call tries again.
        z.ordner = entscheiden();
        z.entschieden = true;
    }
    return z.ordner;
}

// An empty list means all models of the table. Codes not in the table are ignored, the additional
// model is checked in either case, and a model reached twice is listed once. May trigger the
// folder decision and its copying.
std::vector<std::pair<std::string, std::string>> fehlende(const std::vector<std::string>& sprachen) {
    const std::set<std::string> da = vorhandene(verzeichnis());
    std::vector<std::pair<std::string, std::string>> liste;
    auto pruefen = [&](const Modell& m) {
        const std::string name(m.name);
        if (!da.count(name) &&
            std::find_if(liste.begin(), liste.end(), [&](const auto& p) { return p.first == name; }) == liste.end())
            liste.emplace_back(name, std::string(m.variante));
    };
    if (sprachen.empty()) {
        for (const Modell& m : MODELLE) pruefen(m);
    } else {
        for (const std::string& code : sprachen)
            for (const Modell& m : MODELLE)
                if (m.code == code) pruefen(m);
    }
    pruefen(ZUSATZ);
    return liste;
}

bool bezug_erlaubt() {
    try {
        return sprachdaten_bezug_erlaubt();
    } catch (const std::exception&) {
        stille_ausnahme("sprachdaten.bezug_erlaubt");
        return false;
    }
}

bool _laden(const std::string& name, const std::string& variante, const fs::path& ordner) {
    std::optional<std::string> soll;
    try {
        // Looked up before any network access: without an expected digest nothing is downloaded.
        soll = _erwartete_pruefsumme(name);
    } catch (const std::exception&) {
        stille_ausnahme("sprachdaten._erwartete_pruefsumme");
    }
    if (!soll) {
        log_note("sprachdaten._laden", "Bezug unterblieben: fuer das Modell " + name + " ist kein Pruefwert hinterlegt.");
        return false;
    }
    std::optional<std::string> basis;
    {
        Zustand& z = zustand_();
        // Only copies the base and releases the lock again, so that verzeichnis() is not blocked
        // during the download.
        std::lock_guard<std::mutex> lock(z.entscheidung);
        basis = z.quelle;
    }
    const bool test_quelle = basis.has_value();
    const std::string url = basis.value_or(QUELLE) + "tesseract-ocr/" +
                            (variante == "fast" ? "tessdata_fast" : "tessdata_best") + "/main/" + name + ".traineddata";
    const fs::path ziel = ordner / (name + ".traineddata");
    // In the same folder, so the later rename stays within one file system. The ending ".teil"
    // also keeps vorhandene from counting an unfinished download as a model.
    const fs::path teil = ordner / (name + ".traineddata.teil");
    bool gut = false;
    try {
        long long bytes = 0;
        const std::optional<std::string> ist = holen(url, teil, test_quelle && basis->starts_with("file://"), bytes);
        if (ist && bytes >= _MINDESTGROESSE) {
            if (*ist != *soll) {
                log_note("sprachdaten._laden",
                         "Bezug verworfen: Das Modell " + name + " stimmt nicht mit dem hinterlegten Pruefwert ueberein.");
            } else {
                std::error_code ec;
                fs::remove(ziel, ec);
                // This overload throws on failure, which leaves `gut` false and leads to the
                // clean-up below.
                fs::rename(teil, ziel);
                gut = true;
            }
        }
    } catch (const std::exception&) {
        log_exception("sprachdaten._laden");
    }
    if (!gut) {
        std::error_code ec;
        // symlink_status looks at the entry itself, so a link that holen refused to open is found
        // and removed as well, not its target.
        if (fs::exists(fs::symlink_status(teil, ec)) && !fs::remove(teil, ec)) stille_ausnahme("sprachdaten._laden:241");
    }
    return gut;
}

// True when none of the requested models is missing at the end, whoever supplied them. The lock is
// held through the downloads, so a second caller waits and then finds the work done.
bool sicherstellen(const std::vector<std::string>& sprachen, const std::function<void(const std::string&)>& melde) {
    Zustand& z = zustand_();
    std::lock_guard<std::mutex> lock(z.sperre);
    std::vector<std::pair<std::string, std::string>> offen;
    for (auto& m : fehlende(sprachen))
        if (!z.erledigt.count(m.first)) offen.push_back(m);
    // Nothing new to try: true if all models are there, false at once if an earlier attempt
    // failed.
    if (offen.empty()) return fehlende(sprachen).empty();
    std::string namen;
    for (const auto& m : offen) namen += (namen.empty() ? "" : ", ") + m.first;
    const fs::path ordner = verzeichnis();
    if (ordner.empty() || !beschreibbar(ordner)) {
        // Marked as dealt with although nothing was tried, so that later calls do not repeat the
        // checks and the log note.
        for (const auto& m : offen) z.erledigt.insert(m.first);
        return false;
    }
    if (!bezug_erlaubt()) {
        for (const auto& m : offen) z.erledigt.insert(m.first);
        log_note("sprachdaten.sicherstellen", "Fehlende Sprachmodelle nicht ergaenzt (Bezug nicht erlaubt): " + namen);
        return false;
    }
    if (melde) {
        try {
            // Runs while `sperre` is held, so the callback must not call sicherstellen or
            // _zuruecksetzen. An exception from it does not stop the download.
            melde(namen);
        } catch (const std::exception&) {
            stille_ausnahme("sprachdaten.sicherstellen:269");
        }
    }
    for (const auto& m : offen) {
        // The result is not needed here: the answer comes from looking at the folder again at the
        // end.
        _laden(m.first, m.second, ordner);
        z.erledigt.insert(m.first);
    }
    ++stand_;
    {
        // The inner block must end before the last line, because fehlende calls verzeichnis(),
        // which takes this same mutex to decide afresh.
        std::lock_guard<std::mutex> l2(z.entscheidung);
        z.entschieden = false;
        z.ordner.clear();
    }
    return fehlende(sprachen).empty();
}

// Not a pure query: the first call may create the working folder and copy models. The lists are
// read one after another without a common lock, so they can differ if a download finishes in
// between.
json zustand() {
    const fs::path ordner = verzeichnis();
    const std::set<std::string> da = vorhandene(ordner);
    json fehlend = json::array();
    for (const auto& m : fehlende()) fehlend.push_back(m.first);
    return {{"verzeichnis", ordner.string()},
            {"mitgeliefert", _mitgeliefert().string()},
            {"vorhanden", std::vector<std::string>(da.begin(), da.end())},
            {"fehlend", fehlend}};
}

int stand() { return stand_.load(); }

// Waits for a running download, since that holds `sperre`. The models may then be tried again; a
// source set through _bezugsquelle_festlegen stays in force.
void _zuruecksetzen() {
    Zustand& z = zustand_();
    std::lock_guard<std::mutex> lock(z.sperre);
    std::lock_guard<std::mutex> l2(z.entscheidung);
    z.entschieden = false;
    z.ordner.clear();
    z.erledigt.clear();
    ++stand_;
}

// Takes effect with the next model _laden fetches; no value restores the built-in source. The
// digest check applies to either.
void _bezugsquelle_festlegen(std::optional<std::string> basis) {
    Zustand& z = zustand_();
    std::lock_guard<std::mutex> lock(z.entscheidung);
    z.quelle = std::move(basis);
}

}  // namespace quarvel::ocr::sprachdaten
