#include "quarvel/native/injektor.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/native/absatzinhalte.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/native/wbaum.hpp"
#include "quarvel/reading/docx_text.hpp"

namespace quarvel::native {

namespace {

// A run of the rebuilt text as pieces of equal formatting: a new piece begins wherever the
// looked-up properties are another element.
std::vector<std::pair<std::u32string, xml::Node>> stuecke(const Zeichenformate& karte, const xml::Node& ersatz,
                                                          std::size_t start, std::u32string_view text) {
    std::vector<std::pair<std::u32string, xml::Node>> aus;
    for (std::size_t k = 0; k < text.size(); ++k) {
        std::size_t i = start + k;
        xml::Node rpr = i < karte.size() ? karte[i].second : (karte.empty() ? ersatz : karte.back().second);
        if (aus.empty() || !(aus.back().second == rpr)) aus.emplace_back(std::u32string(), rpr);
        aus.back().first += text[k];
    }
    return aus;
}

xml::Node eigenschaften_bei(const Zeichenformate& karte, const xml::Node& ersatz, std::size_t i) {
    if (i < karte.size()) return karte[i].second;
    return karte.empty() ? ersatz : karte.back().second;
}

std::string_view vertauscht(std::string_view op, bool invert) {
    if (!invert) return op;
    if (op == "insert") return "delete";
    if (op == "delete") return "insert";
    if (op == "move_from") return "move_to";
    if (op == "move_to") return "move_from";
    return op;
}

// One piece of inserted or deleted text as shown: a decorated run (flat) or a wrapped run.
// Both return the run written.
xml::Node aenderung_schreiben(Baukontext& ctx, const xml::Node& p, std::u32string_view text, const xml::Node& rpr,
                              std::string_view gezeigt) {
    if (ctx.flat) return make_run(ctx, p, text, rpr, false, gezeigt);
    bool geloescht = gezeigt == "delete";
    xml::Node r = make_run(ctx, p, text, rpr, geloescht);
    wrap(ctx, geloescht ? "del" : "ins", r);
    return r;
}

xml::Node verschiebung_schreiben(Baukontext& ctx, const xml::Node& p, std::u32string_view text, const xml::Node& rpr,
                                 std::string_view gezeigt, int move_id) {
    if (ctx.flat) return make_run(ctx, p, text, rpr, false, gezeigt);
    bool quelle = gezeigt == "move_from";
    std::string_view tag = quelle ? "moveFrom" : "moveTo";
    xml::Node anfang = neues_element(p, quelle ? "moveFromRangeStart" : "moveToRangeStart");
    std::string id = ctx.ids.next();
    wattr(anfang, "id", id);
    wattr(anfang, "name", "move" + std::to_string(move_id));
    wattr(anfang, "author", ctx.autoren.fuer(tag));
    wattr(anfang, "date", ctx.datum);
    xml::Node r = make_run(ctx, p, text, rpr, false);
    wrap(ctx, tag, r);
    wattr(neues_element(p, quelle ? "moveFromRangeEnd" : "moveToRangeEnd"), "id", id);
    return r;
}

// --- field blocks ---

// The notice on fields whose displayed value changed and which could no longer be kept live;
// %d stands for their number. Languages without a text take the English one.
const std::map<std::string_view, std::string_view> FELDER_HINWEIS = {
    {"de",
     "Bei %d Feldern (Querverweise, Formularfelder, Seitenzahlen) hat sich der angezeigte Wert geändert. Die Änderung ist im Text gekennzeichnet; diese Felder lassen sich in der Vergleichsdatei nicht mehr aktualisieren."},
    {"en",
     "The displayed value of %d fields (cross-references, form fields, page numbers) has changed. The change is marked in the text; these fields can no longer be updated in the comparison file."},
    {"fr",
     "La valeur affichée de %d champs (renvois, champs de formulaire, numéros de page) a changé. La modification est marquée dans le texte ; ces champs ne peuvent plus être mis à jour dans le fichier de comparaison."},
    {"it",
     "Il valore visualizzato di %d campi (riferimenti incrociati, campi modulo, numeri di pagina) è cambiato. La modifica è contrassegnata nel testo; questi campi non possono più essere aggiornati nel file di confronto."},
    {"es",
     "El valor mostrado de %d campos (referencias cruzadas, campos de formulario, números de página) ha cambiado. El cambio está marcado en el texto; estos campos ya no pueden actualizarse en el archivo de comparación."},
    {"pt",
     "O valor apresentado de %d campos (referências cruzadas, campos de formulário, números de página) foi alterado. A alteração está assinalada no texto; estes campos já não podem ser atualizados no ficheiro de comparação."},
    {"nl",
     "De weergegeven waarde van %d velden (kruisverwijzingen, formuliervelden, paginanummers) is gewijzigd. De wijziging is in de tekst gemarkeerd; deze velden kunnen in het vergelijkingsbestand niet meer worden bijgewerkt."},
    {"pl",
     "Wyświetlana wartość %d pól (odsyłacze, pola formularza, numery stron) uległa zmianie. Zmiana jest oznaczona w tekście; tych pól nie można już aktualizować w pliku porównania."},
    {"tr",
     "%d alanın (çapraz başvurular, form alanları, sayfa numaraları) görüntülenen değeri değişti. Değişiklik metinde işaretlidir; bu alanlar karşılaştırma dosyasında artık güncellenemez."},
    {"hr",
     "Prikazana vrijednost %d polja (unakrsne reference, polja obrasca, brojevi stranica) promijenjena je. Promjena je označena u tekstu; ta se polja u datoteci usporedbe više ne mogu ažurirati."},
};

// The same notice for a single field, in the singular of its language.
const std::map<std::string_view, std::string_view> FELD_HINWEIS_EINS = {
    {"de",
     "Bei %d Feld (Querverweis, Formularfeld, Seitenzahl) hat sich der angezeigte Wert geändert. Die Änderung ist im Text gekennzeichnet; dieses Feld lässt sich in der Vergleichsdatei nicht mehr aktualisieren."},
    {"en",
     "The displayed value of %d field (cross-reference, form field, page number) has changed. The change is marked in the text; this field can no longer be updated in the comparison file."},
    {"fr",
     "La valeur affichée de %d champ (renvoi, champ de formulaire, numéro de page) a changé. La modification est marquée dans le texte ; ce champ ne peut plus être mis à jour dans le fichier de comparaison."},
    {"it",
     "Il valore visualizzato di %d campo (riferimento incrociato, campo modulo, numero di pagina) è cambiato. La modifica è contrassegnata nel testo; questo campo non può più essere aggiornato nel file di confronto."},
    {"es",
     "El valor mostrado de %d campo (referencia cruzada, campo de formulario, número de página) ha cambiado. El cambio está marcado en el texto; este campo ya no puede actualizarse en el archivo de comparación."},
    {"pt",
     "O valor apresentado de %d campo (referência cruzada, campo de formulário, número de página) foi alterado. A alteração está assinalada no texto; este campo já não pode ser atualizado no ficheiro de comparação."},
    {"nl",
     "De weergegeven waarde van %d veld (kruisverwijzing, formulierveld, paginanummer) is gewijzigd. De wijziging is in de tekst gemarkeerd; dit veld kan in het vergelijkingsbestand niet meer worden bijgewerkt."},
    {"pl",
     "Wyświetlana wartość %d pola (odsyłacz, pole formularza, numer strony) uległa zmianie. Zmiana jest oznaczona w tekście; tego pola nie można już aktualizować w pliku porównania."},
    {"tr",
     "%d alanın (çapraz başvuru, form alanı, sayfa numarası) görüntülenen değeri değişti. Değişiklik metinde işaretlidir; bu alan karşılaştırma dosyasında artık güncellenemez."},
    {"hr",
     "Prikazana vrijednost %d polja (unakrsna referenca, polje obrasca, broj stranice) promijenjena je. Promjena je označena u tekstu; to se polje u datoteci usporedbe više ne može ažurirati."},
};

struct Feldblock {
    std::vector<xml::Node> laeufe;  // kept deep copies, begin to end
    std::u32string text;            // the displayed result
    // The characters from its begin to its end in the text the comparison reads.
    std::size_t anfang = 0, ende = 0;
    // A field without a result between two blanks, one of which that text no longer has.
    bool zwischen_leerzeichen = false;
};

void laeufe_in_folge(const xml::Node& n, std::vector<xml::Node>& aus) {
    for (const xml::Node& k : n.children()) {
        if (wml::ist(k, "pPr")) continue;
        if (wml::ist(k, "r")) aus.push_back(k);
        else laeufe_in_folge(k, aus);
    }
}

std::vector<std::string> feldzeichen(const xml::Node& r) {
    std::vector<std::string> aus;
    for (const xml::Node& f : wml::kinder(r, "fldChar")) aus.push_back(wml::attr(f, "fldCharType").value_or(""));
    return aus;
}

std::vector<Feldblock> extract_field_blocks(Baukontext& ctx, const xml::Node& p) {
    std::vector<xml::Node> laeufe;
    laeufe_in_folge(p, laeufe);
    std::vector<Feldblock> bloecke;
    std::u32string roh;  // the runs' text so far, for the blocks' positions
    int tiefe = 0;
    bool offen = false;
    for (const xml::Node& r : laeufe) {
        std::vector<std::string> zeichen = feldzeichen(r);
        bool beginn = std::count(zeichen.begin(), zeichen.end(), "begin") > 0;
        bool ende = std::count(zeichen.begin(), zeichen.end(), "end") > 0;
        if (beginn) {
            if (tiefe == 0) {
                bloecke.emplace_back();
                bloecke.back().anfang = roh.size();
                offen = true;
            }
            ++tiefe;
        }
        if (!lauf_ausgeblendet(r, p) && !in_fremdem_absatz(r, p)) roh += lauftext(r, true);
        if (offen) {
            bloecke.back().laeufe.push_back(ctx.kopie(r));
            // The displayed result as the paragraph's text has it: a tab or a line break in it
            // keeps it from matching text that has none.
            if (!wml::kind(r, "instrText") && zeichen.empty())
                for (const xml::Node& k : r.children()) {
                    if (wml::ist(k, "t")) bloecke.back().text += text::from_utf8(k.text());
                    else if (wml::ist(k, "tab")) bloecke.back().text += U'\t';
                    else if (zeilenumbruch(k)) bloecke.back().text += U'\v';
                }
        }
        if (ende && tiefe > 0 && --tiefe == 0) {
            offen = false;
            bloecke.back().ende = roh.size();
        }
    }
    if (offen) bloecke.pop_back();
    const std::vector<std::size_t> stellen = leerraum_stellen(roh);
    const auto leer = [&](std::size_t i) { return i < roh.size() && (roh[i] == U' ' || roh[i] == U'\u00A0'); };
    for (Feldblock& b : bloecke) {
        b.zwischen_leerzeichen = b.text.empty() && b.anfang > 0 && leer(b.anfang - 1) && leer(b.ende);
        b.anfang = stellen[b.anfang];
        b.ende = stellen[b.ende];
    }
    return bloecke;
}

std::string feldanweisung(const Feldblock& block) {
    std::u32string roh;
    for (const xml::Node& r : block.laeufe)
        for (const xml::Node& it : wml::kinder(r, "instrText")) roh += text::from_utf8(it.text()) + U" ";
    std::u32string aus;
    for (const std::u32string& w : text::split(roh)) {
        if (!aus.empty()) aus += U' ';
        aus += w;
    }
    return text::to_utf8(aus);
}

// Splits runs holding several content children into sibling runs of one child each.
std::vector<xml::Node> split_multi_content_runs(const xml::Node& p, const std::vector<xml::Node>& laeufe) {
    std::vector<xml::Node> aus;
    for (const xml::Node& r : laeufe) {
        if (!p.contains(r)) continue;
        xml::Node rpr = wml::kind(r, "rPr");
        std::vector<xml::Node> inhalt;
        for (const xml::Node& k : r.children())
            if (!wml::ist(k, "rPr")) inhalt.push_back(k);
        aus.push_back(r);
        xml::Node vorige = r;
        for (std::size_t i = 1; i < inhalt.size(); ++i) {
            xml::Node neu = neues_element(r.parent(), "r");
            neu.move_after(vorige);
            if (rpr) neu.append(rpr.copy());
            inhalt[i].move_into(neu);
            aus.push_back(neu);
            vorige = neu;
        }
    }
    return aus;
}

struct Teilstueck {
    xml::Node kind;
    std::size_t anfang = 0, ende = 0;
    bool neu = false;        // w:ins or w:moveTo
    bool hindernis = false;  // no text child of another kind
    bool feld = false;       // a field already rebuilt around its insertion
};

std::vector<Teilstueck> teilstuecke(const xml::Node& p) {
    std::vector<Teilstueck> aus;
    std::size_t stelle = 0;
    auto lauftext = [](const xml::Node& r) {
        std::size_t n = 0;
        for (const xml::Node& k : r.children()) {
            if (wml::ist(k, "t")) n += text::from_utf8(k.text()).size();
            else if (wml::ist(k, "tab")) ++n;
        }
        return n;
    };
    for (const xml::Node& k : p.children()) {
        if (wml::ist(k, "pPr")) continue;
        Teilstueck t{k, stelle, stelle};
        if (wml::ist(k, "r")) t.ende += lauftext(k);
        else if (ist_eins(k, {"ins", "moveTo"})) {
            for (const xml::Node& r : wml::kinder(k, "r")) {
                t.ende += lauftext(r);
                if (wml::kind(r, "fldChar")) t.feld = true;
            }
            t.neu = true;
        } else if (!ist_eins(k, {"del", "moveFrom"})) t.hindernis = true;
        stelle = t.ende;
        aus.push_back(t);
    }
    return aus;
}

std::u32string teiltext(const xml::Node& p) {
    std::u32string aus;
    for (const xml::Node& k : p.children()) {
        std::vector<xml::Node> laeufe;
        if (wml::ist(k, "r")) laeufe = {k};
        else if (ist_eins(k, {"ins", "moveTo"})) laeufe = wml::kinder(k, "r");
        for (const xml::Node& r : laeufe)
            for (const xml::Node& c : r.children()) {
                if (wml::ist(c, "t")) aus += text::from_utf8(c.text());
                else if (wml::ist(c, "tab")) aus += U'\t';
            }
    }
    return aus;
}

// Rebuilds a field whose displayed result changed around the insertion that holds its new
// result, so that the field can still be updated after accepting.
// The head of a block (its runs from the begin up to the separator of the outer field) and its
// end run; no value without separator or end, or with a field nested in the instruction.
std::optional<std::pair<std::vector<xml::Node>, xml::Node>> kopf_und_schluss(const Feldblock& block) {
    std::vector<xml::Node> kopf;
    xml::Node schluss;
    int tiefe = 0;
    bool getrennt = false;
    for (std::size_t i = 0; i < block.laeufe.size(); ++i) {
        const xml::Node& r = block.laeufe[i];
        for (const std::string& z : feldzeichen(r)) {
            if (z == "begin") {
                if (i > 0 && !getrennt && tiefe > 0) return std::nullopt;
                ++tiefe;
            } else if (z == "separate" && tiefe == 1 && !getrennt) {
                getrennt = true;
                kopf.push_back(r);
            } else if (z == "end" && --tiefe == 0) {
                schluss = r;
            }
        }
        if (!getrennt && (kopf.empty() || !(kopf.back() == r))) kopf.push_back(r);
    }
    if (!getrennt || !schluss) return std::nullopt;
    return std::pair(std::move(kopf), schluss);
}

bool feld_um_einfuegung_aufbauen(Baukontext& ctx, const xml::Node& p, const Feldblock& block) {
    const auto teile = kopf_und_schluss(block);
    if (!teile) return false;
    const auto& [kopf, schluss] = *teile;
    std::u32string gesamt = teiltext(p);
    std::vector<Teilstueck> stuecke = teilstuecke(p);
    std::size_t n = block.text.size();
    std::optional<std::size_t> fund;
    for (std::size_t ab = gesamt.find(block.text); ab != std::u32string::npos && !fund; ab = gesamt.find(block.text, ab + 1)) {
        bool neu = false, hindernis = false;
        for (const Teilstueck& t : stuecke) {
            if (t.neu && t.anfang < ab + n && t.ende > ab) neu = true;
            if (t.hindernis && t.anfang > ab && t.anfang < ab + n) hindernis = true;
            // Another field of the paragraph with the same result text is never taken over.
            if (t.feld && t.anfang < ab + n && t.ende > ab) hindernis = true;
        }
        if (neu && !hindernis) fund = ab;
    }
    if (!fund) return false;
    for (std::size_t grenze : {*fund, *fund + n}) {
        for (const Teilstueck& t : teilstuecke(p)) {
            if (t.anfang < grenze && grenze < t.ende) {
                if (!kind_teilen(ctx, t.kind, grenze - t.anfang)) return false;
                break;
            }
        }
    }
    xml::Node erstes, letztes;
    for (const Teilstueck& t : teilstuecke(p)) {
        if (t.ende == t.anfang) continue;
        if (t.anfang >= *fund && t.ende <= *fund + n) {
            if (!erstes) erstes = t.kind;
            letztes = t.kind;
        }
    }
    if (!erstes) return false;
    std::vector<xml::Node> spanne;
    if (xml::Node davor = erstes.prev_element(); davor && wml::ist(davor, "del")) spanne.push_back(davor);
    for (xml::Node k = erstes;; k = k.next_element()) {
        if (!ist_eins(k, {"r", "ins", "del"})) return false;
        spanne.push_back(k);
        if (k == letztes) break;
    }
    // The old result goes in front as deleted text, the field itself with its new result is
    // inserted whole: accepting gives the live field, rejecting the old wording, in every reader
    // (revisions inside a field's result are read as both results by some).
    xml::Node feld = neues_element_vor(spanne.front(), "ins");
    wattr(feld, "id", ctx.ids.next());
    wattr(feld, "author", ctx.autoren.fuer("ins"));
    wattr(feld, "date", ctx.datum);
    for (const xml::Node& r : kopf) r.move_into(feld);
    for (const xml::Node& k : spanne) {
        if (wml::ist(k, "del")) {
            k.move_before(feld);
        } else if (wml::ist(k, "ins")) {
            for (const xml::Node& r : k.children()) r.move_into(feld);
            k.remove();
        } else {
            xml::Node alt = ctx.kopie(k);
            alt.move_before(feld);
            for (const xml::Node& t : wml::kinder(alt, "t")) t.rename("delText");
            wrap(ctx, "del", alt);
            k.move_into(feld);
        }
    }
    schluss.move_into(feld);
    return true;
}

// How a field block came back: not at all (dissolved or without result), live in unchanged
// text, or rebuilt around the insertion of its new result.
enum class Rueckkehr { keine, unveraendert, um_einfuegung };

// Puts the field blocks back; a block marked in nur_neu has no counterpart in the old version
// and is only ever rebuilt around an insertion.
std::vector<Rueckkehr> reattach_field_blocks(Baukontext& ctx, const xml::Node& p, const std::vector<Feldblock>& bloecke,
                                             const std::vector<xml::Node>& gleiche, const std::vector<bool>& nur_neu) {
    std::vector<Rueckkehr> rueckkehr(bloecke.size(), Rueckkehr::keine);
    struct Eintrag {
        xml::Node lauf;
        std::optional<std::u32string> text;
    };
    std::vector<Eintrag> liste;
    for (const xml::Node& r : split_multi_content_runs(p, gleiche)) {
        xml::Node t = wml::kind(r, "t");
        liste.push_back({r, t ? std::optional<std::u32string>(text::from_utf8(t.text())) : std::nullopt});
    }
    std::size_t suchanfang = 0;
    for (std::size_t nr = 0; nr < bloecke.size(); ++nr) {
        const Feldblock& block = bloecke[nr];
        if (block.text.empty() || block.laeufe.empty()) continue;
        std::u32string verbunden;
        std::vector<std::size_t> beginn;  // position of each listed entry in verbunden
        for (std::size_t i = suchanfang; i < liste.size(); ++i) {
            // Entries that are not neighbours in the paragraph never join into one match.
            if (i > suchanfang && !(liste[i].lauf.prev_element() == liste[i - 1].lauf)) verbunden += U'\0';
            beginn.push_back(verbunden.size());
            verbunden += liste[i].text ? *liste[i].text : std::u32string(1, U'\0');
        }
        std::size_t ab = nur_neu[nr] ? std::u32string::npos : verbunden.find(block.text);
        if (ab == std::u32string::npos) {
            if (feld_um_einfuegung_aufbauen(ctx, p, block))
                rueckkehr[nr] = Rueckkehr::um_einfuegung;
            else
                ctx.feldaufloesungen.push_back({feldanweisung(block), block.text});
            continue;
        }
        rueckkehr[nr] = Rueckkehr::unveraendert;
        std::size_t bis = ab + block.text.size();  // exclusive
        std::size_t a = 0, b = 0;
        for (std::size_t k = 0; k < beginn.size(); ++k) {
            std::size_t len = liste[suchanfang + k].text ? liste[suchanfang + k].text->size() : 1;
            if (beginn[k] <= ab && ab < beginn[k] + len) a = suchanfang + k;
            if (beginn[k] < bis && bis <= beginn[k] + len) b = suchanfang + k;
        }
        std::u32string vorher = liste[a].text->substr(0, ab - beginn[a - suchanfang]);
        std::u32string nachher = liste[b].text->substr(bis - beginn[b - suchanfang]);
        xml::Node nach_lauf;
        if (a == b) {
            xml::Node r = liste[a].lauf;
            nach_lauf = neues_element(r.parent(), "r");
            nach_lauf.move_after(r);
            if (xml::Node rpr = wml::kind(r, "rPr")) nach_lauf.append(rpr.copy());
            xml::Node t = neues_element(nach_lauf, "t");
            t.set_text(text::to_utf8(nachher));
            bewahren(t);
        } else {
            nach_lauf = liste[b].lauf;
            xml::Node t = wml::kind(nach_lauf, "t");
            t.set_text(text::to_utf8(nachher));
            bewahren(t);
            for (std::size_t k = a + 1; k < b; ++k) liste[k].lauf.remove();
        }
        xml::Node vor_t = wml::kind(liste[a].lauf, "t");
        vor_t.set_text(text::to_utf8(vorher));
        bewahren(vor_t);
        xml::Node anker = liste[a].lauf;
        for (const xml::Node& r : block.laeufe) {
            r.move_after(anker);
            anker = r;
        }
        Eintrag rest{nach_lauf, nachher};
        liste.erase(liste.begin() + static_cast<std::ptrdiff_t>(a), liste.begin() + static_cast<std::ptrdiff_t>(b) + 1);
        liste.insert(liste.begin() + static_cast<std::ptrdiff_t>(a), rest);
        suchanfang = a;
    }
    for (const xml::Node& r : wml::kinder(p, "r")) {
        std::vector<xml::Node> inhalt;
        for (const xml::Node& k : r.children())
            if (!wml::ist(k, "rPr")) inhalt.push_back(k);
        if (inhalt.empty() || (inhalt.size() == 1 && wml::ist(inhalt[0], "t") && inhalt[0].text().empty())) r.remove();
    }
    return rueckkehr;
}

// --- the old version's links, controls and fields ---

using Bereiche = std::vector<std::pair<std::size_t, std::size_t>>;

// Where one segment stands in the old and in the revised text.
struct Abschnitt {
    bool gleich = false;
    std::size_t alt_von = 0, alt_bis = 0, neu_von = 0, neu_bis = 0;
};

bool alte_seite(std::string_view op) { return op == "delete" || op == "move_from"; }
bool neue_seite(std::string_view op) { return op == "insert" || op == "move_to"; }

std::vector<Abschnitt> abschnitte(const std::vector<engine::Segment>& segmente) {
    std::vector<Abschnitt> aus;
    std::size_t a = 0, n = 0;
    for (const engine::Segment& seg : segmente) {
        if (seg.text.empty()) continue;
        Abschnitt x{seg.op == "equal", a, a, n, n};
        if (x.gleich || alte_seite(seg.op)) x.alt_bis = a + seg.text.size();
        if (x.gleich || neue_seite(seg.op)) x.neu_bis = n + seg.text.size();
        a = x.alt_bis;
        n = x.neu_bis;
        aus.push_back(x);
    }
    return aus;
}

// The old characters [von, bis) in revised positions: where they stayed, or the place where a
// deletion of them stands.
std::pair<std::size_t, std::size_t> im_neuen(const std::vector<Abschnitt>& abschnitte, std::size_t von, std::size_t bis) {
    std::size_t anfang = abschnitte.empty() ? 0 : abschnitte.back().neu_bis, ende = 0;
    for (const Abschnitt& x : abschnitte)
        if (x.alt_bis > x.alt_von && x.alt_bis > von) {
            anfang = x.gleich ? x.neu_von + (von - std::min(von, x.alt_von)) : x.neu_von;
            break;
        }
    for (auto it = abschnitte.rbegin(); it != abschnitte.rend(); ++it)
        if (it->alt_bis > it->alt_von && it->alt_von < bis) {
            ende = it->gleich ? it->neu_von + (std::min(bis, it->alt_bis) - it->alt_von) : it->neu_von;
            break;
        }
    return {anfang, std::max(anfang, ende)};
}

bool ueberlappen(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) { return std::max(a0, b0) < std::min(a1, b1); }

// The kind of a field: the first word of its instruction, in capitals. A field of one version
// answers a field of the other of the same kind at the same place, whatever it refers to
// (contents entries, for one, refer to bookmarks renamed with every update).
std::string feldart(std::u32string_view anweisung) {
    const std::vector<std::u32string> worte = text::split(std::u32string(anweisung));
    return worte.empty() ? std::string() : text::to_utf8(text::upper(worte.front()));
}

// What a container of one version must share with one of the other to count as the same: its
// kind and, for a simple field, the field's kind, for a smart tag its name. A link is a link
// whatever its target, which writers spell in more than one way.
std::string behaelterschluessel(const xml::Node& huelle) {
    std::string s(huelle.name());
    if (wml::ist(huelle, "fldSimple")) {
        s += " " + feldart(text::from_utf8(wml::attr(huelle, "instr").value_or("")));
    } else if (wml::ist(huelle, "smartTag")) {
        s += " " + wml::attr(huelle, "element").value_or("");
    }
    return s;
}

// The old paragraph's containers and fields against the revised paragraph's. A container or field
// of one version that no counterpart of the other answers cannot keep unchanged text inside it:
// those characters are listed (in old or revised positions) to be written as deleted and
// inserted, so that the old hull can hold the deletion and the revised one the insertion.
struct Altseite {
    std::vector<Behaelterspanne> behaelter;  // old containers without counterpart
    std::vector<Feldblock> felder;           // the old field blocks
    std::vector<int> partner;                // per revised field block: its old block, -2 for an
                                             // old link element, or -1
    std::vector<bool> durch_link;            // per old field block: answered by a revised link element
    std::vector<Feldblock> neue_felder;      // revised simple fields without counterpart
    Bereiche alt_bereiche, neu_bereiche;
    bool gelesen = false;  // the old paragraph was read
};

// A simple field as the runs of a complex one (begin, instruction, separator, end) over the
// characters [anfang, ende); its text only marks that it has a result.
Feldblock feld_aus_huelle(Baukontext& ctx, const xml::Node& huelle, std::size_t anfang, std::size_t ende) {
    Feldblock block;
    const auto lauf = [&](std::string_view typ, std::string_view anweisung) {
        xml::Node r = neues_element(huelle, "r");
        if (anweisung.empty()) {
            wattr(neues_element(r, "fldChar"), "fldCharType", typ);
        } else {
            xml::Node it = neues_element(r, "instrText");
            it.set_text(anweisung);
            bewahren(it);
        }
        block.laeufe.push_back(ctx.behalten(r.detach()));
    };
    lauf("begin", "");
    lauf("", wml::attr(huelle, "instr").value_or(" "));
    lauf("separate", "");
    lauf("end", "");
    block.text.assign(1, U'\uFFFC');
    block.anfang = anfang;
    block.ende = ende;
    return block;
}

Altseite altseite_lesen(Baukontext& ctx, const xml::Node& alt, const std::vector<engine::Segment>& segmente,
                        std::vector<Behaelterspanne>& neu_behaelter, const std::vector<Feldblock>& neu_felder,
                        const std::map<std::string, std::string>* hyperlink_map) {
    Altseite a;
    a.gelesen = true;
    const std::vector<Abschnitt> lage = abschnitte(segmente);
    const auto art_von = [](const Feldblock& b) { return feldart(text::from_utf8(feldanweisung(b))); };
    // A link is a link, written as a link element or as a HYPERLINK field.
    const auto ist_linkfeld = [&](const Feldblock& b) { return !b.text.empty() && art_von(b) == "HYPERLINK"; };
    std::vector<bool> neu_vergeben(neu_behaelter.size(), false);
    a.partner.assign(neu_felder.size(), -1);
    std::vector<bool> neu_feld_vergeben(neu_felder.size(), false);
    for (Behaelterspanne& o : behaelter_sichern(ctx, alt)) {
        if (o.ende <= o.anfang) continue;
        const auto [von, bis] = im_neuen(lage, o.anfang, o.ende);
        const std::string schluessel = behaelterschluessel(o.huelle);
        bool gefunden = false;
        for (std::size_t j = 0; j < neu_behaelter.size() && !gefunden; ++j) {
            const Behaelterspanne& n = neu_behaelter[j];
            if (neu_vergeben[j] || !ueberlappen(von, bis, n.anfang, n.ende) || behaelterschluessel(n.huelle) != schluessel)
                continue;
            neu_vergeben[j] = gefunden = true;
        }
        for (std::size_t j = 0; j < neu_felder.size() && !gefunden && wml::ist(o.huelle, "hyperlink"); ++j) {
            if (neu_feld_vergeben[j] || !ist_linkfeld(neu_felder[j]) ||
                !ueberlappen(von, bis, neu_felder[j].anfang, neu_felder[j].ende))
                continue;
            neu_feld_vergeben[j] = gefunden = true;
            a.partner[j] = -2;
        }
        if (gefunden) continue;
        // A simple field left in a version would stay a live field there even with its text
        // gone: without counterpart it is written as a complex field, like any other.
        if (wml::ist(o.huelle, "fldSimple")) {
            a.felder.push_back(feld_aus_huelle(ctx, o.huelle, o.anfang, o.ende));
            continue;
        }
        // An external link comes along only with its relationship carried into this package.
        if (wml::ist(o.huelle, "hyperlink")) {
            const std::string_view ns = o.huelle.attr("id", wml::R) ? wml::R : wml::R_STRICT;
            if (const auto rid = o.huelle.attr("id", ns)) {
                if (!hyperlink_map || !hyperlink_map->count(*rid)) continue;
                o.huelle.set_attr("id", hyperlink_map->at(*rid), ns);
            }
        }
        a.alt_bereiche.emplace_back(o.anfang, o.ende);
        o.lesart = Lesart::abgelehnt;
        o.leere_mitnehmen = false;
        a.behaelter.push_back(o);
    }

    for (Feldblock& b : extract_field_blocks(ctx, alt)) a.felder.push_back(std::move(b));
    std::vector<bool> alt_vergeben(a.felder.size(), false);
    a.durch_link.assign(a.felder.size(), false);
    for (std::size_t j = 0; j < neu_felder.size(); ++j) {
        const Feldblock& n = neu_felder[j];
        if (n.text.empty() || neu_feld_vergeben[j]) continue;
        const std::string art = art_von(n);
        for (std::size_t i = 0; i < a.felder.size() && a.partner[j] < 0; ++i) {
            const Feldblock& o = a.felder[i];
            if (alt_vergeben[i] || o.text.empty()) continue;
            const auto [von, bis] = im_neuen(lage, o.anfang, o.ende);
            if (!ueberlappen(von, bis, n.anfang, n.ende) || art_von(o) != art) continue;
            alt_vergeben[i] = true;
            a.partner[j] = static_cast<int>(i);
        }
        if (a.partner[j] < 0) a.neu_bereiche.emplace_back(n.anfang, n.ende);
    }
    for (std::size_t i = 0; i < a.felder.size(); ++i) {
        const Feldblock& o = a.felder[i];
        if (alt_vergeben[i] || o.text.empty()) continue;
        if (ist_linkfeld(o)) {
            const auto [von, bis] = im_neuen(lage, o.anfang, o.ende);
            for (std::size_t j = 0; j < neu_behaelter.size() && !alt_vergeben[i]; ++j)
                if (!neu_vergeben[j] && wml::ist(neu_behaelter[j].huelle, "hyperlink") &&
                    ueberlappen(von, bis, neu_behaelter[j].anfang, neu_behaelter[j].ende))
                    neu_vergeben[j] = alt_vergeben[i] = true;
            if (alt_vergeben[i]) {
                a.durch_link[i] = true;
                continue;
            }
        }
        a.alt_bereiche.emplace_back(o.anfang, o.ende);
    }
    for (std::size_t j = 0; j < neu_behaelter.size(); ++j) {
        Behaelterspanne& n = neu_behaelter[j];
        if (neu_vergeben[j] || n.ende <= n.anfang) continue;
        a.neu_bereiche.emplace_back(n.anfang, n.ende);
        n.leere_mitnehmen = false;
        if (wml::ist(n.huelle, "fldSimple")) {
            a.neue_felder.push_back(feld_aus_huelle(ctx, n.huelle, n.anfang, n.ende));
            n.ende = n.anfang;  // not laid as a hull
        }
    }
    return a;
}

// The segments with every unchanged character inside one of the listed ranges written as
// deleted and inserted. Such characters, with the changes between them up to the next shared
// character, become one deletion of their old wording followed by one insertion of their new
// one, so that each version's text of the place stands together.
std::vector<engine::Segment> teilung_aufheben(const std::vector<engine::Segment>& segmente, const Bereiche& alt_bereiche,
                                              const Bereiche& neu_bereiche) {
    struct Stueck {
        const engine::Segment* seg;
        std::size_t von = 0, bis = 0;  // the piece of seg->text
        bool erzwungen = false;        // unchanged text that no longer stays shared
    };
    const auto in = [](std::size_t x, const Bereiche& bereiche) {
        return std::any_of(bereiche.begin(), bereiche.end(), [x](const auto& b) { return b.first <= x && x < b.second; });
    };
    std::vector<Stueck> stuecke;
    std::size_t a = 0, n = 0;
    for (const engine::Segment& seg : segmente) {
        const std::size_t laenge = seg.text.size();
        if (laenge == 0) continue;
        if (seg.op != "equal") {
            stuecke.push_back({&seg, 0, laenge, false});
            if (alte_seite(seg.op)) a += laenge;
            if (neue_seite(seg.op)) n += laenge;
            continue;
        }
        for (std::size_t k = 0; k < laenge; ++k) {
            const bool e = in(a + k, alt_bereiche) || in(n + k, neu_bereiche);
            if (k == 0 || stuecke.back().erzwungen != e) stuecke.push_back({&seg, k, k, e});
            stuecke.back().bis = k + 1;
        }
        a += laenge;
        n += laenge;
    }
    const auto stueck_von = [](const Stueck& s) {
        engine::Segment aus = *s.seg;
        aus.text = s.seg->text.substr(s.von, s.bis - s.von);
        aus.runs.reset();
        aus.original = engine::_original_ausschnitt(*s.seg, s.von, s.bis);
        return aus;
    };
    std::vector<engine::Segment> aus;
    for (std::size_t i = 0; i < stuecke.size();) {
        if (!stuecke[i].erzwungen) {
            aus.push_back(stueck_von(stuecke[i++]));
            continue;
        }
        std::size_t letzter = i;
        for (std::size_t j = i; j < stuecke.size() && (stuecke[j].seg->op != "equal" || stuecke[j].erzwungen); ++j)
            if (stuecke[j].erzwungen) letzter = j;
        engine::Segment weg, neu;
        weg.op = "delete";
        neu.op = "insert";
        for (std::size_t k = i; k <= letzter; ++k) {
            const engine::Segment s = stueck_von(stuecke[k]);
            if (s.op == "equal" || alte_seite(s.op)) weg.text += s.op == "equal" ? s.text_alt() : s.text;
            if (s.op == "equal" || neue_seite(s.op)) neu.text += s.text;
        }
        aus.push_back(std::move(weg));
        aus.push_back(std::move(neu));
        i = letzter + 1;
    }
    return aus;
}

// The runs of a field moved into h, a new w:del or w:ins placed where it belongs, which gets its
// revision attributes; in a deletion, text and field code take their deleted forms as Word writes
// them.
xml::Node feldlaeufe_als_revision(Baukontext& ctx, const std::vector<xml::Node>& laeufe, const xml::Node& h) {
    const bool alt = wml::ist(h, "del");
    wattr(h, "id", ctx.ids.next());
    wattr(h, "author", ctx.autoren.fuer(alt ? "del" : "ins"));
    wattr(h, "date", ctx.datum);
    for (const xml::Node& r : laeufe) {
        if (alt) {
            for (const xml::Node& k : wml::kinder(r, "instrText")) k.rename("delInstrText");
            for (const xml::Node& k : wml::kinder(r, "t")) k.rename("delText");
        }
        r.move_into(h);
    }
    return h;
}

// Puts a field of one version back around its result, which the rebuilt paragraph shows as text
// of that version only: its head and its end as runs of the same revision (deleted field code
// for the old version), so that each version has the field and the other none.
void feld_einer_fassung_setzen(Baukontext& ctx, const xml::Node& p, const Feldblock& block, Lesart lesart) {
    const auto teile = kopf_und_schluss(block);
    if (!teile) return;
    const std::vector<xml::Node> laeufe = laeufe_der_spanne(ctx, p, block.anfang, block.ende, lesart);
    if (laeufe.empty()) return;
    const bool alt = lesart == Lesart::abgelehnt;
    const auto aussen = [&](xml::Node r) {
        for (xml::Node a = r.parent(); a && !(a == p) && ist_eins(a, {"ins", "del", "moveFrom", "moveTo"}); a = a.parent())
            r = a;
        return r;
    };
    const char* tag = alt ? "del" : "ins";
    const xml::Node kopf = feldlaeufe_als_revision(ctx, teile->first, neues_element_vor(aussen(laeufe.front()), tag));
    const xml::Node hinten = aussen(laeufe.back());
    const xml::Node schluss = feldlaeufe_als_revision(ctx, {teile->second}, neues_element_vor(hinten, tag));
    schluss.move_after(hinten);
    // Where the result stands in wrappers of the same revision between head and end, the whole
    // field becomes one revision, as Word writes it: readers then take it back or keep it whole.
    std::vector<xml::Node> dazwischen;
    for (xml::Node k = kopf.next_element(); k && !(k == schluss); k = k.next_element()) {
        if (!wml::ist(k, alt ? "del" : "ins")) return;
        dazwischen.push_back(k);
    }
    dazwischen.push_back(schluss);
    for (const xml::Node& h : dazwischen) {
        for (const xml::Node& r : h.children()) r.move_into(kopf);
        h.remove();
    }
}

// A field without a result put back at its character position in one reading: its runs as they
// are, or (tracked) inside one wrapper of the given revision ("insert" or "delete", deleted field
// code as Word writes it). Returns what a blank behind it goes after (its last run) or into (its
// wrapper).
std::pair<xml::Node, bool> feld_ohne_ergebnis_setzen(Baukontext& ctx, const xml::Node& p, const Feldblock& block,
                                                     std::string_view kind, Lesart lesart) {
    if (kind.empty() || ctx.flat) {
        an_zeichenstelle_einsetzen(ctx, p, block.anfang, block.laeufe.front(), lesart);
        for (std::size_t i = 1; i < block.laeufe.size(); ++i) block.laeufe[i].move_after(block.laeufe[i - 1]);
        return {block.laeufe.back(), false};
    }
    const xml::Node h = feldlaeufe_als_revision(ctx, block.laeufe, neues_element(p, kind == "delete" ? "del" : "ins"));
    an_zeichenstelle_einsetzen(ctx, p, block.anfang, h, lesart);
    return {h, true};
}

// The blank the compared text dropped beside a field without a result, behind the field: after
// its last run, or as the last run of its wrapper.
void leerzeichen_dahinter(Baukontext& ctx, const xml::Node& p, const Feldblock& block, const std::pair<xml::Node, bool>& ort) {
    const auto& [knoten, huelle] = ort;
    const bool alt = huelle && wml::ist(knoten, "del");
    xml::Node r = neues_element(huelle ? knoten : p, "r");
    if (const xml::Node rpr = wml::kind(block.laeufe.back(), "rPr")) ctx.behalten(rpr.copy_for(r)).move_into(r);
    xml::Node t = neues_element(r, alt ? "delText" : "t");
    t.set_text(" ");
    bewahren(t);
    if (!huelle) r.move_after(knoten);
}

// Fields without a result show no character, so the rebuilt text holds no place for them: each
// comes back at its position, unmarked where the other version has a field of the same kind (or
// is not known), else as a revision of its own version. neu are the revised paragraph's field blocks,
// geloescht those of a paragraph only the old version has.
void felder_ohne_ergebnis_setzen(Baukontext& ctx, const xml::Node& p, const engine::DiffParagraph& para,
                                 const InjectOptions& options, const std::vector<Feldblock>& neu,
                                 const Altseite& altseite, const std::vector<Feldblock>& geloescht) {
    const bool verfolgt = !ctx.flat && !options.invert_revisions;
    std::vector<const Feldblock*> alte;
    for (const Feldblock& b : altseite.felder)
        if (b.text.empty() && !b.laeufe.empty()) alte.push_back(&b);
    std::vector<bool> alt_vergeben(alte.size(), false);
    const bool ohne_altes = para.break_op == "insert" && std::none_of(para.segments.begin(), para.segments.end(), [](const auto& s) {
                                return !s.text.empty() && (s.op == "equal" || alte_seite(s.op));
                            });
    // Placed first, the blanks beside them after: a blank placed earlier would shift the places.
    std::vector<std::pair<const Feldblock*, std::pair<xml::Node, bool>>> gesetzt;
    const auto setzen = [&](const Feldblock& b, std::string_view kind, Lesart lesart) {
        if (!b.laeufe.empty()) gesetzt.emplace_back(&b, feld_ohne_ergebnis_setzen(ctx, p, b, kind, lesart));
    };
    std::vector<std::pair<const Feldblock*, std::string_view>> neue_felder;
    for (const Feldblock& b : neu) {
        if (!b.text.empty()) continue;
        std::string_view kind = ohne_altes ? "insert" : "";
        if (altseite.gelesen) {
            kind = "insert";
            const std::string art = feldart(text::from_utf8(feldanweisung(b)));
            for (std::size_t i = 0; i < alte.size() && !kind.empty(); ++i)
                if (!alt_vergeben[i] && feldart(text::from_utf8(feldanweisung(*alte[i]))) == art)
                    alt_vergeben[i] = true, kind = "";
        }
        neue_felder.emplace_back(&b, verfolgt ? kind : "");
    }
    // From the last to the first: one placed where another already stands goes in front of it.
    for (auto it = neue_felder.rbegin(); it != neue_felder.rend(); ++it) setzen(*it->first, it->second, Lesart::angenommen);
    if (verfolgt) {
        for (std::size_t i = alte.size(); i-- > 0;)
            if (!alt_vergeben[i]) setzen(*alte[i], "delete", Lesart::abgelehnt);
        for (auto it = geloescht.rbegin(); it != geloescht.rend(); ++it)
            if (it->text.empty()) setzen(*it, "delete", Lesart::abgelehnt);
    }
    for (const auto& [b, ort] : gesetzt)
        if (b->zwischen_leerzeichen) leerzeichen_dahinter(ctx, p, *b, ort);
}

// --- blanks as the versions had them ---
//
// The comparison reads a paragraph with every run of blanks as one blank and none at its ends, and
// the rebuilt runs hold that text. Once the paragraph stands, each version's characters get back
// the blanks (and no-break spaces) their runs had: the revised version's in the text that stays or
// comes in, the original's in the text that goes. Unchanged text takes the revised version's.

// One character of the rebuilt paragraph: its w:t or w:delText and the index there (a tab or a
// break stands for itself, index npos), and whose it is: both versions', the revised one's only
// (in w:ins, w:moveTo) or the original's only (in w:del, w:moveFrom).
struct Zeichenort {
    xml::Node element;
    std::size_t index = std::u32string::npos;
    char seite = 'g';
};

// The text of a paragraph as its runs hold it, collected as the comparison collects it before it
// folds the blanks.
void rohtext_sammeln(const xml::Node& n, std::string& aus, bool& revisionen) {
    for (xml::Node c = n.first_child(); c; c = c.next()) {
        if (!c.is_element() || wml::ist(c, "p") || ist_fallback(c)) continue;
        if (wml::ist(c, "t")) {
            aus += reading::docx::lauftext(c);
        } else if (wml::ist(c, "tab")) {
            if (!wml::attr(c, "val")) aus += '\t';
        } else if (wml::ist(c, "br") || wml::ist(c, "cr")) {
            const auto typ = wml::attr(c, "type");
            if (!typ || *typ == "textWrapping") aus += '\v';
        } else if (!ist_eins(c, {"delText", "instrText", "delInstrText"})) {
            if (ist_eins(c, {"ins", "del", "moveFrom", "moveTo"})) revisionen = true;
            rohtext_sammeln(c, aus, revisionen);
        }
    }
}

// The text as UTF-8; revisionen tells whether p holds revision wrappers.
std::string rohtext8(const xml::Node& p, bool* revisionen = nullptr) {
    std::string aus;
    bool gefunden = false;
    rohtext_sammeln(p, aus, gefunden);
    if (revisionen) *revisionen = gefunden;
    return aus;
}

std::u32string rohtext(const xml::Node& p) { return text::from_utf8(rohtext8(p)); }

// In the flat template, whose version a run shows by its decoration: 'a' for the original's text
// (struck), 'n' for the revised version's (underlined), 0 for text of both.
char flache_seite(const xml::Node& lauf) {
    const xml::Node rpr = wml::kind(lauf, "rPr");
    std::string farbe = wml::kindwert(rpr, "color").value_or("");
    std::transform(farbe.begin(), farbe.end(), farbe.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const std::string strich = wml::kindwert(rpr, "u").value_or("");
    if ((farbe == "C00000" && wml::kind(rpr, "strike")) || (farbe == "1E7A3C" && wml::kind(rpr, "dstrike"))) return 'a';
    if ((farbe == "0050B3" && strich == "single") || (farbe == "1E7A3C" && strich == "double")) return 'n';
    return 0;
}

// The characters of the rebuilt paragraph in order; false when a text element holds blanks at an
// end that readers drop (its characters could not be told apart). In the flat template (flach)
// the runs' decoration tells the versions apart.
bool zeichenorte_sammeln(const xml::Node& n, char seite, std::vector<Zeichenort>& aus, bool flach = false) {
    for (xml::Node c = n.first_child(); c; c = c.next()) {
        if (!c.is_element() || wml::ist(c, "p") || ist_fallback(c)) continue;
        if (ist_eins(c, {"t", "delText"})) {
            const std::size_t n_zeichen = text::from_utf8(reading::docx::lauftext(c)).size();
            if (n_zeichen != text::from_utf8(c.text()).size()) return false;
            for (std::size_t i = 0; i < n_zeichen; ++i) aus.push_back({c, i, wml::ist(c, "delText") ? 'a' : seite});
        } else if (wml::ist(c, "tab")) {
            if (!wml::attr(c, "val")) aus.push_back({c, std::u32string::npos, seite});
        } else if (wml::ist(c, "br") || wml::ist(c, "cr")) {
            const auto typ = wml::attr(c, "type");
            if (!typ || *typ == "textWrapping") aus.push_back({c, std::u32string::npos, seite});
        } else if (!ist_eins(c, {"instrText", "delInstrText"})) {
            char innen = ist_eins(c, {"ins", "moveTo"}) ? 'n' : ist_eins(c, {"del", "moveFrom"}) ? 'a' : seite;
            if (flach && wml::ist(c, "r")) {
                if (const char eigen = flache_seite(c)) innen = eigen;
            }
            if (!zeichenorte_sammeln(c, innen, aus, flach)) return false;
        }
    }
    return true;
}

// What one character gets back: blanks in front of it, itself as the runs had it (a no-break
// space where the comparison read a blank), blanks behind it.
struct Rueckgabe {
    std::u32string vor, nach;
    std::optional<char32_t> ersatz;
    bool operator==(const Rueckgabe&) const = default;
};

char32_t zeichen_von(const Zeichenort& o) {
    if (o.index != std::u32string::npos) return text::from_utf8(o.element.text())[o.index];
    return wml::ist(o.element, "tab") ? U'\t' : U'\v';
}

// For one version's characters (sicht, in order) and the text its runs held (roh): per character
// what it gets back. None when the characters are not roh read as the comparison reads it.
std::optional<std::vector<Rueckgabe>> rueckgaben(const std::vector<Zeichenort>& sicht, std::u32string_view roh) {
    std::u32string gelesen;
    for (const Zeichenort& o : sicht) gelesen += zeichen_von(o);
    // The rebuilt text must hold no blanks the comparison would fold, and fold roh to itself.
    const std::vector<std::size_t> eigene = leerraum_stellen(gelesen);
    if (eigene.back() != gelesen.size()) return std::nullopt;
    const std::vector<std::size_t> stellen = leerraum_stellen(roh);
    std::vector<std::size_t> behalten;  // the index in roh of each character the comparison reads
    for (std::size_t i = 0; i < roh.size(); ++i)
        if (stellen[i + 1] > stellen[i]) behalten.push_back(i);
    if (behalten.size() != gelesen.size() || behalten.empty()) return std::nullopt;
    std::vector<Rueckgabe> aus(gelesen.size());
    const auto text_zeichen = [&](std::size_t k) { return sicht[k].index != std::u32string::npos; };
    for (std::size_t k = 0; k < behalten.size(); ++k) {
        const char32_t c = roh[behalten[k]];
        if ((c == U'\u00A0' ? U' ' : c) != gelesen[k]) return std::nullopt;
        if (c != gelesen[k]) aus[k].ersatz = c;
        const std::size_t von = behalten[k] + 1, bis = k + 1 < behalten.size() ? behalten[k + 1] : roh.size();
        const std::u32string luecke(roh.substr(von, bis - von));
        if (luecke.empty()) continue;
        // A gap goes with the character before it, behind a tab or a break with the one after it.
        if (text_zeichen(k))
            aus[k].nach += luecke;
        else if (k + 1 < behalten.size() && text_zeichen(k + 1))
            aus[k + 1].vor = luecke + aus[k + 1].vor;
    }
    if (const std::u32string vorn(roh.substr(0, behalten.front())); !vorn.empty() && text_zeichen(0))
        aus[0].vor = vorn + aus[0].vor;
    return aus;
}

// Gives the rebuilt paragraph p the blanks of its versions: neu_roh the text the revised version's
// runs held, alt_roh the original's (either may be missing). Characters only one version has take
// that version's; unchanged ones the revised version's, or the original's when there is no
// revised text. A version whose text does not fold to the rebuilt one is left as it is. In the
// flat template (flach) the runs' decoration tells the versions apart.
void leerraum_zurueckgeben(const xml::Node& p, const std::optional<std::u32string>& neu_roh,
                           const std::optional<std::u32string>& alt_roh, bool flach) {
    std::vector<Zeichenort> orte;
    if (!zeichenorte_sammeln(p, 'g', orte, flach)) return;
    std::vector<std::size_t> neu_sicht, alt_sicht;  // indices into orte
    for (std::size_t i = 0; i < orte.size(); ++i) {
        if (orte[i].seite != 'a') neu_sicht.push_back(i);
        if (orte[i].seite != 'n') alt_sicht.push_back(i);
    }
    std::vector<std::optional<Rueckgabe>> gewaehlt(orte.size());
    const auto versuchen = [&](const std::vector<std::size_t>& sicht, const std::optional<std::u32string>& roh,
                               bool gemeinsame) {
        if (!roh || sicht.empty()) return false;
        std::vector<Zeichenort> zeichen;
        for (std::size_t i : sicht) zeichen.push_back(orte[i]);
        const auto r = rueckgaben(zeichen, *roh);
        if (!r) return false;
        for (std::size_t k = 0; k < sicht.size(); ++k)
            if (orte[sicht[k]].seite != 'g' || gemeinsame) gewaehlt[sicht[k]] = (*r)[k];
        return true;
    };
    const bool neu_da = versuchen(neu_sicht, neu_roh, true);
    versuchen(alt_sicht, alt_roh, !neu_da && !neu_roh);
    std::map<xmlNode*, std::vector<std::size_t>> je_element;
    for (std::size_t i = 0; i < orte.size(); ++i)
        if (gewaehlt[i] && !(*gewaehlt[i] == Rueckgabe{}) && orte[i].index != std::u32string::npos)
            je_element[orte[i].element.raw()].push_back(i);
    for (const auto& eintrag : je_element) {
        const std::vector<std::size_t>& liste = eintrag.second;
        xml::Node element = orte[liste.front()].element;
        const std::u32string alt = text::from_utf8(element.text());
        std::vector<const Rueckgabe*> bei(alt.size(), nullptr);
        for (std::size_t i : liste) bei[orte[i].index] = &*gewaehlt[i];
        std::u32string neu;
        for (std::size_t j = 0; j < alt.size(); ++j) {
            if (!bei[j]) {
                neu += alt[j];
                continue;
            }
            neu += bei[j]->vor;
            neu += bei[j]->ersatz.value_or(alt[j]);
            neu += bei[j]->nach;
        }
        element.set_text(text::to_utf8(neu));
        bewahren(element);
    }
}

// The indices of the characters of t that the comparison reads (see leerraum_stellen).
std::vector<std::size_t> gelesene_zeichen(std::u32string_view t) {
    const std::vector<std::size_t> stellen = leerraum_stellen(t);
    std::vector<std::size_t> aus;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (stellen[i + 1] > stellen[i]) aus.push_back(i);
    return aus;
}

}  // namespace

void leerraum_des_originals_zeigen(Baukontext& ctx, const xml::Node& p, const xml::Node& alt) {
    if (ctx.flat) return;
    // A paragraph without revisions whose runs hold the original's text as it is: nothing to do.
    bool revisionen = false;
    const std::string alt8 = rohtext8(alt);
    if (rohtext8(p, &revisionen) == alt8 && !revisionen) return;
    std::vector<Zeichenort> orte;
    if (!zeichenorte_sammeln(p, 'g', orte)) return;
    std::vector<std::size_t> sicht;  // indices into orte of the characters the original's reading shows
    std::u32string gelesen;
    xml::Node zuletzt;  // the text element read last, and its text
    std::u32string zuletzt_text;
    for (std::size_t i = 0; i < orte.size(); ++i) {
        if (orte[i].seite == 'n') continue;
        sicht.push_back(i);
        if (orte[i].index == std::u32string::npos) {
            gelesen += zeichen_von(orte[i]);
            continue;
        }
        if (!(orte[i].element == zuletzt)) {
            zuletzt = orte[i].element;
            zuletzt_text = text::from_utf8(zuletzt.text());
        }
        gelesen += zuletzt_text[orte[i].index];
    }
    const std::u32string roh = text::from_utf8(alt8);
    if (gelesen == roh) return;
    const std::vector<std::size_t> ig = gelesene_zeichen(gelesen), ir = gelesene_zeichen(roh);
    if (ig.empty() || ig.size() != ir.size()) return;
    const auto gefaltet = [](char32_t c) { return c == U'\u00A0' ? U' ' : c; };
    for (std::size_t k = 0; k < ig.size(); ++k)
        if (gefaltet(gelesen[ig[k]]) != gefaltet(roh[ir[k]])) return;
    // The text in units: the blanks before the first character read, then each character read
    // with the blanks after it. Units that differ differ in blanks alone; the last goes first, so
    // that splitting a run leaves the places of the characters before it as they were.
    for (std::size_t k = ig.size() + 1; k-- > 0;) {
        const std::size_t g0 = k == 0 ? 0 : ig[k - 1], g1 = k < ig.size() ? ig[k] : gelesen.size();
        const std::size_t r0 = k == 0 ? 0 : ir[k - 1], r1 = k < ir.size() ? ir[k] : roh.size();
        const std::u32string_view g(std::u32string_view(gelesen).substr(g0, g1 - g0));
        const std::u32string_view r(std::u32string_view(roh).substr(r0, r1 - r0));
        if (g == r) continue;
        std::size_t vorn = 0, hinten = 0;
        while (vorn < g.size() && vorn < r.size() && g[vorn] == r[vorn]) ++vorn;
        while (hinten < g.size() - vorn && hinten < r.size() - vorn && g[g.size() - 1 - hinten] == r[r.size() - 1 - hinten])
            ++hinten;
        const std::size_t s = g0 + vorn, e = g1 - hinten;  // what the redline shows there, [s, e)
        const std::u32string original(r.substr(vorn, r.size() - vorn - hinten));
        // A deletion of the original's blanks beside run lauf (before it or after it).
        const auto loeschung = [&](const xml::Node& lauf, bool davor) {
            if (original.empty()) return;
            xml::Node d = make_run(ctx, lauf.parent(), original, wml::kind(lauf, "rPr"), true);
            if (davor) d.move_before(lauf);
            else d.move_after(lauf);
            wrap(ctx, "del", d);
        };
        if (s < e) {
            // Blanks only the redline shows there: all in one text element, of one side.
            const Zeichenort& erstes = orte[sicht[s]];
            bool eines = erstes.index != std::u32string::npos && erstes.seite != 'n';
            for (std::size_t j = s; j < e && eines; ++j) {
                const Zeichenort& o = orte[sicht[j]];
                eines = o.element == erstes.element && o.index == erstes.index + (j - s) && o.seite == erstes.seite;
            }
            if (!eines) continue;
            if (erstes.seite == 'a') {
                xml::Node element = erstes.element;
                std::u32string t = text::from_utf8(element.text());
                t.replace(erstes.index, e - s, original);
                element.set_text(text::to_utf8(t));
                bewahren(element);
                continue;
            }
            lauf_ab(ctx, erstes.element, erstes.index + (e - s));
            const xml::Node mitte = lauf_ab(ctx, erstes.element, erstes.index);
            if (!mitte) continue;
            const xml::Node huelle = wrap(ctx, "ins", mitte);
            loeschung(huelle, true);
            continue;
        }
        // Blanks only the original has: into the deleted text beside them, else a deletion of
        // their own before the character after them (or after the one before them).
        const bool nach_vorn = s < sicht.size();
        const Zeichenort& nachbar = orte[sicht[nach_vorn ? s : s - 1]];
        if (nachbar.seite == 'a' && nachbar.index != std::u32string::npos) {
            xml::Node element = nachbar.element;
            std::u32string t = text::from_utf8(element.text());
            t.insert(nach_vorn ? nachbar.index : nachbar.index + 1, original);
            element.set_text(text::to_utf8(t));
            bewahren(element);
            continue;
        }
        if (nachbar.seite != 'g') continue;
        if (nach_vorn) {
            if (const xml::Node lauf = lauf_ab(ctx, nachbar.element, nachbar.index)) loeschung(lauf, true);
            continue;
        }
        xml::Node lauf;
        if (nachbar.index != std::u32string::npos) {
            lauf = lauf_ab(ctx, nachbar.element, nachbar.index + 1);
        } else {
            xml::Node folgend = nachbar.element.next_element();
            if (folgend) lauf = lauf_ab(ctx, folgend, std::u32string::npos);
        }
        if (lauf)
            loeschung(lauf, true);
        else if (const xml::Node eigener = nachbar.element.parent(); eigener && wml::ist(eigener, "r"))
            loeschung(eigener, false);
    }
}

void inject_paragraph(Baukontext& ctx, const xml::Node& p, const engine::DiffParagraph& para,
                      const InjectOptions& options) {
    std::vector<Feldblock> bloecke;
    if (options.preserve_fields) bloecke = extract_field_blocks(ctx, p);
    // A paragraph that exists only in the old version keeps its fields as deleted field code.
    std::vector<Feldblock> geloeschte_felder;
    if (!options.preserve_fields && !ctx.flat && !options.invert_revisions) geloeschte_felder = extract_field_blocks(ctx, p);

    // The text the paragraph's own runs hold, with their blanks: the revised version's, or for a
    // paragraph only the original has, the original's.
    const bool leerraum = !options.invert_revisions;
    std::optional<std::u32string> eigen_roh, alt_roh;
    if (leerraum) {
        eigen_roh = rohtext(p);
        if (options.alt_wortlaut && paragraph_text(options.alt_wortlaut) == para.plain_old())
            alt_roh = rohtext(options.alt_wortlaut);
    }
    Zeichenformate neu_karte = char_format_map(ctx, p);
    xml::Node neu_ersatz = first_rpr(ctx, p);
    const Zeichenformate& alt_karte = options.old_charmap_override ? *options.old_charmap_override : neu_karte;
    xml::Node alt_ersatz = options.old_charmap_override && !options.old_charmap_override->empty()
                               ? options.old_charmap_override->front().second
                               : neu_ersatz;

    std::vector<xml::Node> lesezeichen_enden = collect_bookmark_ends(p);
    auto [kommentar_enden, kommentar_laeufe] = collect_comment_ends(p);
    std::vector<Stellenknoten> marken = notenmarken_sichern(ctx, p);
    std::vector<Behaelterspanne> behaelter;
    try {
        behaelter = behaelter_sichern(ctx, p);
    } catch (const std::exception&) {
        stille_ausnahme("native_docx._inject_paragraph:behaelter_sichern");
        behaelter.clear();
    }
    std::vector<Stellenknoten> formeln;
    try {
        formeln = formeln_sichern(ctx, p);
    } catch (const std::exception&) {
        stille_ausnahme("native_docx._inject_paragraph:formeln_sichern");
        formeln.clear();
    }
    // A simple field of such a paragraph would stay a live field after accepting: it goes the
    // same way as the complex ones.
    if (!options.preserve_fields && !ctx.flat && !options.invert_revisions)
        for (Behaelterspanne& b : behaelter)
            if (wml::ist(b.huelle, "fldSimple") && b.ende > b.anfang) {
                geloeschte_felder.push_back(feld_aus_huelle(ctx, b.huelle, b.anfang, b.ende));
                b.ende = b.anfang;  // not laid as a hull
            }
    // The old counterpart's containers and fields, when its text is the old text of the result.
    Altseite altseite;
    std::vector<engine::Segment> segmente = para.segments;
    if (!ctx.flat && !options.invert_revisions && options.preserve_fields && options.alt_absatz &&
        paragraph_text(options.alt_absatz) == para.plain_old()) {
        try {
            altseite = altseite_lesen(ctx, options.alt_absatz, para.segments, behaelter, bloecke, options.hyperlink_map);
            if (!altseite.alt_bereiche.empty() || !altseite.neu_bereiche.empty())
                segmente = teilung_aufheben(para.segments, altseite.alt_bereiche, altseite.neu_bereiche);
        } catch (const std::exception&) {
            stille_ausnahme("native_docx._inject_paragraph:altseite");
            altseite = {};
            segmente = para.segments;
            for (Behaelterspanne& b : behaelter) b.leere_mitnehmen = true;
        }
    }
    clear_runs(p);

    const bool invert = options.invert_revisions;
    auto alte_betonung = [&](const xml::Node& rpr, std::u32string_view stueck) {
        if (!options.neutralize_deleted_bold) return rpr;
        std::optional<Betonung> gewollt;
        if (options.neutralize_resolver) gewollt = options.neutralize_resolver(stueck);
        if (gewollt) return apply_explicit_props(ctx, rpr, *gewollt, options.ziel_eff, p);
        return force_plain_rpr(ctx, rpr, options.ziel_eff, p);
    };
    // The saved marks count the characters of the paragraph as it stood: the revised text, or the
    // old one where the paragraph is the original's (a paragraph only the original has, or a
    // package of the original's). The flat template writes the other version's text as ordinary
    // coloured runs, which the marks must not count; the tracked build's wrappers tell them apart.
    const bool eigen_alt = !options.preserve_fields != invert;
    std::vector<xml::Node> fremde_laeufe;
    auto fremd = [&](bool alt_seite, const xml::Node& r) {
        if (ctx.flat && alt_seite != eigen_alt) fremde_laeufe.push_back(r);
    };
    std::size_t neu_pos = 0, alt_pos = 0;
    std::vector<xml::Node> gleiche;
    for (const engine::Segment& seg : segmente) {
        if (seg.text.empty()) continue;
        const std::size_t n = seg.text.size();
        if (seg.op == "equal") {
            for (const auto& [stueck, rpr] : stuecke(neu_karte, neu_ersatz, neu_pos, seg.text))
                gleiche.push_back(make_run(ctx, p, stueck, rpr, false));
            neu_pos += n;
            alt_pos += n;
        } else if (seg.op == "insert") {
            for (const auto& [stueck, rpr] : stuecke(neu_karte, neu_ersatz, neu_pos, seg.text))
                fremd(false, aenderung_schreiben(ctx, p, stueck, rpr, vertauscht("insert", invert)));
            neu_pos += n;
        } else if (seg.op == "delete") {
            for (const auto& [stueck, rpr] : stuecke(alt_karte, alt_ersatz, alt_pos, seg.text))
                fremd(true, aenderung_schreiben(ctx, p, stueck, alte_betonung(rpr, stueck), vertauscht("delete", invert)));
            alt_pos += n;
        } else if (seg.op == "move_from") {
            xml::Node rpr = alte_betonung(eigenschaften_bei(alt_karte, alt_ersatz, alt_pos), seg.text);
            fremd(true, verschiebung_schreiben(ctx, p, seg.text, rpr, vertauscht("move_from", invert), seg.move_id));
            alt_pos += n;
        } else if (seg.op == "move_to") {
            fremd(false, verschiebung_schreiben(ctx, p, seg.text, eigenschaften_bei(neu_karte, neu_ersatz, neu_pos),
                                                vertauscht("move_to", invert), seg.move_id));
            neu_pos += n;
        }
    }
    if (!ctx.flat && (para.break_op == "insert" || para.break_op == "delete"))
        mark_paragraph_mark(ctx, p, vertauscht(para.break_op, invert));

    std::vector<Rueckkehr> rueckkehr;
    if (!bloecke.empty()) {
        std::vector<bool> nur_neu(bloecke.size(), false);
        for (std::size_t j = 0; j < altseite.partner.size(); ++j) nur_neu[j] = altseite.partner[j] < 0;
        rueckkehr = reattach_field_blocks(ctx, p, bloecke, gleiche, nur_neu);
    }

    for (const xml::Node& e : lesezeichen_enden) e.move_into(p);
    for (const xml::Node& e : kommentar_enden) e.move_into(p);
    for (const xml::Node& r : kommentar_laeufe) {
        text_entfernen(r);
        r.move_into(p);
    }
    notenmarken_setzen(ctx, p, marken, fremde_laeufe);

    behaelter.insert(behaelter.end(), altseite.behaelter.begin(), altseite.behaelter.end());
    if (!formeln.empty() || !behaelter.empty()) {
        std::string_view kind;
        if (!options.preserve_fields) {
            kind = "delete";
        } else if (para.break_op == "insert") {
            bool altes = std::any_of(para.segments.begin(), para.segments.end(), [](const engine::Segment& s) {
                return !s.text.empty() && (s.op == "equal" || s.op == "delete" || s.op == "move_from");
            });
            if (!altes) kind = "insert";
        }
        kind = vertauscht(kind, invert);
        try {
            formeln_setzen(ctx, p, formeln, kind);
            behaelter_setzen(ctx, p, behaelter, kind == "delete");
        } catch (const std::exception&) {
            stille_ausnahme("native_docx._inject_paragraph:behaelter_setzen");
        }
    }

    // The old version's fields that do not stay live in unchanged text come back as deletions.
    std::vector<bool> lebendig(altseite.felder.size(), false);
    for (std::size_t j = 0; j < altseite.partner.size() && j < rueckkehr.size(); ++j)
        if (altseite.partner[j] >= 0 && rueckkehr[j] == Rueckkehr::unveraendert)
            lebendig[static_cast<std::size_t>(altseite.partner[j])] = true;
    try {
        for (std::size_t i = 0; i < altseite.felder.size(); ++i)
            if (!lebendig[i] && !altseite.durch_link[i] && !altseite.felder[i].text.empty())
                feld_einer_fassung_setzen(ctx, p, altseite.felder[i], Lesart::abgelehnt);
        for (const Feldblock& b : altseite.neue_felder) feld_einer_fassung_setzen(ctx, p, b, Lesart::angenommen);
        for (const Feldblock& b : geloeschte_felder)
            if (!b.text.empty()) feld_einer_fassung_setzen(ctx, p, b, Lesart::abgelehnt);
    } catch (const std::exception&) {
        stille_ausnahme("native_docx._inject_paragraph:altseite_felder");
    }
    try {
        felder_ohne_ergebnis_setzen(ctx, p, para, options, bloecke, altseite, geloeschte_felder);
    } catch (const std::exception&) {
        stille_ausnahme("native_docx._inject_paragraph:felder_ohne_ergebnis");
    }
    if (leerraum) {
        try {
            if (options.preserve_fields)
                leerraum_zurueckgeben(p, eigen_roh, alt_roh, ctx.flat);
            else
                leerraum_zurueckgeben(p, std::nullopt, eigen_roh, ctx.flat);
        } catch (const std::exception&) {
            stille_ausnahme("native_docx._inject_paragraph:leerraum");
        }
    }
}

bool traegt_inhalte(const xml::Node& p) {
    return !wml::suche(p, [](const xml::Node& n) {
                return ist_eins(n, {"hyperlink", "sdt", "fldSimple", "smartTag", "fldChar"});
            }).empty();
}

bool inhalte_weichen_ab(Baukontext& ctx, const xml::Node& alt, const xml::Node& neu) {
    if (!traegt_inhalte(alt) && !traegt_inhalte(neu)) return false;
    using Eintrag = std::tuple<std::string, std::size_t, std::size_t>;
    const auto inhalte = [&](const xml::Node& p) {
        std::vector<Eintrag> aus;
        for (const Behaelterspanne& b : behaelter_sichern(ctx, p))
            if (b.ende > b.anfang) aus.emplace_back(behaelterschluessel(b.huelle), b.anfang, b.ende);
        for (const Feldblock& f : extract_field_blocks(ctx, p))
            if (!f.text.empty()) {
                const std::string art = feldart(text::from_utf8(feldanweisung(f)));
                aus.emplace_back(art == "HYPERLINK" ? std::string("hyperlink") : "feld " + art, f.anfang, f.ende);
            } else {
                aus.emplace_back("feld ohne Ergebnis " + feldart(text::from_utf8(feldanweisung(f))), f.anfang, f.ende);
            }
        std::sort(aus.begin(), aus.end());
        return aus;
    };
    return inhalte(alt) != inhalte(neu);
}

void mark_paragraph_mark(Baukontext& ctx, const xml::Node& p, std::string_view op) {
    xml::Node ppr = wml::kind(p, "pPr");
    if (!ppr) {
        ppr = neues_element(p, "pPr");
        if (xml::Node erstes = p.first_child(); erstes && !(erstes == ppr)) ppr.move_before(erstes);
    }
    xml::Node rpr = wml::kind(ppr, "rPr");
    if (!rpr) {
        rpr = neues_element(ppr, "rPr");
        for (const xml::Node& k : ppr.children())
            if (ist_eins(k, {"sectPr", "pPrChange"})) {
                rpr.move_before(k);
                break;
            }
    }
    kinder_entfernen(rpr, {"ins", "del", "moveFrom", "moveTo"});
    std::string_view tag = op == "delete" ? "del" : op == "move_to" ? "moveTo" : op == "move_from" ? "moveFrom" : "ins";
    xml::Node marke = neues_element(rpr, tag);
    if (xml::Node erstes = rpr.first_child(); erstes && !(erstes == marke)) marke.move_before(erstes);
    wattr(marke, "id", ctx.ids.next());
    wattr(marke, "author", ctx.autoren.fuer(tag));
    wattr(marke, "date", ctx.datum);
}

void vereinheitliche_verschiebungsmarken(const xml::Node& root) {
    for (const xml::Node& p : wml::alle(root, "p")) {
        xml::Node ppr = wml::kind(p, "pPr");
        xml::Node rpr = ppr ? wml::kind(ppr, "rPr") : xml::Node();
        if (!rpr) continue;
        xml::Node del = wml::kind(rpr, "del"), ins = wml::kind(rpr, "ins");
        if (!del && !ins) continue;
        std::size_t von = wml::kinder(p, "moveFrom").size(), nach = wml::kinder(p, "moveTo").size();
        std::size_t d = wml::kinder(p, "del").size(), i = wml::kinder(p, "ins").size();
        if (del && von > 0 && nach == 0 && d == 0 && i == 0) del.rename("moveFrom");
        if (ins && nach > 0 && von == 0 && d == 0 && i == 0) ins.rename("moveTo");
    }
}

void clean_deleted_ppr(const xml::Node& ppr, bool suppress_numbering, const std::map<std::string, std::string>* numid_map) {
    if (!ppr) return;
    bool nummer_bleibt = false;
    if (numid_map) {
        xml::Node numpr = wml::kind(ppr, "numPr");
        xml::Node numid = numpr ? wml::kind(numpr, "numId") : xml::Node();
        std::optional<std::string> wert = numid ? wml::attr(numid, "val") : std::nullopt;
        if (!numpr) {
            nummer_bleibt = true;
        } else if (wert && numid_map->count(*wert)) {
            wattr(numid, "val", numid_map->at(*wert));
            nummer_bleibt = true;
        } else if (wert == "0") {
            nummer_bleibt = true;
        }
        if (nummer_bleibt) suppress_numbering = false;
    }
    kinder_entfernen(ppr, {"sectPr", "pPrChange"});
    if (!nummer_bleibt) kinder_entfernen(ppr, {"numPr"});
    if (suppress_numbering) {
        xml::Node numpr = neues_element(ppr, "numPr");
        wattr(neues_element(numpr, "numId"), "val", "0");
        xml::Node nach;
        for (const xml::Node& k : ppr.children())
            if (ist_eins(k, {"pStyle", "keepNext", "keepLines", "pageBreakBefore", "framePr", "widowControl"})) nach = k;
        if (nach) numpr.move_after(nach);
        else if (xml::Node erstes = ppr.first_child(); erstes && !(erstes == numpr)) numpr.move_before(erstes);
    }
    if (xml::Node rpr = wml::kind(ppr, "rPr")) kinder_entfernen(rpr, {"ins", "del"});
}

void feldbefunde_eintragen(engine::CompareResult& result, std::size_t anzahl, std::string_view lang) {
    try {
        if (anzahl == 0) return;
        const auto& tabelle = anzahl == 1 ? FELD_HINWEIS_EINS : FELDER_HINWEIS;
        auto it = tabelle.find(lang);
        const std::string_view vorlage = it != tabelle.end() ? it->second : tabelle.at("en");
        const std::size_t stelle = vorlage.find("%d");
        const std::string satz = std::string(vorlage.substr(0, stelle)) + std::to_string(anzahl) +
                                 std::string(vorlage.substr(stelle + 2));
        if (std::find(result.warnings.begin(), result.warnings.end(), satz) == result.warnings.end()) {
            std::vector<std::string> warnungen = result.warnings;
            warnungen.push_back(satz);
            result.warnings = std::move(warnungen);
        }
    } catch (const std::exception&) {
        stille_ausnahme("native_docx._feldbefunde_eintragen");
    }
}

}  // namespace quarvel::native
