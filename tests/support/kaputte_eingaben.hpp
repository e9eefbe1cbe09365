// Small damaged inputs that pass the input check and fail only while they are read: an XLS whose
// compound file is garbage behind its signature, workbook packages whose local header lies about
// an entry, and a PDF whose page tree points back at itself.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/paketbau.hpp"
#include "tests/support/pdfbau.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::testing {

namespace kaputt_detail {
inline void le(std::string& bytes, std::size_t an, unsigned long wert, int laenge) {
    for (int i = 0; i < laenge; ++i) bytes[an + static_cast<std::size_t>(i)] = static_cast<char>((wert >> (8 * i)) & 0xFF);
}
}  // namespace kaputt_detail

// Makes the local header of an entry of a written package lie: it declares a compressed size of
// 2 GiB and an extra field running past the end of the file, while the central directory still
// tells the truth.
inline void lokalen_kopf_verfaelschen(const std::filesystem::path& pfad, const std::string& eintrag) {
    std::string bytes = read_file(pfad);
    std::size_t name = bytes.find(eintrag);
    while (name != std::string::npos && (name < 30 || bytes.compare(name - 30, 4, "PK\x03\x04") != 0))
        name = bytes.find(eintrag, name + 1);
    if (name == std::string::npos) throw std::runtime_error("no local header for " + eintrag);
    kaputt_detail::le(bytes, name - 30 + 18, 0x7FFFFFFF, 4);
    kaputt_detail::le(bytes, name - 30 + 28, 0xFFFF, 2);
    write_file(pfad, bytes);
}

// An XLS: the compound file signature and header, then bytes that make no sector table.
inline void kaputtes_xls(const std::filesystem::path& pfad) {
    std::string bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    bytes += std::string(16, '\0') + std::string("\x3E\x00\x03\x00\xFE\xFF\x09\x00\x06\x00", 10) + std::string(6, '\0');
    for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    write_file(pfad, bytes);
}

// An ODS and an XLSX of one cell whose main sheet entry has a lying local header.
inline void ods_mit_luegendem_kopf(const std::filesystem::path& pfad) {
    echtes_zip(pfad, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                      {"content.xml",
                       "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                       "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                       "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
                       "<table:table table:name=\"T\"><table:table-row><table:table-cell office:value-type=\"string\">"
                       "<text:p>x</text:p></table:table-cell></table:table-row></table:table>"
                       "</office:spreadsheet></office:body></office:document-content>"}});
    lokalen_kopf_verfaelschen(pfad, "content.xml");
}

inline void xlsx_mit_luegendem_kopf(const std::filesystem::path& pfad) {
    const std::string ns = "http://schemas.openxmlformats.org/";
    echtes_zip(
        pfad,
        {{"[Content_Types].xml",
          "<Types xmlns=\"" + ns + "package/2006/content-types\"><Default Extension=\"rels\" ContentType=\"application/"
          "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/><Override PartName=\"/xl/worksheets/"
          "sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>"},
         {"_rels/.rels", "<Relationships xmlns=\"" + ns + "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
                             ns + "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
         {"xl/workbook.xml", "<workbook xmlns=\"" + ns + "spreadsheetml/2006/main\" xmlns:r=\"" + ns +
                                 "officeDocument/2006/relationships\"><sheets><sheet name=\"T\" sheetId=\"1\" r:id=\"rId1\"/>"
                                 "</sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"" + ns +
                                            "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + ns +
                                            "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                            "</Relationships>"},
         {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + ns + "spreadsheetml/2006/main\"><sheetData><row r=\"1\">"
                                                                    "<c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>"
                                                                    "</sheetData></worksheet>"}});
    lokalen_kopf_verfaelschen(pfad, "xl/worksheets/sheet1.xml");
}

// A one-page PDF whose page tree node names itself as its child instead of the page: no page can
// be reached (the cross-reference table stays right, the replacement keeps every length).
inline void pdf_mit_seitenbaumschleife(const std::filesystem::path& pfad) {
    std::string pdf = helvetica_pdf("BT /F1 10 Tf 72 700 Td (Hallo) Tj ET");
    const std::string seite = "/Kids [3 0 R ]";
    pdf.replace(pdf.find(seite), seite.size(), "/Kids [4 0 R ]");
    write_file(pfad, pdf);
}

}  // namespace quarvel::testing
