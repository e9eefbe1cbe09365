/*
 * Marks the words of a revised PDF against an old one and chooses the face a word is redrawn in.
 * Both documents are flattened into lists of the words that carry a _key, so
 * _trennstriche_zusammenfuehren must have run on each before. The mapping from the comparison
 * result is tried first, and a direct word comparison stands in when it yields nothing. Status and
 * deletions are gathered in vectors parallel to the revised list and then copied onto the words,
 * after which second halves and page breaks are settled from neighbouring words.
 */
#include "quarvel/faithful/overlay_markierung.hpp"

#include <algorithm>
#include <array>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/wortopcodes.hpp"
#include "quarvel/faithful/schriften.hpp"

namespace quarvel::faithful {

namespace {

// A word of the revised PDF in the flat list: where it stands and whether it is a footnote word.
struct Stelle {
    // Points into the document itself, so its pages, lines and words must not be added, removed or
    // moved while the list is in use.
    OverlayWort* wort;
    OverlayZeile* zeile;
    std::size_t seite;
    bool fussnote;
};

std::vector<Stelle> flache_liste(OverlayDokument& neu, const std::vector<std::optional<double>>& grenzen) {
    std::vector<Stelle> r;
    for (std::size_t s = 0; s < neu.seiten.size(); ++s) {
        // A page beyond the end of grenzen has no boundary, and its words all count as body text.
        const std::optional<double> grenze = s < grenzen.size() ? grenzen[s] : std::nullopt;
        for (OverlayZeile& z : neu.seiten[s].lines) {
            const bool fn = in_fussnote(z, grenze);
            for (OverlayWort& w : z.words)
                if (w._key) r.push_back({&w, &z, s, fn});
        }
    }
    return r;
}

// The direct comparison of the two PDFs' words: one pass over the index lists.
void vergleichen(const std::vector<std::u32string>& alt_norm, const std::vector<std::size_t>& alt_ix, const AlteWoerter& alt,
                 const std::vector<std::u32string>& neu_norm, const std::vector<std::size_t>& neu_ix,
                 std::vector<std::string>& status, std::vector<std::vector<Loeschung>>& pend) {
    if (alt_ix.empty() && neu_ix.empty()) return;
    std::vector<std::u32string> a, b;
    for (std::size_t i : alt_ix) a.push_back(alt_norm[i]);
    for (std::size_t j : neu_ix) b.push_back(neu_norm[j]);
    for (const engine::Opcode& op : engine::_wortopcodes_roh(a, b, false, 0)) {
        if (op.tag == engine::Tag::equal) continue;
        // The opcode's positions count within b, and neu_ix turns them back into places in the
        // flat list. A replace runs through both branches: its new words become "ins" and its old
        // words hang on the first of them.
        if (op.tag == engine::Tag::insert || op.tag == engine::Tag::replace)
            for (std::size_t j = op.j1; j < op.j2; ++j) status[neu_ix[j]] = "ins";
        if ((op.tag == engine::Tag::delete_ || op.tag == engine::Tag::replace) && !neu_ix.empty()) {
            // A deletion after the last new word has j1 equal to the list's size and is held to
            // the last entry: with three new words, j1 = 3 becomes 2. The emptiness check must
            // come first, as size() - 1 would wrap around.
            const std::size_t ziel = neu_ix[std::min(op.j1, neu_ix.size() - 1)];
            for (std::size_t i = op.i1; i < op.i2; ++i) {
                const auto& [t, fn] = alt[alt_ix[i]];
                pend[ziel].push_back({t, fn, false, false, 0});
            }
        }
    }
}

bool enthaelt_eins(std::string_view name, std::initializer_list<std::string_view> teile) {
    // Case counts here, so the name has to be in lower case already.
    return std::any_of(teile.begin(), teile.end(), [&](std::string_view t) { return name.find(t) != std::string_view::npos; });
}

std::string klein(std::string_view s) {
    std::string r(s);
    // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
    // which is undefined.
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return r;
}

}  // namespace

bool in_fussnote(const OverlayZeile& zeile, const std::optional<double>& grenze) { return grenze && zeile.top >= *grenze; }

AlteWoerter _old_word_list(const OverlayDokument& alt, const std::vector<std::optional<double>>& grenzen) {
    AlteWoerter r;
    for (std::size_t s = 0; s < alt.seiten.size(); ++s) {
        const std::optional<double> grenze = s < grenzen.size() ? grenzen[s] : std::nullopt;
        for (const OverlayZeile& z : alt.seiten[s].lines) {
            const bool fn = in_fussnote(z, grenze);
            for (const OverlayWort& w : z.words)
                if (w._key) r.emplace_back(*w._key, fn);
        }
    }
    return r;
}

bool woerter_markieren(OverlayDokument& neu, const std::vector<std::optional<double>>& grenzen, const AlteWoerter& alt,
                       const engine::CompareResult* result) {
    std::vector<Stelle> flach = flache_liste(neu, grenzen);
    std::vector<std::string> status(flach.size(), "eq");
    std::vector<std::vector<Loeschung>> pend(flach.size()), nach(flach.size());
    std::vector<std::vector<std::pair<std::u32string, std::string>>> vor(flach.size());

    std::vector<PdfWort> pdfwoerter;
    pdfwoerter.reserve(flach.size());
    // Built in the order of flach, so that index i means the same word in both lists and in the
    // mapping that comes back.
    for (const Stelle& s : flach) pdfwoerter.push_back({s.wort->t, s.wort->_key, 0, true});
    std::optional<Zuordnung> z = _zuordnung_aus_ergebnis(result, pdfwoerter, _norm);
    // Stands before the test of z, so the paragraph numbers are copied in the direct comparison
    // too.
    for (std::size_t i = 0; i < flach.size(); ++i) flach[i].wort->_absatz = pdfwoerter[i].absatz;
    if (z) {
        status = z->status;
        for (auto& [i, l] : z->pend) pend[i] = std::move(l);
        for (auto& [i, l] : z->nach) nach[i] = std::move(l);
        for (auto& [i, v] : z->vor) vor[i] = std::move(v);
    } else {
        std::vector<std::u32string> alt_norm, neu_norm;
        for (const auto& [t, fn] : alt) alt_norm.push_back(_norm(t));
        for (const Stelle& s : flach) neu_norm.push_back(_norm(*s.wort->_key));
        const bool alt_fn = std::any_of(alt.begin(), alt.end(), [](const auto& p) { return p.second; });
        const bool neu_fn = std::any_of(flach.begin(), flach.end(), [](const Stelle& s) { return s.fussnote; });
        std::array<std::vector<std::size_t>, 2> ai, ni;
        // Footnotes are compared apart when both sides have some. If just one side does, all words
        // go into slot 0, and slot 1 stays empty and returns at once.
        const bool getrennt = alt_fn && neu_fn;
        for (std::size_t i = 0; i < alt.size(); ++i) ai[getrennt && alt[i].second].push_back(i);
        for (std::size_t j = 0; j < flach.size(); ++j) ni[getrennt && flach[j].fussnote].push_back(j);
        for (std::size_t d = 0; d < 2; ++d) vergleichen(alt_norm, ai[d], alt, neu_norm, ni[d], status, pend);
    }
    // Every word of the document, second halves included, gets its fields.
    for (OverlaySeite& s : neu.seiten)
        for (OverlayZeile& zl : s.lines)
            for (OverlayWort& w : zl.words) {
                // Second halves are missing from flach, so without this reset they would keep the
                // fields of an earlier marking.
                w._st = "eq";
                w._del.clear();
                w._nach.clear();
                w._vor.clear();
            }
    for (std::size_t i = 0; i < flach.size(); ++i) {
        OverlayWort& w = *flach[i].wort;
        w._st = status[i];
        w._del = pend[i];
        w._nach = nach[i];
        w._vor = vor[i];
    }
    // A second half takes its first half's status.
    OverlayWort* vorige = nullptr;
    for (OverlaySeite& s : neu.seiten)
        for (OverlayZeile& zl : s.lines) {
            if (zl.words.empty()) continue;
            // Needs the statuses written above. vorige passes over empty lines and page ends, so a
            // word broken across two pages is still matched with its first half.
            if (vorige && vorige->getrennt && !zl.words.front()._key) zl.words.front()._st = vorige->_st;
            vorige = &zl.words.back();
        }
    // Deletions found at a page break stand at the end of the previous page.
    if (z)
        for (std::size_t i = 1; i < flach.size(); ++i)
            if (flach[i].seite != flach[i - 1].seite && !flach[i].wort->_del.empty()) {
                auto& danach = flach[i - 1].wort->_nach;
                // Appended behind what the previous page's last word already has in _nach, then
                // cleared here so that the same words are not listed twice.
                danach.insert(danach.end(), flach[i].wort->_del.begin(), flach[i].wort->_del.end());
                flach[i].wort->_del.clear();
            }
    return z.has_value();
}

std::vector<Loeschung> _woerter_mit_umbruch(const std::vector<Loeschung>& loeschungen) {
    std::vector<Loeschung> r;
    for (const Loeschung& l : loeschungen) {
        // A break entry is recognised by its flag or by its text and passes through unsplit.
        if (l.umbruch || l.text == _ABSATZ) {
            r.push_back(l);
            continue;
        }
        for (std::u32string& w : text::split(l.text)) {
            // Each word starts as a copy of the whole entry, so it keeps the entry's other fields
            // and differs in its text alone.
            Loeschung e = l;
            e.text = std::move(w);
            r.push_back(std::move(e));
        }
    }
    return r;
}

bool sans_schrift(const OverlayDokument& doc) {
    long sans = 0, serif = 0;
    for (const OverlaySeite& s : doc.seiten)
        for (const OverlayZeile& z : s.lines)
            for (const OverlayWort& w : z.words) {
                // Votes are counted per word, so a font weighs as much as it is used; a name that
                // tells no class casts none.
                if (const std::optional<bool> mit_serifen = _serifenschrift(w.font)) ++(*mit_serifen ? serif : sans);
            }
    return sans >= serif;
}

Gesicht ersatzgesicht(const OverlayWort& wort, const std::string& sans, const std::string& serif, bool sans_pdf) {
    std::string n = klein(wort.font);
    // Embedded subsets put a tag before the name: "ABCDEF+CMBX10" is cut to "cmbx10". Left in
    // place, the tag would defeat the starts_with tests below, and its letters could take part in
    // the name matching.
    if (const auto plus = n.find('+'); plus != std::string::npos) n.erase(0, plus + 1);
    const std::optional<bool> mit_serifen = _serifenschrift(n);
    const bool serifen = mit_serifen ? *mit_serifen : !sans_pdf;
    return {serifen ? serif : sans, enthaelt_eins(n, {"bold", "black", "heavy", "-medi"}) || n.starts_with("cmbx"),
            enthaelt_eins(n, {"ital", "oblique"}) || n.starts_with("cmti")};
}

}  // namespace quarvel::faithful
