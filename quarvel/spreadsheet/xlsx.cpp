// The XLSX/XLSM reader: one streaming pass over each sheet part gives values, styles, formulas
// and the sheet's own properties; shared strings stream as well, and only the small parts
// (workbook, relationships, styles, comments, drawings, charts, pivot tables) are parsed as
// trees. Memory stays flat in the size of a sheet part: cells go straight into the rows.
#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/spreadsheet/formelform.hpp"
#include "quarvel/spreadsheet/leser.hpp"
#include "quarvel/spreadsheet/ueberhang.hpp"
#include "quarvel/spreadsheet/werte.hpp"
#include "quarvel/spreadsheet/xlsx_paket.hpp"

namespace quarvel::spreadsheet {

namespace {

namespace fs = std::filesystem;
using namespace xlsx;

// The number formats every workbook knows by id without storing them.
std::u32string eingebautes_format(int id) {
    static const std::map<int, std::u32string_view> FORMATE = {
        {0, U"General"},
        {1, U"0"},
        {2, U"0.00"},
        {3, U"#,##0"},
        {4, U"#,##0.00"},
        {5, U"\"$\"#,##0_);(\"$\"#,##0)"},
        {6, U"\"$\"#,##0_);[Red](\"$\"#,##0)"},
        {7, U"\"$\"#,##0.00_);(\"$\"#,##0.00)"},
        {8, U"\"$\"#,##0.00_);[Red](\"$\"#,##0.00)"},
        {9, U"0%"},
        {10, U"0.00%"},
        {11, U"0.00E+00"},
        {12, U"# ?/?"},
        {13, U"# ?\?/?\?"},
        {14, U"mm-dd-yy"},
        {15, U"d-mmm-yy"},
        {16, U"d-mmm"},
        {17, U"mmm-yy"},
        {18, U"h:mm AM/PM"},
        {19, U"h:mm:ss AM/PM"},
        {20, U"h:mm"},
        {21, U"h:mm:ss"},
        {22, U"m/d/yy h:mm"},
        {37, U"#,##0_);(#,##0)"},
        {38, U"#,##0_);[Red](#,##0)"},
        {39, U"#,##0.00_);(#,##0.00)"},
        {40, U"#,##0.00_);[Red](#,##0.00)"},
        {41, U"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"},
        {42, U"_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)"},
        {43, U"_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"},
        {44, U"_(\"$\"* #,##0.00_)_(\"$\"* \\(#,##0.00\\)_(\"$\"* \"-\"??_)_(@_)"},
        {45, U"mm:ss"},
        {46, U"[h]:mm:ss"},
        {47, U"mmss.0"},
        {48, U"##0.0E+0"},
        {49, U"@"},
    };
    const auto it = FORMATE.find(id);
    return std::u32string(it == FORMATE.end() ? U"General" : it->second);
}

bool wahr(const std::optional<std::string>& wert) { return wert && (*wert == "1" || *wert == "true"); }

// A flag element of a font (<b/>, <i val="0"/>): set unless its val says otherwise.
bool schalter(const xml::Node& font, std::string_view name) {
    const xml::Node n = kind(font, Vokabular::Tabelle, name);
    if (!n) return false;
    const std::string val = n.attr("val").value_or("1");
    return val != "0" && val != "false";
}

// What the cells of one style index share: the number format, whether it shows dates, and the
// format signature (formed once per style).
struct Stil {
    std::u32string zahlformat;
    Zahlformat anzeige;
    bool allgemein = true;  // no number format or General
    bool datum = false;
    Cell::Signatur signatur;
};

std::vector<Stil> stile_lesen(const zip::Archive& paket, const std::vector<Beziehung>& rels) {
    std::vector<Stil> stile;
    std::optional<xml::Document> doc;
    for (const Beziehung& b : rels)
        if (b.typ == "styles" && !b.extern_) doc = teil_xml(paket, b.ziel);
    if (!doc) return stile;
    const xml::Node wurzel = doc->root();
    std::map<long, std::u32string> eigene;
    if (const xml::Node nf = kind(wurzel, Vokabular::Tabelle, "numFmts"))
        for (const xml::Node& f : kinder(nf, Vokabular::Tabelle, "numFmt"))
            if (const auto id = ganzzahl_aus(f.attr("numFmtId").value_or("")))
                eigene[*id] = text::from_utf8(f.attr("formatCode").value_or(""));
    std::vector<xml::Node> schriften, fuellungen;
    if (const xml::Node n = kind(wurzel, Vokabular::Tabelle, "fonts")) schriften = kinder(n, Vokabular::Tabelle, "font");
    if (const xml::Node n = kind(wurzel, Vokabular::Tabelle, "fills")) fuellungen = kinder(n, Vokabular::Tabelle, "fill");
    const auto index = [](const xml::Node& xf, const char* name, std::size_t anzahl) -> std::optional<std::size_t> {
        const auto i = ganzzahl_aus(xf.attr(name).value_or(""));
        if (!i || *i < 0 || static_cast<std::size_t>(*i) >= anzahl) return std::nullopt;
        return static_cast<std::size_t>(*i);
    };
    std::map<std::u32string, Cell::Signatur> geteilt;
    const xml::Node xfs = kind(wurzel, Vokabular::Tabelle, "cellXfs");
    if (!xfs) return stile;
    for (const xml::Node& xf : kinder(xfs, Vokabular::Tabelle, "xf")) {
        Zellstil z;
        const long format_id = ganzzahl_aus(xf.attr("numFmtId").value_or("0")).value_or(0);
        const auto eigen = eigene.find(format_id);
        z.zahlformat = eigen != eigene.end() ? eigen->second : eingebautes_format(static_cast<int>(format_id));
        if (const auto i = index(xf, "fontId", schriften.size())) {
            const xml::Node& f = schriften[*i];
            z.fett = schalter(f, "b");
            z.kursiv = schalter(f, "i");
            if (const xml::Node u = kind(f, Vokabular::Tabelle, "u")) z.unterstrichen = u.attr("val").value_or("single");
            if (const xml::Node c = kind(f, Vokabular::Tabelle, "color")) z.schriftfarbe = c.attr("rgb").value_or("");
        }
        if (const auto i = index(xf, "fillId", fuellungen.size()))
            if (const xml::Node p = kind(fuellungen[*i], Vokabular::Tabelle, "patternFill")) {
                z.muster = p.attr("patternType").value_or("");
                if (const xml::Node c = kind(p, Vokabular::Tabelle, "fgColor")) z.fuellfarbe = c.attr("rgb").value_or("");
            }
        if (const xml::Node a = kind(xf, Vokabular::Tabelle, "alignment")) z.ausrichtung = a.attr("horizontal").value_or("");
        Stil stil;
        stil.zahlformat = z.zahlformat;
        stil.anzeige = Zahlformat(z.zahlformat);
        stil.allgemein = z.zahlformat.empty() || z.zahlformat == U"General";
        stil.datum = ist_datumsformat(z.zahlformat);
        const std::u32string signatur = _cell_format_signature(z);
        if (!signatur.empty()) {
            auto& eintrag = geteilt[signatur];
            if (!eintrag) eintrag = std::make_shared<const std::u32string>(signatur);
            stil.signatur = eintrag;
        }
        stile.push_back(std::move(stil));
    }
    return stile;
}

// Text with its _xHHHH_ escapes (characters XML cannot carry) turned back into characters.
std::u32string entschluesselt(std::string_view utf8) {
    std::u32string t = text::from_utf8(utf8);
    if (t.find(U"_x") == std::u32string::npos) return t;
    std::u32string aus;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == U'_' && i + 6 < t.size() && t[i + 1] == U'x' && t[i + 6] == U'_') {
            char32_t wert = 0;
            bool hex = true;
            for (std::size_t k = i + 2; k < i + 6 && hex; ++k) {
                const char32_t c = t[k];
                const int ziffer = c >= U'0' && c <= U'9'   ? static_cast<int>(c - U'0')
                                   : c >= U'a' && c <= U'f' ? static_cast<int>(c - U'a' + 10)
                                   : c >= U'A' && c <= U'F' ? static_cast<int>(c - U'A' + 10)
                                                            : -1;
                hex = ziffer >= 0;
                wert = wert * 16 + static_cast<char32_t>(ziffer);
            }
            if (hex) {
                aus.push_back(wert);
                i += 6;
                continue;
            }
        }
        aus.push_back(t[i]);
    }
    return aus;
}

// The shared strings, each the text of its runs (phonetic runs left out).
std::vector<std::u32string> gemeinsame_texte(const zip::Archive& paket, const std::vector<Beziehung>& rels) {
    std::vector<std::u32string> texte;
    for (const Beziehung& b : rels) {
        if (b.typ != "sharedStrings" || b.extern_) continue;
        const auto strom = reading::teil_strom(paket, b.ziel);
        if (!strom) continue;
        std::string aktuell;
        bool im_text = false;
        int phonetik = 0;
        while (strom->next()) {
            const auto art = strom->kind();
            if (art == xml::StreamReader::Kind::Element && im(strom->ns(), Vokabular::Tabelle)) {
                const std::string_view name = strom->name();
                if (name == "si") {
                    aktuell.clear();
                    if (strom->is_empty_element()) texte.emplace_back();
                } else if (name == "rPh" && !strom->is_empty_element()) {
                    ++phonetik;
                } else if (name == "t" && !strom->is_empty_element()) {
                    im_text = phonetik == 0;
                }
            } else if (art == xml::StreamReader::Kind::EndElement && im(strom->ns(), Vokabular::Tabelle)) {
                const std::string_view name = strom->name();
                if (name == "si") texte.push_back(entschluesselt(aktuell));
                if (name == "rPh") --phonetik;
                if (name == "t") im_text = false;
            } else if (art == xml::StreamReader::Kind::Text && im_text) {
                aktuell += strom->value();
            }
        }
    }
    return texte;
}

bool boolesche_formel(std::u32string_view formel) {
    std::u32string kern;
    for (char32_t c : formel)
        if (!text::is_space(c)) kern.push_back(c);
    if (kern.size() > 9) return false;  // longer than =FALSCH()
    kern = text::upper(kern);
    return kern == U"=TRUE()" || kern == U"=FALSE()" || kern == U"=WAHR()" || kern == U"=FALSCH()";
}

struct Mappe {
    const zip::Archive& paket;
    std::vector<Stil> stile;
    std::vector<std::u32string> texte;
    bool system1904 = false;
    int rundung = -1;
    bool nur_kopfzeile = false;
    long uncached = 0;
};

// One cell as the sheet part states it, collected between <c> and </c>.
struct Rohzelle {
    int zeile = 0;
    int spalte = 0;
    long stil = 0;
    std::string typ;
    std::optional<std::string> wert;
    bool hat_formel = false;
    std::string formeltyp;
    std::string gruppe;
    std::string formeltext;
    std::string inline_text;
};

struct Gruppenkopf {
    std::u32string formel;
    int zeile = 0;
    int spalte = 0;
    std::u32string r1c1;  // the master's formula in relative form, which every member shares
};

class Blattleser {
public:
    Blattleser(Mappe& mappe, Sheet& blatt, Ueberhangbudget& budget) : mappe_(mappe), blatt_(blatt), ueberhang_(budget) {}

    void lesen(const std::string& teil);
    // Whether a namespace is the main one; libxml2 keeps one copy of each namespace name, so
    // the answer is remembered by address.
    bool haupt(std::string_view ns) {
        if (ns.data() == haupt_ns_) return true;
        if (!im(ns, Vokabular::Tabelle)) return false;
        haupt_ns_ = ns.data();
        return true;
    }
    std::vector<Zeile>& zeilen() { return zeilen_; }
    Ueberhangsammler& ueberhang() { return ueberhang_; }
    const std::vector<std::tuple<std::string, std::string, std::string>>& verweise() const { return verweise_; }

private:
    enum class Sammeln { nichts, wert, formel, inline_text, regel };
    void zelle_beginnen(xml::StreamReader& r);
    void zelle_abschliessen();
    void ueberhang_zelle(const Stil& stil);
    void element(xml::StreamReader& r);
    void ende(std::string_view name);
    std::optional<std::u32string> formel_der_zelle(bool relativ = false);
    Rohwert rohwert(const Stil& stil) const;
    const Stil& stil_der_zelle() const;

    Mappe& mappe_;
    Sheet& blatt_;
    const char* haupt_ns_ = nullptr;
    std::vector<Zeile> zeilen_;
    Ueberhangsammler ueberhang_;
    int zeile_ = 0;
    int spalte_ = 0;
    bool fertig_ = false;
    std::optional<Rohzelle> zelle_;
    Sammeln sammeln_ = Sammeln::nichts;
    bool im_inline_ = false;
    int phonetik_ = 0;
    std::map<std::string, Gruppenkopf> gruppen_;
    // A data validation or conditional-format rule being collected.
    std::string regel_bereich_;
    std::vector<std::string> regel_worte_;
    std::string regel_text_;
    std::string bedingt_bereich_;
    bool in_gueltigkeit_ = false;
    bool in_bedingt_ = false;
    bool formel2_gilt_ = false;
    std::string_view regel_formel_;
    std::vector<std::tuple<std::string, std::string, std::string>> verweise_;  // ref, r:id, location
};

Rohwert Blattleser::rohwert(const Stil& stil) const {
    const Rohzelle& z = *zelle_;
    if (z.typ == "inlineStr") return z.inline_text.empty() && !z.wert ? Rohwert{} : Rohwert{entschluesselt(z.inline_text)};
    if (!z.wert) return {};
    const std::string& v = *z.wert;
    if (z.typ == "s") {
        const auto i = ganzzahl_aus(v);
        if (!i || *i < 0 || static_cast<std::size_t>(*i) >= mappe_.texte.size()) return {};
        return mappe_.texte[static_cast<std::size_t>(*i)];
    }
    if (z.typ == "str" || z.typ == "e") return text::from_utf8(v);
    if (z.typ == "b") return v == "1" || v == "true";
    if (z.typ == "d") {
        if (auto zeit = iso_zeitpunkt(v)) return *zeit;
        return text::from_utf8(v);
    }
    if (v.find_first_of(".eE") == std::string::npos)
        if (const auto i = ganzzahl_aus(v)) {
            if (stil.datum)
                if (auto zeit = Zeitpunkt::aus_seriennummer(static_cast<double>(*i), mappe_.system1904)) return *zeit;
            return static_cast<std::int64_t>(*i);
        }
    if (const auto x = reell_aus(v)) {
        if (stil.datum)
            if (auto zeit = Zeitpunkt::aus_seriennummer(*x, mappe_.system1904)) return *zeit;
        return *x;
    }
    return text::from_utf8(v);
}

// The formula of the cell; with relativ in relative form (nach_r1c1), which the members of a
// shared formula take from their master without being moved one by one.
std::optional<std::u32string> Blattleser::formel_der_zelle(bool relativ) {
    const Rohzelle& z = *zelle_;
    if (!z.hat_formel) return std::nullopt;
    std::u32string formel;
    if (z.formeltyp == "shared") {
        const auto kopf = gruppen_.find(z.gruppe);
        if (kopf != gruppen_.end()) {
            Gruppenkopf& g = kopf->second;
            if (relativ) {
                if (g.r1c1.empty() && !boolesche_formel(g.formel)) g.r1c1 = nach_r1c1(g.formel, g.zeile, g.spalte);
                if (g.r1c1.empty()) return std::nullopt;
                return g.r1c1;
            }
            formel = verschieben(g.formel, z.zeile - g.zeile, z.spalte - g.spalte);
        } else if (!z.formeltext.empty()) {
            formel = U"=" + text::from_utf8(z.formeltext);
            gruppen_[z.gruppe] = Gruppenkopf{formel, z.zeile, z.spalte, {}};
        } else {
            return std::nullopt;
        }
    } else if (z.formeltyp == "dataTable") {
        return std::nullopt;
    } else {
        formel = U"=" + text::from_utf8(z.formeltext);
    }
    if (formel.empty() || formel.front() != U'=' || boolesche_formel(formel)) return std::nullopt;
    if (relativ) return nach_r1c1(formel, z.zeile, z.spalte);
    return formel;
}

const Stil& Blattleser::stil_der_zelle() const {
    static const Stil STANDARDSTIL{};
    const long s = zelle_->stil;
    return s >= 0 && static_cast<std::size_t>(s) < mappe_.stile.size() ? mappe_.stile[static_cast<std::size_t>(s)]
                                                                         : STANDARDSTIL;
}

// A cell beyond the limits: only its probe is kept.
void Blattleser::ueberhang_zelle(const Stil& stil) {
    const Rohzelle& z = *zelle_;
    if (ueberhang_.erschoepft()) {
        if (z.wert || z.hat_formel || !z.inline_text.empty()) ueberhang_.stelle(z.zeile, z.spalte);
        return;
    }
    const std::optional<std::u32string> formel = formel_der_zelle(true);
    const std::u32string schluessel = _format_value(rohwert(stil), mappe_.rundung);
    ueberhang_.zelle(z.zeile, z.spalte, schluessel, formel.value_or(std::u32string()),
                     stil.signatur ? std::u32string_view(*stil.signatur) : std::u32string_view());
}

void Blattleser::zelle_beginnen(xml::StreamReader& r) {
    Rohzelle z;
    const std::optional<std::string> ref = r.attr("r");
    if (ref) {
        if (const auto wo = zellbezug(*ref)) {
            zeile_ = wo->first;
            spalte_ = wo->second;
        }
    } else {
        spalte_ = std::min(spalte_ + 1, 1 << 30);
    }
    z.zeile = zeile_;
    z.spalte = spalte_;
    if (const auto s = r.attr("s")) z.stil = ganzzahl_aus(*s).value_or(0);
    z.typ = r.attr("t").value_or("n");
    zelle_ = std::move(z);
    if (r.is_empty_element()) zelle_abschliessen();
}

void Blattleser::zelle_abschliessen() {
    if (!zelle_) return;
    const Rohzelle& z = *zelle_;
    const Stil& stil = stil_der_zelle();
    const int grenze_zeilen = mappe_.nur_kopfzeile ? 1 : MAX_ROWS_PER_SHEET;
    if (z.zeile < 1 || z.spalte < 1 || z.zeile > grenze_zeilen || z.spalte > MAX_COLS_PER_SHEET) {
        if (!mappe_.nur_kopfzeile) ueberhang_zelle(stil);
        zelle_.reset();
        return;
    }
    const std::optional<std::u32string> formel = formel_der_zelle();
    const Rohwert roh = rohwert(stil);
    if (formel && std::holds_alternative<std::monostate>(roh)) ++mappe_.uncached;
    std::u32string schluessel = _format_value(roh, mappe_.rundung);
    // In the General format the display is the key itself (without a text flag); an empty
    // display text stands for that.
    std::u32string anzeige;
    if (mappe_.rundung >= 0 || !stil.allgemein || std::holds_alternative<Zeitpunkt>(roh))
        anzeige = stil.anzeige.anzeigen(roh);
    else if (!schluessel.empty() && schluessel.front() == TEXTMARKE)
        anzeige = _ohne_marke(schluessel);
    Cell zelle(std::move(schluessel), std::move(anzeige), formel.value_or(std::u32string()));
    if (stil.signatur) zelle.set_fmt(stil.signatur);
    if (zeilen_.size() < static_cast<std::size_t>(z.zeile)) zeilen_.resize(static_cast<std::size_t>(z.zeile));
    Zeile& zeile = zeilen_[static_cast<std::size_t>(z.zeile - 1)];
    if (zeile.capacity() == 0 && z.zeile > 1) zeile.reserve(zeilen_[static_cast<std::size_t>(z.zeile - 2)].size());
    if (zeile.size() < static_cast<std::size_t>(z.spalte)) zeile.resize(static_cast<std::size_t>(z.spalte));
    zeile[static_cast<std::size_t>(z.spalte - 1)] = std::move(zelle);
    zelle_.reset();
}

void Blattleser::element(xml::StreamReader& r) {
    const std::string_view name = r.name();
    const bool leer = r.is_empty_element();
    if (zelle_) {
        if (name == "v") {
            zelle_->wert = std::string();
            if (!leer) sammeln_ = Sammeln::wert;
        } else if (name == "f") {
            zelle_->hat_formel = true;
            zelle_->formeltyp = r.attr("t").value_or("");
            zelle_->gruppe = r.attr("si").value_or("");
            if (!leer) sammeln_ = Sammeln::formel;
        } else if (name == "is") {
            im_inline_ = !leer;
        } else if (name == "rPh" && !leer) {
            ++phonetik_;
        } else if (name == "t" && im_inline_ && phonetik_ == 0 && !leer) {
            sammeln_ = Sammeln::inline_text;
        }
        return;
    }
    if (name == "row") {
        const auto r_attr_wert = r.attr("r");
        const auto nummer = r_attr_wert ? ganzzahl_aus(*r_attr_wert) : std::nullopt;
        // Row numbers beyond the grid are kept beyond the limits without overflowing.
        zeile_ = nummer ? static_cast<int>(std::clamp<long>(*nummer, 0, 1L << 30)) : std::min(zeile_ + 1, 1 << 30);
        spalte_ = 0;
        if (mappe_.nur_kopfzeile && zeile_ > 1) {
            fertig_ = true;
            return;
        }
        if (nummer) {
            if (wahr(r.attr("customHeight")))
                if (const auto ht = r.attr("ht")) {
                    if (const auto h = reell_aus(*ht))
                        blatt_.zeilenhoehen[zeile_] = _runden(*h, 2);
                    else
                        stille_ausnahme("spreadsheet.masse:2");
                }
            if (wahr(r.attr("hidden"))) blatt_.zeilen_versteckt.insert(zeile_);
        }
    } else if (name == "c") {
        zelle_beginnen(r);
    } else if (name == "mergeCell") {
        if (const auto b = bereichsbezug(r.attr("ref").value_or(""))) blatt_.merges.push_back(*b);
    } else if (name == "sheetProtection") {
        blatt_.schutz = true;
    } else if (name == "sheetFormatPr") {
        const auto standard = [&](const char* attr, double& ziel) {
            const auto wert = r.attr(attr);
            if (!wert) return;
            if (const auto x = reell_aus(*wert))
                ziel = _runden(*x, 2);
            else
                stille_ausnahme("spreadsheet.masse:1");
        };
        standard("defaultColWidth", blatt_.breite_standard);
        standard("defaultRowHeight", blatt_.hoehe_standard);
    } else if (name == "col") {
        const auto von = ganzzahl_aus(r.attr("min").value_or(""));
        const auto bis = ganzzahl_aus(r.attr("max").value_or(""));
        if (!von || !bis || *von < 1 || *bis < *von || *bis > 1000000000L || *bis - *von >= 1024) return;
        if (wahr(r.attr("customWidth")))
            if (const auto breite = r.attr("width")) {
                if (const auto w = reell_aus(*breite)) {
                    for (long s = *von; s <= std::min<long>(*bis, MAX_COLS_PER_SHEET); ++s)
                        blatt_.spaltenbreiten[static_cast<int>(s)] = _runden(*w, 2);
                } else {
                    stille_ausnahme("spreadsheet.masse:3");
                }
            }
        if (wahr(r.attr("hidden")))
            for (long s = *von; s <= *bis; ++s) blatt_.spalten_versteckt.insert(static_cast<int>(s));
    } else if (name == "dataValidation") {
        regel_bereich_ = r.attr("sqref").value_or("");
        const std::string typ = r.attr("type").value_or("?");
        const std::string op = r.attr("operator").value_or("");
        static constexpr std::array<std::string_view, 5> MIT_ZWEITER = {"whole", "decimal", "date", "time", "textLength"};
        formel2_gilt_ = (op == "between" || op == "notBetween") &&
                        std::find(MIT_ZWEITER.begin(), MIT_ZWEITER.end(), typ) != MIT_ZWEITER.end();
        regel_worte_ = {typ};
        in_gueltigkeit_ = !leer;
        if (leer) ende("dataValidation");
    } else if (in_gueltigkeit_ && (name == "formula1" || (name == "formula2" && formel2_gilt_))) {
        regel_text_.clear();
        if (!leer) sammeln_ = Sammeln::regel;
        if (leer) regel_worte_.emplace_back();
    } else if (name == "conditionalFormatting") {
        bedingt_bereich_ = r.attr("sqref").value_or("");
    } else if (name == "cfRule") {
        regel_worte_ = {r.attr("type").value_or("?"), r.attr("operator").value_or("")};
        in_bedingt_ = !leer;
        if (leer) ende("cfRule");
    } else if (in_bedingt_ && name == "formula") {
        regel_text_.clear();
        if (!leer) sammeln_ = Sammeln::regel;
    } else if (name == "hyperlink") {
        const std::string id = r.attr("id", "http://schemas.openxmlformats.org/officeDocument/2006/relationships")
                                   .value_or(r.attr("id", "http://purl.oclc.org/ooxml/officeDocument/relationships").value_or(""));
        verweise_.emplace_back(r.attr("ref").value_or(""), id, r.attr("location").value_or(""));
    }
}

void Blattleser::ende(std::string_view name) {
    const auto regel = [&] {
        std::u32string t;
        for (const std::string& w : regel_worte_) t += (t.empty() ? U"" : U" ") + text::from_utf8(w);
        return text::strip(leerraum_zusammenfassen(t));
    };
    if (name == "c") {
        zelle_abschliessen();
    } else if (name == "v" || name == "f" || name == "t") {
        sammeln_ = Sammeln::nichts;
    } else if (name == "is") {
        im_inline_ = false;
    } else if (name == "rPh") {
        phonetik_ = std::max(0, phonetik_ - 1);
    } else if (name == "formula1" || name == "formula2" || name == "formula") {
        if (sammeln_ == Sammeln::regel) regel_worte_.push_back(regel_text_);
        sammeln_ = Sammeln::nichts;
    } else if (name == "dataValidation") {
        blatt_.gueltigkeit.emplace_back(text::from_utf8(regel_bereich_), regel());
        in_gueltigkeit_ = false;
    } else if (name == "cfRule") {
        blatt_.bedingt.emplace_back(text::from_utf8(bedingt_bereich_), regel());
        in_bedingt_ = false;
    } else if (name == "conditionalFormatting") {
        bedingt_bereich_.clear();
    } else if (name == "row" && mappe_.nur_kopfzeile && zeile_ >= 1) {
        fertig_ = true;
    }
}

void Blattleser::lesen(const std::string& teil) {
    const auto strom = reading::teil_strom(mappe_.paket, teil);
    if (!strom) return;
    xml::StreamReader& r = *strom;
    while (!fertig_ && r.next()) {
        switch (r.kind()) {
            case xml::StreamReader::Kind::Element:
                if (haupt(r.ns())) element(r);
                break;
            case xml::StreamReader::Kind::EndElement:
                if (haupt(r.ns())) ende(r.name());
                break;
            case xml::StreamReader::Kind::Text:
                switch (sammeln_) {
                    case Sammeln::wert: *zelle_->wert += r.value(); break;
                    case Sammeln::formel: zelle_->formeltext += r.value(); break;
                    case Sammeln::inline_text: zelle_->inline_text += r.value(); break;
                    case Sammeln::regel: regel_text_ += r.value(); break;
                    case Sammeln::nichts: break;
                }
                break;
            case xml::StreamReader::Kind::Other: break;
        }
    }
}

// The hyperlink targets of a sheet by cell: the relationship a link names, else "#" and its
// place in the workbook; only the top-left cell of a linked range carries it.
Zellkarte hyperlinks(const std::vector<std::tuple<std::string, std::string, std::string>>& verweise,
                     const std::vector<Beziehung>& rels) {
    Zellkarte karte;
    std::map<std::string, std::string> ziele;
    for (const Beziehung& b : rels)
        if (b.typ == "hyperlink") ziele[b.id] = b.ziel;
    for (const auto& [ref, id, ort] : verweise) {
        const auto wo = zellbezug(ref.substr(0, ref.find(':')));
        if (!wo) continue;
        const auto ziel = id.empty() ? ziele.end() : ziele.find(id);
        if (ziel != ziele.end())
            karte[*wo] = text::from_utf8(ziel->second);
        else if (!ort.empty())
            karte[*wo] = U"#" + text::from_utf8(ort);
    }
    return karte;
}

std::string mappenteil(const zip::Archive& paket) {
    try {
        for (const Beziehung& b : beziehungen(paket, ""))
            if (b.typ == "officeDocument" && !b.extern_ && paket.find(b.ziel)) return b.ziel;
    } catch (const std::exception&) {
        erwartetes_fehlschlagen("spreadsheet._read_xlsx:mappenteil");
    }
    return "xl/workbook.xml";
}

}  // namespace

Workbook xlsx_lesen(const zip::Archive& paket, const fs::path& path, int rundung, bool nur_kopfzeile) {
    reading::pruefe_paket(paket);
    const std::string teil = mappenteil(paket);
    const std::optional<xml::Document> mappe_xml = teil_xml(paket, teil);
    if (!mappe_xml) throw unlesbar(path, "mappe_ohne_mappe_paket");
    const xml::Node wurzel = mappe_xml->root();
    const std::vector<Beziehung> rels = beziehungen(paket, teil);

    Mappe mappe{paket, stile_lesen(paket, rels), gemeinsame_texte(paket, rels), false, rundung, nur_kopfzeile, 0};
    if (const xml::Node pr = kind(wurzel, Vokabular::Tabelle, "workbookPr")) mappe.system1904 = wahr(pr.attr("date1904"));

    Workbook buch;
    Ueberhangbudget budget;
    const xml::Node blaetter = kind(wurzel, Vokabular::Tabelle, "sheets");
    for (const xml::Node& eintrag : blaetter ? kinder(blaetter, Vokabular::Tabelle, "sheet") : std::vector<xml::Node>{}) {
        const std::string id = r_attr(eintrag, "id").value_or("");
        const auto rel = std::find_if(rels.begin(), rels.end(), [&](const Beziehung& b) { return b.id == id; });
        // Chart sheets, dialog sheets and macro sheets hold no cells and are not read.
        if (rel == rels.end() || rel->extern_ || rel->typ != "worksheet" || !paket.find(rel->ziel)) continue;
        Sheet blatt;
        blatt.name = text::from_utf8(eintrag.attr("name").value_or(""));
        const std::optional<std::string> zustand = eintrag.attr("state");
        blatt.versteckt = zustand && *zustand != "visible";
        std::vector<Beziehung> blatt_rels;
        if (!nur_kopfzeile) {
            try {
                blatt_rels = beziehungen(paket, rel->ziel);
            } catch (const std::exception&) {
                erwartetes_fehlschlagen("spreadsheet._blattzusatz:rels");
            }
        }
        Blattleser leser(mappe, blatt, budget);
        leser.lesen(rel->ziel);
        std::vector<Zeile>& zeilen = leser.zeilen();
        if (nur_kopfzeile) {
            blatt.merges.clear();
        } else {
            for (const auto& [wo, text] : kommentare(paket, blatt_rels))
                if (Cell* z = zelle_an(zeilen, wo.first, wo.second)) z->set_kommentar(text);
            for (const auto& [wo, ziel] : hyperlinks(leser.verweise(), blatt_rels))
                if (Cell* z = zelle_an(zeilen, wo.first, wo.second)) z->set_hyperlink(ziel);
            blatt.objekte = objekte(paket, blatt_rels);
            blatt.diagramme = diagramme(paket, blatt_rels);
            blatt.pivots = pivots(paket, blatt_rels);
        }
        _trim_grid(zeilen);
        blatt.rows = std::move(zeilen);
        if (!nur_kopfzeile) leser.ueberhang().abschliessen(blatt);
        buch.sheets.push_back(std::move(blatt));
    }
    buch.uncached = mappe.uncached;
    if (!nur_kopfzeile) {
        try {
            if (const xml::Node namen = kind(wurzel, Vokabular::Tabelle, "definedNames"))
                for (const xml::Node& n : kinder(namen, Vokabular::Tabelle, "definedName")) {
                    const std::string name = n.attr("name").value_or("");
                    if (name.empty() || name.starts_with("_xlnm.") || n.attr("localSheetId")) continue;
                    buch.namen[text::from_utf8(name)] = text::from_utf8(n.text());
                }
        } catch (const std::exception&) {
            stille_ausnahme("spreadsheet._namen_der_mappe");
        }
        buch.makro_pruefsumme = makro_pruefsumme(paket);
    }
    return buch;
}

Workbook _read_xlsx(const fs::path& path, int rundung, bool nur_kopfzeile) {
    try {
        return xlsx_lesen(zip::Archive::open(path), path, rundung, nur_kopfzeile);
    } catch (const zip::ZipError&) {
        if (ole_behaelter(path))
            throw unlesbar(path, "mappe_kennwort");
        throw unlesbar(path, "mappe_paket_beschaedigt", {{"t", "Excel"}});
    } catch (const xml::XmlGrenze& e) {
        throw unlesbar(path, "mappe_grenze", {{"g", e.what()}});
    } catch (const xml::XmlError&) {
        throw unlesbar(path, "mappe_xml");
    }
}

}  // namespace quarvel::spreadsheet
