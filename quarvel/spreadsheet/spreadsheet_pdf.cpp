// The spreadsheet PDF: the overview pages, the sheets' grids, the destinations, links and
// outline of the changes, and the finished file.
#include "quarvel/spreadsheet/spreadsheet_pdf.hpp"

#include <algorithm>

#include "quarvel/base/layout.hpp"
#include "quarvel/base/pdf_write.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reports/pdf_anker.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"
#include "quarvel/spreadsheet/output_xlsx.hpp"
#include "quarvel/spreadsheet/pdf_raster.hpp"

namespace fs = std::filesystem;

namespace quarvel::spreadsheet {

using layout::CM;
using layout::Farbe;
using layout::Text;
using layout::Zeichen;
using pdfraster::farbig;
using text::from_utf8;
using text::to_utf8;

namespace {

// The limit counts code points, since gekuerzt() measures the decoded text, and applies to the old
// and new values in the change table.
constexpr std::size_t WERT_HOECHSTENS = 300;
// This length includes the ellipsis: eintragstitel() keeps 89 characters of a longer title and
// adds one for the mark.
constexpr std::size_t GLIEDERUNG_HOECHSTENS = 90;
// The comparison is strict: a sheet with 8 columns leaves the document upright, one with 9 turns
// it to landscape.
constexpr double QUER_AB_SPALTEN = 8;

// Destinations of the overview's parts and the sheets' headings.
constexpr const char* ZIEL_UEBERSICHT = "svuebersicht";
// These names tie two places together: the headings set them in the story and gliederung() points
// to them. Both use the constants, so that an outline entry finds its heading.
constexpr const char* ZIEL_ABWEICHUNGEN = "svabweichungen";
constexpr const char* ZIEL_AENDERUNGEN = "svaenderungen";
// Numbers start at 1, so sheet index 0 gives "svblatt_1". blatt() sets the destination and
// gliederung() refers to it, both through this function.
std::string blattziel(std::size_t i) { return "svblatt_" + std::to_string(i + 1); }

Zeichen fett() {
    Zeichen z;
    z.fett = true;
    return z;
}

std::shared_ptr<layout::Absatz> absatz(Text t, const layout::Absatzstil& stil) {
    return std::make_shared<layout::Absatz>(std::move(t), stil);
}

std::shared_ptr<layout::Absatz> absatz(const std::string& t, const layout::Absatzstil& stil) {
    return absatz(Text{{t, {}, ""}}, stil);
}

std::shared_ptr<layout::Abstand> abstand(double cm) { return std::make_shared<layout::Abstand>(cm * CM); }

// Cuts after n code points rather than bytes, so that no UTF-8 sequence is split. Nothing marks
// the cut.
std::string gekuerzt(const std::string& t, std::size_t n) {
    std::u32string u = from_utf8(t);
    if (u.size() <= n) return t;
    u.resize(n);
    return to_utf8(u);
}

// The reference of the change table: arrows written as "->"; a range of rows with an en dash,
// after which a narrow cell may wrap (a hyphen before a digit is no place to break a line, so
// "20251-20252" was broken inside its second number).
std::string tabellenbezug(const ChangeRecord& c, std::string_view lang) {
    std::string b = _bezugstext(c, lang);
    // The arrow takes three bytes in UTF-8 and its replacement two, hence the length 3 in
    // replace() and the step of 2 to resume behind the inserted "->".
    for (std::size_t i = b.find("\u2192"); i != std::string::npos; i = b.find("\u2192", i + 2)) b.replace(i, 3, "->");
    // (Only in the reference itself, not in the column heading that follows it in brackets.)
    const auto ziffer = [](char z) { return z >= '0' && z <= '9'; };
    // Without " (" find() gives npos and min() falls back to the whole length. Both neighbours
    // must be digits, so "5-7" becomes "5–7", while a leading minus and the "->" from the step
    // above stay. The limit is computed anew each round because the dash makes the text two bytes
    // longer.
    for (std::size_t i = 1; i + 1 < std::min(b.size(), b.find(" (")); ++i)
        if (b[i] == '-' && ziffer(b[i - 1]) && ziffer(b[i + 1])) b.replace(i, 1, "\u2013");
    return b;
}

// Collects the story of the whole document and afterwards its outline. The diff, the two paths and
// the callbacks are held by reference and must outlive the object. A change is known by its index
// in diff.changes everywhere; its destination and its printed number are that index plus 1.
class Aufbau {
public:
    Aufbau(const WorkbookDiff& diff, const fs::path& file_old, const fs::path& file_new, std::string_view author,
           std::string_view lang, const pdfraster::Rueckmeldung& rueck, double nutzbreite)
        : diff_(diff), file_old_(file_old), file_new_(file_new), author_(author), lang_(lang), rueck_(rueck),
          nutzbreite_(nutzbreite), orte_(pdfraster::_aenderungsorte(diff)), je_blatt_(diff.sheets.size() + 1) {
        // A change without a sheet goes to the extra last list. With 3 sheets there are 4 lists,
        // and the workbook's own findings are in list 3. orte_ is read by the change's index, so
        // it needs an entry for each change in the same order.
        for (std::size_t i = 0; i < diff.changes.size(); ++i) je_blatt_[orte_[i].blatt.value_or(diff.sheets.size())].push_back(i);
    }

    // The parts append to story_ one after the other, so the order of the calls is the order in
    // the document. The finished story is moved out, which makes this a call for one time;
    // gliederung() does not read story_ and still works afterwards.
    layout::Story story() {
        kopf();
        details();
        legende();
        notizen();
        blatttabelle();
        aenderungstabelle();
        story_.push_back(abstand(0.4));
        story_.push_back(absatz(tr("disclaimer_title", lang_), stile().h2));
        story_.push_back(absatz(_disclaimer(lang_), stile().meta));
        for (std::size_t i = 0; i < diff_.sheets.size(); ++i) blatt(i);
        return std::move(story_);
    }

    // The outline: the overview, the sheet table with the workbook's own findings, the change
    // table, and every sheet with its changes.
    std::vector<pdf_write::Gliederungseintrag> gliederung() const {
        std::vector<pdf_write::Gliederungseintrag> g;
        // The entries at level 1 belong to the entry pushed just before them, so this has to run
        // directly after the heading of its sheet or part.
        auto eintraege = [&](const std::vector<std::size_t>& liste) {
            for (std::size_t i : liste)
                g.push_back({.titel = eintragstitel(i), .ziel = reports::anker_name(static_cast<int>(i + 1)), .ebene = 1});
        };
        g.push_back({.titel = tr("doc_appendix", lang_), .ziel = ZIEL_UEBERSICHT});
        g.push_back({.titel = tr("summary_title", lang_), .ziel = ZIEL_ABWEICHUNGEN});
        // The findings without a sheet stand under the summary, because blatttabelle() puts their
        // destinations at that heading.
        eintraege(je_blatt_.back());
        // Same condition as in aenderungstabelle(): without changes the table and its destination
        // do not exist, and the entry would lead nowhere.
        if (!diff_.changes.empty()) g.push_back({.titel = tr("doc_changes", lang_), .ziel = ZIEL_AENDERUNGEN});
        for (std::size_t b = 0; b < diff_.sheets.size(); ++b) {
            g.push_back({.titel = blatttitel(b), .ziel = blattziel(b)});
            eintraege(je_blatt_[b]);
        }
        return g;
    }

private:
    const WorkbookDiff& diff_;
    const fs::path& file_old_;
    const fs::path& file_new_;
    std::string author_;
    std::string lang_;
    const pdfraster::Rueckmeldung& rueck_;
    double nutzbreite_;
    std::vector<pdfraster::Aenderungsort> orte_;
    std::vector<std::vector<std::size_t>> je_blatt_;  // the changes by sheet, the workbook's own last
    layout::Story story_;

    static const reports::PdfStile& stile() { return reports::pdf_stile(); }

    std::string blatttitel(std::size_t b) const { return tr("xl_sheet", lang_) + ": " + to_utf8(diff_.sheets[b].name); }

    std::string eintragstitel(std::size_t i) const {
        const ChangeRecord& c = diff_.changes[i];
        std::string t = std::to_string(i + 1) + ". " + _kind_label(c.kind, lang_);
        const std::string bezug = tabellenbezug(c, lang_);
        // A change without a reference keeps just its number and kind, without a dangling colon.
        if (!bezug.empty()) t += ": " + bezug;
        std::u32string u = from_utf8(t);
        // A title of 120 characters becomes 89 characters and the ellipsis, 90 in all. The cut is
        // made on decoded text, so it falls between characters.
        if (u.size() > GLIEDERUNG_HOECHSTENS) t = to_utf8(u.substr(0, GLIEDERUNG_HOECHSTENS - 1)) + "\u2026";
        return t;
    }

    // The word mark, a dash and the title of the details.
    void kopf() {
        const std::u32string name = from_utf8(_produktname());
        Zeichen vorn = fett(), hinten = fett(), zeichen = fett();
        vorn.farbe = reports::farbe("0080FF");
        hinten.farbe = reports::farbe("FF8033");
        zeichen.groesse = 6;
        zeichen.hebung = 6;
        // The first run has no text and only carries the destination of the overview. The name is
        // split after its third character; min() keeps the start of the second substr() within a
        // shorter name, where it would otherwise throw.
        Text t{{"", {}, ZIEL_UEBERSICHT},
               {to_utf8(name.substr(0, 3)), vorn, ""},
               {to_utf8(name.substr(std::min<std::size_t>(3, name.size()))), hinten, ""},
               {"\u00ae", zeichen, ""},
               {" \u2013 " + tr("doc_appendix", lang_), {}, ""}};
        story_.push_back(absatz(std::move(t), stile().h1));
    }

    void details() {
        for (const auto& [label, wert] : _dateizeilen(diff_, file_old_, file_new_, author_, lang_,
                                                      {"spreadsheet_pdf.pruefsummen", "spreadsheet_pdf.nachweis",
                                                       "spreadsheet_pdf.optionen"})) {
            // The label of a line with a value in bold; a line without value is the label alone.
            story_.push_back(absatz(wert.empty() ? Text{{label, {}, ""}} : Text{{label + ":", fett(), ""}, {" " + wert, {}, ""}},
                                    stile().meta));
        }
    }

    void legende() {
        story_.push_back(abstand(0.3));
        story_.push_back(absatz(tr("legend_title", lang_), stile().h2));
        const std::pair<const char*, Zeichen> zeilen[] = {
            {"xl_legend_del", farbig(reports::RED, false, true)},
            {"xl_legend_ins", farbig(reports::BLUE, true)},
            {"xl_legend_move", farbig(reports::GREEN)},
            {"xl_legend_change", farbig(reports::farbe("B34700"))},
            {"xl_legend_formula", farbig(reports::farbe("7F6000"))},
            {"xl_legend_folge", farbig(reports::farbe("808080"))},
            {"xl_legend_kommentar", farbig(reports::BLUE)},
        };
        // Each explanation is itself set in the style it explains, so the line serves as its own
        // sample.
        for (const auto& [key, zeichen] : zeilen) story_.push_back(absatz(Text{{tr(key, lang_), zeichen, ""}}, stile().body));
    }

    void notizen() {
        story_.push_back(abstand(0.3));
        // Remembers whether a note was written: the closing gap is added only then, so that an
        // overview without notes gets no second gap in a row.
        bool eine = false;
        auto notiz = [&](const char* key, std::optional<Farbe> farbe = std::nullopt) {
            Zeichen z;
            z.farbe = farbe;
            story_.push_back(absatz(Text{{tr(key, lang_), z, ""}}, stile().meta));
            eine = true;
        };
        // The one note in red; the others pass no colour and keep that of the paragraph style.
        if (diff_.uncached) notiz("xl_no_cache", reports::RED);
        if (diff_.no_formulas) notiz("xl_no_formulas");
        if (diff_.objects_dropped) notiz("xl_no_objects");
        if (diff_.makros_entfallen) notiz("xl_makros_entfallen");
        if (eine) story_.push_back(abstand(0.2));
    }

    void blatttabelle() {
        // The workbook's own findings have their destination at this heading.
        Text titel{{"", {}, ZIEL_ABWEICHUNGEN}};
        // One empty run per finding, since each has a destination name of its own to which the
        // change table and the outline link.
        for (std::size_t i : je_blatt_.back()) titel.push_back({"", {}, reports::anker_name(static_cast<int>(i + 1))});
        titel.push_back({tr("summary_title", lang_), {}, ""});
        story_.push_back(absatz(std::move(titel), stile().h2));
        for (const SheetDiff& sd : diff_.sheets)
            story_.push_back(absatz(Text{{to_utf8(sd.name), fett(), ""}, {": " + _status_text(sd, diff_, lang_, true), {}, ""}},
                                    stile().body));
        // What was compared how beyond the limits, sheet pair by sheet pair: the rows there were
        // compared as a whole, and the change table names those that differ.
        for (const SheetDiff& sd : diff_.sheets)
            if (const std::string h = grenzhinweis(sd, lang_); !h.empty()) story_.push_back(absatz(h, stile().meta));
        for (const std::u32string& h : diff_.hinweise) story_.push_back(absatz(to_utf8(h), stile().meta));
    }

    void aenderungstabelle() {
        story_.push_back(abstand(0.3));
        const std::size_t n = diff_.changes.size();
        // The gap above is already in the story at this point; the heading, its destination and
        // the table are left out.
        if (n == 0) return;
        // The cells in the cell styles: the texts as wrapped plain strings (which look the same),
        // the one that links to the change's place as a paragraph.
        const layout::Absatzstil& zellstil = stile().cell;
        // Builds a plain cell; for the head row it is bold and takes the colour of the head style.
        auto text = [](std::string t, bool kopf = false) {
            layout::Zelle z;
            z.schlicht = layout::Schlicht{.text = std::move(t), .fett = kopf, .umbrechen = true};
            if (kopf) z.schlicht->farbe = stile().cell_head.farbe;
            return z;
        };
        std::vector<layout::Tabellenzeile> zeilen;
        layout::Tabellenzeile kopf;
        for (const char* key : {"xl_sheet", "xl_cell", "col_kind", "xl_old", "xl_new"}) kopf.push_back(text(tr(key, lang_), true));
        zeilen.push_back(std::move(kopf));
        for (std::size_t i = 0; i < n; ++i) {
            // Asks at the first change and then at every _TAKT-th, so that a cancel does not have
            // to wait for the whole table.
            if (i % pdfraster::_TAKT == 0) rueck_.pruefen();
            const ChangeRecord& c = diff_.changes[i];
            const auto [alt, neu] = _befundwerte(c, lang_);
            // The reference links to the change's place; without one, the kind does.
            Zeichen verweis = farbig(reports::BLUE);
            verweis.verweis = reports::anker_name(static_cast<int>(i + 1));
            const std::string bezug = tabellenbezug(c, lang_);
            const std::string art = _kind_label(c.kind, lang_);
            auto verknuepft = [&](const std::string& t) { return layout::Zelle{{absatz(Text{{t, verweis, ""}}, zellstil)}, 1}; };
            // Exactly one cell of the row carries the link: the reference if there is one,
            // otherwise the kind. The order of the cells must match the head row above and the
            // column shares below.
            zeilen.push_back({text(to_utf8(c.sheet)), bezug.empty() ? text(bezug) : verknuepft(bezug),
                              bezug.empty() ? verknuepft(art) : text(art), text(gekuerzt(alt, WERT_HOECHSTENS)),
                              text(gekuerzt(neu, WERT_HOECHSTENS))});
        }
        // An empty std::function throws when called, hence the test. The stage is reported once,
        // as complete, after the last row.
        if (rueck_.fortschritt) rueck_.fortschritt("changes", static_cast<long>(n), static_cast<long>(n));
        layout::Tabellenstil ts = pdfraster::tabellenstil();
        // Starting from the style of the grid, padding and font are replaced by values that suit
        // running text. Font, size and line spacing come from the cell style, so that plain cells
        // match the linked paragraph beside them.
        ts.polster_links = ts.polster_rechts = 6;
        ts.polster_oben = ts.polster_unten = 3;
        ts.familie = zellstil.familie;
        ts.groesse = zellstil.groesse;
        ts.zeilenabstand = zellstil.zeilenabstand;
        std::vector<double> spalten;
        // The shares add up to 1, so the table fills the usable width: 500 points give 80, 60, 80,
        // 140 and 140.
        for (const double anteil : {0.16, 0.12, 0.16, 0.28, 0.28}) spalten.push_back(anteil * nutzbreite_);
        // The heading goes to the next page with the table's first rows when they do not fit here.
        story_.push_back(std::make_shared<layout::ZusammenHalten>(layout::Story{
            absatz(Text{{"", {}, ZIEL_AENDERUNGEN}, {tr("doc_changes", lang_), {}, ""}}, stile().h2),
            std::make_shared<layout::Tabelle>(std::move(zeilen), std::move(spalten), std::move(ts), 1)}));
    }

    // Places one sheet: its heading with the destinations that have no place in the grid, then the
    // grid tables with the remaining ones.
    void blatt(std::size_t b) {
        rueck_.pruefen();
        const SheetDiff& sd = diff_.sheets[b];
        story_.push_back(abstand(0.5));
        Text kopf{{"", {}, blattziel(b)}};
        std::vector<pdfraster::Rasteranker> anker;
        for (std::size_t i : je_blatt_[b]) {
            const pdfraster::Aenderungsort& o = orte_[i];
            const std::string name = reports::anker_name(static_cast<int>(i + 1));
            // With neither row nor column the finding concerns the sheet as a whole, so its
            // destination goes to the heading. One of the two is enough for a place in the grid.
            if (!o.zeile && !o.spalte) {
                kopf.push_back({"", {}, name});
                continue;
            }
            anker.push_back({o.zeile, o.spalte, name});
            // A moved row is marked at two places. The source row gets a second destination, whose
            // name differs through the true flag, so that both can exist in one document.
            if (o.quellzeile) anker.push_back({o.quellzeile, std::nullopt, reports::anker_name(static_cast<int>(i + 1), true)});
        }
        // The title comes last, behind the empty runs that carry the destinations.
        kopf.push_back({blatttitel(b), {}, ""});
        // The heading goes to the next page with the first rows of the grid's first table when they
        // do not fit here.
        layout::Story raster = pdfraster::_sheet_grid_tables(sd, nutzbreite_, lang_, anker, rueck_);
        // Takes the first table together with the heading and appends the rest singly, so the grid
        // must consist of at least one element.
        story_.push_back(std::make_shared<layout::ZusammenHalten>(layout::Story{absatz(std::move(kopf), stile().h1), raster.front()}));
        story_.insert(story_.end(), raster.begin() + 1, raster.end());
        if (rueck_.fortschritt) rueck_.fortschritt("sheets", static_cast<long>(b + 1), static_cast<long>(diff_.sheets.size()));
    }
};

}  // namespace

// Runs in a fixed order: page format, story, layout, outline and metadata, file. The story needs
// the width of the page frame, and the outline and metadata must be set before the file is
// finished.
fs::path build_spreadsheet_pdf(const Mappenauftrag& a) {
    const WorkbookDiff& diff = a.result;
    // One wide sheet is enough to turn all pages, as a single page template serves the whole
    // document.
    const bool quer = std::any_of(diff.sheets.begin(), diff.sheets.end(), [](const SheetDiff& sd) {
        return static_cast<double>(sd.col_letters.size()) > QUER_AB_SPALTEN;
    });
    layout::Seitenvorlage vorlage = quer ? layout::seitenvorlage(layout::A4_HOEHE, layout::A4_BREITE, 1.6 * CM, 1.6 * CM, 1.8 * CM, 1.8 * CM)
                                         : layout::seitenvorlage(layout::A4_BREITE, layout::A4_HOEHE, 1.6 * CM, 1.6 * CM, 1.8 * CM, 1.8 * CM);
    vorlage.bei_seite = reports::make_footer(tr("page", a.lang));
    // Aufbau keeps a reference to this object, so it has to be created first and live as long.
    const pdfraster::Rueckmeldung rueck{a.on_progress, a.should_cancel};
    Aufbau aufbau(diff, a.file_old, a.file_new, a.author, a.lang, rueck, vorlage.rahmen[0].breite);
    const layout::Story story = aufbau.story();
    // The last question about a cancel: neither the layout nor the writing below receives the
    // callbacks.
    rueck.pruefen();
    layout::Satzergebnis satz = layout::setzen(story, vorlage);
    satz.zusaetze.gliederung = aufbau.gliederung();
    satz.zusaetze.gliederung_zeigen = true;
    satz.zusaetze.metadaten = reports::metadaten_angaben(a.file_old, a.file_new, a.lang);
    // Title and author replace what metadaten_angaben() filled in, so they have to follow it. The
    // title is the same in every report language.
    satz.zusaetze.metadaten.title = "Tabellenvergleich";
    satz.zusaetze.metadaten.author = autor_tag();
    pdf_write::fertigstellen(satz.pdf, satz.zusaetze, a.output_path);
    // Reported after the file is finished; if writing throws, this stage is not announced.
    if (a.on_progress) a.on_progress("write", 1, 1);
    return a.output_path;
}

}  // namespace quarvel::spreadsheet
