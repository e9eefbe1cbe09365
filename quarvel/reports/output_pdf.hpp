// The redline PDF of a finished comparison, for when it is not printed from a Word carrier:
// the router over the PDF roads and the simple layout.
//
// The router tries, for two PDF files whose result is not dominated by tables, first the
// overlay redline (every word at its original position) and then the format-faithful
// reconstruction; both belong to the format-faithful PDF subsystem above this one, which fills
// the narrow interface FormattreueWege at start-up. A road that fails, or that this program does
// not contain, is logged and leaves a notice with its reason in the result's warnings, so the
// appendix names the road taken; then the next road is tried. The simple layout is the last
// road, and the only one for every other pair.
//
// The simple layout re-sets the result paragraphs in their documents' sizes, fonts, alignment and
// indents, marks deletions, insertions, moves and format changes inline, draws per-line change
// bars, places an anchor and an outline entry for every listed change and links between the two
// ends of every move, and appends the report appendix with page references. A document that is
// mainly table rows is laid out in landscape as tables with a bar per changed row. When the
// document cannot be laid out, it is rebuilt on portrait pages without any table, the appendix
// noting that its list of changes was left out.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/engine/records.hpp"
#include "quarvel/reports/anhang_inhalt.hpp"
#include "quarvel/reports/schreibauftrag.hpp"

namespace quarvel::reports {

// A road of the format-faithful PDF: the writer record (its file_old and file_new are the two
// PDFs) -> the written path. It throws with a message saying why the input does not suit it; it
// may append notices of its own to the result's warnings.
using PdfWeg = std::function<std::filesystem::path(const Dokumentauftrag& auftrag)>;

// One picture of a PDF page as the overlay finds it: its box in points from the page's top,
// the checksum of its decoded data and pixel size, its pixels (RGB rows, bild_breite wide; empty
// when they cannot be read), its state against the other version ("eq" present there, "ins"
// new, "del" on the drawing copy of a vanished one), its page (from 0) and a 16 x 16 grey
// fingerprint (hat_abdruck false: none). Pairing marks decoration (the checksum stands on 3
// pages or more of its document) and new decoration that found its old counterpart; the overlay
// marks a vanished picture once its frame is placed.
struct BildEintrag {
    double x0 = 0, oben = 0, x1 = 0, unten = 0;
    std::string pruefsumme;
    std::string bild;        // RGB, three bytes a pixel
    std::string bild_alpha;  // opacity, one byte a pixel; empty when opaque
    int bild_breite = 0, bild_hoehe = 0;
    std::string _st = "eq";
    int seite = 0;
    std::array<std::uint8_t, 256> abdruck{};
    bool hat_abdruck = false;
    bool wiederkehrend = false;
    bool _beiwerk_gleich = false;
    bool _gesetzt = false;
};
// The pictures of a document, page by page.
using Seitenbilder = std::vector<std::vector<BildEintrag>>;

// What the PDF roads need of the format-faithful PDF subsystem. An empty entry is a road (or a
// routine) this program does not contain.
struct FormattreueWege {
    PdfWeg overlay;
    // Takes the picture findings a failed overlay added out of the change list again (the rest
    // renumbered from 1) and returns how many.
    std::function<int(engine::CompareResult&)> bildbefunde_entfernen;
    PdfWeg faithful;
    // The pictures of a PDF per page; nothing when they cannot be read.
    std::function<std::optional<Seitenbilder>(const std::filesystem::path&)> bilder;
    // Marks every picture of neu new ("ins") or unchanged and returns the pictures of alt that
    // vanished.
    std::function<std::vector<BildEintrag>(const Seitenbilder& alt, Seitenbilder& neu)> bilder_abgleichen;
    // Appends the change-list entries of new and vanished pictures (once per result).
    std::function<void(engine::CompareResult&, const Seitenbilder& neu, const std::vector<BildEintrag>& entfallen)>
        bildbefunde_eintragen;
};

// Installs the roads at start-up (before any comparison runs).
void formattreue_wege_setzen(FormattreueWege wege);
// The roads installed.
FormattreueWege formattreue_wege();

// The notice of the change from the overlay to the reconstruction in lang, with the reason filled
// in.
std::string wegwechsel_hinweis(std::string_view lang, std::string_view reason);

// Table dominance: at least 3 paragraphs with text, at least 60 % of them table rows (two tabs
// or more), and at most 200 of them or a mean of at least 8 columns.
bool tabellen_dominiert(const engine::CompareResult& result);

// Writes the redline PDF to a.output_path (replacing it; written through a side file) and returns
// the path the road wrote. a.file_old and a.file_new both ending in ".pdf" (any case) lead to the
// format-faithful roads; the appendix shows their names and checksums. The result's warnings may
// be extended, and a failed overlay's picture findings are taken out of its change list again. A
// failure of the simple layout's rebuild propagates.
std::filesystem::path build_redline_pdf(const Dokumentauftrag& a);

// The simple layout alone; the result is only read.
std::filesystem::path build_simple_redline_pdf(const Dokumentauftrag& a);

}  // namespace quarvel::reports
