// A comparison result applied to a foreign WordprocessingML part, as the native Word road does
// with the body of the revised document. The input is taken in twice, as the revised and as the
// original version (special characters resolved, deleted paragraph marks merged, revisions
// accepted); the revised tree may first get the original's unmatched table rows and columns.
// A result is made from their paragraph texts, paired by position with the
// input's bytes choosing for each pair: unchanged, reworded (the old text deleted, the new one
// inserted), or a paragraph only one side has. That result is applied tracked or flat, inverted
// or not, with or without style emphasis, with format changes looked for and with the list
// numbers of both trees (their list and style definitions read from the input's own root, as a
// numbering or styles part would hold them); then the change records of table edits are folded,
// rows and cells are marked, the put-back copies marked deleted, the cell ends repaired, the
// validity pass and the tab defusing run, duplicate paragraph ids are renewed and the visible
// words counted. Checked: the tree writes XML that
// parses again, and a second validity pass changes nothing.
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quarvel/base/wml.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/native/einstellungsteil.hpp"
#include "quarvel/native/ergebnis_anwenden.hpp"
#include "quarvel/native/gueltigkeit.hpp"
#include "quarvel/native/numbering.hpp"
#include "quarvel/native/paketschreiber.hpp"
#include "quarvel/native/tabellen.hpp"
#include "quarvel/native/zaehlung.hpp"
#include "ergebnis_paarung.hpp"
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

// The list numbers of a tree with the definitions its own root holds; none when they fail.
std::optional<n::numbering::Nummern> nummern(const Node& root, const std::vector<Node>& elemente) {
    try {
        const n::numbering::Definitionen defs = n::numbering::load_numbering(root);
        const n::numbering::Stilnummern stile = n::numbering::resolved_style_numpr(root, defs);
        return n::numbering::displayed_numbers_for_elements(elemente, defs, &stile);
    } catch (const quarvel::Error&) {
        return std::nullopt;
    }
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
    e::CompareResult r = fuzz::ergebnis(alte_texte, neue_texte, wahl);
    n::Anwendung a;
    a.container = body ? body : neu_root;
    a.hauptteil = static_cast<bool>(body);
    a.invert_revisions = wahl.zahl(4) == 0;
    if (!a.invert_revisions) a.old_elements = &alte_elemente;
    const n::Stilbetonung stile = {{"", {}}, {"Heading1", {true, std::nullopt, std::nullopt}}};
    if (wahl.zahl(2) == 0) a.old_style_props = a.new_style_props = &stile;
    const auto neue_nummern = nummern(neu_root, neue_elemente), alte_nummern = nummern(alt_root, alte_elemente);
    if (neue_nummern) a.new_numbers = &*neue_nummern;
    if (alte_nummern && a.old_elements) a.old_numbers = &*alte_nummern;
    std::vector<n::Formatbefund> befunde;
    if (wahl.zahl(2) == 0) a.formatbefunde = &befunde;
    try {
        n::apply_result(ctx, r, a);
    } catch (const quarvel::Error&) {
        return 0;  // a failure the build reports and falls back from
    }
    n::formatbefunde_uebernehmen(r, befunde);
    n::tabellen_eintraege_verbuchen(r, ctx.absatz_elemente);
    if (!flat) {
        n::eingefuegte_zeilen_kennzeichnen(ctx, neu_root);
        n::zellmarken_vervollstaendigen(ctx, neu_root);
        n::zellenenden_bereinigen(ctx, neu_root);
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
    std::optional<std::set<std::string>> bekannt;
    if (wahl.zahl(2) == 0) bekannt = std::set<std::string>{"0", "1"};
    n::sanitize_tracked_part(neu_root, bekannt, ctx.autoren);
    const std::string einmal = neu->to_string();
    n::sanitize_tracked_part(neu_root, bekannt, ctx.autoren);
    if (neu->to_string() != einmal) std::abort();  // the pass must leave a repaired part unchanged
    n::geloeschte_tabulatoren_entschaerfen(neu_root);
    n::absatzkennungen_vereinzeln(neu_root);
    n::sichtbare_zaehlung(neu_root, flat, &ctx);
    fuzz::wieder_lesbar(*neu);
    return 0;
}
