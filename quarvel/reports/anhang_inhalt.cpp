/*
 * Turns a comparison result into the appendix of a report: a flat, ordered list of typed blocks
 * (headings, label and value lines, counters, tables) for either the PDF or the Word presentation.
 * One pass appends the blocks in reading order, and the presentation decides which of them appear,
 * how long texts may get and whether spacing blocks are written. Each change record becomes a
 * table row whose old and new text is cut into marked and unmarked sections, from the record's own
 * kern text where that can be located, else from a direct comparison of both texts. The rows point
 * back into the comparison result, so that result must outlive the blocks and its change list must
 * stay unmodified.
 */
#include "quarvel/reports/anhang_inhalt.hpp"

#include <algorithm>
#include <charconv>
#include <map>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/version.hpp"
#include "quarvel/reports/word_lauf.hpp"

namespace quarvel::reports {

namespace {

using namespace anhang;
using engine::Abschnitte;
using engine::ChangeRecord;
using engine::CompareResult;

using Rueckfall = std::map<std::string, std::string, std::less<>>;

// Built-in wording for a key that the translation table does not know. Each table read through
// rueckfalltext needs an "en" entry, because a language missing from it falls back to that entry
// with at(), which throws when it is absent. The transparent comparator of Rueckfall allows lookup
// by string_view without building a string.
const Rueckfall ART_OBJEKT_GEAENDERT = {
    {"de", "Objekt geändert (Bild, Zeichnung, Diagramm)"},
    {"en", "Object changed (picture, drawing, chart)"},
    {"fr", "Objet modifié (image, dessin, graphique)"},
    {"it", "Oggetto modificato (immagine, disegno, grafico)"},
    {"es", "Objeto modificado (imagen, dibujo, gráfico)"},
    {"pt", "Objeto alterado (imagem, desenho, gráfico)"},
    {"nl", "Object gewijzigd (afbeelding, tekening, grafiek)"},
    {"pl", "Obiekt zmieniony (obraz, rysunek, wykres)"},
    {"tr", "Nesne değiştirildi (resim, çizim, grafik)"},
    {"hr", "Objekt promijenjen (slika, crtež, grafikon)"},
};
const Rueckfall LEGENDE_OBJEKT_GEAENDERT = {
    {"de", "violett umrahmt bezeichnet ein geändertes Bild oder Objekt (Ähnlichkeit im Verzeichnis in Prozent)."},
    {"en", "a purple frame denotes a changed picture or object (similarity in the list in per cent)."},
};
const Rueckfall SUMMARY_OBJEKT_GEAENDERT = {
    {"de", "Bilder oder Objekte geändert"},
    {"en", "pictures or objects changed"},
};

// Takes the translated text if there is one, else the table entry for lang, else the English
// entry. For "fr", ART_OBJEKT_GEAENDERT still answers in French, while the two smaller tables
// answer in English.
std::string rueckfalltext(std::string_view key, std::string_view lang, const Rueckfall& rueckfall) {
    std::string text = tr(key, lang);
    // A text equal to its own key is taken as the sign that no translation was found.
    if (text != key) return text;
    const auto treffer = rueckfall.find(lang);
    return treffer != rueckfall.end() ? treffer->second : rueckfall.at("en");
}

// The kind label's colour: the PDF colours only moves, format, numbering and style changes.
std::string kind_farbe(std::string_view kind, Darstellung darstellung) {
    if (kind == "move") return std::string(engine::COLOR_MOVE);
    if (kind == "format") return std::string(engine::COLOR_FORMAT);
    // These three kinds borrow the format colour in Word only; in the PDF they fall through to the
    // empty string, which means no colour of their own.
    if (darstellung == Darstellung::word &&
        (kind == "schreibweise" || kind == "unlesbar" || kind == "objekt_geaendert"))
        return std::string(engine::COLOR_FORMAT);
    if (kind == "numbering") return std::string(engine::COLOR_NUMBERING);
    if (kind == "stylechange") return std::string(engine::COLOR_STYLECHANGE);
    return {};
}

}  // namespace

namespace {

// The placeholder values shared by the "doc_created" and "disclaimer" texts; the letters must
// match the placeholders used in those translations.
std::vector<TrArg> firmenwerte() {
    return {{"p", std::string(PRODUCT)},       {"c", std::string(COMPANY)},       {"a", std::string(COMPANY_ADDRESS)},
            {"f", std::string(COMPANY_FN)},    {"g", std::string(COMPANY_COURT)}, {"w", std::string(COMPANY_WEB)}};
}

// Formats with exactly one decimal and a point whatever the locale, so 87.46 gives "87.5". A
// number too long for the buffer makes to_chars report an error, and "0.0" is returned instead.
std::string ein_dezimal(double wert) {
    char puffer[64];
    const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, wert, std::chars_format::fixed, 1);
    return fehler == std::errc() ? std::string(puffer, ende) : std::string("0.0");
}

// An empty text counts as blank too, since all_of is true for an empty range.
bool leer(std::u32string_view t) {
    return std::all_of(t.begin(), t.end(), [](char32_t z) { return text::is_space(z); });
}

bool art_da(const CompareResult& result, std::string_view kind) {
    return std::any_of(result.changes.begin(), result.changes.end(), [&](const ChangeRecord& c) { return c.kind == kind; });
}

Legende legende(const CompareResult& result, std::string_view lang, Darstellung darstellung, bool nachverfolgt,
                std::string_view author) {
    using M = Legendenzeile::Muster;
    // Tracked changes exist for the legend only in Word; a PDF gets the ordinary legend even when
    // nachverfolgt is passed as true.
    Legende l{tr("legend_title", lang), nachverfolgt && darstellung == Darstellung::word, {}};
    const std::string geloescht = tr("legend_word_deleted", lang);
    const std::string eingefuegt = tr("legend_word_inserted", lang);
    const std::string verschoben = tr("legend_word_moved", lang);
    if (l.nachverfolgt) {
        const std::string basis = basisautor(author);
        // Builds the name shown for one sort of revision: the base author followed by the
        // translated sort in brackets. It rests on basisautor, so an empty author yields the
        // product name here as well.
        auto autor_von = [&](std::string_view art) { return basis + " (" + tr(art, lang) + ")"; };
        l.zeilen = {
            {M::hinweis, "", tr("legend_tc_hinweis", lang)},
            {M::geloescht, geloescht, tr("legend_tc_deleted", lang, {{"a", autor_von("autor_streichung")}})},
            {M::eingefuegt, eingefuegt, tr("legend_tc_inserted", lang, {{"a", autor_von("autor_einfuegung")}})},
            {M::verschoben, verschoben, tr("legend_tc_moved", lang, {{"a", autor_von("autor_verschiebung")}})},
            {M::hinweis_balken, "", tr("legend_tc_balken", lang)},
        };
        // The tracked legend ends here: the rows below for format, numbering, style and object
        // changes belong to the ordinary legend alone.
        return l;
    }
    l.zeilen.push_back({M::geloescht, geloescht, tr("legend_deleted", lang)});
    l.zeilen.push_back({M::eingefuegt, eingefuegt, tr("legend_inserted", lang)});
    l.zeilen.push_back({M::verschoben, verschoben, tr("legend_moved", lang)});
    // Either sign is enough for this row: a counter above zero or a listed record of kind
    // "format".
    if (result.format_changes > 0 || art_da(result, "format"))
        l.zeilen.push_back({M::format, eingefuegt, tr("legend_format", lang)});
    if (art_da(result, "numbering")) l.zeilen.push_back({M::nummerierung, "1. \u2192 2.", tr("legend_numbering", lang)});
    // The translated text stands in the sample column here and the explanation stays empty, unlike
    // in the other rows.
    if (darstellung == Darstellung::pdf && art_da(result, "stylechange"))
        l.zeilen.push_back({M::formatvorlage, tr("legend_stylechange", lang), ""});
    // Limited to Word, in step with kind_farbe, which gives this kind a colour only there.
    if (darstellung == Darstellung::word && art_da(result, "objekt_geaendert"))
        l.zeilen.push_back(
            {M::objekt, tr("objekt_bild", lang), rueckfalltext("legend_objekt_geaendert", lang, LEGENDE_OBJEKT_GEAENDERT)});
    l.zeilen.push_back({M::balken, "\u2502", tr("legend_balken", lang)});
    return l;
}

// Wraps a text as one unmarked section, cut to the limit; used where there is nothing to single
// out.
Wortlaut einfach(std::u32string_view text, std::size_t grenze) {
    return {{{shorten(text, grenze), false}}, Wortlaut::Markierung::keine};
}

// Builds one table row. Each side takes the first source that works: sections from the record's
// kern text, then the differing places of both texts, then the plain shortened text.
Aenderungszeile aenderungszeile(const ChangeRecord& c, std::string_view lang, Darstellung darstellung) {
    const std::size_t grenze = darstellung == Darstellung::pdf ? 350 : 400;
    Aenderungszeile z;
    // Only the address is stored, so the row is valid no longer than the record in the result's
    // change list.
    z.aenderung = &c;
    z.art = kind_text(c, lang);
    z.art_farbe = kind_farbe(c.kind, darstellung);
    // The paragraph number is the default; in Word a non-empty teil replaces it.
    z.absatz = std::to_string(c.paragraph_index);
    if (darstellung == Darstellung::word)
        if (!c.teil.empty()) z.absatz = c.teil;
    const bool alt_leer = leer(c.old_text);
    const bool neu_leer = leer(c.new_text);
    // For a format change new_text serves as a description, so it moves into the kind label (at
    // most 80 characters before the cut mark) and old_text spans both columns, leaving z.neu at
    // its default. In Word a format record with a blank new_text does not come in here and gets
    // the ordinary two columns.
    if (c.kind == "format" && (darstellung == Darstellung::pdf || !neu_leer)) {
        if (!neu_leer) z.art += ": " + text::to_utf8(shorten(c.new_text, 80));
        z.ueber_beide = true;
        z.alt = einfach(c.old_text, grenze);
        return z;
    }
    std::optional<Wortlaut> alt, neu;
    if (auto k = kernabschnitte(c.old_text, c.kern_alt)) alt = Wortlaut{engine::kuerzen(*k, grenze), Wortlaut::Markierung::kern};
    if (auto k = kernabschnitte(c.new_text, c.kern_neu)) neu = Wortlaut{engine::kuerzen(*k, grenze), Wortlaut::Markierung::kern};
    // Needs text on both sides, so a pure insertion or deletion skips it. The comparison yields
    // sections for both sides, but only a side without kern sections takes them; one row can
    // therefore carry two different markings.
    if ((!alt || !neu) && !alt_leer && !neu_leer) {
        auto [a, n] = engine::stellen(c.old_text, c.new_text, grenze);
        if (!alt) alt = Wortlaut{std::move(a), Wortlaut::Markierung::stellen};
        if (!neu) neu = Wortlaut{std::move(n), Wortlaut::Markierung::stellen};
    }
    z.alt = alt ? std::move(*alt) : einfach(c.old_text, grenze);
    z.neu = neu ? std::move(*neu) : einfach(c.new_text, grenze);
    return z;
}

}  // namespace

// The limit counts code points of the kept text and not the six characters of the cut mark: with
// limit 80, a text of 80 comes back whole, while one of 81 comes back as 86 characters.
std::u32string shorten(std::u32string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::u32string(text);
    return std::u32string(text.substr(0, limit)) + U" [...]";
}

std::string tausender(long wert) {
    const std::string ziffern = std::to_string(wert < 0 ? -wert : wert);
    std::string aus = wert < 0 ? "-" : "";
    for (std::size_t i = 0; i < ziffern.size(); ++i) {
        // A point goes in wherever the digits still to come are a multiple of three. For 1234567
        // that is before index 1 (six left) and index 4 (three left), giving "1.234.567"; the test
        // on i keeps a point from leading "123".
        if (i > 0 && (ziffern.size() - i) % 3 == 0) aus.push_back('.');
        aus.push_back(ziffern[i]);
    }
    return aus;
}

// The legend and the author line both go through here, so they name the same person or, for an
// empty author, the product.
std::string basisautor(std::string_view author) { return author.empty() ? std::string(PRODUCT) : std::string(author); }

std::string kind_text(const ChangeRecord& change, std::string_view lang) {
    // A move whose source paragraph tests false, such as 0, shows "?" in its place.
    if (change.kind == "move")
        return tr("kind_move", lang,
                  {change.move_from_par ? TrArg("p", change.move_from_par) : TrArg("p", std::string("?"))});
    if (change.kind == "objekt_geaendert") return rueckfalltext("kind_objekt_geaendert", lang, ART_OBJEKT_GEAENDERT);
    // The key is built from the kind itself, "numbering" giving "kind_numbering", so a new kind
    // needs a translation under that name.
    return tr("kind_" + change.kind, lang);
}

// Locates the pieces of kern inside text and splits text into marked and unmarked sections.
// Nothing is returned when either is blank, when kern covers the whole text, or when a piece
// cannot be found; aenderungszeile then tries its next source.
std::optional<Abschnitte> kernabschnitte(std::u32string_view text, std::u32string_view kern) {
    const std::u32string k = text::strip(kern);
    if (k.empty() || text::strip(text).empty()) return std::nullopt;
    // Both sides are split into words and rejoined with single spaces first, so a difference in
    // spacing alone does not hide that kern is the whole text.
    if (text::join(text::split(k), U" ") == text::join(text::split(text), U" ")) return std::nullopt;
    std::vector<std::u32string> stellen;
    for (const auto& teil : text::split(k, U" \u2026 "))
        if (auto t = text::strip(teil); !t.empty()) stellen.push_back(std::move(t));
    if (stellen.empty()) return std::nullopt;
    std::vector<std::pair<std::size_t, std::size_t>> bereiche;
    std::size_t ab = 0;
    for (const auto& s : stellen) {
        // Searching on from the end of the previous piece lets repeated pieces land on successive
        // occurrences: for pieces "a" and "a" in "a b a", the first is found at 0 and the second
        // at 4. Only when nothing follows does the search restart at the beginning.
        std::size_t pos = text.find(s, ab);
        if (pos == std::u32string_view::npos) pos = text.find(s);
        // One missing piece discards the whole result, so a partly marked text is not returned.
        if (pos == std::u32string_view::npos) return std::nullopt;
        const std::size_t ende = pos + s.size();
        if (!bereiche.empty() && pos <= bereiche.back().second)
            bereiche.back().second = std::max(bereiche.back().second, ende);
        else
            bereiche.emplace_back(pos, ende);
        ab = ende;
    }
    std::sort(bereiche.begin(), bereiche.end());
    Abschnitte teile;
    std::size_t stand = 0;
    // Walks the ranges in ascending order, with stand as the end of what has been emitted, so the
    // sections joined together give back the text. For "alt neu alt" with the range 4 to 7 the
    // sections are "alt ", marked "neu" and, after the loop, " alt".
    for (const auto& [von, bis] : bereiche) {
        const std::size_t anfang = std::max(von, stand);
        if (anfang > stand) teile.push_back({std::u32string(text.substr(stand, anfang - stand)), false});
        if (bis > anfang) teile.push_back({std::u32string(text.substr(anfang, bis - anfang)), true});
        stand = std::max(stand, bis);
    }
    if (stand < text.size()) teile.push_back({std::u32string(text.substr(stand)), false});
    return teile;
}

// Gives no sentence when no figures were recorded. Once there are some, a missing single figure
// counts as 0.
std::optional<std::string> nachweis_satz(const CompareResult& result, std::string_view lang) {
    const std::map<std::string, long>& zahlen = result.nachtrag.rueckgewinnung;
    if (zahlen.empty()) return std::nullopt;
    auto wert = [&](const char* name) {
        const auto t = zahlen.find(name);
        return t == zahlen.end() ? 0L : t->second;
    };
    return tr("nachweis_bestanden", lang, {{"a", tausender(wert("alt_zeichen"))}, {"n", tausender(wert("neu_zeichen"))}});
}

std::vector<Block> anhang_bloecke(const CompareResult& result, const std::filesystem::path& file_old,
                                  const std::filesystem::path& file_new, std::string_view author, std::string_view lang,
                                  bool detail, const std::optional<engine::CompareOptions>& options, Darstellung darstellung,
                                  bool nachverfolgt, const Herkunftsangaben& herkunft, std::string_view ort) {
    const bool pdf = darstellung == Darstellung::pdf;
    std::vector<Block> b;
    // Spacing blocks go to the PDF only; in Word these calls add nothing.
    auto abstand = [&](double punkte) {
        if (pdf) b.push_back(Abstand{punkte});
    };
    b.push_back(Ueberschrift{tr("doc_appendix", lang)});
    b.push_back(legende(result, lang, darstellung, nachverfolgt, author));
    abstand(6);
    b.push_back(Angabe{tr("doc_old", lang), file_old.filename().string()});
    b.push_back(Angabe{tr("doc_new", lang), file_new.filename().string()});
    // The callback may be unset. It runs to its end before the first block is appended, so an
    // exception thrown by it leaves no half-written checksum section; the failure is recorded
    // under ort and the appendix continues.
    if (herkunft.pruefsummen) {
        try {
            const Angabezeilen zeilen = herkunft.pruefsummen(file_old, file_new, lang);
            for (const auto& [label, wert] : zeilen) b.push_back(Angabe{label, wert});
            if (!zeilen.empty()) b.push_back(Info{tr("doc_hash_hint", lang)});
        } catch (const std::exception&) {
            stille_ausnahme(std::string(ort) + ":pruefsummen");
        }
    }
    b.push_back(Angabe{tr("doc_time", lang), zeitpunkt("%d.%m.%Y, %H:%M", false)});
    b.push_back(Angabe{tr("doc_version", lang), std::string("Semvora ") + programmversion()});
    if (herkunft.nachweis) {
        try {
            const auto [zeilen, hinweis] = herkunft.nachweis(lang);
            // The hint is shown only together with lines; when the callback returns none, title
            // and hint are both left out.
            if (!zeilen.empty()) {
                b.push_back(Info{tr("doc_nachweis_title", lang), true});
                for (const auto& [label, wert] : zeilen) b.push_back(Angabe{label, wert});
                b.push_back(Info{hinweis});
            }
        } catch (const std::exception&) {
            stille_ausnahme(std::string(ort) + ":nachweis");
        }
    }
    if (PUBLISHER_CONFIGURED) b.push_back(Info{tr("doc_created", lang, firmenwerte())});
    b.push_back(Info{tr("doc_author_named", lang, {{"a", basisautor(author)}})});
    if (options) {
        abstand(6);
        b.push_back(Untertitel{tr("options_title", lang)});
        b.push_back(Angabe{tr("opt_format", lang), tr(options->ignore_formatting ? "opt_on" : "opt_off", lang)});
    }
    if (!result.warnings.empty()) abstand(6);
    for (const auto& w : result.warnings) b.push_back(Warnung{tr("warning_label", lang), w});
    if (!pdf) {
        if (const std::vector<std::string>& diag = result.nachtrag.diagnostics; !diag.empty()) {
            b.push_back(Info{tr("doc_diag", lang), true});
            for (const auto& d : diag) b.push_back(Info{d});
        }
    }
    const bool identisch = result.identical();
    const auto nachweis = nachweis_satz(result, lang);
    // The PDF states this proof for identical documents too, Word only when there are differences.
    if (nachweis && (pdf || !identisch)) {
        abstand(6);
        b.push_back(Untertitel{tr("nachweis_titel", lang)});
        b.push_back(Nachweistext{*nachweis});
    }
    abstand(6);
    if (identisch) {
        // The order matters: unavailable text outranks warnings, and the unqualified statement
        // that the documents are identical is made only when neither applies.
        const char* key = result.text_unavailable ? "doc_scope_no_text"
                          : !result.warnings.empty() ? "doc_scope_identical_caveat"
                                                      : "doc_scope_identical";
        b.push_back(Info{tr(key, lang), true});
    } else {
        b.push_back(Untertitel{tr("summary_title", lang)});
        b.push_back(Zaehlzeile{result.words_inserted, "ins", tr("summary_inserted", lang)});
        b.push_back(Zaehlzeile{result.words_deleted, "del", tr("summary_deleted", lang)});
        b.push_back(Zaehlzeile{result.words_moved, "move", tr("summary_moved", lang)});
        b.push_back(Zaehlzeile{result.format_changes, "format", tr("summary_format", lang)});
    }
    // These two counters appear only when not zero, while the four above are written even at 0.
    // The PDF checks them for an identical result as well.
    if (!identisch || pdf) {
        if (result.paragraph_marks != 0)
            b.push_back(Zaehlzeile{result.paragraph_marks, "pbreak", tr("summary_pbreak", lang)});
        if (const long n = result.numbering_changes(); n != 0)
            b.push_back(Zaehlzeile{n, "numbering", tr("summary_numbering", lang)});
    }
    if (!identisch) {
        const auto objekte = std::count_if(result.changes.begin(), result.changes.end(),
                                           [](const ChangeRecord& c) { return c.kind == "objekt_geaendert"; });
        // Counted from the change records, and shown in Word only.
        if (!pdf && objekte > 0)
            b.push_back(Zaehlzeile{static_cast<long>(objekte), "objekt",
                                   rueckfalltext("summary_objekt_geaendert", lang, SUMMARY_OBJEKT_GEAENDERT)});
        b.push_back(Info{tr("summary_similarity", lang, {{"s", ein_dezimal(result.similarity())}})});
    }
    if (!result.kommentare.empty()) {
        long neu = 0, entfallen = 0, gleich = 0;
        Kommentare k;
        k.koepfe = {tr("komm_spalte_zustand", lang), tr("komm_spalte_verfasser", lang), tr("komm_spalte_wortlaut", lang),
                    tr("komm_spalte_fundstelle", lang)};
        const std::size_t grenze = pdf ? 350 : 400;
        for (const auto& e : result.kommentare) {
            // Each comparison adds 0 or 1. A comment in some other state would still get its row
            // but enter none of the three totals.
            neu += e.zustand == "neu";
            entfallen += e.zustand == "entfallen";
            gleich += e.zustand == "unveraendert";
            k.zeilen.push_back({e.zustand, tr("komm_" + e.zustand, lang), e.autor, shorten(text::from_utf8(e.wortlaut), grenze),
                                shorten(text::from_utf8(e.stelle.value_or("")), 120)});
        }
        abstand(8);
        b.push_back(Ueberschrift{tr("komm_title", lang)});
        b.push_back(Info{tr("komm_zusammen", lang, {{"n", neu}, {"e", entfallen}, {"u", gleich}})});
        abstand(4);
        b.push_back(std::move(k));
    }
    if (!result.changes.empty() && detail) {
        abstand(8);
        b.push_back(Ueberschrift{tr("doc_changes", lang)});
        b.push_back(Info{tr("doc_changes_hervorhebung", lang)});
        std::size_t anzahl = result.changes.size();
        // Only Word caps the list; the PDF gets a row for each change. The notice is written
        // before anzahl is lowered, so it still reports the full total.
        if (!pdf && anzahl > static_cast<std::size_t>(CHANGES_LIST_MAX)) {
            b.push_back(Info{tr("doc_changes_capped", lang, {{"n", CHANGES_LIST_MAX}, {"total", static_cast<long>(anzahl)}}),
                             true});
            anzahl = CHANGES_LIST_MAX;
        }
        abstand(4);
        Aenderungen a;
        a.koepfe = {tr("col_nr", lang), tr("col_kind", lang), tr("col_old", lang), tr("col_new", lang), tr("col_par", lang)};
        for (std::size_t i = 0; i < anzahl; ++i) a.zeilen.push_back(aenderungszeile(result.changes[i], lang, darstellung));
        b.push_back(std::move(a));
    }
    abstand(8);
    b.push_back(Ueberschrift{tr("disclaimer_title", lang)});
    // The full disclaimer needs the publisher's details, so without a configured publisher the
    // neutral text, which takes no values, is used.
    b.push_back(Info{PUBLISHER_CONFIGURED ? tr("disclaimer", lang, firmenwerte()) : tr("disclaimer_neutral", lang)});
    return b;
}

}  // namespace quarvel::reports
