#include "quarvel/app/verify.hpp"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <optional>

#include "quarvel/base/pfad.hpp"
#include "quarvel/frame/certificate.hpp"
#include "quarvel/frame/certificate_einbetten.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/plattform/systemwerkzeug.hpp"

namespace fs = std::filesystem;

namespace quarvel {
namespace {

constexpr std::string_view SCHLUESSEL_OPTION = "--schluessel";

const Nachweis* feld(const Nachweis& objekt, const char* name) {
    if (!objekt.is_object()) return nullptr;
    auto it = objekt.find(name);
    return it == objekt.end() ? nullptr : &*it;
}

std::string feldtext(const Nachweis* wert) { return wert && !wert->is_null() ? als_text(*wert) : std::string(); }

// The key figures as a Python mapping literal: {'key': value, ...} in stored order.
std::string aenderungen_text(const Nachweis* changes) {
    if (!changes || !changes->is_object()) return "{}";
    std::string aus = "{";
    bool erstes = true;
    for (auto it = changes->begin(); it != changes->end(); ++it) {
        if (!erstes) aus += ", ";
        erstes = false;
        aus += "'" + it.key() + "': ";
        aus += it->is_string() ? "'" + it->get<std::string>() + "'" : als_text(*it);
    }
    return aus + "}";
}

std::vector<std::string> vertraute_schluessel(const std::vector<std::string>& genannt, JsonSettings* settings) {
    if (!genannt.empty()) return genannt;
    std::vector<std::string> liste;
    try {
        const Einstellungswert wert = (settings ? *settings : shared_settings()).value(std::string(VERTRAUTE_SCHLUESSEL));
        if (wert.is_string() && !wert.get<std::string>().empty()) liste.push_back(wert.get<std::string>());
        if (wert.is_array())
            for (const auto& e : wert)
                if (e.is_string() && !e.get<std::string>().empty()) liste.push_back(e.get<std::string>());
    } catch (...) {
        stille_ausnahme("verify._verify_cli:schluesselliste");
    }
    return liste;
}

int ausfuehren(const std::vector<std::string>& argv, std::ostream& out, JsonSettings* settings) {
    std::vector<std::string> worte;
    std::vector<std::string> genannt;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& w = argv[i];
        if (w == SCHLUESSEL_OPTION) {
            if (i + 1 >= argv.size()) {
                out << "Verwendung: Semvora verify <nachweis.json> [alt] [neu]\n";
                return 2;
            }
            genannt.push_back(argv[++i]);
        } else if (w.rfind(std::string(SCHLUESSEL_OPTION) + "=", 0) == 0) {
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
    Nachweis cert;
    try {
        if (endung == ".json") {
            cert = nachweisdatei_lesen(quelle);
        } else {
            cert = nachweis_auslesen(quelle);
            if (cert.is_object() && cert.empty()) {
                out << "Die Datei enthaelt keinen Vergleichsnachweis: " << worte[0] << "\n";
                return 3;
            }
        }
    } catch (const std::exception& e) {
        out << "Nachweis konnte nicht gelesen werden: " << e.what() << "\n";
        return 3;
    }
    std::optional<fs::path> alt;
    std::optional<fs::path> neu;
    if (worte.size() > 1) alt = utf8_pfad(worte[1]);
    if (worte.size() > 2) neu = utf8_pfad(worte[2]);
    const auto [gueltig, grund] = verify_certificate(cert, std::nullopt, alt, neu, vertraute_schluessel(genannt, settings));
    if (!gueltig) {
        out << "Vergleichsnachweis UNGUELTIG: " << grund << "\n";
        return 3;
    }
    const Nachweis* claim = feld(cert, "claim");
    auto claimfeld = [&](const char* name) { return claim ? feld(*claim, name) : nullptr; };
    auto dateiname = [&](const char* seite) {
        const Nachweis* d = claimfeld(seite);
        return d ? feldtext(feld(*d, "name")) : std::string();
    };
    out << "Vergleichsnachweis GUELTIG.\n";
    out << "  Kennung: " << kennung_kurz(feldtext(feld(cert, "id"))) << "\n";
    out << "  Ausgestellt: " << feldtext(claimfeld("issued_at")) << "\n";
    out << "  Programmversion: " << feldtext(claimfeld("engine_version")) << "\n";
    out << "  Ursprungsfassung: " << dateiname("original") << "\n";
    out << "  Vergleichsfassung: " << dateiname("revised") << "\n";
    out << "  Aenderungen: " << aenderungen_text(claimfeld("changes")) << "\n";
    out << "  Signierschluessel: " << gruppiert(schluessel_fingerabdruck(feldtext(feld(cert, "signer_public_key")))) << "\n";
    if (alt && neu) out << "  Pruefsummen beider Fassungen bestaetigt.\n";
    return 0;
}

}  // namespace

int _verify_cli(const std::vector<std::string>& argv, std::ostream& out, JsonSettings* settings) {
    try {
        return ausfuehren(argv, out, settings);
    } catch (const std::exception& e) {
        const auto* q = dynamic_cast<const Error*>(&e);
        out << "Vergleichsnachweis UNGUELTIG: fehler:" << (q ? q->kind() : "Error") << "\n";
    } catch (...) {
        out << "Vergleichsnachweis UNGUELTIG: fehler:Error\n";
    }
    return 3;
}

int _verify_cli(const std::vector<std::string>& argv) {
    const int status = _verify_cli(argv, std::cout, nullptr);
    std::cout.flush();
    return status;
}

}  // namespace quarvel
