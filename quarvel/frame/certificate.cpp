/*
 * Issues and checks signed comparison certificates and keeps the key and run id behind them. A
 * request enters at nachweis_schreiben, which fills an Ausstellung; claim_bauen hashes the
 * compared files and assembles the claim, and signieren signs its canonical bytes with the pair
 * from installation_keypair. verify_certificate rebuilds the same bytes from a parsed certificate,
 * so canonical_bytes must give one result on both sides. Calls share the run id of their thread,
 * the key folder behind a mutex, and the key file, which several processes may try to create at
 * once. For its id to reach the certificate, lauf_beginnen has to run first, on the same thread.
 */
#include "quarvel/frame/certificate.hpp"

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <fstream>
#include <mutex>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include "quarvel/base/pfad.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/frame/util.hpp"
#include "quarvel/frame/version.hpp"

namespace fs = std::filesystem;

namespace quarvel {
namespace {

// Empty means that no run is open. Each thread has its own copy, so a worker thread does not see a
// run opened elsewhere, and nachweis_schreiben there makes a fresh id unless cert_id is given.
thread_local std::string laufende_kennung;

std::string hex(const unsigned char* daten, std::size_t n) {
    static constexpr char ziffern[] = "0123456789abcdef";
    std::string aus;
    for (std::size_t i = 0; i < n; ++i) {
        aus.push_back(ziffern[daten[i] >> 4]);
        aus.push_back(ziffern[daten[i] & 15]);
    }
    return aus;
}

std::string zufallsbytes(std::size_t n) {
    std::string bytes(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(n)) != 1) throw SchluesselFehler("Zufallszahlen nicht verfuegbar");
    return bytes;
}

// --- files of the system -------------------------------------------------------------------------

#ifdef _WIN32

// A new file of that name for writing, never one that is there (a link included), not inherited
// by children; -1 and errno on failure (EEXIST when the name is taken). Its permissions are those
// the settings folder in the user's profile passes on.
int neu_oeffnen(const fs::path& pfad) {
    return ::_wopen(pfad.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
long schreiben(int fd, const char* daten, std::size_t n) {
    return ::_write(fd, daten, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
}
int auf_platte(int fd) { return ::_commit(fd); }
int schliessen(int fd) { return ::_close(fd); }
// Gives the complete side file the target's name unless a file has it: 0, or -1 and errno
// (EEXIST when the name is taken). Windows's move without replacing is atomic on one volume.
int ohne_ersetzen_ablegen(const fs::path& seite, const fs::path& ziel) {
    if (::MoveFileExW(seite.c_str(), ziel.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
    // The Windows error is mapped to errno because exklusiv_ablegen decides by errno on both
    // platforms; EEXIST must stay distinct, as it means that another process was first.
    const DWORD fehler = ::GetLastError();
    errno = fehler == ERROR_ALREADY_EXISTS || fehler == ERROR_FILE_EXISTS ? EEXIST
            : fehler == ERROR_ACCESS_DENIED                               ? EACCES
                                                                          : EIO;
    return -1;
}
std::tm utc_zeit(std::time_t t) {
    std::tm utc{};
    ::gmtime_s(&utc, &t);
    return utc;
}

#else

// A new file of that name for writing, owner-only, never one that is there nor through a link,
// not inherited by children; -1 and errno on failure (EEXIST when the name is taken).
int neu_oeffnen(const fs::path& pfad) {
    // The mode applies at creation, so the file never exists with wider permissions than 0600;
    // setting them afterwards would leave a gap.
    return ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}
long schreiben(int fd, const char* daten, std::size_t n) { return ::write(fd, daten, n); }
int auf_platte(int fd) { return ::fsync(fd); }
int schliessen(int fd) { return ::close(fd); }
// Links the complete side file to the target's name unless a file has it: 0, or -1 and errno
// (EEXIST when the name is taken; EPERM and the like where the file system has no hard links).
int ohne_ersetzen_ablegen(const fs::path& seite, const fs::path& ziel) { return ::link(seite.c_str(), ziel.c_str()); }
std::tm utc_zeit(std::time_t t) {
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    return utc;
}

#endif

// --- keys ------------------------------------------------------------------------------------------

using PKey = std::shared_ptr<EVP_PKEY>;
PKey halten(EVP_PKEY* k) { return PKey(k, EVP_PKEY_free); }

std::string roher_oeffentlicher_schluessel(EVP_PKEY* k) {
    std::array<unsigned char, 32> roh{};
    std::size_t laenge = roh.size();
    if (EVP_PKEY_get_raw_public_key(k, roh.data(), &laenge) != 1 || laenge != roh.size())
        throw SchluesselFehler("oeffentlicher Schluessel nicht lesbar");
    return std::string(reinterpret_cast<const char*>(roh.data()), laenge);
}

Schluesselpaar paar_aus(PKey privat, bool einmalig) {
    Schluesselpaar p;
    p.public_b64 = base64(roher_oeffentlicher_schluessel(privat.get()));
    p.privat = std::move(privat);
    p.einmalig = einmalig;
    return p;
}

// Without a callback OpenSSL would ask for the passphrase of an encrypted key on the terminal and
// wait; this one answers at once with an empty one.
int kein_passwort(char*, int, int, void*) { return 0; }

// An unencrypted PEM private key of type Ed25519, or nothing.
PKey pem_lesen(const std::string& text) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), int(text.size())), BIO_free);
    if (!bio) return nullptr;
    EVP_PKEY* k = PEM_read_bio_PrivateKey(bio.get(), nullptr, kein_passwort, nullptr);
    if (!k) return nullptr;
    // Owned before the type check, so that a key of another type is freed on the early return.
    PKey schluessel = halten(k);
    if (EVP_PKEY_get_id(k) != EVP_PKEY_ED25519) return nullptr;
    return schluessel;
}

// The PEM is plain; protection is left to geheim_schuetzen in schluessel_ablegen. The memory
// BIO_get_mem_data points to belongs to the BIO, so the text is copied out before the BIO is
// freed.
std::string pem_text(EVP_PKEY* k) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), k, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw SchluesselFehler("Schluessel nicht als PEM darstellbar");
    char* daten = nullptr;
    const long laenge = BIO_get_mem_data(bio.get(), &daten);
    return std::string(daten, std::size_t(laenge));
}

PKey schluessel_erzeugen() {
    EVP_PKEY* k = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                    EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &k) != 1)
        throw SchluesselFehler("Schluesselerzeugung fehlgeschlagen");
    return halten(k);
}

// The key stored in the key file, or nothing when it cannot be read or parsed.
PKey gespeicherten_schluessel_lesen(const fs::path& datei) {
    std::string klar;
    try {
        klar = geheim_lesen(datei_bytes(datei));
    } catch (...) {
        erwartetes_fehlschlagen("certificate._schluessel_lesen:datei");
        return nullptr;
    }
    if (klar.empty()) return nullptr;
    PKey k = pem_lesen(klar);
    if (!k) {
        // Thrown and caught on the spot so that stille_ausnahme runs while an exception is being
        // handled, as at its other calls.
        try {
            throw SchluesselFehler("Signierschluessel nicht lesbar");
        } catch (...) {
            stille_ausnahme("certificate._schluessel_lesen");
        }
    }
    return k;
}

// Creates the file exclusively with owner-only permission and writes the text; false when a
// file of that name exists. A failed write removes the file and throws.
bool exklusiv_schreiben(const fs::path& pfad, const std::string& text) {
    const int fd = neu_oeffnen(pfad);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        throw std::system_error(errno, std::generic_category(), "Schluesseldatei nicht anlegbar");
    }
    bool geschrieben = true;
    std::size_t fertig = 0;
    // A write may take fewer bytes than asked: of 119 bytes, if 100 are taken, fertig becomes 100
    // and the next pass hands over the last 19.
    while (fertig < text.size()) {
        const long n = schreiben(fd, text.data() + fertig, text.size() - fertig);
        if (n <= 0) {
            geschrieben = false;
            break;
        }
        fertig += std::size_t(n);
    }
    // Forces the data to disk before exklusiv_ablegen gives the file its final name; otherwise a
    // power loss could leave that name on an empty or partial key.
    if (geschrieben && auf_platte(fd) != 0) geschrieben = false;
    if (schliessen(fd) != 0) {
        try {
            throw std::system_error(errno, std::generic_category(), "close");
        } catch (...) {
            stille_ausnahme("certificate._schluessel_schreiben:close");
        }
    }
    // Removal follows the close because Windows does not delete a file opened this way while it is
    // open. A fixed EIO is thrown, as errno may have changed since the failed write.
    if (!geschrieben) {
        std::error_code ec;
        fs::remove(pfad, ec);
        throw std::system_error(EIO, std::generic_category(), "Schluesseldatei nicht schreibbar");
    }
    return true;
}

// Writes the complete file beside the target, then gives it the target's name only when no file is
// there, so that a reader never meets a half-written key: true when this call created the key
// file, false when one existed already. Where the file system has no hard links, the key file
// itself is created exclusively.
bool exklusiv_ablegen(const fs::path& ziel, const std::string& text) {
    // Six random bytes give twelve hex digits, so the side file is named, for example,
    // "cert_signing_key.bin.0a1b2c3d4e5f.neu". It lies in the target's folder because a hard link
    // cannot cross file systems.
    const std::string zufall = zufallsbytes(6);
    const fs::path seite =
        ziel.parent_path() / (ziel.filename().string() + "." + hex(reinterpret_cast<const unsigned char*>(zufall.data()), zufall.size()) + ".neu");
    if (!exklusiv_schreiben(seite, text)) throw std::system_error(EEXIST, std::generic_category(), "Hilfsdatei vorhanden");
    const int rc = ohne_ersetzen_ablegen(seite, ziel);
    // Saved at once, since fs::remove may overwrite errno.
    const int fehler = errno;
    std::error_code ec;
    // After a link both names belong to one file and only the side name goes; after a Windows move
    // nothing is left under it.
    fs::remove(seite, ec);
    if (rc == 0) return true;
    if (fehler == EEXIST) return false;
    // These codes say that linking is not possible here, not that the name is taken. The direct
    // write still refuses an existing file, so the first key keeps winning.
    if (fehler == EPERM || fehler == ENOTSUP || fehler == EOPNOTSUPP || fehler == EMLINK || fehler == ENOSYS)
        return exklusiv_schreiben(ziel, text);
    throw std::system_error(fehler, std::generic_category(), "Schluesseldatei nicht ablegbar");
}

// Stores the key protected; returns whether this call created the file (false: one was there).
bool schluessel_ablegen(const fs::path& datei, EVP_PKEY* k) {
    const std::string klar = pem_text(k);
    const std::string geschuetzt = geheim_schuetzen(klar);
    // Unchanged text means that geheim_schuetzen applied no protection. The key is stored all the
    // same, and the log says so.
    if (geschuetzt == klar)
        log_note("certificate.installation_keypair", "Signierschluessel ohne gesicherte Ablage des Systems abgelegt.");
    return exklusiv_ablegen(datei, geschuetzt);
}

// Uses k when there is one, else generates a key, and marks it einmalig either way. The
// certificate still verifies against the key it carries, but not against a list that holds only
// the installation key.
Schluesselpaar einmaliger_schluessel(PKey k, std::string_view grund) {
    log_note("certificate.installation_keypair", std::string(grund) + " Nachweis mit einmaligem Schluessel signiert.");
    return paar_aus(k ? std::move(k) : schluessel_erzeugen(), true);
}

// Guards festgelegter_ordner; hold it for every access, because that function returns a reference
// to the shared path.
std::mutex ordner_sperre;
fs::path& festgelegter_ordner() {
    static fs::path ordner;
    return ordner;
}

// --- JSON ------------------------------------------------------------------------------------------

// The same value with the keys of every object sorted by code point (UTF-8 byte order is code
// point order).
nlohmann::json sortiert(const Nachweis& wert) { return nlohmann::json(wert); }

std::string jetzt_iso() {
    const std::tm utc = utc_zeit(std::time(nullptr));
    char puffer[40];
    std::strftime(puffer, sizeof puffer, "%Y-%m-%dT%H:%M:%S+00:00", &utc);
    return puffer;
}

// Only the file name enters, without its folder. verify_certificate compares the checksum and not
// the name, so a renamed file still verifies.
Nachweis datei_angabe(const fs::path& pfad) {
    Nachweis d = Nachweis::object();
    d["name"] = gueltiges_utf8(pfad.filename().string());
    d["sha256"] = sha256_gelesen(pfad);
    return d;
}

// The order of the tests matters: a nlohmann type_error is also a nlohmann exception and has to be
// asked for first. A claim without "original" makes at() throw out_of_range, which ends as
// "ValueError".
std::string fehlername(const std::exception& e) {
    if (auto q = dynamic_cast<const Error*>(&e)) return q->kind();
    if (dynamic_cast<const nlohmann::json::type_error*>(&e)) return "TypeError";
    if (dynamic_cast<const nlohmann::json::exception*>(&e)) return "ValueError";
    if (dynamic_cast<const std::system_error*>(&e)) return "OSError";
    return "Error";
}

// A trusted-key entry as a fingerprint: a Base64 key, or 64 hex digits with blanks or colons.
std::optional<std::string> als_fingerabdruck(const std::string& eintrag) {
    // Hex digits are also Base64 characters, but 64 of them decode to 48 bytes, not 32, so a
    // fingerprint is refused as a key and goes on to the hex reading below.
    try {
        return schluessel_fingerabdruck(eintrag);
    } catch (const SchluesselFehler&) {
    }
    std::string hexziffern;
    for (unsigned char c : eintrag) {
        if (c == ' ' || c == ':' || c == '\t') continue;
        if (!std::isxdigit(c)) return std::nullopt;
        hexziffern.push_back(char(std::tolower(c)));
    }
    // A SHA-256 value has exactly 64 digits. Other lengths, an empty entry included, give nullopt,
    // which equals no fingerprint, so a malformed entry trusts no key.
    if (hexziffern.size() != 64) return std::nullopt;
    return hexziffern;
}

std::shared_ptr<EVP_PKEY> oeffentlicher_schluessel(const std::string& b64) {
    auto roh = base64_lesen(b64);
    if (!roh || roh->size() != 32) throw SchluesselFehler("kein Ed25519-Schluessel");
    EVP_PKEY* k = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                              reinterpret_cast<const unsigned char*>(roh->data()), roh->size());
    if (!k) throw SchluesselFehler("kein Ed25519-Schluessel");
    return halten(k);
}

// Ed25519 takes the message itself, so no digest is named and the data goes in with one call.
// EVP_DigestVerify returns 1 for a match, 0 for a mismatch and may return a negative value on
// errors; comparing with 1 refuses both others.
bool signatur_stimmt(EVP_PKEY* schluessel, const std::string& signatur, const std::string& daten) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, schluessel) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signatur.data()), signatur.size(),
                            reinterpret_cast<const unsigned char*>(daten.data()), daten.size()) == 1;
}

// Whether everything beside the signed claim is bound by it: the certificate holds no other keys
// than those signieren writes, its id is the claim's, the algorithm and the signer are the only
// values this program writes, and the key it carries is written as signieren writes it (and is
// the key checked against, where one was named). So no byte of a certificate can change, or be
// added, without the check failing, except the layout the canonical bytes leave open.
bool nur_signierte_angaben(const Nachweis& cert, const std::optional<std::string>& public_key_b64) {
    // Must list the keys signieren writes: one added there and not here would make new
    // certificates fail with "nicht_signierte_angaben".
    static constexpr std::array<std::string_view, 6> SCHLUESSEL{"id", "claim", "signature", "signature_alg", "signer",
                                                                "signer_public_key"};
    for (auto it = cert.begin(); it != cert.end(); ++it)
        if (std::find(SCHLUESSEL.begin(), SCHLUESSEL.end(), it.key()) == SCHLUESSEL.end()) return false;
    // Gives nullopt for a missing or non-text value. As nullopt differs from every string, the
    // comparisons below also refuse absent fields. The certificate must already be known to hold a
    // "claim" object, which verify_certificate checks first.
    const auto text = [&cert](const char* name) -> std::optional<std::string> {
        const auto it = cert.find(name);
        if (it == cert.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    const auto claim_id = cert.at("claim").find("id");
    if (claim_id == cert.at("claim").end() || !claim_id->is_string() || text("id") != claim_id->get<std::string>()) return false;
    if (text("signature_alg") != "ed25519" || text("signer") != "installation") return false;
    // The carried key may be absent when the caller named one. When present it has to be in the
    // exact spelling base64 produces, since another spelling of the same bytes would change the
    // certificate without touching the signature.
    if (cert.contains("signer_public_key")) {
        const std::optional<std::string> getragen = text("signer_public_key");
        if (!getragen) return false;
        const std::optional<std::string> roh = base64_lesen(*getragen);
        if (!roh || base64(*roh) != *getragen) return false;
        if (public_key_b64 && base64_lesen(*public_key_b64) != roh) return false;
    }
    return true;
}

}  // namespace

// --- run id --------------------------------------------------------------------------------------

std::string neue_kennung() {
    std::string b = zufallsbytes(16);
    // Sets the version and variant bits of a UUID: the high half of byte 6 becomes 4, and the top
    // two bits of byte 8 become 10. A random 0xff turns into 0x4f in byte 6 and 0xbf in byte 8.
    b[6] = char((static_cast<unsigned char>(b[6]) & 0x0f) | 0x40);
    b[8] = char((static_cast<unsigned char>(b[8]) & 0x3f) | 0x80);
    return hex(reinterpret_cast<const unsigned char*>(b.data()), b.size());
}

// Replaces a run still open on this thread. An empty id handed in is stored as it is and reads
// back as no run.
std::string lauf_beginnen(const std::optional<std::string>& kennung) {
    laufende_kennung = kennung ? *kennung : neue_kennung();
    return laufende_kennung;
}

void lauf_beenden() { laufende_kennung.clear(); }

std::string laufkennung() { return laufende_kennung; }

std::string kennung_kurz(std::string_view kennung) {
    std::string aus;
    const std::string_view kopf = kennung.substr(0, 16);
    for (std::size_t i = 0; i < kopf.size(); i += 4) {
        if (i) aus.push_back(' ');
        aus.append(kopf.substr(i, 4));
    }
    return aus;
}

// --- claim parts ---------------------------------------------------------------------------------

std::string changes_digest(const std::vector<Digesteintrag>& eintraege) {
    // The separators keep the field boundaries in the hash: without them old "ab", new "c" and old
    // "a", new "bc" would give the same bytes. An empty list hashes "n=0". A change to this layout
    // changes the digest of comparisons that are otherwise the same.
    std::string daten;
    for (const auto& e : eintraege) {
        daten += e.kind;
        daten += '\x1f';
        daten += e.alt;
        daten += '\x1f';
        daten += e.neu;
        daten += '\x1e';
    }
    daten += "n=" + std::to_string(eintraege.size());
    return sha256_hex(daten);
}

std::string zahl_als_text(double wert) {
    // 87.5 is written as "87.5000" and cut to "87.5"; 100 goes from "100.0000" over "100." to
    // "100". to_chars ignores the locale, so the point never becomes a comma. A number too long
    // for the buffer gives "0".
    char puffer[64];
    auto [ende, ec] = std::to_chars(puffer, puffer + sizeof puffer, wert, std::chars_format::fixed, 4);
    if (ec != std::errc()) return "0";
    std::string t(puffer, ende);
    if (t.find('.') != std::string::npos) {
        while (!t.empty() && t.back() == '0') t.pop_back();
        if (!t.empty() && t.back() == '.') t.pop_back();
    }
    return t;
}

// The limit is where rounding would reach 100: 100 - 0.05 = 99.95 with one decimal, 99.995 with
// two. So 99.97 counts as under 100 with one decimal but not with two.
bool unter_hundert(double prozent, bool identisch, int stellen) {
    return !identisch && prozent >= 100.0 - 0.5 * std::pow(10.0, -stellen);
}

double angezeigte_aehnlichkeit(double prozent, bool identisch, int stellen) {
    // Below the limit the value passes through unrounded, so the caller still has to format it:
    // with one decimal 99.97 becomes 99.9, while 87.46 stays 87.46.
    if (!unter_hundert(prozent, identisch, stellen)) return prozent;
    return 100.0 - std::pow(10.0, -stellen);
}

Nachweis kennzahlen_json(const Kennzahlen& k) {
    char puffer[64];
    double gerundet = 0.0;
    // Rounds by printing one decimal and reading the text back: 87.46 gives "87.5", then 87.5. If
    // printing fails, the figure stays 0.
    auto [ende, ec] = std::to_chars(puffer, puffer + sizeof puffer, k.similarity_percent, std::chars_format::fixed, 1);
    if (ec == std::errc()) std::from_chars(puffer, ende, gerundet);
    Nachweis z = Nachweis::object();
    z["changes_total"] = k.changes_total;
    z["format_changes"] = k.format_changes;
    // Written as text, so the signed bytes do not depend on how a library prints floating-point
    // numbers. 99.97 would become "100" here; the cap for results that differ has to be applied
    // before, as kennzahlen_aus does.
    z["similarity_percent"] = zahl_als_text(gerundet);
    z["words_deleted"] = k.words_deleted;
    z["words_inserted"] = k.words_inserted;
    z["words_moved"] = k.words_moved;
    return z;
}

// An .xlsx may meet an .xlsm and still counts as a workbook pair. Other pairs keep their order:
// .pdf with .docx gives "pdf+docx". The test for an empty extension keeps substr(1) from throwing;
// that side of the name then stays empty.
std::string vergleichsweg(const fs::path& old_path, const fs::path& new_path) {
    const std::string a = kleine_endung(old_path);
    const std::string b = kleine_endung(new_path);
    if (a == ".docx" && b == ".docx") return "native_docx";
    auto mappe = [](const std::string& e) { return e == ".xlsx" || e == ".xlsm"; };
    if (mappe(a) && mappe(b)) return "spreadsheet";
    return (a.empty() ? a : a.substr(1)) + "+" + (b.empty() ? b : b.substr(1));
}

// Decodes and encodes again. claim_bauen relies on it for names because dump() throws on
// ill-formed UTF-8.
std::string gueltiges_utf8(std::string_view text) { return text::to_utf8(text::from_utf8(text)); }

// --- keys ----------------------------------------------------------------------------------------

fs::path schluesselordner() {
    {
        std::lock_guard<std::mutex> l(ordner_sperre);
        if (!festgelegter_ordner().empty()) return festgelegter_ordner();
    }
    return standard_einstellungsdatei().parent_path();
}

void schluesselordner_festlegen(const fs::path& ordner) {
    std::lock_guard<std::mutex> l(ordner_sperre);
    festgelegter_ordner() = ordner;
}

Schluesselpaar neues_schluesselpaar() { return paar_aus(schluessel_erzeugen(), true); }

Schluesselpaar installation_keypair() { return installation_keypair(schluesselordner()); }

Schluesselpaar installation_keypair(const fs::path& ordner) {
    const fs::path datei = ordner / SCHLUESSELDATEI;
    std::error_code ec;
    // create_directories returns true only when it made the folder, so the permissions of a folder
    // that was already there are left alone.
    if (!fs::exists(ordner, ec) && fs::create_directories(ordner, ec))
        fs::permissions(ordner, fs::perms::owner_all, fs::perm_options::replace, ec);
    // symlink_status does not follow links, so a dangling link under the key's name counts as
    // present and no new key is made. A look-up that fails for a reason other than "not found"
    // counts as present too.
    const bool vorhanden = fs::symlink_status(datei, ec).type() != fs::file_type::not_found;
    if (vorhanden) {
        if (PKey k = gespeicherten_schluessel_lesen(datei)) return paar_aus(std::move(k), false);
        // Replacing the file would give the installation a new identity and orphan every
        // certificate signed so far; the file stays for the user or an administrator to mend.
        return einmaliger_schluessel(nullptr, "Signierschluessel vorhanden, aber nicht lesbar; Datei bleibt unveraendert.");
    }
    const fs::path alt = ordner / ALTE_SCHLUESSELDATEI;
    if (fs::exists(alt, ec)) {
        PKey k;
        try {
            k = pem_lesen(datei_bytes(alt));
        } catch (...) {
            erwartetes_fehlschlagen("certificate.installation_keypair:alt");
        }
        if (k) {
            try {
                // The old file goes only after the new one is stored. If another process stored a
                // key first, that readable key wins. If storing throws, the old key still signs
                // and stays in its file, so it is not marked einmalig and a later call can try
                // again.
                if (schluessel_ablegen(datei, k.get())) {
                    fs::remove(alt);
                    log_note("certificate.installation_keypair", "Signierschluessel in die gesicherte Ablage uebernommen.");
                } else if (PKey vorhandener = gespeicherten_schluessel_lesen(datei)) {
                    return paar_aus(std::move(vorhandener), false);
                }
            } catch (...) {
                stille_ausnahme("certificate.installation_keypair:uebernahme");
            }
            return paar_aus(std::move(k), false);
        }
    }
    PKey neu = schluessel_erzeugen();
    try {
        if (schluessel_ablegen(datei, neu.get())) return paar_aus(std::move(neu), false);
    } catch (...) {
        stille_ausnahme("certificate.installation_keypair:neu");
        // The key signs this certificate but was not stored, so it is marked einmalig: a later
        // call will not find it.
        return paar_aus(std::move(neu), true);
    }
    // Another process stored its key first: that key is the installation's.
    if (PKey gewinner = gespeicherten_schluessel_lesen(datei)) return paar_aus(std::move(gewinner), false);
    return einmaliger_schluessel(std::move(neu), "Signierschluessel eines anderen Prozesses nicht lesbar.");
}

std::string schluessel_fingerabdruck(const std::string& public_b64) {
    auto roh = base64_lesen(public_b64);
    if (!roh || roh->size() != 32) throw SchluesselFehler("kein Ed25519-Schluessel");
    return sha256_hex(*roh);
}

// --- certificate ---------------------------------------------------------------------------------

std::string canonical_bytes(const Nachweis& claim) { return sortiert(claim).dump(); }

std::string certificate_to_json(const Nachweis& cert) { return sortiert(cert).dump(2); }

Nachweis signieren(Nachweis claim, const Schluesselpaar& schluessel) {
    // The signed bytes are taken before the claim is moved into the certificate, and "id" is read
    // before that move too. A claim without "id" gets an empty certificate id, and
    // verify_certificate then refuses the result.
    const std::string daten = canonical_bytes(claim);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::array<unsigned char, 64> signatur{};
    std::size_t laenge = signatur.size();
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, schluessel.privat.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signatur.data(), &laenge, reinterpret_cast<const unsigned char*>(daten.data()),
                       daten.size()) != 1)
        throw SchluesselFehler("Signieren fehlgeschlagen");
    Nachweis cert = Nachweis::object();
    cert["id"] = claim.value("id", std::string());
    cert["claim"] = std::move(claim);
    cert["signature"] = base64(std::string(reinterpret_cast<const char*>(signatur.data()), laenge));
    cert["signature_alg"] = "ed25519";
    cert["signer"] = "installation";
    cert["signer_public_key"] = schluessel.public_b64;
    return cert;
}

Nachweis ausgabe_json(const fs::path& name, const Ausgabebindung& bindung) {
    Nachweis o = Nachweis::object();
    o["name"] = gueltiges_utf8(name.filename().string());
    o["method"] = bindung.verfahren;
    o["sha256"] = bindung.sha256;
    if (bindung.laenge) o["length"] = *bindung.laenge;
    return o;
}

// Names, author and engine version are repaired here; settings, counts, timestamp and id enter as
// given and have to be valid UTF-8, or signing throws. The order of the assignments has no effect
// on the signature, because canonical_bytes sorts the keys.
Nachweis claim_bauen(const Ausstellung& a) {
    Nachweis c = Nachweis::object();
    c["format"] = std::string(CERT_FORMAT);
    c["engine_version"] = gueltiges_utf8(a.engine_version);
    c["issued_at"] = a.timestamp ? *a.timestamp : jetzt_iso();
    c["author"] = gueltiges_utf8(a.author);
    c["processing"] = "local-only";
    // Both files are read now, so the checksums describe their content at this moment; a file
    // changed since the comparison would be certified in its new state.
    c["original"] = datei_angabe(a.old_path);
    c["revised"] = datei_angabe(a.new_path);
    c["changes"] = a.counts;
    c["settings"] = a.settings;
    if (!a.digest.empty()) c["changes_digest"] = a.digest;
    if (!a.pipeline.empty()) c["pipeline"] = a.pipeline;
    Nachweis ausgaben = Nachweis::array();
    for (const auto& name : a.outputs)
        if (!name.empty()) ausgaben.push_back(gueltiges_utf8(name));
    if (!ausgaben.empty()) c["outputs"] = ausgaben;
    if (!a.ausgabe.is_null()) c["output"] = a.ausgabe;
    c["id"] = a.cert_id ? *a.cert_id : neue_kennung();
    return c;
}

Nachweis issue_local_certificate(const Ausstellung& angaben, const Schluesselpaar& schluessel) {
    return signieren(claim_bauen(angaben), schluessel);
}

Nachweis issue_local_certificate(const Ausstellung& angaben) {
    // The claim comes first: if a compared file cannot be read, the exception leaves before a key
    // is looked up or created.
    Nachweis claim = claim_bauen(angaben);
    return signieren(std::move(claim), installation_keypair());
}

Nachweis nachweis_schreiben(const Nachweisauftrag& auftrag) {
    Ausstellung a;
    a.old_path = auftrag.old_path;
    a.new_path = auftrag.new_path;
    a.counts = kennzahlen_json(auftrag.kennzahlen);
    a.engine_version = programmversion();
    a.settings = auftrag.settings;
    a.author = auftrag.author;
    if (auftrag.cert_id) a.cert_id = auftrag.cert_id;
    else if (auto lauf = laufkennung(); !lauf.empty()) a.cert_id = lauf;
    a.digest = auftrag.digest;
    a.pipeline = vergleichsweg(auftrag.old_path, auftrag.new_path);
    // Folders are stripped here; an entry ending in a separator becomes empty and claim_bauen
    // drops it.
    for (const auto& o : auftrag.outputs) a.outputs.push_back(fs::path(o).filename().string());
    a.ausgabe = auftrag.ausgabe;
    Nachweis cert = issue_local_certificate(a);
    if (auftrag.pfad) nachweisdatei_schreiben(*auftrag.pfad, cert);
    return cert;
}

void nachweisdatei_schreiben(const fs::path& pfad, const Nachweis& cert) {
    std::string text = certificate_to_json(cert);
#ifdef _WIN32
    // Added carriage returns do not affect the signature: dump() escapes line breaks inside
    // strings, so a raw one is layout, which a JSON parser skips.
    std::string mit_cr;
    for (char c : text) {
        if (c == '\n') mit_cr.push_back('\r');
        mit_cr.push_back(c);
    }
    text = std::move(mit_cr);
#endif
    ausgabedatei_schreiben(pfad, text);
}

std::pair<bool, std::string> verify_certificate(const Nachweis& cert, const std::optional<std::string>& public_key_b64,
                                                const std::optional<fs::path>& old_path,
                                                const std::optional<fs::path>& new_path,
                                                const std::vector<std::string>& vertraute_schluessel) {
    try {
        if (!cert.is_object()) return {false, "unvollstaendig"};
        std::string schluessel_b64;
        // A named key takes precedence over the carried one. An empty named key ends as
        // "kein_pruefschluessel" even when the certificate carries one.
        if (public_key_b64) schluessel_b64 = *public_key_b64;
        else if (auto it = cert.find("signer_public_key"); it != cert.end() && !it->is_null())
            schluessel_b64 = it->get<std::string>();
        if (schluessel_b64.empty()) return {false, "kein_pruefschluessel"};
        auto schluessel = oeffentlicher_schluessel(schluessel_b64);
        auto claim = cert.find("claim");
        auto sig = cert.find("signature");
        if (claim == cert.end() || !claim->is_object() || sig == cert.end() || sig->is_null() ||
            (sig->is_string() && sig->get<std::string>().empty()))
            return {false, "unvollstaendig"};
        std::optional<std::string> signatur = sig->is_string() ? base64_lesen(sig->get<std::string>()) : std::nullopt;
        // The signature must have Ed25519's 64 bytes, be spelled exactly as base64 writes it, and
        // match the canonical bytes rebuilt from the parsed claim. A value that is not text has
        // already become nullopt and stops at the first test.
        if (!signatur || signatur->size() != 64 || base64(*signatur) != sig->get<std::string>() ||
            !signatur_stimmt(schluessel.get(), *signatur, canonical_bytes(*claim)))
            return {false, "signatur_ungueltig"};
        // Runs after the signature check, so the claim's id is already known to be signed when the
        // outer id is compared with it.
        if (!nur_signierte_angaben(cert, public_key_b64)) return {false, "nicht_signierte_angaben"};
        if (!vertraute_schluessel.empty()) {
            // The fingerprint is that of the key which checked the signature, named or carried, so
            // a named key also has to be in a list that is not empty.
            const std::string abdruck = schluessel_fingerabdruck(schluessel_b64);
            const bool vertraut = std::any_of(vertraute_schluessel.begin(), vertraute_schluessel.end(),
                                              [&](const std::string& e) { return als_fingerabdruck(e) == abdruck; });
            if (!vertraut) return {false, "schluessel_nicht_vertraut"};
        }
        // Each file is compared only when its path is given; without paths, "gueltig" speaks of
        // the certificate alone. A claim lacking the checksum makes at() throw, and the handler
        // below reports it.
        if (old_path && sha256_gelesen(*old_path) != claim->at("original").at("sha256").get<std::string>())
            return {false, "ausgangsfassung_abweichend"};
        if (new_path && sha256_gelesen(*new_path) != claim->at("revised").at("sha256").get<std::string>())
            return {false, "vergleichsfassung_abweichend"};
        return {true, "gueltig"};
    } catch (const std::exception& e) {
        return {false, "fehler:" + fehlername(e)};
    }
}

bool nachweisdatei_gewuenscht(JsonSettings* settings) {
    try {
        const Einstellungswert wert = (settings ? *settings : shared_settings()).value("nachweis_datei", false);
        if (wert.is_string()) {
            // " Ja " becomes "ja" and counts. The text "2" is not in the list and gives false,
            // while the number 2 gives true.
            std::string t = text::to_utf8(text::lower(text::strip(text::from_utf8(wert.get<std::string>()))));
            return t == "1" || t == "true" || t == "ja" || t == "yes" || t == "on";
        }
        if (wert.is_boolean()) return wert.get<bool>();
        if (wert.is_number()) return wert.get<double>() != 0.0;
        if (wert.is_null()) return false;
        return !wert.empty();
    } catch (...) {
        return false;
    }
}

}  // namespace quarvel
