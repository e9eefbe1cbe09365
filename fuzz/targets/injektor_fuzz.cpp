// Foreign paragraphs rebuilt by the paragraph injector of the native Word road. The input is a
// WordprocessingML part; every paragraph gets a result paragraph made from its own visible text
// (cut at places the input's bytes choose into unchanged, inserted and moved-in pieces, with
// deleted and moved-away pieces of foreign text between them) and is rebuilt tracked or flat,
// inverted or not, with or without its fields. Some paragraphs are instead rebuilt against the
// next paragraph of the part as their old version (shared beginning and end unchanged, the middle
// replaced), whose links, controls and fields come back with its text. Then the paragraph-mark
// repair and the clean-up of deleted paragraph properties run over the part. Checked: the tree
// writes XML that parses again, accepting every revision of a rebuilt paragraph gives back its
// revised text and, against an old version, rejecting them gives back the old text.
#include <algorithm>
#include <array>
#include <vector>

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

// The visible text of a rebuilt paragraph with every revision rejected.
std::u32string verworfen(const Node& p) {
    const Node kopie = quarvel::xml::keep(p.copy());
    for (const Node& k : quarvel::wml::suche(kopie, [](const Node& e) {
             return quarvel::wml::ist(e, "ins") || quarvel::wml::ist(e, "moveTo");
         }))
        k.remove();
    for (Node k : quarvel::wml::suche(kopie, [](const Node& e) {
             return quarvel::wml::ist(e, "delText") || quarvel::wml::ist(e, "delInstrText");
         }))
        k.rename(quarvel::wml::ist(k, "delText") ? "t" : "instrText");
    for (const Node& k : quarvel::wml::suche(kopie, [](const Node& e) {
             return quarvel::wml::ist(e, "del") || quarvel::wml::ist(e, "moveFrom");
         }))
        quarvel::wml::aufloesen(k);
    return n::paragraph_text(kopie);
}

// A result paragraph from an old and a revised text: their shared beginning and end unchanged
// (the beginning cut where the input's bytes choose), the rest deleted and inserted.
quarvel::engine::DiffParagraph gegenueber(const std::u32string& alt, const std::u32string& neu, fuzz::Wahl& wahl) {
    std::size_t a = 0, e = 0;
    while (a < alt.size() && a < neu.size() && alt[a] == neu[a]) ++a;
    while (e < alt.size() - a && e < neu.size() - a && alt[alt.size() - 1 - e] == neu[neu.size() - 1 - e]) ++e;
    quarvel::engine::DiffParagraph para;
    const auto dazu = [&](const char* op, std::u32string text) {
        if (text.empty()) return;
        quarvel::engine::Segment s;
        s.op = op;
        s.text = std::move(text);
        para.segments.push_back(std::move(s));
    };
    const std::size_t schnitt = wahl.zahl(static_cast<unsigned>(std::min<std::size_t>(a, 255)) + 1);
    dazu("equal", neu.substr(0, schnitt));
    dazu("equal", neu.substr(schnitt, a - schnitt));
    const bool vorn_geloescht = wahl.zahl(2) == 0;
    if (vorn_geloescht) dazu("delete", alt.substr(a, alt.size() - a - e));
    dazu("insert", neu.substr(a, neu.size() - a - e));
    if (!vorn_geloescht) dazu("delete", alt.substr(a, alt.size() - a - e));
    dazu("equal", neu.substr(neu.size() - e));
    para.break_op = "equal";
    return para;
}

// Whether the plain text checks hold for a paragraph: fields kept whole, and text elements
// outside runs (inside paragraph properties or directly in a drawing, where no writer puts them
// but the visible text would count them), leave them aside.
bool pruefbar(const Node& p) {
    bool ja = !n::has_field(p);
    for (const char* name : {"t", "tab", "br", "cr"})
        for (const Node& k : quarvel::wml::alle(p, name))
            ja = ja && (quarvel::wml::ist(k.parent(), "r") || quarvel::wml::attr(k, "val"));
    return ja;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto doc = fuzz::teil(data, size);
    if (!doc) return 0;
    fuzz::Wahl wahl{data, size, size / 2};
    const Node root = doc->root();
    n::Baukontext ctx(wahl.zahl(2) == 1, "", "en");
    std::size_t anzahl = 0;
    const std::vector<Node> absaetze = quarvel::wml::alle(root, "p");
    for (std::size_t nr = 0; nr < absaetze.size(); ++nr) {
        const Node& p = absaetze[nr];
        if (++anzahl > 40) break;
        if (!root.contains(p)) continue;  // a text-box paragraph rebuilt with its anchor
        const std::u32string text = n::paragraph_text(p);
        if (!ctx.flat && nr + 1 < absaetze.size() && !p.contains(absaetze[nr + 1]) && wahl.zahl(3) == 0) {
            const Node& q = absaetze[nr + 1];
            const std::u32string alt_text = n::paragraph_text(q);
            n::InjectOptions o;
            o.alt_absatz = ctx.behalten(q.copy_for(p));
            const bool beide = pruefbar(p) && pruefbar(q);
            n::inject_paragraph(ctx, p, gegenueber(alt_text, text, wahl), o);
            if (beide && (angenommen(p) != text || verworfen(p) != alt_text)) std::abort();
            continue;
        }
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
        const bool text_pruefbar = pruefbar(p);
        n::inject_paragraph(ctx, p, para, o);
        // Accepting every revision gives the paragraph's revised text back.
        if (text_pruefbar && !ctx.flat && !o.invert_revisions && angenommen(p) != text) std::abort();
    }
    n::vereinheitliche_verschiebungsmarken(root);
    for (const Node& ppr : quarvel::wml::alle(root, "pPr")) n::clean_deleted_ppr(ppr, wahl.zahl(2) == 0);
    fuzz::wieder_lesbar(*doc);
    return 0;
}
