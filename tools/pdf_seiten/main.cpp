// semvora-pdf-seiten FILE.pdf [--seite N ...] [--bereinigt] [--kurven]: prints the records of
// PDF pages as the reader sees them, as JSON on standard output: per page its width, height and
// characters (text, box, size, descent below the baseline, font, matrix, upright, doctop,
// colours), lines, rectangles and images; with --bereinigt the characters after the page
// clean-up, with --kurven the curves too.
// Positions are points from the top left corner of the displayed page, as pdftoppm renders it.
#include <iostream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/pdf_seiten.hpp"
#include "quarvel/reading/seitenzeichen.hpp"

namespace {

using nlohmann::ordered_json;
using namespace quarvel;

// Takes a pointer because a colour may be absent; a null pointer becomes JSON null, so the key
// stays present in the record.
ordered_json farbe(const pdf::Farbe* f) { return f ? ordered_json(*f) : ordered_json(); }

// Writes all keys for each character, with null for a matrix or colour that is not there, so the
// records have the same shape whether or not the clean-up was requested.
ordered_json zeichen(const reading::Zeichen& z) {
    ordered_json j;
    j["text"] = text::to_utf8(z.text);
    j["x0"] = z.x0;
    j["x1"] = z.x1;
    j["top"] = z.top;
    j["bottom"] = z.bottom;
    j["size"] = z.size;
    j["unterlaenge"] = z.unterlaenge;
    j["fontname"] = z.font();
    j["matrix"] = z.matrix ? ordered_json(*z.matrix) : ordered_json();
    j["upright"] = z.upright;
    j["doctop"] = z.doctop;
    j["non_stroking_color"] = farbe(z.non_stroking_color);
    j["stroking_color"] = farbe(z.stroking_color);
    return j;
}

// Serves lines, rectangles and curves alike. The vertical position is written twice, as top and
// bottom and as y0 and y1, taken over from the record without conversion. The point list "pts"
// appears only when the shape has points, each written as x and top.
ordered_json form(const pdf::Form& f) {
    ordered_json j;
    j["x0"] = f.x0;
    j["x1"] = f.x1;
    j["top"] = f.top;
    j["bottom"] = f.bottom;
    j["y0"] = f.y0;
    j["y1"] = f.y1;
    if (!f.punkte.empty()) {
        j["pts"] = ordered_json::array();
        for (const auto& p : f.punkte) j["pts"].push_back({p.x, p.top});
    }
    j["linewidth"] = f.linienbreite;
    j["stroke"] = f.strich;
    j["fill"] = f.fuellung;
    j["stroking_color"] = farbe(f.strichfarbe);
    j["non_stroking_color"] = farbe(f.fuellfarbe);
    return j;
}

ordered_json bild(const pdf::Bild& b) {
    return {{"x0", b.x0}, {"x1", b.x1}, {"top", b.top}, {"bottom", b.bottom}, {"width", b.width}, {"height", b.height},
            {"srcsize", {b.pixel_breite, b.pixel_hoehe}}, {"inline", b.inline_bild}, {"imagemask", b.maske}};
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Prints the records of PDF pages as JSON."};
    std::string pfad;
    std::vector<int> seiten;
    bool kurven = false, bereinigt = false;
    app.add_option("pdf", pfad, "the PDF file")->required();
    app.add_option("--seite", seiten, "page number from 1 (repeatable; default: every page)");
    app.add_flag("--kurven", kurven, "also print the curves");
    app.add_flag("--bereinigt", bereinigt, "characters after the page clean-up; the removed ones marked \"entfernt\"");
    CLI11_PARSE(app, argc, argv);
    try {
        const auto doc = pdf::Dokument::oeffnen(pfad);
        if (seiten.empty())
            for (int i = 1; i <= doc.seitenzahl(); ++i) seiten.push_back(i);
        ordered_json aus = ordered_json::array();
        for (int nummer : seiten) {
            // Checked before the page is used, because the calls below take an index from 0. The
            // exception ends the run without output, even if earlier pages were fine.
            if (nummer < 1 || nummer > doc.seitenzahl()) throw std::out_of_range("no page " + std::to_string(nummer));
            // Adds up the heights of all pages before this one, so that doctop counts from the top
            // of the document. For page 3 the loop adds the pages with index 0 and 1; for page 1
            // it stays 0. The sum runs over the document's pages, not the selected ones, so
            // --seite does not change the values.
            double doctop = 0;
            for (int i = 0; i < nummer - 1; ++i) doctop += doc.seitengroesse(i).second;
            const reading::Seitenobjekte objekte = reading::seiten_objekte(doc, nummer - 1, doctop);
            // Refers into objekte, which must stay alive while s is used. The curves are read from
            // objekte itself further down, not from the page data.
            const reading::PageData& s = objekte.seite;
            ordered_json j;
            j["page"] = nummer;
            j["width"] = s.width;
            j["height"] = s.height;
            j["chars"] = ordered_json::array();
            if (bereinigt) {
                // The clean-up keeps the order and the boxes of what it keeps.
                const auto sauber = reading::seitenzeichen_bereinigt(s);
                // Index of the next cleaned character not yet matched. Both lists are walked once
                // in step: with A, B, C on the page and A, C after the clean-up, A matches and k
                // becomes 1, B differs from C and is marked removed while k stays, then C matches.
                std::size_t k = 0;
                for (const auto& z : s.chars) {
                    // The bounds test stands first, so characters after the last kept one are
                    // marked removed without reading past the end. The coordinates can be compared
                    // exactly because the clean-up leaves the boxes unchanged.
                    const bool bleibt = k < sauber.size() && sauber[k].x0 == z.x0 && sauber[k].top == z.top &&
                                        sauber[k].x1 == z.x1 && sauber[k].bottom == z.bottom;
                    // A kept character is printed from the cleaned list, so other changes the
                    // clean-up made to it show up; a removed one exists only in the original list.
                    // The key "entfernt" is added to both kinds, but only in this mode.
                    ordered_json c = zeichen(bleibt ? sauber[k] : z);
                    if (bleibt) ++k;
                    c["entfernt"] = !bleibt;
                    j["chars"].push_back(std::move(c));
                }
            } else {
                for (const auto& z : s.chars) j["chars"].push_back(zeichen(z));
            }
            // Pairs of key and pointer let one loop write both lists without copying them. Each
            // key gets an empty array first, so a page without lines or rectangles still has both
            // keys.
            for (const auto& [name, liste] : {std::pair{"lines", &s.lines}, std::pair{"rects", &s.rects}}) {
                j[name] = ordered_json::array();
                for (const auto& f : *liste) j[name].push_back(form(f));
            }
            // The key "curves" is absent without --kurven, which keeps "not requested" distinct
            // from a page without curves, where the array is empty.
            if (kurven) {
                j["curves"] = ordered_json::array();
                for (const auto& f : objekte.curves) j["curves"].push_back(form(f));
            }
            j["images"] = ordered_json::array();
            for (const auto& b : s.images) j["images"].push_back(bild(b));
            aus.push_back(std::move(j));
        }
        std::cout << aus.dump(1) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "semvora-pdf-seiten: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
