/*
 * Reads the pages of a PDF into an ExtractedDocument of paragraphs, formats and warnings. Each
 * page's characters are cleaned, completed with the text of number images, divided into columns
 * and turned into line fragments and table rows. Pages without usable text are queued for the
 * installed recognition, whose results replace or extend the page's entry before the page stage
 * and the paragraph stage build the text. The steps share counters that later decide the warnings,
 * so their order in PdfLeser::lesen matters. Optional steps catch their exceptions and fall back
 * to a poorer reading instead of ending it. A separate test looks for struck-out text in a
 * document's first pages, and a mutex guards the installed callbacks.
 */
#include "quarvel/reading/pdf_lesen.hpp"
#include "quarvel/reading/tabellengitter.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/nummernbilder.hpp"
#include "quarvel/reading/pdf_absaetze.hpp"
#include "quarvel/reading/pdf_seiten.hpp"
#include "quarvel/reading/pdf_seitenstufe.hpp"
#include "quarvel/reading/pdf_zeilen.hpp"
#include "quarvel/reading/seitenlesung.hpp"
#include "quarvel/reading/seitenzeichen.hpp"
#include "quarvel/reading/texterkennung.hpp"

namespace quarvel::reading {

namespace fs = std::filesystem;

namespace {

constexpr int ERKENNUNG_HOECHSTENS = 8;       // pages recognised at once
constexpr std::size_t MARKUP_SEITEN = 10;     // pages looked at for printed redline markup
constexpr std::size_t MARKUP_ZEICHEN = 15;    // struck characters that make one
constexpr double MARKUP_WAAGRECHT = 0.6;      // points a rule's ends may differ in height
constexpr double MARKUP_TOLERANZ = 0.6;       // share of a character's height
// A strike runs through the letters: between these shares of the character's height above its
// baseline. An underline below them and a table's rule above or below a row are no strike.
constexpr double STRICH_UNTEN = 0.12, STRICH_OBEN = 0.6;
// The characters one strike crosses cover at least this share of its length: a rule of a table
// or form that runs on beyond the text it passes is no strike.
constexpr double STRICH_DECKUNG = 0.5;
constexpr std::size_t KAUM_TEXT = 20;         // characters of a whole document that are hardly any
// Rule-character pairs the redline test looks at before it answers no: a page that sets
// thousands of rules beside thousands of characters it never touches must not take hours.
constexpr std::size_t MARKUP_HOECHSTVERGLEICHE = 50'000'000;

// Installed once at start-up and read by every reading.
struct Anbindung {
    // Guards both callbacks. Users copy a callback out under the lock and call the copy after
    // releasing it, so a long recognition does not hold up another reading.
    std::mutex sperre;
    Texterkennung erkennung;
    std::function<bool(const fs::path&)> grafiktest;
};

// The static is built on the first call, and the language makes that thread-safe, so a
// registration cannot come before the object exists.
Anbindung& anbindung() {
    static Anbindung a;
    return a;
}

// A page starts as textebene. It becomes erkannt when recognition replaces its whole content, and
// gemischt when recognised picture regions are added to its text layer.
enum class Quelle { textebene, erkannt, gemischt };

// One entry per page in page order. The index in eintraege_ is the page index, and both
// recognition steps rely on that to find a page again.
struct Arbeitseintrag {
    Quelle quelle = Quelle::textebene;
    std::vector<LineFragment> fragmente;
    // The height that the fragments' positions refer to. A recognised page takes the height the
    // recognition reports, if that is positive.
    double hoehe = 0;
    std::vector<PageBlock> tabellenzeilen;  // the rows of the page's ruled tables, read by their cells
};

// The band of a vertical position: its whole-number part, kept within a range a long holds.
long band(double y) { return static_cast<long>(std::trunc(std::clamp(y, -1e12, 1e12))); }

// Counts code points, blanks included. The sum only serves to tell a document with hardly any
// text.
std::size_t textlaenge(const std::vector<LineFragment>& fragmente) {
    std::size_t n = 0;
    for (const auto& f : fragmente) n += f.text.size();
    return n;
}

// The line fragments of a page's records, column by column; all at once when the column search fails.
std::vector<LineFragment> fragmente_aus(const std::vector<Zeilenglied>& glieder, double breite, double hoehe) {
    try {
        return spalten_fragmente(glieder, breite, hoehe);
    } catch (const std::exception&) {
        // Without the column search the lines of neighbouring columns may run together, but the
        // page keeps its text.
        return _pdf_chars_to_line_fragments(std::span<const Zeilenglied>(glieder), hoehe);
    }
}

// The same with the page's division into columns made beforehand.
std::vector<LineFragment> fragmente_aus(const std::vector<Zeilenglied>& glieder, const Spaltenteilung& teilung, double hoehe) {
    try {
        return spalten_fragmente(glieder, teilung, hoehe);
    } catch (const std::exception&) {
        return _pdf_chars_to_line_fragments(std::span<const Zeilenglied>(glieder), hoehe);
    }
}

// A text page as the page stage takes it: on a page of one column its ruled tables read by their
// cells, the rest line fragments column by column.
Arbeitsseite textlage(std::vector<Zeichen> zeichen, const Spaltenteilung& teilung, const std::vector<Tabellengitter>& gitter, double hoehe) {
    Arbeitsseite a;
    a.hoehe = hoehe;
    // Tables are read by their cells only on a page without a gutter; with columns the characters
    // go through the column reading alone. zeichen is replaced by the rest only after gitter_lesen
    // has succeeded, so after an exception the whole page is still read as lines.
    if (teilung.rinnen.empty() && !gitter.empty()) {
        try {
            Gitterlesung g = gitter_lesen(zeichen, gitter, hoehe);
            zeichen = std::move(g.rest);
            a.tabellenzeilen = std::move(g.zeilen);
        } catch (const std::exception&) {
            stille_ausnahme("extract._extract_pdf:tabellen");
        }
    }
    a.fragmente = fragmente_aus(zeilenglieder(zeichen), teilung, hoehe);
    return a;
}

Zeilenglied glied_aus(const Erkanntwort& w) {
    Zeilenglied g;
    g.text = w.text;
    g.x0 = w.x0;
    g.x1 = w.x1;
    g.top = w.top;
    g.bottom = w.bottom;
    // A recognised word brings no font size, so the height of its box stands in: top 100 and
    // bottom 112 give 12. The floor of 1 keeps a flat or inverted box from yielding zero or a
    // negative size.
    g.size = std::max(1.0, w.bottom - w.top);
    g.ocr_word = true;
    g.conf = w.conf;
    return g;
}

// Fragments of a recognised page's words: columns sought over the word boxes, with the rightmost
// word edge as the page width.
std::vector<LineFragment> fragmente_aus_woertern(const std::vector<Erkanntwort>& woerter, double hoehe) {
    // Words carry no page width, so the right edge of the rightmost word is used. A word list
    // without entries gives width 0 and no members.
    std::vector<Zeilenglied> glieder;
    double breite = 0;
    for (const auto& w : woerter) {
        glieder.push_back(glied_aus(w));
        breite = std::max(breite, w.x1);
    }
    return fragmente_aus(glieder, breite, hoehe);
}

// Plain recognised text without positions: its lines spread evenly over the middle 60 % of the page.
std::vector<LineFragment> fragmente_aus_text(std::u32string_view text, double hoehe) {
    std::vector<std::u32string> zeilen;
    for (const auto& z : text::splitlines(text))
        if (!text::strip(z).empty()) zeilen.push_back(text::strip(z));
    const double h = hoehe > 0 ? hoehe : 800.0;
    // With a height of 800 and four lines, oben is 160 and schritt 120, so the middles lie at 160,
    // 280, 400 and 520. The divisor of at least 1 avoids a division by zero when no line is left
    // after blank ones are dropped.
    const double oben = 0.2 * h, schritt = 0.6 * h / static_cast<double>(std::max<std::size_t>(1, zeilen.size()));
    std::vector<LineFragment> aus;
    for (std::size_t k = 0; k < zeilen.size(); ++k) {
        LineFragment f;
        // Nothing is known about widths or font size, so all lines share the same edges and size
        // and differ only in height and text.
        f.x0 = 0;
        f.x1 = 100;
        f.ymid = oben + static_cast<double>(k) * schritt;
        // Each box takes 80 % of a step, which leaves a gap between neighbours: with a step of 120
        // the line at 160 reaches from 112 to 208, and the next starts at 232.
        f.y0 = f.ymid - 0.4 * schritt;
        f.y1 = f.ymid + 0.4 * schritt;
        f.text = zeilen[k];
        f.size = 11;
        aus.push_back(std::move(f));
    }
    return aus;
}

// The two letters of the first language given: the window's, else the notices', else German.
std::string sprachkuerzel(std::initializer_list<std::string_view> kandidaten) {
    for (std::string_view k : kandidaten) {
        // Blanks are stripped and letters lowered before the cut, so " De-AT " gives "de". A
        // candidate of blanks alone counts as not given and the next one is tried.
        std::string s = text::to_utf8(text::lower(text::strip(text::from_utf8(k))));
        if (!s.empty()) return s.substr(0, std::min<std::size_t>(2, s.size()));
    }
    return "de";
}

// Joins the texts in German quotation marks, separated by semicolons: the texts 3 and 4 give „3“;
// „4“. An empty list gives an empty string.
std::string quoted_liste(const std::vector<std::u32string>& texte) {
    std::string aus;
    for (std::size_t i = 0; i < texte.size(); ++i) {
        if (i) aus += "; ";
        aus += "\u201E" + text::to_utf8(texte[i]) + "\u201C";
    }
    return aus;
}

// The page furniture the page stage and the paragraph stage left out, page by page.
std::vector<Randzeile> randzeilen(const Seitenstufe& stufe,
                                  const std::vector<std::vector<std::pair<std::u32string, bool>>>& kopf_fuss) {
    std::vector<Randzeile> aus;
    // The two lists may differ in length, so the loop runs to the longer one and each is checked
    // before it is indexed. Within a page the elements of the page stage come before the running
    // heads and feet.
    for (std::size_t s = 0; s < std::max(stufe.entfernt.size(), kopf_fuss.size()); ++s) {
        if (s < stufe.entfernt.size())
            for (const auto& [f, art] : stufe.entfernt[s])
                aus.push_back({s,
                               art == Randelement::seitenzaehlung ? "seitenzaehlung"
                               : art == Randelement::briefkopf    ? "briefkopf"
                                                                  : "seitenzier",
                               f.text, f.ymid < 0.5 * f.page_height});
        if (s < kopf_fuss.size())
            for (const auto& [t, oben] : kopf_fuss[s]) aus.push_back({s, "kopf_fuss", t, oben});
    }
    return aus;
}

// What the page pass leaves per page.
struct Seitenbefund {
    std::vector<Zeichen> zeichen;
    Bereinigungszaehler zaehler;
    std::size_t nummern_von = 0, nummern_bis = 0;  // the page's range of the document's number images
    std::vector<Tabellengitter> gitter;            // the page's ruled tables, as the table finder gives them
};

// The whole reading, on pages already in memory.
class PdfLeser {
public:
    PdfLeser(const fs::path& path, const PdfLeseoptionen& o) : path_(path), o_(o), quelle_(path) {
        if (o_.ocr_language.empty()) o_.ocr_language = "auto";
        // The installed callbacks are copied once per reading, so a registration made while the
        // document is being read does not change the recognition halfway through.
        erkennung_ = texterkennung();
    }

    ExtractedDocument lesen(const PdfSeiten& seiten);

private:
    fs::path path_;
    PdfLeseoptionen o_;
    Seitenquelle quelle_;
    Texterkennung erkennung_;

    std::vector<Arbeitseintrag> eintraege_;
    std::vector<std::string> warnings_;
    // ohne_text_ counts the pages queued for recognition and erkannt_ those it gave text for;
    // their difference is the number of unread pages. fremdtext_ counts pages with much text over
    // a large picture area, and textlaenge_ adds up the text found in the document.
    std::size_t seitenzahl_ = 0, ohne_text_ = 0, fremdtext_ = 0, erkannt_ = 0, textlaenge_ = 0;
    long streichung_ = 0, kommentar_ = 0;
    // Page indices for the recognition of whole pages. A page stands either here or in regionen_,
    // not in both, because regions are only sought on pages with a usable text layer.
    std::vector<int> warteschlange_;
    std::map<int, std::vector<std::array<double, 4>>> regionen_;
    // versucht_ and absichtlich_ungelesen_ record why pages stayed unread, and erkennungshinweise
    // picks its warning by them. With neither set, the recognition was unavailable.
    bool versucht_ = false, absichtlich_ungelesen_ = false, markup_ = false;

    std::vector<Rinnenhinweis> rinnen_;  // the gutters of the document's pages

    void seite_einordnen(int index, const PageData& seite, std::vector<Zeichen> zeichen, const Spaltenteilung& teilung,
                         const std::vector<Tabellengitter>& gitter, std::size_t platzhalter);
    void seiten_erkennen();
    void regionen_erkennen();
    void erkennungshinweise();
    void markierungshinweise();
    bool verfuegbar() const;
};

// A missing callback and one that throws both count as unavailable, so callers need no handling of
// their own.
bool PdfLeser::verfuegbar() const {
    if (!erkennung_.verfuegbar) return false;
    try {
        return erkennung_.verfuegbar();
    } catch (const std::exception&) {
        return false;
    }
}

// platzhalter: the page's glyphs without a character, which the clean-up took out of zeichen.
void PdfLeser::seite_einordnen(int index, const PageData& seite, std::vector<Zeichen> zeichen, const Spaltenteilung& teilung,
                               const std::vector<Tabellengitter>& gitter, std::size_t platzhalter) {
    const double hoehe = seite.height, breite = seite.width;
    Arbeitseintrag e;
    e.hoehe = hoehe;
    Arbeitsseite a = textlage(std::move(zeichen), teilung, gitter, hoehe);
    e.fragmente = std::move(a.fragmente);
    e.tabellenzeilen = std::move(a.tabellenzeilen);
    textlaenge_ += textlaenge(e.fragmente);
    // The characters read into table rows are no longer among the fragments, so the rows are
    // counted here as well; a page that is all table would otherwise seem to have no text.
    for (const auto& b : e.tabellenzeilen) textlaenge_ += text::strip(b.text).size();

    // The tests run in order. Little text under a large share of pictures, or no text on a page
    // that is not blank, means a scan. Next comes a text layer judged unusable by its characters
    // and by the glyphs without one. Only a page that passes both can count towards fremdtext_.
    bool gescannt = false;
    try {
        std::size_t text = 0;
        std::vector<std::u32string> texte;
        for (const auto& f : e.fragmente) {
            text += text::strip(f.text).size();
            texte.push_back(f.text);
        }
        for (const auto& b : e.tabellenzeilen) {
            text += text::strip(b.text).size();
            texte.push_back(b.text);
        }
        const double flaeche = breite * hoehe;
        double bilder = 0;
        // The areas are added up without regard to overlap, so two pictures on the same spot count
        // twice. A picture whose size is not finite is left out, since it would spoil the sum.
        for (const pdf::Bild& b : seite.images)
            if (std::isfinite(b.width) && std::isfinite(b.height)) bilder += b.width * b.height;
        // A page on which nothing is drawn holds nothing to recognise: it is an empty page.
        if (text < _SCAN_HOECHSTTEXT && ((flaeche > 0 && bilder >= _SCAN_BILDANTEIL * flaeche) || (text == 0 && !seite.blank())))
            gescannt = true;
        else if (_text_layer_unusable(text::join(texte, U" "), platzhalter))
            gescannt = true;
        else if (flaeche > 0 && bilder >= _FREMDTEXT_BILDANTEIL * flaeche && text >= _FREMDTEXT_MINDESTTEXT)
            ++fremdtext_;
    } catch (const std::exception&) {
        stille_ausnahme("extract._extract_pdf:1977");
        // When the test itself fails, the page keeps its text layer and is not queued.
        gescannt = false;
    }
    if (gescannt) {
        ++ohne_text_;
        // The entry keeps whatever the text layer gave. It is overwritten only if the recognition
        // returns text for this page.
        warteschlange_.push_back(index);
    } else {
        // A failure here costs only the recognition of pictures within the page; the text layer is
        // unaffected.
        try {
            auto r = _image_only_regions(seite);
            if (!r.empty()) regionen_[index] = std::move(r);
        } catch (const std::exception&) {
        }
    }
    // Exactly one entry is added per call, whatever the tests found. Calling this out of page
    // order or skipping a page would shift the indices that warteschlange_ and regionen_ refer to.
    eintraege_.push_back(std::move(e));
}

void PdfLeser::seiten_erkennen() {
    if (warteschlange_.empty()) return;
    if (!o_.enable_ocr) {
        // Set only when pages are actually waiting, so a document with a full text layer brings no
        // notice that recognition is switched off.
        absichtlich_ungelesen_ = true;
        return;
    }
    if (!erkennung_.seiten_lesen || !verfuegbar()) return;
    // Set before the calls below, so that a recognition that throws is reported as failed, not as
    // unavailable.
    versucht_ = true;
    try {
        const std::string erste = sprachkuerzel({o_.ocr_ui_hint, o_.warn_lang, "de"});
        std::vector<std::string> sprachen{erste};
        // English is asked for besides the user's language, unless it is that language. If the
        // data cannot be provided, the recognition is still tried.
        if (erste != "en") sprachen.push_back("en");
        if (erkennung_.sprachdaten_sicherstellen) erkennung_.sprachdaten_sicherstellen(sprachen);
    } catch (const std::exception&) {
        stille_ausnahme("extract._extract_pdf:2032");
    }
    const unsigned prozessoren = std::thread::hardware_concurrency();
    // The smallest of the waiting pages, the processors and the upper limit: 3 pages on 16
    // processors take 3 threads, 40 pages take 8. When the number of processors is unknown,
    // hardware_concurrency gives 0 and 2 is used instead.
    const int threads = std::min({static_cast<int>(warteschlange_.size()), prozessoren ? static_cast<int>(prozessoren) : 2,
                                  ERKENNUNG_HOECHSTENS});
    std::vector<Seitenerkennung> ergebnisse;
    try {
        ergebnisse = erkennung_.seiten_lesen(path_, warteschlange_, o_.ocr_language, o_.ocr_ui_hint, threads);
    } catch (const std::exception&) {
        stille_ausnahme("extract._extract_pdf:seiten");
    }
    for (const Seitenerkennung& r : ergebnisse) {
        // The page number comes from the callback and is checked before it serves as an index.
        // Results may come in any order and may leave pages out.
        if (r.seite < 0 || static_cast<std::size_t>(r.seite) >= eintraege_.size()) continue;
        Arbeitseintrag& e = eintraege_[static_cast<std::size_t>(r.seite)];
        const double hoehe = r.hoehe > 0 ? r.hoehe : e.hoehe;
        std::vector<LineFragment> fragmente;
        // Words with positions come first, because columns can be found from them. Plain text is
        // used only when there are no words.
        if (!r.woerter.empty())
            fragmente = fragmente_aus_woertern(r.woerter, hoehe);
        else if (!text::strip(r.text).empty())
            fragmente = fragmente_aus_text(r.text, hoehe);
        // A page without a result keeps its former entry and is not counted in erkannt_, so it
        // appears among the unread pages in the warnings.
        if (fragmente.empty()) continue;
        textlaenge_ += textlaenge(fragmente);
        // The whole entry is replaced, and the table rows become empty with it. Otherwise the
        // remains of the unusable text layer would stand beside the recognised text.
        e = Arbeitseintrag{Quelle::erkannt, std::move(fragmente), hoehe};
        ++erkannt_;
    }
}

void PdfLeser::regionen_erkennen() {
    if (!o_.enable_ocr || regionen_.empty() || !erkennung_.region_lesen || !verfuegbar()) return;
    for (const auto& [index, regionen] : regionen_) {
        Arbeitseintrag& e = eintraege_[static_cast<std::size_t>(index)];
        // A wholly recognised page already contains its pictures' text; adding its regions would
        // double it.
        if (e.quelle != Quelle::textebene) continue;
        std::vector<LineFragment> behalten;
        for (const auto& region : regionen) {
            std::vector<Erkanntwort> woerter;
            try {
                woerter = erkennung_.region_lesen(path_, index, region, o_.ocr_language, o_.ocr_ui_hint);
            } catch (const std::exception&) {
                woerter.clear();
            }
            std::vector<double> konfidenzen;
            // A negative confidence means that none was given. Such words count towards the least
            // number of words but not towards the mean: 90, 70 and -1 give 80. With no confidence
            // at all the region is dropped, which also avoids a division by zero.
            for (const auto& w : woerter)
                if (w.conf >= 0) konfidenzen.push_back(w.conf);
            if (woerter.size() < _REGION_MINDESTWOERTER || konfidenzen.empty()) continue;
            const double mittel = std::accumulate(konfidenzen.begin(), konfidenzen.end(), 0.0) / static_cast<double>(konfidenzen.size());
            if (mittel < _REGION_MINDESTKONFIDENZ) continue;
            std::vector<Zeilenglied> glieder;
            for (const auto& w : woerter) glieder.push_back(glied_aus(w));
            std::vector<LineFragment> fragmente;
            try {
                // Each region is built into lines on its own and without a column search, so its
                // words are not joined with lines of the text layer or of another region.
                fragmente = _pdf_chars_to_line_fragments(std::span<const Zeilenglied>(glieder), e.hoehe);
            } catch (const std::exception&) {
                fragmente.clear();
            }
            for (auto& f : fragmente) {
                f.ocr_word = true;
                behalten.push_back(std::move(f));
            }
        }
        // If no region passed the tests, the page stays a pure text page.
        if (behalten.empty()) continue;
        textlaenge_ += textlaenge(behalten);
        // The recognised lines go to the end of the list, not to their place on the page; their
        // heights still tell where they stand. The table rows of the page are kept.
        e.fragmente.insert(e.fragmente.end(), std::make_move_iterator(behalten.begin()), std::make_move_iterator(behalten.end()));
        e.quelle = Quelle::gemischt;
    }
}

void PdfLeser::erkennungshinweise() {
    const std::string& lang = o_.warn_lang;
    // The subtraction is unsigned, so the subtrahend is capped: 5 waiting pages and 3 recognised
    // give 2, and an erkannt_ larger than ohne_text_ gives 0 instead of a huge number.
    const std::size_t ungelesen = ohne_text_ - std::min(ohne_text_, erkannt_);
    // The callbacks asked here only add detail to a warning. A missing or throwing one gives an
    // empty string, and the warning appears without the detail.
    const auto aufruf = [](const std::function<std::string()>& f) {
        try {
            return f ? f() : std::string();
        } catch (const std::exception&) {
            return std::string();
        }
    };
    if (erkannt_ > 0) {
        const std::string backend = aufruf(erkennung_.backend);
        const std::string engine = backend == "windows"     ? tr("ocr_engine_windows", lang)
                                   : backend == "tesseract" ? std::string("Tesseract")
                                                            : tr("ocr_engine_generic", lang);
        warnings_.push_back(tr("warn_ocr_used", lang,
                               {{"n", static_cast<std::int64_t>(erkannt_)},
                                {"total", static_cast<std::int64_t>(seitenzahl_)},
                                {"engine", engine}}));
        try {
            std::vector<std::string> haben = erkennung_.sprachen ? erkennung_.sprachen() : std::vector<std::string>{};
            // binary_search needs a sorted list, and unique removes only neighbouring duplicates,
            // so the sorting has to come first.
            std::sort(haben.begin(), haben.end());
            haben.erase(std::unique(haben.begin(), haben.end()), haben.end());
            const std::string erwartet = sprachkuerzel({lang, "de"});
            // An empty list says nothing about the installed languages and brings no warning. The
            // entries are compared as a whole with the two-letter code.
            if (!haben.empty() && !std::binary_search(haben.begin(), haben.end(), erwartet)) {
                std::string liste;
                for (const auto& h : haben) liste += (liste.empty() ? "" : ", ") + h;
                warnings_.push_back(tr("warn_ocr_lang_missing", lang, {{"miss", erwartet}, {"have", liste}}));
            }
        } catch (const std::exception&) {
            stille_ausnahme("extract._extract_pdf:2332");
        }
    }
    const std::vector<TrArg> zahlen{{"n", static_cast<std::int64_t>(ungelesen)},
                                    {"total", static_cast<std::int64_t>(seitenzahl_)}};
    // At most one of these warnings is given. The notice of hardly any text is left for documents
    // without unread or recognised pages, since in the other cases the cause is already named.
    if (ungelesen > 0) {
        if (absichtlich_ungelesen_) {
            warnings_.push_back(tr("warn_ocr_disabled", lang, zahlen));
        } else if (versucht_) {
            std::string w = tr("warn_ocr_failed", lang, zahlen);
            if (const std::string fehler = aufruf(erkennung_.letzter_fehler); !fehler.empty()) w += " " + fehler;
            warnings_.push_back(std::move(w));
        } else {
            std::string w = tr("warn_ocr_unavailable", lang, zahlen);
            if (const std::string diagnose = aufruf(erkennung_.diagnose); !diagnose.empty()) w += " " + diagnose;
            warnings_.push_back(std::move(w));
        }
    } else if (textlaenge_ < KAUM_TEXT && seitenzahl_ > 0 && erkannt_ == 0) {
        warnings_.push_back(tr("warn_no_text", lang));
    }
}

void PdfLeser::markierungshinweise() {
    const std::string& lang = o_.warn_lang;
    markup_ = pdf_has_revision_markup(path_);
    if (kommentar_ > 0) warnings_.push_back(tr("warn_pdf_comments_dropped", lang, {{"n", static_cast<std::int64_t>(kommentar_)}}));
    if (streichung_ > 0) warnings_.push_back(tr("warn_pdf_strike_dropped", lang, {{"n", static_cast<std::int64_t>(streichung_)}}));
    // When the clean-up has already removed struck text, the warning above has said so and a
    // second one would repeat it. markup_ still goes into the document as has_revisions.
    if (markup_ && streichung_ == 0)
        warnings_.push_back(tr(pdf_grafiklastig(path_) ? "warn_pdf_graphics" : "warn_pdf_revisions", lang));
}

ExtractedDocument PdfLeser::lesen(const PdfSeiten& seiten) {
    seitenzahl_ = seiten.size();

    // Page pass: cleaned characters and the number images of the whole document.
    std::vector<Seitenbefund> befunde(seiten.size());
    // The number images of all pages are collected in one list and read in a single call. Each
    // page remembers its half-open range: 2, 0 and 3 images on three pages give 0 to 2, 2 to 2 and
    // 2 to 5.
    std::vector<Nummernbild> nummern;
    for (std::size_t i = 0; i < seiten.size(); ++i) {
        Seitenbefund& b = befunde[i];
        b.zeichen = seitenzeichen_bereinigt(seiten[i], &b.zaehler);
        b.nummern_von = nummern.size();
        try {
            auto n = _nummernbilder_sammeln(quelle_, static_cast<int>(i), seiten[i], b.zeichen);
            nummern.insert(nummern.end(), std::make_move_iterator(n.begin()), std::make_move_iterator(n.end()));
        } catch (const std::exception&) {
            stille_ausnahme("extract._nummernbilder_sammeln");
            // Takes back images already added for this page, so its range is empty and the ranges
            // of later pages still fit the list.
            nummern.resize(b.nummern_von);
        }
        b.nummern_bis = nummern.size();
    }
    std::vector<std::u32string> nummerntexte(nummern.size());
    if (!nummern.empty()) {
        try {
            nummerntexte = _nummernbilder_lesen(nummern);
        } catch (const std::exception&) {
            stille_ausnahme("extract._nummernbilder_lesen");
            // One empty text per image keeps the list as long as nummern, because the spans below
            // cut both lists with the same range. A successful reading has to keep to that length
            // and order too.
            nummerntexte.assign(nummern.size(), {});
        }
    }

    for (std::size_t i = 0; i < seiten.size(); ++i) {
        Seitenbefund& b = befunde[i];
        if (b.nummern_bis > b.nummern_von) {
            try {
                const std::span<const Nummernbild> ausschnitte(nummern.data() + b.nummern_von, b.nummern_bis - b.nummern_von);
                const std::span<const std::u32string> texte(nummerntexte.data() + b.nummern_von, b.nummern_bis - b.nummern_von);
                b.zeichen = _nummernbilder_einsetzen(std::move(b.zeichen), ausschnitte, texte);
            } catch (const std::exception&) {
                stille_ausnahme("extract._nummernbilder_einsetzen");
            }
        }
        if (auto it = b.zaehler.find("streichung"); it != b.zaehler.end()) streichung_ += it->second;
        if (auto it = b.zaehler.find("kommentar"); it != b.zaehler.end()) kommentar_ += it->second;
    }

    // The ruled tables of every page.
    if (const Gitterfinder finder = gitterfinder())
        for (std::size_t i = 0; i < seiten.size(); ++i) {
            try {
                befunde[i].gitter = finder(seiten[i]);
            } catch (const std::exception&) {
                stille_ausnahme("extract._extract_pdf:tabellen");
                befunde[i].gitter.clear();
            }
        }

    // How every page is read, as every other road reads it: the ruled tables read by their cells
    // and the columns, a page without a gutter looked at again for the gutters of the other pages
    // and of the other version.
    std::vector<Spaltenteilung> teilungen(seiten.size());
    try {
        std::vector<Seitenvorlage> vorlagen;
        std::vector<double> breiten;
        for (std::size_t i = 0; i < seiten.size(); ++i) {
            // The entry holds a pointer to the page's characters. befunde must therefore not be
            // resized, nor its characters moved away, before seiten_lesen has returned; they are
            // moved only in the loop after this block.
            vorlagen.push_back({&befunde[i].zeichen, seiten[i].width, seiten[i].height, befunde[i].gitter});
            breiten.push_back(seiten[i].width);
        }
        const std::vector<Seitenlesung> lesungen = seiten_lesen(vorlagen, o_.rinnen_hinweise);
        for (std::size_t i = 0; i < lesungen.size(); ++i) teilungen[i] = lesungen[i].teilung;
        rinnen_ = rinnenhinweise(teilungen, breiten);
    } catch (const std::exception&) {
        stille_ausnahme("extract._extract_pdf:spalten");
        // If the division fails, every page counts as one column. The list is as long as the pages
        // again, so it can be indexed by page below.
        teilungen.assign(seiten.size(), Spaltenteilung{});
    }
    for (std::size_t i = 0; i < seiten.size(); ++i) {
        const auto platzhalter = befunde[i].zaehler.find("platzhalter");
        seite_einordnen(static_cast<int>(i), seiten[i], std::move(befunde[i].zeichen), teilungen[i], befunde[i].gitter,
                        platzhalter == befunde[i].zaehler.end() ? 0 : static_cast<std::size_t>(platzhalter->second));
        // Frees the page's data as soon as it is sorted in, so the characters of a long document
        // are not held twice. This must follow the call, because the iterator platzhalter points
        // into this entry.
        befunde[i] = Seitenbefund{};
    }

    // Whole pages come before regions, so that regionen_erkennen can tell which pages were
    // replaced. Both need the entries of all pages and must run before these are moved out below.
    seiten_erkennen();
    regionen_erkennen();

    std::vector<Arbeitsseite> arbeit;
    // Only a wholly recognised page is marked as such; a page with added regions goes on as a text
    // page. After this loop eintraege_ holds nothing usable.
    for (auto& e : eintraege_) arbeit.push_back({std::move(e.fragmente), e.hoehe, e.quelle == Quelle::erkannt, std::move(e.tabellenzeilen)});
    const Seitenstufe stufe = _seitenstufe(std::move(arbeit));
    if (!stufe.seitenzaehlungen.empty())
        warnings_.push_back(tr("warn_headers_removed", o_.warn_lang) + " (" + quoted_liste(stufe.seitenzaehlungen) + ")");

    // Reads the counters of both recognition steps, so it has to follow them.
    erkennungshinweise();
    markierungshinweise();

    Absatzstufe a;
    a.kopf_fuss_entfernen = o_.remove_headers_footers;
    a.erkannt = erkannt_ > 0;
    a.marken_behalten = o_.marken_behalten;
    a.laeufe = o_.marken_behalten;
    a.warn_lang = o_.warn_lang;
    Absatzbeigaben beigaben;
    // The paragraph stage receives warnings_ as well, so the list is moved into the document only
    // afterwards.
    auto [absaetze, formate] = _absatzstufe(stufe.bloecke, a, warnings_, &beigaben);

    ExtractedDocument doc;
    doc.paragraphs = std::move(absaetze);
    doc.formats = std::move(formate);
    // Runs belong to paragraphs by position. If the numbers differ, they are left out, since they
    // could end up with the wrong paragraph.
    if (beigaben.laeufe.size() == doc.paragraphs.size()) doc.runs = std::move(beigaben.laeufe);
    doc.trennstellen = std::move(beigaben.trennstellen);
    doc.randzeilen = randzeilen(stufe, beigaben.kopf_fuss);
    doc.source_path = path_;
    doc.source_format = "PDF";
    doc.warnings = std::move(warnings_);
    doc.has_non_text_regions = ohne_text_ > erkannt_;
    doc.ocr_used = erkannt_ > 0;
    // True when at least half the pages carry such text. Doubling the count avoids rounding: of 5
    // pages, 3 are enough (6 against 5) and 2 are not (4 against 5).
    doc.erkennungstext = seitenzahl_ > 0 && 2 * fremdtext_ >= seitenzahl_;
    doc.has_revisions = markup_;
    doc.spaltenrinnen = std::move(rinnen_);
    return doc;
}

}  // namespace

// Takes the same way as the full reading, from the division into columns through textlage to the
// page stage, but on characters already at hand and without recognition. It returns the running
// heads and feet page by page instead of paragraphs.
std::vector<std::vector<std::pair<std::u32string, bool>>> laufzeilen_lesen(const std::vector<Textseite>& seiten) {
    std::vector<Seitenvorlage> vorlagen;
    for (const Textseite& s : seiten) vorlagen.push_back({s.zeichen, s.breite, s.hoehe, s.gitter});
    std::vector<Spaltenteilung> teilungen(seiten.size());
    try {
        const std::vector<Seitenlesung> lesungen = seiten_lesen(vorlagen);
        for (std::size_t i = 0; i < lesungen.size() && i < teilungen.size(); ++i) teilungen[i] = lesungen[i].teilung;
    } catch (const std::exception&) {
        // The divisions keep their defaults, so the pages are read as one column.
        stille_ausnahme("extract.laufzeilen_lesen:spalten");
    }
    std::vector<Arbeitsseite> arbeit;
    arbeit.reserve(seiten.size());
    for (std::size_t i = 0; i < seiten.size(); ++i) {
        const Textseite& s = seiten[i];
        // textlage consumes its characters, so it gets a copy and the caller's pages stay
        // unchanged. A page without characters gives an empty list.
        arbeit.push_back(textlage(s.zeichen ? *s.zeichen : std::vector<Zeichen>{}, teilungen[i], s.gitter, s.hoehe));
        arbeit.back().erkannt = s.erkannt;
    }
    const Seitenstufe stufe = _seitenstufe(std::move(arbeit));
    return kopf_fuss_je_seite(stufe.bloecke, kopf_fuss_menge(stufe.bloecke));
}

void texterkennung_eintragen(Texterkennung t) {
    std::lock_guard sperre(anbindung().sperre);
    anbindung().erkennung = std::move(t);
}

// Returns a copy, which stays valid when another recognition is installed later.
Texterkennung texterkennung() {
    std::lock_guard sperre(anbindung().sperre);
    return anbindung().erkennung;
}

void grafiktest_eintragen(std::function<bool(const fs::path&)> test) {
    std::lock_guard sperre(anbindung().sperre);
    anbindung().grafiktest = std::move(test);
}

bool pdf_grafiklastig(const fs::path& path) {
    std::function<bool(const fs::path&)> test;
    {
        std::lock_guard sperre(anbindung().sperre);
        // The copy lets the test run outside the lock. With no test installed, or when it throws,
        // the answer is no.
        test = anbindung().grafiktest;
    }
    try {
        return test && test(path);
    } catch (const std::exception&) {
        return false;
    }
}

ExtractedDocument _extract_pdf(const fs::path& path, const PdfLeseoptionen& o) {
    std::shared_ptr<const PdfSeiten> seiten;
    // A path that ends in a separator has no file name; the message then shows the whole path.
    const std::string name = path.filename().empty() ? path.string() : path.filename().string();
    try {
        seiten = pdf_page_data(path);
    } catch (const pdf::PdfGeschuetzt&) {
        // Only the message changes, to one in the user's language that names the file. The type
        // stays, so callers can still tell a protected file from a damaged one.
        throw pdf::PdfGeschuetzt(tr("err_pdf_geschuetzt", o.warn_lang, {{"f", name}}));
    } catch (const pdf::PdfFehler&) {
        throw pdf::PdfFehler(tr("err_datei_beschaedigt", o.warn_lang, {{"f", name}}));
    }
    return PdfLeser(path, o).lesen(*seiten);
}

// Sorts the level rules of each page into bands of one point of height, and lets each character
// look only at the bands near its middle. Rules that run through letters collect them, and the
// struck characters are added up over the pages until there are enough.
bool pdf_has_revision_markup(const fs::path& path) {
    // A rule with the letters it strikes: their number and the length they cover.
    struct Strich {
        double top = 0, x0 = 0, x1 = 0;
        std::size_t zeichen = 0;
        double gedeckt = 0;
    };
    try {
        const auto seiten = _pdf_pages_head(path, MARKUP_SEITEN);
        std::size_t gestrichen = 0, verglichen = 0;
        for (const PageData& seite : *seiten) {
            std::vector<Strich> striche;
            std::map<long, std::vector<std::size_t>> baender;
            for (const pdf::Form& l : seite.lines) {
                const double top = l.top, x0 = std::min(l.x0, l.x1), x1 = std::max(l.x0, l.x1);
                if (!std::isfinite(top) || !std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(l.bottom)) continue;
                // Drops slanted and upright lines: ends at 100 and 100.4 pass, ends at 100 and 101
                // do not.
                if (std::abs(l.bottom - l.top) >= MARKUP_WAAGRECHT) continue;
                // The size before the push is the index the rule is about to get.
                baender[band(top)].push_back(striche.size());
                striche.push_back({top, x0, x1});
            }
            if (baender.empty()) continue;
            for (const Zeichen& z : seite.chars) {
                if (!std::isfinite(z.top) || !std::isfinite(z.bottom) || !std::isfinite(z.x0) || !std::isfinite(z.x1)) continue;
                // Blanks do not count as struck letters. A character with empty text is skipped
                // too, since all_of is true for an empty range.
                if (std::all_of(z.text.begin(), z.text.end(), [](char32_t c) { return text::is_space(c); })) continue;
                const double mitte = (z.top + z.bottom) / 2;
                const double hoehe = z.height > 0 ? z.height : 8.0;
                const double tol = MARKUP_TOLERANZ * hoehe;
                const double unterlaenge = std::isfinite(z.unterlaenge) ? static_cast<double>(z.unterlaenge) : 0.0;
                // The baseline lies above the lower edge of the box by the descender. The clamp
                // keeps it within the box when the descender is odd.
                const double grundlinie = std::clamp(z.bottom - unterlaenge, z.top, z.bottom);
                // With a middle of 105 and a tolerance of 6 the bands 99 to 111 are visited. Bands
                // only narrow the search, because they cut off fractions; the exact distance is
                // tested for each rule below.
                const auto bis = baender.upper_bound(band(mitte + tol));
                for (auto it = baender.lower_bound(band(mitte - tol)); it != bis; ++it) {
                    verglichen += it->second.size();
                    for (std::size_t k : it->second) {
                        Strich& s = striche[k];
                        // Heights grow downwards, so a positive value lies above the baseline. For
                        // a box from 100 to 110 with height 10 and descender 2 the baseline is
                        // 108, and strikes lie between 102 and 106.8. A rule at 104.5 counts
                        // (3.5), an underline at 109 does not (-1).
                        const double hoch = grundlinie - s.top;
                        if (std::abs(s.top - mitte) <= tol && s.x0 <= z.x1 && s.x1 >= z.x0 && hoch >= STRICH_UNTEN * hoehe &&
                            hoch <= STRICH_OBEN * hoehe) {
                            ++s.zeichen;
                            // Adds only the part of the character that lies over the rule, so a
                            // letter reaching past its end does not count in full.
                            s.gedeckt += std::min(z.x1, s.x1) - std::max(z.x0, s.x0);
                        }
                    }
                }
                // The count runs over all pages looked at, not per page, so the limit bounds the
                // whole test.
                if (verglichen > MARKUP_HOECHSTVERGLEICHE) return false;
            }
            // A rule 100 points long with 60 points covered adds its characters. One of 400 points
            // over the same text is covered to only 15 % and adds none.
            for (const Strich& s : striche)
                if (s.zeichen > 0 && s.gedeckt >= STRICH_DECKUNG * (s.x1 - s.x0)) gestrichen += s.zeichen;
            // The sum carries over from page to page: 9 struck characters on the first and 6 on
            // the second are enough, and the remaining pages are not looked at.
            if (gestrichen >= MARKUP_ZEICHEN) return true;
        }
    } catch (const std::exception&) {
    }
    // Also the answer when the pages cannot be read, as exceptions end the test without a message.
    return false;
}

}  // namespace quarvel::reading
