/*
 * Marks the changes in a revised DOCX's headers, footers and notes within its unpacked package and
 * carries those changes into the body's change list. The original is unpacked into a temporary
 * folder, matching parts are parsed, their paragraph texts go through the engine, and a part with
 * differences is marked by apply_result and written back. Each marked part leaves a Teilergebnis
 * in sammel, which nebenteil_aenderungen_uebernehmen later labels and appends. Revision ids,
 * language and paragraph pairs come from the shared Baukontext. Note references in the body must
 * be handled after the notes comparison, because they read the insertion marks it wrote to disk.
 */
#include "quarvel/native/nebenteile.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "quarvel/base/pfad.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/native/ergebnis_anwenden.hpp"
#include "quarvel/native/geloeschte_absaetze.hpp"
#include "quarvel/native/objektabgleich.hpp"
#include "quarvel/native/wbaum.hpp"
#include "quarvel/reading/docx.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/reports/anhang_inhalt.hpp"

namespace quarvel::native {

namespace fs = std::filesystem;
using xml::Node;

namespace {

// One language's row; the views point into string literals, so they stay valid for the whole run.
struct Teilnamen {
    std::string_view lang, kopf, fuss;
};

// The words for headers and footers; the note words come from the translation table.
constexpr std::array<Teilnamen, 10> TEILNAMEN{{
    {"de", "Kopfzeile", "Fußzeile"},
    {"en", "Header", "Footer"},
    {"fr", "En-tête", "Pied de page"},
    {"it", "Intestazione", "Piè di pagina"},
    {"es", "Encabezado", "Pie de página"},
    {"pt", "Cabeçalho", "Rodapé"},
    {"nl", "Koptekst", "Voettekst"},
    {"pl", "Nagłówek", "Stopka"},
    {"tr", "Üstbilgi", "Altbilgi"},
    {"hr", "Zaglavlje", "Podnožje"},
}};

// Removes the work folder of the unpacked original when the comparison is done with it.
struct Ordnerwaechter {
    // Set before unpacking starts, so a package that fails halfway is cleaned up too.
    fs::path ordner;
    ~Ordnerwaechter() {
        // The error_code overload keeps remove_all from throwing out of a destructor, which would
        // end the program during unwinding.
        std::error_code egal;
        if (!ordner.empty()) fs::remove_all(ordner, egal);
    }
};

// Splitting and joining also trims: "  Seite \t 3 " becomes "Seite 3", and a text of blanks alone
// becomes empty, so that nicht_leere drops it.
std::u32string leerraum_zusammenfassen(std::u32string_view s) { return text::join(text::split(s), U" "); }

// Lets two parts count as equal when they differ just in the number or place of empty paragraphs.
// A text of blanks is not empty here unless its white space was collapsed before.
std::vector<std::u32string> nicht_leere(const std::vector<std::u32string>& texte) {
    std::vector<std::u32string> aus;
    for (const std::u32string& t : texte)
        if (!t.empty()) aus.push_back(t);
    return aus;
}

// Keeps empty paragraphs as empty texts: position i here must stay position i in absaetze, since
// apply_result gets the same paragraphs as elements.
std::vector<std::u32string> texte_von(const std::vector<Node>& absaetze) {
    std::vector<std::u32string> aus;
    aus.reserve(absaetze.size());
    for (const Node& p : absaetze) aus.push_back(paragraph_text(p));
    return aus;
}

// Both text lists are taken by value, so a caller that still needs its own passes a copy. The
// language of the build replaces whatever ocr_lang the options carried.
engine::CompareResult vergleichen(const Baukontext& ctx, std::vector<std::u32string> alt,
                                  std::vector<std::u32string> neu, const engine::CompareOptions& options) {
    engine::CompareInputs inputs;
    inputs.options = options;
    inputs.options->ocr_lang = ctx.lang;
    inputs.structure_reliable = true;
    return engine::compare(std::move(alt), std::move(neu), std::move(inputs));
}

// An ordinary note usually has no w:type and so gives false; the three types named here are Word's
// own separators, not text of the document.
bool separator(const Node& note) {
    const std::string typ = wml::attr(note, "type").value_or("");
    return typ == "separator" || typ == "continuationSeparator" || typ == "continuationNotice";
}

// Numbers the notes by counting changes of the enclosing note, so the paragraphs must come in
// document order with those of one note together. Notes holding 2, 1 and 3 paragraphs give 1, 1,
// 2, 3, 3, 3. A note without a paragraph in the list takes no number.
std::vector<int> noten_ordinale(const Node& root, const std::vector<Node>& absaetze) {
    std::vector<int> aus;
    Node vorige;
    int nr = 0;
    for (const Node& p : absaetze) {
        // A paragraph may sit deeper in the note, in a table for instance, so the climb goes on to
        // the direct child of the root.
        Node note = p.parent();
        while (note && note.parent() != root) note = note.parent();
        if (!(note == vorige)) ++nr;
        vorige = note;
        aus.push_back(nr);
    }
    return aus;
}

// The paragraphs of notes whose w:id is not in ids.
std::vector<Node> ohne_noten(const Node& root, std::vector<Node> absaetze, const std::set<std::string>& ids) {
    if (ids.empty()) return absaetze;
    // The id is on the note element directly below the root, hence the same climb as in
    // noten_ordinale.
    std::erase_if(absaetze, [&](const Node& p) {
        Node note = p.parent();
        while (note && note.parent() != root) note = note.parent();
        return ids.count(wml::attr(note, "id").value_or("")) > 0;
    });
    return absaetze;
}

// The cut is made on code points rather than bytes, so a first letter that takes several bytes in
// UTF-8 is raised whole.
std::string erster_gross(std::string_view s) {
    std::u32string t = text::from_utf8(s);
    if (t.empty()) return {};
    return text::to_utf8(text::upper(t.substr(0, 1)) + t.substr(1));
}

// The paragraph pairs a part adds to the build context hold elements of that part's trees,
// which go when the part is done: so do the pairs.
struct Paarwaechter {
    Baukontext& ctx;
    // Remembers how many pairs were there before the part. ctx has to stay declared above it,
    // because members are initialised in that order.
    std::size_t vorher = ctx.gegenstuecke.size();
    // Cuts off just the pairs added since construction; those of the body and of earlier stages
    // stay.
    ~Paarwaechter() { ctx.gegenstuecke.erase(ctx.gegenstuecke.begin() + static_cast<std::ptrdiff_t>(vorher), ctx.gegenstuecke.end()); }
};

// Compares the paragraph texts of a header or footer with the original's and marks the changes
// in the part's tree; true when it marked any (the part's result is then added to sammel).
bool text_kennzeichnen(Baukontext& ctx, const Node& neu_root, const Node& alt_root, const std::string& art,
                       const engine::CompareOptions& options, std::vector<Teilergebnis>* sammel) {
    // Both lists stay alive until apply_result is through, since Anwendung holds a pointer to the
    // old one.
    const std::vector<Node> neue = absaetze_unter(neu_root), alte = absaetze_unter(alt_root);
    const std::vector<std::u32string> neu_texte = texte_von(neue);
    std::vector<std::u32string> alt_texte = texte_von(alte);
    if (nicht_leere(neu_texte) == nicht_leere(alt_texte)) return false;

    // The second test leaves out volatile fields: a header whose page number or date alone reads
    // differently ends here without a mark.
    const std::vector<std::u32string> neu_fest = nebenteil_texte_ohne_fluechtige_felder(neu_root);
    const std::vector<std::u32string> alt_fest = nebenteil_texte_ohne_fluechtige_felder(alt_root);
    if (nicht_leere(neu_fest) == nicht_leere(alt_fest)) return false;
    // With equal paragraph counts, an old paragraph that differs just in its field results takes
    // over the new text, so the engine sees no change there. "Seite 3" against "Seite 4" with the
    // number from a field is "Seite" on both sides, and the old text becomes "Seite 4". With
    // unequal counts, position i need not mean the same paragraph, so nothing is levelled.
    if (alte.size() == neue.size())
        for (std::size_t i = 0; i < alte.size(); ++i)
            if (alt_fest[i] == neu_fest[i] && alt_texte[i] != neu_texte[i]) alt_texte[i] = neu_texte[i];

    engine::CompareResult result = vergleichen(ctx, std::move(alt_texte), neu_texte, options);
    if (result.identical()) return false;
    Anwendung a;
    a.container = neu_root;
    a.hauptteil = false;
    a.old_elements = &alte;
    apply_result(ctx, result, a);
    // The result is moved away here, so this has to follow apply_result. Headers and footers have
    // no ordinals.
    if (sammel) sammel->push_back({art, std::move(result), std::nullopt});
    return true;
}

}  // namespace

std::string teilname(std::string_view art, std::string_view lang, std::optional<int> nr) {
    if (art == "header" || art == "footer") {
        // Row 1 is English, the fallback for a language that the table lacks; moving the rows
        // would change it.
        const auto* eintrag = &TEILNAMEN[1];
        for (const Teilnamen& t : TEILNAMEN)
            if (t.lang == lang) eintrag = &t;
        return std::string(art == "header" ? eintrag->kopf : eintrag->fuss);
    }
    // Any kind other than "endnote" gets the footnote word. An ordinal of 3 is added as " 3"; 0 or
    // none leaves the bare word.
    std::string name = erster_gross(tr(art == "endnote" ? "note_kind_endnote" : "note_kind_footnote", lang));
    if (nr && *nr != 0) name += " " + std::to_string(*nr);
    return name;
}

std::vector<std::u32string> nebenteil_texte_ohne_fluechtige_felder(const Node& root) {
    std::vector<std::u32string> aus;
    try {
        // One copy of the part: its paragraphs stand index for index with the part's own, and
        // a paragraph that goes with a field stays readable (removing only unlinks).
        const xml::Detached kopie = root.copy();
        // The list must be taken before the fields are removed. Taken afterwards, it would lack
        // paragraphs that went with a field, and the indexes would no longer match the part's own
        // paragraphs.
        const std::vector<Node> absaetze = absaetze_unter(kopie.node());
        reading::docx::felder_entfernen(kopie.node());
        for (const Node& p : absaetze) aus.push_back(leerraum_zusammenfassen(paragraph_text(p)));
        return aus;
    } catch (const std::exception&) {
        stille_ausnahme("native_docx._nebenteil_text_ohne_fluechtige_felder");
    }
    // The failed attempt may have added some texts already; without clearing, the fallback would
    // append behind them and shift each index.
    aus.clear();
    for (const Node& p : absaetze_unter(root)) aus.push_back(leerraum_zusammenfassen(paragraph_text(p)));
    return aus;
}

// The first note element decides the kind, so one function serves both notes parts. A root without
// notes gives an empty list.
std::vector<Node> real_footnote_paragraphs(const Node& root) {
    std::string_view name;
    for (const Node& k : root.children())
        if (wml::ist(k, "footnote") || wml::ist(k, "endnote")) {
            name = k.name();
            break;
        }
    std::vector<Node> aus;
    if (name.empty()) return aus;
    for (const Node& note : wml::kinder(root, name)) {
        if (separator(note)) continue;
        for (const Node& p : absaetze_unter(note)) aus.push_back(p);
    }
    return aus;
}

// Walks the paragraphs in document order and keeps the last one standing in a real note as the
// anchor. Take a separator note with its own S and a deleted D1, then a note with A, then a
// deleted D2 below the root: S stays, D1 waits in vorne, A becomes the anchor, D2 moves behind A,
// and at the end D1 goes before A.
void geloeschte_notenabsaetze_einordnen(const Node& root, const std::vector<Node>& echte, const std::vector<Node>& vorher) {
    if (echte.empty()) return;
    // Paragraphs are recognised by their node address, not their text, since several may read
    // alike.
    std::set<xmlNode*> bekannt, eigene;
    for (const Node& p : echte) bekannt.insert(p.raw());
    for (const Node& p : vorher) eigene.insert(p.raw());
    auto in_echter_note = [&](const Node& p) {
        for (Node a = p.parent(); a && a.is_element(); a = a.parent())
            if (a.parent() == root) return !separator(a) && (wml::ist(a, "footnote") || wml::ist(a, "endnote"));
        return false;
    };
    Node letzter;
    std::vector<Node> vorne;
    for (const Node& p : absaetze_unter(root)) {
        // A deleted paragraph that landed inside a real note is already in place and serves as
        // anchor for the next stray one.
        if (bekannt.count(p.raw()) || in_echter_note(p)) {
            letzter = p;
            continue;
        }
        if (eigene.count(p.raw())) continue;  // a separator note's own paragraph
        if (letzter) {
            p.move_after(letzter);
            // Moving the anchor along keeps several deleted paragraphs in their order; otherwise
            // each would land directly behind the old anchor and they would end up reversed.
            letzter = p;
        } else {
            vorne.push_back(p);
        }
    }
    // Each goes directly before the same paragraph, so going forwards through vorne preserves
    // their order.
    for (const Node& p : vorne) p.move_before(echte.front());
}

void compare_headers_footers(Baukontext& ctx, const fs::path& new_workdir, const fs::path& old_path,
                             const engine::CompareOptions& options, std::vector<Teilergebnis>* sammel,
                             const Rollenkarte* neue_karte, const Rollenkarte* alte_karte) {
    if (kleine_endung(old_path) != ".docx") return;
    Ordnerwaechter alt{spuren_ordner(HF_PRAEFIX)};
    reading::entpacken(old_path, alt.ordner);
    // A map handed in by the caller saves reading the package again; otherwise it is built from
    // the unpacked folder.
    const Rollenkarte neue_rollen = neue_karte ? *neue_karte : hf_reference_map(new_workdir);
    const Rollenkarte alte_rollen = alte_karte ? *alte_karte : hf_reference_map(alt.ordner);
    // Looks for the same kind, type and section first, then for the same kind and type in section
    // 0. A default header of section 2 that the original does not list is thus compared with the
    // original's default header of section 0. An empty name means no counterpart.
    auto alter_teil = [&](const Rolle& r) -> std::string {
        for (const auto& [rolle, name] : alte_rollen)
            if (rolle == r) return name;
        for (const auto& [rolle, name] : alte_rollen)
            if (rolle.art == r.art && rolle.typ == r.typ && rolle.sektion == 0) return name;
        return {};
    };
    // Several roles can name one part file. It is handled once, for the first role with a usable
    // counterpart; a second round would compare and mark a file that already carries revisions.
    std::set<std::string> verglichen;
    for (const auto& [rolle, name] : neue_rollen) {
        const std::string alt_name = alter_teil(rolle);
        const fs::path neu_datei = new_workdir / "word" / name, alt_datei = alt.ordner / "word" / alt_name;
        if (alt_name.empty() || verglichen.count(name) || !fs::is_regular_file(neu_datei) ||
            !fs::is_regular_file(alt_datei))
            continue;
        // Entered after the checks, so a role without a counterpart does not keep a later role
        // from comparing the same part.
        verglichen.insert(name);

        const Paarwaechter paare{ctx};
        xml::Document neu_baum = reading::xml_lesen(neu_datei);
        const xml::Document alt_baum = reading::xml_lesen(alt_datei);
        randleerraum_aufloesen(alt_baum.root());
        if (!text_kennzeichnen(ctx, neu_baum.root(), alt_baum.root(), rolle.art, options, sammel)) continue;
        // The pictures (a logo) of a changed part: marked, the original's carried back, so that
        // rejecting every change gives the original's part; they are no entries of the list.
        const std::string& teil = name;
        // Runs just for parts whose text changed. If it fails, the text marks already in the tree
        // are still written below.
        optional_stufe("native_docx.compare_headers_footers:objekte", [&] {
            kennzeichnen(ctx, neu_baum.root(), new_workdir, teil, alt_baum.root(), alt.ordner, alt_name);
        });
        teil_schreiben(neu_baum, neu_datei);
    }
}

std::vector<std::string> compare_footnotes(Baukontext& ctx, const fs::path& new_workdir, const fs::path& old_path,
                                           const engine::CompareOptions& options, std::vector<Teilergebnis>* sammel) {
    std::vector<std::string> hinweise;
    if (kleine_endung(old_path) != ".docx") return hinweise;
    Ordnerwaechter alt{spuren_ordner(FN_PRAEFIX)};
    reading::entpacken(old_path, alt.ordner);
    for (const std::string_view art : {"footnote", "endnote"}) {
        const std::string datei = std::string(art) + "s.xml";
        const fs::path neu_datei = new_workdir / "word" / datei, alt_datei = alt.ordner / "word" / datei;
        // A kind of note that one side lacks is not compared here; neue_notenverweise_kennzeichnen
        // covers the case where the original lacks it.
        if (!fs::is_regular_file(neu_datei) || !fs::is_regular_file(alt_datei)) continue;
        const Paarwaechter paare{ctx};
        xml::Document neu_baum = reading::xml_lesen(neu_datei);
        const xml::Document alt_baum = reading::xml_lesen(alt_datei);
        randleerraum_aufloesen(alt_baum.root());
        // Notes carried in with deleted body paragraphs stand marked already: neither side shows them.
        std::set<std::string> uebernommen_alt, uebernommen_neu;
        // The map pairs the id of a note in the original with the id it got in the revised
        // package, so each side is filtered by its own ids.
        if (ctx.noten)
            if (const auto it = ctx.noten->ids.find(std::string(art)); it != ctx.noten->ids.end())
                for (const auto& [alt_id, neu_id] : it->second) {
                    uebernommen_alt.insert(alt_id);
                    uebernommen_neu.insert(neu_id);
                }
        const std::vector<Node> neue =
            ohne_noten(neu_baum.root(), real_footnote_paragraphs(neu_baum.root()), uebernommen_neu);
        const std::vector<Node> alte =
            ohne_noten(alt_baum.root(), real_footnote_paragraphs(alt_baum.root()), uebernommen_alt);
        const std::vector<std::u32string> neu_texte = texte_von(neue), alt_texte = texte_von(alte);
        if (nicht_leere(neu_texte) == nicht_leere(alt_texte)) continue;

        // Also true when no real-note paragraph is left at all. Each old paragraph with text then
        // gives one notice, so a removed note of two such paragraphs gives two, and the part stays
        // unmarked.
        if (std::all_of(neu_texte.begin(), neu_texte.end(), [](const auto& t) { return text::strip(t).empty(); })) {
            const std::string art_wort = tr(art == "endnote" ? "note_kind_endnote" : "note_kind_footnote", ctx.lang);
            for (const std::u32string& t : alt_texte)
                if (const std::u32string s = text::strip(t); !s.empty())
                    hinweise.push_back(
                        tr("note_deleted_note", ctx.lang, {{"kind", art_wort}, {"text", text::to_utf8(s)}}));
            continue;
        }
        engine::CompareResult result = vergleichen(ctx, alt_texte, neu_texte, options);
        if (result.identical()) continue;
        const std::vector<int> ordinale = noten_ordinale(neu_baum.root(), neue);
        // Has to be taken before apply_result puts deleted paragraphs into the tree. If it held
        // them, geloeschte_notenabsaetze_einordnen would take them for a separator note's own and
        // leave them there.
        const std::vector<Node> vorher = absaetze_unter(neu_baum.root());
        Anwendung a;
        a.container = neu_baum.root();
        // Limits the pairing to the paragraphs whose texts were compared, in the same order;
        // separator notes and carried-in notes are not among them.
        a.new_elements = &neue;
        a.hauptteil = false;
        a.old_elements = &alte;
        apply_result(ctx, result, a);
        geloeschte_notenabsaetze_einordnen(neu_baum.root(), neue, vorher);
        teil_schreiben(neu_baum, neu_datei);
        if (sammel) sammel->push_back({std::string(art), std::move(result), ordinale});
    }
    return hinweise;
}

std::vector<std::pair<std::string, std::u32string>> neue_notenverweise_kennzeichnen(
    Baukontext& ctx, const xml::Node& root, const fs::path& new_workdir, const fs::path& old_workdir) {
    std::vector<std::pair<std::string, std::u32string>> ohne_vergleich;
    // The flat build shows no revisions, so there is nothing to wrap.
    if (ctx.flat) return ohne_vergleich;
    const auto in_revision = [](const Node& n) {
        for (Node a = n.parent(); a && a.is_element(); a = a.parent())
            if (ist_eins(a, {"ins", "del", "moveTo", "moveFrom"})) return true;
        return false;
    };
    for (const std::string_view art : {"footnote", "endnote"}) {
        const fs::path datei = new_workdir / "word" / (std::string(art) + "s.xml");
        if (!fs::is_regular_file(datei)) continue;
        const xml::Document baum = reading::xml_lesen(datei);
        // The original's word folder must exist as well: without a usable work folder, a missing
        // notes file says nothing about the original, and no note counts as new on that ground.
        const bool alle_neu =
            !old_workdir.empty() && fs::is_directory(old_workdir / "word") &&
            !fs::exists(old_workdir / "word" / (std::string(art) + "s.xml"));
        // The notes whose every text stands inserted.
        std::set<std::string> neue;
        for (const Node& note : wml::kinder(baum.root(), art)) {
            const std::vector<Node> texte = wml::alle(note, "t");
            // all_of holds for an empty list, so a note without text would otherwise pass as
            // wholly inserted. Notes with a type are separators and the like.
            if (texte.empty() || wml::attr(note, "type")) continue;
            if (alle_neu || std::all_of(texte.begin(), texte.end(), [](const Node& t) {
                    for (Node a = t.parent(); a && a.is_element(); a = a.parent())
                        if (wml::ist(a, "ins")) return true;
                    return false;
                }))
                if (const auto id = wml::attr(note, "id")) {
                    neue.insert(*id);
                    if (alle_neu) {
                        std::string inhalt;
                        // The text runs are joined without a blank between them, even across
                        // paragraphs.
                        for (const Node& t : texte) inhalt += t.text();
                        ohne_vergleich.emplace_back(std::string(art), text::strip(text::from_utf8(inhalt)));
                    }
                }
        }
        if (neue.empty()) continue;
        for (const Node& ref : wml::alle(root, std::string(art) + "Reference")) {
            const auto id = wml::attr(ref, "id");
            const Node lauf = ref.parent();
            // The search for a revision starts above the run. A reference already inside one is
            // left alone, as a second wrapper would nest revisions.
            if (!id || !neue.count(*id) || !lauf || !wml::ist(lauf, "r") || in_revision(lauf)) continue;
            // The wrapper is placed before the run and the run then moved into it, so the
            // reference keeps its position in the paragraph. Its id comes from the counter of the
            // whole build, which keeps it distinct from the body's revisions.
            const Node huelle = neues_element_vor(lauf, "ins");
            wattr(huelle, "id", ctx.ids.next());
            wattr(huelle, "author", ctx.autoren.fuer("ins"));
            wattr(huelle, "date", ctx.datum);
            lauf.move_into(huelle);
        }
    }
    return ohne_vergleich;
}

int nebenteil_aenderungen_uebernehmen(engine::CompareResult& result, std::vector<Teilergebnis>& sammel,
                                      std::string_view lang) {
    try {
        // Works on a copy that replaces the list at the very end, so an exception halfway leaves
        // result.changes as it was.
        std::vector<engine::ChangeRecord> liste = result.changes;
        int uebernommen = 0;
        for (Teilergebnis& teil : sammel) {
            for (engine::ChangeRecord c : teil.result.changes) {
                std::optional<int> nr;
                if (teil.ordinale && !teil.ordinale->empty()) {
                    const std::size_t k = static_cast<std::size_t>(std::max(c.paragraph_index, 0));
                    // The ordinals cover the revised paragraphs alone, while the result also lists
                    // deleted ones, so the kept ones among the first k are counted. With keep,
                    // delete, keep, keep, ordinals 1, 1, 2 and k = 3, two are kept, pos is 1 and
                    // the note is 1. A deleted paragraph thus takes the note of the last kept one
                    // before it.
                    long bleibend = 0;
                    for (std::size_t i = 0; i < k && i < teil.result.paragraphs.size(); ++i)
                        if (teil.result.paragraphs[i].break_op != "delete") ++bleibend;
                    // A change ahead of every kept paragraph would give -1 and is set to the first
                    // note. The ordinals must not be empty here, or the upper bound would fall
                    // below the lower one.
                    const long pos = std::clamp(bleibend - 1, 0L, static_cast<long>(teil.ordinale->size()) - 1);
                    nr = (*teil.ordinale)[static_cast<std::size_t>(pos)];
                }
                const std::string label = teilname(teil.art, lang, nr);
                const std::u32string etikett = text::from_utf8(label);
                c.context = c.context.empty() ? etikett : text::strip(etikett + U": " + c.context, U": ");
                c.teil = label;
                liste.push_back(std::move(c));
                ++uebernommen;
            }
        }
        if (uebernommen == 0) return 0;
        // The body's changes come first and keep their order: after 12 of them, two header changes
        // get 13 and 14.
        for (std::size_t i = 0; i < liste.size(); ++i) liste[i].number = static_cast<int>(i + 1);
        result.changes = std::move(liste);
        return uebernommen;
    } catch (const std::exception&) {
        stille_ausnahme("native_docx._nebenteil_aenderungen_uebernehmen");
    }
    return 0;
}

}  // namespace quarvel::native
