#include "quarvel/reports/report_appendix.hpp"

#include <algorithm>
#include <any>
#include <charconv>
#include <map>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/version.hpp"
#include "quarvel/reports/markenkopf.hpp"
#include "quarvel/reports/word_lauf.hpp"

namespace quarvel::reports {

namespace {

using engine::Abschnitte;
using engine::ChangeRecord;
using engine::CompareResult;

constexpr std::string_view GRAU = "404040";
constexpr std::string_view BLAU_UEBERSCHRIFT = "1F3864";
constexpr std::string_view KOPF_FLAECHE = "D9E2F3";
constexpr std::size_t TEXT_GRENZE = 400;

using Rueckfall = std::map<std::string, std::string, std::less<>>;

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

std::string rueckfalltext(std::string_view key, std::string_view lang, const Rueckfall& rueckfall) {
    std::string text = tr(key, lang);
    if (text != key) return text;
    const auto treffer = rueckfall.find(lang);
    return treffer != rueckfall.end() ? treffer->second : rueckfall.at("en");
}

std::string kind_farbe(std::string_view kind) {
    if (kind == "move") return std::string(engine::COLOR_MOVE);
    if (kind == "format" || kind == "schreibweise" || kind == "unlesbar" || kind == "objekt_geaendert")
        return std::string(engine::COLOR_FORMAT);
    if (kind == "numbering") return std::string(engine::COLOR_NUMBERING);
    if (kind == "stylechange") return std::string(engine::COLOR_STYLECHANGE);
    return {};
}

RunProps grau(int size, bool bold = false) { return RunProps{.bold = bold, .color = std::string(GRAU), .size = size}; }

std::string absatz(std::string_view ppr, const std::string& laeufe) {
    return "<w:p>" + (ppr.empty() ? std::string() : "<w:pPr>" + std::string(ppr) + "</w:pPr>") + laeufe + "</w:p>";
}

std::string heading(std::string_view text, int size = 26) {
    return absatz("<w:spacing w:before=\"240\" w:after=\"120\"/>",
                  run(text, RunProps{.font = "Georgia", .bold = true, .color = std::string(BLAU_UEBERSCHRIFT), .size = size}));
}

std::string sub_heading(std::string_view text) {
    return absatz("<w:spacing w:before=\"120\" w:after=\"60\"/>", run(text, grau(20, true)));
}

std::string label_value_paragraph(std::string_view label, std::string_view value) {
    return absatz("<w:spacing w:after=\"60\"/>",
                  run(std::string(label) + ": ", grau(20, true)) + run(value, grau(20)));
}

std::string info_paragraph(std::string_view text, bool bold = false) {
    return absatz("<w:spacing w:after=\"60\"/>", run(text, grau(20, bold)));
}

constexpr std::string_view EINGERUECKT = "<w:spacing w:after=\"40\"/><w:ind w:left=\"200\"/>";

std::string erklaerung(std::string_view text) { return run("  \u2013  " + std::string(text), grau(20)); }

std::string basisautor(std::string_view author) { return author.empty() ? std::string(PRODUCT) : std::string(author); }

std::string legend_block(std::string_view lang, const CompareResult& result, bool nachverfolgt, std::string_view author) {
    auto art_da = [&](std::string_view kind) {
        return std::any_of(result.changes.begin(), result.changes.end(), [&](const ChangeRecord& c) { return c.kind == kind; });
    };
    std::string x = sub_heading(tr("legend_title", lang));
    const std::string geloescht = tr("legend_word_deleted", lang);
    const std::string eingefuegt = tr("legend_word_inserted", lang);
    const std::string verschoben = tr("legend_word_moved", lang);
    if (nachverfolgt) {
        const std::string basis = basisautor(author);
        auto autor_von = [&](std::string_view art) { return basis + " (" + tr(art, lang) + ")"; };
        x += absatz("<w:spacing w:after=\"60\"/><w:ind w:left=\"200\"/>", run(tr("legend_tc_hinweis", lang), grau(20)));
        x += absatz(EINGERUECKT, run(geloescht, RunProps{.strike = true, .color = std::string(GRAU), .size = 20}) +
                                     erklaerung(tr("legend_tc_deleted", lang, {{"a", autor_von("autor_streichung")}})));
        x += absatz(EINGERUECKT, run(eingefuegt, RunProps{.color = std::string(GRAU), .size = 20, .underline = true}) +
                                     erklaerung(tr("legend_tc_inserted", lang, {{"a", autor_von("autor_einfuegung")}})));
        x += absatz(EINGERUECKT,
                    run(verschoben, RunProps{.strike = true, .color = std::string(GRAU), .size = 20}) +
                        run(std::string_view("  \u2192  "), grau(20)) +
                        run(verschoben, RunProps{.color = std::string(GRAU), .size = 20, .underline = true}) +
                        erklaerung(tr("legend_tc_moved", lang, {{"a", autor_von("autor_verschiebung")}})));
        x += absatz(EINGERUECKT, run(tr("legend_tc_balken", lang), grau(20)));
        return x;
    }
    const std::string del(engine::COLOR_DELETE), ins(engine::COLOR_INSERT), mov(engine::COLOR_MOVE);
    x += absatz(EINGERUECKT, run(geloescht, RunProps{.strike = true, .color = del, .size = 20}) +
                                 erklaerung(tr("legend_deleted", lang)));
    x += absatz(EINGERUECKT, run(eingefuegt, RunProps{.color = ins, .size = 20, .underline = true}) +
                                 erklaerung(tr("legend_inserted", lang)));
    x += absatz(EINGERUECKT, run(verschoben, RunProps{.dstrike = true, .color = mov, .size = 20}) +
                                 run(std::string_view("  \u2192  "), RunProps{.color = mov, .size = 20}) +
                                 run(verschoben, RunProps{.color = mov, .size = 20, .underline = true, .underline_val = "double"}) +
                                 erklaerung(tr("legend_moved", lang)));
    if (result.format_changes > 0 || art_da("format"))
        x += absatz(EINGERUECKT, run(eingefuegt, RunProps{.bold = true,
                                                          .color = std::string(engine::COLOR_FORMAT),
                                                          .size = 20,
                                                          .underline = true,
                                                          .underline_val = "dotted"}) +
                                     erklaerung(tr("legend_format", lang)));
    if (art_da("numbering"))
        x += absatz(EINGERUECKT, run(std::string_view("1. \u2192 2."),
                                     RunProps{.color = std::string(engine::COLOR_NUMBERING), .size = 20}) +
                                     erklaerung(tr("legend_numbering", lang)));
    if (art_da("objekt_geaendert"))
        x += absatz(EINGERUECKT,
                    run(tr("objekt_bild", lang), RunProps{.color = std::string(engine::COLOR_FORMAT),
                                                           .size = 20,
                                                           .border_color = std::string(engine::COLOR_FORMAT)}) +
                        erklaerung(rueckfalltext("legend_objekt_geaendert", lang, LEGENDE_OBJEKT_GEAENDERT)));
    x += absatz(EINGERUECKT, run(std::string_view("\u2502"), RunProps{.bold = true, .color = del, .size = 20}) +
                                 run(std::string_view("\u2502"), RunProps{.bold = true, .color = ins, .size = 20}) +
                                 erklaerung(tr("legend_balken", lang)));
    return x;
}

std::string ein_dezimal(double wert) {
    char puffer[64];
    const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, wert, std::chars_format::fixed, 1);
    return fehler == std::errc() ? std::string(puffer, ende) : std::string("0.0");
}

std::string summary_block(const CompareResult& result, std::string_view lang) {
    std::string x = sub_heading(tr("summary_title", lang));
    auto zeile = [&](long zahl, RunProps props, std::string_view label) {
        props.bold = true;
        props.size = 22;
        x += absatz(EINGERUECKT, run(std::to_string(zahl), props) + run("  " + std::string(label), grau(20)));
    };
    zeile(result.words_inserted, RunProps{.color = std::string(engine::COLOR_INSERT), .underline = true},
          tr("summary_inserted", lang));
    zeile(result.words_deleted, RunProps{.strike = true, .color = std::string(engine::COLOR_DELETE)},
          tr("summary_deleted", lang));
    zeile(result.words_moved, RunProps{.color = std::string(engine::COLOR_MOVE)}, tr("summary_moved", lang));
    zeile(result.format_changes, RunProps{.color = std::string(GRAU)}, tr("summary_format", lang));
    if (result.paragraph_marks != 0)
        zeile(result.paragraph_marks, RunProps{.color = std::string(GRAU)}, tr("summary_pbreak", lang));
    if (const long n = result.numbering_changes(); n != 0)
        zeile(n, RunProps{.color = std::string(engine::COLOR_NUMBERING)}, tr("summary_numbering", lang));
    const auto objekte = std::count_if(result.changes.begin(), result.changes.end(),
                                       [](const ChangeRecord& c) { return c.kind == "objekt_geaendert"; });
    if (objekte > 0)
        zeile(static_cast<long>(objekte), RunProps{.color = std::string(engine::COLOR_FORMAT)},
              rueckfalltext("summary_objekt_geaendert", lang, SUMMARY_OBJEKT_GEAENDERT));
    x += info_paragraph(tr("summary_similarity", lang, {{"s", ein_dezimal(result.similarity())}}));
    return x;
}

std::string options_block(const engine::CompareOptions& options, std::string_view lang) {
    return sub_heading(tr("options_title", lang)) +
           label_value_paragraph(tr("opt_format", lang), tr(options.ignore_formatting ? "opt_on" : "opt_off", lang));
}

// --- tables -------------------------------------------------------------------------------------

std::string tabellen_kopf(const std::vector<int>& gitter) {
    std::string x = "<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/>" + tabellenrahmen("single", 4, "BFBFBF") +
                    "</w:tblPr><w:tblGrid>";
    for (int g : gitter) x += "<w:gridCol w:w=\"" + std::to_string(g) + "\"/>";
    return x + "</w:tblGrid>";
}

std::string zelle(int breite, const std::string& laeufe, bool kopf = false, int spanne = 1) {
    std::string x = "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(breite) + "\" w:type=\"pct\"/>";
    if (spanne > 1) x += "<w:gridSpan w:val=\"" + std::to_string(spanne) + "\"/>";
    if (kopf) x += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + std::string(KOPF_FLAECHE) + "\"/>";
    return x + "</w:tcPr><w:p>" + laeufe + "</w:p></w:tc>";
}

std::string leerer_lauf() { return run(std::string_view(""), RunProps{.size = 18}); }

std::string kopfzeile(const std::vector<int>& breiten, const std::vector<std::string>& titel) {
    std::string x = "<w:tr>";
    for (std::size_t i = 0; i < titel.size(); ++i)
        x += zelle(breiten[i], run(titel[i], RunProps{.bold = true, .size = 18}), true);
    return x + "</w:tr>";
}

std::string kommentar_tabelle(const std::vector<engine::KommentarBefund>& eintraege, std::string_view lang) {
    const std::vector<int> gitter = {1200, 1700, 4200, 2200};
    std::vector<int> breiten;
    for (int g : gitter) breiten.push_back(g * 5000 / 9300);
    std::string x = tabellen_kopf(gitter);
    x += kopfzeile(breiten, {tr("komm_spalte_zustand", lang), tr("komm_spalte_verfasser", lang),
                             tr("komm_spalte_wortlaut", lang), tr("komm_spalte_fundstelle", lang)});
    const std::map<std::string, std::string, std::less<>> farben = {
        {"neu", "0050B3"}, {"entfallen", "C00000"}, {"unveraendert", "808080"}};
    for (const auto& e : eintraege) {
        const auto farbe = farben.find(e.zustand);
        x += "<w:tr>";
        x += zelle(breiten[0], run(tr("komm_" + e.zustand, lang),
                                   RunProps{.bold = true, .color = farbe != farben.end() ? farbe->second : "", .size = 18}));
        x += zelle(breiten[1], run(e.autor, RunProps{.size = 18}));
        x += zelle(breiten[2], run(std::u32string_view(shorten(text::from_utf8(e.wortlaut), TEXT_GRENZE)), RunProps{.size = 18}));
        x += zelle(breiten[3], run(std::u32string_view(shorten(text::from_utf8(e.stelle.value_or("")), 120)), RunProps{.size = 18}));
        x += "</w:tr>";
    }
    return x + "</w:tbl>";
}

std::string abschnitt_laeufe(const Abschnitte& teile, const RunProps& markiert) {
    if (teile.empty()) return leerer_lauf();
    std::string x;
    for (const auto& t : teile) x += run(std::u32string_view(t.text), t.changed ? markiert : RunProps{.size = 18});
    return x;
}

std::string absatzspalte(const ChangeRecord& c) {
    const auto teil = c.zusaetze.find(ZUSATZ_TEIL);
    if (teil != c.zusaetze.end())
        if (const auto* s = std::any_cast<std::string>(&teil->second); s && !s->empty()) return *s;
    return std::to_string(c.paragraph_index);
}

std::string changes_table(const std::vector<ChangeRecord>& changes, std::string_view lang) {
    const std::vector<int> gitter = {700, 1700, 3100, 3100, 700};
    const std::vector<int> breiten = {376, 913, 1666, 1666, 376};
    std::string x = tabellen_kopf(gitter);
    x += kopfzeile(breiten, {tr("col_nr", lang), tr("col_kind", lang), tr("col_old", lang), tr("col_new", lang),
                             tr("col_par", lang)});
    const RunProps alt_kern{.strike = true, .color = std::string(engine::COLOR_DELETE), .size = 18};
    const RunProps neu_kern{.color = std::string(engine::COLOR_INSERT), .size = 18, .underline = true};
    const RunProps alt_stelle{.bold = true, .color = std::string(engine::COLOR_DELETE), .size = 18};
    const RunProps neu_stelle{.bold = true, .color = std::string(engine::COLOR_INSERT), .size = 18};
    for (const auto& c : changes) {
        std::string label = kind_text(c, lang);
        const RunProps art{.bold = true, .color = kind_farbe(c.kind), .size = 18};
        x += "<w:tr>" + zelle(breiten[0], run(std::to_string(c.number), RunProps{.size = 18}));
        const bool alt_leer = !std::any_of(c.old_text.begin(), c.old_text.end(), [](char32_t z) { return !text::is_space(z); });
        const bool neu_leer = !std::any_of(c.new_text.begin(), c.new_text.end(), [](char32_t z) { return !text::is_space(z); });
        if (c.kind == "format" && !neu_leer) {
            label += ": " + text::to_utf8(shorten(c.new_text, 80));
            x += zelle(breiten[1], run(label, art));
            x += zelle(3333, run(std::u32string_view(shorten(c.old_text, TEXT_GRENZE)), RunProps{.size = 18}), false, 2);
        } else {
            x += zelle(breiten[1], run(label, art));
            std::optional<Abschnitte> alt, neu;
            if (auto k = kernabschnitte(c.old_text, c.kern_alt)) alt = engine::kuerzen(*k, TEXT_GRENZE);
            if (auto k = kernabschnitte(c.new_text, c.kern_neu)) neu = engine::kuerzen(*k, TEXT_GRENZE);
            std::string alt_xml = alt ? abschnitt_laeufe(*alt, alt_kern) : std::string();
            std::string neu_xml = neu ? abschnitt_laeufe(*neu, neu_kern) : std::string();
            if ((!alt || !neu) && !alt_leer && !neu_leer) {
                const auto [a, n] = engine::stellen(c.old_text, c.new_text, TEXT_GRENZE);
                if (!alt) alt_xml = abschnitt_laeufe(a, alt_stelle);
                if (!neu) neu_xml = abschnitt_laeufe(n, neu_stelle);
            }
            // A blank side, or no word marks: the wording shortened, plain (an empty run when empty).
            if (alt_xml.empty()) alt_xml = run(std::u32string_view(shorten(c.old_text, TEXT_GRENZE)), RunProps{.size = 18});
            if (neu_xml.empty()) neu_xml = run(std::u32string_view(shorten(c.new_text, TEXT_GRENZE)), RunProps{.size = 18});
            x += zelle(breiten[2], alt_xml) + zelle(breiten[3], neu_xml);
        }
        x += zelle(breiten[4], run(absatzspalte(c), RunProps{.size = 18})) + "</w:tr>";
    }
    return x + "</w:tbl>";
}

template <typename T>
const T* zusatz(const CompareResult& result, std::string_view name) {
    const auto treffer = result.zusaetze.find(name);
    return treffer == result.zusaetze.end() ? nullptr : std::any_cast<T>(&treffer->second);
}

std::vector<TrArg> firmenwerte() {
    return {{"p", std::string(PRODUCT)},       {"c", std::string(COMPANY)},       {"a", std::string(COMPANY_ADDRESS)},
            {"f", std::string(COMPANY_FN)},    {"g", std::string(COMPANY_COURT)}, {"w", std::string(COMPANY_WEB)}};
}

}  // namespace

std::u32string shorten(std::u32string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::u32string(text);
    return std::u32string(text.substr(0, limit)) + U" [...]";
}

std::string tausender(long wert) {
    const std::string ziffern = std::to_string(wert < 0 ? -wert : wert);
    std::string aus = wert < 0 ? "-" : "";
    for (std::size_t i = 0; i < ziffern.size(); ++i) {
        if (i > 0 && (ziffern.size() - i) % 3 == 0) aus.push_back('.');
        aus.push_back(ziffern[i]);
    }
    return aus;
}

std::string kind_text(const ChangeRecord& change, std::string_view lang) {
    if (change.kind == "move")
        return tr("kind_move", lang,
                  {change.move_from_par ? TrArg("p", change.move_from_par) : TrArg("p", std::string("?"))});
    if (change.kind == "objekt_geaendert") return rueckfalltext("kind_objekt_geaendert", lang, ART_OBJEKT_GEAENDERT);
    return tr("kind_" + change.kind, lang);
}

std::string nachweis_block(const CompareResult& result, std::string_view lang) {
    const auto* zahlen = zusatz<std::map<std::string, long>>(result, ZUSATZ_RUECKGEWINNUNG);
    if (!zahlen || zahlen->empty()) return {};
    auto wert = [&](const char* name) {
        const auto t = zahlen->find(name);
        return t == zahlen->end() ? 0L : t->second;
    };
    return sub_heading(tr("nachweis_titel", lang)) +
           absatz(EINGERUECKT, run(tr("nachweis_bestanden", lang, {{"a", tausender(wert("alt_zeichen"))},
                                                                   {"n", tausender(wert("neu_zeichen"))}}),
                                   grau(18)));
}

std::optional<Abschnitte> kernabschnitte(std::u32string_view text, std::u32string_view kern) {
    const std::u32string k = text::strip(kern);
    if (k.empty() || text::strip(text).empty()) return std::nullopt;
    if (text::join(text::split(k), U" ") == text::join(text::split(text), U" ")) return std::nullopt;
    std::vector<std::u32string> stellen;
    for (const auto& teil : text::split(k, U" \u2026 "))
        if (auto t = text::strip(teil); !t.empty()) stellen.push_back(std::move(t));
    if (stellen.empty()) return std::nullopt;
    std::vector<std::pair<std::size_t, std::size_t>> bereiche;
    std::size_t ab = 0;
    for (const auto& s : stellen) {
        std::size_t pos = text.find(s, ab);
        if (pos == std::u32string_view::npos) pos = text.find(s);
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
    for (const auto& [von, bis] : bereiche) {
        const std::size_t anfang = std::max(von, stand);
        if (anfang > stand) teile.push_back({std::u32string(text.substr(stand, anfang - stand)), false});
        if (bis > anfang) teile.push_back({std::u32string(text.substr(anfang, bis - anfang)), true});
        stand = std::max(stand, bis);
    }
    if (stand < text.size()) teile.push_back({std::u32string(text.substr(stand)), false});
    return teile;
}

std::string appendix_xml(const CompareResult& result, const std::filesystem::path& file_old,
                         const std::filesystem::path& file_new, std::string_view author, std::string_view lang,
                         std::string_view logo_rid, bool detail, const std::optional<engine::CompareOptions>& options,
                         int pic_id, bool nachverfolgt, const Herkunftsangaben& herkunft) {
    std::string x = "<w:p><w:pPr><w:pageBreakBefore/></w:pPr></w:p>";
    x += brand_paragraph(logo_rid, pic_id);
    x += heading(tr("doc_appendix", lang));
    x += legend_block(lang, result, nachverfolgt, author);
    x += label_value_paragraph(tr("doc_old", lang), file_old.filename().string());
    x += label_value_paragraph(tr("doc_new", lang), file_new.filename().string());
    if (herkunft.pruefsummen) {
        try {
            const Angabezeilen zeilen = herkunft.pruefsummen(file_old, file_new, lang);
            for (const auto& [label, wert] : zeilen) x += label_value_paragraph(label, wert);
            if (!zeilen.empty()) x += info_paragraph(tr("doc_hash_hint", lang));
        } catch (const std::exception&) {
            stille_ausnahme("output_docx.appendix_xml:pruefsummen");
        }
    }
    x += label_value_paragraph(tr("doc_time", lang), zeitpunkt("%d.%m.%Y, %H:%M", false));
    x += label_value_paragraph(tr("doc_version", lang), std::string("Semvora ") + programmversion());
    if (herkunft.nachweis) {
        try {
            const auto [zeilen, hinweis] = herkunft.nachweis(lang);
            if (!zeilen.empty()) {
                x += info_paragraph(tr("doc_nachweis_title", lang), true);
                for (const auto& [label, wert] : zeilen) x += label_value_paragraph(label, wert);
                x += info_paragraph(hinweis);
            }
        } catch (const std::exception&) {
            stille_ausnahme("output_docx.appendix_xml:nachweis");
        }
    }
    if (PUBLISHER_CONFIGURED) x += info_paragraph(tr("doc_created", lang, firmenwerte()));
    x += info_paragraph(tr("doc_author_named", lang, {{"a", basisautor(author)}}));
    if (options) x += options_block(*options, lang);
    for (const auto& w : result.warnings) x += info_paragraph(tr("warning_label", lang) + " " + w, true);
    if (const auto* diag = zusatz<std::vector<std::string>>(result, ZUSATZ_DIAGNOSTICS); diag && !diag->empty()) {
        x += info_paragraph(tr("doc_diag", lang), true);
        for (const auto& d : *diag) x += info_paragraph(d);
    }
    if (result.identical()) {
        const char* key = result.text_unavailable ? "doc_scope_no_text"
                          : !result.warnings.empty() ? "doc_scope_identical_caveat"
                                                      : "doc_scope_identical";
        x += info_paragraph(tr(key, lang), true);
    } else {
        x += nachweis_block(result, lang);
        x += summary_block(result, lang);
    }
    if (!result.kommentare.empty()) {
        long neu = 0, entfallen = 0, gleich = 0;
        for (const auto& k : result.kommentare) {
            neu += k.zustand == "neu";
            entfallen += k.zustand == "entfallen";
            gleich += k.zustand == "unveraendert";
        }
        x += heading(tr("komm_title", lang));
        x += info_paragraph(tr("komm_zusammen", lang, {{"n", neu}, {"e", entfallen}, {"u", gleich}}));
        x += kommentar_tabelle(result.kommentare, lang);
    }
    if (!result.changes.empty() && detail) {
        x += heading(tr("doc_changes", lang));
        x += info_paragraph(tr("doc_changes_hervorhebung", lang));
        std::vector<ChangeRecord> liste = result.changes;
        if (liste.size() > static_cast<std::size_t>(CHANGES_LIST_MAX)) {
            x += info_paragraph(tr("doc_changes_capped", lang,
                                   {{"n", CHANGES_LIST_MAX}, {"total", static_cast<long>(liste.size())}}),
                                true);
            liste.resize(CHANGES_LIST_MAX);
        }
        x += changes_table(liste, lang);
    }
    x += heading(tr("disclaimer_title", lang));
    x += info_paragraph(PUBLISHER_CONFIGURED ? tr("disclaimer", lang, firmenwerte()) : tr("disclaimer_neutral", lang));
    return x;
}

}  // namespace quarvel::reports
