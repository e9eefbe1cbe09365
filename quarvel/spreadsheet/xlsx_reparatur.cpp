// The white-space repair of written workbooks.
#include "quarvel/spreadsheet/xlsx_reparatur.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <libxml/tree.h>

#include "quarvel/base/zip_umschreiben.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/spreadsheet/xlsx_paket.hpp"

namespace fs = std::filesystem;

namespace quarvel::spreadsheet {

namespace {

// The namespace XML reserves for the prefix xml; without it the attribute would be an ordinary
// "space" that readers do not heed.
constexpr std::string_view XML_NS = "http://www.w3.org/XML/1998/namespace";

// Only the edges matter. Bytes of multi-byte UTF-8 characters are 0x80 or above, so none of them
// is mistaken for a blank.
bool braucht_schutz(std::string_view t) {
    const auto weiss = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    return !t.empty() && (weiss(t.front()) || weiss(t.back()));
}

// The part with its bare edge-blank text elements marked, or nothing when none needs it.
std::optional<std::string> behandelt(std::string_view daten) {
    xml::Document doc = reading::xml_aus_text(daten);
    if (!kanten_sichern(doc.root())) return std::nullopt;
    return doc.to_string();
}

}  // namespace

bool kanten_betroffen(std::string_view name) {
    for (std::string_view praefix : {"xl/worksheets/", "xl/sharedStrings.xml", "xl/comments"})
        if (name.substr(0, praefix.size()) == praefix) return true;
    return false;
}

bool kanten_sichern(xml::Node wurzel) {
    bool geaendert = false;
    for (xml::Node t : xlsx::nachfahren(wurzel, xlsx::Vokabular::Tabelle, "t")) {
        // libxml2 keeps attributes and namespace declarations in separate lists, so both are
        // checked. An element already marked has a property, which makes a second run change
        // nothing.
        if (t.raw()->properties || t.raw()->nsDef) continue;
        if (!braucht_schutz(t.text())) continue;
        t.set_attr("space", "preserve", XML_NS);
        geaendert = true;
    }
    return geaendert;
}

bool zeichenketten_sichern(const fs::path& pfad) noexcept {
    fs::path seite;
    try {
        std::error_code ec;
        if (!fs::is_regular_file(pfad, ec)) return false;
        zip::Aenderungen aenderungen;
        {
            // The block closes the archive before the workbook is rewritten and replaced.
            const zip::Archive paket = zip::Archive::open(pfad);
            reading::pruefe_paket(paket);
            for (const zip::Entry& e : paket.entries()) {
                if (!kanten_betroffen(e.name)) continue;
                const auto daten = reading::teil_lesen(paket, e.name);
                // A plain text search spares parsing a part that has no bare element.
                if (!daten || daten->find("<t>") == std::string::npos) continue;
                if (auto neu = behandelt(*daten)) aenderungen.ersetzt.emplace(e.name, std::move(*neu));
            }
        }
        if (aenderungen.ersetzt.empty()) return false;
        // Beside the workbook, so that the final step is a rename on the same volume.
        std::string muster = (pfad.parent_path() / "semvora_xlsx_XXXXXX.xlsx").string();
        // The 5 is the length of ".xlsx", the suffix after the X characters that mkstemps fills in
        // while creating the file.
        const int fd = mkstemps(muster.data(), 5);
        if (fd < 0) return false;
        ::close(fd);
        // Set only once the file exists, so the handler below removes nothing but this side file.
        seite = muster;
        zip::umschreiben(pfad, seite, aenderungen);
        fs::rename(seite, pfad);
        return true;
    } catch (...) {
        if (!seite.empty()) {
            try {
                std::error_code ec;
                // The throw leads just to the catch below, which reports a side file left behind;
                // the function still returns false.
                if (fs::exists(seite, ec) && !fs::remove(seite, ec)) throw fs::filesystem_error("remove", seite, ec);
            } catch (...) {
                stille_ausnahme("xlsx_reparatur.zeichenketten_sichern:110");
            }
        }
        return false;
    }
}

}  // namespace quarvel::spreadsheet
