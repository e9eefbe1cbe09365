#include "quarvel/native/native_docx.hpp"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "quarvel/base/nebenlauf.hpp"
#include "quarvel/base/pfad.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/native/anhang.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/native/baukontext.hpp"
#include "quarvel/native/einstellungsteil.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/native/ergebnis_anwenden.hpp"
#include "quarvel/native/formatstatistik.hpp"
#include "quarvel/native/geloeschte_absaetze.hpp"
#include "quarvel/native/gueltigkeit.hpp"
#include "quarvel/native/kommentare.hpp"
#include "quarvel/native/nebenteile.hpp"
#include "quarvel/native/numbering.hpp"
#include "quarvel/native/objektabgleich.hpp"
#include "quarvel/native/objektbefunde.hpp"
#include "quarvel/native/paketschreiber.hpp"
#include "quarvel/native/revisionen.hpp"
#include "quarvel/native/tabellen.hpp"
#include "quarvel/native/uebernahme.hpp"
#include "quarvel/native/zaehlung.hpp"
#include "quarvel/printing/rueckgewinnung_quellen.hpp"
#include "quarvel/printing/satzpruefung.hpp"
#include "quarvel/printing/word_validitaet.hpp"
#include "quarvel/reading/annotations.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/reading/paketsicherheit.hpp"

namespace quarvel::native {

namespace fs = std::filesystem;
using xml::Node;

// The original side as the first build of a pair read it: its paragraph texts and, for a Word
// original, its intake (tree and work folder) with its paragraph elements and style emphasis.
struct Alteseite {
    std::vector<std::u32string> texte;
    std::optional<Aufnahme> aufnahme;
    std::vector<Node> elemente;
    std::optional<Stilbetonung> stile;
};

// The list numbers Word displays for the revised and, when known, the original paragraphs.
struct Listennummern {
    numbering::Nummern neu;
    std::optional<numbering::Nummern> alt;
};

struct Teilhabe {
    std::shared_ptr<Alteseite> alt;
    std::optional<engine::CompareResult> result0;
    bool leerzeilen0 = false;  // result0's marks give the original's empty lines
    std::optional<Formatstatistik> fmt;
    std::shared_ptr<const Listennummern> nummern;
};

namespace {

constexpr std::string_view ORT = "native_docx.build_native_trackchanges_docx:";
// The stages of the build whose diagnostic-log keys end in a number: the numbers are part of the
// stable keys of the log, not line numbers.
constexpr std::string_view ORT_WASSERZEICHEN = "4155";
constexpr std::string_view ORT_FORMATSTATISTIK = "4181";
constexpr std::string_view ORT_KOPF_FUSS = "4356";
constexpr std::string_view ORT_NOTEN = "4365";
constexpr std::string_view ORT_TRENNNOTEN = "4372";
constexpr std::string_view ORT_ANHANG = "4379";
constexpr std::string_view ORT_SICHERUNG_ANHANG = "4388";
constexpr std::string_view ORT_NEBENTEILE = "4412";
constexpr std::string_view ORT_NEBENTEIL = "4410";
constexpr std::string_view ORT_NUMID0 = "4422";
constexpr std::string_view ORT_STILE = "4431";
constexpr std::string_view ORT_DRUCKANSICHT = "4442";
constexpr std::string_view ORT_UEBERARBEITUNGSANSICHT = "4451";

std::string ort(std::string_view suffix) { return std::string(ORT) + std::string(suffix); }

bool ist_docx(const fs::path& p) { return kleine_endung(p) == ".docx"; }

// Removes a work folder when the build is done with it, whatever way it ends.
struct Ordnerwaechter {
    fs::path ordner;
    ~Ordnerwaechter() {
        std::error_code egal;
        if (!ordner.empty()) fs::remove_all(ordner, egal);
    }
};

// The input check's tree of the file's main part, when the caller handed one over. Its readers
// each take a copy; nobody changes it.
std::shared_ptr<const xml::Document> vorgelesen(const NativeAuftrag& auftrag, const fs::path& pfad) {
    if (!auftrag.vorgelesen) return nullptr;
    return reading::vorgelesen_nehmen(*auftrag.vorgelesen, pfad);
}

std::optional<xml::Document> kopie(const std::shared_ptr<const xml::Document>& baum) {
    if (!baum) return std::nullopt;
    return baum->copy();
}

std::shared_ptr<Alteseite> alte_seite_lesen(const std::string& lang, const fs::path& pfad,
                                            std::optional<xml::Document> hauptteil) {
    auto alt = std::make_shared<Alteseite>();
    if (ist_docx(pfad)) {
        alt->aufnahme = extract_docx_native(pfad, std::move(hauptteil));
        alt->texte = alt->aufnahme->texte;
        alt->elemente = paragraph_elements(alt->aufnahme->baum.root());
        try {
            alt->stile = load_style_props(alt->aufnahme->ordner / "word" / "styles.xml");
        } catch (const std::exception&) {
            alt->stile.reset();
        }
    } else {
        reading::ExtractOptions o;
        o.warn_lang = lang;
        alt->texte = reading::extract(pfad, o).paragraphs;
    }
    return alt;
}

// The original side read on a thread of its own beside the build. Should the build end before it
// is taken, it is waited for and its work folder removed (its own failure does not count then).
struct Altlesung {
    std::optional<Nebenlauf<std::shared_ptr<Alteseite>>> lauf;
    Altlesung() = default;
    Altlesung(const Altlesung&) = delete;
    Altlesung& operator=(const Altlesung&) = delete;
    ~Altlesung() {
        if (!lauf) return;
        try {
            const std::shared_ptr<Alteseite> alt = lauf->holen();
            std::error_code egal;
            if (alt->aufnahme) fs::remove_all(alt->aufnahme->ordner, egal);
        } catch (...) {
            // the failure that ended the build is the one that counts
        }
    }
    std::shared_ptr<Alteseite> holen() {
        Nebenlauf<std::shared_ptr<Alteseite>> l = std::move(*lauf);
        lauf.reset();
        return l.holen();
    }
};

// The comparison ran from the user's revised file to their original (only the original is a
// Word package): the change list and the figures are turned back to the user's roles.
void rollen_zuruecktauschen(engine::CompareResult& r) {
    for (engine::ChangeRecord& c : r.changes) {
        if (c.kind == "ins")
            c.kind = "del";
        else if (c.kind == "del")
            c.kind = "ins";
        std::swap(c.old_text, c.new_text);
        std::swap(c.kern_alt, c.kern_neu);
    }
    std::swap(r.words_inserted, r.words_deleted);
    std::swap(r.words_total_old, r.words_total_new);
    std::swap(r.gemessen_inserted, r.gemessen_deleted);
}

// The format statistics into the result: their count, their records after the engine's (all
// numbered anew) and the reader's notices not yet present.
void format_uebernehmen(engine::CompareResult& r, Formatstatistik f) {
    r.format_changes = f.format_changes;
    for (engine::ChangeRecord& c : f.records) r.changes.push_back(std::move(c));
    for (std::size_t i = 0; i < r.changes.size(); ++i) r.changes[i].number = static_cast<int>(i + 1);
    for (std::string& w : f.warnings)
        if (std::find(r.warnings.begin(), r.warnings.end(), w) == r.warnings.end()) r.warnings.push_back(std::move(w));
}

void pprchange_ans_ende(const Node& root) {
    for (const Node& aenderung : wml::alle(root, "pPrChange")) {
        Node ppr = aenderung.parent();
        if (ppr && wml::ist(ppr, "pPr")) aenderung.move_into(ppr);
    }
}

void cellins_entfernen(const Node& root) {
    for (const Node& mark : wml::alle(root, "cellIns")) mark.remove();
}

// The numbers of both versions; none at all when either cannot be computed.
std::shared_ptr<const Listennummern> listennummern(const fs::path& neu_ordner, const Node& root, const Alteseite& alt) {
    try {
        auto n = std::make_shared<Listennummern>();
        n->neu = numbering::paket_nummern(neu_ordner, paragraph_elements(root));
        if (alt.aufnahme && !alt.elemente.empty()) n->alt = numbering::paket_nummern(alt.aufnahme->ordner, alt.elemente);
        return n;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// What the build prepares from the packages beside its comparison, in this order: the list
// numbers of both versions (when not yet known), the original's external hyperlinks and its list
// definitions taken into the output package (both write the output's relationships).
struct Vorarbeit {
    std::shared_ptr<const Listennummern> nummern;
    std::map<std::string, std::string> hyperlinks;
    std::optional<Listenzuordnung> numid_map;
};

Vorarbeit vorarbeiten(const fs::path& neu_ordner, const Node& root, const Alteseite& alt, bool nummern_lesen,
                      bool mit_alten_elementen, bool listen_uebernehmen) {
    Vorarbeit v;
    // The list numbers Word displays; none when they cannot be computed.
    if (nummern_lesen) v.nummern = listennummern(neu_ordner, root, alt);
    // The original's external hyperlinks.
    if (mit_alten_elementen)
        optional_stufe(ort("hyperlinks"), [&] { v.hyperlinks = hyperlinks_uebernehmen(neu_ordner, alt.aufnahme->ordner); });
    // The original's list definitions taken over, so that its paragraphs keep their numbering.
    if (listen_uebernehmen && mit_alten_elementen) {
        std::optional<std::set<std::string>> benoetigt;
        optional_stufe(ort("numbering_styles"),
                       [&] { benoetigt = benoetigte_listen(alt.aufnahme->baum.root(), alt.aufnahme->ordner); });
        if (benoetigt)
            optional_stufe(ort("numbering_import"), [&] {
                if (benoetigt->empty()) {
                    v.numid_map.emplace();
                    return;
                }
                try {
                    v.numid_map = nummerierung_uebernehmen(neu_ordner, alt.aufnahme->ordner, *benoetigt);
                } catch (const std::exception&) {
                    stille_ausnahme("native_docx._nummerierung_uebernehmen");
                    v.numid_map.reset();
                }
            });
    }
    return v;
}

// The validity pass and the tab defusing on the main tree.
void hauptteil_sichern(const Node& root, const fs::path& ordner, const Autoren& autoren) {
    sanitize_tracked_part(root, bekannte_anmerkungen(ordner), autoren);
    geloeschte_tabulatoren_entschaerfen(root);
}

// The same on every header, footer and notes part of the work folder, each read, treated and
// written back when the pass changed it (so an untouched part keeps its bytes); a failing part
// is logged under its label and the others are still treated.
void nebenteile_sichern(const fs::path& ordner, const Autoren& autoren, std::string_view label,
                        bool bekannte_je_teil) {
    std::optional<std::set<std::string>> bekannt;
    if (!bekannte_je_teil) bekannt = bekannte_anmerkungen(ordner);
    for (const fs::path& teil : nebenteile(ordner))
        optional_stufe(label, [&] {
            const xml::Document doc = reading::xml_lesen(teil);
            const std::string vorher = doc.to_string();
            sanitize_tracked_part(doc.root(), bekannte_je_teil ? bekannte_anmerkungen(ordner) : bekannt, autoren);
            geloeschte_tabulatoren_entschaerfen(doc.root());
            printing::in_schemafolge(doc.root());
            if (doc.to_string() != vorher) teil_schreiben(doc, teil);
        });
}

// The children of the style, list and settings parts in schema order, each part written back
// only when something moved (the inputs, or the office that converted them, may have written
// them out of order; the main and side parts are ordered where they are treated).
void definitionsteile_ordnen(const fs::path& ordner) {
    for (const char* name : {"styles.xml", "numbering.xml", "settings.xml"}) {
        const fs::path teil = ordner / "word" / name;
        if (!fs::exists(teil)) continue;
        optional_stufe(ort("schemafolge"), [&] {
            const xml::Document doc = reading::xml_lesen(teil);
            if (printing::in_schemafolge(doc.root())) teil_schreiben(doc, teil);
        });
    }
}

}  // namespace

NativeErgebnis build_native_trackchanges_docx(const NativeAuftrag& auftrag, Teilhabe* shared) {
    // The displayed names in the user's roles; date and authors once the readers beside the
    // build are running.
    const fs::path anzeige_alt = auftrag.display_old.empty() ? auftrag.old_path : auftrag.display_old;
    const fs::path anzeige_neu = auftrag.display_new.empty() ? auftrag.new_path : auftrag.display_new;

    // Only the original is a Word package: its package carries the output.
    fs::path old_path = auftrag.old_path, new_path = auftrag.new_path;
    const bool invertiert = !ist_docx(new_path) && ist_docx(old_path);
    if (invertiert) std::swap(old_path, new_path);

    // The main parts as the input check parsed them: the intake, the format statistics and the
    // check against the sources each read a copy.
    std::shared_ptr<const xml::Document> neu_teil = vorgelesen(auftrag, new_path);
    const bool alt_lesen = !shared || !shared->alt;
    std::shared_ptr<const xml::Document> alt_teil = alt_lesen && ist_docx(old_path) ? vorgelesen(auftrag, old_path) : nullptr;

    // The format statistics begun: they read both files on their own, beside the build, once per
    // pair; the build takes them after the list numbers and hyperlinks (below).
    std::optional<Nebenlauf<Formatstatistik>> formate;
    if (!shared || !shared->fmt)
        formate.emplace([&auftrag, beide_docx = ist_docx(old_path) && ist_docx(new_path),
                         teile = invertiert ? std::pair(neu_teil, alt_teil) : std::pair(alt_teil, neu_teil)]() mutable {
            Formatstatistik f = format_stats(auftrag.old_path, auftrag.new_path, auftrag.options, auftrag.lang,
                                             beide_docx, teile.first, teile.second);
            teile = {};  // the last holder frees them here, where nobody waits
            return f;
        });

    // Intake of the package that carries the output; a Word original not yet read is taken in
    // beside it (its failure counts after the intake's).
    Altlesung alt_nebenher;
    if (alt_lesen && ist_docx(old_path))
        alt_nebenher.lauf.emplace([&] { return alte_seite_lesen(auftrag.lang, old_path, kopie(alt_teil)); });
    Baukontext ctx(auftrag.flat, auftrag.author, auftrag.lang);
    Aufnahme neu = extract_docx_native(new_path, kopie(neu_teil));
    Ordnerwaechter neu_ordner{neu.ordner};
    const Node root = neu.baum.root();

    // The original side, shared with the pair's other build.
    std::shared_ptr<Alteseite> alt = !alt_lesen            ? shared->alt
                                     : alt_nebenher.lauf ? alt_nebenher.holen()
                                                         : alte_seite_lesen(auftrag.lang, old_path, std::nullopt);
    Ordnerwaechter alt_ordner;
    if (shared)
        shared->alt = alt;
    else if (alt->aufnahme)
        alt_ordner.ordner = alt->aufnahme->ordner;
    const bool mit_alten_elementen = alt->aufnahme && !invertiert;

    // Table rows and columns only the original has, put into the output to be marked deleted
    // after the comparison; the comparison then sees their wording as unchanged.
    std::vector<Node> entfallen;
    std::optional<engine::Zellpaare> zellen;
    if (mit_alten_elementen) {
        std::vector<Tabellenpaar> paare;
        try {
            entfallen = ergaenze_entfallene_tabellenzeilen(root, alt->aufnahme->baum.root(), paare);
            for (const Node& zelle : ergaenze_entfallene_tabellenspalten(paare, entfallen)) entfallen.push_back(zelle);
            for (const Tabellenpaar& paar : paare)
                for (const Node& zeile : zeilen_ohne_partner(paar)) ctx.neue_zeilen.push_back(zeile);
        } catch (const std::exception&) {
            for (const Node& n : entfallen) n.remove();
            entfallen.clear();
        }
        if (!paare.empty()) {
            neu.texte.clear();
            const std::vector<Node> neue_absaetze = paragraph_elements(root);
            for (const Node& p : neue_absaetze) neu.texte.push_back(paragraph_text(p));
            if (alt->elemente.size() == alt->texte.size()) zellen = zellpaare(paare, alt->elemente, neue_absaetze);
        }
    }

    // List numbers, hyperlinks and list definitions begun beside the comparison: until they are taken, nothing else reads or
    // changes the parts they read and write, and the trees are only read.
    const bool nummern_lesen = !shared || !shared->nummern;
    Nebenlauf<Vorarbeit> vorarbeit([&neu, root, &seite = *alt, nummern_lesen, mit_alten_elementen, listen = !ctx.flat] {
        return vorarbeiten(neu.ordner, root, seite, nummern_lesen, mit_alten_elementen, listen);
    });

    // The comparison, taken once per pair.
    engine::CompareResult result;
    bool leerzeilen_genau = false;
    if (shared && shared->result0) {
        result = *shared->result0;
        leerzeilen_genau = shared->leerzeilen0;
    } else {
        engine::CompareInputs inputs;
        inputs.options = auftrag.options;
        inputs.options->ocr_lang = auftrag.lang;  // the engine writes its notices in this language
        inputs.structure_reliable = ist_docx(old_path) && ist_docx(new_path);
        inputs.zellen = std::move(zellen);
        result = engine::compare(alt->texte, neu.texte, std::move(inputs));
        // An RTF original's empty paragraphs show their marks where the versions differ in them,
        // as a text file's empty lines do.
        if (auftrag.leerzeilen_zeigen && !invertiert)
            leerzeilen_genau = engine::_leerzeilen_herstellen(result.paragraphs, alt->texte);
        // The original's paragraphs as the self-check counts them: its empty ones, which the
        // result does not show where the comparison aligned the paragraphs, are held there.
        if (!invertiert)
            for (const std::u32string& t : alt->texte)
                result.nachtrag.alt_absatzzeichen.push_back(printing::zeichenkette(t).size());
        if (shared) {
            shared->result0 = result;
            shared->leerzeilen0 = leerzeilen_genau;
        }
    }
    if (invertiert) {
        rollen_zuruecktauschen(result);
        leerzeilen_genau = false;
        result.nachtrag.alt_absatzzeichen.clear();
    }

    // The comment differences, in the user's roles.
    optional_stufe(ort("anmerkungen"),
                   [&] { result.kommentare = anmerkungen_vergleichen(auftrag.old_path, auftrag.new_path); });

    // Watermark notes, in the user's roles.
    optional_stufe(ort(ORT_WASSERZEICHEN), [&] {
        for (std::string& w : reading::compare_watermarks(auftrag.old_path, auftrag.new_path, auftrag.lang))
            result.warnings.push_back(std::move(w));
    });

    // Style emphasis of the output package.
    std::optional<Stilbetonung> neue_stile;
    try {
        if (fs::exists(neu.ordner / "word" / "styles.xml")) neue_stile = load_style_props(neu.ordner / "word" / "styles.xml");
    } catch (const std::exception&) {
        neue_stile.reset();
    }

    // The original's indentation for deleted paragraphs and its external hyperlinks.
    Einzugsaufloeser einzug;
    if (alt->aufnahme) {
        try {
            einzug = build_old_indent_resolver(alt->aufnahme->ordner);
        } catch (const std::exception&) {
            einzug = nullptr;
        }
    }

    // List numbers, hyperlinks and list definitions taken: the list numbers once per pair, the hyperlinks and list definitions.
    Vorarbeit vor = vorarbeit.holen();
    const std::shared_ptr<const Listennummern> nummern = nummern_lesen ? vor.nummern : shared->nummern;
    if (shared) shared->nummern = nummern;
    ctx.hyperlink_map = std::move(vor.hyperlinks);
    const std::optional<Listenzuordnung> numid_map = std::move(vor.numid_map);

    // Format and style changes as the document reader sees them, once per pair. Taken only
    // here: the stages from the list numbers on up to here neither read nor change the result, so
    // they run while the statistics are still being made.
    optional_stufe(ort(ORT_FORMATSTATISTIK), [&] {
        if (!shared || !shared->fmt) {
            Formatstatistik f = formate->holen();
            if (!shared) return format_uebernehmen(result, std::move(f));
            shared->fmt = std::move(f);
        }
        format_uebernehmen(result, *shared->fmt);
    });

    // The sources of the check against them (below) are read from here on beside the build.
    const bool quellen_pruefen = !ctx.flat && !invertiert && ist_docx(old_path) && ist_docx(new_path);
    std::shared_ptr<printing::rueckgewinnung::Quellenvorlauf> quellen;
    if (quellen_pruefen) quellen = printing::rueckgewinnung::quellen_vorlesen(old_path, new_path, alt_teil, neu_teil);
    neu_teil.reset();
    alt_teil.reset();

    // The result applied to the body.
    Anwendung a;
    a.container = wml::kind(root, "body");
    a.hauptteil = true;
    a.old_elements = mit_alten_elementen ? &alt->elemente : nullptr;
    a.old_texts = mit_alten_elementen ? &alt->aufnahme->texte : nullptr;
    a.old_style_props = mit_alten_elementen && alt->stile ? &*alt->stile : nullptr;
    a.new_style_props = neue_stile ? &*neue_stile : nullptr;
    a.invert_revisions = invertiert;
    a.leerzeilen_angeglichen = leerzeilen_genau;
    a.new_numbers = nummern ? &nummern->neu : nullptr;
    a.old_numbers = nummern && nummern->alt && !invertiert ? &*nummern->alt : nullptr;
    a.numid_map = numid_map ? &*numid_map : nullptr;
    a.old_indent_resolver = einzug;
    // Format changes in unchanged text are looked for where the original's paragraphs are known.
    std::optional<std::vector<Formatbefund>> formatbefunde;
    if (mit_alten_elementen) formatbefunde.emplace();
    a.formatbefunde = formatbefunde ? &*formatbefunde : nullptr;
    if (!a.container) throw Error("Das Dokument hat keinen Textkoerper.");
    if (mit_alten_elementen) noten_uebernahme_beginnen(ctx, alt->aufnahme->ordner, neu.ordner);
    apply_result(ctx, result, a);
    if (mit_alten_elementen && !invertiert)
        optional_stufe(ort("entfallene_notenverweise"), [&] {
            std::vector<engine::ChangeRecord> befunde;
            for (const auto& [el, alt_el] : ctx.gegenstuecke)
                for (auto& [art, wortlaut] : entfallene_notenverweise_einsetzen(ctx, el, alt_el)) {
                    engine::ChangeRecord c;
                    c.kind = "del";
                    c.old_text = std::move(wortlaut);
                    c.teil = teilname(art, ctx.lang);
                    c.context = text::from_utf8(c.teil);
                    for (const auto& [nr, e] : ctx.absatz_elemente)
                        if (e == el) c.paragraph_index = nr;
                    befunde.push_back(std::move(c));
                }
            if (!befunde.empty()) befunde_eintragen(result, std::move(befunde));
        });
    optional_stufe(ort("noten_uebernahme"), [&] { uebernommene_noten_schreiben(ctx, root); });
    if (!invertiert) optional_stufe(ort("nach_leere_vorgaenger"), [&] { nach_leere_vorgaenger(ctx); });
    if (!invertiert)
        optional_stufe(ort("entfernte_unter_leeren"), [&] { entfernte_unter_leeren_ordnen(ctx, root); });
    if (!invertiert) optional_stufe(ort("marken_vor_tabellen"), [&] { marken_vor_tabellen_verlegen(ctx, root); });
    optional_stufe(ort("marke_am_koerperende"), [&] { marke_am_koerperende_verlegen(ctx, root); });
    optional_stufe(ort("marken_um_leere_absaetze"), [&] { marken_um_leere_absaetze_verlegen(ctx, root); });

    // The format findings replace the format entries of the statistics; a wholly new table row and
    // a cell replaced whole are one entry each.
    if (formatbefunde) formatbefunde_uebernehmen(result, *formatbefunde);
    optional_stufe(ort("tabelleneintraege"), [&] {
        tabellen_eintraege_verbuchen(result, ctx.absatz_elemente);
        leere_neue_zeilen_verbuchen(result, ctx.neue_zeilen, ctx.absatz_elemente);
    });

    // Cell ends (tracked) or cell marks (flat).
    if (!ctx.flat)
        optional_stufe(ort("zeilen_ins"), [&] {
            eingefuegte_zeilen_kennzeichnen(ctx, root);
            zellmarken_vervollstaendigen(ctx, root);
            zellenenden_bereinigen(ctx, root);
        });
    else
        optional_stufe(ort("cellins_flach"), [&] { cellins_entfernen(root); });

    // Embedded objects matched and marked, their findings entered.
    if (mit_alten_elementen)
        optional_stufe(ort("objekte"), [&] {
            const Objektbefund befund =
                kennzeichnen(ctx, root, neu.ordner, alt->aufnahme->baum.root(), alt->aufnahme->ordner);
            objekt_befunde_eintragen(ctx, result, befund);
        });

    // The rows and cells put back before the comparison, marked deleted and entered.
    if (!entfallen.empty()) {
        std::vector<Zeilentext> texte;
        for (const Node& e : entfallen) {
            texte.push_back(zeilentext(e));
            try {
                zeile_als_geloescht(ctx, e);
            } catch (const std::exception&) {
                continue;
            }
        }
        entfallene_zeilen_verbuchen(result, texte);
    }

    // Comments carried into the output; the flat build collects them for the margin notes.
    std::vector<printing::KommentarAnker> kommentare;
    if (!invertiert) {
        try {
            for (std::string& w : inject_comment_annotations(ctx, root, neu.ordner, old_path, new_path, auftrag.author))
                result.warnings.push_back(std::move(w));
            if (ctx.flat) kommentare = kommentar_anker_sammeln(root, neu.ordner, old_path, new_path, ctx.lang);
        } catch (const std::exception&) {
            log_exception("native_docx.comment_annotations");
        }
    }

    // Headers, footers and notes compared and marked, their changes into the list.
    std::vector<Teilergebnis> nebenteile;
    optional_stufe(ort(ORT_KOPF_FUSS), [&] {
        const Rollenkarte* alte_rollen = alt->aufnahme && alt->aufnahme->rollen ? &*alt->aufnahme->rollen : nullptr;
        compare_headers_footers(ctx, neu.ordner, old_path, auftrag.options, &nebenteile,
                                neu.rollen ? &*neu.rollen : nullptr, invertiert ? nullptr : alte_rollen);
    });
    optional_stufe(ort(ORT_NOTEN), [&] {
        for (std::string& w : compare_footnotes(ctx, neu.ordner, old_path, auftrag.options, &nebenteile))
            result.warnings.push_back(std::move(w));
        if (invertiert) return;
        std::vector<engine::ChangeRecord> befunde;
        for (auto& [art, wortlaut] : neue_notenverweise_kennzeichnen(
                 ctx, root, neu.ordner, mit_alten_elementen ? alt->aufnahme->ordner : fs::path())) {
            engine::ChangeRecord c;
            c.kind = "ins";
            c.new_text = std::move(wortlaut);
            c.teil = teilname(art, ctx.lang);
            c.context = text::from_utf8(c.teil);
            befunde.push_back(std::move(c));
        }
        if (!befunde.empty()) befunde_eintragen(result, std::move(befunde));
    });
    if (!nebenteile.empty()) nebenteil_aenderungen_uebernehmen(result, nebenteile, ctx.lang);

    // Separator notes hold nothing but their technical content.
    optional_stufe(ort(ORT_TRENNNOTEN), [&] { sanitize_separator_notes(neu.ordner); });

    // The validity pass on every part before the words are counted.
    optional_stufe(ort("zaehlung_sicherung"), [&] {
        hauptteil_sichern(root, neu.ordner, ctx.autoren);
        nebenteile_sichern(neu.ordner, ctx.autoren, ort("zaehlung_teile"), false);
    });

    // What the written document shows.
    optional_stufe(ort("zaehlung"), [&] {
        if (!result.gemessen_inserted) result.gemessen_inserted = result.words_inserted;
        if (!result.gemessen_deleted) result.gemessen_deleted = result.words_deleted;
        const Sichtbar z = sichtbare_zaehlung_paket(root, neu.ordner, ctx.flat, &ctx);
        result.words_inserted = z.eingefuegt;
        result.words_deleted = z.geloescht;
        result.words_moved = z.verschoben;
    });

    // The flat build's bookmarks for the links of the printed list of changes.
    if (ctx.flat) optional_stufe(ort("lesezeichen"), [&] { verzeichnis_lesezeichen_setzen(ctx, root, result); });

    // The tracked build proves itself against both sources when the original is a Word file too:
    // on the parts as marked (the main part as the tree in memory, which the check copies), before
    // the appendix, which then lists what the check found. The trees the check read are freed
    // beside the rest of the build, which waits for that at its end.
    std::vector<Nebenlauf<void>> nachweis_freigabe;
    std::optional<printing::rueckgewinnung::Quellennachweis> quellennachweis;
    if (quellen_pruefen)
        optional_stufe(ort("nachweis_quellen"), [&] {
            printing::rueckgewinnung::Quellennachweis n = printing::rueckgewinnung::fassungen_pruefen(
                neu.ordner, old_path, new_path, auftrag.lang, &nachweis_freigabe, quellen.get(), &neu.baum);
            for (const std::string& w : n.warnungen)
                if (std::find(result.warnings.begin(), result.warnings.end(), w) == result.warnings.end())
                    result.warnings.push_back(w);
            quellennachweis = std::move(n);
        });

    // The report appendix.
    optional_stufe(ort(ORT_ANHANG), [&] {
        Anhangsangaben angaben;
        angaben.file_old = anzeige_alt;
        angaben.file_new = anzeige_neu;
        angaben.author = auftrag.author;
        angaben.lang = auftrag.lang;
        angaben.detail = auftrag.detail;
        angaben.options = auftrag.options;
        angaben.nachverfolgt = !ctx.flat;
        angaben.herkunft = auftrag.herkunft;
        append_appendix(root, result, neu.ordner, angaben);
    });

    // The validity pass once more over the appendix, deleted tabs, paragraph ids and the
    // place of property changes.
    optional_stufe(ort(ORT_SICHERUNG_ANHANG), [&] {
        sanitize_tracked_part(root, bekannte_anmerkungen(neu.ordner), ctx.autoren);
    });
    optional_stufe(ort("tabstopps"), [&] { geloeschte_tabulatoren_entschaerfen(root); });
    optional_stufe(ort("paraid"), [&] { absatzkennungen_vereinzeln(root); });
    optional_stufe(ort("pprchange"), [&] { pprchange_ans_ende(root); });
    optional_stufe(ort("schemafolge"), [&] { printing::in_schemafolge(root); });

    // The main part written back and the package packed. It is written beside the next
    // stages, which only read the tree and touch other parts; the flat template's comment removal
    // reads the written part and waits for it.
    std::shared_ptr<printing::rueckgewinnung::Vorlesung> vorlesung;
    Nebenlauf<void> hauptteil([&neu, &vorlesung, vorlesen = auftrag.nachweis_vorlesen && !ctx.flat] {
        const auto teil = std::make_shared<const std::string>(teil_text(neu.baum));
        if (vorlesen) vorlesung = printing::rueckgewinnung::vorlesen(teil);
        teil_schreiben(*teil, neu.ordner / "word" / "document.xml");
    });

    // The side parts once more, after every step that writes into them.
    optional_stufe(ort(ORT_NEBENTEILE), [&] { nebenteile_sichern(neu.ordner, ctx.autoren, ort(ORT_NEBENTEIL), true); });

    // List and style definitions the written parts need.
    optional_stufe(ort(ORT_NUMID0), [&] { ensure_numid0(neu.ordner); });
    optional_stufe(ort(ORT_STILE), [&] {
        ergaenze_fehlende_stile(neu.ordner, alt->aufnahme && !invertiert ? alt->aufnahme->ordner : fs::path(),
                                numid_map ? &*numid_map : nullptr, root);
    });

    // Print layout, the revision view (the flat template without any markup) and no
    // comments in the flat template.
    optional_stufe(ort(ORT_DRUCKANSICHT), [&] { force_print_view(neu.ordner); });
    optional_stufe(ort(ORT_UEBERARBEITUNGSANSICHT), [&] { force_revision_view(neu.ordner, ctx.flat); });
    definitionsteile_ordnen(neu.ordner);
    hauptteil.holen();
    if (ctx.flat) optional_stufe(ort("flat_kommentare"), [&] { kommentare_entfernen(neu.ordner); });

    // The package is packed beside this thread and its work folder removed there at once; this
    // thread meanwhile lets go of the output's tree, and a third one of the original side (its
    // tree and folder only when no other build of the pair holds them): freeing stays on the
    // thread that allocated or on one of its own, where it meets no other thread's allocations.
    // Should anything fail, the folders' guards still remove them.
    Nebenlauf<void> paket([&neu, &auftrag] {
        schreibe_paket(neu.ordner, auftrag.output_path);
        std::error_code egal;
        fs::remove_all(neu.ordner, egal);
    });
    Nebenlauf<void> alt_weg([&alt, &alt_ordner] {
        alt.reset();
        std::error_code egal;
        if (!alt_ordner.ordner.empty()) fs::remove_all(alt_ordner.ordner, egal);
    });
    neu.baum = xml::Document();
    alt_weg.holen();
    paket.holen();
    return {auftrag.output_path, std::move(result),        leerzeilen_genau,
            std::move(vorlesung), std::move(kommentare), std::move(quellennachweis)};
}

NativePaar build_native_trackchanges_pair(const NativeAuftrag& auftrag, const fs::path& flat_path) {
    Teilhabe teilhabe;
    auto alt_entfernen = [&] {
        if (teilhabe.alt && teilhabe.alt->aufnahme) {
            std::error_code egal;
            fs::remove_all(teilhabe.alt->aufnahme->ordner, egal);
        }
    };
    NativePaar paar;
    try {
        NativeErgebnis tracked = build_native_trackchanges_docx(auftrag, &teilhabe);
        paar.tracked = tracked.pfad;
        paar.result = std::move(tracked.result);
        paar.leerzeilen_genau = tracked.leerzeilen_genau;
        paar.vorlesung = std::move(tracked.vorlesung);
        paar.quellennachweis = std::move(tracked.quellennachweis);
        NativeAuftrag flach = auftrag;
        flach.output_path = flat_path;
        flach.flat = true;
        try {
            NativeErgebnis f = build_native_trackchanges_docx(flach, &teilhabe);
            paar.flat = f.pfad;
            paar.kommentare = std::move(f.kommentare);
        } catch (const std::exception&) {
            log_exception("native_docx.pair_flat");
            paar.flat.reset();
            paar.flat_fehler = std::current_exception();
        }
    } catch (...) {
        alt_entfernen();
        throw;
    }
    alt_entfernen();
    return paar;
}

}  // namespace quarvel::native
