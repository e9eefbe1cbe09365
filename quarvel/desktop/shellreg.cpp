#include "quarvel/desktop/shellreg.hpp"

#include <filesystem>
#include <stdexcept>

#include "quarvel/desktop/shellstart.hpp"

namespace quarvel::shellreg {

namespace {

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

}  // namespace

std::vector<std::string> zweige() {
    std::vector<std::string> out;
    for (auto endung : shellstart::ENDUNGEN)
        out.push_back("Software\\Classes\\SystemFileAssociations\\" + std::string(endung) + "\\shell");
    out.emplace_back("Software\\Classes\\Directory\\shell");
    return out;
}

std::vector<Verb> verben_fuer(std::string_view) { return {VERBEN.begin(), VERBEN.end()}; }

std::string benutzerwahl_pfad(std::string_view endung) {
    return "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\" + std::string(endung) + "\\UserChoice";
}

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
    std::string out = "\xFF\xFE";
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
    if (beschriftungen.size() != VERBEN.size()) throw std::invalid_argument("eine Beschriftung je Verb");
    std::vector<std::string> z = {std::string(KOPF), ""};
    for (const auto& zweig : zweige()) {
        for (const auto& verb : verben_fuer(zweig)) {
            std::size_t i = 0;
            while (VERBEN[i].schluessel != verb.schluessel) ++i;
            const std::string& text = beschriftungen[i];
            const std::string schluessel = std::string(HKCU) + zweig + "\\" + std::string(verb.schluessel);
            const std::string befehl =
                "\"" + std::string(exe) + "\" " + std::string(verb.schalter) + " \"%1\"";
            z.push_back("[" + schluessel + "]");
            z.push_back("@=" + in_anfuehrung(text));
            z.push_back("\"MUIVerb\"=" + in_anfuehrung(text));
            z.push_back("\"MultiSelectModel\"=\"Player\"");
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
        z.push_back("[-" + schluessel + "]");
        z.emplace_back();
    }
    return reg_datei(z);
}

std::string zuordnung_loeschdatei(const std::vector<std::string>& endungen) {
    std::vector<std::string> z = {std::string(KOPF), ""};
    for (const auto& endung : endungen) {
        if (endung.empty() || endung[0] != '.' || endung.find_first_of("\\]") != std::string::npos) continue;
        z.push_back("[-" + std::string(HKCU) + benutzerwahl_pfad(endung) + "]");
        z.emplace_back();
    }
    return reg_datei(z);
}

}  // namespace quarvel::shellreg
