// Foreign bytes through the workbook readers. The first byte chooses the way in:
//   0  the bytes as an XLSX package          1  the bytes as an ODS package
//   2  a sheet part of an XLSX package       3  content.xml of an ODS package
//   4  the styles and shared strings part    5  the comments part of a sheet
//   6  an XLS workbook stream (BIFF records) 7  a CSV text and a formula text
// so that the XML and record level is reached without the fuzzer having to build packages.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/text.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/spreadsheet/csv.hpp"
#include "quarvel/spreadsheet/formelform.hpp"
#include "quarvel/spreadsheet/leser.hpp"
#include "quarvel/spreadsheet/werte.hpp"

namespace {

namespace s = quarvel::spreadsheet;
using Teile = std::vector<std::pair<std::string, std::string>>;

constexpr const char* HAUPT = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* PR = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* TYP = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A package in memory, written by libzip.
std::string paket(const Teile& teile) {
    zip_error_t fehler;
    zip_error_init(&fehler);
    zip_source_t* quelle = zip_source_buffer_create(nullptr, 0, 0, &fehler);
    zip_source_keep(quelle);
    zip_t* z = zip_open_from_source(quelle, ZIP_TRUNCATE, &fehler);
    for (const auto& [name, inhalt] : teile)
        zip_file_add(z, name.c_str(), zip_source_buffer(z, inhalt.data(), inhalt.size(), 0), ZIP_FL_ENC_UTF_8);
    zip_close(z);
    std::string bytes;
    if (zip_source_open(quelle) == 0) {
        char puffer[4096];
        zip_int64_t n = 0;
        while ((n = zip_source_read(quelle, puffer, sizeof puffer)) > 0) bytes.append(puffer, static_cast<std::size_t>(n));
        zip_source_close(quelle);
    }
    zip_source_free(quelle);
    zip_error_fini(&fehler);
    return bytes;
}

std::string rels(const std::string& eintraege) { return "<Relationships xmlns=\"" + std::string(PR) + "\">" + eintraege + "</Relationships>"; }
std::string rel(const std::string& id, const std::string& typ, const std::string& ziel) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + TYP + typ + "\" Target=\"" + ziel + "\"/>";
}

// A workbook with one sheet whose parts are the given ones where the fuzzer supplies them.
Teile xlsx_teile(std::string blatt, std::string stile, std::string texte, std::string kommentare) {
    const std::string ns = "xmlns=\"" + std::string(HAUPT) + "\"";
    if (blatt.empty())
        blatt = "<worksheet " + ns +
                "><sheetData><row r=\"1\"><c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"2\"><v>45000.25</v></c>"
                "<c r=\"C1\" s=\"3\"><f>A1</f><v>1.5</v></c></row></sheetData></worksheet>";
    return {{"[Content_Types].xml", "<Types/>"},
            {"_rels/.rels", rels(rel("r", "officeDocument", "xl/workbook.xml"))},
            {"xl/workbook.xml", "<workbook " + ns + " xmlns:r=\"" + std::string(R) + "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"a\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels", rels(rel("a", "worksheet", "worksheets/sheet1.xml") + rel("b", "styles", "styles.xml") +
                                                rel("c", "sharedStrings", "sharedStrings.xml"))},
            {"xl/worksheets/sheet1.xml", blatt},
            {"xl/worksheets/_rels/sheet1.xml.rels", rels(rel("k", "comments", "../comments1.xml"))},
            {"xl/styles.xml", stile},
            {"xl/sharedStrings.xml", texte},
            {"xl/comments1.xml", kommentare}};
}

void xlsx(const std::string& bytes) {
    try {
        const quarvel::zip::Archive archiv = quarvel::zip::Archive::from_bytes(bytes);
        for (const bool kopf : {false, true}) s::xlsx_lesen(archiv, "f.xlsx", kopf ? -1 : 2, kopf);
    } catch (const std::exception&) {
    }
}

void ods(const std::string& bytes) {
    try {
        s::ods_lesen(quarvel::zip::Archive::from_bytes(bytes), "f.ods", -1);
    } catch (const std::exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Swallowed failures are counted but not written to a log during fuzzing.
    quarvel::diagnose_ordner_festlegen("/nonexistent/semvora-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string halb1 = rest.substr(0, rest.size() / 2), halb2 = rest.substr(rest.size() / 2);
    switch (data[0] % 8) {
        case 0: xlsx(rest); break;
        case 1: ods(rest); break;
        case 2: xlsx(paket(xlsx_teile(rest, "", "", ""))); break;
        case 3: ods(paket({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", rest}})); break;
        case 4: xlsx(paket(xlsx_teile("", halb1, halb2, ""))); break;
        case 5: xlsx(paket(xlsx_teile("", "", "", rest))); break;
        case 6:
            try {
                s::xls_lesen(rest, "f.xls", 1);
            } catch (const std::exception&) {
            }
            break;
        default: {
            const std::u32string text = quarvel::text::from_utf8(rest);
            for (const auto& satz : s::csv_zerlegen(text, s::csv_trennzeichen_oder_ersatz(text)))
                for (const auto& feld : satz) s::_csv_zelle(feld, 1);
            s::Gleichbedeutend wie;
            const s::Positionskarte karte = s::Positionskarte::tabelle({{1, 2}, {3, 3}});
            wie.zeilenkarte = &karte;
            wie.lage_alt = std::pair{3, 4};
            wie.lage_neu = std::pair{1, 1};
            wie.streng = true;
            s::gleichbedeutend(text, s::verschieben(text, 1, -1), wie);
            s::word_diff(text, s::vereinheitlichen(text));
            s::_format_display(1234.5, text);
            s::_zahlformat_schluessel(text);
            break;
        }
    }
    return 0;
}
