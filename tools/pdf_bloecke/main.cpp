// semvora-pdf-bloecke FILE.pdf [--seite N ...] [--fragmente] [--json]: prints the blocks of PDF
// pages in reading order as the reading builds them from the text layer: per page the number of
// columns found, the page furniture left out (page numbers and ornaments "seitenzier", spelled-out
// page counts "seitenzaehlung", letterhead lines "briefkopf") and the blocks, those that recur as
// running heads or feet marked "kopf_fuss"; with --fragmente the line fragments instead of the
// blocks. Positions are points from the top left corner of the page.
#include <iomanip>
#include <iostream>
#include <sstream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/blockformat.hpp"
#include "quarvel/reading/pdf_seitenstufe.hpp"

namespace {

using nlohmann::ordered_json;
using namespace quarvel;
using namespace quarvel::reading;

// Gives the name under which a removed page element appears in both output forms. The switch lists
// every enumerator it knows without a default, so compilers that check switches over enums can
// report a newly added kind; keins and unknown values give an empty name.
const char* artname(Randelement a) {
    switch (a) {
    case Randelement::seitenzier: return "seitenzier";
    case Randelement::seitenzaehlung: return "seitenzaehlung";
    case Randelement::briefkopf: return "briefkopf";
    case Randelement::keins: break;
    }
    return "";
}

// Makes tabs visible as arrows in the text output, so "a", tab, "b" shows as "a → b". Going byte
// by byte does not split characters, because in UTF-8 the tab byte never occurs inside a
// multi-byte sequence. The JSON output keeps the real tab.
std::string sichtbar(std::u32string_view t) {
    std::string s = text::to_utf8(t);
    std::string aus;
    for (char c : s) aus += c == '\t' ? std::string(" \u2192 ") : std::string(1, c);
    return aus;
}

// Formats a box as left, top, right, bottom with one decimal, so 72, 90.25, 300, 101 starts as
// [72.0. A local stream keeps the fixed notation from sticking to std::cout.
std::string kasten(double x0, double top, double x1, double bottom) {
    std::ostringstream o;
    o << std::fixed << std::setprecision(1) << "[" << x0 << " " << top << " " << x1 << " " << bottom << "]";
    return o.str();
}

ordered_json fragment_json(const LineFragment& f) {
    return {{"text", text::to_utf8(f.text)}, {"bbox", {f.x0, f.y0, f.x1, f.y1}}, {"size", f.size}, {"bold", f.bold},
            {"italic", f.italic}, {"font", f.font}, {"col", f.col}, {"fnmark", f.fnmark}, {"randspalte", f.randspalte},
            {"zellen_x", f.zellen_x}};
}

// The running head or foot mark is passed in because it does not come from the block: main finds
// it by looking the block's text up in a set for the whole document.
ordered_json block_json(const PageBlock& b, bool kopf_fuss) {
    return {{"text", text::to_utf8(b.text)}, {"bbox", b.bbox}, {"size", b.size}, {"bold", b.bold}, {"italic", b.italic},
            {"font", b.font}, {"col", b.col}, {"fnmark", b.fnmark}, {"zweispaltig", b.zweispaltig},
            {"paired", b.paired}, {"kopf_fuss", kopf_fuss}};
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Prints the blocks of PDF pages in reading order, page furniture marked."};
    std::string pfad;
    std::vector<int> seiten;
    bool fragmente = false, json = false;
    app.add_option("pdf", pfad, "the PDF file")->required();
    app.add_option("--seite", seiten, "page number from 1 (repeatable; default: every page)");
    app.add_flag("--fragmente", fragmente, "print the line fragments instead of the blocks");
    app.add_flag("--json", json, "print JSON instead of text");
    CLI11_PARSE(app, argc, argv);
    try {
        const auto daten = pdf_page_data(pfad);
        const Textebene ebene = textebene_lesen(*daten);
        // A reference into ebene, which therefore has to live as long as stufe is used.
        const Seitenstufe& stufe = ebene.stufe;
        // Without --seite the list is filled with all page numbers, from 1. Given numbers are
        // handled in the order of the command line, and a repeated number prints its page again.
        if (seiten.empty())
            for (std::size_t i = 1; i <= daten->size(); ++i) seiten.push_back(static_cast<int>(i));

        ordered_json aus = ordered_json::array();
        for (int nummer : seiten) {
            // The check comes before the subtraction below: page 0 would otherwise turn into a
            // huge unsigned index. In text mode the pages before a wrong number are already
            // printed when this throws; in JSON mode nothing is, since the array is written only
            // at the end.
            if (nummer < 1 || static_cast<std::size_t>(nummer) > daten->size())
                throw std::out_of_range("no page " + std::to_string(nummer));
            const auto i = static_cast<std::size_t>(nummer - 1);
            ordered_json seite = {{"page", nummer}, {"columns", ebene.spalten[i]}};
            if (!json) std::cout << "== Seite " << nummer << " (Spalten: " << ebene.spalten[i] << ")\n";
            ordered_json entfernt = ordered_json::array();
            // What was taken off the page is listed before the content, so a line absent from the
            // blocks can be looked for here along with the kind it was assigned.
            for (const auto& [f, art] : stufe.entfernt[i]) {
                entfernt.push_back({{"kind", artname(art)}, {"text", text::to_utf8(f.text)}, {"ymid", f.ymid}});
                if (!json) std::cout << "  {" << artname(art) << "} " << sichtbar(f.text) << "\n";
            }
            seite["furniture"] = std::move(entfernt);
            ordered_json eintraege = ordered_json::array();
            // The JSON records are built in both output modes, while the text lines are printed
            // along the way only without --json. The key of the list, fragments or blocks, tells a
            // reader which of the two views was chosen.
            if (fragmente) {
                for (const auto& f : ebene.fragmente[i]) {
                    eintraege.push_back(fragment_json(f));
                    if (!json)
                        std::cout << "  " << f.col << " " << kasten(f.x0, f.y0, f.x1, f.y1) << (f.randspalte ? " rand" : "")
                                  << " | " << sichtbar(f.text) << "\n";
                }
                seite["fragments"] = std::move(eintraege);
            } else {
                for (const auto& b : stufe.bloecke[i]) {
                    // The set is searched with the normalised text, so the block text has to go
                    // through normalize_hf first. The set is not kept per page: a block is marked
                    // on whichever page its normalised text matches.
                    const bool kf = ebene.kopf_fuss.count(normalize_hf(b.text)) > 0;
                    eintraege.push_back(block_json(b, kf));
                    if (!json)
                        std::cout << "  " << (kf ? "{kopf_fuss} " : "") << b.col << " "
                                  << kasten(b.bbox[0], b.bbox[1], b.bbox[2], b.bbox[3]) << (b.zweispaltig ? " tab2" : "")
                                  << (b.paired ? " paar" : "") << (b.fnmark ? " fn" : "") << " | " << sichtbar(b.text) << "\n";
                }
                seite["blocks"] = std::move(eintraege);
            }
            aus.push_back(std::move(seite));
        }
        // The array is printed once all pages are done, which keeps standard output free of
        // half-written JSON when a later page throws.
        if (json) std::cout << aus.dump(1) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "semvora-pdf-bloecke: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
