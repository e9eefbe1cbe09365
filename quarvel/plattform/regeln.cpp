/*
 * Turns paths into absolute ones and builds child process orders from them, with file tests and
 * starts going through the Systemzugang passed in. An empty string from absolut() is the failure
 * signal, which both launching functions test before they build an order. Both also turn an
 * exception into false and report it as an expected failure.
 */
#include "quarvel/plattform/regeln.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "quarvel/plattform/rahmen.hpp"

namespace fs = std::filesystem;

namespace quarvel::plattform_regeln {

std::string absolut(const Systemzugang& z, const std::string& pfad) {
    if (pfad.empty()) return "";
    // Normalising works on the text alone: "/a/b/../c" becomes "/a/c" without a look at the disk,
    // even if b is a symbolic link.
    if (pfad[0] == '/') return fs::path(pfad).lexically_normal().string();
    auto cwd = z.arbeitsordner();
    if (!cwd) return "";
    return (fs::path(*cwd) / pfad).lexically_normal().string();
}

std::string heim(const Systemzugang& z, const std::string& pfad) {
    if (pfad == "~") return z.heimordner();
    // Both characters are cut off, since joining a path that begins with "/" would replace the
    // home folder. Other forms such as "~name/x" come back unchanged.
    if (pfad.rfind("~/", 0) == 0) return (fs::path(z.heimordner()) / pfad.substr(2)).string();
    return pfad;
}

bool werkzeug_auf_pfad(const Systemzugang& z, const std::string& werkzeug, const std::vector<std::string>& vorwoerter,
                       const std::string& pfad) {
    try {
        std::string ziel = absolut(z, pfad);
        if (werkzeug.empty() || ziel.empty() || !z.ist_datei(werkzeug)) return false;
        Kindauftrag a;
        a.programm = werkzeug;
        a.argumente = vorwoerter;
        a.argumente.push_back(ziel);
        return z.starten(a);
    } catch (...) {
        erwartet_melden("plattform.werkzeug_auf_pfad");
        return false;
    }
}

std::string datei_uri(const std::string& pfad) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    // The byte must be unsigned: a negative char would be invalid for isalnum and give a negative
    // index into hex. A blank, 0x20, becomes "%20" through hex[2] and hex[0].
    for (unsigned char c : pfad) {
        if (std::isalnum(c) || std::string_view("!$&'()*+,-./:=@_~").find(static_cast<char>(c)) != std::string_view::npos) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

bool libreoffice_nach_docx(const Systemzugang& z, const std::string& soffice, const std::string& quelle,
                           const std::string& ziel, double frist, const Startumgebung& start, Fristende beim_fristende,
                           const std::optional<std::string>& profil) {
    try {
        if (soffice.empty() || !z.ist_datei(quelle)) return false;
        fs::path ziel_abs = absolut(z, ziel);
        fs::path quelle_abs = absolut(z, quelle);
        if (ziel_abs.empty() || quelle_abs.empty()) return false;
        fs::path ausgabeordner = ziel_abs.parent_path();
        fs::create_directories(ausgabeordner);

        Kindauftrag a;
        a.programm = soffice;
        if (profil) a.argumente.push_back("-env:UserInstallation=" + datei_uri(*profil));
        for (const char* w : {"--headless", "--norestore", "--convert-to", "docx", "--outdir"}) a.argumente.push_back(w);
        a.argumente.push_back(ausgabeordner.string());
        a.argumente.push_back(quelle_abs.string());
        a.start = start;
        // Seconds become milliseconds after the lower bound is applied: 2.5 gives 10000, 90.5
        // gives 90500.
        a.frist = std::chrono::milliseconds(static_cast<long long>(std::max(10.0, frist) * 1000.0));
        a.beim_fristende = beim_fristende;
        a.binden = true;
        Kindergebnis e = z.ausfuehren(a);
        if (e.frist_ueberschritten) return false;

        // Only the last extension is replaced: "brief.v2.doc" is expected as "brief.v2.docx" and
        // then renamed if the target has another name.
        fs::path erzeugt = ausgabeordner / (quelle_abs.stem().string() + ".docx");
        if (!z.ist_datei(erzeugt.string())) return false;
        if (erzeugt != ziel_abs) {
            // With an error code the rename does not throw, so its failure returns false without a
            // report.
            std::error_code ec;
            fs::rename(erzeugt, ziel_abs, ec);
            if (ec) return false;
        }
        return z.ist_datei(ziel_abs.string());
    } catch (...) {
        erwartet_melden("plattform.libreoffice_nach_docx");
        return false;
    }
}

}  // namespace quarvel::plattform_regeln
