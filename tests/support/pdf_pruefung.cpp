/*
 * Inspects a finished PDF from the outside: the functions run qpdf or one of the Poppler tools as
 * a shell command and turn the printed text, JSON, markup or image into plain values a test can
 * compare. The line-based readers skip what does not match and so return an empty map when a tool
 * prints nothing, whereas the JSON readers throw on empty output. Page numbers count from 1, with
 * 0 for an outline entry that leads to no page. No state is kept between calls.
 */
#include "tests/support/pdf_pruefung.hpp"

#include <functional>

#include <libxml/HTMLparser.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;

namespace quarvel::testing {

bool qpdf_sauber(const fs::path& pdf, std::string* ausgabe) {
    // qpdf's warnings go to stderr; without 2>&1 the search for WARNING below would not see them.
    const CommandResult r = run_command("qpdf --check " + shell_quote(pdf.string()) + " 2>&1");
    if (ausgabe) *ausgabe = r.output;
    return r.exit_code == 0 && r.output.find("WARNING") == std::string::npos &&
           r.output.find("No syntax or stream encoding errors found") != std::string::npos;
}

std::map<std::string, int> pdf_ziele(const fs::path& pdf) {
    const CommandResult r = run_command("pdfinfo -dests " + shell_quote(pdf.string()) + " 2>/dev/null");
    std::map<std::string, int> ziele;
    std::istringstream zeilen(r.output);
    std::string zeile;
    while (std::getline(zeilen, zeile)) {
        // "     3 [ XYZ   62  780 null      ] "svaend_1""
        const auto a = zeile.find('"');
        // The name runs from the first to the last quote, so a quote inside it survives; a line
        // with a single quote has b == a and is skipped.
        const auto b = zeile.rfind('"');
        if (a == std::string::npos || b <= a) continue;
        int seite = 0;
        if (std::sscanf(zeile.c_str(), "%d", &seite) != 1) continue;
        ziele[zeile.substr(a + 1, b - a - 1)] = seite;
    }
    return ziele;
}

std::map<std::string, PdfZiel> pdf_zielorte(const fs::path& pdf) {
    const CommandResult r = run_command("pdfinfo -dests " + shell_quote(pdf.string()) + " 2>/dev/null");
    std::map<std::string, PdfZiel> ziele;
    std::istringstream zeilen(r.output);
    std::string zeile;
    while (std::getline(zeilen, zeile)) {
        const auto a = zeile.find('"');
        const auto b = zeile.rfind('"');
        PdfZiel z;
        // All three numbers must convert: a destination of another kind than XYZ, or one with a
        // null coordinate, is dropped here although pdf_ziele still lists its page.
        if (a == std::string::npos || b <= a || std::sscanf(zeile.c_str(), "%d [ XYZ %lf %lf", &z.seite, &z.x, &z.y) != 3)
            continue;
        ziele[zeile.substr(a + 1, b - a - 1)] = z;
    }
    return ziele;
}

std::vector<PdfVerweis> pdf_verweise(const fs::path& pdf) {
    const auto seiten = nlohmann::json::parse(
        run_command("qpdf --json --json-key=pages " + shell_quote(pdf.string()) + " 2>/dev/null").output);
    // In qpdf's JSON, element 0 of "qpdf" describes the file and element 1 maps keys such as
    // "obj:3 0 R" to the objects.
    const auto objekte = nlohmann::json::parse(
        run_command("qpdf --json --json-key=qpdf " + shell_quote(pdf.string()) + " 2>/dev/null").output)["qpdf"][1];
    std::vector<PdfVerweis> aus;
    std::map<std::string, int> seite_von;
    // The map is filled for all pages before links are read, since a link may jump to a later
    // page.
    for (const auto& s : seiten.at("pages")) seite_von[s.at("object").get<std::string>()] = s.at("pageposfrom1").get<int>();
    for (const auto& s : seiten.at("pages")) {
        const auto& seite = objekte.at("obj:" + s.at("object").get<std::string>()).at("value");
        if (!seite.contains("/Annots")) continue;
        for (const auto& ref : seite["/Annots"]) {
            const auto& v = objekte.at("obj:" + ref.get<std::string>()).at("value");
            // Links that carry an action instead of a /Dest, such as web addresses, are left out.
            if (v.value("/Subtype", "") != "/Link" || !v.contains("/Dest")) continue;
            PdfVerweis l;
            if (v["/Dest"].is_array()) {
                const auto& d = v["/Dest"];
                // An explicit target reads [page, kind, x, y, ...]: ["7 0 R", "/XYZ", 62, 780,
                // null] gives x 62 and y 780. Shorter arrays such as /Fit and pages not in the
                // list are skipped; a null coordinate becomes 0.
                if (d.size() < 4 || !d[0].is_string() || !seite_von.count(d[0].get<std::string>())) continue;
                l.sprung_seite = seite_von[d[0].get<std::string>()];
                l.sprung_x = d[2].is_number() ? d[2].get<double>() : 0;
                l.sprung_y = d[3].is_number() ? d[3].get<double>() : 0;
            } else if (!v["/Dest"].is_string()) {
                continue;
            }
            l.seite = s.at("pageposfrom1").get<int>();
            const auto& r = v.at("/Rect");
            l.x0 = r[0].get<double>();
            l.y0 = r[1].get<double>();
            l.x1 = r[2].get<double>();
            l.y1 = r[3].get<double>();
            if (v["/Dest"].is_string()) {
                l.ziel = v.at("/Dest").get<std::string>();
                // qpdf marks text strings with "u:" and binary ones with "b:"; a target given as a
                // PDF name has neither and keeps its leading slash.
                if (l.ziel.rfind("u:", 0) == 0 || l.ziel.rfind("b:", 0) == 0) l.ziel = l.ziel.substr(2);
            }
            aus.push_back(l);
        }
    }
    return aus;
}

std::vector<PdfGliederung> pdf_gliederung(const fs::path& pdf) {
    const auto j = nlohmann::json::parse(
        run_command("qpdf --json --json-key=outlines " + shell_quote(pdf.string()) + " 2>/dev/null").output);
    std::vector<PdfGliederung> aus;
    // Depth first, a parent before its kids, so the list follows reading order but loses the
    // nesting. The lambda calls itself, hence std::function rather than auto.
    std::function<void(const nlohmann::json&)> gehen = [&](const nlohmann::json& liste) {
        for (const auto& e : liste) {
            aus.push_back({e.value("title", ""), e["destpageposfrom1"].is_number() ? e["destpageposfrom1"].get<int>() : 0});
            if (e.contains("kids")) gehen(e["kids"]);
        }
    };
    if (j.contains("outlines")) gehen(j["outlines"]);
    return aus;
}

std::string pdf_text(const fs::path& pdf, int seite) {
    std::string befehl = "pdftotext -layout -enc UTF-8 ";
    if (seite > 0) befehl += "-f " + std::to_string(seite) + " -l " + std::to_string(seite) + " ";
    return run_command(befehl + shell_quote(pdf.string()) + " - 2>/dev/null").output;
}

namespace {

// A missing attribute counts as 0, one that is not a number makes stod throw. The string from
// xmlGetProp belongs to the caller and is freed here.
double zahl(xmlNode* n, const char* name) {
    xmlChar* w = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    const double v = w ? std::stod(reinterpret_cast<const char*>(w)) : 0;
    xmlFree(w);
    return v;
}

bool heisst(xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char*>(n->name)) == name;
}

// Walks siblings and descends through any wrapper until it meets a line. The page counter is
// passed by reference, so it keeps counting across the recursion; starting from 0, the first page
// element makes it 1.
void zeilen_sammeln(xmlNode* n, int& seite, std::vector<PdfZeile>& aus) {
    for (xmlNode* k = n; k; k = k->next) {
        if (heisst(k, "page")) {
            ++seite;
            zeilen_sammeln(k->children, seite, aus);
            continue;
        }
        if (heisst(k, "line")) {
            PdfZeile z{seite, "", zahl(k, "xmin"), zahl(k, "ymin"), zahl(k, "xmax"), zahl(k, "ymax"), {}};
            for (xmlNode* w = k->children; w; w = w->next) {
                // Whitespace between the words forms text nodes of its own, which must not enter
                // the line's text.
                if (!heisst(w, "word")) continue;
                xmlChar* t = xmlNodeGetContent(w);
                if (!z.text.empty()) z.text += ' ';
                z.text += reinterpret_cast<const char*>(t);
                z.woerter.push_back({reinterpret_cast<const char*>(t), zahl(w, "xmin"), zahl(w, "ymin"), zahl(w, "xmax"),
                                     zahl(w, "ymax")});
                xmlFree(t);
            }
            aus.push_back(z);
            continue;
        }
        zeilen_sammeln(k->children, seite, aus);
    }
}

}  // namespace

std::vector<PdfZeile> pdf_zeilen(const fs::path& pdf) {
    const CommandResult r = run_command("pdftotext -bbox-layout -enc UTF-8 " + shell_quote(pdf.string()) + " - 2>/dev/null");
    // The HTML parser lowercases attribute names, which is why xMin in the tool's output is looked
    // up as "xmin".
    htmlDocPtr doc = htmlReadMemory(r.output.data(), static_cast<int>(r.output.size()), nullptr, "UTF-8",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    std::vector<PdfZeile> aus;
    if (!doc) return aus;
    int seite = 0;
    zeilen_sammeln(xmlDocGetRootElement(doc), seite, aus);
    xmlFreeDoc(doc);
    return aus;
}

std::map<std::string, std::string> pdf_info(const fs::path& pdf) {
    const CommandResult r = run_command("pdfinfo -enc UTF-8 " + shell_quote(pdf.string()) + " 2>/dev/null");
    std::map<std::string, std::string> info;
    std::istringstream zeilen(r.output);
    std::string zeile;
    while (std::getline(zeilen, zeile)) {
        // Only the first colon splits, so a time such as 10:20:30 stays whole in the value.
        const auto d = zeile.find(':');
        if (d == std::string::npos) continue;
        std::string wert = zeile.substr(d + 1);
        // For a value of blanks only, the search returns npos and erase clears the string.
        wert.erase(0, wert.find_first_not_of(' '));
        info[zeile.substr(0, d)] = wert;
    }
    return info;
}

Seitenbild pdf_seitenbild(const fs::path& pdf, int seite, double dpi) {
    ScratchDir ordner;
    const std::string stamm = (ordner.path() / "s").string();
    const std::string s = std::to_string(seite);
    // With -singlefile the image is named exactly s.ppm, without a page number appended.
    run_command("pdftoppm -r " + std::to_string(dpi) + " -f " + s + " -l " + s + " -singlefile " +
                shell_quote(pdf.string()) + " " + shell_quote(stamm));
    const std::string daten = read_file(stamm + ".ppm");
    Seitenbild bild;
    bild.dpi = dpi;
    int maxwert = 0;
    int gelesen = 0;
    if (std::sscanf(daten.c_str(), "P6 %d %d %d%n", &bild.breite, &bild.hoehe, &maxwert, &gelesen) != 3)
        throw std::runtime_error("pdftoppm lieferte kein Bild");
    // One whitespace byte separates the header from the pixels: for "P6\n100 50\n255\n", gelesen
    // is 13 and the pixels start at 14.
    const std::size_t anfang = static_cast<std::size_t>(gelesen) + 1;
    bild.rgb.assign(daten.begin() + static_cast<long>(anfang), daten.end());
    // Three bytes per pixel, so 100 x 50 needs 15000; the cast comes first so that the product is
    // not computed in int.
    if (bild.rgb.size() < static_cast<std::size_t>(bild.breite) * bild.hoehe * 3)
        throw std::runtime_error("pdftoppm lieferte ein unvollstaendiges Bild");
    return bild;
}

}  // namespace quarvel::testing
