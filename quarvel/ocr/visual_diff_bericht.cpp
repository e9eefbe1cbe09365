// The visual-difference report: a cover with legend, summary and numbered list, then every page of
// the new version as an image with a numbered frame around each finding; and the module's own
// command line.
#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <set>

#include "quarvel/base/jpeg.hpp"
#include "quarvel/base/layout.hpp"
#include "quarvel/base/pdf_write.hpp"
#include "quarvel/base/pdf_zeichnen.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/ocr/seitenbild.hpp"
#include "quarvel/ocr/visual_diff.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"

namespace fs = std::filesystem;

namespace quarvel::ocr {

namespace {

using Texte = std::map<std::string, std::string, std::less<>>;

const Texte& deutsch() {
    static const Texte t = {
        {"title", "Bildhafter Vergleich"},
        {"legend", "Zeichenerklärung"},
        {"summary", "Zusammenfassung"},
        {"page", "Seite"},
        {"added", "hinzugekommen"},
        {"removed", "entfallen"},
        {"changed", "verändert"},
        {"page_added", "Seite eingefügt"},
        {"page_removed", "Seite entfallen"},
        {"count", "{n} Befund(e) auf {p} Seite(n)"},
        {"none", "Keine bildhaften Unterschiede."},
        {"old", "Ausgangsfassung"},
        {"new", "Vergleichsfassung"},
        {"removed_pages", "Entfallene Seiten der Ausgangsfassung: {s}"},
        {"mark", "Nr. {n}: {k}"},
        {"old_page", "Seite {p} der Ausgangsfassung"},
    };
    return t;
}

const Texte& englisch() {
    static const Texte t = {
        {"title", "Visual comparison"},
        {"legend", "Legend"},
        {"summary", "Summary"},
        {"page", "Page"},
        {"added", "added"},
        {"removed", "removed"},
        {"changed", "changed"},
        {"page_added", "page inserted"},
        {"page_removed", "page removed"},
        {"count", "{n} finding(s) on {p} page(s)"},
        {"none", "No visual differences."},
        {"old", "Original version"},
        {"new", "Comparison version"},
        {"removed_pages", "Pages of the original version that were removed: {s}"},
        {"mark", "No. {n}: {k}"},
        {"old_page", "page {p} of the original version"},
    };
    return t;
}

const std::vector<std::string>& arten() {
    static const std::vector<std::string> a = {"added", "removed", "changed", "page_added", "page_removed"};
    return a;
}

const layout::Farbe& farbe_von(std::string_view kind) {
    if (kind == "added" || kind == "page_added") return reports::BLUE;
    if (kind == "removed" || kind == "page_removed") return reports::RED;
    return reports::VIOLET;
}

bool ist_seitenbefund(std::string_view kind) { return kind == "page_added" || kind == "page_removed"; }

constexpr double A4_B = layout::A4_BREITE, A4_H = layout::A4_HOEHE;
constexpr double LINKS = 56;
const layout::Farbe SCHWARZ{};

// The report's fonts: the shared Unicode family, or Helvetica (through fontconfig's substitute).
std::string berichtsschrift() {
    try {
        return reports::register_unicode_fonts();
    } catch (const std::exception&) {
        stille_ausnahme("visual_diff._berichtsschrift");
        return "Helvetica";
    }
}

struct Nummerierung {
    std::vector<std::vector<std::size_t>> je_seite;  // drawn page -> findings in drawing order
    std::vector<int> nummer;                          // finding -> its number from 1
};

// Findings of the drawn pages by page, each page's from the top, then the left; then the others.
Nummerierung nummerieren(const std::vector<VisualChange>& changes, int seiten) {
    Nummerierung n;
    n.je_seite.resize(static_cast<std::size_t>(seiten));
    n.nummer.assign(changes.size(), 0);
    for (std::size_t k = 0; k < changes.size(); ++k)
        if (changes[k].page_index >= 0 && changes[k].page_index < seiten)
            n.je_seite[static_cast<std::size_t>(changes[k].page_index)].push_back(k);
    int naechste = 1;
    for (auto& liste : n.je_seite) {
        std::stable_sort(liste.begin(), liste.end(), [&](std::size_t a, std::size_t b) {
            const Bruchbox &x = changes[a].box_frac, &y = changes[b].box_frac;
            return std::pair(x[1], x[0]) < std::pair(y[1], y[0]);
        });
        for (std::size_t k : liste) n.nummer[k] = naechste++;
    }
    for (std::size_t k = 0; k < changes.size(); ++k)
        if (n.nummer[k] == 0) n.nummer[k] = naechste++;
    return n;
}

// "Nr. 3: entfallen", for a removed page followed by its old page number in parentheses.
std::string marke(const VisualChange& c, int nummer, std::string_view lang) {
    std::string s = _t("mark", lang, {{"n", std::to_string(nummer)}, {"k", _t(c.kind, lang)}});
    if (c.kind == "page_removed" && c.old_page_index)
        s += " (" + _t("old_page", lang, {{"p", std::to_string(*c.old_page_index + 1)}}) + ")";
    return s;
}

// Draws with y measured from the bottom of the page, as the cover's layout is given.
struct Deckblatt {
    pdf_zeichnen::Blatt& blatt;
    std::string schrift;
    double y = A4_H - 70;

    void zeile(const std::string& text, double groesse, bool fett, const layout::Farbe& farbe, double x = LINKS) {
        blatt.text(x, A4_H - y, text, schrift, groesse, farbe, fett);
    }
};

void deckblatt_zeichnen(pdf_zeichnen::Blatt& blatt, const std::string& schrift, const std::vector<VisualChange>& changes,
                        const Nummerierung& nummern, const fs::path& new_path,
                        const std::optional<fs::path>& old_path, std::string_view lang) {
    blatt.neue_seite(A4_B, A4_H);
    Deckblatt d{blatt, schrift};
    d.zeile(_t("title", lang), 16, true, reports::NAVY);
    d.y -= 26;
    if (old_path) {
        d.zeile(_t("old", lang) + ": " + old_path->filename().string(), 9.5, false, SCHWARZ);
        d.y -= 13;
    }
    d.zeile(_t("new", lang) + ": " + new_path.filename().string(), 9.5, false, SCHWARZ);
    d.y -= 24;

    d.zeile(_t("legend", lang), 11, true, SCHWARZ);
    d.y -= 16;
    for (const std::string& art : arten()) {
        blatt.rechteck_umranden(LINKS, A4_H - (d.y - 2 + 9), 18, 9, farbe_von(art), 1.5);
        d.zeile(_t(art, lang), 9.5, false, SCHWARZ, 82);
        d.y -= 14;
    }
    d.y -= 10;
    d.zeile(_t("summary", lang), 11, true, SCHWARZ);
    d.y -= 16;
    const VisualSummary s = summarize(changes);
    if (changes.empty()) {
        d.zeile(_t("none", lang), 9.5, false, SCHWARZ);
        d.y -= 13;
        return;
    }
    d.zeile(_t("count", lang, {{"n", std::to_string(s.total)}, {"p", std::to_string(s.pages.size())}}), 9.5, false, SCHWARZ);
    d.y -= 13;
    const std::map<std::string, int> anzahl = {{"added", s.added},
                                               {"removed", s.removed},
                                               {"changed", s.changed},
                                               {"page_added", s.page_added},
                                               {"page_removed", s.page_removed}};
    for (const std::string& art : arten())
        if (anzahl.at(art) > 0) {
            d.zeile(std::to_string(anzahl.at(art)) + " " + _t(art, lang), 9.5, false, SCHWARZ);
            d.y -= 13;
        }
    if (s.page_removed > 0) {
        std::set<int> alte;
        for (const VisualChange& c : changes)
            if (c.kind == "page_removed" && c.old_page_index) alte.insert(*c.old_page_index + 1);
        std::string liste;
        for (int seite : alte) liste += (liste.empty() ? "" : ", ") + std::to_string(seite);
        d.zeile(_t("removed_pages", lang, {{"s", liste}}), 9.5, false, SCHWARZ);
        d.y -= 13;
    }
    d.y -= 8;
    for (const auto& liste : nummern.je_seite)
        for (std::size_t k : liste) {
            if (d.y < 60) {
                blatt.neue_seite(A4_B, A4_H);
                d.y = A4_H - 60;
            }
            const VisualChange& c = changes[k];
            d.zeile(_t("page", lang) + " " + std::to_string(c.page_index + 1) + ": " + marke(c, nummern.nummer[k], lang), 9.5,
                    false, farbe_von(c.kind));
            d.y -= 12;
        }
}

// One page of the new version as its image (JPEG, or uncompressed when that fails) with the frames
// and labels of its findings; false when the page yields no image.
bool seite_zeichnen(pdf_zeichnen::Blatt& blatt, const std::string& schrift, const fs::path& new_path,
                    const pdf::Dokument& doc, int index, double dpi, const std::vector<VisualChange>& changes,
                    const std::vector<std::size_t>& befunde, const std::vector<int>& nummer, std::string_view lang) {
    std::optional<cv::Mat> bild = render_pdf_page_to_image(new_path, index, dpi, &doc);
    if (!bild || bild->empty() || !bild->isContinuous()) return false;
    const double wp = bild->cols * 72.0 / dpi, hp = bild->rows * 72.0 / dpi;
    blatt.neue_seite(wp, hp);
    bool gesetzt = false;
    if (std::optional<std::string> jpeg = jpeg::kodieren(bild->data, bild->cols, bild->rows, 85))
        gesetzt = blatt.jpeg(0, 0, wp, hp, std::move(*jpeg));
    if (!gesetzt) gesetzt = blatt.rgb_bild(0, 0, wp, hp, bild->data, bild->cols, bild->rows);
    bild.reset();
    if (!gesetzt) stille_ausnahme("visual_diff.render_report_pdf:bild");

    const double pad = std::max(2.0, 0.006 * std::max(wp, hp));
    const double linie = std::max(1.2, 0.0025 * std::max(wp, hp));
    for (std::size_t k : befunde) {
        const VisualChange& c = changes[k];
        const Bruchbox& b = c.box_frac;
        // Measured from the bottom of the page, as PDF pages are.
        const double x0 = b[0] * wp - pad, x1 = b[2] * wp + pad;
        const double u0 = hp - b[3] * hp - pad, o0 = hp - b[1] * hp + pad;
        const double links = std::clamp(x0, 0.0, wp), rechts = std::clamp(x1, 0.0, wp);
        const double unten = std::clamp(u0, 0.0, hp), oben = std::clamp(o0, 0.0, hp);
        const std::vector<double> muster = ist_seitenbefund(c.kind) ? std::vector<double>{6, 3} : std::vector<double>{};
        if (std::isfinite(links + rechts + unten + oben))
            blatt.rechteck_umranden(links, hp - oben, rechts - links, oben - unten, farbe_von(c.kind), linie, muster);
        const double lx = std::isfinite(x0) ? std::max(2.0, x0) : 2.0;
        const double ly = hp - oben > 11 ? oben + 2 : std::max(2.0, unten - 10);
        blatt.text(lx, hp - ly, marke(c, nummer[k], lang), schrift, 8, farbe_von(c.kind), true);
    }
    return true;
}

pdf_write::Metadaten berichtsangaben(const fs::path& new_path, const std::optional<fs::path>& old_path,
                                     std::string_view lang) {
    pdf_write::Metadaten m;
    try {
        m = reports::metadaten_angaben(old_path.value_or(fs::path()), new_path, lang);
        m.title = _t("title", lang) + ": " + m.title;
    } catch (const std::exception&) {
        stille_ausnahme("visual_diff.render_report_pdf:metadaten");
        m.title = _t("title", lang);
        m.author = std::string(COMPANY_LINE);
        m.creator = "Semvora";
        m.lang = text::to_utf8(text::lower(text::from_utf8(lang.substr(0, 2))));
    }
    m.subject = _t("title", lang);
    return m;
}

}  // namespace

std::string _t(std::string_view key, std::string_view lang, const std::vector<std::pair<std::string, std::string>>& werte) {
    std::string code = lang.empty() ? "de" : std::string(lang.substr(0, 2));
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const Texte& tabelle = code == "de" ? deutsch() : englisch();
    auto t = tabelle.find(key);
    if (t == tabelle.end()) t = englisch().find(key);
    std::string s = t == englisch().end() ? std::string(key) : t->second;
    for (const auto& [name, wert] : werte) {
        const std::string platz = "{" + name + "}";
        for (std::size_t p = s.find(platz); p != std::string::npos; p = s.find(platz, p + wert.size()))
            s.replace(p, platz.size(), wert);
    }
    return s;
}

std::optional<fs::path> render_report_pdf(const fs::path& new_path, const std::vector<VisualChange>& changes,
                                          const fs::path& output_path, double dpi, std::optional<int> max_pages,
                                          std::string_view lang, const std::optional<fs::path>& old_path) {
    if (!(dpi > 0) || !std::isfinite(dpi)) dpi = 150;
    std::optional<pdf::Dokument> doc;
    int seiten = 0;
    try {
        doc.emplace(pdf::Dokument::oeffnen(new_path));
        seiten = doc->seitenzahl();
    } catch (const std::exception&) {
        erwartetes_fehlschlagen("visual_diff.render_report_pdf:oeffnen");
        return std::nullopt;
    }
    if (seiten == 0) return std::nullopt;
    if (max_pages && *max_pages > 0) seiten = std::min(seiten, *max_pages);

    const std::string schrift = berichtsschrift();
    const Nummerierung nummern = nummerieren(changes, seiten);
    pdf_write::Fertigstellung zusaetze;
    zusaetze.metadaten = berichtsangaben(new_path, old_path, lang);
    try {
        pdf_zeichnen::Blatt blatt;
        deckblatt_zeichnen(blatt, schrift, changes, nummern, new_path, old_path, lang);
        for (int i = 0; i < seiten; ++i)
            seite_zeichnen(blatt, schrift, new_path, *doc, i, dpi, changes, nummern.je_seite[static_cast<std::size_t>(i)],
                           nummern.nummer, lang);
        doc.reset();
        pdf_write::fertigstellen(blatt.abschliessen(), zusaetze, output_path);
        return output_path;
    } catch (const std::exception&) {
        log_exception("visual_diff.render_report_pdf");
        return std::nullopt;
    }
}

int visual_diff_main(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    auto aufruf = [&] {
        err << "Aufruf: semvora --bildvergleich ALT.pdf NEU.pdf BERICHT.pdf [dpi]\n" << std::flush;
        return 2;
    };
    if (argv.size() < 3) return aufruf();
    double dpi = 150;
    if (argv.size() > 3) {
        try {
            std::size_t gelesen = 0;
            dpi = std::stod(argv[3], &gelesen);
            if (gelesen != argv[3].size() || !(dpi > 0) || !std::isfinite(dpi)) return aufruf();
        } catch (const std::exception&) {
            return aufruf();
        }
    }
    const std::vector<VisualChange> changes = compare_pdf_pages(argv[0], argv[1], dpi);
    out << "Visuelle Unterschiede: " << als_json(summarize(changes)).dump() << '\n';
    const std::optional<fs::path> bericht = render_report_pdf(argv[1], changes, argv[2], dpi);
    out << "Bericht: " << (bericht ? bericht->string() : std::string("nicht erstellt")) << '\n' << std::flush;
    return 0;
}

}  // namespace quarvel::ocr
