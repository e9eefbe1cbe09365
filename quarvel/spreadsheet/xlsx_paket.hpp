// The parts of an XLSX/XLSM package around the cells: relationships, cell references, and the
// sheet properties that live in parts of their own (comments, drawings with charts and pictures,
// pivot tables) and the macro project. Every part is read within the package limits of
// reading/paketsicherheit and parsed with the hardened XML configuration. Internal to the
// spreadsheet library.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/xml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace quarvel::spreadsheet::xlsx {

// The vocabularies, each in its transitional and its strict namespace.
enum class Vokabular { Tabelle, Beziehung, Diagramm, Zeichnung, Tabellenzeichnung, Paketbeziehung };
bool im(std::string_view ns, Vokabular v);
bool ist(const xml::Node& node, Vokabular v, std::string_view local);
xml::Node kind(const xml::Node& node, Vokabular v, std::string_view local);
std::vector<xml::Node> kinder(const xml::Node& node, Vokabular v, std::string_view local);
std::vector<xml::Node> nachfahren(const xml::Node& node, Vokabular v, std::string_view local);
// An attribute of the relationship-attribute namespace (r:id), in either vocabulary.
std::optional<std::string> r_attr(const xml::Node& node, std::string_view local);

// One relationship of a part. typ is the last path segment of its type ("worksheet",
// "comments"); ziel is a package part name for internal targets, the target as stored for
// external ones.
struct Beziehung {
    std::string id;
    std::string typ;
    std::string ziel;
    bool extern_ = false;
};
// The relationships of a part (from "_rels/<name>.rels" in its folder); empty when there are
// none. A damaged relationships part raises.
std::vector<Beziehung> beziehungen(const zip::Archive& paket, std::string_view teil);
// A relative target joined to the folder of teil and normalised; an absolute one loses its "/".
std::string aufloesen(std::string_view teil, std::string_view ziel);

// A single reference (optional "$", one to three upper-case letters, optional "$", digits,
// surrounding white space ignored) as (row, column), or nothing.
std::optional<std::pair<int, int>> zellbezug(std::string_view text);
// Exactly two single references joined by ":", as a range.
std::optional<Bereich> bereichsbezug(std::string_view text);

// The parsed part, or nothing when the package has no such part.
std::optional<xml::Document> teil_xml(const zip::Archive& paket, std::string_view teil);

using Zellkarte = std::map<std::pair<int, int>, std::u32string>;  // (row, column), 1-based

// Comments of a sheet from its relationships: text of all runs, white space collapsed; empty
// ones dropped. Any failure gives none.
Zellkarte kommentare(const zip::Archive& paket, const std::vector<Beziehung>& rels) noexcept;
// Counts of charts ("diagramme"), pictures ("bilder") and pivot tables ("pivot"), only above 0.
std::map<std::string, int> objekte(const zip::Archive& paket, const std::vector<Beziehung>& rels) noexcept;
std::vector<Diagramm> diagramme(const zip::Archive& paket, const std::vector<Beziehung>& rels) noexcept;
std::vector<Pivot> pivots(const zip::Archive& paket, const std::vector<Beziehung>& rels) noexcept;
// The first 16 lower-case hex digits of the SHA-256 of "xl/vbaProject.bin"; empty without one.
std::string makro_pruefsumme(const zip::Archive& paket) noexcept;

}  // namespace quarvel::spreadsheet::xlsx
