/*
 * Builds registry files for the Explorer verbs and diagnoses which programs the document
 * extensions open with. The set of verb keys has one source, `zweige` combined with `verben_fuer`;
 * the adding file, the removing file and the count in `zustand` walk it alike, so a change there
 * reaches all three. The builders collect UTF-8 lines and leave the encoding to `reg_datei`. The
 * diagnosis reads only through `RegistryLesen`, usually from an extension to its chosen id and
 * from there to the id's class keys.
 */
#include "quarvel/desktop/shellreg.hpp"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "quarvel/desktop/shellstart.hpp"

namespace quarvel::shellreg {

namespace {

// The Registry Editor recognises the format by this line, so each builder puts it first, followed
// by a blank line.
constexpr std::string_view KOPF = "Windows Registry Editor Version 5.00";
constexpr std::string_view HKCU = "HKEY_CURRENT_USER\\";

// UTF-8 to UTF-16 through the standard library's path conversion (the same on every system).
std::u16string utf16(std::string_view text) {
    const std::u8string u8(text.begin(), text.end());
    return std::filesystem::path(u8).u16string();
}

std::string in_anfuehrung(std::string_view text) { return "\"" + reg_text(text) + "\""; }

std::vector<std::string> verbschluessel() {
    std::vector<std::string> pfade;
    for (const auto& zweig : zweige())
        for (const auto& verb : verben_fuer(zweig)) pfade.push_back(std::string(HKCU) + zweig + "\\" + std::string(verb.schluessel));
    return pfade;
}

// Lowers only A to Z, so the result does not depend on the locale. Any position counts:
// "C:\Apps\SEMVORA.EXE" matches as well as an id containing the word.
bool enthaelt_produktwort(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text.find("semvora") != std::string::npos;
}

// A class key's place below the current user's classes, then below the shared classes.
constexpr std::array<std::pair<Wurzel, std::string_view>, 2> KLASSEN = {{{Wurzel::hkcu, "Software\\Classes\\"}, {Wurzel::hkcr, ""}}};

// The first non-empty value of a class key, current user first.
std::string klassenwert(const RegistryLesen& reg, const std::string& relativ, const std::string& name) {
    for (const auto& [wurzel, vorn] : KLASSEN) {
        // An empty value for the current user does not end the search; the shared classes are
        // still asked.
        if (auto w = reg.wert(wurzel, std::string(vorn) + relativ, name); w && !w->empty()) return *w;
    }
    return {};
}

// Whether either place of a class key holds a value naming this program.
bool klassenwert_nennt_uns(const RegistryLesen& reg, const std::string& relativ, const std::string& name) {
    for (const auto& [wurzel, vorn] : KLASSEN) {
        // Here a value of the current user that names another program does not hide a match in the
        // shared classes, whereas `klassenwert` stops at the first value it finds.
        if (auto w = reg.wert(wurzel, std::string(vorn) + relativ, name); w && enthaelt_produktwort(*w)) return true;
    }
    return false;
}

// An empty "ProgId" is treated like a missing one, so callers need to test only the optional. Read
// errors pass through to the caller.
std::optional<std::string> benutzerwahl(const RegistryLesen& reg, std::string_view endung) {
    auto id = reg.wert(Wurzel::hkcu, benutzerwahl_pfad(endung), "ProgId");
    if (id && id->empty()) return std::nullopt;
    return id;
}

// Shared loop of the two association lists, which differ only in `urteil`. The predicate sees only
// non-empty ids, and the result keeps the order of ENDUNGEN.
template <class Urteil>
std::vector<std::string> endungen_mit(const RegistryLesen& reg, Urteil urteil) {
    std::vector<std::string> out;
    for (auto endung : shellstart::ENDUNGEN) {
        try {
            if (auto id = benutzerwahl(reg, endung); id && urteil(*id)) out.emplace_back(endung);
        } catch (const std::exception&) {
            // an id that cannot be judged leaves its extension out
        }
    }
    return out;
}

}  // namespace

bool progid_ist_unser(const RegistryLesen& reg, const std::string& id) {
    // Without this, the paths below would start with a backslash and name no class.
    if (id.empty()) return false;
    if (enthaelt_produktwort(id)) return true;
    return klassenwert_nennt_uns(reg, id + "\\shell\\open\\command", "") ||
           klassenwert_nennt_uns(reg, id + "\\Application", "AppUserModelID");
}

// The id must be absent from both places of KLASSEN. An id without the "AppX" prefix is never
// orphaned here, even when its class key is gone.
bool verwaist(const RegistryLesen& reg, const std::string& id) {
    return id.starts_with("AppX") && std::none_of(KLASSEN.begin(), KLASSEN.end(), [&](const auto& k) {
               return reg.existiert(k.first, std::string(k.second) + id);
           });
}

std::string oeffnen_befehl(const RegistryLesen& reg, const std::string& id) {
    return klassenwert(reg, id + "\\shell\\open\\command", "");
}

std::vector<std::string> standardzuordnungen(const RegistryLesen& reg) {
    return endungen_mit(reg, [&](const std::string& id) { return progid_ist_unser(reg, id); });
}

std::vector<std::string> verwaiste_zuordnungen(const RegistryLesen& reg) {
    return endungen_mit(reg, [&](const std::string& id) { return verwaist(reg, id); });
}

std::vector<std::string> ohne_zuordnung(const RegistryLesen& reg, const std::vector<std::string>& endungen) {
    std::vector<std::string> out;
    for (const auto& endung : endungen) {
        std::optional<std::string> id = benutzerwahl(reg, endung);
        // The system association counts only when the user has made no choice. A choice whose id
        // has no open command therefore puts the extension on the list, even if the system
        // association would work.
        if (!id) id = reg.wert(Wurzel::hkcr, endung, "");
        if (!id || id->empty() || oeffnen_befehl(reg, *id).empty()) out.push_back(endung);
    }
    return out;
}

RegistryLesen lesesicht(const Registry& registry) {
    return {.wert = [&registry](Wurzel w, const std::string& s, const std::string& n) { return registry.wert(w, s, n); },
            .existiert = [&registry](Wurzel w, const std::string& s) { return registry.existiert(w, s); }};
}

Zustand zustand(const RegistryLesen& reg, const std::string& vorlage,
                const std::function<bool(const std::string&)>& datei_existiert,
                const std::function<void(std::string_view)>& still) {
    Zustand z;
    // The two lists are read in separate try blocks, so a failure in one leaves the other filled.
    try {
        z.standard = standardzuordnungen(reg);
    } catch (const std::exception&) {
        if (still) still("shellreg.zustand:412");
    }
    try {
        z.ohne_zuordnung = ohne_zuordnung(reg, {shellstart::ENDUNGEN.begin(), shellstart::ENDUNGEN.end()});
    } catch (const std::exception&) {
        if (still) still("shellreg.zustand:ohne_zuordnung");
    }
    // Only the first placeholder is replaced: "S.exe" {schalter} "%1" becomes "S.exe"
    // --vergleichen "%1". A template without it, such as the empty one, leaves `befehl` empty.
    if (const auto stelle = vorlage.find("{schalter}"); stelle != std::string::npos)
        z.befehl = std::string(vorlage).replace(stelle, std::string_view("{schalter}").size(), "--vergleichen");
    // Each root is paired with the address of its counter in `z`. The current user comes first, so
    // `ziel_vorhanden` is taken from a user's command before a machine's.
    for (auto [wurzel, zaehler] : {std::pair{Wurzel::hkcu, &z.hkcu}, std::pair{Wurzel::hklm, &z.hklm}}) {
        for (const auto& zweig : zweige()) {
            for (const auto& verb : verben_fuer(zweig)) {
                std::optional<std::string> befehl;
                try {
                    befehl = reg.wert(wurzel, zweig + "\\" + std::string(verb.schluessel) + "\\command", "");
                } catch (const std::exception&) {
                    // an unreadable command is not counted
                }
                // Only an absent value is skipped; a command that exists but is empty is still
                // counted.
                if (!befehl) continue;
                ++*zaehler;
                // Decided once, by the first command that starts with a quote: a false result also
                // fills the optional, so later commands are not tested. For "C:\S.exe" --merken
                // "%1" the closing quote is at index 9, and the 8 characters from index 1 give
                // C:\S.exe.
                if (!z.ziel_vorhanden && befehl->starts_with('"'))
                    z.ziel_vorhanden = datei_existiert(befehl->substr(1, befehl->find('"', 1) - 1));
            }
        }
    }
    return z;
}

// The paths carry no root, so the same list serves the current user and the machine in `zustand`
// and takes the HKCU prefix in the files.
std::vector<std::string> zweige() {
    std::vector<std::string> out;
    for (auto endung : shellstart::ENDUNGEN)
        out.push_back("Software\\Classes\\SystemFileAssociations\\" + std::string(endung) + "\\shell");
    out.emplace_back("Software\\Classes\\Directory\\shell");
    return out;
}

// The branch is ignored for now by the body; callers still pass it, so they go through this
// function instead of reading VERBEN directly.
std::vector<Verb> verben_fuer(std::string_view) { return {VERBEN.begin(), VERBEN.end()}; }

std::string benutzerwahl_pfad(std::string_view endung) {
    return "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\" + std::string(endung) + "\\UserChoice";
}

// One pass over the source, so a backslash added before a quote is not doubled in turn: "C:\a"
// with its quotes becomes \"C:\\a\".
std::string reg_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else out += c;
    }
    return out;
}

std::string reg_datei(const std::vector<std::string>& zeilen) {
    // The byte-order mark is written once here, ahead of all lines; callers must not add their
    // own.
    std::string out = "\xFF\xFE";
    // Writes the low byte first by arithmetic, so the result does not depend on the machine's byte
    // order: 'A' (0x0041) becomes 41 00.
    auto einheit = [&out](char16_t c) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    };
    for (const auto& zeile : zeilen) {
        for (char16_t c : utf16(zeile)) einheit(c);
        einheit(u'\r');
        einheit(u'\n');
    }
    return out;
}

std::string eintraege_datei(std::string_view exe, const std::vector<std::string>& beschriftungen) {
    // Labels are matched to verbs by position, so a shorter list would be read past its end below.
    if (beschriftungen.size() != VERBEN.size()) throw std::invalid_argument("eine Beschriftung je Verb");
    std::vector<std::string> z = {std::string(KOPF), ""};
    for (const auto& zweig : zweige()) {
        for (const auto& verb : verben_fuer(zweig)) {
            // Finds the verb's position in VERBEN to pick its label. The loop has no end test and
            // relies on `verben_fuer` returning only entries of VERBEN.
            std::size_t i = 0;
            while (VERBEN[i].schluessel != verb.schluessel) ++i;
            const std::string& text = beschriftungen[i];
            const std::string schluessel = std::string(HKCU) + zweig + "\\" + std::string(verb.schluessel);
            // Built unescaped, as Windows is to run it; the quotes keep a path with spaces in one
            // piece. `in_anfuehrung` escapes it later, so for C:\S.exe the line reads
            // @="\"C:\\S.exe\" --merken \"%1\"".
            const std::string befehl =
                "\"" + std::string(exe) + "\" " + std::string(verb.schalter) + " \"%1\"";
            z.push_back("[" + schluessel + "]");
            z.push_back("@=" + in_anfuehrung(text));
            z.push_back("\"MUIVerb\"=" + in_anfuehrung(text));
            z.push_back("\"MultiSelectModel\"=\"Player\"");
            // The suffix ",0" selects the first icon in the executable.
            z.push_back("\"Icon\"=" + in_anfuehrung(std::string(exe) + ",0"));
            z.emplace_back();
            z.push_back("[" + schluessel + "\\command]");
            z.push_back("@=" + in_anfuehrung(befehl));
            z.emplace_back();
        }
    }
    return reg_datei(z);
}

std::string entfernen_datei() {
    std::vector<std::string> z = {std::string(KOPF), ""};
    for (const auto& schluessel : verbschluessel()) {
        // The leading minus deletes the key with everything below it, so the "command" subkey
        // needs no line of its own.
        z.push_back("[-" + schluessel + "]");
        z.emplace_back();
    }
    return reg_datei(z);
}

std::string zuordnung_loeschdatei(const std::vector<std::string>& endungen) {
    std::vector<std::string> z = {std::string(KOPF), ""};
    for (const auto& endung : endungen) {
        // A "]" could end the key name early and a backslash would lead to a different key, so
        // such texts never reach a delete line. The empty test comes first because the next one
        // reads the first character. If no extension passes, the file holds only the header and
        // deletes nothing.
        if (endung.empty() || endung[0] != '.' || endung.find_first_of("\\]") != std::string::npos) continue;
        z.push_back("[-" + std::string(HKCU) + benutzerwahl_pfad(endung) + "]");
        z.emplace_back();
    }
    return reg_datei(z);
}

}  // namespace quarvel::shellreg
