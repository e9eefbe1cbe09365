// The package editor of the annotated copy: a foreign XLSX/XLSM package opened within the limits
// of reading/paketsicherheit, its XML parts parsed with the hardened parser and edited as trees,
// parts added and removed, relationships and content types kept in step, and the changed package
// written through libzip (parts not touched are copied as stored). Internal to the spreadsheet
// library.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/xml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/spreadsheet/xlsx_paket.hpp"

namespace quarvel::spreadsheet::kopie {

inline constexpr std::string_view NS_MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view NS_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view NS_PKG = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view NS_CT = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr std::string_view NS_XML = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view NS_XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
inline constexpr std::string_view REL_TYP = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
inline constexpr std::string_view NS_VML = "urn:schemas-microsoft-com:vml";
inline constexpr std::string_view NS_O = "urn:schemas-microsoft-com:office:office";
inline constexpr std::string_view NS_X = "urn:schemas-microsoft-com:office:excel";
inline constexpr std::string_view CT_BLATT = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
inline constexpr std::string_view CT_KOMMENTARE =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml";
inline constexpr std::string_view CT_VML = "application/vnd.openxmlformats-officedocument.vmlDrawing";

// A count or index attribute of a foreign part: its digits as a number, sonst for anything else.
int zahl(const std::optional<std::string>& wert, int sonst = 0);

// A package that the copy cannot edit (a missing or malformed part, a form it does not handle).
class KopieFehler : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "KopieFehler"; }
};

// A work file of its own beside a file being written, removed when it goes.
class Arbeitsdatei {
public:
    explicit Arbeitsdatei(const std::filesystem::path& neben);
    ~Arbeitsdatei();
    Arbeitsdatei(const Arbeitsdatei&) = delete;
    Arbeitsdatei& operator=(const Arbeitsdatei&) = delete;
    const std::filesystem::path& pfad() const { return pfad_; }

private:
    std::filesystem::path pfad_;
};

// Writes a whole part whose tree holds only some of it: given that tree (as edited, which the
// writer may change while it writes), it writes every byte of the part.
using Teilschreiber = std::function<void(xml::Document& baum, std::ostream& aus)>;

class Paket {
public:
    // Opens and checks the package; a refused or unreadable package raises.
    explicit Paket(const std::filesystem::path& datei);

    bool hat(const std::string& teil) const;
    // The part as a tree, parsed on first use; every tree handed out is written back on save.
    // A missing part raises KopieFehler.
    xml::Document& xml(const std::string& teil);
    // A new part from a tree or from bytes (a tree given for a name already there replaces it).
    void setzen(const std::string& teil, xml::Document doc);
    // A part of the original given as a tree of some of it and the writer that writes it whole
    // when the package is saved (a sheet whose rows past a point stream). Its bytes (roh) are
    // then not to be had.
    void setzen(const std::string& teil, xml::Document doc, Teilschreiber schreiber);
    void setzen_roh(const std::string& teil, std::string bytes);
    // A streaming reader over the part as the original stores it; raises KopieFehler when the
    // original has no such part.
    std::unique_ptr<xml::StreamReader> strom(const std::string& teil) const;
    // The bytes of a part as stored (within the package limits).
    std::string roh(const std::string& teil) const;
    void entfernen(const std::string& teil);
    // A part name not yet taken: muster with "{}" replaced by 1, 2, ...
    std::string freier_name(std::string_view muster) const;

    // The relationships of a part, read from the current state of its relationships part.
    std::vector<xlsx::Beziehung> beziehungen(const std::string& teil);
    // Adds a relationship of the type (last segment of the type URI) to ziel (a part name) and
    // returns its id.
    std::string beziehung_dazu(const std::string& teil, std::string_view typ, const std::string& ziel);
    void beziehung_weg(const std::string& teil, const std::string& id);

    // Content types: an override for a part, a default for an extension.
    void inhaltstyp(const std::string& teil, std::string_view typ);
    void standardtyp(std::string_view endung, std::string_view typ);
    std::optional<std::string> inhaltstyp_von(const std::string& teil);

    // Writes the changed package to ziel (a file the caller owns), taking the stored parts of the
    // original that were not touched as they are. The text elements of the worksheets, shared
    // strings and comments it writes, and of those stored parts, keep blanks at their edges
    // (see xlsx_reparatur). Parts with a writer are written into work files beside ziel.
    void speichern(const std::filesystem::path& ziel);

private:
    std::filesystem::path datei_;
    zip::Archive archiv_;
    std::map<std::string, xml::Document> baeume_;
    std::map<std::string, std::string> roh_neu_;
    std::map<std::string, Teilschreiber> schreiber_;
    std::set<std::string> weg_;
};

// The name of the relationships part of a part ("xl/_rels/workbook.xml.rels").
std::string rels_name(const std::string& teil);
// A target for a relationship of teil to ziel, relative to teil's folder.
std::string relativ(const std::string& teil, const std::string& ziel);

// Inserts a new element of the main namespace as a child of the worksheet root at its place in
// the schema's order of worksheet children, and returns it.
xml::Node blatt_element(xml::Node wurzel, std::string_view name);

}  // namespace quarvel::spreadsheet::kopie
