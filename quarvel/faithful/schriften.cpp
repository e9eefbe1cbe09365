#include "quarvel/faithful/schriften.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <random>
#include <unordered_map>

#include "quarvel/base/layout.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/faithful/zeilen.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/reading/schriftnamen.hpp"
#include "quarvel/reading/schriftstil.hpp"

namespace quarvel::faithful {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 4> SCHNITTE = {"", "-Bold", "-Italic", "-BoldItalic"};

constexpr std::array<std::string_view, 3> LINUX_ORDNER = {
    "/usr/share/fonts/truetype/liberation", "/usr/share/fonts/liberation", "/usr/share/fonts/truetype/liberation2"};

constexpr std::array<std::u32string_view, 10> SANS_HINWEISE = {U"verdana", U"arial",  U"helvetica", U"calibri",
                                                                U"sans",    U"tahoma", U"segoe",     U"frutiger",
                                                                U"univers", U"gill"};
constexpr std::array<std::u32string_view, 9> SERIF_HINWEISE = {U"times",    U"serif",        U"georgia",
                                                                U"garamond", U"minion",       U"cambria",
                                                                U"book antiqua", U"palatino", U"roman"};

struct BekannteFamilie {
    std::u32string_view praefix;
    std::string_view familie;
};
constexpr std::array<BekannteFamilie, 18> BEKANNTE_FAMILIEN = {{
    {U"timesnewroman", "Times New Roman"}, {U"liberationserif", "Times New Roman"}, {U"liberationsans", "Arial"},
    {U"times", "Times New Roman"},         {U"arialmt", "Arial"},                   {U"arial", "Arial"},
    {U"calibri", "Calibri"},               {U"cambria", "Cambria"},                 {U"verdana", "Verdana"},
    {U"georgia", "Georgia"},               {U"garamond", "Garamond"},               {U"helvetica", "Helvetica"},
    {U"couriernew", "Courier New"},        {U"courier", "Courier New"},             {U"tahoma", "Tahoma"},
    {U"segoeui", "Segoe UI"},              {U"palatino", "Palatino Linotype"},      {U"bookantiqua", "Book Antiqua"},
}};

constexpr std::array<std::u32string_view, 10> SCHNITTWOERTER = {U"bold",  U"italic", U"oblique", U"regular", U"black",
                                                                 U"heavy", U"semibold", U"light", U"medium", U"roman"};

// One class of substitute family: its name, its Liberation files, its fallback and the label of
// its failure.
struct Klasse {
    std::string_view name;
    std::string_view art;
    std::array<std::string_view, 4> dateien;
    std::string_view ersatz;
    std::string_view ersatz_familie;  // what fontconfig is asked for in the fallback's place
    std::string_view ort;
};

constexpr Klasse SERIF{SERIF_FAMILIE, "serif",
                       {"LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf", "LiberationSerif-Italic.ttf",
                        "LiberationSerif-BoldItalic.ttf"},
                       "Times-Roman", "Times", "output_pdf_faithful._register_serif:146"};
constexpr Klasse SANS{SANS_FAMILIE, "sans",
                      {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf",
                       "LiberationSans-BoldItalic.ttf"},
                      "Helvetica", "Helvetica", "output_pdf_faithful._register_sans:232"};

bool anmelden(const std::string& name, const std::vector<fs::path>& dateien) {
    if (dateien.size() != 4) return false;
    return layout::schriftfamilie_anmelden(name, {dateien[0], dateien[1], dateien[2], dateien[3]});
}

std::string registrieren(const Klasse& k) {
    const std::string name(k.name);
    if (layout::schriftname_bekannt(name)) return name;
    try {
        std::vector<std::string> namen(k.dateien.begin(), k.dateien.end());
        std::vector<fs::path> ordner;
        // The asset folder counts only for the files it really holds.
        const fs::path asset = asset_path(k.dateien[0]).parent_path();
        ordner.push_back(asset);
        for (std::string_view o : LINUX_ORDNER) ordner.emplace_back(o);
        if (anmelden(name, _vollstaendiger_satz(namen, ordner))) return name;
        const auto system = _systemschrift(quarvel::system(), k.art);
        if (system.size() == 4) {
            std::vector<fs::path> satz;
            for (std::string_view s : SCHNITTE) satz.push_back(system.at(std::string(s)));
            if (anmelden(name, satz)) return name;
        }
    } catch (const std::exception&) {
        stille_ausnahme(k.ort);
    }
    layout::schriftname_setzen(std::string(k.ersatz), std::string(k.ersatz_familie));
    return std::string(k.ersatz);
}

template <std::size_t N>
bool hat_hinweis(std::u32string_view name, const std::array<std::u32string_view, N>& hinweise) {
    return std::any_of(hinweise.begin(), hinweise.end(), [&](std::u32string_view h) { return text::contains(name, h); });
}

const text::Regex& einfacher_name() {
    static const text::Regex re("[A-Za-z][A-Za-z ]{1,40}");
    return re;
}

std::string familienregel(std::string_view fontname) {
    std::u32string name = text::from_utf8(fontname);
    if (const auto plus = name.find(U'+'); plus != std::u32string::npos) name.erase(0, plus + 1);
    std::replace(name.begin(), name.end(), U'_', U' ');
    name = text::strip(name);
    if (const auto strich = name.find(U'-'); strich != std::u32string::npos) name.erase(strich);
    if (const auto komma = name.find(U','); komma != std::u32string::npos) name.erase(komma);
    // One style word at the very end; of two that end there ("Semibold", "bold") the longer.
    auto endet_auf = [&](std::u32string_view w) {
        if (name.size() < w.size()) return false;
        for (std::size_t i = 0; i < w.size(); ++i) {
            char32_t c = name[name.size() - w.size() + i];
            if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
            if (c != w[i]) return false;
        }
        return true;
    };
    std::size_t weg = 0;
    for (std::u32string_view w : SCHNITTWOERTER)
        if (w.size() > weg && endet_auf(w)) weg = w.size();
    name.erase(name.size() - weg);
    name = text::strip(name);
    std::u32string schluessel;
    for (char32_t c : text::lower(name))
        if (text::is_alpha(c)) schluessel.push_back(c);
    for (const BekannteFamilie& f : BEKANNTE_FAMILIEN)
        if (text::starts_with(schluessel, f.praefix)) return std::string(f.familie);
    if (einfacher_name().fullmatch(name)) return text::to_utf8(name);
    return {};
}

}  // namespace

std::string fetter_schnitt(std::string_view familie) {
    if (familie == "Times-Roman") return "Times-Bold";
    if (familie == "Helvetica") return "Helvetica-Bold";
    return std::string(familie) + "-Bold";
}

Schnitt schnitt_aus_name(std::string_view schnittname) {
    if (schnittname == "Times-Bold") return {"Times-Roman", true};
    if (schnittname == "Helvetica-Bold") return {"Helvetica", true};
    constexpr std::string_view FETT = "-Bold";
    if (schnittname.size() > FETT.size() && schnittname.substr(schnittname.size() - FETT.size()) == FETT)
        return {std::string(schnittname.substr(0, schnittname.size() - FETT.size())), true};
    return {std::string(schnittname), false};
}

fs::path _spuren_ordner(std::string_view praefix) {
    try {
        return arbeitsordner(praefix);
    } catch (const std::exception&) {
        std::random_device zufall;
        for (int versuch = 0; versuch < 100; ++versuch) {
            const fs::path p = fs::temp_directory_path() / (std::string(praefix) + std::to_string(zufall()));
            if (fs::create_directory(p)) return p;
        }
        throw;
    }
}

std::map<std::string, fs::path> _systemschrift(const Plattform& system, std::string_view art) {
    std::vector<std::string> ordner;
    std::vector<Schriftsatz> saetze;
    try {
        ordner = system.schriftordner();
        saetze = system.ersatzschriften(std::string(art));
    } catch (const std::exception&) {
        return {};
    }
    const std::vector<fs::path> orte(ordner.begin(), ordner.end());
    for (const Schriftsatz& satz : saetze) {
        std::vector<std::string> namen;
        for (std::string_view s : SCHNITTE) {
            const auto t = satz.find(std::string(s));
            if (t == satz.end()) break;
            namen.push_back(t->second);
        }
        if (namen.size() != SCHNITTE.size()) continue;
        const std::vector<fs::path> dateien = _vollstaendiger_satz(namen, orte);
        if (dateien.empty()) continue;
        std::map<std::string, fs::path> aus;
        for (std::size_t i = 0; i < SCHNITTE.size(); ++i) aus.emplace(std::string(SCHNITTE[i]), dateien[i]);
        return aus;
    }
    return {};
}

std::vector<fs::path> _vollstaendiger_satz(const std::vector<std::string>& dateinamen, const std::vector<fs::path>& ordner) {
    std::vector<fs::path> aus;
    for (const std::string& name : dateinamen) {
        bool gefunden = false;
        for (const fs::path& o : ordner) {
            std::error_code egal;
            if (!o.empty() && fs::is_regular_file(o / name, egal)) {
                aus.push_back(o / name);
                gefunden = true;
                break;
            }
        }
        if (!gefunden) return {};
    }
    return aus;
}

std::string _register_serif() {
    static std::once_flag einmal;
    static std::string familie;
    std::call_once(einmal, [] { familie = registrieren(SERIF); });
    return familie;
}

std::string _register_sans() {
    static std::once_flag einmal;
    static std::string familie;
    std::call_once(einmal, [] { familie = registrieren(SANS); });
    return familie;
}

std::pair<std::string, int> _dominant_font_and_size(const std::vector<Absatz>& absaetze) {
    double sans = 0, serif = 0;
    std::map<double, double> gewicht_je_groesse;
    std::vector<double> reihe;
    for (const Absatz& a : absaetze) {
        if (a.kind != Art::body) continue;
        const double gewicht = std::max<double>(1, static_cast<double>(a.text.size()));
        const std::u32string f = text::lower(text::from_utf8(a.fontfam));
        if (hat_hinweis(f, SANS_HINWEISE))
            sans += gewicht;
        else if (hat_hinweis(f, SERIF_HINWEISE))
            serif += gewicht;
        if (a.size > 0) {
            const double g = std::nearbyint(a.size);
            if (!gewicht_je_groesse.count(g)) reihe.push_back(g);
            gewicht_je_groesse[g] += gewicht;
        }
    }
    double groesse = 11, beste = -1;
    for (double g : reihe)
        if (gewicht_je_groesse[g] > beste) {
            beste = gewicht_je_groesse[g];
            groesse = g;
        }
    return {sans > serif ? "sans" : "serif", std::clamp(static_cast<int>(groesse), 9, 13)};
}

bool _is_bold_name(std::string_view fontname) { return reading::_bold_aus_name(fontname); }
bool _is_italic_name(std::string_view fontname) { return reading::_italic_aus_name(fontname); }
bool _is_bold_font(std::string_view fontname) { return reading::_is_bold_font(fontname); }
bool _is_italic_font(std::string_view fontname) { return reading::_is_italic_font(fontname); }

std::string _font_family(std::string_view fontname) {
    std::optional<std::string> eingebettet;
    try {
        eingebettet = reading::familie(fontname);
    } catch (const std::exception&) {
        eingebettet.reset();
    }
    if (eingebettet && !eingebettet->empty()) {
        std::string regel = _font_family_aus_name(*eingebettet);
        return regel.empty() ? *eingebettet : regel;
    }
    return _font_family_aus_name(fontname);
}

std::string _font_family_aus_name(std::string_view fontname) {
    static std::mutex sperre;
    static std::unordered_map<std::string, std::string> gedaechtnis;
    const std::string name(fontname);
    {
        std::lock_guard<std::mutex> halten(sperre);
        if (const auto t = gedaechtnis.find(name); t != gedaechtnis.end()) return t->second;
    }
    std::string aus = familienregel(fontname);
    std::lock_guard<std::mutex> halten(sperre);
    gedaechtnis.emplace(name, aus);
    return aus;
}

}  // namespace quarvel::faithful
