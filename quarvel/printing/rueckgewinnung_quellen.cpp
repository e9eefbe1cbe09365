#include "quarvel/printing/rueckgewinnung_quellen.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <optional>
#include <set>

#include "quarvel/base/nebenlauf.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/engine/tokens.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/printing/rueckgewinnung.hpp"
#include "quarvel/reading/docx_text.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/reading/revisions.hpp"

namespace quarvel::printing::rueckgewinnung {

namespace fs = std::filesystem;
using xml::Node;

namespace {

constexpr std::string_view HAUPTTEIL = "word/document.xml";
const std::string M = "http://schemas.openxmlformats.org/officeDocument/2006/math";

// The words of the warnings: German for "de", English for every other language.
struct Wort {
    std::string_view schluessel, de, en;
};
constexpr std::array<Wort, 18> WORTE{{
    {"annahme", "Annahme", "acceptance"},
    {"ablehnung", "Ablehnung", "rejection"},
    {"ziel", "Zielfassung", "target version"},
    {"ausgang", "Ausgangsfassung", "source version"},
    {"wortlaut", "Wortlaut", "wording"},
    {"bestand", "Bestand", "inventory"},
    {"weitere", "und {n} weitere Stellen", "and {n} further places"},
    {"document", "Hauptteil", "main text"},
    {"footnotes", "Fußnoten", "footnotes"},
    {"endnotes", "Endnoten", "endnotes"},
    {"header", "Kopfzeile", "header"},
    {"footer", "Fußzeile", "footer"},
    {"formel", "Formel", "formula"},
    {"hyperlink", "Hyperlink", "hyperlink"},
    {"sdt", "Inhaltssteuerelement", "content control"},
    {"feld", "Feld", "field"},
    {"note", "Notenmarke", "note reference"},
    {"zeichnung", "Zeichnung", "drawing"},
}};
// The inventory keys in the order they are compared (formel first). A simple field and a complex
// one count alike: a redline writes a simple field that only one version has in the complex form.
constexpr std::array<std::string_view, 5> BESTAND{"hyperlink", "sdt", "feld", "note", "zeichnung"};

std::string wort(std::string_view schluessel, std::string_view lang) {
    for (const Wort& w : WORTE)
        if (w.schluessel == schluessel) return std::string(lang == "de" ? w.de : w.en);
    return std::string(schluessel);
}

std::string ersetzen(std::string s, std::string_view platz, std::string_view wert) {
    const std::string marke = "{" + std::string(platz) + "}";
    for (std::size_t pos = s.find(marke); pos != std::string::npos; pos = s.find(marke, pos + wert.size()))
        s.replace(pos, marke.size(), wert);
    return s;
}

std::string warnung(bool bestand, std::string_view teil, std::size_t n, std::string_view art,
                    std::string_view fassung, const std::string& was, const std::u32string& text, std::string_view lang) {
    std::string s;
    if (lang == "de")
        s = bestand ? "Nachweis an den Quellen: {teil}, Absatz {n}: nach {art} aller Änderungen stimmt der Wortlaut mit der "
                      "{fassung} überein, ein Element fehlt jedoch ({was}: „{text}“)."
                    : "Nachweis an den Quellen: {teil}, Absatz {n}: nach {art} aller Änderungen weicht die Vergleichsdatei "
                      "von der {fassung} ab ({was}: „{text}“).";
    else
        s = bestand ? "Verification against the sources: {teil}, paragraph {n}: after {art} of all changes the wording "
                      "matches the {fassung}, but an element is missing ({was}: “{text}”)."
                    : "Verification against the sources: {teil}, paragraph {n}: after {art} of all changes the comparison "
                      "file deviates from the {fassung} ({was}: “{text}”).";
    // The paragraph's text goes in last, so that braces in it are never taken for a placeholder.
    s = ersetzen(s, "teil", wort(teil, lang));
    s = ersetzen(s, "n", std::to_string(n));
    s = ersetzen(s, "art", wort(art, lang));
    s = ersetzen(s, "fassung", wort(fassung, lang));
    s = ersetzen(s, "was", was);
    return ersetzen(s, "text", text::to_utf8(std::u32string_view(text).substr(0, 60)));
}

// A wording part: a name under "word/" ending in ".xml" whose file name, cut at its first dot
// and stripped of trailing digits, is one of the five stems.
bool wortlautteil(std::string_view name) {
    if (!name.starts_with("word/") || !name.ends_with(".xml")) return false;
    std::string_view datei = name.substr(5);
    if (datei.find('/') != std::string_view::npos) return false;
    datei = datei.substr(0, datei.find('.'));
    while (!datei.empty() && std::isdigit(static_cast<unsigned char>(datei.back()))) datei.remove_suffix(1);
    return datei == "document" || datei == "footnotes" || datei == "endnotes" || datei == "header" || datei == "footer";
}

void ordnen(std::vector<std::string>& namen) {
    std::sort(namen.begin(), namen.end(), [](const std::string& a, const std::string& b) {
        if ((a == HAUPTTEIL) != (b == HAUPTTEIL)) return a == HAUPTTEIL;
        return a < b;
    });
}

// The version of a part. The special hyphens become text and unpreserved edge white space goes
// first, as the native road's intake does, so that both sides read them alike.
void aufloesen(const Node& root, std::string_view fassung) {
    reading::docx::sonderzeichen_aufloesen(root);
    reading::docx::randleerraum_aufloesen(root);
    if (fassung == "verworfen") {
        reading::verwerfe_in_teil(root);
        return;
    }
    wml::merge_deleted_paragraph_marks(root);
    wml::flatten_revisions(root);
}

// The header and footer roles from the main part as read (before it is resolved to a version)
// and the main part's relationships; none when either is missing or does not parse.
template <class Beziehungen>
reading::Rollenkarte rollen_aus(const Teile& t, Beziehungen&& beziehungen) {
    try {
        const xml::Document* dokument = t.teil(HAUPTTEIL);
        if (!dokument) return {};
        const std::optional<xml::Document> rels = beziehungen();
        if (!rels) return {};
        return reading::hf_reference_map(rels->root(), dokument->root());
    } catch (const std::exception&) {
        return {};
    }
}

bool ist_trennnote(const Node& p) {
    for (Node a = p.parent(); a && a.is_element(); a = a.parent()) {
        if (wml::ist(a, "footnote") || wml::ist(a, "endnote")) {
            const std::string typ = wml::attr(a, "type").value_or("");
            return typ == "separator" || typ == "continuationSeparator" || typ == "continuationNotice";
        }
    }
    return false;
}

bool in_absatz(const Node& p) {
    for (Node a = p.parent(); a && a.is_element(); a = a.parent())
        if (wml::ist(a, "p")) return true;
    return false;
}

std::string formeltext(const Node& formel) {
    std::string aus;
    for (const Node& t : formel.descendants(M, "t")) aus += t.text();
    return aus;
}

// What belongs to the paragraph itself: its descendants outside nested paragraphs and
// mc:Fallback branches.
void bestand_sammeln(const Node& n, Absatzeintrag& e) {
    for (const Node& k : n.children()) {
        if (wml::ist(k, "p") || reading::docx::ist_fallback(k)) continue;
        if (k.is(M, "oMathPara") || (k.is(M, "oMath") && !n.is(M, "oMathPara"))) e.formel.push_back(formeltext(k));
        if (wml::ist(k, "hyperlink") && (k.attr("id", wml::R) || k.attr("id", wml::R_STRICT) || wml::attr(k, "anchor")))
            ++e.bestand["hyperlink"];
        else if (wml::ist(k, "sdt"))
            ++e.bestand["sdt"];
        else if (wml::ist(k, "fldSimple") ||
                 (wml::ist(k, "fldChar") && wml::attr(k, "fldCharType").value_or("") == "begin"))
            ++e.bestand["feld"];
        else if (wml::ist(k, "footnoteReference") || wml::ist(k, "endnoteReference") || wml::ist(k, "footnoteRef") ||
                 wml::ist(k, "endnoteRef"))
            ++e.bestand["note"];
        else if (wml::ist(k, "drawing") || wml::ist(k, "pict") || wml::ist(k, "object"))
            ++e.bestand["zeichnung"];
        bestand_sammeln(k, e);
    }
}

std::u32string absatztext(const Node& p) {
    std::u32string t = reading::docx::paragraph_text(p);
    std::replace(t.begin(), t.end(), U'\t', U' ');
    return text::join(text::split(engine::zeichen_falten(t)), U" ");
}

std::string stamm(std::string_view name) {
    std::string_view datei = name.substr(name.find_last_of('/') + 1);
    return std::string(datei.substr(0, datei.find('.')));
}

}  // namespace

const xml::Document* Teile::teil(std::string_view name) const {
    for (const auto& [n, d] : teile)
        if (n == name) return &d;
    return nullptr;
}

bool Absatzeintrag::leer() const {
    if (!text.empty() || !formel.empty()) return false;
    return std::all_of(bestand.begin(), bestand.end(), [](const auto& e) { return e.second == 0; });
}

namespace {

// The wording parts and roles of quelle as read, not yet resolved to a version.
Teile teile_roh(const fs::path& quelle, const xml::Document* hauptteil) {
    Teile t;
    std::error_code fehler;
    if (fs::is_directory(quelle, fehler)) {
        std::vector<std::string> namen;
        for (const auto& eintrag : fs::directory_iterator(quelle / "word")) {
            const std::string name = "word/" + eintrag.path().filename().string();
            if (eintrag.is_regular_file() && wortlautteil(name)) namen.push_back(name);
        }
        ordnen(namen);
        for (const std::string& name : namen) {
            try {
                t.teile.emplace_back(name, hauptteil && name == HAUPTTEIL ? hauptteil->copy()
                                                                          : reading::xml_lesen(quelle / name));
            } catch (const std::exception&) {
                erwartetes_fehlschlagen("rueckgewinnung._teile_lesen:teil");
            }
        }
        t.rollen = rollen_aus(t, [&] {
            return std::optional<xml::Document>(reading::xml_lesen(quelle / "word" / "_rels" / "document.xml.rels"));
        });
    } else {
        const zip::Archive paket = zip::Archive::open(quelle);
        reading::pruefe_paket_zum_lesen(paket);
        std::vector<std::string> namen;
        for (const zip::Entry& e : paket.entries())
            if (wortlautteil(e.name)) namen.push_back(e.name);
        ordnen(namen);
        for (const std::string& name : namen) {
            try {
                if (hauptteil && name == HAUPTTEIL)
                    t.teile.emplace_back(name, hauptteil->copy());
                else if (const auto bytes = reading::teil_lesen(paket, name))
                    t.teile.emplace_back(name, reading::xml_aus_text(*bytes));
            } catch (const std::exception&) {
                erwartetes_fehlschlagen("rueckgewinnung._teile_lesen:teil");
            }
        }
        t.rollen = rollen_aus(t, [&]() -> std::optional<xml::Document> {
            const auto bytes = reading::teil_lesen(paket, "word/_rels/document.xml.rels");
            if (!bytes) return std::nullopt;
            return reading::xml_aus_text(*bytes);
        });
    }
    return t;
}

// A note whose reference a version's main text does not hold is no part of that version: Word
// removes a note with its reference, while the note's own text stands unmarked in the notes part
// (a note the comparison adds or removes is marked at its reference only). Separators stay.
void unverwiesene_noten_entfernen(Teile& t) {
    const xml::Document* haupt = t.teil(HAUPTTEIL);
    if (!haupt) return;
    struct Art {
        std::string_view teil, verweis, note;
    };
    for (const Art& art : {Art{"word/footnotes.xml", "footnoteReference", "footnote"},
                           Art{"word/endnotes.xml", "endnoteReference", "endnote"}}) {
        std::set<std::string> verwiesen;
        for (const Node& r : wml::alle(haupt->root(), art.verweis))
            if (const auto id = wml::attr(r, "id")) verwiesen.insert(*id);
        for (auto& [name, dok] : t.teile) {
            if (name != art.teil) continue;
            for (const Node& note : wml::kinder(dok.root(), art.note)) {
                const std::string typ = wml::attr(note, "type").value_or("");
                if (typ == "separator" || typ == "continuationSeparator" || typ == "continuationNotice") continue;
                if (!verwiesen.count(wml::attr(note, "id").value_or(""))) note.remove();
            }
        }
    }
}

Teile aufgeloest(Teile t, std::string_view fassung) {
    for (auto& [name, dok] : t.teile) aufloesen(dok.root(), fassung);
    unverwiesene_noten_entfernen(t);
    return t;
}

}  // namespace

Teile teile_lesen(const fs::path& quelle, std::string_view fassung, const xml::Document* hauptteil) {
    return aufgeloest(teile_roh(quelle, hauptteil), fassung);
}

namespace {

// A source's paragraph entries of the parts the check may compare (the main text, the notes and
// the parts its header and footer roles name), taken where the source is read, and, when kept,
// its trees, which the check then frees beside its caller.
struct Quellenlisten {
    std::vector<std::pair<std::string, std::vector<Absatzeintrag>>> teile;
    reading::Rollenkarte rollen;
    Teile baeume;
    const std::vector<Absatzeintrag>* teil(std::string_view name) const {
        for (const auto& [n, liste] : teile)
            if (n == name) return &liste;
        return nullptr;
    }
};

Quellenlisten quellenlisten(const fs::path& quelle, bool baeume_behalten, const xml::Document* hauptteil = nullptr) {
    Quellenlisten l;
    l.baeume = teile_lesen(quelle, "quelle", hauptteil);
    const Teile& t = l.baeume;
    l.rollen = t.rollen;
    std::vector<std::string> namen{"word/document.xml", "word/footnotes.xml", "word/endnotes.xml"};
    for (const auto& [rolle, datei] : t.rollen) namen.push_back("word/" + datei);
    for (const std::string& name : namen) {
        const xml::Document* dok = t.teil(name);
        if (dok && !l.teil(name)) l.teile.emplace_back(name, absatzliste(dok->root(), false));
    }
    if (!baeume_behalten) l.baeume = Teile();
    return l;
}

}  // namespace

// Read ahead, the trees are freed where they were read: nobody waits for that thread.
struct Quellenvorlauf {
    Nebenlauf<Quellenlisten> alt, neu;
};

std::shared_ptr<Quellenvorlauf> quellen_vorlesen(const fs::path& old_path, const fs::path& new_path,
                                                 std::shared_ptr<const xml::Document> alt_hauptteil,
                                                 std::shared_ptr<const xml::Document> neu_hauptteil) {
    const auto lesen = [](const fs::path& pfad, std::shared_ptr<const xml::Document> hauptteil) {
        return Nebenlauf<Quellenlisten>(
            [pfad, hauptteil = std::move(hauptteil)]() mutable {
                Quellenlisten l = quellenlisten(pfad, false, hauptteil.get());
                hauptteil.reset();  // the last holder frees it here, where nobody waits
                return l;
            });
    };
    return std::shared_ptr<Quellenvorlauf>(
        new Quellenvorlauf{lesen(old_path, std::move(alt_hauptteil)), lesen(new_path, std::move(neu_hauptteil))});
}

std::vector<Absatzeintrag> absatzliste(const Node& root, bool hauptteil) {
    std::vector<Absatzeintrag> aus;
    for (const Node& p : wml::alle(root, "p")) {
        if (reading::docx::is_in_fallback(p) || in_absatz(p) || ist_trennnote(p)) continue;
        Absatzeintrag e;
        e.text = absatztext(p);
        if (hauptteil && ist_anhangbeginn(e.text)) break;
        bestand_sammeln(p, e);
        std::sort(e.formel.begin(), e.formel.end());
        if (!e.leer()) aus.push_back(std::move(e));
    }
    return aus;
}

int vergleiche(const std::vector<Absatzeintrag>& ist, const std::vector<Absatzeintrag>& soll, std::string_view teil,
               std::string_view art, std::string_view fassung, std::string_view lang, std::vector<std::string>& warnungen,
               int hoechstens) {
    std::vector<std::u32string> a, b;
    for (const Absatzeintrag& e : soll) a.push_back(e.text);
    for (const Absatzeintrag& e : ist) b.push_back(e.text);
    const engine::BlockMatcher<std::u32string> matcher(a, b, false);
    const auto platz = [&] { return static_cast<int>(warnungen.size()) < hoechstens; };
    int abweichungen = 0;
    for (const engine::Opcode& op : matcher.opcodes()) {
        if (op.tag == engine::Tag::equal) {
            for (std::size_t k = 0; k < op.i2 - op.i1; ++k) {
                const Absatzeintrag& q = soll[op.i1 + k];
                const Absatzeintrag& v = ist[op.j1 + k];
                std::optional<std::string> fehlt;
                if (q.formel != v.formel) {
                    fehlt = "formel";
                } else {
                    for (std::string_view schluessel : BESTAND) {
                        const auto zahl = [&](const Absatzeintrag& e) {
                            const auto it = e.bestand.find(std::string(schluessel));
                            return it == e.bestand.end() ? 0 : it->second;
                        };
                        if (zahl(q) != zahl(v)) {
                            fehlt = std::string(schluessel);
                            break;
                        }
                    }
                }
                if (!fehlt) continue;
                ++abweichungen;
                if (platz())
                    warnungen.push_back(warnung(true, teil, op.i1 + k + 1, art, fassung,
                                                wort("bestand", lang) + ": " + wort(*fehlt, lang), q.text, lang));
            }
        } else if (op.i2 > op.i1) {
            for (std::size_t i = op.i1; i < op.i2; ++i) {
                ++abweichungen;
                if (platz()) warnungen.push_back(warnung(false, teil, i + 1, art, fassung, wort("wortlaut", lang), soll[i].text, lang));
            }
        } else {
            for (std::size_t j = op.j1; j < op.j2; ++j) {
                ++abweichungen;
                if (platz()) warnungen.push_back(warnung(false, teil, op.i1 + 1, art, fassung, wort("wortlaut", lang), ist[j].text, lang));
            }
        }
    }
    return abweichungen;
}

Quellennachweis fassungen_pruefen(const fs::path& vergleich, const fs::path& old_path, const fs::path& new_path,
                                  std::string_view lang, std::vector<Nebenlauf<void>>* freigaben,
                                  Quellenvorlauf* vorlauf, const xml::Document* hauptteil) {
    const auto docx = [](const fs::path& p) {
        return !p.empty() && text::lower(text::from_utf8(p.extension().string())) == U".docx";
    };
    if (!docx(old_path) || !docx(new_path)) return {};
    try {
        // Acceptance against the new document and rejection against the old one run side by
        // side, and in each the comparison and the source are read side by side. Each pass reads
        // the comparison on its own: a copied tree would share its name dictionary with the
        // original, which two threads must not fill at once.
        struct Durchgang {
            const fs::path& quelle;
            Nebenlauf<Quellenlisten>* vorab;  // the source read ahead, if it was
            std::string_view fassung_vergleich, art, fassung;
        };
        struct Befund {
            std::vector<std::string> warnungen;
            int abweichungen = 0;
        };
        // What a pass read stays in gelesen, so that the caller decides where it is freed.
        struct Gelesen {
            Teile ist;
            Quellenlisten soll;
        };
        constexpr std::array<std::string_view, 3> FESTE{HAUPTTEIL, "word/footnotes.xml", "word/endnotes.xml"};
        const auto durchgang = [&](const Durchgang& d, std::optional<Gelesen>& gelesen) {
            std::optional<Nebenlauf<Quellenlisten>> selbst;
            if (!d.vorab) selbst.emplace([&d] { return quellenlisten(d.quelle, true); });
            Nebenlauf<Quellenlisten>& quelle = d.vorab ? *d.vorab : *selbst;
            Teile gelesen_ist = teile_lesen(vergleich, d.fassung_vergleich, hauptteil);
            // The comparison's lists of these parts are made while the source is still read.
            std::array<std::optional<std::vector<Absatzeintrag>>, FESTE.size()> listen_ist;
            for (std::size_t k = 0; k < FESTE.size(); ++k)
                if (const xml::Document* i = gelesen_ist.teil(FESTE[k]))
                    listen_ist[k] = absatzliste(i->root(), FESTE[k] == HAUPTTEIL);
            gelesen.emplace(Gelesen{std::move(gelesen_ist), quelle.holen()});
            const Teile& ist = gelesen->ist;
            const Quellenlisten& soll = gelesen->soll;
            Befund b;
            for (std::size_t k = 0; k < FESTE.size(); ++k) {
                const std::vector<Absatzeintrag>* s = soll.teil(FESTE[k]);
                if (!listen_ist[k] && !s) continue;
                b.abweichungen += vergleiche(listen_ist[k] ? *listen_ist[k] : std::vector<Absatzeintrag>{},
                                             s ? *s : std::vector<Absatzeintrag>{}, stamm(FESTE[k]), d.art, d.fassung,
                                             lang, b.warnungen);
            }
            for (const auto& [rolle, datei] : soll.rollen) {
                std::string gegenstueck;
                for (const auto& [r, f] : ist.rollen)
                    if (r == rolle) gegenstueck = f;
                if (gegenstueck.empty())
                    for (const auto& [r, f] : ist.rollen)
                        if (r.art == rolle.art && r.typ == rolle.typ && r.sektion == 0) gegenstueck = f;
                if (gegenstueck.empty()) continue;
                const xml::Document* i = ist.teil("word/" + gegenstueck);
                const std::vector<Absatzeintrag>* s = soll.teil("word/" + datei);
                if (!i || !s) continue;
                b.abweichungen += vergleiche(absatzliste(i->root(), false), *s, rolle.art, d.art, d.fassung, lang,
                                             b.warnungen);
            }
            return b;
        };
        // Each pass's trees are freed on a worker of their own once the pass is done: the first's
        // beside the wait for the second, the second's beside whatever the caller does next.
        std::vector<Nebenlauf<void>> hier;
        std::vector<Nebenlauf<void>>& frei = freigaben ? *freigaben : hier;
        const auto gelesen = std::make_shared<std::array<std::optional<Gelesen>, 2>>();
        const Durchgang ablehnung{old_path, vorlauf ? &vorlauf->alt : nullptr, "verworfen", "ablehnung", "ausgang"};
        Nebenlauf<Befund> zweiter([&] { return durchgang(ablehnung, (*gelesen)[1]); });
        const Befund erster = durchgang(Durchgang{new_path, vorlauf ? &vorlauf->neu : nullptr, "angenommen", "annahme", "ziel"}, (*gelesen)[0]);
        frei.emplace_back([gelesen] { (*gelesen)[0].reset(); });
        const Befund danach = zweiter.holen();
        frei.emplace_back([gelesen] { (*gelesen)[1].reset(); });
        // The warnings as one pass after the other would have named them: the first pass's, then
        // the second's while there is room.
        Quellennachweis n;
        n.warnungen = erster.warnungen;
        for (const std::string& w : danach.warnungen)
            if (static_cast<int>(n.warnungen.size()) < HOECHSTENS_WARNUNGEN) n.warnungen.push_back(w);
        n.abweichungen = erster.abweichungen + danach.abweichungen;
        const int genannt = static_cast<int>(n.warnungen.size());
        if (n.abweichungen > genannt)
            n.warnungen.push_back(ersetzen(wort("weitere", lang), "n", std::to_string(n.abweichungen - genannt)));
        n.geprueft = true;
        return n;
    } catch (const std::exception&) {
        stille_ausnahme("rueckgewinnung.fassungen_pruefen");
        return {};
    }
}

}  // namespace quarvel::printing::rueckgewinnung
