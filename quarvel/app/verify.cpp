/*
 * Runs the check of a comparison certificate from the command words to a German verdict and an
 * exit status. The public entry points all lead to _verify_bytes, which calls ausfuehren and turns
 * whatever escapes it into an invalid verdict. ausfuehren sorts the words, reads the source once,
 * takes the certificate from those bytes, settles the list of accepted keys, has the signature and
 * the two versions checked, and for an embedded certificate also compares the output itself. The
 * claim's fields are printed after all these steps have passed, so a rejected certificate never
 * shows its claims as if they held.
 */
#include "quarvel/app/verify.hpp"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <cstdio>
#include <optional>
#include <string_view>

#include "quarvel/base/pfad.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/certificate.hpp"
#include "quarvel/frame/certificate_einbetten.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/frame/util.hpp"
#include "quarvel/plattform/systemwerkzeug.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace fs = std::filesystem;

namespace quarvel {
namespace {

// Serves both spellings, "--schluessel X" and "--schluessel=X"; the second is cut by this text's
// length.
constexpr std::string_view SCHLUESSEL_OPTION = "--schluessel";

// Gives null for a missing key and also for a value that is no object, so lookups can be chained
// without type checks. The pointer leads into objekt and lives only as long as that does.
const Nachweis* feld(const Nachweis& objekt, const char* name) {
    if (!objekt.is_object()) return nullptr;
    auto it = objekt.find(name);
    return it == objekt.end() ? nullptr : &*it;
}

// A missing field and a stored null both become empty text, so an absent entry leaves its printed
// line blank instead of failing the run.
std::string feldtext(const Nachweis* wert) { return wert && !wert->is_null() ? sichtbar(als_text(*wert)) : std::string(); }

// The names of the key figures in the reader's words; a key this version does not know (one of a
// later version's certificate) is shown as it stands. A workbook pair counts cells, not words.
std::string kennzahl_name(const std::string& key, bool zellen) {
    if (key == "changes_total") return "Geaenderte Stellen";
    if (key == "format_changes") return "Formatierungsaenderungen";
    if (key == "similarity_percent") return "Uebereinstimmung in Prozent";
    if (key == "words_inserted") return zellen ? "Eingefuegte Zellen" : "Eingefuegte Woerter";
    if (key == "words_deleted") return zellen ? "Geloeschte Zellen" : "Geloeschte Woerter";
    if (key == "words_moved") return zellen ? "Lediglich verschobene Zellen" : "Lediglich verschobene Woerter";
    return key;
}

// The key figures, one line each in stored order ("    name: value", texts as they are), under
// the label; "keine" when there are none.
std::string aenderungen_zeilen(const Nachweis* changes, bool zellen) {
    // A missing entry, one of the wrong type and an empty object all count as no key figures.
    if (!changes || !changes->is_object() || changes->empty()) return "  Aenderungen: keine\n";
    std::string aus = "  Aenderungen:\n";
    for (auto it = changes->begin(); it != changes->end(); ++it)
        aus += "    " + sichtbar(kennzahl_name(it.key(), zellen)) + ": " +
               (it->is_string() ? sichtbar(it->get<std::string>()) : sichtbar(als_text(*it))) + "\n";
    return aus;
}

// The sentence beside a reason code, in the reader's words. A file the check could not read is
// named with the reading's own sentence.
std::string grund_satz(const std::string& grund, const std::optional<fs::path>& alt, const std::optional<fs::path>& neu) {
    // The codes are compared as exact text, so a code changed where it is produced must be changed
    // here too, or its sentence disappears.
    if (grund == "unvollstaendig")
        return "Der Nachweis ist unvollstaendig: Angaben, Signatur oder Pruefschluessel fehlen oder haben nicht die "
               "erwartete Form.";
    if (grund == "kein_pruefschluessel") return "Der Nachweis enthaelt keinen Pruefschluessel, mit dem sich seine Signatur pruefen liesse.";
    if (grund == "signatur_ungueltig")
        return "Die Signatur passt nicht zu den Angaben des Nachweises: Sie wurden nach der Ausstellung veraendert.";
    if (grund == "nicht_signierte_angaben")
        return "Der Nachweis enthaelt neben den signierten Angaben weitere, die nicht signiert sind oder ihnen widersprechen.";
    if (grund == "schluessel_nicht_vertraut")
        return "Der Nachweis wurde mit einem Schluessel signiert, der nicht zu den anerkannten Signierschluesseln gehoert.";
    if (grund == "ausgangsfassung_abweichend")
        return "Die angegebene Ursprungsfassung ist nicht die Datei, die der Nachweis nennt: Ihre Pruefsumme weicht ab.";
    if (grund == "vergleichsfassung_abweichend")
        return "Die angegebene Vergleichsfassung ist nicht die Datei, die der Nachweis nennt: Ihre Pruefsumme weicht ab.";
    // These codes end in the kind of the failure, so only the prefix is compared. The paths are
    // looked at in the order alt, neu, and the first that is a directory or no regular file is
    // named: with alt present and neu missing, the sentence names neu. When neither stands out, or
    // no paths were passed, the general sentence follows.
    if (grund.rfind("fehler:", 0) == 0) {
        for (const auto& pfad : {alt, neu}) {
            if (!pfad) continue;
            std::error_code ec;
            // The error_code forms keep the lookup from throwing while a failure is being
            // reported. A path whose state cannot be queried gives false here and is then reported
            // as missing below.
            if (fs::is_directory(*pfad, ec))
                return tr("err_ordner_statt_datei", "de", {{"f", sichtbar(pfad_utf8(*pfad))}});
            if (!fs::is_regular_file(*pfad, ec)) return tr("err_datei_fehlt", "de", {{"f", sichtbar(pfad_utf8(*pfad))}});
        }
        return "Die Pruefung konnte nicht abgeschlossen werden: Eine der angegebenen Dateien ist nicht lesbar, oder der "
               "Nachweis hat nicht die erwartete Form.";
    }
    // A code without a sentence gives empty text, and ungueltig then prints the status line alone.
    return {};
}

// The status line keeps the reason code; its sentence follows on a line of its own.
void ungueltig(std::ostream& out, const std::string& grund, const std::optional<fs::path>& alt = std::nullopt,
               const std::optional<fs::path>& neu = std::nullopt) {
    out << "Vergleichsnachweis UNGUELTIG: " << grund << "\n";
    if (const std::string satz = grund_satz(grund, alt, neu); !satz.empty()) out << satz << "\n";
}

bool ist_mappe(const std::string& name) { return spreadsheet::is_spreadsheet(utf8_pfad(name)); }

// The keys a certificate must come from: those named on the command line, else the settings
// list. A list that is set but cannot be understood (another type than one key or a non-empty
// list of keys, or a settings file that cannot be read, so that the list is unknown) gives no
// keys but the sentence that says so: verify then fails closed instead of trusting any key.
struct Vertrauen {
    // Empty together with an empty fehler means that no key was named anywhere, so the signer is
    // not narrowed down by a list.
    std::vector<std::string> schluessel;
    // When this is set, ausfuehren rejects the certificate before verify_certificate is called,
    // whatever schluessel holds.
    std::string fehler;
};

Vertrauen vertraute_schluessel(const std::vector<std::string>& genannt, JsonSettings* settings) {
    // Keys from the command line replace the settings list and are not merged with it. The
    // settings are not touched in that case, so a damaged settings file does not disturb such a
    // run.
    if (!genannt.empty()) return {genannt, {}};
    const std::string key(VERTRAUTE_SCHLUESSEL);
    Vertrauen v;
    try {
        JsonSettings& s = settings ? *settings : shared_settings();
        // This has to be asked before hat: a store that could not be read might report the key as
        // not set, and the run would then go on without any list.
        if (s.lesezustand() == Lesezustand::unlesbar) {
            v.fehler = tr("verify_einstellungen_unlesbar", "de", {{"key", key}, {"f", pfad_utf8(s.pfad())}});
        } else if (s.hat(key)) {
            const Einstellungswert wert = s.value(key);
            // One unusable entry spoils the whole list, because dropping it silently would change
            // whom the user accepts. ["A", "B"] gives two keys, while ["A", ""], [] and a bare
            // empty string all end in the error sentence.
            const auto schluessel = [](const Einstellungswert& e) { return e.is_string() && !e.get<std::string>().empty(); };
            if (schluessel(wert)) v.schluessel.push_back(wert.get<std::string>());
            else if (wert.is_array() && !wert.empty() && std::all_of(wert.begin(), wert.end(), schluessel))
                for (const auto& e : wert) v.schluessel.push_back(e.get<std::string>());
            else
                v.fehler = tr("verify_schluesselliste_unbrauchbar", "de", {{"key", key}});
        }
    } catch (...) {
        // A failure while the list is being read must not look like a list that was never set, so
        // it gets the same sentence as an unusable one.
        stille_ausnahme("verify._verify_cli:schluesselliste");
        v.fehler = tr("verify_schluesselliste_unbrauchbar", "de", {{"key", key}});
    }
    if (!v.fehler.empty()) log_note("verify._verify_cli:schluesselliste", v.fehler);
    return v;
}

// bytes may be null, in which case the source is read from disk. Exceptions not handled here are
// left to _verify_bytes.
int ausfuehren(const std::vector<std::string>& argv, const std::string* bytes, std::ostream& out, JsonSettings* settings) {
    std::vector<std::string> worte;
    std::vector<std::string> genannt;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& w = argv[i];
        // Help is answered as soon as the word is met, even if no certificate was named. A "-h"
        // directly after "--schluessel" does not count, since it has already been taken as the
        // key.
        if (w == "-h" || w == "--help") {
            out << "Verwendung: Semvora verify <nachweis.json> [alt] [neu]\n\n"
                   "Prueft den Vergleichsnachweis in der Datei (eine Nachweisdatei oder eine Ausgabe mit "
                   "eingebettetem Nachweis); mit ALT und NEU auch, ob diese die verglichenen Fassungen sind.\n"
                   "  --schluessel SCHLUESSEL  nur Nachweise dieses Signierschluessels anerkennen\n"
                   "Rueckgabewerte: 0 gueltig, 3 ungueltig oder nicht lesbar, 2 Aufruf fehlerhaft.\n";
            return 0;
        }
        if (w == SCHLUESSEL_OPTION) {
            if (i + 1 >= argv.size()) {
                out << "Verwendung: Semvora verify <nachweis.json> [alt] [neu]\n";
                return 2;
            }
            genannt.push_back(argv[++i]);
        } else if (w.rfind(std::string(SCHLUESSEL_OPTION) + "=", 0) == 0) {
            // The option is 12 characters long, so for "--schluessel=ABC" the key starts at
            // position 13 and is "ABC".
            genannt.push_back(w.substr(SCHLUESSEL_OPTION.size() + 1));
        } else {
            worte.push_back(w);
        }
    }
    if (worte.empty()) {
        out << "Verwendung: Semvora verify <nachweis.json> [alt] [neu]\n";
        return 2;
    }
    const fs::path quelle = utf8_pfad(worte[0]);
    const std::string endung = kleine_endung(quelle);
    // The source is read once: the certificate and the output it binds come from the same bytes.
    std::string gelesen;
    Nachweis cert;
    try {
        // Only these kinds of file are read from disk. For any other extension bytes stays null,
        // and the run ends below with the message that there is no certificate.
        if (!bytes && (endung == ".json" || endung == ".pdf" || endung == ".docx" || endung == ".xlsx" || endung == ".xlsm")) {
            try {
                gelesen = datei_bytes(quelle);
            } catch (const DateiNichtLesbar&) {
                if (endung != ".pdf") throw;  // a PDF that cannot be read carries no certificate
            }
            // This also happens after a PDF could not be read; bytes then points to an empty
            // string and not to null. gelesen is declared outside the block because the comparison
            // of the output uses the same bytes later.
            bytes = &gelesen;
        }
        if (endung == ".json") {
            // bytes cannot be null here: a JSON source was either handed in or read above, and a
            // failed read has left the block by exception.
            cert = nachweisdatei_aus_bytes(*bytes);
        } else {
            cert = bytes ? nachweis_aus_bytes(*bytes, endung) : Nachweis::object();
            // An empty object stands for no certificate found. Anything else, even of an
            // unexpected shape, goes on to verify_certificate.
            if (cert.is_object() && cert.empty()) {
                out << "Die Datei enthaelt keinen Vergleichsnachweis: " << sichtbar(worte[0]) << "\n";
                return 3;
            }
        }
    } catch (const std::exception& e) {
        // Caught here so that the user sees the reader's own message instead of a "fehler:" code.
        out << "Nachweis konnte nicht gelesen werden: " << sichtbar(e.what()) << "\n";
        return 3;
    }
    std::optional<fs::path> alt;
    std::optional<fs::path> neu;
    if (worte.size() > 1) alt = utf8_pfad(worte[1]);
    if (worte.size() > 2) neu = utf8_pfad(worte[2]);
    const Vertrauen vertrauen = vertraute_schluessel(genannt, settings);
    if (!vertrauen.fehler.empty()) {
        // Printed without ungueltig because the sentence is already complete and grund_satz has
        // none for this code.
        out << "Vergleichsnachweis UNGUELTIG: schluesselliste_unbrauchbar\n" << vertrauen.fehler << "\n";
        return 3;
    }
    const auto [gueltig, grund] = verify_certificate(cert, std::nullopt, alt, neu, vertrauen.schluessel);
    if (!gueltig) {
        ungueltig(out, grund, alt, neu);
        return 3;
    }
    // An output carries the certificate: the output must still be what the certificate binds.
    const Ausgabestand stand = endung == ".json" ? Ausgabestand::ungebunden : ausgabe_pruefen_bytes(*bytes, endung, cert);
    // Only a changed output is rejected; the other states stay valid and differ in the closing
    // line. bytes was not null in the comparison, since a source without bytes has already
    // returned as one without a certificate.
    if (stand == Ausgabestand::veraendert) {
        out << "Vergleichsnachweis UNGUELTIG: ausgabe_abweichend\n"
            << tr("verify_ausgabe_abweichend", "de", {{"f", sichtbar(quelle.filename().string())}}) << "\n";
        return 3;
    }
    // claim and the pointers taken from it lead into cert, which must not be changed until the
    // last line is printed.
    const Nachweis* claim = feld(cert, "claim");
    auto claimfeld = [&](const char* name) { return claim ? feld(*claim, name) : nullptr; };
    auto dateiname = [&](const char* seite) {
        const Nachweis* d = claimfeld(seite);
        return d ? feldtext(feld(*d, "name")) : std::string();
    };
    out << "Vergleichsnachweis GUELTIG.\n";
    // Only signed fields are printed: the id is the claim's, not the unsigned copy beside it.
    out << "  Kennung: " << kennung_kurz(feldtext(claimfeld("id"))) << "\n";
    out << "  Ausgestellt: " << feldtext(claimfeld("issued_at")) << "\n";
    out << "  Programmversion: " << feldtext(claimfeld("engine_version")) << "\n";
    out << "  Ursprungsfassung: " << dateiname("original") << "\n";
    out << "  Vergleichsfassung: " << dateiname("revised") << "\n";
    // The figures are called cells only when both signed names are workbooks; with one workbook
    // they stay words.
    out << aenderungen_zeilen(claimfeld("changes"), ist_mappe(dateiname("original")) && ist_mappe(dateiname("revised")));
    // The key stands beside the claim, not inside it. It is printed as a grouped fingerprint, the
    // form that "--schluessel" accepts.
    out << "  Signierschluessel: " << gruppiert(schluessel_fingerabdruck(feldtext(feld(cert, "signer_public_key")))) << "\n";
    // Needs both paths: with alt alone the verdict can be valid, but this line is left out.
    if (alt && neu) out << "  Pruefsummen beider Fassungen bestaetigt.\n";
    // A certificate in its own JSON file is also ungebunden, but gets no closing line because
    // there is no output to speak about.
    if (stand == Ausgabestand::unveraendert) out << "  " << tr("verify_ausgabe_bestaetigt", "de") << "\n";
    else if (stand == Ausgabestand::teile_unveraendert)
        out << "  " << tr("verify_ausgabe_teile", "de", {{"f", sichtbar(quelle.filename().string())}}) << "\n";
    else if (endung != ".json")
        out << "  " << tr("verify_ausgabe_ungebunden", "de", {{"f", sichtbar(quelle.filename().string())}}) << "\n";
    return 0;
}

}  // namespace

int _verify_cli(const std::vector<std::string>& argv, std::ostream& out, JsonSettings* settings) {
    return _verify_bytes(argv, nullptr, out, settings);
}

int _verify_bytes(const std::vector<std::string>& argv, const std::string* bytes, std::ostream& out, JsonSettings* settings) {
    try {
        return ausfuehren(argv, bytes, out, settings);
    } catch (const std::exception& e) {
        // The program's own failures carry a kind, others are named "Error". No paths are passed
        // on, so grund_satz answers with its general sentence.
        const auto* q = dynamic_cast<const Error*>(&e);
        ungueltig(out, std::string("fehler:") + (q ? q->kind() : "Error"));
    } catch (...) {
        ungueltig(out, "fehler:Error");
    }
    return 3;
}

// The null settings pointer selects the shared store. The flush brings the verdict out before the
// status is returned.
int _verify_cli(const std::vector<std::string>& argv) {
    const int status = _verify_cli(argv, std::cout, nullptr);
    std::cout.flush();
    return status;
}

}  // namespace quarvel
