/*
 * Chooses how a redline PDF is produced and sets the plain version itself. build_redline_pdf tries
 * the installed overlay, then the reconstruction, and falls through to build_simple_redline_pdf
 * when both throw or the pair does not qualify. The simple layout first works out anchors, outline
 * titles and move links, then feeds each paragraph to a Koerper, which builds the story and
 * buffers neighbouring table rows until another paragraph or the end flushes them. The appendix
 * follows on a new page before layout and writing. The installed roads are shared state, guarded
 * by a mutex.
 */
#include "quarvel/reports/output_pdf.hpp"

#include <algorithm>
#include <mutex>
#include <set>

#include "quarvel/base/layout.hpp"
#include "quarvel/base/pdf_write.hpp"
#include "quarvel/base/pfad.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reports/pdf_anhang.hpp"
#include "quarvel/reports/pdf_anker.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"
#include "quarvel/reports/pdf_balken.hpp"

namespace quarvel::reports {

namespace fs = std::filesystem;

namespace {

// A stable key of the diagnostic log (the number is part of the key, not a line number).
constexpr std::string_view ORT_FAITHFUL_HINWEIS = "output_pdf.build_redline_pdf:576";

using engine::CompareResult;
using engine::DiffParagraph;
using engine::Segment;
using layout::CM;
using layout::Linie;
using layout::Text;
using layout::Zeichen;

constexpr double TAB_ANTEIL = 0.6;
constexpr std::size_t TAB_HOECHSTZEILEN = 200;
constexpr double TAB_SPALTEN = 8;

std::mutex wege_sperre;
FormattreueWege& wege() {
    static FormattreueWege w;
    return w;
}

// Hands out a copy made under the lock, so a road runs without holding the mutex and a later
// installation does not change a set already fetched.
FormattreueWege wege_holen() {
    std::lock_guard<std::mutex> halten(wege_sperre);
    return wege();
}

// --- route --------------------------------------------------------------------------------------

bool ist_pdf(const fs::path& p) { return kleine_endung(p) == ".pdf"; }

// Why a road was not taken, for the notices: the failure's message, else its kind.
std::string grund(const std::exception& e) {
    // An empty message falls through to the error's kind, so a notice does not end in a blank
    // reason.
    if (const char* m = e.what(); m && *m) return m;
    if (const auto* f = dynamic_cast<const Error*>(&e)) return f->kind();
    return "Fehler";
}

// The reason given for a road this program does not contain.
std::string weg_fehlt(std::string_view lang) { return tr("weg_fehlt", lang); }

// Compares the full text, so building twice from the same result does not repeat a notice.
void hinweis_anfuegen(CompareResult& result, const std::string& hinweis) {
    if (std::find(result.warnings.begin(), result.warnings.end(), hinweis) == result.warnings.end())
        result.warnings.push_back(hinweis);
}

// --- the body -------------------------------------------------------------------------------------

std::string utf8(std::u32string_view t) { return text::to_utf8(t); }

bool hat_text(const Segment& s) { return !text::strip(s.text).empty(); }

// Joins the segments of all operations, deleted text included. An equal "a\tb" followed by a
// deleted "\tc" therefore counts two tabs and makes a table row, although the new side has one
// tab.
std::u32string volltext(const DiffParagraph& p) {
    std::u32string t;
    for (const Segment& s : p.segments) t += s.text;
    return t;
}

long tabs(std::u32string_view t) { return static_cast<long>(std::count(t.begin(), t.end(), U'\t')); }

// A run format replaces the paragraph's emphasis instead of adding to it: a run that is not bold
// stays light inside a bold paragraph. The paragraph's values count just for text without a run
// format.
Zeichen betonung(const std::optional<engine::RunFormat>& rf, bool fett, bool kursiv) {
    Zeichen z;
    if (!rf) {
        z.fett = fett;
        z.kursiv = kursiv;
        return z;
    }
    z.fett = rf->bold;
    z.kursiv = rf->italic;
    if (rf->underline) z.unterstrich = Linie::einfach;
    if (const auto h = highlight_hex(rf->highlight))
        if (const auto f = layout::Farbe::aus_hex(*h)) z.hintergrund = *f;
    return z;
}

// A segment's text by its operation: its character runs each with its own emphasis, or the
// whole text with the paragraph's.
Text segment_text(const Segment& s, bool fett, bool kursiv, bool mit_laeufen) {
    // Emphasis is set first and the operation's marking afterwards, so an insertion's colour and
    // underline win over those of the run. When runs are used, the text comes from them and s.text
    // is not read. The format-change marking is reached just by segments with none of the four
    // change operations.
    Text t;
    if (mit_laeufen && s.runs) {
        for (const auto& [lauf, rf] : *s.runs)
            if (!lauf.empty()) t.push_back({utf8(lauf), betonung(rf, fett, kursiv), ""});
    } else {
        t.push_back({utf8(s.text), mit_laeufen ? betonung(std::nullopt, fett, kursiv) : Zeichen{}, ""});
    }
    if (s.op == "delete") {
        for (auto& st : t) {
            st.zeichen.farbe = RED;
            st.zeichen.durchstrich = Linie::einfach;
        }
    } else if (s.op == "insert") {
        for (auto& st : t) {
            st.zeichen.farbe = BLUE;
            st.zeichen.unterstrich = Linie::einfach;
        }
    } else if (s.op == "move_from") {
        t = markup_move_from(std::move(t));
    } else if (s.op == "move_to") {
        t = markup_move_to(std::move(t));
    } else if (s.fmt_changed) {
        t = markup_format(std::move(t));
    }
    return t;
}

void anhaengen(Text& ziel, Text teil) {
    ziel.insert(ziel.end(), std::make_move_iterator(teil.begin()), std::make_move_iterator(teil.end()));
}

// Leading and trailing whitespace of the text removed; true when any visible text is left.
bool beschneiden(Text& t) {
    // Works inwards from both ends, across pieces: "  ", " ab", "c " becomes "", "ab", "c". A
    // piece that turns out blank is emptied and the search goes on to its neighbour. Emptied
    // pieces are not erased, so a ziel they carry survives.
    auto nicht_leer = [](const layout::Stueck& s) { return !s.text.empty(); };
    for (auto it = std::find_if(t.begin(), t.end(), nicht_leer); it != t.end(); it = std::find_if(it, t.end(), nicht_leer)) {
        it->text = utf8(text::lstrip(text::from_utf8(it->text)));
        if (!it->text.empty()) break;
        ++it;
    }
    for (auto it = t.rbegin(); it != t.rend(); ++it) {
        if (it->text.empty()) continue;
        it->text = utf8(text::rstrip(text::from_utf8(it->text)));
        if (!it->text.empty()) break;
    }
    return std::any_of(t.begin(), t.end(), nicht_leer);
}

// Working state of one simple layout. It refers to the result and must not outlive it. The maps
// have to be filled before the first absatz call, and build_simple_redline_pdf initialises the
// fields by position, so their order matters.
struct Koerper {
    const CompareResult& result;
    std::string lang;
    bool quer = false;
    double satzbreite = 0;
    std::map<int, Ankerliste> anker;
    Verschiebungsverweise verweise;
    std::map<std::string, std::string> titel;  // anchor name -> outline title
    std::vector<std::vector<Text>> zeilenpuffer;
    layout::Story story;

    // The cells of a table row: cut at the tabs, each piece marked by its operation.
    std::vector<Text> zeile(const DiffParagraph& p, int index) {
        // Starts with one open cell. A segment's first piece continues the open cell and each
        // further piece opens a new one: an equal "a\tb" followed by an inserted "c\td" gives the
        // cells "a", "bc" and "d".
        std::vector<Text> zellen(1);
        const auto a = anker.find(index);
        if (a != anker.end()) zellen[0] = anker_markup(a->second);
        for (const Segment& s : p.segments) {
            if (s.text.empty()) continue;
            const auto stuecke = text::split(s.text, U"\t");
            for (std::size_t i = 0; i < stuecke.size(); ++i) {
                if (i > 0) zellen.emplace_back();
                if (stuecke[i].empty()) continue;
                Segment teil = s;
                teil.text = stuecke[i];
                // The runs describe the whole segment and would not match the single piece.
                teil.runs.reset();
                anhaengen(zellen.back(), segment_text(teil, false, false, false));
            }
        }
        anhaengen(zellen.back(), paarverweis_markup(verweise, index, lang));
        for (auto& z : zellen) beschneiden(z);
        return zellen;
    }

    // Turns the buffered rows into one table and empties the buffer. With nothing buffered it does
    // nothing, so callers need not check first.
    void tabelle_ausgeben() {
        if (zeilenpuffer.empty()) return;
        std::size_t spalten = 0;
        // The widest row sets the column count and shorter rows are padded with empty cells: rows
        // of 3 and 5 cells give five columns, each a fifth of satzbreite. The count is at least 1,
        // because zeile returns at least one cell.
        for (const auto& z : zeilenpuffer) spalten = std::max(spalten, z.size());
        layout::Absatzstil zelle = pdf_stile().body;
        zelle.name = "zelle";
        zelle.groesse = 6.4;
        zelle.zeilenabstand = 8.2;
        zelle.abstand_vor = zelle.abstand_nach = 0;
        std::vector<layout::Tabellenzeile> zeilen;
        for (auto& z : zeilenpuffer) {
            layout::Tabellenzeile r;
            z.resize(spalten);
            for (auto& inhalt : z) {
                Ankerliste in_zelle;
                // Anchor pieces are taken out of the text and passed to punkt_absatz as a list
                // with their outline titles. Names are collected before the next loop moves the
                // remaining pieces away.
                for (const auto& s : inhalt)
                    if (!s.ziel.empty()) {
                        const auto t = titel.find(s.ziel);
                        in_zelle.emplace_back(s.ziel, t == titel.end() ? std::string() : t->second);
                    }
                Text ohne_anker;
                for (auto& s : inhalt)
                    if (s.ziel.empty()) ohne_anker.push_back(std::move(s));
                r.push_back({{punkt_absatz(std::move(ohne_anker), zelle, in_zelle)}, 1});
            }
            zeilen.push_back(std::move(r));
        }
        layout::Tabellenstil ts;
        ts.gitter = 0.4;
        ts.gitterfarbe = {0.78, 0.82, 0.88};
        ts.kopf_hintergrund = layout::Farbe{0.93, 0.95, 0.98};
        ts.polster_links = ts.polster_rechts = 2;
        ts.polster_oben = ts.polster_unten = 1.5;
        auto t = std::make_shared<layout::Tabelle>(std::move(zeilen),
                                                   std::vector<double>(spalten, satzbreite / static_cast<double>(spalten)),
                                                   ts, 1);
        bar_table(*t);
        story.push_back(t);
        story.push_back(std::make_shared<layout::Abstand>(6));
        zeilenpuffer.clear();
    }

    void absatz(const DiffParagraph& p, int index) {
        const layout::Absatzstil stil = para_style(p.fmt);
        const bool fett = p.fmt && p.fmt->bold;
        const bool kursiv = p.fmt && p.fmt->italic;
        // The same threshold of two tabs as in tabellen_dominiert. Rows are only buffered here; in
        // portrait the buffer stays empty and tabbed paragraphs are set like the others.
        if (quer && tabs(volltext(p)) >= 2) {
            zeilenpuffer.push_back(zeile(p, index));
            return;
        }
        // Rows gathered so far must enter the story before this paragraph, or the table would
        // appear after text that follows it.
        if (quer) tabelle_ausgeben();
        Text t;
        for (const Segment& s : p.segments)
            if (!s.text.empty()) anhaengen(t, segment_text(s, fett, kursiv, true));
        if (!p.suppress_break_mark && (p.break_op == "insert" || p.break_op == "delete")) {
            const bool neu = p.break_op == "insert";
            Zeichen z;
            z.farbe = neu ? BLUE : RED;
            if (neu) z.unterstrich = Linie::einfach;
            // The blank is a piece of its own without formatting, so the marker's underline does
            // not reach back to the text.
            t.push_back({" ", {}, ""});
            t.push_back({tr(neu ? "pbreak_ins_marker" : "pbreak_del_marker", lang), z, ""});
        }
        anhaengen(t, paarverweis_markup(verweise, index, lang));
        // A paragraph with no visible text becomes a small vertical gap, which keeps the spacing
        // of the source without an empty paragraph in the story.
        if (!beschneiden(t)) {
            story.push_back(std::make_shared<layout::Abstand>(6));
            return;
        }
        const auto a = anker.find(index);
        auto absatz = punkt_absatz(std::move(t), stil, a == anker.end() ? Ankerliste{} : a->second);
        if (const auto farbe = bar_color_for(p)) bar_paragraph(*absatz, *farbe);
        story.push_back(absatz);
    }
};

layout::Seitenvorlage vorlage(bool quer, std::string_view lang) {
    layout::Seitenvorlage v = quer ? layout::seitenvorlage(layout::A4_HOEHE, layout::A4_BREITE, 1.2 * CM, 1.2 * CM, 2 * CM, 2 * CM)
                                   : layout::seitenvorlage(layout::A4_BREITE, layout::A4_HOEHE, 2.2 * CM, 2.2 * CM, 2 * CM, 2 * CM);
    v.bei_seite = make_footer(tr("page", lang));
    return v;
}

}  // namespace

FormattreueWege formattreue_wege() { return wege_holen(); }

// Replaces the whole set: an entry left empty in neu removes the road installed before it.
void formattreue_wege_setzen(FormattreueWege neu) {
    std::lock_guard<std::mutex> halten(wege_sperre);
    wege() = std::move(neu);
}

std::string wegwechsel_hinweis(std::string_view lang, std::string_view reason) {
    return tr("warn_pdf_rekonstruktion", lang, {{"reason", reason}});
}

// Decides both the routing and the page orientation, so the two agree for one result. An exception
// counts as not dominated.
bool tabellen_dominiert(const CompareResult& result) {
    try {
        std::size_t zeilen = 0;
        std::size_t tabellenzeilen = 0;
        double spalten = 0;
        for (const DiffParagraph& p : result.paragraphs) {
            if (!std::any_of(p.segments.begin(), p.segments.end(), hat_text)) continue;
            ++zeilen;
            const long n = tabs(volltext(p));
            if (n >= 2) {
                ++tabellenzeilen;
                spalten += static_cast<double>(n + 1);
            }
        }
        if (zeilen < 3) return false;
        const double mittel = tabellenzeilen ? spalten / static_cast<double>(tabellenzeilen) : 0;
        // With 10 text paragraphs, 6 rows reach the share exactly (0.6) and qualify. With 250
        // paragraphs, 200 rows averaging 5 columns have a share of 0.8 but fail, since beyond 200
        // paragraphs the mean must be at least 8.
        return static_cast<double>(tabellenzeilen) / static_cast<double>(zeilen) >= TAB_ANTEIL &&
               (zeilen <= TAB_HOECHSTZEILEN || mittel >= TAB_SPALTEN);
    } catch (const std::exception&) {
        return false;
    }
}

fs::path build_simple_redline_pdf(const Dokumentauftrag& a) {
    const CompareResult& result = a.result;
    const std::string_view lang = a.lang;
    const bool quer = tabellen_dominiert(result);
    const layout::Seitenvorlage v = vorlage(quer, lang);
    Koerper k{result, std::string(lang), quer, v.rahmen[0].breite, {}, {}, {}, {}, {}};
    // Paragraph numbers count from 1 here, in the anchor map and in the calls of absatz. Blank
    // paragraphs are left out because absatz sets them as gaps or markers without text of their
    // own.
    std::set<int> gesetzt;
    for (std::size_t i = 0; i < result.paragraphs.size(); ++i) {
        const auto& segs = result.paragraphs[i].segments;
        if (std::any_of(segs.begin(), segs.end(), hat_text)) gesetzt.insert(static_cast<int>(i + 1));
    }
    k.anker = anker_je_absatz(result, lang, gesetzt);
    std::set<std::string> namen;
    // The move links are computed from the names actually placed, so this must come after the
    // anchors and before the paragraphs are set. If a name occurs twice, emplace keeps its first
    // title.
    for (const auto& [p, liste] : k.anker)
        for (const auto& [name, titel] : liste) {
            namen.insert(name);
            k.titel.emplace(name, titel);
        }
    k.verweise = verschiebungs_verweise(result, namen);
    for (std::size_t i = 0; i < result.paragraphs.size(); ++i) k.absatz(result.paragraphs[i], static_cast<int>(i + 1));
    // Flushes rows still buffered; without it a document ending in table rows would lose its last
    // table.
    k.tabelle_ausgeben();
    layout::Story story = std::move(k.story);
    story.push_back(std::make_shared<layout::Seitenumbruch>());
    for (auto& b : build_appendix_story(result, a.file_old, a.file_new, a.author, lang, a.detail, a.options, nullptr,
                                        nullptr, a.herkunft))
        story.push_back(std::move(b));

    layout::Satzergebnis satz;
    // The story is passed without being moved, because the fallback builds its portrait version
    // from it. An exception from that second attempt is not caught here.
    try {
        satz = layout::setzen(story, v);
    } catch (const std::exception&) {
        log_exception("output_pdf.build_redline_pdf:neusatz");
        satz = layout::setzen(story_ohne_grosstabellen(story, result, lang), vorlage(false, lang));
    }
    satz.zusaetze.metadaten = metadaten_angaben(a.file_old, a.file_new, lang);
    satz.zusaetze.gliederung_zeigen = !satz.zusaetze.gliederung.empty();
    pdf_write::fertigstellen(satz.pdf, satz.zusaetze, a.output_path);
    return a.output_path;
}

fs::path build_redline_pdf(const Dokumentauftrag& a) {
    CompareResult& result = a.result;
    const std::string_view lang = a.lang;
    if (ist_pdf(a.file_old) && ist_pdf(a.file_new) && !tabellen_dominiert(result)) {
        // One snapshot serves both roads, so they come from the same installation.
        const FormattreueWege w = wege_holen();
        std::string wegwechsel;
        try {
            // A missing road is reported by throwing, so it takes the same path as one that
            // failed: log, notice, next road.
            if (!w.overlay) throw Error(weg_fehlt(lang));
            return w.overlay(a);
        } catch (const std::exception& e) {
            log_exception("output_pdf.overlay");
            try {
                // Must happen before the next road reads the change list, which would otherwise
                // still name the failed overlay's picture findings. An error here is logged and
                // does not stop the fallback.
                if (w.bildbefunde_entfernen) w.bildbefunde_entfernen(result);
            } catch (const std::exception&) {
                stille_ausnahme("output_pdf.build_redline_pdf:bildbefunde");
            }
            try {
                // Shortened to 160 code points in UTF-32, since cutting the UTF-8 bytes could
                // split a character.
                std::u32string r = text::from_utf8(grund(e));
                if (r.size() > 160) r.resize(160);
                wegwechsel = wegwechsel_hinweis(lang, text::to_utf8(r));
            } catch (const std::exception&) {
                stille_ausnahme("output_pdf.build_redline_pdf:wegwechsel");
            }
        }
        // The notice says that the output was re-set from the source's lines: it is given only
        // when the reconstruction wrote the output, and notices of a reconstruction that failed
        // half-way go with it, so that the result names only the road that was taken.
        const std::vector<std::string> vorher = result.warnings;
        try {
            if (!w.faithful) throw Error(weg_fehlt(lang));
            if (!wegwechsel.empty()) hinweis_anfuegen(result, wegwechsel);
            return w.faithful(a);
        } catch (const std::exception& e) {
            // Drops the road-change notice and whatever the reconstruction added, then records why
            // the simple layout was used.
            result.warnings = vorher;
            try {
                hinweis_anfuegen(result, tr("warn_pdf_faithful_fallback", lang, {{"reason", grund(e)}}));
            } catch (const std::exception&) {
                stille_ausnahme(ORT_FAITHFUL_HINWEIS);
            }
        }
    }
    return build_simple_redline_pdf(a);
}

}  // namespace quarvel::reports
