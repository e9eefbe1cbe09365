/*
 * Turns the exception being handled, or a plain note, into one log entry, masks file names and
 * user names in it, and appends it to a file of limited size. The catch-block entry points go
 * through schreibe_fehler, which flattens the exception chain with bericht, passes the text
 * through verdecken and hands it to schreibe; log_note starts at the masking. Failures on this
 * path are swallowed, so a caller loses at most its log entry. One mutex guards the chosen folder
 * and the file work, while the count of silent failures is a separate atomic that rises even when
 * nothing can be written.
 */
#include "quarvel/frame/diag.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cxxabi.h>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>
#include <vector>

#include <openssl/evp.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "quarvel/base/error.hpp"
#include "quarvel/frame/benutzerordner.hpp"

namespace fs = std::filesystem;

namespace quarvel {

namespace {

// In bytes, compared with the current size plus the new line: 524200 bytes and a line of 100 make
// 524300, which reaches the limit, so the file is moved aside before the line is written.
constexpr std::uintmax_t kRotationsgrenze = 524288;
constexpr std::size_t kOrtZeichen = 200;
constexpr int kHoechsteVerschachtelung = 16;

std::atomic<long> g_stille{0};

// --- masking ----------------------------------------------------------------------------------

// Python's \b after a word character: end of text or a character that is no letter, digit or "_".
constexpr const char* kEndungen =
    "\\.(?:docx|docm|doc|dotx|rtf|odt|pdf|xlsx|xlsm|xls|ods|csv|txt|msg|eml|png|jpg|jpeg|tif|tiff)"
    "(?![\\p{L}\\p{N}_])";

struct Muster {
    std::unique_ptr<icu::RegexPattern> pfad;
    std::unique_ptr<icu::RegexPattern> name;
    std::unique_ptr<icu::RegexPattern> benutzer;
};

std::unique_ptr<icu::RegexPattern> kompiliere(const std::string& muster) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError fehler{};
    std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(muster), UREGEX_CASE_INSENSITIVE, fehler, status));
    if (U_FAILURE(status)) throw std::runtime_error("masking pattern does not compile");
    return p;
}

// Kept for the whole process (never destroyed), so that the exit sweep can still log.
const Muster& muster() {
    static const Muster* m = [] {
        const std::string namenszeichen = R"([\p{L}\p{N}_\-\.\&\(\)\,\u00C0-\u024F)";
        Muster neu;
        // A drive or slash start, then the shortest run of at most 200 characters up to a known
        // ending. Blanks are allowed, so "/tmp/a b.pdf" is one match; quotes, angle brackets,
        // pipes and newlines cannot be part of it.
        neu.pfad = kompiliere(std::string(R"((?:[A-Za-z]:[\\/]|[\\/])[^\n"'<>|]{0,200}?)") + kEndungen);
        // namenszeichen is a character class left open on purpose: the first use closes it as it
        // is, the second adds a blank. A name may therefore contain blanks but not begin with one,
        // and has 1 to 100 characters before its ending.
        neu.name = kompiliere(namenszeichen + "]" + namenszeichen + " ]{0,99}" + kEndungen);
        // White space as Python's str.isspace() counts it.
        neu.benutzer = kompiliere(
            R"(((?:[A-Za-z]:\\Users\\|/home/|/Users/))([^\\/\t\n\x0B\f\r\x1C-\x1F\x85\p{Z}"']{1,64}))");
        return new Muster(std::move(neu));
    }();
    return *m;
}

// The root locale keeps lower-casing independent of the user's language, so "Bericht.PDF" and
// "bericht.pdf" give the same eight digits on each machine.
std::string kurzwert(const icu::UnicodeString& text) {
    icu::UnicodeString klein(text);
    klein.toLower(icu::Locale::getRoot());
    std::string utf8;
    klein.toUTF8String(utf8);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int laenge = 0;
    if (EVP_Digest(utf8.data(), utf8.size(), digest, &laenge, EVP_sha256(), nullptr) != 1 || laenge < 4)
        throw std::runtime_error("sha-256 failed");
    static constexpr char hex[] = "0123456789abcdef";
    std::string wert;
    for (unsigned i = 0; i < 4; ++i) {
        wert += hex[digest[i] >> 4];
        wert += hex[digest[i] & 0xF];
    }
    return wert;
}

// Rebuilds the text from the stretches between matches and what ersatz returns for each match. pos
// is the end of the last match: with one match from 5 to 12 in a text of 20, characters 0 to 4 are
// copied, the replacement follows, and 12 to 19 are added after the loop.
template <typename Ersatz>
icu::UnicodeString ersetze(const icu::RegexPattern& p, const icu::UnicodeString& text, Ersatz ersatz) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(p.matcher(text, status));
    if (U_FAILURE(status)) throw std::runtime_error("masking matcher failed");
    icu::UnicodeString aus;
    int32_t pos = 0;
    while (m->find(status) && U_SUCCESS(status)) {
        const int32_t anfang = m->start(status);
        const int32_t ende = m->end(status);
        aus.append(text, pos, anfang - pos);
        aus.append(ersatz(*m, status));
        pos = ende;
    }
    // The loop also ends when the regex engine fails; throwing here keeps a text that is only
    // partly masked from being returned.
    if (U_FAILURE(status)) throw std::runtime_error("masking search failed");
    aus.append(text, pos, text.length() - pos);
    return aus;
}

icu::UnicodeString datei_ersatz(icu::RegexMatcher& m, UErrorCode& status) {
    const icu::UnicodeString treffer = m.group(status);
    // The pattern ends with the file ending, so the last dot is the one before it:
    // "/tmp/Brief.PDF" gives the type "pdf". The hash covers the whole match, folder included.
    icu::UnicodeString endung = treffer.tempSubString(treffer.lastIndexOf(u'.') + 1);
    endung.toLower(icu::Locale::getRoot());
    std::string art;
    endung.toUTF8String(art);
    return icu::UnicodeString::fromUTF8("<Datei " + kurzwert(treffer) + ", Art " + art + ">");
}

icu::UnicodeString benutzer_ersatz(icu::RegexMatcher& m, UErrorCode& status) {
    icu::UnicodeString aus = m.group(1, status);
    aus.append(icu::UnicodeString::fromUTF8("<Benutzer " + kurzwert(m.group(2, status)) + ">"));
    return aus;
}

// --- the failure report -------------------------------------------------------------------------

std::string typname(const char* roh) {
    int status = 0;
    // __cxa_demangle returns memory from malloc, so it has to be released with std::free and not
    // with delete.
    std::unique_ptr<char, void (*)(void*)> lesbar(abi::__cxa_demangle(roh, nullptr, nullptr, &status), std::free);
    return status == 0 && lesbar ? std::string(lesbar.get()) : std::string(roh);
}

// Adds one entry for this failure and then follows the nested exceptions inward, so teile runs
// from the outermost failure to its cause. Rethrowing is how the type behind an exception_ptr is
// found. An Error is labelled with its own kind(), other standard exceptions with their demangled
// type name. The depth limit ends the recursion after 16 entries.
void beschreibe(const std::exception_ptr& fehler, std::vector<std::string>& teile, int tiefe) {
    if (!fehler || tiefe >= kHoechsteVerschachtelung) return;
    try {
        std::rethrow_exception(fehler);
    } catch (const Error& e) {
        teile.push_back(std::string(e.kind()) + ": " + e.what());
        if (auto* innen = dynamic_cast<const std::nested_exception*>(&e))
            beschreibe(innen->nested_ptr(), teile, tiefe + 1);
    } catch (const std::exception& e) {
        teile.push_back(typname(typeid(e).name()) + ": " + e.what());
        if (auto* innen = dynamic_cast<const std::nested_exception*>(&e))
            beschreibe(innen->nested_ptr(), teile, tiefe + 1);
    } catch (...) {
        const std::type_info* typ = abi::__cxa_current_exception_type();
        teile.push_back(typ ? typname(typ->name()) : std::string("unbekannter Fehler"));
    }
}

// One line: the failure and the failures that caused it, white space trimmed, line breaks " | ".
std::string bericht(const std::exception_ptr& fehler) {
    std::vector<std::string> teile;
    beschreibe(fehler, teile, 0);
    std::string text;
    // The newline put between two entries becomes a separator further down, so A caused by B reads
    // "A | verursacht durch: B".
    for (std::size_t i = 0; i < teile.size(); ++i) text += (i ? "\nverursacht durch: " : "") + teile[i];
    const auto anfang = text.find_first_not_of(" \t\r\n\v\f");
    if (anfang == std::string::npos) return {};
    text = text.substr(anfang, text.find_last_not_of(" \t\r\n\v\f") - anfang + 1);
    std::string zeile;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // Skips the second half of a "\r\n" pair, so that one line break gives one separator.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            zeile += " | ";
        } else {
            zeile += text[i];
        }
    }
    return zeile;
}

// Counts UTF-8 characters, not bytes, so that valid text is not cut inside a character. Bytes of
// the form 10xxxxxx continue a character and are not counted. With a limit of 2, "aüb" is cut at
// index 3, where the third character begins.
std::string erste_zeichen(std::string_view text, std::size_t anzahl) {
    std::size_t zeichen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && zeichen++ == anzahl)
            return std::string(text.substr(0, i));
    }
    return std::string(text);
}

// --- the writer ---------------------------------------------------------------------------------

struct Protokoll {
    std::mutex sperre;
    fs::path festgelegt;
};

// Never destroyed, so that handlers running at process exit can still write.
Protokoll& protokoll() {
    static Protokoll* p = new Protokoll;
    return *p;
}

// The caller must hold p.sperre. An empty result means that no folder was set and no home folder
// is known; both callers then go without a file.
fs::path ordner_von(const Protokoll& p) {
    if (!p.festgelegt.empty()) return p.festgelegt;
    const fs::path heim = heimordner();
    return heim.empty() ? fs::path() : heim / ".semvora";
}

std::string zeitstempel() {
    const auto jetzt = std::chrono::system_clock::now();
    const std::time_t sekunden = std::chrono::system_clock::to_time_t(jetzt);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(jetzt.time_since_epoch()).count() % 1000;
    std::tm lokal{};
    localtime_r(&sekunden, &lokal);
    char puffer[96];
    std::snprintf(puffer, sizeof puffer, "%04d-%02d-%02d %02d:%02d:%02d,%03d", lokal.tm_year + 1900,
                  lokal.tm_mon + 1, lokal.tm_mday, lokal.tm_hour, lokal.tm_min, lokal.tm_sec, static_cast<int>(ms));
    return puffer;
}

void schreibe(std::string_view context, const std::string& text) {
    const std::string zeile = zeitstempel() + " INFO " + std::string(context) + " | " + text + "\n";
    Protokoll& p = protokoll();
    std::lock_guard<std::mutex> lock(p.sperre);
    const fs::path ordner = ordner_von(p);
    if (ordner.empty()) return;
    std::error_code ec;
    if (!fs::is_directory(ordner, ec)) {
        // Parent folders get default permissions, the log folder itself is made by mkdir for the
        // owner alone. A failed mkdir is accepted when the folder exists by now, for example
        // because another process was quicker.
        fs::create_directories(ordner.parent_path(), ec);
        if (::mkdir(ordner.c_str(), 0700) != 0 && !fs::is_directory(ordner, ec)) return;
    }
    const fs::path datei = ordner / "diagnose.log";
    const std::uintmax_t groesse = fs::file_size(datei, ec);
    // An empty file is not rotated, so one line longer than the limit does not push an empty file
    // over the kept one. If the rename fails, the line is appended to the current file.
    if (!ec && groesse > 0 && groesse + zeile.size() >= kRotationsgrenze)
        fs::rename(datei, ordner / "diagnose.log.1", ec);
    const int fd = ::open(datei.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::size_t geschrieben = 0;
    while (geschrieben < zeile.size()) {
        const ssize_t n = ::write(fd, zeile.data() + geschrieben, zeile.size() - geschrieben);
        if (n <= 0) break;
        geschrieben += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// Must run while a catch block is active, here or in a caller, because it takes the failure from
// current_exception. Masking is applied to the finished report and so covers the nested messages
// too.
void schreibe_fehler(std::string_view context) noexcept {
    try {
        const std::exception_ptr fehler = std::current_exception();
        if (!fehler) return;
        schreibe(context, verdecken(bericht(fehler)));
    } catch (...) {
    }
}

}  // namespace

std::string verdecken(std::string_view text) noexcept {
    try {
        if (text.empty()) return std::string(text);
        const Muster& m = muster();
        icu::UnicodeString arbeit = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
        // The order matters: a path has to be replaced as a whole before the bare-name pattern can
        // take just its last part. The user pattern comes last and handles home folders in paths
        // without a document ending. The replacement text has no dot before its type, so the
        // second pass does not match it again.
        arbeit = ersetze(*m.pfad, arbeit, datei_ersatz);
        arbeit = ersetze(*m.name, arbeit, datei_ersatz);
        arbeit = ersetze(*m.benutzer, arbeit, benutzer_ersatz);
        std::string aus;
        arbeit.toUTF8String(aus);
        return aus;
    } catch (...) {
        try {
            // Building this string may allocate and throw; an exception leaving a noexcept
            // function would end the process, hence the inner handler.
            return "<Angabe verdeckt>";
        } catch (...) {
            return {};
        }
    }
}

void stille_ausnahme(std::string_view ort) noexcept {
    // Counted before anything that can fail, so the number does not depend on the log being
    // writable.
    g_stille.fetch_add(1, std::memory_order_relaxed);
    try {
        schreibe_fehler("still:" + erste_zeichen(ort, kOrtZeichen));
    } catch (...) {
    }
}

void erwartetes_fehlschlagen(std::string_view ort) noexcept {
    try {
        schreibe_fehler("erwartet:" + erste_zeichen(ort, kOrtZeichen));
    } catch (...) {
    }
}

void log_exception(std::string_view context) noexcept { schreibe_fehler(context); }

void log_note(std::string_view context, std::string_view message) noexcept {
    try {
        schreibe(context, verdecken(message));
    } catch (...) {
    }
}

long stille_anzahl() noexcept { return g_stille.load(std::memory_order_relaxed); }

void stille_zuruecksetzen() noexcept { g_stille.store(0, std::memory_order_relaxed); }

void pdf_verweiswarnung_daempfen() noexcept {}

fs::path diagnose_datei() noexcept {
    try {
        Protokoll& p = protokoll();
        std::lock_guard<std::mutex> lock(p.sperre);
        const fs::path ordner = ordner_von(p);
        return ordner.empty() ? fs::path() : ordner / "diagnose.log";
    } catch (...) {
        return {};
    }
}

void diagnose_ordner_festlegen(const fs::path& ordner) noexcept {
    try {
        Protokoll& p = protokoll();
        std::lock_guard<std::mutex> lock(p.sperre);
        // Takes effect with the next entry, since schreibe looks up the folder each time and keeps
        // no file open.
        p.festgelegt = ordner;
    } catch (...) {
    }
}

}  // namespace quarvel
