/*
 * Looks for a newer signed version, downloads its installer and starts it. check_for_update turns
 * a Quelle into addresses, fetches and parses each manifest, verifies its signature and only then
 * compares versions. Its manifest goes to download_installer, which relies on that earlier
 * signature check and itself tests the host, the size limits and the SHA-256. During a transfer
 * the curl callbacks record their findings in one Empfang object, which is read once the transfer
 * ends. launch_installer_and_exit takes the resulting path and runs the code signature check
 * itself before starting anything.
 */
#include "quarvel/desktop/updater.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <system_error>

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "quarvel/desktop/codesignatur.hpp"
#include "quarvel/desktop/fassungen.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/plattform/plattform.hpp"
#include "quarvel/plattform/procutil.hpp"
#include "quarvel/plattform/systemwerkzeug.hpp"

namespace fs = std::filesystem;

namespace quarvel::updater {

namespace {

// Refusals go to standard error only, never to a log file.
void melden(const std::string& text) { std::cerr << "ERROR semvora.updater: " << text << '\n'; }

// The cast to unsigned char is needed because std::tolower is undefined for negative char values,
// which bytes above 127 can be.
std::string klein(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string getrimmt(std::string_view s) {
    const auto leer = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!s.empty() && leer(s.front())) s.remove_prefix(1);
    while (!s.empty() && leer(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// A missing key, a value that is not a string and an empty string all come back as "", so callers
// need only one test. A manifest with the number 5 as its "version" counts as having none.
std::string text_von(const Manifest& m, const char* schluessel) {
    if (!m.is_object()) return {};
    const auto it = m.find(schluessel);
    return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Gives at least one part, and keeps empty ones: "a,,b" gives "a", "" and "b", and an empty text
// gives a single empty part.
std::vector<std::string> teilen(std::string_view text, char trenner) {
    std::vector<std::string> teile;
    while (true) {
        const std::size_t pos = text.find(trenner);
        teile.emplace_back(text.substr(0, pos));
        if (pos == std::string_view::npos) return teile;
        text.remove_prefix(pos + 1);
    }
}

// Two digits make one byte, the high one first: "4f" gives 4 * 16 + 15 = 79. An odd length or a
// foreign character gives no value, while an empty text gives an empty string, so callers must
// check the length themselves.
std::optional<std::string> hex_lesen(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int wert = 0;
        for (char c : {text[i], text[i + 1]}) {
            const int z = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (z < 0) return std::nullopt;
            wert = wert * 16 + z;
        }
        bytes.push_back(static_cast<char>(wert));
    }
    return bytes;
}

// The scheme and lower-case host of an address, parsed by the HTTP client's own URL parser.
std::optional<std::pair<std::string, std::string>> zerlegen(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
    // The flag lets the parser accept schemes curl cannot transfer, so judging the scheme is left
    // to the caller. An address without any scheme fails here and gives no value.
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
    char* schema = nullptr;
    char* host = nullptr;
    std::optional<std::pair<std::string, std::string>> teile;
    if (curl_url_get(u.get(), CURLUPART_SCHEME, &schema, 0) == CURLUE_OK &&
        curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK)
        teile.emplace(klein(schema), klein(host));
    // curl_free accepts null, so both calls are right even when only one of the two parts, or
    // neither, could be read.
    curl_free(schema);
    curl_free(host);
    return teile;
}

void curl_vorbereiten() {
    // The flag is shared by the whole process, so manifest checks and downloads on different
    // threads still initialise curl once.
    static std::once_flag einmal;
    std::call_once(einmal, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using CurlListe = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// One HTTPS request the module's way: https only (redirects too), full certificate verification
// against the system's store (or the given bundle), the fixed User-Agent and nothing else about
// the user, a time-out for connecting and for stalled reads.
void einrichten(CURL* c, const std::string& url, const Quelle& q, long frist, CurlListe& aufloesen) {
    // curl copies the string options, so url and the temporary User-Agent string may go away
    // afterwards. It does not copy the CURLOPT_RESOLVE list, which is why the caller owns
    // aufloesen and must keep it alive until the transfer is over.
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
    curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    if (!q.ca_datei.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, q.ca_datei.c_str());
    // curl_slist_append returns the head of the extended list, or null on failure with the old
    // list untouched. The old pointer is released before the reset because both usually name the
    // same head, and a plain reset would free the list just extended. An entry that cannot be
    // appended is left out.
    for (const std::string& eintrag : q.aufloesen)
        if (curl_slist* liste = curl_slist_append(aufloesen.get(), eintrag.c_str())) {
            (void)aufloesen.release();
            aufloesen.reset(liste);
        }
    if (aufloesen) curl_easy_setopt(c, CURLOPT_RESOLVE, aufloesen.get());
    // Turns HTTP answers of 400 and above into a transfer error, so the body of an error page is
    // not taken for a manifest or an installer.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    // Keeps curl from using signals for its time-outs, which would disturb a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, std::string(USER_AGENT).c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, frist);
    // Together with the next option this ends a transfer that stays below 1 byte per second for
    // frist seconds. There is no limit on the total time, so a slow but steady download may run
    // longer than frist.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, frist);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(BLOCK));
}

struct Antwort {
    std::string daten;
    bool zu_gross = false;
};

// Returning fewer bytes than were offered makes curl stop with a write error. The sum is tested
// before appending, so the buffer never grows past the limit: exactly 1000000 bytes pass, and one
// more ends the transfer.
std::size_t manifest_empfangen(char* daten, std::size_t groesse, std::size_t anzahl, void* nutzer) {
    auto* a = static_cast<Antwort*>(nutzer);
    const std::size_t n = groesse * anzahl;
    if (a->daten.size() + n > MANIFEST_GRENZE) {
        a->zu_gross = true;
        return 0;
    }
    a->daten.append(daten, n);
    return n;
}

// The running state of an installer download, handed to the client's callbacks.
struct Empfang {
    fs::path datei;
    // Opened by the first body block, so it stays closed when the answer has no body.
    std::ofstream aus;
    std::int64_t grenze = HOECHSTGROESSE_DOWNLOAD;
    std::int64_t angekuendigt = 0;  // Content-Length of the current response, 0 when none
    // Includes the block that broke the limit, although that block is not written.
    std::int64_t gelesen = 0;
    int status = 0;
    // These tell why a callback stopped the transfer. curl itself reports each of these stops as
    // the same write error.
    bool angekuendigt_zu_gross = false, ueberlauf = false, schreibfehler = false;
    const Fortschritt* fortschritt = nullptr;
};

// curl calls this once per header line, for every response in a redirect chain, and also for the
// blank line that ends a header block. The limit is judged at that blank line, when status and
// length are both known, and only for a 2xx status, so the length of a redirect's own body does
// not count.
std::size_t kopf_empfangen(char* daten, std::size_t groesse, std::size_t anzahl, void* nutzer) {
    auto* e = static_cast<Empfang*>(nutzer);
    const std::size_t n = groesse * anzahl;
    const std::string zeile = klein(getrimmt(std::string_view(daten, n)));
    // A status line begins a new response, so the length announced by the previous one is dropped.
    // For "http/1.1 200 ok" the number after the first blank gives 200.
    if (zeile.rfind("http/", 0) == 0) {
        e->angekuendigt = 0;
        const std::size_t blank = zeile.find(' ');
        e->status = blank == std::string::npos ? 0 : std::atoi(zeile.c_str() + blank + 1);
    } else if (zeile.empty() && e->status >= 200 && e->status < 300 && e->angekuendigt > e->grenze) {
        e->angekuendigt_zu_gross = true;  // refused before a byte of the body is read
        return 0;
    } else if (zeile.rfind("content-length:", 0) == 0) {
        // 15 is the length of "content-length:".
        const std::string wert = getrimmt(zeile.substr(15));
        // At most 18 digits are accepted because any such number fits into 64 bits, so std::stoll
        // cannot overflow. Longer or non-numeric values become the largest possible number and so
        // run into the size limit, and an empty value counts as no announcement.
        const bool ziffern = !wert.empty() && wert.size() <= 18 &&
                             std::all_of(wert.begin(), wert.end(), [](char c) { return c >= '0' && c <= '9'; });
        e->angekuendigt = ziffern ? std::stoll(wert) : (wert.empty() ? 0 : std::numeric_limits<std::int64_t>::max());
    }
    return n;
}

std::size_t block_empfangen(char* daten, std::size_t groesse, std::size_t anzahl, void* nutzer) {
    auto* e = static_cast<Empfang*>(nutzer);
    const std::size_t n = groesse * anzahl;
    // Applies the limit to the announced length once more, this time whatever the status was.
    if (e->angekuendigt > e->grenze) {
        e->angekuendigt_zu_gross = true;
        return 0;
    }
    // Counted before the comparison, so a block that crosses the limit is not written. A body of
    // exactly grenze bytes is accepted. This also covers answers that announce no length or too
    // small a one.
    e->gelesen += static_cast<std::int64_t>(n);
    if (e->gelesen > e->grenze) {
        e->ueberlauf = true;
        return 0;
    }
    // A failed open leaves the stream in its error state, the write then does nothing, and the
    // test below reports both cases as a write error.
    if (!e->aus.is_open()) e->aus.open(e->datei, std::ios::binary | std::ios::trunc);
    e->aus.write(daten, static_cast<std::streamsize>(n));
    if (!e->aus) {
        e->schreibfehler = true;
        return 0;
    }
    if (e->fortschritt && *e->fortschritt) {
        // The callback runs inside curl's C code, which an exception must not cross. A failing
        // progress display therefore leaves the download running.
        try {
            (*e->fortschritt)(e->gelesen, e->angekuendigt);
        } catch (const std::exception&) {
            stille_ausnahme("updater.download_installer:323");
        }
    }
    return n;
}

// Uses the overload that reports errors instead of throwing, so it can be called from a catch
// block. A file that does not exist is no error, which matters because the part file may never
// have been created.
void loeschen(const fs::path& datei, const char* ort) {
    std::error_code ec;
    fs::remove(datei, ec);
    if (ec) log_note(ort, "Loeschen misslungen: " + ec.message());
}

fs::path neuer_temp_ordner() {
    std::random_device zufall;
    for (int versuch = 0; versuch < 16; ++versuch) {
        const fs::path ordner = fs::temp_directory_path() / ("semvora_update_" + std::to_string(zufall()));
        // create_directory returns false when the name is already taken, and the next random name
        // is tried; other failures throw. So the folder returned is one newly made here, not one
        // that was already there.
        if (fs::create_directory(ordner)) return ordner;
    }
    throw std::runtime_error("kein Download-Ordner");
}

}  // namespace

Quelle Quelle::standard() {
    Quelle q;
    for (std::string_view basis : WEBSITE_BASES) q.basen.emplace_back(basis);
    // If the platform cannot be asked, the path falls back to STANDARDPFAD below, while plattform
    // may stay empty. A manifest signed for a named platform then fails verification.
    try {
        q.manifestpfad = system().aktualisierungspfad();
        q.plattform = system().kennung();
    } catch (const std::exception&) {
        stille_ausnahme("updater.quelle");
    }
    if (q.manifestpfad.empty()) q.manifestpfad = std::string(STANDARDPFAD);
    q.schluessel_hex = std::string(UPDATE_SIGNING_PUBKEY_HEX);
    // Blank entries are dropped and the rest lower-cased, because _host_allowed compares them with
    // a host that zerlegen has already lower-cased. "a, ,B" gives "a" and "b".
    for (std::string& host : teilen(ERSATZHOSTS, ','))
        if (!getrimmt(host).empty()) q.ersatzhosts.push_back(klein(getrimmt(host)));
    return q;
}

Installation standard_installation() {
    Installation inst;
    inst.windows = IST_WINDOWS;
    inst.code_signatur = [](const fs::path& datei) { return codesignatur::winverifytrust(datei); };
    inst.signer_subject = [](const fs::path& datei) {
        // The path reaches the command through an environment variable instead of being pasted
        // into its text, so quotes or dollar signs in it are not read as PowerShell. -LiteralPath
        // keeps square brackets from acting as wildcards.
        const std::string befehl = "$s=Get-AuthenticodeSignature -LiteralPath $env:" + std::string(fassungen::WERT_VARIABLE) +
                                   "; if($s.SignerCertificate){$s.SignerCertificate.Subject}";
        const auto [erfolg, ausgabe] =
            fassungen::_powershell(befehl, std::chrono::seconds(30), {{std::string(fassungen::WERT_VARIABLE), pfad_utf8(datei)}});
        // A failed run gives an empty subject, which verify_installer_signature refuses.
        return erfolg ? ausgabe : std::string();
    };
    inst.erwarteter_signer = std::string(CODESIGN_SUBJECT);
    inst.starten = [](const fs::path& programm, const std::vector<std::string>& argumente) {
        Kindauftrag a;
        a.programm = programm;
        a.argumente = argumente;
        a.binden = false;
        a.ohne_fenster = false;
        return kind_starten_ohne_warten(a);
    };
    return inst;
}

std::vector<std::string> version_urls(const Quelle& q) {
    std::vector<std::string> urls;
    for (std::string basis : q.basen) {
        while (!basis.empty() && basis.back() == '/') basis.pop_back();
        urls.push_back(basis + q.manifestpfad);
    }
    return urls;
}

// Bases that cannot be parsed are skipped. The fallback hosts replace the list only when no base
// gives a host; they are not added to it.
std::vector<std::string> erlaubte_hosts(const Quelle& q) {
    std::vector<std::string> hosts;
    for (const std::string& basis : q.basen)
        if (const auto teile = zerlegen(basis); teile && !teile->second.empty()) hosts.push_back(teile->second);
    return hosts.empty() ? q.ersatzhosts : hosts;
}

// With "semvora.example" allowed, "dl.semvora.example" passes, but "mysemvora.example" does not,
// since the character before the match must be a dot. The + 1 demands at least one character
// before that dot and keeps the index in range. The entries of hosts must already be in lower
// case.
bool _host_allowed(const std::string& url, const std::vector<std::string>& hosts) {
    const auto teile = zerlegen(url);
    if (!teile || teile->first != "https" || teile->second.empty()) return false;
    const std::string& host = teile->second;
    return std::any_of(hosts.begin(), hosts.end(), [&](const std::string& erlaubt) {
        // An empty entry would otherwise match every longer host name that ends in a dot.
        if (erlaubt.empty()) return false;
        return host == erlaubt ||
               (host.size() > erlaubt.size() + 1 && host.compare(host.size() - erlaubt.size(), erlaubt.size(), erlaubt) == 0 &&
                host[host.size() - erlaubt.size() - 1] == '.');
    });
}

// Broken JSON and valid JSON of another kind, such as an array, end alike in the empty object.
// That has no "version", so check_for_update moves on to the next address.
Manifest manifest_lesen(std::string_view bytes) {
    try {
        Manifest m = Manifest::parse(bytes.begin(), bytes.end());
        if (m.is_object()) return m;
    } catch (const std::exception&) {
        erwartetes_fehlschlagen("updater.fetch_manifest:json");
    }
    return Manifest::object();
}

// The order, the line feeds and the missing final line feed must match what the publisher signs;
// any change here makes existing signatures fail. Other manifest fields, such as "appinstaller",
// are not covered by the signature.
std::string signierte_nachricht(const Manifest& m, const std::string& plattform) {
    return text_von(m, "version") + '\n' + text_von(m, "url") + '\n' + text_von(m, "sha256") + '\n' + plattform;
}

bool _verify_manifest(const Manifest& m, const std::string& schluessel_hex, const std::string& plattform) {
    const std::string signatur_text = text_von(m, "signature");
    if (text_von(m, "version").empty() || text_von(m, "url").empty() || text_von(m, "sha256").empty() ||
        signatur_text.empty()) {
        melden("Aktualisierung abgelehnt: Manifest unvollstaendig oder ohne Signatur.");
        return false;
    }
    // Standard error gets one general message for all of these failures, and the particular reason
    // goes to log_note.
    const auto ungueltig = [](const char* grund) {
        melden("Aktualisierung abgelehnt: Manifestsignatur ungueltig.");
        log_note("updater._verify_manifest", grund);
        return false;
    };
    const auto schluessel = hex_lesen(schluessel_hex);
    // The length is checked first because OpenSSL is told below to read exactly 32 bytes.
    if (!schluessel || schluessel->size() != 32) return ungueltig("Schluessel ungueltig");
    const auto signatur = base64_lesen(signatur_text);
    if (!signatur || signatur->size() != 64) return ungueltig("Signatur nicht lesbar");
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(schluessel->data()), 32),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing and OpenSSL rejects a
    // separate digest for it. For the same reason the message is verified in one call instead of
    // piece by piece.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return ungueltig("Schluessel ungueltig");
    const std::string nachricht = signierte_nachricht(m, plattform);
    // Only 1 means a valid signature. Both 0 and negative values are failures, so testing for
    // non-zero would accept errors.
    if (EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signatur->data()), signatur->size(),
                         reinterpret_cast<const unsigned char*>(nachricht.data()), nachricht.size()) != 1)
        return ungueltig("Signatur falsch");
    return true;
}

std::vector<std::string> _parse_version(std::string_view text) {
    std::vector<std::string> teile;
    for (const std::string& teil : teilen(getrimmt(text), '.')) {
        std::string ziffern;
        // Zeros are skipped only while no digit has been kept: "007" gives "7" and "100" stays
        // whole. A part without any remaining digit, such as "0" or "rc", becomes "0".
        for (char c : teil)
            if (c >= '0' && c <= '9' && !(ziffern.empty() && c == '0')) ziffern.push_back(c);
        teile.push_back(ziffern.empty() ? "0" : ziffern);
    }
    return teile;
}

// Missing parts count as 0, so "4.3" and "4.3.0" are equal and neither is newer. Without leading
// zeros a longer digit string is the larger number: in "4.10" against "4.9" the part "10" wins by
// length. Strings of equal length sort as text just as they do as numbers.
bool is_newer(std::string_view candidate, std::string_view installed) {
    std::vector<std::string> a = _parse_version(candidate), b = _parse_version(installed);
    const std::size_t laenge = std::max(a.size(), b.size());
    a.resize(laenge, "0");
    b.resize(laenge, "0");
    for (std::size_t i = 0; i < laenge; ++i) {
        if (a[i].size() != b[i].size()) return a[i].size() > b[i].size();
        if (a[i] != b[i]) return a[i] > b[i];
    }
    return false;
}

// The length test must come first because CRYPTO_memcmp reads a.size() bytes from both texts.
// Texts of different length are therefore told apart at once; only the content is compared in
// constant time.
bool hmac_compare(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Every handled failure, whether in the connection, the HTTP status, the size or the parsing,
// gives the empty object, so the caller has one case to test.
Manifest fetch_manifest(const std::string& url, const Quelle& q) {
    try {
        curl_vorbereiten();
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
        if (!curl) return Manifest::object();
        CurlListe aufloesen(nullptr, &curl_slist_free_all);
        einrichten(curl.get(), url, q, CONNECT_TIMEOUT, aufloesen);
        Antwort a;
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &manifest_empfangen);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &a);
        if (curl_easy_perform(curl.get()) != CURLE_OK || a.zu_gross) return Manifest::object();
        return manifest_lesen(a.daten);
    } catch (const std::exception&) {
        stille_ausnahme("updater.fetch_manifest");
        return Manifest::object();
    }
}

Pruefung check_for_update(const std::string& installed_version, const std::optional<std::string>& url, const Quelle& q) {
    Pruefung p;
    // A given address is the only one asked; the site bases are not tried after it.
    for (const std::string& adresse : url ? std::vector<std::string>{*url} : version_urls(q)) {
        Manifest m = fetch_manifest(adresse, q);
        // An address that delivered nothing usable is passed over here, before _verify_manifest
        // would print a refusal for it.
        if (text_von(m, "version").empty()) continue;
        if (!_verify_manifest(m, q.schluessel_hex, q.plattform)) continue;
        p.erreichbar = true;
        if (is_newer(text_von(m, "version"), installed_version)) {
            // Added after verification and not part of the signed message, so it is this program's
            // own mark.
            m["available"] = true;
            p.manifest = std::move(m);
        }
        // Returns even when the version is not newer. Later addresses are asked only while no
        // validly signed manifest has been found.
        return p;
    }
    return p;
}

// The "appinstaller" field lies outside the signed message, so it is used only when it names an
// allowed host over https. Otherwise the address is built from the first base.
std::string appinstaller_url(const Manifest& manifest, const Quelle& q) {
    const std::string eigen = getrimmt(text_von(manifest, "appinstaller"));
    if (!eigen.empty() && _host_allowed(eigen, erlaubte_hosts(q))) return eigen;
    std::string basis = q.basen.empty() ? std::string() : q.basen.front();
    while (!basis.empty() && basis.back() == '/') basis.pop_back();
    return basis + "/semvora/Semvora.appinstaller";
}

std::string installer_name(const std::string& url) {
    std::string pfad = klein(url.substr(0, url.find_first_of("?#")));
    pfad = pfad.substr(pfad.find_last_of('/') == std::string::npos ? 0 : pfad.find_last_of('/') + 1);
    const std::size_t punkt = pfad.rfind('.');
    const std::string endung = punkt == std::string::npos ? std::string() : pfad.substr(punkt);
    static constexpr std::array<std::string_view, 5> bekannt = {".exe", ".msi", ".msix", ".appinstaller", ".zip"};
    const bool ok = std::find(bekannt.begin(), bekannt.end(), endung) != bekannt.end();
    return "Semvora-Setup" + (ok ? endung : std::string(".exe"));
}

bool _verify_sha256(const fs::path& datei, const std::string& erwartet) {
    if (getrimmt(erwartet).empty()) {
        melden("Aktualisierung abgelehnt: kein SHA256-Fingerabdruck im Manifest hinterlegt.");
        return false;
    }
    try {
        // Only the expected digest is trimmed and lower-cased, so the comparison depends on
        // sha256_gelesen giving lower-case hexadecimal. A file that cannot be read counts as a
        // mismatch.
        return hmac_compare(sha256_gelesen(datei), klein(getrimmt(erwartet)));
    } catch (const std::exception&) {
        stille_ausnahme("updater._verify_sha256");
        return false;
    }
}

namespace {

// The download folder, emptied; a fresh temporary folder when it cannot be made or listed.
fs::path download_ordner(const Quelle& q) {
    try {
        fs::path ordner = q.download_ordner;
        if (ordner.empty()) {
            fs::path basis;
            // The test for an empty basis keeps the first variable that is set, so LOCALAPPDATA
            // wins over APPDATA.
            for (const char* v : {"LOCALAPPDATA", "APPDATA"})
                if (const char* w = std::getenv(v); w && *w && basis.empty()) basis = utf8_pfad(w);
            if (basis.empty()) basis = fs::temp_directory_path();
            ordner = basis / (COMPANY.empty() ? std::string("Semvora") : std::string(COMPANY)) / "Updates";
        }
        fs::create_directories(ordner);
        // Removes everything in the folder, subfolders included. A download_ordner set in Quelle
        // must therefore hold nothing else, and a path returned by an earlier download does not
        // survive the next one.
        for (const fs::directory_entry& eintrag : fs::directory_iterator(ordner)) fs::remove_all(eintrag.path());
        return ordner;
    } catch (const std::exception&) {
        stille_ausnahme("updater._update_download_dir");
        return neuer_temp_ordner();
    }
}

}  // namespace

std::optional<fs::path> download_installer(const Manifest& manifest, const Fortschritt& fortschritt, const Quelle& q) {
    // Declared outside the try block so that the handler can delete a partial file. It is still
    // empty when the failure came before a name was chosen.
    fs::path teil;
    try {
        const std::string url = text_von(manifest, "url");
        if (url.empty()) return std::nullopt;
        const std::vector<std::string> hosts = erlaubte_hosts(q);
        // Tested before the folder is touched, so a refused address does not clear an earlier
        // download.
        if (!_host_allowed(url, hosts)) {
            std::string liste;
            for (const std::string& h : hosts) liste += (liste.empty() ? "" : ", ") + h;
            melden("Aktualisierung abgelehnt: unzulaessige Bezugsquelle '" + url + "' (nur HTTPS auf " + liste + ").");
            return std::nullopt;
        }
        const fs::path ordner = download_ordner(q);
        const fs::path ziel = ordner / installer_name(url);
        // Lies in the same folder as the final name, so finishing is a plain rename and not a copy
        // between file systems.
        teil = ordner / (installer_name(url) + ".part");

        curl_vorbereiten();
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
        if (!curl) return std::nullopt;
        CurlListe aufloesen(nullptr, &curl_slist_free_all);
        einrichten(curl.get(), url, q, DOWNLOAD_TIMEOUT, aufloesen);
        Empfang e;
        e.datei = teil;
        e.grenze = q.hoechstgroesse;
        e.fortschritt = &fortschritt;
        curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, &kopf_empfangen);
        curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &e);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &block_empfangen);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &e);
        const CURLcode ergebnis = curl_easy_perform(curl.get());
        // Closing writes out buffered data, and a failure to do so shows only afterwards, in the
        // aus.fail() test below. The file must also be closed before it is hashed, renamed or
        // deleted.
        if (e.aus.is_open()) e.aus.close();
        // The flags are examined before the curl result, because a refusal by a callback also
        // appears there as an error and would otherwise end without its own message.
        if (e.angekuendigt_zu_gross) {
            melden("Aktualisierung abgelehnt: angekuendigte Groesse " + std::to_string(e.angekuendigt) +
                   " Byte ueberschreitet die Grenze.");
            loeschen(teil, "updater.download_installer");
            return std::nullopt;
        }
        if (e.ueberlauf) {
            melden("Aktualisierung abgebrochen: Groesse ueberschreitet die Grenze.");
            loeschen(teil, "updater.download_installer");
            return std::nullopt;
        }
        if (ergebnis != CURLE_OK || e.schreibfehler || e.aus.fail()) {
            loeschen(teil, "updater.download_installer");
            return std::nullopt;
        }
        // No block arrived, so no file was opened. An empty one is created so that the digest
        // check decides this case too.
        if (!e.gelesen) std::ofstream(teil, std::ios::binary | std::ios::trunc);
        if (!_verify_sha256(teil, text_von(manifest, "sha256"))) {
            loeschen(teil, "updater.download_installer:328");
            return std::nullopt;
        }
        // Comes after the digest check, so a file under the final name has matched the manifest.
        fs::rename(teil, ziel);
        return ziel;
    } catch (const std::exception&) {
        stille_ausnahme("updater.download_installer");
        if (!teil.empty()) loeschen(teil, "updater.download_installer");
        return std::nullopt;
    }
}

bool verify_installer_signature(const fs::path& installer, const Installation& inst) {
    std::error_code ec;
    if (installer.empty() || !fs::is_regular_file(installer, ec)) return false;
    try {
        // A missing check function is treated like a system without such a check: no value, and so
        // a refusal. Of the codes, only 0 lets the installer go on to the signer test.
        const std::optional<long> ergebnis = inst.code_signatur ? inst.code_signatur(installer) : std::nullopt;
        if (!ergebnis) {
            melden("Aktualisierung abgelehnt: auf diesem System gibt es keine Pruefung der Codesignatur.");
            return false;
        }
        if (*ergebnis != 0) {
            melden("Aktualisierung abgelehnt: Authenticode-Signatur des Installers ist nicht vertrauenswuerdig.");
            return false;
        }
    } catch (const std::exception& fehler) {
        melden(std::string("Aktualisierung abgelehnt: Signaturpruefung fehlgeschlagen ('") + fehler.what() + "').");
        return false;
    }
    std::string subject;
    // A failure here leaves the subject empty, which the comparison below refuses.
    try {
        if (inst.signer_subject) subject = inst.signer_subject(installer);
    } catch (const std::exception&) {
        stille_ausnahme("updater._signer_subject");
    }
    // The expected signer need only occur somewhere in the subject, whatever the case: "example"
    // is found in "CN=Example, C=DE". An empty expectation is refused explicitly, because
    // searching for an empty text succeeds in every subject.
    const std::string erwartet = klein(inst.erwarteter_signer);
    if (erwartet.empty() || klein(subject).find(erwartet) == std::string::npos) {
        melden("Aktualisierung abgelehnt: Signaturaussteller '" + subject + "' entspricht nicht dem erwarteten Herausgeber '" +
               inst.erwarteter_signer + "'.");
        return false;
    }
    return true;
}

bool launch_installer_and_exit(const fs::path& installer, bool silent, const Installation& inst) {
    std::error_code ec;
    if (installer.empty() || !fs::is_regular_file(installer, ec)) return false;
    if (!verify_installer_signature(installer, inst)) return false;
    std::vector<std::string> argumente;
    // The switches go only to a silent start on Windows; otherwise the installer is started
    // without arguments.
    if (inst.windows && silent) argumente = {"/VERYSILENT", "/NORESTART"};
    try {
        // Without a start function the answer is false, where calling an empty std::function would
        // throw.
        return inst.starten && inst.starten(installer, argumente);
    } catch (const std::exception&) {
        stille_ausnahme("updater.launch_installer_and_exit");
        return false;
    }
}

}  // namespace quarvel::updater
