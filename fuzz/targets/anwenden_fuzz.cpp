// A comparison result applied to a foreign WordprocessingML part, as the native Word road does
// with the body of the revised document. The input is taken in twice, as the revised and as the
// original version (special characters resolved, deleted paragraph marks merged, revisions
// accepted); the revised tree may first get the original's unmatched table rows and columns.
// A result is made from their paragraph texts, paired by position with the
// input's bytes choosing for each pair: unchanged, reworded (the old text deleted, the new one
// inserted), or a paragraph only one side has. That result is applied tracked or flat, inverted
// or not, with or without style emphasis, with format changes looked for; then rows and cells are
// marked, the put-back copies marked deleted, the cell ends repaired, duplicate paragraph ids
// renewed and the visible words counted. Checked: the tree writes XML that parses again.
#include <string>
#include <vector>

#include "quarvel/base/wml.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/native/ergebnis_anwenden.hpp"
#include "quarvel/native/paketschreiber.hpp"
#include "quarvel/native/tabellen.hpp"
#include "quarvel/native/zaehlung.hpp"
#include "wml_teil.hpp"

namespace {

namespace n = quarvel::native;
namespace e = quarvel::engine;
using quarvel::xml::Node;

void aufnehmen(const Node& root) {
    n::sonderzeichen_aufloesen(root);
    quarvel::wml::merge_deleted_paragraph_marks(root);
    quarvel::wml::flatten_revisions(root);
}

e::Segment seg(const char* op, std::u32string text) {
    e::Segment s;
    s.op = op;
    s.text = std::move(text);
    return s;
}

// Old and new paragraph texts paired by position; the leftovers of the longer side stand alone.
e::CompareResult ergebnis(const std::vector<std::u32string>& alt, const std::vector<std::u32string>& neu,
                         fuzz::Wahl& wahl) {
    e::CompareResult r;
    std::size_t i = 0, j = 0;
    while (i < alt.size() || j < neu.size()) {
        e::DiffParagraph p;
        const unsigned art = wahl.zahl(4);
        if (j >= neu.size() || (i < alt.size() && art == 2)) {
            p.break_op = "delete";
            p.segments.push_back(seg("delete", alt[i++]));
        } else if (i >= alt.size() || art == 3) {
            p.break_op = "insert";
            p.segments.push_back(seg("insert", neu[j++]));
        } else if (art == 0 && alt[i] == neu[j]) {
            p.segments.push_back(seg("equal", neu[j]));
            ++i, ++j;
        } else {
            if (!alt[i].empty()) p.segments.push_back(seg("delete", alt[i]));
            if (!neu[j].empty()) p.segments.push_back(seg("insert", neu[j]));
            ++i, ++j;
        }
        p.suppress_break_mark = wahl.zahl(8) == 0;
        r.paragraphs.push_back(std::move(p));
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto neu = fuzz::teil(data, size);
    const auto alt = fuzz::teil(data, size);
    if (!neu || !alt) return 0;
    const Node neu_root = neu->root(), alt_root = alt->root();
    aufnehmen(neu_root);
    aufnehmen(alt_root);
    Node body = quarvel::wml::kind(neu_root, "body");
    fuzz::Wahl vorab{data, size, size / 5};
    std::vector<Node> entfallen;
    if (vorab.zahl(2) == 0 && quarvel::wml::alle(neu_root, "tr").size() < 200) {
        // The revised tree loses some rows and maybe a column, so that they are put back.
        for (const Node& tr : quarvel::wml::alle(neu_root, "tr"))
            if (vorab.zahl(4) == 0) tr.remove();
        for (const Node& tbl : quarvel::wml::alle(neu_root, "tbl")) {
            const unsigned spalte = vorab.zahl(4);
            if (vorab.zahl(2) == 0) continue;
            for (const Node& tr : quarvel::wml::kinder(tbl, "tr")) {
                const std::vector<Node> zellen = quarvel::wml::kinder(tr, "tc");
                if (spalte < zellen.size() && zellen.size() > 1) zellen[spalte].remove();
            }
        }
        std::vector<n::Tabellenpaar> paare;
        entfallen = n::ergaenze_entfallene_tabellenzeilen(neu_root, alt_root, paare);
        for (const Node& z : n::ergaenze_entfallene_tabellenspalten(paare, entfallen)) entfallen.push_back(z);
    }
    const std::vector<Node> alte_elemente = n::paragraph_elements(alt_root);
    const std::vector<Node> neue_elemente = body ? n::absaetze_unter(body) : std::vector<Node>{};
    if (alte_elemente.size() > 60 || neue_elemente.size() > 60) return 0;
    std::vector<std::u32string> alte_texte, neue_texte;
    for (const Node& p : alte_elemente) alte_texte.push_back(n::paragraph_text(p));
    for (const Node& p : neue_elemente) neue_texte.push_back(n::paragraph_text(p));

    fuzz::Wahl wahl{data, size, size / 3};
    const bool flat = wahl.zahl(2) == 1;
    n::Baukontext ctx(flat, "", "en");
    e::CompareResult r = ergebnis(alte_texte, neue_texte, wahl);
    n::Anwendung a;
    a.container = body ? body : neu_root;
    a.hauptteil = static_cast<bool>(body);
    a.invert_revisions = wahl.zahl(4) == 0;
    if (!a.invert_revisions) a.old_elements = &alte_elemente;
    const n::Stilbetonung stile = {{"", {}}, {"Heading1", {true, std::nullopt, std::nullopt}}};
    if (wahl.zahl(2) == 0) a.old_style_props = a.new_style_props = &stile;
    std::vector<n::Formatbefund> befunde;
    if (wahl.zahl(2) == 0) a.formatbefunde = &befunde;
    try {
        n::apply_result(ctx, r, a);
    } catch (const quarvel::Error&) {
        return 0;  // a failure the build reports and falls back from
    }
    n::formatbefunde_uebernehmen(r, befunde);
    if (!flat) {
        n::eingefuegte_zeilen_kennzeichnen(ctx, neu_root);
        n::zellmarken_vervollstaendigen(ctx, neu_root);
        n::zellenenden_bereinigen(neu_root);
    }
    std::vector<n::Zeilentext> zeilen;
    for (const Node& e : entfallen) {
        zeilen.push_back(n::zeilentext(e));
        try {
            n::zeile_als_geloescht(ctx, e);
        } catch (const quarvel::Error&) {
            continue;  // the build leaves such a copy unmarked and goes on
        }
    }
    n::entfallene_zeilen_verbuchen(r, zeilen);
    n::absatzkennungen_vereinzeln(neu_root);
    n::sichtbare_zaehlung(neu_root, flat, &ctx);
    fuzz::wieder_lesbar(*neu);
    return 0;
}
