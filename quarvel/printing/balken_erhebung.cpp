/*
 * Surveys a PDF for coloured change marks and reports for each page the marked lines, thin upright
 * strokes, left margin and character count. Two readers look at the same file, one through its
 * text characters and one through its glyph records, and _seiten_vereinigen chooses page by page
 * which of them leads. For long files the layout reader shares page ranges with child processes of
 * the program, which run erhebung_kind and answer in JSON files. A Balkenlauf, when given, carries
 * the deadline checked before each page, the reasons for a missing reader, and marked lines that
 * later calls reuse.
 */
#include "quarvel/printing/balken_erhebung.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>
// qpdf: the std::shared_ptr interfaces only, without the old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/pfad.hpp"
#include "quarvel/engine/formats.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/plattform/plattform.hpp"
#include "quarvel/plattform/procutil.hpp"
#include "quarvel/plattform/systemwerkzeug.hpp"

namespace quarvel::printing {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

const std::vector<std::pair<std::string_view, std::string_view>>& marken() {
    static const std::vector<std::pair<std::string_view, std::string_view>> m = {
        {engine::COLOR_DELETE, "del"},  {engine::COLOR_INSERT, "ins"},     {engine::COLOR_MOVE, "move"},
        {engine::COLOR_FORMAT, "fmt"},  {engine::COLOR_NUMBERING, "num"}, {engine::COLOR_STYLECHANGE, "style"},
    };
    return m;
}

// Upper-case digits matter, as _art_der_farbe compares whole texts. (255, 0, 16) gives "FF0010";
// values outside 0 to 255 are pulled to the nearest end.
std::string hex_aus_bytes(int r, int g, int b) {
    static constexpr char ziffern[] = "0123456789ABCDEF";
    std::string aus;
    for (int v : {r, g, b}) {
        v = std::clamp(v, 0, 255);
        aus += ziffern[v / 16];
        aus += ziffern[v % 16];
    }
    return aus;
}

bool leerzeichen(char32_t c) {
    return c <= 0x20 || c == 0xA0 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F || c == 0x3000 ||
           c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool blank(const std::u32string& text) { return std::all_of(text.begin(), text.end(), leerzeichen); }

std::string kurz(std::string text, std::size_t n) {
    if (text.size() > n) text.resize(n);
    return text;
}

// The stroke of a path as the text reader reports it: its box widened by half the line width
// when it is stroked, as a reader measuring the painted area does.
struct Pfadbox {
    double x0, x1, oben, unten;
};
Pfadbox gemalt(const pdf::Form& f) {
    const double h = f.strich ? std::max(0.0, f.linienbreite) / 2 : 0.0;
    return {f.x0 - h, f.x1 + h, f.top - h, f.bottom + h};
}

template <typename F>
void alle_formen(const pdf::Seite& s, F&& f) {
    for (const auto* liste : {&s.linien, &s.rechtecke, &s.kurven})
        for (const pdf::Form& form : *liste) f(form);
}

// One page of the layout reader from its glyph and path records.
Seitenangaben layout_seite(const pdf::Seite& s, double breite, double hoehe) {
    Seitenangaben seite;
    seite.breite = breite;
    seite.hoehe = hoehe;
    // Two counts are kept: roh takes in each glyph, zeichen only those with visible text.
    // _seiten_vereinigen judges by the raw one whether this reader saw anything.
    long roh = 0;
    std::optional<double> links;
    std::vector<Marke> m;
    for (const pdf::Glyphe& g : s.glyphen) {
        ++roh;
        if (blank(g.text)) continue;
        ++seite.zeichen;
        links = links ? std::min(*links, g.x0) : g.x0;
        if (!g.fuellfarbe) continue;
        if (const auto hex = _hex_aus_farbe(*g.fuellfarbe))
            if (const auto art = _art_der_farbe(*hex)) m.push_back({g.top, g.bottom, *art});
    }
    // A coloured frame yields marks for the lines beside it and leaves at once, since its border
    // must not be reported a second time as a stroke. Paths that give no mark are tried as strokes
    // with their plain box, without the widening the text reader applies.
    alle_formen(s, [&](const pdf::Form& f) {
        if (f.strich && f.strichfarbe) {
            const auto stuecke = _rahmenmarke(f.top, f.bottom, f.linienbreite, _hex_aus_farbe(*f.strichfarbe));
            if (!stuecke.empty()) {
                m.insert(m.end(), stuecke.begin(), stuecke.end());
                return;
            }
        }
        if (auto st = _als_strich(f.x0, f.x1, f.top, f.bottom)) seite.striche.push_back(*st);
    });
    seite.rand = links.value_or(56.0);
    seite.zeilen = _zeilen_aus_marken(std::move(m));
    seite.zeichen_roh = roh;
    return seite;
}

// Written by the child and read back by aus_json, so both must keep the same keys. The flags
// unsicher, einseitig and ungeklaert are not passed on; layout_seite never sets them.
Json als_json(const Seitenangaben& s) {
    Json zeilen = Json::array();
    for (const MarkierteZeile& z : s.zeilen) {
        Json arten = Json::array();
        for (const std::string& a : z.arten) arten.push_back(a);  // a std::set: ascending
        zeilen.push_back(Json{{"oben", z.oben}, {"unten", z.unten}, {"mitte", z.mitte}, {"arten", arten}});
    }
    Json striche = Json::array();
    for (const Strich& st : s.striche) striche.push_back(Json::array({st.x, st.oben, st.unten}));
    return Json{{"breite", s.breite},   {"hoehe", s.hoehe},     {"rand", s.rand},
                {"zeilen", zeilen},      {"striche", striche},   {"zeichen", s.zeichen},
                {"zeichen_roh", s.zeichen_roh.value_or(s.zeichen)}};
}

Seitenangaben aus_json(const Json& j) {
    Seitenangaben s;
    s.breite = j.at("breite").get<double>();
    s.hoehe = j.at("hoehe").get<double>();
    s.rand = j.at("rand").get<double>();
    for (const Json& z : j.at("zeilen")) {
        MarkierteZeile zeile{z.at("oben").get<double>(), z.at("unten").get<double>(), z.at("mitte").get<double>(), {}};
        for (const Json& a : z.at("arten")) zeile.arten.insert(a.get<std::string>());
        s.zeilen.push_back(std::move(zeile));
    }
    for (const Json& st : j.at("striche")) s.striche.push_back({st.at(0).get<double>(), st.at(1).get<double>(), st.at(2).get<double>()});
    s.zeichen = j.at("zeichen").get<long>();
    s.zeichen_roh = j.at("zeichen_roh").get<long>();
    return s;
}

std::string datei_lesen(const fs::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) throw std::runtime_error("Ergebnisdatei nicht lesbar");
    return std::string(std::istreambuf_iterator<char>(ein), {});
}

long layout_zahl(const Seitenangaben& s) { return s.zeichen_roh.value_or(s.zeichen); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Colours, marks, lines, frames and strokes

std::optional<std::string> _hex_aus_farbe(const std::vector<double>& farbe) {
    // NaN has no defined conversion to int, so a colour holding one is dropped before the rounding
    // below.
    for (double v : farbe)
        if (!std::isfinite(v)) return std::nullopt;
    double r = 0, g = 0, b = 0;
    // One value is grey, three are RGB, four CMYK. For CMYK (0, 1, 1, 0) k is 1, which gives red
    // 1, green 0 and blue 0, so "FF0000". Other counts give no colour.
    if (farbe.size() == 1) {
        r = g = b = farbe[0];
    } else if (farbe.size() == 3) {
        r = farbe[0], g = farbe[1], b = farbe[2];
    } else if (farbe.size() == 4) {
        const double k = 1 - farbe[3];
        r = (1 - farbe[0]) * k, g = (1 - farbe[1]) * k, b = (1 - farbe[2]) * k;
    } else {
        return std::nullopt;
    }
    // std::nearbyint in the default rounding mode takes halves to the even neighbour.
    const auto stufe = [](double v) { return static_cast<int>(std::clamp(std::nearbyint(v * 255.0), 0.0, 255.0)); };
    // A grey of 0.5 makes 127.5, which goes to the even 128, so "808080".
    return hex_aus_bytes(stufe(r), stufe(g), stufe(b));
}

// The hex texts must be equal, with no tolerance: a shade one step off is not a mark.
std::optional<std::string> _art_der_farbe(const std::string& hex) {
    for (const auto& [farbe, art] : marken())
        if (hex == farbe) return std::string(art);
    return std::nullopt;
}

// Changes of content outrank the rest: a moved, inserted or deleted line takes the bar colours for
// that mix, and numbering, style and format count only without one. Format is the fallback and
// also answers for an empty set.
std::vector<std::string> _farben_der_zeile(const std::set<std::string>& arten) {
    const auto hat = [&](const char* a) { return arten.count(a) > 0; };
    if (hat("move") || hat("ins") || hat("del")) return engine::balken_hexwerte(hat("ins"), hat("del"), hat("move"));
    if (hat("num")) return {std::string(engine::COLOR_NUMBERING)};
    if (hat("style")) return {std::string(engine::COLOR_STYLECHANGE)};
    return {std::string(engine::COLOR_FORMAT)};
}

// Joins marks into text lines. Sorting by top edge allows each mark to be compared with the newest
// line only. The line's middle follows its growing box: marks at 100 to 110 and 102 to 112 have
// the middles 105 and 107, and if the tolerance allows that distance they become one line from 100
// to 112 with the middle 106.
std::vector<MarkierteZeile> _zeilen_aus_marken(std::vector<Marke> marken) {
    std::stable_sort(marken.begin(), marken.end(), [](const Marke& a, const Marke& b) { return a.oben < b.oben; });
    std::vector<MarkierteZeile> zeilen;
    for (const Marke& m : marken) {
        const double mitte = (m.oben + m.unten) / 2;
        if (!zeilen.empty() && std::abs(mitte - zeilen.back().mitte) <= _ZEILENTOLERANZ) {
            MarkierteZeile& z = zeilen.back();
            z.oben = std::min(z.oben, m.oben);
            z.unten = std::max(z.unten, m.unten);
            z.mitte = (z.oben + z.unten) / 2;
            z.arten.insert(m.art);
        } else {
            zeilen.push_back({m.oben, m.unten, mitte, {m.art}});
        }
    }
    return zeilen;
}

std::vector<Marke> _rahmenmarke(double oben, double unten, double linienbreite, const std::optional<std::string>& hex) {
    if (!hex || !(linienbreite >= _RAHMEN_MINDESTSTAERKE) || !(unten - oben >= _RAHMEN_MINDESTHOEHE)) return {};
    const auto art = _art_der_farbe(*hex);
    if (!art) return {};
    std::vector<Marke> stuecke;
    double y = oben;
    // Cuts the frame into line-like pieces, the last one swallowing a rest too short to stand
    // alone. With pieces of 12 and a minimum of 6, a frame from 0 to 28 would give 0 to 12 and 12
    // to 28, because stopping at 24 would leave only 4. The 0.01 keeps rounding from adding a
    // sliver.
    while (unten - y > 0.01) {
        double ende = y + _RAHMEN_STUECK;
        if (unten - ende < _RAHMEN_MINDESTHOEHE) ende = unten;
        stuecke.push_back({y, ende, *art});
        y = ende;
    }
    return stuecke;
}

// A narrow upright box becomes a stroke at its middle: x from 99 to 101 gives 100. The tests are
// negated so that NaN, which fails each comparison, is rejected too.
std::optional<Strich> _als_strich(double x0, double x1, double oben, double unten) {
    const double breite = x1 - x0, hoehe = unten - oben;
    if (!(breite <= _STRICH_HOECHSTE_BREITE) || !(hoehe >= _MINDESTLAENGE) || !(hoehe <= _HOECHSTLAENGE)) return std::nullopt;
    return Strich{(x0 + x1) / 2, oben, unten};
}

// Two strokes are the same when their x differs by at most 1 and they overlap by more than half of
// the shorter one. At the same x, 100 to 140 and 110 to 150 overlap by 30, which is more than 20.
bool _derselbe_strich(const Strich& a, const Strich& b) {
    for (double v : {a.x, a.oben, a.unten, b.x, b.oben, b.unten})
        if (!std::isfinite(v)) return false;
    if (std::abs(a.x - b.x) > 1.0) return false;
    const double ueberlappung = std::min(a.unten, b.unten) - std::max(a.oben, b.oben);
    const double kuerzer = std::max(0.1, std::min(a.unten - a.oben, b.unten - b.oben));
    return ueberlappung > kuerzer / 2;
}

// ---------------------------------------------------------------------------------------------
// The text reader

std::optional<std::vector<Seitenangaben>> _erhebung_pdfium(const fs::path& pdf_pfad, Balkenlauf* lauf) {
    std::optional<pdf::Dokument> dok;
    try {
        dok.emplace(pdf::Dokument::oeffnen(pdf_pfad));
    } catch (const std::exception&) {
        return std::nullopt;  // no such reader for this file: its last reason stays
    }
    try {
        std::vector<Seitenangaben> seiten;
        for (int i = 0; i < dok->seitenzahl(); ++i) {
            _frist_pruefen(lauf);
            Seitenangaben seite;
            std::tie(seite.breite, seite.hoehe) = dok->seitengroesse(i);
            const std::vector<pdf::Textzeichen> zeichen = dok->textzeichen(i);
            const long anzahl = static_cast<long>(zeichen.size());
            if (anzahl <= 0) {
                bool traegt_text = false;
                // No characters can mean an empty page or one whose text this reader cannot
                // report. The glyph count separates the two; if that count fails, the page is
                // taken as empty.
                try {
                    traegt_text = dok->glyphenzahl(i) > 0;
                } catch (const std::exception&) {
                    traegt_text = false;
                }
                if (traegt_text) {
                    if (lauf)
                        lauf->pdfium_grund = "PDFium meldet keine Zeichen auf Seite " + std::to_string(i + 1) +
                                             ", obwohl die Seite Text traegt (_ErhebungUnsicher)";
                    // The page stays in the list, marked unsicher, so the page numbers of both
                    // readers keep matching and _seiten_vereinigen can turn to the layout reader
                    // for it.
                    seite.unsicher = true;
                    seiten.push_back(std::move(seite));
                    continue;
                }
            }
            std::vector<Marke> m;
            for (const pdf::Textzeichen& z : zeichen) {
                if (z.code <= 32) continue;
                const auto art = _art_der_farbe(hex_aus_bytes(z.farbe[0], z.farbe[1], z.farbe[2]));
                if (!art) continue;
                // The box is estimated from the baseline and the type size, with 10 for a size of
                // 0. Coordinates grow downwards: the top is the baseline less the share for
                // capitals, the bottom the baseline plus the share for descenders.
                const double s = z.groesse != 0 ? z.groesse : 10.0;
                m.push_back({z.grundlinie - _VERSALANTEIL * s, z.grundlinie + _UNTERLAENGE * s, *art});
            }
            const pdf::Seite pfade = dok->seite(i);
            alle_formen(pfade, [&](const pdf::Form& f) {
                if (!f.strichfarbe) return;
                const Pfadbox box = gemalt(f);
                const auto stuecke = _rahmenmarke(box.oben, box.unten, f.linienbreite, _hex_aus_farbe(*f.strichfarbe));
                m.insert(m.end(), stuecke.begin(), stuecke.end());
            });
            seite.zeilen = _zeilen_aus_marken(std::move(m));
            seite.zeichen = anzahl;
            if (!seite.zeilen.empty()) {
                std::optional<double> links;
                for (const pdf::Textzeichen& z : zeichen) links = links ? std::min(*links, z.x0) : z.x0;
                seite.rand = links.value_or(56.0);
                alle_formen(pfade, [&](const pdf::Form& f) {
                    const Pfadbox box = gemalt(f);
                    if (auto st = _als_strich(box.x0, box.x1, box.oben, box.unten)) seite.striche.push_back(*st);
                });
            }
            seiten.push_back(std::move(seite));
        }
        return seiten;
    } catch (const std::exception& e) {
        if (lauf) lauf->pdfium_grund = e.what();
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------------------------
// The layout reader

std::vector<std::pair<int, int>> _bereiche(int seitenzahl, int prozesse) {
    // Ranges are half-open, touch each other and cover all pages: 10 pages in 4 parts give 0 to 2,
    // 2 to 5, 5 to 7 and 7 to 10. The product is formed in long long so it cannot overflow an int,
    // and with more processes than pages the empty ranges are left out.
    std::vector<std::pair<int, int>> bereiche;
    if (prozesse < 1 || seitenzahl < 1) return bereiche;
    for (int i = 0; i < prozesse; ++i) {
        const int von = static_cast<int>(static_cast<long long>(seitenzahl) * i / prozesse);
        const int bis = static_cast<int>(static_cast<long long>(seitenzahl) * (i + 1) / prozesse);
        if (bis > von) bereiche.emplace_back(von, bis);
    }
    return bereiche;
}

std::vector<Seitenangaben> _erhebung_direkt_bereich(const fs::path& pdf_pfad, int von, std::optional<int> bis,
                                                    const Balkenlauf* lauf) {
    const pdf::Dokument dok = pdf::Dokument::oeffnen(pdf_pfad);
    std::vector<Seitenangaben> seiten;
    const int ende = bis ? std::min(*bis, dok.seitenzahl()) : dok.seitenzahl();
    for (int i = std::max(0, von); i < ende; ++i) {
        _frist_pruefen(lauf);
        // The page size is taken straight from the media box, which holds only for an unrotated
        // page with its box at the origin. Other pages end the direct reading with NichtGeeignet,
        // and _erhebung_layoutleser reads the whole file through the page model instead.
        if (dok.drehung(i) % 360 != 0) throw NichtGeeignet{};
        const auto box = dok.medienbox(i);
        if (std::abs(box[0]) > 0.000001 || std::abs(box[1]) > 0.000001) throw NichtGeeignet{};
        seiten.push_back(layout_seite(dok.seite(i), box[2] - box[0], box[3] - box[1]));
    }
    return seiten;
}

std::optional<std::vector<Seitenangaben>> _erhebung_direkt_verteilt(const fs::path& pdf_pfad, int seitenzahl,
                                                                    int prozesse, const Verteilung& verteilung,
                                                                    const Balkenlauf* lauf) {
    // No value means that the distribution failed and the caller should survey alone;
    // NichtGeeignet passes through as an exception. Fewer than two ranges leave nothing to share.
    const auto bereiche = _bereiche(seitenzahl, prozesse);
    if (bereiche.size() < 2) return std::nullopt;
    fs::path ordner;
    try {
        ordner = arbeitsordner("semvora_balken_");
    } catch (const std::exception&) {
        stille_ausnahme("balken_pdf.verteilt:ordner");
        return std::nullopt;
    }
    // The thread writes gestartet and e, and they are read only after its join, so they need no
    // lock.
    struct Kind {
        std::thread faden;
        fs::path ergebnis;
        bool gestartet = true;
        Kindergebnis e;
    };
    // Sized once and never grown, because the threads hold references to the elements. It has one
    // fewer than the ranges, as this process takes the first itself.
    std::vector<Kind> kinder(bereiche.size() - 1);
    // Children get the smaller of the set limit and the time left in the run, but at least a
    // second: with 60 s set and 5 s left they get 5 s, with the deadline already past 1 s.
    std::chrono::milliseconds warten = verteilung.frist;
    if (lauf && lauf->frist) {
        const auto rest =
            std::chrono::duration_cast<std::chrono::milliseconds>(*lauf->frist - std::chrono::steady_clock::now());
        warten = std::min(warten, rest);
    }
    warten = std::max(warten, std::chrono::milliseconds(1000));
    // Joining comes first, because running children still write into the folder and destroying a
    // joinable std::thread ends the program. A second call does no harm: joined threads are
    // skipped and a missing folder is no error for remove_all.
    const auto aufraeumen = [&] {
        for (Kind& k : kinder)
            if (k.faden.joinable()) k.faden.join();
        std::error_code ec;
        fs::remove_all(ordner, ec);
    };
    try {
        const fs::path programm = verteilung.programm.empty() ? eigenes_programm() : verteilung.programm;
        for (std::size_t i = 1; i < bereiche.size(); ++i) {
            Kind& k = kinder[i - 1];
            k.ergebnis = ordner / ("bereich_" + std::to_string(i) + ".json");
            Kindauftrag auftrag;
            auftrag.programm = programm;
            auftrag.argumente = {"--balken-erhebung", pfad_utf8(pdf_pfad), std::to_string(bereiche[i].first),
                                 std::to_string(bereiche[i].second), pfad_utf8(k.ergebnis)};
            auftrag.frist = warten;
            auftrag.beim_fristende = Fristende::prozessbaum;
            auftrag.binden = true;
            // auftrag is captured by copy since it ends with the loop pass. An exception leaving a
            // thread would end the whole program, so it is turned into gestartet = false.
            k.faden = std::thread([&k, auftrag] {
                try {
                    k.e = kind_ausfuehren(auftrag);
                } catch (const std::exception&) {
                    k.gestartet = false;
                }
            });
        }
        std::vector<Seitenangaben> seiten =
            _erhebung_direkt_bereich(pdf_pfad, bereiche[0].first, bereiche[0].second, lauf);
        for (std::size_t i = 1; i < bereiche.size(); ++i) {
            Kind& k = kinder[i - 1];
            k.faden.join();
            // The exit code is not looked at: a child whose survey failed writes a "fehler" object
            // without "seiten", which the tests below turn into no value.
            if (!k.gestartet || k.e.frist_ueberschritten) {
                aufraeumen();
                return std::nullopt;
            }
            Json j;
            try {
                j = Json::parse(datei_lesen(k.ergebnis));
            } catch (const std::exception&) {
                aufraeumen();
                return std::nullopt;
            }
            // Passed on as the same exception the direct reading throws, so the caller goes
            // straight to the page model instead of repeating the direct survey.
            if (j.is_object() && j.value("nicht_geeignet", false)) {
                aufraeumen();
                throw NichtGeeignet{};
            }
            const auto it = j.is_object() ? j.find("seiten") : j.end();
            if (it == j.end() || !it->is_array() ||
                it->size() != static_cast<std::size_t>(bereiche[i].second - bereiche[i].first)) {
                aufraeumen();
                return std::nullopt;
            }
            try {
                for (const Json& s : *it) seiten.push_back(aus_json(s));
            } catch (const std::exception&) {
                aufraeumen();
                return std::nullopt;
            }
        }
        aufraeumen();
        if (static_cast<int>(seiten.size()) != seitenzahl) return std::nullopt;
        return seiten;
    } catch (...) {
        aufraeumen();
        throw;
    }
}

std::vector<Seitenangaben> _erhebung_direkt(const fs::path& pdf_pfad, const Verteilung& verteilung, Balkenlauf* lauf) {
    Balkenlauf ohne_lauf;
    Balkenlauf& z = lauf ? *lauf : ohne_lauf;
    z.prozesse = 1;
    const int seitenzahl = _seitenzahl(pdf_pfad);
    const unsigned kerne = std::max(1u, std::thread::hardware_concurrency());
    const char* unverteilt = std::getenv("SV_BALKEN_UNVERTEILT");
    if (seitenzahl < _VERTEILUNG_AB_SEITEN)
        z.unverteilt_grund = "zu wenige Seiten";
    else if (kerne < 2)
        z.unverteilt_grund = "nur ein Prozessor";
    else if (unverteilt && *unverteilt)
        z.unverteilt_grund = "SV_BALKEN_UNVERTEILT gesetzt";
    else {
        const int prozesse = std::min(static_cast<int>(kerne), _VERTEILUNG_HOECHSTENS);
        // No value falls through to the reading in this process, which starts again from the first
        // page; pages the children delivered are not kept.
        if (auto seiten = _erhebung_direkt_verteilt(pdf_pfad, seitenzahl, prozesse, verteilung, lauf)) {
            z.unverteilt_grund.clear();
            z.prozesse = static_cast<int>(_bereiche(seitenzahl, prozesse).size());
            return std::move(*seiten);
        }
        z.unverteilt_grund = "Verteilung ohne Ergebnis";
    }
    return _erhebung_direkt_bereich(pdf_pfad, 0, std::nullopt, lauf);
}

std::vector<Seitenangaben> _erhebung_layoutleser(const fs::path& pdf_pfad, Balkenlauf* lauf) {
    try {
        return _erhebung_direkt(pdf_pfad, {}, lauf);
    } catch (const Zeitgrenze&) {
        // A passed deadline must end the survey, not lead to the second full reading below.
        // NichtGeeignet is an expected case and goes on without a report.
        throw;
    } catch (const NichtGeeignet&) {
    } catch (const std::exception&) {
        stille_ausnahme("balken_pdf.erhebung_direkt");
    }
    // The page model: the reader's records are already in top-based coordinates of the visible
    // page, whatever the page's rotation and media box.
    const pdf::Dokument dok = pdf::Dokument::oeffnen(pdf_pfad);
    std::vector<Seitenangaben> seiten;
    for (int i = 0; i < dok.seitenzahl(); ++i) {
        _frist_pruefen(lauf);
        const auto [b, h] = dok.seitengroesse(i);
        seiten.push_back(layout_seite(dok.seite(i), b, h));
    }
    return seiten;
}

// ---------------------------------------------------------------------------------------------
// Merge and survey

std::vector<Seitenangaben> _seiten_vereinigen(const std::optional<std::vector<Seitenangaben>>& a,
                                              const std::optional<std::vector<Seitenangaben>>& b) {
    if (!a || a->empty()) return b.value_or(std::vector<Seitenangaben>{});
    if (!b || b->empty()) return *a;
    std::vector<Seitenangaben> aus;
    for (std::size_t i = 0; i < std::max(a->size(), b->size()); ++i) {
        if (i >= a->size()) {
            aus.push_back((*b)[i]);
            continue;
        }
        if (i >= b->size()) {
            aus.push_back((*a)[i]);
            continue;
        }
        const Seitenangaben& p = (*a)[i];
        const Seitenangaben& l = (*b)[i];
        const Seitenangaben* fuehrend = nullptr;
        bool einseitig = false, ungeklaert = false;
        // Picks the reader that leads the page. An unsicher page goes to the layout reader and is
        // ungeklaert when that one saw no glyph either. If just one reader saw characters it
        // leads, and the page is einseitig only if that reader found marked lines. Otherwise more
        // marked lines win: 3 against 4 takes the layout reader, 3 against 3 the text reader.
        if (p.unsicher) {
            fuehrend = &l;
            ungeklaert = layout_zahl(l) <= 0;
        } else if (layout_zahl(l) <= 0 && p.zeichen > 0) {
            fuehrend = &p;
            einseitig = !p.zeilen.empty();
        } else if (p.zeichen <= 0 && l.zeichen > 0) {
            fuehrend = &l;
            einseitig = !l.zeilen.empty();
        } else {
            fuehrend = l.zeilen.size() > p.zeilen.size() ? &l : &p;
        }
        Seitenangaben s;
        s.breite = fuehrend->breite;
        s.hoehe = fuehrend->hoehe;
        s.rand = fuehrend->rand;
        s.zeilen = fuehrend->zeilen;
        s.zeichen = fuehrend->zeichen;
        s.zeichen_roh = fuehrend->zeichen_roh;
        // Strokes come from both readers, whichever leads. The text reader's go first, and a
        // stroke is added only if none already taken is the same, so one seen by both appears
        // once.
        for (const auto* quelle : {&p.striche, &l.striche})
            for (const Strich& st : *quelle)
                if (std::none_of(s.striche.begin(), s.striche.end(), [&](const Strich& x) { return _derselbe_strich(x, st); }))
                    s.striche.push_back(st);
        s.einseitig = einseitig;
        s.ungeklaert = ungeklaert;
        aus.push_back(std::move(s));
    }
    return aus;
}

std::vector<Seitenangaben> _erhebung(const fs::path& pdf_pfad, bool ohne_pdfium, Balkenlauf* lauf) {
    Balkenlauf ohne_lauf;
    Balkenlauf& z = lauf ? *lauf : ohne_lauf;
    Laufspeicher* speicher = lauf ? &lauf->speicher : nullptr;
    if (ohne_pdfium) {
        // The layout reader's margins and lines from an earlier call are put into a fresh
        // text-reader survey, which then supplies only the rest, such as the strokes. This needs
        // equal page counts; otherwise the layout reader runs after all.
        if (speicher && speicher->layout) {
            auto pdfium = _erhebung_pdfium(pdf_pfad, lauf);
            if (pdfium && pdfium->size() == speicher->layout->size()) {
                for (std::size_t i = 0; i < pdfium->size(); ++i) {
                    (*pdfium)[i].rand = (*speicher->layout)[i].first;
                    (*pdfium)[i].zeilen = (*speicher->layout)[i].second;
                }
                return std::move(*pdfium);
            }
        }
        std::vector<Seitenangaben> seiten = _erhebung_layoutleser(pdf_pfad, lauf);
        if (speicher && !seiten.empty()) {
            speicher->layout.emplace();
            for (const Seitenangaben& s : seiten) speicher->layout->emplace_back(s.rand, s.zeilen);
        }
        return seiten;
    }

    std::optional<std::vector<Seitenangaben>> pdfium = _erhebung_pdfium(pdf_pfad, lauf);
    if (speicher && pdfium && !pdfium->empty()) {
        // The stored lines are found by page count alone, so calls sharing a Balkenlauf must
        // concern the same marked pages. An entry exists only after both readers answered. It
        // replaces a page's lines unless the text reader now finds more: 5 stored against 5 found
        // takes the stored ones, against 6 the found ones.
        const auto it = speicher->zeilen.find(static_cast<int>(pdfium->size()));
        if (it != speicher->zeilen.end()) {
            z.einseitig = false;
            z.grund.clear();
            std::vector<Seitenangaben> seiten = std::move(*pdfium);
            for (std::size_t i = 0; i < seiten.size() && i < it->second.size(); ++i)
                if (it->second[i].size() >= seiten[i].zeilen.size()) seiten[i].zeilen = it->second[i];
            return seiten;
        }
    }
    z.layout_grund.clear();
    std::optional<std::vector<Seitenangaben>> layout;
    // A failure of this reader does not end the survey: the reason is noted, cut to 180 bytes, and
    // the text reader's pages stand alone.
    try {
        layout = _erhebung_layoutleser(pdf_pfad, lauf);
    } catch (const std::exception& e) {
        z.layout_grund = kurz(e.what(), 180);
        stille_ausnahme("balken_pdf.erhebung_layoutleser");
    }
    if (speicher && layout) {
        speicher->layout.emplace();
        for (const Seitenangaben& s : *layout) speicher->layout->emplace_back(s.rand, s.zeilen);
    }
    const bool beide = pdfium.has_value() && layout.has_value();
    z.einseitig = !beide;
    if (beide)
        z.grund.clear();
    else if (pdfium)
        z.grund = "Der Layoutleser steht nicht zur Verfuegung (" +
                  (z.layout_grund.empty() ? std::string("ohne Angabe") : z.layout_grund) + ")";
    else if (layout)
        z.grund = "PDFium steht nicht zur Verfuegung (" +
                  (z.pdfium_grund.empty() ? std::string("ohne Angabe") : z.pdfium_grund) + ")";
    else
        z.grund = "Weder PDFium noch der Layoutleser lieferten ein Ergebnis";
    std::vector<Seitenangaben> seiten = _seiten_vereinigen(pdfium, layout);
    if (beide) {
        int betroffen = 0, erste = 0;
        for (std::size_t i = 0; i < seiten.size(); ++i)
            if (seiten[i].einseitig || seiten[i].ungeklaert) {
                if (betroffen++ == 0) erste = static_cast<int>(i) + 1;
            }
        if (betroffen > 0) {
            z.einseitig = true;
            z.grund = "Kennzeichnung auf " + std::to_string(betroffen) + (betroffen == 1 ? " Seite" : " Seiten") +
                      " nur einseitig belegt oder ungeklaert (erste betroffene Seite " + std::to_string(erste) + ")";
        }
        if (speicher) {
            auto& eintrag = speicher->zeilen[static_cast<int>(seiten.size())];
            eintrag.clear();
            for (const Seitenangaben& s : seiten) eintrag.push_back(s.zeilen);
        }
    }
    return seiten;
}

// ---------------------------------------------------------------------------------------------
// The child

int erhebung_kind(const std::vector<std::string>& argv) {
    // Exit codes: 2 for unusable arguments, 3 when the result file could not be written, 1 for a
    // failed survey whose reason is in the file, 0 otherwise, also for an unsuitable file.
    if (argv.size() < 4) return 2;
    const auto ganzzahl = [](const std::string& t) -> std::optional<int> {
        int v = 0;
        const auto [ende, fehler] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (fehler != std::errc() || ende != t.data() + t.size()) return std::nullopt;
        return v;
    };
    const auto von = ganzzahl(argv[1]), bis = ganzzahl(argv[2]);
    if (!von || !bis) return 2;
    Json ergebnis;
    int code = 0;
    try {
        Json seiten = Json::array();
        // The child runs without a deadline of its own; the parent limits it through
        // auftrag.frist.
        for (const Seitenangaben& s : _erhebung_direkt_bereich(utf8_pfad(argv[0]), *von, *bis)) seiten.push_back(als_json(s));
        ergebnis = Json{{"seiten", seiten}};
    } catch (const NichtGeeignet&) {
        ergebnis = Json{{"nicht_geeignet", true}};
    } catch (const std::exception& e) {
        ergebnis = Json{{"fehler", kurz(e.what(), 300)}};
        code = 1;
    }
    // Only a result file this child creates: a file already under the name is never truncated.
    try {
        neue_datei_schreiben(utf8_pfad(argv[3]), ergebnis.dump());
    } catch (const std::exception&) {
        return 3;
    }
    return code;
}

// ---------------------------------------------------------------------------------------------
// The run

int _seitenzahl(const fs::path& pdf_pfad) {
    // A failure answers 0, for which _bereiche gives no ranges, so the layout survey then runs in
    // this process.
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processFile(pdf_pfad.c_str());
        return static_cast<int>(QPDFPageDocumentHelper(q).getAllPages().size());
    } catch (const std::exception&) {
        stille_ausnahme("balken_pdf._seitenzahl");
        return 0;
    }
}

// Does nothing without a run or a deadline. The steady clock keeps a change of the system time
// from moving the deadline.
void _frist_pruefen(const Balkenlauf* lauf) {
    if (lauf && lauf->frist && std::chrono::steady_clock::now() > *lauf->frist) throw Zeitgrenze{};
}

}  // namespace quarvel::printing
