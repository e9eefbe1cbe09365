/*
 * Reads what a redline PDF already holds and collects on a Verweisschreiber the links, bookmarks
 * and document properties to add. The collector has to be filled by verweisschreiber first,
 * because the later steps check page numbers against its seitenoben and skip titles found in its
 * gliederungstitel. verzeichnis_verknuepfen runs the whole chain on a printed file: it reads the
 * bytes, resolves the named destinations, matches the numbers printed in the list of changes to
 * them, and has the rewritten copy checked in memory before it replaces the file. Page numbers
 * switch between counting from 0 for indexing and from 1 in the stored entries, so each conversion
 * matters.
 */
#include "quarvel/printing/balken_verweise.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

// qpdf: the std::shared_ptr interfaces only, without the old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/pfad.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/printing/balken_pdf.hpp"
#include "quarvel/reading/pdf_seiten.hpp"
#include "quarvel/reading/pdf_woerter.hpp"
#include "quarvel/reports/pdf_anker.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"

namespace quarvel::printing {

namespace fs = std::filesystem;
using Objekt = QPDFObjectHandle;

namespace {

// In points; stands in as the page top when a media box is no usable rectangle or cannot be read.
constexpr double A4_OBEN = 842.0;
// The application name our own Word writer puts into the packages it makes.
constexpr std::string_view EIGENE_DOCX_ANWENDUNG = "Semvora";

// qpdf reads from the caller's buffer without copying it, so the bytes behind pdf must outlive q.
void oeffnen(QPDF& q, std::string_view pdf) {
    q.setSuppressWarnings(true);
    q.processMemoryFile("pdf", pdf.data(), pdf.size());
}

// A name loses its leading slash; anything that is neither string nor name gives an empty text.
std::string text_von(Objekt o) {
    if (o.isString()) return o.getUTF8Value();
    if (o.isName()) return o.getName().substr(1);
    return {};
}

// The page (from 1) a destination jumps to: an explicit array, or a dictionary with /D.
int zielseite(Objekt ziel, const std::map<QPDFObjGen, int>& seiten) {
    if (ziel.isDictionary()) ziel = ziel.getKey("/D");
    if (!ziel.isArray() || ziel.getArrayNItems() < 1) return 0;
    Objekt seite = ziel.getArrayItem(0);
    // A destination may give its page as an index from 0 instead of a reference. Index 4 becomes
    // page 5; an index outside the document gives 0, which callers take as unresolved.
    if (seite.isInteger()) {
        const long long i = seite.getIntValue();
        return i >= 0 && i < static_cast<long long>(seiten.size()) ? static_cast<int>(i) + 1 : 0;
    }
    // A page reference is resolved by its object identity, so a reference to an object that is not
    // in the page list also ends as 0.
    const auto t = seiten.find(seite.getObjGen());
    return t == seiten.end() ? 0 : t->second;
}

int verknuepfungen(QPDF& q) { return _verknuepfungen_zaehlen(QPDFPageDocumentHelper(q).getAllPages()); }

// Decides whether an existing creator gives way to the program's. The product names match anywhere
// in the text and by case, while the anonymous forms must be the whole text once blanks and
// enclosing brackets are gone.
bool ersetzter_ersteller(const std::string& ersteller) {
    if (ersteller.empty()) return true;
    for (std::string_view teil : {std::string_view("LibreOffice"), std::string_view("Writer"), EIGENE_DOCX_ANWENDUNG})
        if (ersteller.find(teil) != std::string::npos) return true;
    // Brackets are peeled in pairs with a strip after each, so "( (anonymous) )" also ends as
    // "anonymous". The size check keeps a lone bracket from being cut twice.
    std::u32string kern = text::strip(text::from_utf8(ersteller));
    while (kern.size() >= 2 && kern.front() == U'(' && kern.back() == U')') kern = text::strip(kern.substr(1, kern.size() - 2));
    return kern == U"anonymous" || kern == U"unspecified";
}

// A missing key and an empty value look the same to the caller, which treats both as nothing to
// keep.
std::string eintrag(const std::map<std::string, std::string, std::less<>>& info, std::string_view schluessel) {
    const auto t = info.find(schluessel);
    return t == info.end() ? std::string() : t->second;
}

}  // namespace

// Everything is copied into w, so the result does not depend on q or on the bytes of pdf
// afterwards. Only a failure to open the file or list its pages gets out; outline and information
// are optional and keep whatever was read before an error.
Verweisschreiber verweisschreiber(std::string_view pdf) {
    QPDF q;
    oeffnen(q, pdf);
    Verweisschreiber w;
    for (QPDFPageObjectHelper& seite : QPDFPageDocumentHelper(q).getAllPages()) {
        // One value is pushed for each page even when its box fails, because the other functions
        // use the index in seitenoben as the page number and its size as the page count.
        double oben = A4_OBEN;
        try {
            Objekt box = seite.getMediaBox();
            if (box.isRectangle()) oben = std::max(box.getArrayAsRectangle().ury, box.getArrayAsRectangle().lly);
        } catch (const std::exception&) {
            stille_ausnahme("balken_pdf._ziel_eintrag");
        }
        w.seitenoben.push_back(oben);
    }
    try {
        Objekt gliederung = q.getRoot().getKey("/Outlines");
        std::size_t n = 0;
        // Follows the sibling chain of the top level only. The bound ends the walk when damaged
        // /Next entries form a loop.
        for (Objekt o = gliederung.isDictionary() ? gliederung.getKey("/First") : Objekt::newNull();
             o.isDictionary() && n < 100000; o = o.getKey("/Next"), ++n)
            w.gliederungstitel.insert(text_von(o.getKey("/Title")));
    } catch (const std::exception&) {
        stille_ausnahme("balken_pdf.lesezeichen_eintragen:titel");
    }
    try {
        Objekt info = q.getTrailer().getKey("/Info");
        if (info.isDictionary())
            for (const std::string& k : info.getKeys())
                if (info.getKey(k).isString()) w.info[k] = info.getKey(k).getUTF8Value();
    } catch (const std::exception&) {
        stille_ausnahme("balken_pdf.metadaten_uebernehmen:lesen");
    }
    return w;
}

int verweise_eintragen(Verweisschreiber& w, const std::vector<reports::VerweisEintrag>& verweise,
                       const reports::Seitenkarte& seiten, int versatz,
                       const std::map<std::string, double, std::less<>>& oben_je_ziel) {
    const int n_seiten = static_cast<int>(w.seitenoben.size());
    int gesetzt = 0;
    for (const reports::VerweisEintrag& v : verweise) {
        // Thrown in the middle of the loop: links of earlier entries are already in w.zusaetze by
        // then.
        if (v.anker.empty()) throw std::invalid_argument("Verweis ohne Ziel");
        const auto s = seiten.find(v.anker);
        if (s == seiten.end() || s->second <= 0) continue;
        // Both become indices from 0. With versatz 10, an entry on appendix page 2 gets link 11,
        // which is stored as page 12 below.
        const int link = versatz + v.seite - 1, ziel = s->second - 1;
        if (link < 0 || link >= n_seiten || ziel < 0 || ziel >= n_seiten) continue;
        const auto oben = oben_je_ziel.find(v.anker);
        // The rectangle is passed on unchanged, so the entry's coordinates must already be those
        // of the finished page.
        w.zusaetze.verweise.push_back({.seite = link + 1, .x0 = v.x0, .y0 = v.y0, .x1 = v.x1, .y1 = v.y1, .ziel = v.anker,
                                       .sprung_seite = ziel + 1, .sprung_x = 0,
                                       .sprung_y = oben != oben_je_ziel.end() ? oben->second
                                                                              : w.seitenoben[static_cast<std::size_t>(ziel)]});
        ++gesetzt;
    }
    return gesetzt;
}

int lesezeichen_eintragen(Verweisschreiber& w, const engine::CompareResult& result, const reports::Seitenkarte& seiten,
                          std::string_view lang) {
    int gesetzt = 0;
    try {
        // An anchor can turn up under several paragraphs; emplace keeps the first non-empty title
        // and ignores later ones.
        std::map<std::string, std::string, std::less<>> titel;
        for (const auto& [absatz, anker] : reports::anker_je_absatz(result, lang))
            for (const auto& [name, t] : anker)
                if (!t.empty()) titel.emplace(name, t);
        const int n_seiten = static_cast<int>(w.seitenoben.size());
        for (const engine::ChangeRecord& c : result.changes) {
            const std::string name = reports::anker_name(c.number);
            const auto s = seiten.find(name);
            const auto t = titel.find(name);
            // Titles are compared by text, so this skips bookmarks the file already has as well as
            // a second change with the same title.
            if (s == seiten.end() || t == titel.end() || w.gliederungstitel.count(t->second)) continue;
            if (s->second < 1 || s->second > n_seiten) continue;
            w.zusaetze.gliederung.push_back({.titel = t->second, .ziel = name, .ebene = 0, .offen = false,
                                             .sprung_seite = s->second, .sprung_x = 0,
                                             .sprung_y = w.seitenoben[static_cast<std::size_t>(s->second - 1)]});
            // Recorded at once, so that a repeated title later in this loop or in a second call is
            // recognised.
            w.gliederungstitel.insert(t->second);
            ++gesetzt;
        }
        // Set only when a bookmark was added; otherwise the flag is left as it was.
        if (gesetzt > 0) w.zusaetze.gliederung_zeigen = true;
    } catch (const std::exception&) {
        stille_ausnahme("balken_pdf.lesezeichen_eintragen");
    }
    return gesetzt;
}

void metadaten_uebernehmen(Verweisschreiber& w, const std::map<std::string, std::string, std::less<>>* leser,
                           std::string_view lang, const std::string& titel, const fs::path& file_old,
                           const fs::path& file_new) {
    try {
        pdf_write::Metadaten vorgabe;
        // A failure to derive the properties from the two files must not cost the rest, so a
        // smaller default is built here. Its subject stays empty.
        try {
            vorgabe = reports::metadaten_angaben(file_old, file_new, lang);
        } catch (const std::exception&) {
            stille_ausnahme("balken_pdf.metadaten_uebernehmen:angaben");
            vorgabe = {};
            vorgabe.title = titel;
            vorgabe.author = reports::pdf_autor();
            vorgabe.creator = std::string(PRODUCT);
            vorgabe.lang = reports::pdf_sprache(lang);
        }
        const auto& vorhanden = leser ? *leser : w.info;
        pdf_write::Metadaten m;
        const std::string alt_titel = eintrag(vorhanden, "/Title");
        // A given titel wins, then a title already in the file, then the default.
        // "Dokumentenvergleich" counts as no title, so a file carrying it gets the default one.
        m.title = !titel.empty() ? titel
                  : alt_titel.empty() || alt_titel == "Dokumentenvergleich" ? vorgabe.title
                                                                            : alt_titel;
        // Unlike title, creator and subject, author and language are taken from the defaults
        // without looking at the existing entry.
        m.author = vorgabe.author;
        const std::string ersteller = eintrag(vorhanden, "/Creator");
        m.creator = ersetzter_ersteller(ersteller) ? vorgabe.creator : ersteller;
        const std::string thema = eintrag(vorhanden, "/Subject");
        m.subject = thema.empty() ? vorgabe.subject : thema;
        m.lang = vorgabe.lang;
        // Assigned last, so an exception further up leaves w.zusaetze.metadaten untouched.
        w.zusaetze.metadaten = std::move(m);
    } catch (const std::exception&) {
        stille_ausnahme("balken_pdf.metadaten_uebernehmen");
    }
}

reports::Seitenkarte _ziele_aus_datei(std::string_view pdf) {
    reports::Seitenkarte karte;
    try {
        QPDF q;
        oeffnen(q, pdf);
        std::map<QPDFObjGen, int> seiten;
        int nr = 0;
        // Numbers the pages from 1, which leaves 0 free for zielseite to mean unresolved.
        for (QPDFPageObjectHelper& s : QPDFPageDocumentHelper(q).getAllPages()) seiten.emplace(s.getObjectHandle().getObjGen(), ++nr);
        auto eintragen = [&](const std::string& name, Objekt ziel) {
            if (!name.starts_with(reports::ANKER_PRAEFIX)) return;
            const int seite = zielseite(ziel, seiten);
            // emplace keeps the first entry for a name. As the /Dests dictionary is read before
            // the name tree, it wins where both define the same destination.
            if (seite > 0) karte.emplace(name, seite);
        };
        Objekt alt = q.getRoot().getKey("/Dests");
        // Keys of this dictionary are PDF names with a leading slash, which is cut off to match
        // the plain strings of the name tree.
        if (alt.isDictionary())
            for (const std::string& k : alt.getKeys()) eintragen(k.substr(1), alt.getKey(k));
        Objekt namen = q.getRoot().getKey("/Names");
        if (namen.isDictionary() && namen.getKey("/Dests").isDictionary())
            for (const auto& [name, ziel] : QPDFNameTreeObjectHelper(namen.getKey("/Dests"), q)) eintragen(name, ziel);
    } catch (const std::exception&) {
        stille_ausnahme("balken_pdf._ziele_aus_datei");
    }
    return karte;
}

std::vector<Verzeichniszeile> _verzeichniszeilen(const fs::path& pdf_pfad, int anhang, const std::set<int>& nummern,
                                                 std::string_view kopf) {
    std::vector<Verzeichniszeile> zeilen;
    try {
        // Pages are read from the file on disk, from the appendix start to the end. Index s in
        // seiten and groessen therefore counts from the appendix, not from the start of the
        // document.
        const pdf::Dokument doc = pdf::Dokument::oeffnen(pdf_pfad);
        std::vector<std::vector<reading::PdfWort>> seiten;
        std::vector<std::pair<double, double>> groessen;
        for (int i = std::max(anhang, 0); i < doc.seitenzahl(); ++i) {
            const reading::PageData seite = reading::seitendaten(doc, i, 0);
            seiten.push_back(reading::seitenwoerter(seite.chars));
            groessen.emplace_back(seite.width, seite.height);
        }
        // On a page 595 points wide, a word must start at 119 or further left.
        auto links = [&](const reading::PdfWort& w, std::size_t s) { return w.x0 <= 0.2 * groessen[s].first; };
        // The list begins below the head of its number column; numbers above it (the counts of
        // the summary) are no rows.
        std::size_t ab_seite = 0;
        // Stays at -1 when kopf is empty or the head is not found; then the position test below
        // normally excludes nothing and the search covers the whole appendix.
        double ab_oben = -1;
        const std::u32string kopftext = text::from_utf8(kopf);
        for (std::size_t s = 0; !kopftext.empty() && ab_oben < 0 && s < seiten.size(); ++s)
            for (const reading::PdfWort& w : seiten[s])
                if (text::strip(w.text) == kopftext && links(w, s)) {
                    ab_seite = s;
                    ab_oben = w.top;
                    break;
                }
        for (std::size_t s = ab_seite; s < seiten.size(); ++s) {
            const std::vector<reading::PdfWort>& woerter = seiten[s];
            const double hoehe = groessen[s].second;
            for (const reading::PdfWort& w : woerter) {
                // Drops the head itself and what stands above it on its page. Later pages count
                // from their top.
                if (s == ab_seite && w.top <= ab_oben) continue;
                std::u32string t = text::strip(w.text);
                while (!t.empty() && t.back() == U'.') t.pop_back();
                // At most nine digits, so the largest value, 999999999, fits an int and stoi
                // cannot overflow. Only ASCII digits pass.
                if (t.empty() || t.size() > 9 || !std::all_of(t.begin(), t.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; }))
                    continue;
                const int nummer = std::stoi(text::to_utf8(t));
                if (!nummern.count(nummer) || !links(w, s)) continue;
                // Words whose tops differ by less than 3 points count as one line. In "Page 12"
                // the 12 is rejected because "Page" ends to its left.
                const bool links_belegt = std::any_of(woerter.begin(), woerter.end(), [&](const reading::PdfWort& v) {
                    return &v != &w && std::abs(v.top - w.top) < 3.0 && v.x1 <= w.x0;
                });
                if (links_belegt) continue;
                // Word positions run down from the page top, PDF coordinates up from the bottom,
                // so top and bottom swap. On a page 842 high, a word from 100 to 110 gives y0 731
                // and y1 743, margin included.
                zeilen.push_back({nummer, anhang + static_cast<int>(s), w.x0 - 1, hoehe - w.bottom - 1, w.x1 + 1,
                                  hoehe - w.top + 1});
            }
        }
    } catch (const std::exception&) {
        stille_ausnahme("balken_pdf._verzeichniszeilen");
    }
    return zeilen;
}

Verknuepfung verzeichnis_verknuepfen(const fs::path& pdf_pfad, const engine::CompareResult* result,
                                     std::string_view lang, const fs::path& file_old, const fs::path& file_new) {
    std::error_code ec;
    // The overload with ec reports a bad path without throwing; an empty or unusable path ends
    // here with an empty result.
    if (pdf_pfad.empty() || !fs::is_regular_file(pdf_pfad, ec)) return {};
    try {
        // The rewrite starts from these bytes, while the search for the appendix and its rows
        // reads the path again. Both see the same content as long as the file is replaced only at
        // the end.
        const std::string vorher = datei_einlesen(pdf_pfad);
        Verweisschreiber w = verweisschreiber(vorher);
        const reports::Seitenkarte ziele = _ziele_aus_datei(vorher);
        int links_vorher = 0;
        {
            QPDF q;
            oeffnen(q, vorher);
            links_vorher = verknuepfungen(q);
        }
        // Runs before the test for destinations, so a file without any, or a call without result,
        // still gets its properties.
        metadaten_uebernehmen(w, nullptr, lang, {}, file_old, file_new);
        int links = 0, lesezeichen = 0;
        if (!ziele.empty() && result) {
            if (const std::optional<int> anhang = _anhang_beginn(pdf_pfad)) {
                std::set<int> nummern;
                for (const engine::ChangeRecord& c : result->changes) nummern.insert(c.number);
                for (const Verzeichniszeile& z : _verzeichniszeilen(pdf_pfad, *anhang, nummern, tr("col_nr", lang))) {
                    const auto s = ziele.find(reports::anker_name(z.nummer));
                    // A row whose change has no destination, or one beyond the last page, gets no
                    // link and is not counted in links.
                    if (s == ziele.end() || s->second > static_cast<int>(w.seitenoben.size())) continue;
                    w.zusaetze.verweise.push_back({.seite = z.seite + 1, .x0 = z.x0, .y0 = z.y0, .x1 = z.x1, .y1 = z.y1,
                                                   .ziel = s->first, .sprung_seite = s->second, .sprung_x = 0,
                                                   .sprung_y = w.seitenoben[static_cast<std::size_t>(s->second - 1)]});
                    ++links;
                }
            }
            lesezeichen = lesezeichen_eintragen(w, *result, ziele, lang);
        }
        const std::string nachher = pdf_write::fertigstellen(vorher, w.zusaetze);
        {
            QPDF q;
            oeffnen(q, nachher);
            const int seiten = static_cast<int>(QPDFPageDocumentHelper(q).getAllPages().size());
            // The copy must have the same number of pages and at least the old links plus the new
            // ones: with 5 before and 12 rows linked, 17 or more. Otherwise the function returns
            // before the file is touched.
            if (seiten != static_cast<int>(w.seitenoben.size()) || verknuepfungen(q) < links_vorher + links) return {};
        }
        // The first change to the file on disk; an exception before this point leaves it as it
        // was.
        datei_ersetzen(pdf_pfad, nachher);
        return {ziele, links, lesezeichen};
    } catch (const std::exception&) {
        stille_ausnahme("balken_pdf.verzeichnis_verknuepfen");
        return {};
    }
}

}  // namespace quarvel::printing
