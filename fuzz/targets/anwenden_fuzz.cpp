// A comparison result applied to a foreign WordprocessingML part, as the native Word road does
// with the body of the revised document. The input is taken in twice, as the revised and as the
// original version (special characters resolved, deleted paragraph marks merged, revisions
// accepted), and a result is made from their paragraph texts, paired by position with the
// input's bytes choosing for each pair: unchanged, reworded (the old text deleted, the new one
// inserted), or a paragraph only one side has. That result is applied tracked or flat, inverted
// or not, with or without style emphasis; then the cell ends are repaired, duplicate paragraph
// ids renewed and the visible words counted. Checked: the tree writes XML that parses again.
#include <string>
#include <vector>

#include "quarvel/base/wml.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/native/ergebnis_anwenden.hpp"
#include "quarvel/native/paketschreiber.hpp"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto neu = fuzz::teil(data, size);
    const auto alt = fuzz::teil(data, size);
    if (!neu || !alt) return 0;
    const Node neu_root = neu->root(), alt_root = alt->root();
    aufnehmen(neu_root);
    aufnehmen(alt_root);
    Node body = quarvel::wml::kind(neu_root, "body");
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
    try {
        n::apply_result(ctx, r, a);
    } catch (const quarvel::Error&) {
        return 0;  // a failure the build reports and falls back from
    }
    if (!flat) n::zellenenden_bereinigen(neu_root);
    n::absatzkennungen_vereinzeln(neu_root);
    n::sichtbare_zaehlung(neu_root, flat, &ctx);
    fuzz::wieder_lesbar(*neu);
    return 0;
}
