#include "quarvel/printing/satzpruefung.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "quarvel/base/error.hpp"
#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/reading/paketsicherheit.hpp"

namespace quarvel::printing {

namespace fs = std::filesystem;

namespace {

bool behalten(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || (c >= 0xE0 && c <= 0xFF); }

// The text a page's glyphs draw, in drawing order; a blank stands where the next glyph does not
// follow on the same line. Glyphs without a known character ("(cid:N)") give nothing.
std::u32string glyphentext(const pdf::Seite& seite) {
    std::u32string aus;
    const pdf::Glyphe* vorige = nullptr;
    for (const pdf::Glyphe& g : seite.glyphen) {
        if (g.text.starts_with(U"(cid:")) continue;
        if (vorige) {
            const double luft = std::max(vorige->size, g.size) * 0.2;
            const bool neue_zeile = g.top > vorige->bottom || g.bottom < vorige->top;
            if (neue_zeile || g.x0 > vorige->x1 + luft || g.x0 < vorige->x0) aus += U' ';
        }
        aus += g.text;
        vorige = &g;
    }
    return aus;
}

// The text of a page as the text extraction finds it: its words in reading order.
std::u32string auszugstext(const std::vector<pdf::Textzeichen>& zeichen) {
    std::u32string aus;
    for (const pdf::Textzeichen& z : zeichen) {
        aus += z.code;
        if (z.wortende) aus += U' ';
    }
    return aus;
}

std::vector<std::u32string> woerter(const std::vector<std::u32string>& seiten) {
    std::vector<std::u32string> aus;
    for (const std::u32string& s : seiten)
        for (std::u32string& w : text::split(s)) aus.push_back(std::move(w));
    return aus;
}

// A piece of a chain as its 16 characters, one byte each (a chain holds nothing above U+00FF),
// in two words: the key is the piece itself, so equal keys are equal pieces. Rolled along the
// chain one character at a time.
struct Schluessel {
    std::uint64_t vorn = 0;
    std::uint64_t hinten = 0;

    // The first 15 characters of kette: the piece at 0 once its 16th is added.
    static Schluessel vor_erstem(std::u32string_view kette) {
        Schluessel s;
        for (std::size_t i = 0; i + 1 < STUECK && i < kette.size(); ++i) s.weiter(kette[i]);
        return s;
    }
    const Schluessel& weiter(char32_t c) {
        if (c == 0 || c > 0xFF) throw std::invalid_argument("kein Zeichen einer Zeichenkette");
        vorn = (vorn << 8) | (hinten >> 56);
        hinten = (hinten << 8) | c;
        return *this;
    }
    bool operator==(const Schluessel&) const = default;
    bool leer() const { return vorn == 0 && hinten == 0; }  // no piece of a chain: it holds no U+0000
};

// The distinct pieces of a chain in an open-addressed table of at most half load, so a lookup is
// a few probes and no piece is allocated on its own.
class Stuecke {
public:
    explicit Stuecke(std::u32string_view kette) {
        if (kette.size() < STUECK) return;
        const std::size_t anzahl = kette.size() - STUECK + 1;
        std::size_t groesse = 16;
        while (groesse < 2 * anzahl) groesse *= 2;
        tafel_.assign(groesse, Schluessel{});
        maske_ = groesse - 1;
        Schluessel s = Schluessel::vor_erstem(kette);
        for (std::size_t i = STUECK - 1; i < kette.size(); ++i) {
            s.weiter(kette[i]);
            Schluessel& platz = tafel_[suchen(s)];
            if (platz.leer()) platz = s;
        }
    }
    bool enthaelt(const Schluessel& s) const { return !tafel_.empty() && !tafel_[suchen(s)].leer(); }

private:
    std::vector<Schluessel> tafel_{};
    std::size_t maske_ = 0;

    // The slot holding s, or the empty slot where it would go.
    std::size_t suchen(const Schluessel& s) const {
        std::size_t i = streuen(s) & maske_;
        while (!tafel_[i].leer() && !(tafel_[i] == s)) i = (i + 1) & maske_;
        return i;
    }
    // Both words mixed (the finaliser of MurmurHash3) so that pieces sharing most characters
    // spread over the table.
    static std::size_t streuen(const Schluessel& s) {
        std::uint64_t h = s.vorn * 0x9E3779B97F4A7C15ULL ^ s.hinten;
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ULL;
        h ^= h >> 33;
        return static_cast<std::size_t>(h);
    }
};

}  // namespace

std::u32string zeichenkette(std::u32string_view eingabe) {
    // Lower case depends on the context only for the final sigma, which is never kept, so each
    // stretch of non-ASCII characters is mapped on its own and ASCII directly.
    std::u32string aus;
    aus.reserve(eingabe.size());
    for (std::size_t i = 0; i < eingabe.size();) {
        if (eingabe[i] < 0x80) {
            const char32_t c = eingabe[i] >= U'A' && eingabe[i] <= U'Z' ? eingabe[i] + 32 : eingabe[i];
            if (behalten(c)) aus += c;
            ++i;
            continue;
        }
        std::size_t ende = i;
        while (ende < eingabe.size() && eingabe[ende] >= 0x80) ++ende;
        for (char32_t c : text::lower(eingabe.substr(i, ende - i)))
            if (behalten(c)) aus += c;
        i = ende;
    }
    return aus;
}

Lueckenmass luecken_messen(std::u32string_view r, std::u32string_view c) {
    Lueckenmass m;
    m.laenge = r.size();
    if (r.size() < STUECK) return m;
    const Stuecke stuecke(c);
    // Each covered piece flags its 16 positions; the end of the last flagged piece is carried
    // along, so every position is written once.
    std::vector<unsigned char> gedeckt(r.size(), 0);
    std::size_t bis = 0;
    Schluessel schluessel = Schluessel::vor_erstem(r);
    for (std::size_t i = 0; i + STUECK <= r.size(); ++i) {
        if (!stuecke.enthaelt(schluessel.weiter(r[i + STUECK - 1]))) continue;
        for (std::size_t k = std::max(i, bis); k < i + STUECK; ++k) gedeckt[k] = 1;
        bis = i + STUECK;
    }
    std::size_t lauf = 0;
    for (std::size_t i = 0; i <= r.size(); ++i) {
        if (i < r.size() && !gedeckt[i]) {
            ++lauf;
            continue;
        }
        if (lauf >= LUECKE) m.fehlend += lauf;
        m.groesste = std::max(m.groesste, lauf);
        lauf = 0;
    }
    return m;
}

std::vector<std::u32string> docx_wortlaut(const fs::path& docx_pfad) {
    const zip::Archive paket = zip::Archive::open(docx_pfad);
    reading::pruefe_paket_zum_lesen(paket);
    const auto leser = reading::teil_strom(paket, "word/document.xml");
    if (!leser) throw Error("word/document.xml fehlt");
    using Art = xml::StreamReader::Kind;
    std::u32string alles;
    int in_text = -1;  // depth of the open text element, -1 outside one
    while (leser->next()) {
        const Art art = leser->kind();
        if (art == Art::Element) {
            const std::string_view name = leser->name();
            if (name == "t" || name == "delText") {
                if (!leser->is_empty_element()) in_text = leser->depth();
            } else if (name == "tab" || name == "br" || name == "cr" || name == "p") {
                alles += U' ';
            }
        } else if (art == Art::EndElement) {
            if (leser->depth() == in_text) in_text = -1;
        } else if (art == Art::Text && in_text >= 0) {
            alles += text::from_utf8(leser->value());
        }
    }
    return text::split(alles);
}

std::vector<std::u32string> pdf_wortlaut(const fs::path& pdf_pfad) {
    std::optional<pdf::Dokument> dok;
    std::vector<std::u32string> seiten;
    try {
        dok.emplace(pdf::Dokument::oeffnen(pdf_pfad));
        for (int i = 0; i < dok->seitenzahl(); ++i) {
            try {
                seiten.push_back(auszugstext(dok->textzeichen(i)));
            } catch (const std::exception&) {
                seiten.emplace_back();
            }
        }
    } catch (const std::exception&) {
        stille_ausnahme("satzpruefung.pdf_wortlaut:pdfium");
        seiten.clear();
    }
    // The glyph records for every page when the extraction gave no pages, else for the pages it
    // left empty.
    const auto leer = [](const std::u32string& s) { return text::strip(s).empty(); };
    if (seiten.empty() || std::any_of(seiten.begin(), seiten.end(), leer)) {
        try {
            if (!dok) dok.emplace(pdf::Dokument::oeffnen(pdf_pfad));
            const bool alle = seiten.empty();
            if (alle) seiten.resize(static_cast<std::size_t>(dok->seitenzahl()));
            for (std::size_t i = 0; i < seiten.size(); ++i)
                if (leer(seiten[i])) seiten[i] = glyphentext(dok->seite(static_cast<int>(i)));
        } catch (const std::exception&) {
            stille_ausnahme("satzpruefung.pdf_wortlaut:glyphen");
        }
    }
    return woerter(seiten);
}

Satzbefund satz_pruefen(const fs::path& docx_pfad, const fs::path& pdf_pfad) {
    const Satzbefund unklar{-1.0, 0, 0, 0};
    std::vector<std::u32string> vorlage;
    std::vector<std::u32string> druck;
    try {
        vorlage = docx_wortlaut(docx_pfad);
        druck = pdf_wortlaut(pdf_pfad);
    } catch (const std::exception&) {
        stille_ausnahme("satzpruefung.satz_pruefen");
        return unklar;
    }
    if (vorlage.empty() || druck.empty()) return unklar;
    const std::u32string r = zeichenkette(text::join(vorlage, U" "));
    if (r.size() < STUECK) return Satzbefund{};
    const Lueckenmass m = luecken_messen(r, zeichenkette(text::join(druck, U" ")));
    return Satzbefund{static_cast<double>(m.fehlend) / static_cast<double>(m.laenge), static_cast<long>(m.fehlend),
                      static_cast<long>(m.laenge), static_cast<long>(m.groesste)};
}

int satz_bewertung(const Satzbefund& befund) {
    if (befund.anteil < 0) return -1;
    return befund.groesste >= static_cast<long>(HOECHSTLUECKE) ? static_cast<int>(befund.groesste) : 0;
}

int satz_beanstandet(const fs::path& docx_pfad, const fs::path& pdf_pfad) {
    return satz_bewertung(satz_pruefen(docx_pfad, pdf_pfad));
}

}  // namespace quarvel::printing
