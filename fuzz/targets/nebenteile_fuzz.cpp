// A comparison result applied to a foreign notes, header or footer part, as the native Word road
// does with the parts around the body. The input is taken in twice, as the revised and as the
// original part; their real-note paragraphs (every paragraph when the part has no notes) give
// the texts, also without volatile fields, and a result paired from them by the input's bytes is
// applied tracked or flat, the deleted note paragraphs put back among the real notes. The
// original's tree, read as a comments part, has its comments tagged as new. Checked: both trees
// write XML that parses again.
#include <string>
#include <vector>

#include "quarvel/base/wml.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/native/ergebnis_anwenden.hpp"
#include "quarvel/native/kommentare.hpp"
#include "quarvel/native/nebenteile.hpp"
#include "ergebnis_paarung.hpp"
#include "wml_teil.hpp"

namespace {

namespace n = quarvel::native;
using quarvel::xml::Node;

std::vector<Node> absaetze(const Node& root) {
    std::vector<Node> noten = n::real_footnote_paragraphs(root);
    return noten.empty() ? n::absaetze_unter(root) : noten;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto neu = fuzz::teil(data, size);
    const auto alt = fuzz::teil(data, size);
    if (!neu || !alt) return 0;
    const Node neu_root = neu->root(), alt_root = alt->root();
    const std::vector<Node> neue = absaetze(neu_root), alte = absaetze(alt_root);
    if (alte.size() > 60 || neue.size() > 60) return 0;
    fuzz::Wahl wahl{data, size, size / 3};
    std::vector<std::u32string> alte_texte, neue_texte;
    for (const Node& p : alte) alte_texte.push_back(n::paragraph_text(p));
    for (const Node& p : neue) neue_texte.push_back(n::paragraph_text(p));
    const std::vector<std::u32string> ohne_felder = n::nebenteil_texte_ohne_fluechtige_felder(alt_root);
    if (ohne_felder.size() == alte.size())
        for (std::size_t i = 0; i < alte.size(); ++i)
            if (wahl.zahl(2) == 0) alte_texte[i] = ohne_felder[i];

    n::Baukontext ctx(wahl.zahl(2) == 1, "", "en");
    quarvel::engine::CompareResult r = fuzz::ergebnis(alte_texte, neue_texte, wahl);
    const std::vector<Node> vorher = n::absaetze_unter(neu_root);
    n::Anwendung a;
    a.container = neu_root;
    a.new_elements = &neue;
    a.hauptteil = false;
    a.old_elements = &alte;
    try {
        n::apply_result(ctx, r, a);
    } catch (const quarvel::Error&) {
        return 0;  // a failure the build logs and goes on from
    }
    n::geloeschte_notenabsaetze_einordnen(neu_root, neue, vorher);
    fuzz::wieder_lesbar(*neu);

    for (const Node& k : quarvel::wml::kinder(alt_root, "comment"))
        if (auto id = quarvel::wml::attr(k, "id")) n::kommentar_als_neu_kennzeichnen(alt_root, *id, "[New comment]");
    fuzz::wieder_lesbar(*alt);
    return 0;
}
