// The registration of the Explorer verbs below HKEY_CURRENT_USER, the association operations over
// the system's registry and the registry files written into a folder.
#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "quarvel/base/pfad.hpp"
#include "quarvel/desktop/shellreg.hpp"
#include "quarvel/desktop/shellstart.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/paketidentitaet.hpp"
#include "quarvel/frame/version.hpp"

namespace fs = std::filesystem;

namespace quarvel::shellreg {

namespace {

// The start-up thread and the window thread (language switch, diagnosis) may register and
// remove at the same time; one at a time, a removal can never interleave with a write whose stamp
// then claims entries that are gone.
std::mutex g_registrierung;

// Stands in the command template where a verb's switch belongs, so that a single template serves
// all verbs and can be part of the stored stamp.
constexpr std::string_view PLATZHALTER = "{schalter}";

// Replaces the first placeholder; a template without one comes back unchanged. With the switch
// --merken, the template "C:\P\a.exe" {schalter} "%1" becomes "C:\P\a.exe" --merken "%1".
std::string befehl_fuer(const std::string& vorlage, std::string_view schalter) {
    std::string b = vorlage;
    if (const auto stelle = b.find(PLATZHALTER); stelle != std::string::npos) b.replace(stelle, PLATZHALTER.size(), schalter);
    return b;
}

struct Verbschluessel {
    std::string pfad;
    Verb verb;
};

// Pairs each branch with its verbs. Writing, removing and probing all walk this one list, so they
// agree on the keys, and its first entry is the one stichprobe reads.
std::vector<Verbschluessel> verbschluessel() {
    std::vector<Verbschluessel> alle;
    for (const auto& zweig : zweige())
        for (const auto& verb : verben_fuer(zweig)) alle.push_back({zweig + "\\" + std::string(verb.schluessel), verb});
    return alle;
}

// The length check comes first because size() - 4 would wrap around for a shorter path and make
// substr throw.
bool ist_exe(const std::string& pfad) { return pfad.size() >= 4 && klein_ascii(pfad.substr(pfad.size() - 4)) == ".exe"; }

// An unset function or a throwing one counts as not packaged; the exception is logged under the
// given place and the caller goes on to the registry.
bool im_paket(const Umfeld& u, std::string_view ort) {
    try {
        return u.im_paket && u.im_paket();
    } catch (const std::exception&) {
        stille_ausnahme(ort);
        return false;
    }
}

// Deletes a key of the current user with its sub-keys, depth first; false for a missing key or a
// sub-key that would not go (which ends the deletion; nothing is retried).
bool loesche_baum(Registry& r, const std::string& schluessel) {
    if (!r.existiert(Wurzel::hkcu, schluessel)) return false;
    for (const auto& name : r.unterschluessel(Wurzel::hkcu, schluessel))
        if (!loesche_baum(r, schluessel + "\\" + name)) return false;
    // Reached once all listed sub-keys are gone; one failure below leaves this key standing.
    return r.loeschen(Wurzel::hkcu, schluessel);
}

// The caller must hold g_registrierung. The mutex is not recursive, so sicherstellen, which
// already has it, calls this function and not the public one. Returns the number of verb keys
// removed.
int unvollstaendige_entfernen_ohne_sperre(const Umfeld& u) {
    Registry& r = *u.registry;
    int n = 0;
    for (const auto& k : verbschluessel()) {
        if (!r.existiert(Wurzel::hkcu, k.pfad)) continue;
        std::optional<std::string> befehl;
        try {
            befehl = r.wert(Wurzel::hkcu, k.pfad + "\\command", "");
            // Sends a missing command through the same logging as a failed read. In both cases
            // befehl stays unset and the key is deleted below.
            if (!befehl) throw RegistryFehler("Befehl fehlt");
        } catch (const std::exception&) {
            stille_ausnahme("shellreg.unvollstaendige_entfernen:259");
        }
        if (befehl && !getrimmt(*befehl).empty()) continue;
        // A key that would not go is not counted; an exception from the deletion leaves the loop
        // and is the caller's to handle.
        if (loesche_baum(r, k.pfad)) ++n;
    }
    return n;
}

// Writes every verb key, the command first, so that no label ever stands without a command; a
// verb key whose command does not read back is removed at once and the writing stops.
bool schreiben(const Umfeld& u, const std::string& lang, const std::string& exe, const std::string& vorlage) {
    Registry& r = *u.registry;
    int geschrieben = 0;
    for (const auto& k : verbschluessel()) {
        const std::string befehl = befehl_fuer(vorlage, k.verb.schalter);
        bool gelungen = false;
        try {
            r.setzen(Wurzel::hkcu, k.pfad + "\\command", "", befehl);
            const std::string text = tr(k.verb.textschluessel, lang);
            r.setzen(Wurzel::hkcu, k.pfad, "", text);
            r.setzen(Wurzel::hkcu, k.pfad, "MUIVerb", text);
            // With this value Explorer offers the verb for a selection of several items too; the
            // calls that result are merged by shellstart::sammeln.
            r.setzen(Wurzel::hkcu, k.pfad, "MultiSelectModel", "Player");
            // The suffix ",0" selects the first icon inside the executable, so a program path
            // without .exe gets no icon value.
            if (ist_exe(exe)) r.setzen(Wurzel::hkcu, k.pfad, "Icon", exe + ",0");
            // Reads the command back, because a write that raises no error is not yet proof that
            // the value stands.
            gelungen = r.wert(Wurzel::hkcu, k.pfad + "\\command", "") == befehl;
        } catch (const std::exception&) {
            gelungen = false;
        }
        // Clears the half-written key. Verb keys finished earlier in the loop stay, and the false
        // result keeps sicherstellen from storing its stamp, so a later call writes again.
        if (!gelungen) {
            try {
                loesche_baum(r, k.pfad);
            } catch (const std::exception&) {
                stille_ausnahme("shellreg._schreiben:213");
            }
            return false;
        }
        ++geschrieben;
    }
    // False when there was no verb key to write, so a stamp implies at least one written key.
    return geschrieben > 0;
}

// Whether the first command still is what this build writes.
bool stichprobe(const Umfeld& u, const std::string& vorlage) {
    // front() needs a non-empty list. sicherstellen asks only after finding a matching stamp, and
    // that is stored only once schreiben has written at least one key.
    const auto erster = verbschluessel().front();
    const auto befehl = u.registry->wert(Wurzel::hkcu, erster.pfad + "\\command", "");
    return befehl && *befehl == befehl_fuer(vorlage, erster.verb.schalter);
}

}  // namespace

Umfeld umfeld_dieses_systems() {
    Umfeld u;
    u.registry = system_registry();
    // Kept as a function, so the question is asked at each use and an exception from it ends in
    // im_paket.
    u.im_paket = [] { return quarvel::is_packaged(); };
    u.zugang = echter_systemzugang();
    u.version = programmversion();
    return u;
}

// Gives the program path and the command template, or two empty strings when the program is
// unknown; callers test for the empty template. The quotes keep a path with spaces together as one
// argument, both for the program and for the clicked item in %1.
std::pair<std::string, std::string> programmbefehl(const Umfeld& u) {
    const std::string exe = u.zugang.eigenes_programm ? u.zugang.eigenes_programm() : std::string();
    if (exe.empty()) return {"", ""};
    return {exe, "\"" + exe + "\" " + std::string(PLATZHALTER) + " \"%1\""};
}

// Path of the alias through which Windows starts a packaged program. Empty without LOCALAPPDATA,
// which registrierungsdateien_schreiben turns into an exception.
std::string paket_aufrufname(const Umfeld& u) {
    const auto basis = gesetzt(u.zugang, "LOCALAPPDATA");
    return basis ? win_verbinden(*basis, "Microsoft\\WindowsApps\\Semvora.exe") : std::string();
}

// True means the entries are in place. No exception escapes. settings may be null: then there is
// neither a switch-off nor a stamp, and the keys are written on every call.
bool sicherstellen(const Umfeld& u, JsonSettings* settings, const std::string& lang) {
    try {
        if (!u.windows) return false;
        // Comes before any registry access, so a packaged program reports success without writing
        // keys.
        if (im_paket(u, "shellreg.sicherstellen:110")) return true;
        if (settings) {
            try {
                // A true value ends the call with nothing written. A setting that cannot be read
                // is logged and treated as not switched off.
                if (settings->value(std::string(AUS_SCHLUESSEL), false, Einstellungstyp::wahrheit).get<bool>()) return false;
            } catch (const std::exception&) {
                stille_ausnahme("shellreg.sicherstellen:115");
            }
        }
        // Held to the end, so that clean-up, probe, writing and stamp are one step as seen by
        // entfernen.
        std::lock_guard<std::mutex> sperre(g_registrierung);
        try {
            // Runs before the stamp is checked: if the first verb key is incomplete and gets
            // removed here, the probe fails and all keys are written anew. A failing clean-up does
            // not stop the registration.
            unvollstaendige_entfernen_ohne_sperre(u);
        } catch (const std::exception&) {
            stille_ausnahme("shellreg.sicherstellen:123");
        }
        const auto [exe, vorlage] = programmbefehl(u);
        if (vorlage.empty()) return false;
        // Covers all that shapes the entries: a new version, another language or a moved program
        // changes the stamp and causes a rewrite.
        const std::string stand = u.version + "|" + lang + "|" + vorlage;
        if (settings) {
            try {
                const auto gespeichert = settings->value(std::string(STAND_SCHLUESSEL), "", Einstellungstyp::text);
                // The stamp alone is not enough, since keys can be deleted outside the program;
                // the probe looks at the registry itself.
                if (gespeichert.is_string() && gespeichert.get<std::string>() == stand && stichprobe(u, vorlage)) return true;
            } catch (const std::exception&) {
                stille_ausnahme("shellreg.sicherstellen:134");
            }
        }
        const bool ok = schreiben(u, lang, exe, vorlage);
        // Stored last and only after success. If storing fails, the entries still stand and the
        // next call merely writes them again.
        if (ok && settings) {
            try {
                settings->setValue(std::string(STAND_SCHLUESSEL), stand);
            } catch (const std::exception&) {
                stille_ausnahme("shellreg.sicherstellen:140");
            }
        }
        return ok;
    } catch (...) {
        return false;
    }
}

int entfernen(const Umfeld& u, JsonSettings* settings) {
    if (!u.windows) return 0;
    std::lock_guard<std::mutex> sperre(g_registrierung);
    int n = 0;
    for (const auto& k : verbschluessel()) {
        try {
            // Caught per key, so one that resists does not keep the rest from being removed.
            if (loesche_baum(*u.registry, k.pfad)) ++n;
        } catch (const std::exception&) {
            stille_ausnahme("shellreg.entfernen:loeschen");
        }
    }
    // The stamp goes even if some keys remained, so the next sicherstellen writes them all instead
    // of relying on it.
    if (settings) {
        try {
            settings->remove(std::string(STAND_SCHLUESSEL));
        } catch (const std::exception&) {
            stille_ausnahme("shellreg.entfernen:301");
        }
    }
    return n;
}

// Takes the lock itself, so it must not be called by code that already holds it.
int unvollstaendige_entfernen(const Umfeld& u) {
    if (!u.windows) return 0;
    std::lock_guard<std::mutex> sperre(g_registrierung);
    return unvollstaendige_entfernen_ohne_sperre(u);
}

std::vector<std::string> standardzuordnungen(const Umfeld& u) {
    return u.windows ? standardzuordnungen(lesesicht(*u.registry)) : std::vector<std::string>{};
}

std::vector<std::string> verwaiste_zuordnungen(const Umfeld& u) {
    return u.windows ? verwaiste_zuordnungen(lesesicht(*u.registry)) : std::vector<std::string>{};
}

// Without a list, all associations found by standardzuordnungen are tried; a given list limits the
// work to its entries, and an empty one does nothing. The result holds just the extensions whose
// key was really deleted.
std::vector<std::string> standardzuordnungen_aufheben(const Umfeld& u, std::optional<std::vector<std::string>> endungen) {
    std::vector<std::string> frei;
    if (!u.windows || im_paket(u, "shellreg.aufheben:paket")) return frei;
    for (const auto& endung : endungen ? *endungen : standardzuordnungen(u)) {
        try {
            if (u.registry->loeschen(Wurzel::hkcu, benutzerwahl_pfad(endung))) frei.push_back(endung);
        } catch (const std::exception&) {
            erwartetes_fehlschlagen("shellreg.aufheben:loeschen");
        }
    }
    return frei;
}

std::vector<std::string> ohne_zuordnung(const Umfeld& u, std::optional<std::vector<std::string>> endungen) {
    if (!u.windows) return {};
    // Without a list, the extensions shellstart accepts are checked; the range constructor turns
    // their string_views into strings.
    return ohne_zuordnung(lesesicht(*u.registry),
                          endungen ? *endungen : std::vector<std::string>(shellstart::ENDUNGEN.begin(), shellstart::ENDUNGEN.end()));
}

Zustand zustand(const Umfeld& u) {
    if (!u.windows) return {};
    const auto [exe, vorlage] = programmbefehl(u);
    // The lambda refers to u and is valid only as long as u lives. An unknown program arrives here
    // as an empty template.
    return zustand(lesesicht(*u.registry), vorlage, [&u](const std::string& p) { return u.zugang.ist_datei(p); },
                   [](std::string_view ort) { stille_ausnahme(ort); });
}

// Errors are not caught: a folder that cannot be created throws to the caller.
fs::path zuordnung_loeschdatei_schreiben(const std::vector<std::string>& endungen, const fs::path& ordner) {
    fs::create_directories(ordner);
    const fs::path datei = ordner / REG_ZUORDNUNG_AUFHEBEN;
    datei_ersetzen(datei, zuordnung_loeschdatei(endungen));
    return datei;
}

std::pair<fs::path, fs::path> registrierungsdateien_schreiben(const Umfeld& u, const fs::path& ordner, const std::string& lang,
                                                              std::optional<std::string> exe) {
    const std::string programm = exe ? *exe : paket_aufrufname(u);
    // Thrown before the folder is created, so an unknown program leaves nothing behind.
    if (programm.empty()) throw std::runtime_error("Registrierungsdateien: kein Programmpfad bekannt");
    std::vector<std::string> texte;
    // The texts follow the order of VERBEN, since they are passed on without their keys.
    for (const auto& verb : VERBEN) texte.push_back(tr(verb.textschluessel, lang));
    fs::create_directories(ordner);
    const fs::path ein = ordner / REG_EINTRAGEN;
    const fs::path aus = ordner / REG_ENTFERNEN;
    datei_ersetzen(ein, eintraege_datei(programm, texte));
    datei_ersetzen(aus, entfernen_datei());
    return {ein, aus};
}

}  // namespace quarvel::shellreg
