// The shortcut set-up: folders, target and icon, the three ways of writing, the memos and the
// silent first-run set-up.
#include <ctime>
#include <mutex>

#include "quarvel/base/pfad.hpp"
#include "quarvel/desktop/einrichtung.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/frame/paketidentitaet.hpp"

namespace fs = std::filesystem;

namespace quarvel::einrichtung {

namespace {

constexpr std::string_view SHELL_ORDNER = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// The PowerShell way's one script. The values reach it only through environment variables, so no
// name, however quoted, can end a literal of the script and add code of its own.
constexpr std::string_view SKRIPT =
    "$s = New-Object -ComObject WScript.Shell; "
    "$l = $s.CreateShortcut([string]$env:SEMVORA_LNK_DATEI); "
    "$l.TargetPath = [string]$env:SEMVORA_LNK_ZIEL; "
    "$l.Arguments = [string]$env:SEMVORA_LNK_ARGUMENTE; "
    "$l.WorkingDirectory = [string]$env:SEMVORA_LNK_ARBEITSORDNER; "
    "$l.Description = [string]$env:SEMVORA_LNK_BESCHREIBUNG; "
    "if ($env:SEMVORA_LNK_SYMBOL) { $l.IconLocation = [string]$env:SEMVORA_LNK_SYMBOL }; "
    "$l.Save()";

// Guards g_gruende. `anlegen` takes it briefly at its start and end but not while shortcuts are
// written, so `gruende` does not wait for a slow child process; in between it returns an empty
// map.
std::mutex g_gruende_sperre;
Ergebnis g_gruende;

bool ist_punkt(std::string_view name) { return name == SCHREIBTISCH || name == SENDEN_AN; }

// An empty path and an error of the query both count as absent, so callers need no handler for
// this check.
bool existiert(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::exists(p, ec);
}

bool ist_ordner(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

// The first matching type gives the kind that appears in the reasons; `Error` brings its own, and
// a type not listed here becomes "Fehler".
std::string art(const std::exception& e) {
    if (const auto* f = dynamic_cast<const Error*>(&e)) return f->kind();
    if (dynamic_cast<const VerknuepfungFehler*>(&e)) return "VerknuepfungFehler";
    if (dynamic_cast<const LnkFehler*>(&e)) return "LnkFehler";
    if (dynamic_cast<const fs::filesystem_error*>(&e)) return "OSError";
    return "Fehler";
}

std::string jetzt_lokal() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    char text[32];
    return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm) ? text : "";
}

// UTF-8 text cut to its first n code points.
std::string hoechstens(const std::string& text, std::size_t n) {
    std::size_t zeichen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character, so only the others are counted. The cut
        // comes where character n + 1 starts: "aäb" with n = 2 is cut at byte 3 and gives "aä".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && zeichen++ == n) return text.substr(0, i);
    }
    return text;
}

// Windows PowerShell's -EncodedCommand: Base64 of the script in UTF-16LE.
std::string kodiert(std::string_view skript) {
    std::string bytes;
    // A zero byte after each character makes UTF-16LE only from ASCII, so the script must stay
    // ASCII; "$s" becomes 24 00 73 00.
    for (char c : skript) {
        bytes += c;
        bytes += '\0';
    }
    return base64(bytes);
}

// Judges the outcome by the file, not by the exit code. Running over the time limit raises;
// otherwise an existing file means success. Without one, the message is the error output cut to
// 300 characters or, when that is empty, the exit code.
void powershell_weg(const Umfeld& u, const fs::path& datei, const Verknuepfung& v, const std::string& symbolort) {
    const Systemzugang& z = u.system.zugang;
    const std::string programm = powershell(z);
    if (programm.empty()) throw VerknuepfungFehler("PowerShell nicht im Systemverzeichnis");
    Kindauftrag a;
    a.programm = utf8_pfad(programm);
    a.argumente = {"-NoProfile", "-NonInteractive", "-EncodedCommand", kodiert(SKRIPT)};
    a.start = startumgebung(z, true);
    // The assignment below sets the child's whole environment, so the current variables are taken
    // along and the six values are set on top.
    Umgebung umgebung = z.umgebung ? z.umgebung() : Umgebung{};
    umgebung["SEMVORA_LNK_DATEI"] = pfad_utf8(datei);
    umgebung["SEMVORA_LNK_ZIEL"] = v.ziel;
    umgebung["SEMVORA_LNK_ARGUMENTE"] = v.argumente;
    umgebung["SEMVORA_LNK_ARBEITSORDNER"] = v.arbeitsordner;
    umgebung["SEMVORA_LNK_BESCHREIBUNG"] = beschreibung_gekuerzt(v.beschreibung);
    umgebung["SEMVORA_LNK_SYMBOL"] = symbolort;
    a.start.umgebung = std::move(umgebung);
    a.frist = u.powershell_frist;
    a.binden = true;
    a.ohne_fenster = true;
    const Kindergebnis r = z.ausfuehren(a);
    if (r.frist_ueberschritten) throw VerknuepfungFehler("PowerShell nach der Frist beendet");
    if (existiert(datei)) return;
    const std::string fehler = hoechstens(getrimmt(r.fehlerausgabe), 300);
    throw VerknuepfungFehler(fehler.empty() ? "Rueckgabe " + std::to_string(r.exit_code) : fehler);
}

// Writes the file, reads it back and compares the target. A file that fails the test is removed,
// because a leftover would make a later `anlegen` report "besteht" for a broken shortcut.
void direkter_weg(const Umfeld& u, const fs::path& datei, const Verknuepfung& v) {
    datei_ersetzen(datei, lnk_daten(v, u.ansi ? u.ansi : AnsiUmwandlung(nur_ascii)));
    bool passt = false;
    try {
        const auto gelesen = lnk_lesen(datei);
        const auto it = gelesen.find("ziel");
        passt = it != gelesen.end() && it->second == v.ziel;
    } catch (const LnkFehler&) {
        passt = false;
    }
    if (passt) return;
    std::error_code ec;
    fs::remove(datei, ec);
    // The error code is thrown and caught at once so that `stille_ausnahme` is called inside a
    // handler, as elsewhere here. A failed removal does not replace the error raised at the end.
    if (ec) {
        try {
            throw fs::filesystem_error("remove", datei, ec);
        } catch (const std::exception&) {
            stille_ausnahme("einrichtung._schreibe:loeschen");
        }
    }
    throw VerknuepfungFehler("Rueckleseprobe misslungen");
}

std::string zeile(const Ergebnis& e) {
    std::string text;
    for (const auto& [punkt, wort] : e) text += (text.empty() ? "" : ", ") + punkt + "=" + wort;
    return text;
}

}  // namespace

Umfeld umfeld_dieses_systems() {
    Umfeld u;
    u.system = shellreg::umfeld_dieses_systems();
    u.anwendungskennung = [] { return quarvel::anwendungskennung(); };
    u.icon_quelle = [] { return asset_path(LOGO_ICO); };
    u.com = com_verknuepfung_schreiben;
    u.ansi = ansi_seite;
    return u;
}

// Example: "%A%B%" with A unknown and B = "x" gives "%Ax". The first sign is kept, the search goes
// on right behind it, and the second sign then opens %B%. An empty name, as in "%%", counts as
// unknown. A sign without a partner ends the loop and the rest is copied unchanged.
std::string umgebung_einsetzen(const std::string& text, const Systemzugang& z) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t auf = text.find('%', i);
        const std::size_t zu = auf == std::string::npos ? std::string::npos : text.find('%', auf + 1);
        if (zu == std::string::npos) break;
        out += text.substr(i, auf - i);
        const auto wert = zu > auf + 1 && z.variable ? z.variable(text.substr(auf + 1, zu - auf - 1)) : std::nullopt;
        if (wert) {
            out += *wert;
            i = zu + 1;
        } else {
            out += '%';  // an unknown reference stays; its closing sign may open the next
            i = auf + 1;
        }
    }
    return out + text.substr(i);
}

// A missing or empty value, a folder that does not exist and a registry error all give an empty
// path, so `ordner` can go on to its fallback.
fs::path sonderordner(const Umfeld& u, const std::string& wertname) {
    try {
        if (const auto wert = u.system.registry->wert(Wurzel::hkcu, std::string(SHELL_ORDNER), wertname); wert && !wert->empty()) {
            const fs::path ordner = utf8_pfad(umgebung_einsetzen(*wert, u.system.zugang));
            if (ist_ordner(ordner)) return ordner;
        }
    } catch (const std::exception&) {
        stille_ausnahme("einrichtung._sonderordner:" + wertname);
    }
    return {};
}

// The registry value comes first because the user may have moved the folder; the path under
// USERPROFILE is only the usual place. Either must already exist, since no shell folder is created
// here. An unknown point gives an empty path.
fs::path ordner(const Umfeld& u, std::string_view punkt) {
    if (!ist_punkt(punkt)) return {};
    const bool desktop = punkt == SCHREIBTISCH;
    if (fs::path o = sonderordner(u, desktop ? "Desktop" : "SendTo"); !o.empty()) return o;
    const auto profil = gesetzt(u.system.zugang, "USERPROFILE");
    if (!profil) return {};
    const fs::path ersatz = desktop ? utf8_pfad(*profil) / "Desktop"
                                    : utf8_pfad(*profil) / "AppData" / "Roaming" / "Microsoft" / "Windows" / "SendTo";
    return ist_ordner(ersatz) ? ersatz : fs::path();
}

fs::path pfad(const Umfeld& u, std::string_view punkt) {
    const fs::path o = ordner(u, punkt);
    return o.empty() ? o : o / DATEINAME;
}

bool besteht(const Umfeld& u, std::string_view punkt) { return existiert(pfad(u, punkt)); }

std::vector<std::string> bestand(const Umfeld& u) {
    std::vector<std::string> da;
    for (auto punkt : PUNKTE)
        if (besteht(u, punkt)) da.emplace_back(punkt);
    return da;
}

// The folder is only named here. `merken`, `symbol_vermerken` and `icon_bereitstellen` create it
// before they write.
fs::path merkordner(const Umfeld& u) {
    const Systemzugang& z = u.system.zugang;
    const fs::path heim = utf8_pfad(z.heimordner ? z.heimordner() : std::string());
    if (!u.system.windows) return heim / ".semvora";
    const auto lokal = gesetzt(z, "LOCALAPPDATA");
    return (lokal ? utf8_pfad(*lokal) : heim) / "Semvora";
}

// The package's alias counts only when it is a regular file; otherwise the program from
// `programmbefehl` is taken. The working directory is the target's parent folder, and both are
// empty when no target is found.
std::pair<std::string, std::string> ziel_aufruf(const Umfeld& u) {
    std::string ziel = shellreg::paket_aufrufname(u.system);
    std::error_code ec;
    if (ziel.empty() || !fs::is_regular_file(utf8_pfad(ziel), ec)) ziel = shellreg::programmbefehl(u.system).first;
    return {ziel, ziel.empty() ? std::string() : pfad_utf8(utf8_pfad(ziel).parent_path())};
}

// Gives an entry of the shell's applications folder, not a file path; the "shell:" prefix is what
// `schreibe_verknuepfung` recognises it by. Without an application id the result is empty.
std::string paketziel(const Umfeld& u) {
    const std::string id = u.anwendungskennung ? u.anwendungskennung() : std::string();
    return id.empty() ? std::string() : "shell:AppsFolder\\" + id;
}

// A failed query counts as not packaged, so the set-up goes on with the icon copy and the target
// from `ziel_aufruf`.
bool im_paket(const Umfeld& u) {
    try {
        return u.system.im_paket && u.system.im_paket();
    } catch (const std::exception&) {
        stille_ausnahme("einrichtung.im_paket");
        return false;
    }
}

bool verfuegbar(const Umfeld& u) { return u.system.windows; }

fs::path icon_quelle(const Umfeld& u) {
    const fs::path quelle = u.icon_quelle ? u.icon_quelle() : fs::path();
    std::error_code ec;
    return !quelle.empty() && fs::is_regular_file(quelle, ec) ? quelle : fs::path();
}

fs::path icon_pfad(const Umfeld& u) { return merkordner(u) / ICONDATEI; }

// Without a source the result is empty. A copy of equal size is kept without rewriting. When
// copying fails, the error is only logged and an earlier copy still serves, because the last line
// asks just whether a file is there.
fs::path icon_bereitstellen(const Umfeld& u) {
    const fs::path quelle = icon_quelle(u);
    if (quelle.empty()) return {};
    const fs::path kopie = icon_pfad(u);
    try {
        std::error_code ec;
        if (fs::is_regular_file(kopie, ec) && fs::file_size(kopie) == fs::file_size(quelle)) return kopie;
        fs::create_directories(kopie.parent_path());
        fs::copy_file(quelle, kopie, fs::copy_options::overwrite_existing);
    } catch (const std::exception&) {
        stille_ausnahme("einrichtung.icon_bereitstellen");
    }
    return existiert(kopie) ? kopie : fs::path();
}

// Restores only a missing copy, and only outside a package while a shortcut exists that may refer
// to it.
bool icon_pflegen(const Umfeld& u) {
    if (!u.system.windows || im_paket(u) || bestand(u).empty() || existiert(icon_pfad(u))) return false;
    return !icon_bereitstellen(u).empty();
}

// Picks the lines that start with a known point; the heading written by `merken` also has a colon,
// but its name is no point. Splitting at the first colon leaves later colons in the value.
Ergebnis vermerk_lesen(const Umfeld& u) {
    Ergebnis gelesen;
    const fs::path datei = merkordner(u) / MERKDATEI;
    if (!existiert(datei)) return gelesen;
    try {
        const std::string text = datei_einlesen(datei);
        std::size_t anfang = 0;
        while (anfang < text.size()) {
            std::size_t ende = text.find('\n', anfang);
            if (ende == std::string::npos) ende = text.size();
            const std::string z = text.substr(anfang, ende - anfang);
            anfang = ende + 1;
            const auto doppelpunkt = z.find(':');
            if (doppelpunkt == std::string::npos) continue;
            const std::string name = getrimmt(z.substr(0, doppelpunkt));
            if (ist_punkt(name)) gelesen[name] = getrimmt(z.substr(doppelpunkt + 1));
        }
    } catch (const std::exception&) {
        stille_ausnahme("einrichtung.vermerk_lesen");
        return gelesen;
    }
    // A readable memo without point lines still shows that a set-up took place. The marker keeps
    // it apart from a missing memo, and `bereits_eingerichtet` accepts it.
    if (gelesen.empty()) gelesen["_vermerk"] = "vorhanden";
    return gelesen;
}

// One point that was created or already there is enough. A memo that lists only other outcomes
// gives false, so the next start tries again.
bool bereits_eingerichtet(const Umfeld& u) {
    const Ergebnis memo = vermerk_lesen(u);
    if (memo.empty()) return false;
    if (memo.count("_vermerk")) return true;
    for (const auto& [punkt, wort] : memo)
        if (wort.starts_with("angelegt") || wort.starts_with("besteht")) return true;
    return false;
}

// Has to run after `anlegen`, whose reasons it fetches through `gruende` and adds in brackets
// after the result word. The return value says that a memo exists; after a failed write that may
// be an older one.
bool merken(const Umfeld& u, const Ergebnis& ergebnis) {
    const fs::path datei = merkordner(u) / MERKDATEI;
    try {
        const Ergebnis gr = gruende();
        std::string text = "Semvora: Verknuepfungen eingerichtet am " + jetzt_lokal() + "\n";
        for (const auto& [punkt, wort] : ergebnis) {
            text += punkt + ": " + wort;
            if (auto it = gr.find(punkt); it != gr.end() && !it->second.empty()) text += " (" + it->second + ")";
            text += "\n";
        }
        fs::create_directories(datei.parent_path());
        datei_ersetzen(datei, text);
    } catch (const std::exception&) {
        stille_ausnahme("einrichtung.merken");
    }
    return existiert(datei);
}

bool symbol_vermerkt(const Umfeld& u) { return existiert(merkordner(u) / SYMBOLVERMERK); }

bool symbol_vermerken(const Umfeld& u) {
    const fs::path datei = merkordner(u) / SYMBOLVERMERK;
    try {
        fs::create_directories(datei.parent_path());
        datei_ersetzen(datei, "Semvora: Symbol der Verknuepfungen gesetzt am " + jetzt_lokal() + "\n");
    } catch (const std::exception&) {
        stille_ausnahme("einrichtung.symbol_vermerken");
    }
    return existiert(datei);
}

// With both memos gone, the next automatic set-up starts afresh; shortcuts that still exist are
// then reported as "besteht". Errors while deleting are ignored.
void vermerk_loeschen(const Umfeld& u) {
    for (auto name : {MERKDATEI, SYMBOLVERMERK}) {
        std::error_code ec;
        fs::remove(merkordner(u) / name, ec);
    }
}

std::pair<bool, std::vector<std::string>> schreibe_verknuepfung(const Umfeld& u, const fs::path& datei, std::string ziel,
                                                                std::string arbeitsordner, const std::string& argumente,
                                                                const std::string& symbol) {
    std::vector<std::string> gruende_hier;
    // A "shell:" target names no file on disk. It gets no working directory and no icon file, and
    // the direct writer is left out further down because it stores the target as a local file
    // path.
    const bool shell = klein_ascii(ziel.substr(0, 6)) == "shell:";
    Verknuepfung v{.ziel = ziel,
                   .arbeitsordner = shell ? "" : std::move(arbeitsordner),
                   .argumente = argumente,
                   .beschreibung = beschreibung_gekuerzt(BESCHREIBUNG),
                   .symbol = shell ? "" : (symbol.empty() ? ziel : symbol)};
    const std::string symbolort = v.symbol.empty() ? "" : v.symbol + ",0";
    // Runs one way and turns a failure into a reason. A way counts only if it raises nothing and
    // the file exists afterwards; one that ends quietly without a file gets "ohne Ausnahme".
    // Catching here is what lets the next way run.
    const auto versuch = [&](std::string_view weg, std::string_view ort, const std::function<void()>& schreiben) {
        std::string grund;
        try {
            schreiben();
            if (existiert(datei)) return true;
            grund = std::string(weg) + ": ohne Ausnahme";
        } catch (const std::exception& e) {
            grund = std::string(weg) + ": " + art(e) + ": " + e.what();
            stille_ausnahme(ort);
        }
        log_note("einrichtung.grund", grund);
        gruende_hier.push_back(std::move(grund));
        return false;
    };
    if (versuch("Windows-Schnittstelle", "einrichtung._schreibe:com", [&] {
            if (!u.com) throw VerknuepfungFehler("keine Windows-Schnittstelle");
            u.com(datei, v);
        }))
        return {true, {}};
    if (versuch("PowerShell", "einrichtung._schreibe:powershell", [&] { powershell_weg(u, datei, v, symbolort); }))
        return {true, {}};
    if (shell) return {false, gruende_hier};
    if (versuch("Shell-Link-Format", "einrichtung._schreibe:direkt", [&] { direkter_weg(u, datei, v); })) return {true, {}};
    return {false, gruende_hier};
}

Ergebnis anlegen(const Umfeld& u, const std::vector<std::string>& punkte, const std::string&) {
    Ergebnis ergebnis;
    Ergebnis gr;
    {
        std::lock_guard<std::mutex> l(g_gruende_sperre);
        // Old reasons go first, so that neither the early return below nor an exception leaves
        // those of an earlier call standing.
        g_gruende.clear();
    }
    if (!u.system.windows) {
        for (const auto& punkt : punkte) ergebnis[punkt] = "kein_windows";
        return ergebnis;
    }
    const bool paket = im_paket(u);
    auto [ziel, arbeitsordner] = ziel_aufruf(u);
    const std::string symbol = paket ? std::string() : pfad_utf8(icon_bereitstellen(u));
    if (paket) {
        // Without an application id the package keeps the target from `ziel_aufruf`. The symbol is
        // empty in a package, so `schreibe_verknuepfung` then uses the target itself as the icon
        // file.
        if (std::string p = paketziel(u); !p.empty()) {
            ziel = p;
            arbeitsordner.clear();
        }
    }
    for (const auto& punkt : punkte) {
        // An unknown name is skipped without an entry in the result. For known points an existing
        // file is left untouched, so repeated calls do not overwrite a shortcut.
        if (!ist_punkt(punkt)) continue;
        if (paket && punkt == SENDEN_AN) {
            ergebnis[punkt] = "im_paket_nicht_moeglich";
            continue;
        }
        const fs::path datei = pfad(u, punkt);
        if (datei.empty()) {
            ergebnis[punkt] = "kein_ordner";
        } else if (existiert(datei)) {
            ergebnis[punkt] = "besteht";
        } else {
            const auto [ok, gruende_hier] =
                schreibe_verknuepfung(u, datei, ziel, arbeitsordner, punkt == SENDEN_AN ? "--vergleichen" : "", symbol);
            ergebnis[punkt] = ok ? "angelegt" : "misslungen";
            if (!ok) {
                std::string text;
                for (const auto& g : gruende_hier) text += (text.empty() ? "" : " | ") + g;
                gr[punkt] = text.empty() ? "ohne Angabe" : text;
            }
        }
    }
    {
        std::lock_guard<std::mutex> l(g_gruende_sperre);
        g_gruende = gr;
    }
    std::string note = zeile(ergebnis);
    for (const auto& [punkt, text] : gr) note += "; " + punkt + ": " + text;
    log_note("einrichtung.anlegen", note);
    return ergebnis;
}

// Deletes only the shortcuts. The memos stay, so after an earlier success the automatic set-up
// does not bring a removed shortcut back.
Ergebnis entfernen(const Umfeld& u, const std::vector<std::string>& punkte) {
    Ergebnis ergebnis;
    for (const auto& punkt : punkte) {
        if (!u.system.windows) {
            ergebnis[punkt] = "kein_windows";
            continue;
        }
        const fs::path datei = pfad(u, punkt);
        if (!existiert(datei)) {
            ergebnis[punkt] = "nicht_vorhanden";
            continue;
        }
        try {
            fs::remove(datei);
            ergebnis[punkt] = "entfernt";
        } catch (const std::exception&) {
            stille_ausnahme("einrichtung.entfernen:" + punkt);
            ergebnis[punkt] = "misslungen";
        }
    }
    return ergebnis;
}

// Rewrites existing shortcuts once so that they carry the icon. Only points from `bestand` are
// touched, so a shortcut the user has deleted stays deleted.
Ergebnis symbol_nachtragen(const Umfeld& u) {
    Ergebnis ergebnis;
    if (!u.system.windows || symbol_vermerkt(u)) return ergebnis;
    try {
        std::vector<std::string> punkte = bestand(u);
        if (!punkte.empty()) {
            const bool paket = im_paket(u);
            auto [ziel, arbeitsordner] = ziel_aufruf(u);
            std::string symbol = paket ? std::string() : pfad_utf8(icon_bereitstellen(u));
            bool paketsymbol = false;
            if (paket) {
                if (std::string p = paketziel(u); !p.empty()) {
                    ziel = p;
                    arbeitsordner.clear();
                    paketsymbol = true;
                    std::erase_if(punkte, [](const std::string& p2) { return p2 != SCHREIBTISCH; });
                }
            }
            // Rewriting needs an icon copy or the package's application entry. A package without
            // an application id has neither, and its shortcuts stay as they are.
            if (!symbol.empty() || paketsymbol) {
                for (const auto& punkt : punkte) {
                    if (schreibe_verknuepfung(u, pfad(u, punkt), ziel, arbeitsordner, punkt == SENDEN_AN ? "--vergleichen" : "",
                                              symbol)
                            .first)
                        ergebnis[punkt] = "symbol_nachgetragen";
                }
            }
        }
    } catch (const std::exception&) {
        stille_ausnahme("einrichtung.symbol_nachtragen");
    }
    // Recorded after a failure too, so the rewriting is tried again only when this memo could not
    // be written.
    symbol_vermerken(u);
    if (!ergebnis.empty()) log_note("einrichtung.symbol_nachtragen", zeile(ergebnis));
    return ergebnis;
}

// After an earlier success only the icon is still looked after. Otherwise `anlegen` runs before
// `merken`, which needs its results and reasons. The icon memo is set as well, because new
// shortcuts are already written with their icon and need no rewriting at the next start.
Ergebnis selbsttaetig_einrichten(const Umfeld& u, const std::string& lang) {
    if (!u.system.windows) return {};
    if (bereits_eingerichtet(u)) return symbol_nachtragen(u);
    Ergebnis ergebnis = anlegen(u, {PUNKTE.begin(), PUNKTE.end()}, lang);
    merken(u, ergebnis);
    symbol_vermerken(u);
    return ergebnis;
}

// Returns a copy made under the lock, so the caller can go on using it while another `anlegen`
// runs.
Ergebnis gruende() {
    std::lock_guard<std::mutex> l(g_gruende_sperre);
    return g_gruende;
}

}  // namespace quarvel::einrichtung
