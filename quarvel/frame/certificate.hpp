// The comparison run id and the signed comparison certificate ("Vergleichsnachweis").
//
// A certificate is a JSON object: `id`, the signed `claim`, `signature` (Base64 of the Ed25519
// signature over the claim's canonical bytes), `signature_alg` "ed25519", `signer`
// "installation" and `signer_public_key` (Base64 of the raw 32-byte key). The canonical bytes
// are the claim with the keys of every object sorted by code point, no whitespace, non-ASCII
// characters as themselves and only the quotation mark, the backslash and control characters
// escaped; the layout of a stored certificate therefore never matters.
//
// The key pair belongs to the installation (per user profile): "cert_signing_key.bin" in the
// key folder, PKCS#8 PEM passed through the secret protection of the settings store. An
// existing key file is never replaced: when it cannot be read, the certificate is signed with a
// one-time key, the event is logged and the file stays as it was. The first key is published
// atomically and exclusively (a complete file is linked into place), so two processes creating
// it at once end with one key: the later one reads the winner's key back.
//
// A certificate embedded into an output also binds that output ("output" in the claim): the
// output's file name, the method and the SHA-256 of its content as the embedding leaves it apart
// from the certificate itself (certificate_einbetten.hpp). A certificate without it (a separate
// certificate file, or one made by an older version) binds the compared files only.
//
// This module knows neither the engine's nor the workbook comparison's records: the templates
// at the end read any result and options record that has the attribute names the certificate
// asks for, and treat missing attributes as absent.
#pragma once

#include <filesystem>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarvel/base/error.hpp"
#include "quarvel/base/text.hpp"

typedef struct evp_pkey_st EVP_PKEY;

namespace quarvel {

inline constexpr std::string_view CERT_FORMAT = "semvora-comparison-certificate/1";
inline constexpr std::string_view SCHLUESSELDATEI = "cert_signing_key.bin";
inline constexpr std::string_view ALTE_SCHLUESSELDATEI = "cert_signing_key.pem";
// The settings key of the list of trusted signer keys (Base64 keys or fingerprints) used by
// verify when no expected key is named on its command line.
inline constexpr std::string_view VERTRAUTE_SCHLUESSEL = "nachweis_vertraute_schluessel";

// A certificate, a claim or any part of them. Parsed certificates keep their stored key order;
// canonical bytes and the file text sort keys themselves.
using Nachweis = nlohmann::ordered_json;

// A key that is not a valid Ed25519 key, or a signing operation that failed.
class SchluesselFehler : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "SchluesselFehler"; }
};

// --- run id --------------------------------------------------------------------------------------

// A new random id: a version-4 UUID as 32 lower-case hex digits without hyphens.
std::string neue_kennung();
// Opens the calling thread's run with the given id or a new one, and returns it.
std::string lauf_beginnen(const std::optional<std::string>& kennung = std::nullopt);
// Clears the calling thread's run id.
void lauf_beenden();
// The calling thread's run id, or empty text when no run is open.
std::string laufkennung();
// The first 16 characters in groups of four separated by one blank (shorter ids give shorter
// groups, an empty id empty text).
std::string kennung_kurz(std::string_view kennung);

// --- claim parts ---------------------------------------------------------------------------------

// One change entry as the digest sees it: kind, old and new wording.
struct Digesteintrag {
    std::string kind;
    std::string alt;
    std::string neu;
};
// SHA-256 hex over, per entry, kind U+001F old U+001F new U+001E, then "n=" and the count.
std::string changes_digest(const std::vector<Digesteintrag>& eintraege);

// The key figures: the four word and format counts, the number of changes and the similarity.
struct Kennzahlen {
    long changes_total = 0;
    long words_inserted = 0;
    long words_deleted = 0;
    long words_moved = 0;
    long format_changes = 0;
    double similarity_percent = 0.0;
};
// A similarity in percent as a report gives it with `stellen` decimals: rounded, except that a
// result that is not identical never reads 100: where rounding would give 100 it reads the
// largest figure below (99.9 with one decimal, 99.99 with two). Where a sentence names it, it
// says "under 100" there (unter_hundert).
double angezeigte_aehnlichkeit(double prozent, bool identisch, int stellen);
bool unter_hundert(double prozent, bool identisch, int stellen);

// The key figures as claim values: integers as they are, the similarity rounded to one decimal
// and written as text (87.5 -> "87.5", 100.0 -> "100").
Nachweis kennzahlen_json(const Kennzahlen& k);
// A floating-point value as claim text: four decimals, then trailing zeros and point removed.
std::string zahl_als_text(double wert);

// The road name from the lower-case extensions: "native_docx", "spreadsheet", else "a+b".
std::string vergleichsweg(const std::filesystem::path& old_path, const std::filesystem::path& new_path);

// UTF-8 text with every ill-formed byte sequence replaced by U+FFFD (file names that are not
// valid UTF-8 are repaired this way before they enter a claim).
std::string gueltiges_utf8(std::string_view text);

// --- keys ----------------------------------------------------------------------------------------

struct Schluesselpaar {
    std::shared_ptr<EVP_PKEY> privat;
    std::string public_b64;  // Base64 of the raw 32-byte public key
    bool einmalig = false;   // a one-time key: the installation key could not be had
};

// The key folder: the folder of the settings file (created owner-only when missing, else the
// home folder), unless a folder was set with schluesselordner_festlegen.
std::filesystem::path schluesselordner();
// Uses the given folder from now on (tests, portable installs); an empty path returns to the
// default. Process-wide.
void schluesselordner_festlegen(const std::filesystem::path& ordner);

// The installation key from the folder, read anew on every call, created when there is none.
// Never fails for lack of a stored key: a one-time key stands in (and is marked einmalig).
Schluesselpaar installation_keypair();
Schluesselpaar installation_keypair(const std::filesystem::path& ordner);
// A fresh key pair that is stored nowhere.
Schluesselpaar neues_schluesselpaar();

// SHA-256 hex of the 32 raw key bytes of a Base64 public key; throws SchluesselFehler when the
// text is no 32-byte key.
std::string schluessel_fingerabdruck(const std::string& public_b64);

// --- certificate ---------------------------------------------------------------------------------

// The canonical bytes of a claim (see above). Throws on text that is not valid UTF-8.
std::string canonical_bytes(const Nachweis& claim);
// The certificate file text: sorted keys, two-blank indentation, non-ASCII as itself, no line
// break at the end.
std::string certificate_to_json(const Nachweis& cert);
// Signs the claim (its `id` is taken as the certificate id) into a certificate.
Nachweis signieren(Nachweis claim, const Schluesselpaar& schluessel);

// What an embedded certificate records about its output: the method of the digest ("opc-bytes"
// for a Word or Excel package, "pdf-prefix" for a PDF), the SHA-256 and, for a PDF, the length
// of the bytes the certificate's incremental update appends to. Outputs of earlier versions
// carry "opc-parts" (the package's parts, not its bytes); see certificate_einbetten.hpp.
struct Ausgabebindung {
    std::string verfahren;
    std::string sha256;
    std::optional<std::uint64_t> laenge;
};
inline constexpr std::string_view BINDUNG_BYTES = "opc-bytes";
inline constexpr std::string_view BINDUNG_PAKET = "opc-parts";
inline constexpr std::string_view BINDUNG_PDF = "pdf-prefix";
// The claim's "output" object: name (the file name without folder), method, sha256 and, when
// given, length.
Nachweis ausgabe_json(const std::filesystem::path& name, const Ausgabebindung& bindung);

struct Ausstellung {
    std::filesystem::path old_path;
    std::filesystem::path new_path;
    Nachweis counts = Nachweis::object();    // key figures as claim values (kennzahlen_json)
    std::string engine_version;
    Nachweis settings = Nachweis::object();  // may be empty
    std::string author;
    std::optional<std::string> timestamp;    // ISO 8601 with offset; now when absent
    std::optional<std::string> cert_id;      // a new random id when absent
    std::string digest;                      // left out of the claim when empty
    std::string pipeline;                    // left out of the claim when empty
    std::vector<std::string> outputs;        // file names; empty entries dropped
    Nachweis ausgabe = nullptr;              // the claim's "output" (ausgabe_json), when not null
};
// Builds the claim (checksums of both files: an unreadable file throws DateiNichtLesbar), signs
// it with the installation key and returns the certificate.
Nachweis issue_local_certificate(const Ausstellung& angaben);
Nachweis issue_local_certificate(const Ausstellung& angaben, const Schluesselpaar& schluessel);
// The claim alone, unsigned.
Nachweis claim_bauen(const Ausstellung& angaben);

// What every front end hands over after a run: the result's figures and change digest already
// read from the result (see nachweis_schreiben below for a result record).
struct Nachweisauftrag {
    std::optional<std::filesystem::path> pfad;  // the separate certificate file, when wanted
    std::filesystem::path old_path;
    std::filesystem::path new_path;
    Kennzahlen kennzahlen;
    std::string digest;
    Nachweis settings = Nachweis::object();
    std::string author;
    std::optional<std::string> cert_id;
    std::vector<std::string> outputs;
    Nachweis ausgabe = nullptr;  // the output an embedded certificate binds (ausgabe_json)
};
// Issues the certificate with the program version, the id (cert_id, else the calling thread's
// run id, else a new one) and the road name of the two paths; with a path, writes the file
// text there (nachweisdatei_schreiben). Failures pass to the caller.
Nachweis nachweis_schreiben(const Nachweisauftrag& auftrag);

// Writes the certificate file text (line breaks of the platform's text files) to the path,
// replacing an existing file through a side file, so that a link under the name is replaced and
// never followed. Throws AusgabedateiFehler (util.hpp) naming the cause: a folder that does not
// exist, or the system's reason.
void nachweisdatei_schreiben(const std::filesystem::path& pfad, const Nachweis& cert);

// (valid, reason code): "unvollstaendig", "kein_pruefschluessel", "signatur_ungueltig", "nicht_signierte_angaben"
// (a key or value beside the claim other than signieren writes it), "schluessel_nicht_vertraut",
// "ausgangsfassung_abweichend", "vergleichsfassung_abweichend", "fehler:<kind>" or "gueltig". With public_key_b64
// the signature is checked against that key instead of the one the certificate carries. With trusted keys (Base64
// keys or fingerprints, blanks and colons ignored), a certificate whose valid signature comes from any other key is
// "schluessel_nicht_vertraut"; an empty list trusts the key the certificate carries.
std::pair<bool, std::string> verify_certificate(const Nachweis& cert,
                                                const std::optional<std::string>& public_key_b64 = std::nullopt,
                                                const std::optional<std::filesystem::path>& old_path = std::nullopt,
                                                const std::optional<std::filesystem::path>& new_path = std::nullopt,
                                                const std::vector<std::string>& vertraute_schluessel = {});

class JsonSettings;
// Whether the setting "nachweis_datei" asks for a separate certificate file: a text counts when,
// trimmed and lower-cased, it is "1", "true", "ja", "yes" or "on"; other values by their truth.
// False when the settings cannot be read.
bool nachweisdatei_gewuenscht(JsonSettings* settings = nullptr);

// --- reading result and options records ----------------------------------------------------------

namespace nachweis_detail {
inline std::string als_utf8(const std::string& s) { return s; }
// Code points UTF-8 cannot encode (surrogates, values beyond U+10FFFF) become "?".
inline std::string als_utf8(const std::u32string& s) {
    std::u32string t = s;
    for (char32_t& c : t)
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = U'?';
    return text::to_utf8(t);
}
template <class T>
std::string feldtext(const T& wert) {
    if constexpr (std::is_convertible_v<const T&, std::string_view> || std::is_same_v<T, std::u32string>)
        return als_utf8(wert);
    else if constexpr (requires { wert.has_value(); })
        return wert.has_value() ? feldtext(*wert) : std::string();
    else
        return nlohmann::json(wert).is_string() ? nlohmann::json(wert).template get<std::string>() : nlohmann::json(wert).dump();
}
}  // namespace nachweis_detail

// The digest entry of one change entry: an engine entry (kind, old_text, new_text), or a
// workbook entry (kind, sheet, cell, old and new_ or neu, since "new" cannot name a member:
// old wording = sheet|cell|old).
template <class Eintrag>
Digesteintrag digesteintrag(const Eintrag& e) {
    using nachweis_detail::feldtext;
    Digesteintrag d;
    if constexpr (requires { e.kind; }) d.kind = feldtext(e.kind);
    if constexpr (requires { e.old_text; e.new_text; }) {
        d.alt = feldtext(e.old_text);
        d.neu = feldtext(e.new_text);
    } else if constexpr (requires { e.sheet; e.cell; e.old; }) {
        d.alt = feldtext(e.sheet) + "|" + feldtext(e.cell) + "|" + feldtext(e.old);
        if constexpr (requires { e.new_; }) d.neu = feldtext(e.new_);
        else if constexpr (requires { e.neu; }) d.neu = feldtext(e.neu);
    }
    return d;
}

template <class Ergebnis>
std::string changes_digest(const Ergebnis& result) {
    std::vector<Digesteintrag> eintraege;
    for (const auto& e : result.changes) eintraege.push_back(digesteintrag(e));
    return changes_digest(eintraege);
}

// The key figures of a result record; counts it lacks are 0, the similarity is read from
// similarity(), similarity or similarity_percent and is 0 when the record has neither.
template <class Ergebnis>
Kennzahlen kennzahlen_aus(const Ergebnis& r) {
    Kennzahlen k;
    if constexpr (requires { r.changes.size(); }) k.changes_total = long(r.changes.size());
    if constexpr (requires { r.words_inserted; }) k.words_inserted = long(r.words_inserted);
    if constexpr (requires { r.words_deleted; }) k.words_deleted = long(r.words_deleted);
    if constexpr (requires { r.words_moved; }) k.words_moved = long(r.words_moved);
    if constexpr (requires { r.format_changes; }) k.format_changes = long(r.format_changes);
    if constexpr (requires { r.similarity(); })
        k.similarity_percent = double(r.similarity());
    else if constexpr (requires { double(r.similarity); })
        k.similarity_percent = double(r.similarity);
    else if constexpr (requires { r.similarity_percent; })
        k.similarity_percent = double(r.similarity_percent);
    // A result that differs never claims 100.
    if constexpr (requires { bool(r.identical()); })
        k.similarity_percent = angezeigte_aehnlichkeit(k.similarity_percent, r.identical(), 1);
    else if constexpr (requires { bool(r.identical); })
        k.similarity_percent = angezeigte_aehnlichkeit(k.similarity_percent, r.identical, 1);
    return k;
}

// The settings record of an options record: each of the nine recorded options the record has,
// lists as lists; with a language, xl_sprache. zeichen_streng and ocr_lang are never recorded.
template <class Optionen>
Nachweis einstellungen_aus(const Optionen& o, const std::string& lang = "") {
    Nachweis s = Nachweis::object();
    auto setze = [&s](const char* name, const auto& wert) {
        using W = std::decay_t<decltype(wert)>;
        if constexpr (std::is_same_v<W, std::string>) s[name] = gueltiges_utf8(wert);
        else if constexpr (std::is_same_v<W, std::vector<std::string>>) {
            Nachweis liste = Nachweis::array();
            for (const auto& t : wert) liste.push_back(gueltiges_utf8(t));
            s[name] = liste;
        } else if constexpr (std::is_arithmetic_v<W>) s[name] = wert;
    };
    if constexpr (requires { o.ignore_case; }) setze("ignore_case", o.ignore_case);
    if constexpr (requires { o.ignore_punctuation; }) setze("ignore_punctuation", o.ignore_punctuation);
    if constexpr (requires { o.ignore_formatting; }) setze("ignore_formatting", o.ignore_formatting);
    if constexpr (requires { o.ignore_multiple_spaces; }) setze("ignore_multiple_spaces", o.ignore_multiple_spaces);
    if constexpr (requires { o.case_sensitive; }) setze("case_sensitive", o.case_sensitive);
    if constexpr (requires { o.ocr_tolerant; }) setze("ocr_tolerant", o.ocr_tolerant);
    if constexpr (requires { o.xl_rundung; }) setze("xl_rundung", o.xl_rundung);
    if constexpr (requires { o.xl_ausschluss; }) setze("xl_ausschluss", o.xl_ausschluss);
    if constexpr (requires { o.xl_schluessel; }) setze("xl_schluessel", o.xl_schluessel);
    if (!lang.empty()) s["xl_sprache"] = gueltiges_utf8(lang);
    return s;
}

// The common road of every front end with a result record and, when settings are not given,
// an options record and the language for the settings record.
template <class Ergebnis, class Optionen = std::nullptr_t>
Nachweis nachweis_schreiben(const std::optional<std::filesystem::path>& pfad, const std::filesystem::path& old_path,
                            const std::filesystem::path& new_path, const Ergebnis& result,
                            const std::optional<Nachweis>& settings = std::nullopt, const std::string& author = "",
                            const std::optional<std::string>& cert_id = std::nullopt,
                            const std::vector<std::string>& outputs = {}, const Optionen* options = nullptr,
                            const std::string& lang = "") {
    Nachweisauftrag a;
    a.pfad = pfad;
    a.old_path = old_path;
    a.new_path = new_path;
    a.kennzahlen = kennzahlen_aus(result);
    a.digest = changes_digest(result);
    if (settings) a.settings = *settings;
    else if constexpr (!std::is_same_v<Optionen, std::nullptr_t>) {
        if (options) a.settings = einstellungen_aus(*options, lang);
    }
    a.author = author;
    a.cert_id = cert_id;
    a.outputs = outputs;
    return nachweis_schreiben(a);
}

}  // namespace quarvel
