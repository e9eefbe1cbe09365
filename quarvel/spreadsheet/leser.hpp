// The readers behind read_workbook, one per format, and what they share. Internal to the
// spreadsheet library.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/zip.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"
#include "quarvel/spreadsheet/werte.hpp"

namespace quarvel::spreadsheet {

// XLSX and XLSM; with nur_kopfzeile only the first row of each sheet is read (no properties).
Workbook _read_xlsx(const std::filesystem::path& path, int rundung, bool nur_kopfzeile = false);
Workbook _read_xls(const std::filesystem::path& path, int rundung);
Workbook _read_ods(const std::filesystem::path& path, int rundung);
// The formula of an ODS cell (its table:formula attribute) in the form of an XLSX formula, so
// that both compare alike: "of:" gone, every bracketed reference written as XLSX writes it
// ([.G2:.G501] as G2:G501, [$Rates.$A$2:.$B$8] as Rates!$A$2:$B$8), ";" between arguments as
// ","; empty unless it begins with "=".
std::u32string _ods_formel(std::u32string_view formel);

// The same from a package or workbook stream already in hand (path names the file in messages).
// Damaged XML and ZIP content raise xml::XmlError and zip::ZipError here; the path readers
// turn them into MappeUnlesbar.
Workbook xlsx_lesen(const zip::Archive& paket, const std::filesystem::path& path, int rundung, bool nur_kopfzeile = false);
Workbook ods_lesen(const zip::Archive& paket, const std::filesystem::path& path, int rundung);
// The records of an XLS workbook stream (the "Workbook" or "Book" stream of its container).
Workbook xls_lesen(std::string_view strom, const std::filesystem::path& path, int rundung);
Workbook _read_csv(const std::filesystem::path& path, int rundung);

// The refusal of a workbook that cannot be read: the sentence key names the reason, and the
// sentence names the file (and fills the key's other placeholders with werte). It is said in
// German until read_workbook says it in the language asked for.
MappeUnlesbar unlesbar(const std::filesystem::path& path, const std::string& key,
                       const std::vector<std::pair<std::string, std::string>>& werte = {});

// Whether the file is an OLE2 compound file (how Office stores encrypted packages).
bool ole_behaelter(const std::filesystem::path& path);

// An ISO 8601 date, date-time or time ("2023-03-15", "2023-03-15T12:30:00.5", "12:30:00");
// a zone suffix is ignored. Nothing when the text does not read.
std::optional<Zeitpunkt> iso_zeitpunkt(std::string_view text);

// A whole number or a real number written in the file's own (locale-free) notation, the whole
// text; nothing otherwise. A real may carry a leading "+" and surrounding blanks.
std::optional<long> ganzzahl_aus(std::string_view text);
std::optional<double> reell_aus(std::string_view text);

// Runs of white space reduced to one blank (the text is not trimmed).
std::u32string leerraum_zusammenfassen(std::u32string_view text);

// Places a comment or hyperlink on the cell at (zeile, spalte), 1-based, creating empty rows
// and cells up to it; positions beyond the sheet limits are ignored.
Cell* zelle_an(std::vector<Zeile>& rows, int zeile, int spalte);

}  // namespace quarvel::spreadsheet
