// Foreign paragraphs rebuilt by the paragraph injector of the native Word road. The input is a
// WordprocessingML part; every paragraph gets a result paragraph made from its own visible text
// (cut at places the input's bytes choose into unchanged, inserted and moved-in pieces, with
// deleted and moved-away pieces of foreign text between them) and is rebuilt tracked or flat,
// inverted or not, with or without its fields. Then the paragraph-mark repair and the clean-up of
// deleted paragraph properties run over the part. Checked: the tree writes XML that parses again,
// and accepting every revision of a rebuilt paragraph gives back its revised text.
#include <array>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/native/injektor.hpp"
#include "wml_teil.hpp"

namespace {

namespace n = quarvel::native;
using quarvel::xml::Node;

// The visible text of a rebuilt paragraph with every revision accepted.
std::u32string angenommen(const Node& p) {
    const Node kopie = quarvel::xml::keep(p.copy());
    for (const Node& k : quarvel::wml::suche(kopie, [](const Node& e) {
             return quarvel::wml::ist(e, "del") || quarvel::wml::ist(e, "moveFrom");
         }))
        k.remove();
    return n::paragraph_text(kopie);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto doc = fuzz::teil(data, size);
    if (!doc) return 0;
    fuzz::Wahl wahl{data, size, size / 2};
    const Node root = doc->root();
    n::Baukontext ctx(wahl.zahl(2) == 1, "", "en");
    std::size_t anzahl = 0;
    for (const Node& p : quarvel::wml::alle(root, "p")) {
        if (++anzahl > 40) break;
        if (!root.contains(p)) continue;  // a text-box paragraph rebuilt with its anchor
        const std::u32string text = n::paragraph_text(p);
        quarvel::engine::DiffParagraph para;
        std::size_t i = 0;
        while (i < text.size() || wahl.zahl(3) == 0) {
            const std::size_t laenge = std::min<std::size_t>(text.size() - i, 1 + wahl.zahl(12));
            quarvel::engine::Segment s;
            switch (wahl.zahl(5)) {
                case 0: s.op = "insert"; break;
                case 1: s.op = "move_to"; break;
                case 2: s.op = "delete"; break;
                case 3: s.op = "move_from"; break;
                default: s.op = "equal"; break;
            }
            s.move_id = static_cast<int>(wahl.zahl(4));
            if (s.op == "delete" || s.op == "move_from") s.text = U"x\ty";
            else if (i < text.size()) s.text = text.substr(i, laenge), i += s.text.size();
            else break;
            para.segments.push_back(s);
        }
        para.break_op = std::array<const char*, 3>{"equal", "insert", "delete"}[wahl.zahl(3)];
        n::InjectOptions o;
        o.invert_revisions = wahl.zahl(4) == 0;
        o.preserve_fields = wahl.zahl(4) != 0;
        o.neutralize_deleted_bold = wahl.zahl(2) == 0;
        if (wahl.zahl(2) == 0) o.ziel_eff = n::Betonung{true, false, std::nullopt};
        // Field paragraphs kept whole, and text elements outside runs (inside paragraph
        // properties or directly in a drawing, where no writer puts them but the visible text
        // would count them), leave the plain check aside.
        bool pruefbar = !n::has_field(p);
        for (const char* name : {"t", "tab", "br", "cr"})
            for (const Node& k : quarvel::wml::alle(p, name))
                pruefbar = pruefbar && (quarvel::wml::ist(k.parent(), "r") || quarvel::wml::attr(k, "val"));
        n::inject_paragraph(ctx, p, para, o);
        // Accepting every revision gives the paragraph's revised text back.
        if (pruefbar && !ctx.flat && !o.invert_revisions && angenommen(p) != text) std::abort();
    }
    n::vereinheitliche_verschiebungsmarken(root);
    for (const Node& ppr : quarvel::wml::alle(root, "pPr")) n::clean_deleted_ppr(ppr, wahl.zahl(2) == 0);
    fuzz::wieder_lesbar(*doc);
    return 0;
}
