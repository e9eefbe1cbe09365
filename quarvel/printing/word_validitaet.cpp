/*
 * Checks the package of a DOCX for structural breaks that Word would refuse or repair, and
 * collects one German sentence per finding; an empty list means that nothing was found. A run
 * lists the entries, enforces the size limits, parses the XML parts partly on worker threads, and
 * then tests the main parts alone and the parts against each other. The later checks work on the
 * trees kept from the parsing step and skip a part that has none. Findings are put together in
 * entry order, so the timing of the threads does not show in them. The same order tables also
 * serve a second job, which does not report but moves the children of a tree into schema order.
 */
#include "quarvel/printing/word_validitaet.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "quarvel/base/nebenlauf.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/base/xml.hpp"
#include "quarvel/reading/paketsicherheit.hpp"

namespace quarvel::printing {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view W = wml::W;
constexpr std::string_view R = wml::R;
// This namespace and the next two each have an attribute named paraId of their own; the comment
// checks look it up in the namespace that belongs to the part being read.
constexpr std::string_view W14 = "http://schemas.microsoft.com/office/word/2010/wordml";
constexpr std::string_view W15 = "http://schemas.microsoft.com/office/word/2012/wordml";
constexpr std::string_view W16CID = "http://schemas.microsoft.com/office/word/2016/wordml/cid";
constexpr std::string_view M = "http://schemas.openxmlformats.org/officeDocument/2006/math";
constexpr std::string_view WP = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr std::string_view CT = "http://schemas.openxmlformats.org/package/2006/content-types";
// Namespace of the Relationship elements inside the .rels parts, whereas R is that of the
// attributes in the content that point to them.
constexpr std::string_view REL = wml::PAKET_REL;

// --- element order ---------------------------------------------------------------------------

// Local name in the main namespace to its place; names not listed are passed over.
using Rangfolge = std::unordered_map<std::string_view, int>;

// The rank is the position in the list, starting at 0. The keys are views, so the names must live
// as long as the table. A name listed twice keeps its first rank, because emplace does not
// overwrite.
Rangfolge folge(const std::vector<std::string_view>& namen) {
    Rangfolge r;
    int rang = 0;
    for (std::string_view n : namen) r.emplace(n, rang++);
    return r;
}

// Appends b to a copy of a, so the shared name lists stay unchanged.
std::vector<std::string_view> und(std::vector<std::string_view> a, const std::vector<std::string_view>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The run properties in their order, without the change record that closes every run-property list.
const std::vector<std::string_view> RPR_NAMEN = {
    "rStyle", "rFonts", "b",         "bCs",      "i",       "iCs",     "caps",   "smallCaps", "strike",
    "dstrike", "outline", "shadow",  "emboss",   "imprint", "noProof", "snapToGrid", "vanish", "webHidden",
    "color",  "spacing", "w",        "kern",     "position", "sz",     "szCs",   "highlight", "u",
    "effect", "bdr",     "shd",      "fitText",  "vertAlign", "rtl",   "cs",     "em",        "lang",
    "eastAsianLayout", "specVanish", "oMath"};

// The table sequenzen points at sibling members of the same object. A copied or moved Folgen would
// point into the old one, so it is built in place once and handed out by reference.
struct Folgen {
    // Ranks follow the listing: spacing is 21 and jc is 26, so a pPr holding jc before spacing is
    // out of order.
    Rangfolge ppr = folge({"pStyle", "keepNext", "keepLines", "pageBreakBefore", "framePr", "widowControl", "numPr",
                           "suppressLineNumbers", "pBdr", "shd", "tabs", "suppressAutoHyphens", "kinsoku", "wordWrap",
                           "overflowPunct", "topLinePunct", "autoSpaceDE", "autoSpaceDN", "bidi", "adjustRightInd",
                           "snapToGrid", "spacing", "ind", "contextualSpacing", "mirrorIndents", "suppressOverlap", "jc",
                           "textDirection", "textAlignment", "textboxTightWrap", "outlineLvl", "divId", "cnfStyle",
                           "rPr", "sectPr", "pPrChange"});
    Rangfolge rpr = folge(und(RPR_NAMEN, {"rPrChange"}));
    // The run properties of a paragraph mark may open with revision marks. These take ranks 0 to 3
    // here, which puts rStyle at 4; in the plain run table rStyle is 0 and the marks are not
    // listed at all.
    Rangfolge para_rpr = folge(und(und({"ins", "del", "moveFrom", "moveTo"}, RPR_NAMEN), {"rPrChange"}));
    Rangfolge sect = [] {
        // Header and footer references share the first place: they may mix, but precede the rest.
        Rangfolge r = folge({"headerReference", "footnotePr", "endnotePr", "type", "pgSz", "pgMar", "paperSrc",
                             "pgBorders", "lnNumType", "pgNumType", "cols", "formProt", "vAlign", "noEndnote", "titlePg",
                             "textDirection", "bidi", "rtlGutter", "docGrid", "printerSettings", "sectPrChange"});
        // Takes effect because the list above leaves this name out; emplace would not change a
        // rank already given.
        r.emplace("footerReference", 0);
        return r;
    }();
    Rangfolge tblpr = folge({"tblStyle", "tblpPr", "tblOverlap", "bidiVisual", "tblStyleRowBandSize",
                             "tblStyleColBandSize", "tblW", "jc", "tblCellSpacing", "tblInd", "tblBorders", "shd",
                             "tblLayout", "tblCellMar", "tblLook", "tblCaption", "tblDescription", "tblPrChange"});
    Rangfolge tcpr = folge({"cnfStyle", "tcW", "gridSpan", "hMerge", "vMerge", "tcBorders", "shd", "noWrap", "tcMar",
                            "textDirection", "tcFitText", "vAlign", "hideMark", "headers", "cellIns", "cellDel",
                            "cellMerge", "tcPrChange"});
    Rangfolge trpr = folge({"cnfStyle", "divId", "gridBefore", "gridAfter", "wBefore", "wAfter", "cantSplit",
                            "trHeight", "tblHeader", "tblCellSpacing", "jc", "hidden", "ins", "del", "trPrChange"});
    // One table serves table, cell and paragraph borders. The names start and left, and end and
    // right, have places of their own, so either spelling is ranked.
    Rangfolge bord = folge({"top", "start", "left", "bottom", "end", "right", "insideH", "insideV", "tl2br", "tr2bl",
                            "between", "bar"});
    Rangfolge numpr = folge({"ilvl", "numId", "numberingChange", "ins"});
    Rangfolge lvl = folge({"start", "numFmt", "lvlRestart", "pStyle", "isLgl", "suff", "lvlText", "lvlPicBulletId",
                           "legacy", "lvlJc", "pPr", "rPr"});
    Rangfolge style = folge({"name", "aliases", "basedOn", "next", "link", "autoRedefine", "hidden", "uiPriority",
                             "semiHidden", "unhideWhenUsed", "qFormat", "locked", "personal", "personalCompose",
                             "personalReply", "rsid", "pPr", "rPr", "tblPr", "trPr", "tcPr", "tblStylePr"});
    Rangfolge num = folge({"numPicBullet", "abstractNum", "num", "numIdMacAtCleanup"});
    Rangfolge abstractnum = folge({"nsid", "multiLevelType", "tmpl", "name", "styleLink", "numStyleLink", "lvl"});
    Rangfolge styles = folge({"docDefaults", "latentStyles", "style"});
    Rangfolge settings = folge(wml::EINSTELLUNGSFOLGE);
    // Which table an element of the main namespace takes, by its local name (rPr apart).
    std::unordered_map<std::string_view, const Rangfolge*> sequenzen = {
        {"settings", &settings}, {"numbering", &num}, {"abstractNum", &abstractnum}, {"styles", &styles},
        {"pPr", &ppr},           {"sectPr", &sect},   {"tblPr", &tblpr},             {"tcPr", &tcpr},
        {"trPr", &trpr},         {"tblBorders", &bord}, {"tcBorders", &bord},        {"pBdr", &bord},
        {"numPr", &numpr},       {"lvl", &lvl},       {"style", &style}};
};

const Folgen& folgen() {
    // Workers and the calling thread may ask for the tables at the same time. The static is
    // initialised once and only read afterwards, so no lock is needed.
    static const Folgen f;
    return f;
}

// Looks at the local name alone, so callers must have tested the element's namespace first. A null
// result means that no order is known for the element.
const Rangfolge* tabelle_fuer(const xml::Node& element) {
    const Folgen& f = folgen();
    if (element.name() == "rPr") {
        // An rPr directly inside a pPr belongs to the paragraph mark and takes the table with the
        // revision marks; in other places, such as a run, a style or a list level, it takes the
        // plain one.
        const xml::Node eltern = element.parent();
        return eltern && wml::ist(eltern, "pPr") ? &f.para_rpr : &f.rpr;
    }
    const auto it = f.sequenzen.find(element.name());
    return it == f.sequenzen.end() ? nullptr : it->second;
}

// --- parts -----------------------------------------------------------------------------------

// Every element of the tree in document order, the root first.
std::vector<xml::Node> alle_elemente(const xml::Node& wurzel) {
    // Walks without recursion, so deep nesting costs no call stack. In root(a(b), c) it visits
    // root, a and b, climbs from b to a because b has no sibling, goes on to c, and climbs back to
    // the root, where it ends.
    std::vector<xml::Node> out;
    xml::Node n = wurzel;
    while (n) {
        out.push_back(n);
        xml::Node k = n.first_child();
        while (k && !k.is_element()) k = k.next();
        if (k) {
            n = k;
            continue;
        }
        // Climbs until some ancestor has a following sibling element. Stopping at the starting
        // node keeps the walk inside its subtree when that node has siblings of its own.
        while (n && !(n == wurzel)) {
            xml::Node weiter = n.next();
            while (weiter && !weiter.is_element()) weiter = weiter.next();
            if (weiter) {
                n = weiter;
                break;
            }
            n = n.parent();
        }
        // Also ends the walk for a starting node without child elements, which skips the climbing
        // loop.
        if (!n || n == wurzel) break;
    }
    return out;
}

// A well-formed XML part with its elements in document order and those of the main namespace
// by local name.
struct Teil {
    std::string name;
    xml::Document doc;
    // Declared after doc because the constructor fills it from doc.root(), and members are
    // initialised in the order of declaration. The nodes and the name views below refer to the
    // tree owned by doc, so they are valid as long as that tree is.
    std::vector<xml::Node> elemente;
    std::unordered_map<std::string_view, std::vector<xml::Node>> w_elemente;  // names held by the tree

    Teil(std::string n, xml::Document d) : name(std::move(n)), doc(std::move(d)), elemente(alle_elemente(doc.root())) {
        for (const xml::Node& e : elemente)
            if (e.ns() == W) w_elemente[e.name()].push_back(e);
    }
    // Gives a shared empty list for a name that does not occur, so callers can loop over the
    // result without a test. The elements come in document order, which the field check relies on.
    const std::vector<xml::Node>& w(const std::string& local) const {
        static const std::vector<xml::Node> keine;
        const auto it = w_elemente.find(std::string_view(local));
        return it == w_elemente.end() ? keine : it->second;
    }
    xml::Node wurzel() const { return doc.root(); }
};

std::string dateiname(std::string_view eintrag) {
    // "word/document.xml" gives "document.xml", the short form used at the head of findings; a
    // name without a slash is returned whole.
    const auto schnitt = eintrag.rfind('/');
    return std::string(schnitt == std::string_view::npos ? eintrag : eintrag.substr(schnitt + 1));
}

// substr cuts off at the end of the text, so a text shorter than the prefix simply compares
// unequal.
bool beginnt(std::string_view text, std::string_view anfang) { return text.substr(0, anfang.size()) == anfang; }
bool endet(std::string_view text, std::string_view ende) {
    // The length test comes first because the subtraction would wrap around for a text shorter
    // than the ending.
    return text.size() >= ende.size() && text.substr(text.size() - ende.size()) == ende;
}

bool ist_hauptteil(std::string_view name) {
    return name == "word/document.xml" || name == "word/comments.xml" || name == "word/footnotes.xml" ||
           name == "word/endnotes.xml" ||
           ((beginnt(name, "word/header") || beginnt(name, "word/footer")) && endet(name, ".xml"));
}

// The parts whose references check 32 follows (the main document among them).
bool hat_beziehungspruefung(std::string_view name) {
    if (!beginnt(name, "word/") || !endet(name, ".xml") || name.find("/_rels/") != std::string_view::npos) return false;
    if (name == "word/document.xml") return true;
    // Compares the file name and not the full path, so a footnotes part in a subfolder of word/ is
    // included here although ist_hauptteil does not accept it. Names such as commentsExtended.xml
    // match through the beginning "comments".
    const std::string datei = dateiname(name);
    for (std::string_view anfang : {"header", "footer", "footnotes", "endnotes", "comments"})
        if (beginnt(datei, anfang)) return true;
    return false;
}

// The relationship part of a part: "<folder>/_rels/<file>.rels".
std::string beziehungsteil(std::string_view name) {
    const auto schnitt = name.rfind('/');
    const std::string ordner(schnitt == std::string_view::npos ? std::string_view() : name.substr(0, schnitt + 1));
    return ordner + "_rels/" + dateiname(name) + ".rels";
}

// "['a', 'b']" of the first `hoechstens` values.
std::string liste(const std::vector<std::string>& werte, std::size_t hoechstens) {
    std::string out = "[";
    // Values beyond the limit are dropped without a mark, so a list that is exactly full may stand
    // for more.
    for (std::size_t i = 0; i < werte.size() && i < hoechstens; ++i) {
        if (i) out += ", ";
        out += "'" + werte[i] + "'";
    }
    return out + "]";
}

// The order is that of text, not of numbers: "10" comes before "2".
std::vector<std::string> sortiert(const std::set<std::string>& werte) { return {werte.begin(), werte.end()}; }

// Keeps a missing attribute apart from an empty one; the checks below treat the two differently in
// places.
std::optional<std::string> wattr(const xml::Node& n, std::string_view local) { return n.attr(local, W); }

bool hat_kind(const xml::Node& n, std::string_view local) { return static_cast<bool>(n.child(W, local)); }

// The children that are no text (elements, comments, processing instructions).
std::vector<xml::Node> kinder_ohne_text(const xml::Node& n) {
    std::vector<xml::Node> out;
    for (xml::Node k = n.first_child(); k; k = k.next())
        if (!k.is_text()) out.push_back(k);
    return out;
}

bool ist_w(const xml::Node& n, std::string_view local) { return n && n.is(W, local); }

// A whole number above zero; a missing value counts as 0, a value that is no whole number as not positive.
bool positiv(const std::optional<std::string>& wert) {
    // Works on the digits without converting them, so a very long number cannot overflow. " +12 "
    // and "007" are positive; "0", "-5", "1.5" and a lone "+" are not.
    if (!wert) return false;
    std::string_view v = *wert;
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '\n' || v.front() == '\r')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\n' || v.back() == '\r')) v.remove_suffix(1);
    bool negativ = false;
    if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
        negativ = v.front() == '-';
        v.remove_prefix(1);
    }
    if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    return !negativ && v.find_first_not_of('0') != std::string_view::npos;
}

// A package path with "." and ".." resolved and backslashes as "/".
std::string normalisiert(std::string pfad) {
    // "word/../customXml/item1.xml" becomes "customXml/item1.xml": ".." removes the piece before
    // it.
    std::replace(pfad.begin(), pfad.end(), '\\', '/');
    std::vector<std::string> teile;
    std::size_t start = 0;
    // The condition includes start == size, so the piece after the last slash is handled as well,
    // and an empty path runs through the loop once.
    while (start <= pfad.size()) {
        std::size_t ende = pfad.find('/', start);
        if (ende == std::string::npos) ende = pfad.size();
        const std::string stueck = pfad.substr(start, ende - start);
        if (stueck == "..") {
            // A ".." with nothing left to remove is kept, so a path that climbs above the package
            // root stays recognisable and does not turn into the name of a part.
            if (!teile.empty() && teile.back() != "..")
                teile.pop_back();
            else
                teile.push_back(stueck);
        } else if (!stueck.empty() && stueck != ".") {
            teile.push_back(stueck);
        }
        start = ende + 1;
    }
    std::string out;
    for (const std::string& t : teile) out += (out.empty() ? "" : "/") + t;
    return out.empty() ? "." : out;
}

// A relationship without a target keeps ziel empty; unless it is external it then counts as one
// whose target is missing.
struct Beziehung {
    std::optional<std::string> ziel;
    bool extern_ = false;
};

// Every element of the main namespace with an order table: its listed children in the main
// namespace must never step back. One finding per element name and part.
std::vector<std::string> reihenfolge(const Teil& t) {
    std::vector<std::string> out;
    // Keyed by the local name, so the rPr of a paragraph mark and the rPr of a run share one
    // finding per part although their tables differ.
    std::set<std::string> gemeldet;
    const std::string datei = dateiname(t.name);
    for (const xml::Node& e : t.elemente) {
        if (e.ns() != W) continue;
        const Rangfolge* tabelle = tabelle_fuer(e);
        if (!tabelle || gemeldet.count(std::string(e.name()))) continue;
        // Starts below the lowest rank, so a first child of rank 0 passes.
        int zuletzt = -1;
        for (xml::Node k = e.first_child(); k; k = k.next()) {
            if (!k.is_element() || k.ns() != W) continue;
            const auto rang = tabelle->find(k.name());
            if (rang == tabelle->end()) continue;
            // Only a smaller rank is a step back; equal ranks pass, which allows repeated elements
            // and mixed header and footer references. In a pPr with jc (26) followed by spacing
            // (21), 21 < 26 gives the finding.
            if (rang->second < zuletzt) {
                gemeldet.insert(std::string(e.name()));
                out.push_back(datei + ": " + std::string(e.name()) + "-Reihenfolge verletzt");
                break;
            }
            zuletzt = rang->second;
        }
    }
    return out;
}

// "[Content_Types].xml" and the relationship parts fall under this too, so they are tested for
// being well-formed like the content parts.
bool ist_xml_eintrag(std::string_view name) { return endet(name, ".xml") || endet(name, ".rels"); }

// One XML part as read: the findings of reading it and of the order of its elements, and its
// tree when well-formed.
struct Gelesen {
    std::vector<std::string> befunde;
    std::vector<std::string> ordnung;  // given after every part was read
    std::optional<Teil> teil;
};

// The part from its bytes; a tree the program parsed already from exactly these bytes is taken
// instead of parsing them again.
Gelesen lesen(const std::string& name, const std::string& daten, std::optional<GeparsterTeil> geparst) {
    Gelesen g;
    std::string_view inhalt = daten;
    // A byte order mark may stand before the declaration, so it is taken off for this test; the
    // parser below gets the bytes unchanged. A part without any declaration passes.
    if (beginnt(inhalt, "\xEF\xBB\xBF")) inhalt.remove_prefix(3);
    const auto vorspann = inhalt.find("<?xml");
    if (vorspann != std::string_view::npos && vorspann > 0) g.befunde.push_back(name + ": Vorspann vor XML-Deklaration");
    try {
        if (geparst && geparst->bytes == daten)
            g.teil.emplace(name, std::move(geparst->dok));
        else
            g.teil.emplace(name, reading::xml_aus_text(daten));
    } catch (const xml::XmlError& e) {
        // Only a syntax error becomes a finding; other exceptions leave the function and end the
        // check. The part has no tree from here on, and later checks treat it as absent.
        g.befunde.push_back(name + ": nicht wohlgeformt (" + e.what() + ")");
        return g;
    }
    // Main parts are left out because hauptteil_pruefen reports their element order itself; they
    // would otherwise get the finding twice.
    if (beginnt(name, "word/") && endet(name, ".xml") && !ist_hauptteil(name)) g.ordnung = reihenfolge(*g.teil);
    return g;
}

// --- the check -------------------------------------------------------------------------------

class Pruefung {
public:
    // Keeps a reference to the archive, which must therefore outlive the object. One object serves
    // one run, since running it consumes both the parsed part and the findings.
    Pruefung(const zip::Archive& paket, std::optional<GeparsterTeil> geparst) : paket_(paket), geparst_(std::move(geparst)) {}
    std::vector<std::string> ausfuehren();

private:
    const zip::Archive& paket_;
    std::optional<GeparsterTeil> geparst_;
    std::vector<std::string> namen_;  // entry names, each once, in entry order
    // The same names as namen_, held for quick lookup when relationship targets are resolved.
    std::set<std::string> vorhanden_;
    std::map<std::string, Teil> teile_;  // the well-formed parts later checks read
    std::vector<std::string> befunde_;
    // The findings of the main part checked while the other parts were read: its name and findings.
    std::optional<std::pair<std::string, std::vector<std::string>>> vorab_;

    void befund(std::string text) { befunde_.push_back(std::move(text)); }
    // The finding once when any of the elements breaks the rule.
    void einmal(const std::vector<xml::Node>& elemente, const std::function<bool(const xml::Node&)>& verletzt,
                std::string text) {
        if (std::any_of(elemente.begin(), elemente.end(), verletzt)) befund(std::move(text));
    }
    // A null result can mean that the part is absent, was not well-formed, or was not kept after
    // reading; callers cannot tell these apart. The pointer stays valid while teile_ is unchanged.
    const Teil* teil(const std::string& name) const {
        const auto it = teile_.find(name);
        return it == teile_.end() ? nullptr : &it->second;
    }
    bool wird_gebraucht(const std::string& name) const;

    void paket_pruefen();
    void grenzen_einhalten() const;
    void teile_lesen();
    void hauptteil_pruefen(const Teil& t);
    // With the findings of the element order taken from ordnung when they are due.
    void hauptteil_pruefen(const Teil& t, const std::function<std::vector<std::string>()>& ordnung);
    void eigenschaften_zuerst(const Teil& t);
    void bereiche_pruefen(const Teil& t);
    void felder_pruefen(const Teil& t);
    void zeichnungen_pruefen(const Teil& t);
    void inhaltstypen();
    std::set<std::string> formatvorlagen_pruefen();
    void kommentare_pruefen();
    void hauptdokument_pruefen(const Teil& dok, const std::optional<std::set<std::string>>& stile);
    void beziehungen_pruefen(const Teil& t);
};

// Must run before the other steps because it fills namen_ and vorhanden_, on which they build.
void Pruefung::paket_pruefen() {
    std::map<std::string, int> anzahl;
    std::vector<std::string> doppelt;
    bool unzulaessig = false;
    for (const zip::Entry& e : paket_.entries()) {
        if (++anzahl[e.name] == 1) {
            namen_.push_back(e.name);
            vorhanden_.insert(e.name);
        } else if (anzahl[e.name] == 2) {
            // Added exactly when the count reaches 2, so a name that occurs three times is still
            // listed once.
            doppelt.push_back(e.name);
        }
        // Package paths are written with forward slashes and without a leading one. The names are
        // collected first and give one finding together.
        if (e.name.find('\\') != std::string::npos || beginnt(e.name, "/")) unzulaessig = true;
    }
    for (const char* pflicht : {"[Content_Types].xml", "_rels/.rels", "word/document.xml"})
        if (!vorhanden_.count(pflicht)) befund(std::string("Pflichtteil fehlt im Paket: ") + pflicht);
    if (!doppelt.empty()) befund("doppelte Paketeintraege: " + liste(doppelt, 3));
    if (unzulaessig) befund("unzulaessige Eintragsnamen im Paket");
}

// The reader's package limits: its number of entries, and its total for everything read into
// memory here (every part itself is read through the reader's limits for one part).
void Pruefung::grenzen_einhalten() const {
    // A breach of the limits leaves as an exception and not as a finding, and it does so before
    // any part has been read into memory.
    if (paket_.entries().size() > reading::HOECHSTEINTRAEGE)
        throw reading::PaketAbgewiesen("Das Paket hat mehr Bestandteile, als geprueft werden koennen.");
    std::uint64_t summe = 0;
    for (const std::string& name : namen_)
        if (ist_xml_eintrag(name)) summe += paket_.find(name)->size;
    if (summe > reading::HOECHSTGROESSE)
        throw reading::PaketAbgewiesen("Die XML-Bestandteile des Pakets sind zu gross, um geprueft zu werden.");
}

bool Pruefung::wird_gebraucht(const std::string& name) const {
    // Decides which trees are kept after reading. A part that a new check wants to fetch with
    // teil() must be covered here; otherwise teil() answers null and the check is skipped without
    // a word. The comment extension parts come in through hat_beziehungspruefung.
    return name == "[Content_Types].xml" || name == "word/styles.xml" || name == "word/numbering.xml" ||
           ist_hauptteil(name) || hat_beziehungspruefung(name) ||
           (beginnt(name, "word/") && name.find("/_rels/") != std::string::npos && endet(name, ".rels"));
}

// The parts' bytes are read here (the archive serves one thread); the largest part, or the one
// parsed already, is read last and taken and checked here while a worker parses the others.
void Pruefung::teile_lesen() {
    std::vector<std::pair<std::string, std::string>> daten;
    for (const std::string& name : namen_)
        if (ist_xml_eintrag(name)) daten.emplace_back(name, std::string());
    // Without any XML entry there is no main index to choose, and the code below would reach into
    // an empty list.
    if (daten.empty()) return;
    // Index of the part this thread handles itself. With sizes 10, 500 and 40 it is 1; a part that
    // was handed over already parsed wins whatever its size, and the first of equally large parts
    // stays chosen.
    std::size_t haupt = 0;
    for (std::size_t i = 0; i < daten.size(); ++i) {
        if (geparst_ && daten[i].first == geparst_->name) {
            haupt = i;
            break;
        }
        if (paket_.find(daten[i].first)->size > paket_.find(daten[haupt].first)->size) haupt = i;
    }
    // The result is dereferenced without a test, which rests on the names coming from this same
    // archive's entries.
    const auto einlesen = [&](std::size_t i) { daten[i].second = *reading::teil_lesen(paket_, daten[i].first); };
    for (std::size_t i = 0; i < daten.size(); ++i) {
        if (i == haupt) continue;
        // The main part is read out of turn, so a failure here may hide an earlier one. With haupt
        // = 1 and a failure at 3, part 1 is read now: if it fails too, its exception leaves
        // instead, otherwise the one of part 3 is thrown on. The caller sees the failure that
        // reading in entry order would have given.
        try {
            einlesen(i);
        } catch (...) {
            if (haupt < i) einlesen(haupt);  // a failure of a part before it counts first
            throw;
        }
    }
    std::optional<GeparsterTeil> geparst = std::exchange(geparst_, std::nullopt);
    // Happens when no XML entry has the name of the parsed part; the largest part was chosen then,
    // and the tree does not belong to it.
    if (geparst && geparst->name != daten[haupt].first) geparst.reset();
    // One slot per part, created before the worker starts: worker and caller write to different
    // elements, and the vector does not grow meanwhile, so no lock is needed.
    std::vector<Gelesen> gelesen(daten.size());
    // Uses daten and gelesen by reference; both are declared before it and so are destroyed after
    // it. The bytes of its parts are already in memory, so it does not touch the archive.
    Nebenlauf<void> andere([this, &daten, &gelesen, haupt] {
        for (std::size_t i = 0; i < daten.size(); ++i) {
            if (i == haupt) continue;
            gelesen[i] = lesen(daten[i].first, daten[i].second, std::nullopt);
            if (!wird_gebraucht(daten[i].first)) gelesen[i].teil.reset();  // let go of where it was made
        }
    });
    // Runs while the worker is parsing; it writes to the one element of daten that the worker
    // skips.
    einlesen(haupt);
    Gelesen hauptteil = lesen(daten[haupt].first, daten[haupt].second, std::move(geparst));
    if (hauptteil.teil && ist_hauptteil(daten[haupt].first)) {
        // Puts an empty list in place of befunde_, so the checks below write into that one. The
        // second swap brings the package findings back and leaves those of the main part in
        // vorab_, from where ausfuehren inserts them at the part's place in entry order.
        std::swap(befunde_, vorab_.emplace(daten[haupt].first, std::vector<std::string>()).second);
        const Teil& t = *hauptteil.teil;
        // The order of the largest tree is checked beside the other checks of the same part. Both
        // only read the tree, and it must not be moved before this result has been fetched.
        Nebenlauf<std::vector<std::string>> ordnung([&t] { return reihenfolge(t); });
        hauptteil_pruefen(t, [&ordnung] { return ordnung.holen(); });
        std::swap(befunde_, vorab_->second);
    }
    // From here on the worker has filled its slots; they must not be read earlier.
    andere.holen();
    // The reference t used above refers into hauptteil, so the move has to wait until the block
    // above is finished.
    gelesen[haupt] = std::move(hauptteil);
    std::vector<std::string> ordnung;  // findings of check 6, given after every part was read
    // Going by index and not by time of completion gives the findings the order of the entries.
    for (std::size_t i = 0; i < daten.size(); ++i) {
        Gelesen& g = gelesen[i];
        befunde_.insert(befunde_.end(), g.befunde.begin(), g.befunde.end());
        ordnung.insert(ordnung.end(), g.ordnung.begin(), g.ordnung.end());
        // The main part has not been through the worker's filter, so the question is asked again
        // here before a tree is kept.
        if (g.teil && wird_gebraucht(daten[i].first)) teile_.emplace(daten[i].first, std::move(*g.teil));
    }
    befunde_.insert(befunde_.end(), ordnung.begin(), ordnung.end());
}

void Pruefung::hauptteil_pruefen(const Teil& t) {
    // For parts that were not checked ahead: the order is worked out at the moment it is needed,
    // on the same thread.
    hauptteil_pruefen(t, [&t] { return reihenfolge(t); });
}

// ordnung_von is called in the middle of the checks and not at the start. A worker can use the
// time until then, and the findings still land at the same place as in the sequential case.
void Pruefung::hauptteil_pruefen(const Teil& t, const std::function<std::vector<std::string>()>& ordnung_von) {
    const std::string vor = dateiname(t.name) + ": ";
    // Tables.
    einmal(t.w("tc"), [](const xml::Node& tc) { return !hat_kind(tc, "p") && !hat_kind(tc, "tbl"); },
           vor + "w:tc ohne w:p");
    einmal(t.w("tr"), [](const xml::Node& tr) { return !hat_kind(tr, "tc"); }, vor + "w:tr ohne w:tc");
    // Unlike the checks through einmal, this gives a finding for each table concerned.
    for (const xml::Node& tbl : t.w("tbl")) {
        if (!hat_kind(tbl, "tr")) befund(vor + "w:tbl ohne w:tr");
        if (!hat_kind(tbl, "tblGrid")) befund(vor + "w:tbl ohne w:tblGrid");
    }
    // Revision wrappers.
    for (const char* art : {"ins", "del"})
        einmal(t.w(art), [](const xml::Node& e) { return hat_kind(e, "p") || hat_kind(e, "tbl"); },
               vor + "Blockelement in w:" + art);
    // Counts text elements with a w:del at any height above them. The climb stops at the first
    // one, so nested deletions do not count an element twice.
    std::size_t t_in_del = 0;
    for (const xml::Node& text : t.w("t"))
        for (xml::Node a = text.parent(); a; a = a.parent())
            if (ist_w(a, "del")) {
                ++t_in_del;
                break;
            }
    if (t_in_del) befund(vor + "w:t innerhalb w:del (" + std::to_string(t_in_del) + ", muss delText sein)");
    // Counts runs, not delText elements, and looks at the run's direct parent alone.
    std::size_t deltext_draussen = 0;
    for (const xml::Node& r : t.w("r"))
        if (hat_kind(r, "delText") && !ist_w(r.parent(), "del")) ++deltext_draussen;
    if (deltext_draussen) befund(vor + "w:delText ausserhalb w:del (" + std::to_string(deltext_draussen) + ")");
    // Only the presence of the two attributes is tested; an empty value passes.
    for (const char* art : {"ins", "del", "moveFrom", "moveTo", "rPrChange", "pPrChange", "cellIns", "cellDel"})
        einmal(t.w(art), [](const xml::Node& e) { return !wattr(e, "id") || !wattr(e, "author"); },
               vor + "w:" + art + " ohne id/author");
    // Formulas.
    const auto im_absatz = [](const xml::Node& eltern) {
        if (!eltern) return false;
        if (eltern.is(M, "oMathPara")) return true;
        for (std::string_view n : {"p", "ins", "del", "moveFrom", "moveTo", "hyperlink", "sdtContent", "smartTag",
                                   "fldSimple", "customXml"})
            if (eltern.is(W, n)) return true;
        return false;
    };
    // Ends at the first formula that breaks either rule, so a part gets at most one of these two
    // findings.
    for (const xml::Node& e : t.elemente) {
        if (!e.is(M, "oMath")) continue;
        if (!im_absatz(e.parent())) {
            befund(vor + "m:oMath ausserhalb eines Absatzes");
            break;
        }
        // Looks through all levels of the formula: a fraction whose numerator and denominator are
        // empty has neither a run nor a text and counts as empty.
        if (e.descendants(M, "r").empty() && e.descendants(M, "t").empty()) {
            befund(vor + "leere Formel (m:oMath ohne Inhalt)");
            break;
        }
    }
    einmal(t.elemente, [&](const xml::Node& e) { return e.is(M, "oMathPara") && !im_absatz(e.parent()); },
           vor + "m:oMathPara ausserhalb eines Absatzes");
    einmal(t.w("sdt"), [](const xml::Node& sdt) { return !hat_kind(sdt, "sdtContent"); }, vor + "w:sdt ohne w:sdtContent");
    eigenschaften_zuerst(t);
    // Fetches the order findings; if a worker is still computing them, this is where the thread
    // has to wait for it.
    const std::vector<std::string> ordnung = ordnung_von();
    befunde_.insert(befunde_.end(), ordnung.begin(), ordnung.end());
    // What revision runs may hold.
    for (const auto& [huelle, inhalt] :
         {std::pair{"ins", "delText"}, std::pair{"moveTo", "delText"}, std::pair{"moveFrom", "delText"},
          std::pair{"del", "t"}, std::pair{"ins", "delInstrText"}, std::pair{"moveTo", "delInstrText"},
          std::pair{"moveFrom", "delInstrText"}, std::pair{"del", "instrText"}}) {
        // Counts the exact nesting wrapper, run, content. A w:t in a run directly under w:del is
        // counted here and also by the check for text inside deletions above, so it appears in two
        // findings.
        std::size_t n = 0;
        for (const xml::Node& e : t.w(inhalt)) {
            const xml::Node lauf = e.parent();
            if (ist_w(lauf, "r") && ist_w(lauf.parent(), huelle)) ++n;
        }
        if (n) befund(vor + "w:" + huelle + " enthaelt w:" + inhalt + " (" + std::to_string(n) + ")");
    }
    bereiche_pruefen(t);
    felder_pruefen(t);
    zeichnungen_pruefen(t);
}

// Property elements stand first in their container.
void Pruefung::eigenschaften_zuerst(const Teil& t) {
    const std::string vor = dateiname(t.name) + ": ";
    for (const auto& [eigenschaft, behaelter] : {std::pair{"pPr", "p"}, std::pair{"rPr", "r"}, std::pair{"tcPr", "tc"},
                                                 std::pair{"trPr", "tr"}, std::pair{"tblPr", "tbl"}}) {
        for (const xml::Node& b : t.w(behaelter)) {
            // A container without the property element is in order; the element is optional.
            if (!hat_kind(b, eigenschaft)) continue;
            xml::Node erstes;
            for (const xml::Node& k : kinder_ohne_text(b)) {
                // A row may carry exceptions to the table's properties, which stand before trPr,
                // so they are passed over when the first child is sought.
                if (std::string_view(behaelter) == "tr" && ist_w(k, "tblPrEx")) continue;
                erstes = k;
                break;
            }
            if (!ist_w(erstes, eigenschaft)) {
                befund(vor + eigenschaft + " nicht an erster Stelle");
                // One finding per kind of property and part is enough; the outer loop goes on with
                // the next kind.
                break;
            }
        }
    }
}

// Move ranges and the start and end marks of bookmarks, comments and moves.
void Pruefung::bereiche_pruefen(const Teil& t) {
    const std::string vor = dateiname(t.name) + ": ";
    for (const auto& [anfang, ende] : {std::pair{"moveFromRangeStart", "moveFromRangeEnd"},
                                       std::pair{"moveToRangeStart", "moveToRangeEnd"}}) {
        // Collects the ids as a sorted list and not as a set, so that repetitions count: starts 3
        // and 3 against a single end 3 are unequal. Missing and empty ids are left out.
        const auto kennungen = [&t](const char* name) {
            std::vector<std::string> ids;
            for (const xml::Node& e : t.w(name))
                if (auto id = wattr(e, "id"); id && !id->empty()) ids.push_back(*id);
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        if (kennungen(anfang) != kennungen(ende))
            befund(vor + anfang + "/" + ende + " ohne uebereinstimmende Kennungen");
        // A missing name and an empty one are treated alike here.
        einmal(t.w(anfang), [](const xml::Node& e) { return wattr(e, "name").value_or("").empty(); },
               vor + anfang + " ohne Namen");
    }
    const auto namen = [&t](const char* element) {
        std::set<std::string> out;
        for (const xml::Node& e : t.w(element))
            if (auto n = wattr(e, "name")) out.insert(*n);
        return out;
    };
    // The two halves of a move are tied together by their names, so the names at the sources must
    // be the same set as those at the targets.
    const std::set<std::string> von = namen("moveFromRangeStart");
    const std::set<std::string> nach = namen("moveToRangeStart");
    if (von != nach) {
        std::set<std::string> einseitig;
        // Needs sorted input, which std::set provides. With sources a and b and targets b and c,
        // the names reported are a and c.
        std::set_symmetric_difference(von.begin(), von.end(), nach.begin(), nach.end(),
                                      std::inserter(einseitig, einseitig.begin()));
        befund(vor + "Verschiebungsnamen ohne Gegenstueck: " + liste(sortiert(einseitig), 3));
    }
}

void Pruefung::felder_pruefen(const Teil& t) {
    const std::string vor = dateiname(t.name) + ": ";
    // Tells whether one run holds both the begin and the end mark of a field, in whatever order
    // and with whatever between them.
    const auto kompakt = [](const xml::Node& r) {
        bool beginn = false, ende = false;
        for (const xml::Node& f : r.children(W, "fldChar")) {
            const auto art = wattr(f, "fldCharType");
            beginn = beginn || art == "begin";
            ende = ende || art == "end";
        }
        return beginn && ende;
    };
    einmal(t.w("r"), kompakt, vor + "fldChar begin+end im selben Lauf (kompaktes Feld; Word repariert)");
    // Number of fields open at the current mark, counted through the whole part, so a field may
    // span paragraphs and contain others.
    long tiefe = 0;
    bool unterlauf = false;
    for (const xml::Node& f : t.w("fldChar")) {
        const auto art = wattr(f, "fldCharType");
        if (art == "begin") ++tiefe;
        // The decrement takes place for end marks alone. The sequence begin, end, end gives 1, 0,
        // -1 and is reported at the third mark.
        if (art == "end" && --tiefe < 0) {
            befund(vor + "fldChar end ohne begin");
            unterlauf = true;
            break;
        }
    }
    // After an end without a begin the count says nothing about open fields, so this finding is
    // left out then. The sequence begin, begin, end leaves 1 open.
    if (!unterlauf && tiefe > 0) befund(vor + "fldChar begin ohne end (" + std::to_string(tiefe) + " offen)");
    for (const auto& [anfang, ende] :
         {std::pair{"bookmarkStart", "bookmarkEnd"}, std::pair{"commentRangeStart", "commentRangeEnd"},
          std::pair{"moveFromRangeStart", "moveFromRangeEnd"}, std::pair{"moveToRangeStart", "moveToRangeEnd"}}) {
        // Compares the numbers alone; which start belongs to which end is not looked at here. For
        // moves the ids are compared in bereiche_pruefen.
        const std::size_t a = t.w(anfang).size(), e = t.w(ende).size();
        if (a != e)
            befund(vor + anfang + "=" + std::to_string(a) + " gegen " + ende + "=" + std::to_string(e));
    }
    // Counts the text elements concerned, not the characters: an element with three tabs counts
    // once.
    std::size_t literal = 0;
    for (const xml::Node& text : t.w("t")) {
        const std::string s = text.text();
        if (s.find_first_of("\t\n") != std::string::npos) ++literal;
    }
    if (literal) befund(vor + "literale Tab/Zeilenschaltung in w:t (" + std::to_string(literal) + ")");
}

void Pruefung::zeichnungen_pruefen(const Teil& t) {
    const std::string vor = dateiname(t.name) + ": ";
    // Both sides must be present and above zero, because positiv answers false for a missing
    // attribute.
    einmal(t.elemente,
           [](const xml::Node& e) { return e.is(WP, "extent") && (!positiv(e.attr("cx")) || !positiv(e.attr("cy"))); },
           vor + "wp:extent nicht positiv");
    std::set<std::string> ids;
    for (const xml::Node& e : t.elemente) {
        if (!e.is(WP, "docPr")) continue;
        const auto id = e.attr("id");
        // insert reports false in second when the id was there already. Drawings without an id are
        // passed over, and the loop ends at the first repetition.
        if (id && !ids.insert(*id).second) {
            befund(vor + "doppelte docPr-Ids");
            break;
        }
    }
    einmal(t.w("tabs"), [](const xml::Node& tabs) { return kinder_ohne_text(tabs).empty(); }, vor + "leeres w:tabs");
}

// Each part needs a content type, either through an Override with its name or through a Default
// for its extension.
void Pruefung::inhaltstypen() {
    const Teil* typen = teil("[Content_Types].xml");
    // Without a usable list every entry would be reported as untyped, so a single finding takes
    // the place of all of those.
    if (!typen || !typen->wurzel().is(CT, "Types")) {
        befund("[Content_Types].xml nicht auswertbar");
        return;
    }
    std::set<std::string> endungen, ueberschrieben;
    for (const xml::Node& e : typen->elemente) {
        if (e.is(CT, "Default")) {
            std::string endung = e.attr("Extension").value_or("");
            // Extensions are lowered here and for the entries below, so "PNG" and "png" match. The
            // cast to unsigned char is needed because tolower is undefined for negative values.
            std::transform(endung.begin(), endung.end(), endung.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            endungen.insert(endung);
        } else if (e.is(CT, "Override")) {
            std::string teilname = e.attr("PartName").value_or("");
            // Part names in this list begin with a slash and entry names do not:
            // "/word/document.xml" is compared as "word/document.xml".
            if (beginnt(teilname, "/")) teilname.erase(0, 1);
            ueberschrieben.insert(teilname);
        }
    }
    for (const std::string& name : namen_) {
        // A folder entry of the ZIP is no part of the package.
        if (name == "[Content_Types].xml" || endet(name, "/") || ueberschrieben.count(name)) continue;
        // The last dot counts, so "_rels/.rels" has the extension "rels". A name without a dot has
        // an empty extension and needs an Override, unless a Default with an empty extension
        // exists.
        const auto punkt = name.rfind('.');
        std::string endung = punkt == std::string::npos ? std::string() : name.substr(punkt + 1);
        std::transform(endung.begin(), endung.end(), endung.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!endungen.count(endung)) befund("ohne Inhaltstyp im Paket: " + name);
    }
}

// Checks the references among the styles and of the main parts; answers the style ids.
std::set<std::string> Pruefung::formatvorlagen_pruefen() {
    // Dereferenced without a test: the caller must have made sure that the styles part is there.
    const Teil& stile = *teil("word/styles.xml");
    // All ids are collected before the first reference is followed, since a style may refer to one
    // that is defined further down.
    std::set<std::string> ids;
    for (const xml::Node& s : stile.w("style"))
        if (auto id = wattr(s, "styleId")) ids.insert(*id);
    for (const xml::Node& s : stile.w("style"))
        for (const char* verweis : {"basedOn", "next", "link"}) {
            const xml::Node k = s.child(W, verweis);
            if (!k) continue;
            const auto ziel = wattr(k, "val");
            // A reference element without a value counts as dangling, like one that names an
            // unknown style.
            if (!ziel || !ids.count(*ziel))
                befund(std::string("styles.xml: ") + verweis + " von " + wattr(s, "styleId").value_or("") +
                       " verweist ins Leere");
        }
    // Includes the main document, whose missing styles hauptdokument_pruefen reports once more in
    // its own wording, there also when the package has no styles part.
    for (const std::string& name : namen_) {
        if (!ist_hauptteil(name) || !teil(name)) continue;
        // A set, so a missing style used in many paragraphs is named once per part.
        std::set<std::string> fehlen;
        for (const char* art : {"pStyle", "rStyle", "tblStyle"})
            for (const xml::Node& e : teil(name)->w(art))
                if (auto v = wattr(e, "val"); v && !ids.count(*v)) fehlen.insert(*v);
        if (!fehlen.empty()) befund(dateiname(name) + ": Formatvorlagen fehlen: " + liste(sortiert(fehlen), 5));
    }
    return ids;
}

void Pruefung::kommentare_pruefen() {
    // Like the styles check, this relies on the caller having found the part.
    const Teil& kommentare = *teil("word/comments.xml");
    std::vector<std::pair<std::string, std::optional<std::string>>> eintraege;  // id, paragraph id
    std::set<std::string> ids;
    for (const xml::Node& c : kommentare.w("comment")) {
        const std::string id = wattr(c, "id").value_or("");
        ids.insert(id);
        const std::vector<xml::Node> absaetze = c.children(W, "p");
        // The extension parts refer to a comment by the paragraph id of its last paragraph. A
        // comment without a paragraph, or whose last paragraph has no such id, is kept without one
        // and is then reported below.
        eintraege.emplace_back(id, absaetze.empty() ? std::nullopt : absaetze.back().attr("paraId", W14));
    }
    for (const auto& [teilname, ns, datei] : {std::tuple{"word/commentsExtended.xml", W15, "commentsExtended.xml"},
                                              std::tuple{"word/commentsIds.xml", W16CID, "commentsIds.xml"}}) {
        const Teil* erweiterung = teil(teilname);
        // The extension parts are optional; without one there is nothing to compare.
        if (!erweiterung) continue;
        std::set<std::string> bekannt;
        for (const xml::Node& k : erweiterung->wurzel().children())
            if (auto p = k.attr("paraId", ns)) bekannt.insert(*p);
        std::set<std::string> ohne;
        for (const auto& [id, absatz] : eintraege)
            if (!absatz || !bekannt.count(*absatz)) ohne.insert(id);
        if (!ohne.empty())
            befund(std::string(datei) + " ohne Eintrag fuer Kommentar " + liste(sortiert(ohne), 5));
    }
    if (const Teil* dok = teil("word/document.xml")) {
        std::set<std::string> ohne;
        // A reference without an id is looked up as empty text, and so is reported unless a
        // comment lacks its id as well.
        for (const xml::Node& ref : dok->w("commentReference"))
            if (auto id = wattr(ref, "id").value_or(""); !ids.count(id)) ohne.insert(id);
        if (!ohne.empty()) befund("commentReference ohne Kommentar: " + liste(sortiert(ohne), 5));
    }
}

// Follows the r:id, r:embed and r:link references of one part through its relationship part.
// A relationship inside the package whose target is missing is reported as well when no
// attribute names it (a dangling styles or numbering relationship), since Word must repair it.
void Pruefung::beziehungen_pruefen(const Teil& t) {
    const std::string datei = dateiname(t.name);
    // The parts that come here lie below word/, so a slash is there to be found.
    const auto schnitt = t.name.rfind('/');
    const std::string ordner = t.name.substr(0, schnitt);
    std::map<std::string, Beziehung> beziehungen;
    // Keeps the ids in file order, because the map sorts them as text and would put "rId10" before
    // "rId2". Inside this function the name hides the order check of the same name.
    std::vector<std::string> reihenfolge;
    // Without a relationship part both containers stay empty, and each reference found below is
    // reported as having no relationship.
    if (const Teil* rels = teil(beziehungsteil(t.name))) {
        for (const xml::Node& e : rels->elemente) {
            if (!e.is(REL, "Relationship")) continue;
            const std::string id = e.attr("Id").value_or("");
            // The first relationship with an id holds; a later one with the same id is ignored.
            if (beziehungen.count(id)) continue;
            beziehungen[id] = Beziehung{e.attr("Target"), e.attr("TargetMode") == "External"};
            reihenfolge.push_back(id);
        }
    }
    // External targets lie outside the package and cannot be looked up, so they are not reported.
    // The fragment after "#" is cut off before the path is resolved.
    const auto ziel_fehlt = [&](const Beziehung& b) {
        if (b.extern_) return false;
        if (!b.ziel) return true;
        std::string ziel = b.ziel->substr(0, b.ziel->find('#'));
        // A target beginning with "/" names the part from the package root.
        if (beginnt(ziel, "/"))
            ziel.erase(0, 1);
        else if (!beginnt(ziel, "word/"))
            ziel = ordner + "/" + ziel;
        // For word/document.xml, "media/a.png" becomes "word/media/a.png", and
        // "../customXml/item1.xml" becomes "word/../customXml/item1.xml" and then
        // "customXml/item1.xml". The comparison with the entry names is exact, upper and lower
        // case included.
        return !vorhanden_.count(normalisiert(ziel));
    };
    std::set<std::string> benutzt;
    for (const xml::Node& e : t.elemente)
        for (const char* art : {"id", "embed", "link"}) {
            const auto wert = e.attr(art, R);
            if (!wert) continue;
            const auto it = beziehungen.find(*wert);
            if (it == beziehungen.end()) {
                befund(datei + ": r:id " + *wert + " ohne Beziehung");
                continue;
            }
            // Marked as used before the target is tested, so a missing target already reported
            // here does not come up again in the loop over the unused relationships. Two
            // references to it still give two findings.
            benutzt.insert(*wert);
            if (ziel_fehlt(it->second)) befund("Beziehungsziel fehlt: " + it->second.ziel.value_or(""));
        }
    for (const std::string& id : reihenfolge)
        if (!benutzt.count(id) && ziel_fehlt(beziehungen[id]))
            befund("Beziehungsziel fehlt: " + beziehungen[id].ziel.value_or(""));
}

void Pruefung::hauptdokument_pruefen(const Teil& dok, const std::optional<std::set<std::string>>& stile) {
    if (const xml::Node body = dok.wurzel().child(W, "body")) {
        // Direct children of the body alone: the section properties that end an earlier section
        // sit inside a paragraph's pPr and are not meant here.
        const std::vector<xml::Node> abschnitte = body.children(W, "sectPr");
        const std::vector<xml::Node> kinder = kinder_ohne_text(body);
        // If there is a sectPr, the list of children is not empty either, so both back() calls are
        // valid. A body without a sectPr passes.
        if (!abschnitte.empty() && !(abschnitte.back() == kinder.back()))
            befund("document.xml: sectPr nicht am Ende des body");
    }
    // Covers headers, footers, notes and comments besides the main document. As this sits in the
    // check of the main document, none of them is followed when that document has no tree.
    for (const std::string& name : namen_)
        if (hat_beziehungspruefung(name) && teil(name)) beziehungen_pruefen(*teil(name));
    for (const auto& [verweis, teilname, note] : {std::tuple{"footnoteReference", "word/footnotes.xml", "footnote"},
                                                  std::tuple{"endnoteReference", "word/endnotes.xml", "endnote"}}) {
        const std::vector<xml::Node>& verweise = dok.w(verweis);
        if (verweise.empty()) continue;
        const Teil* noten = teil(teilname);
        if (!noten) {
            // Given once for the missing part, not for each reference into it.
            befund(std::string(verweis) + " ohne " + teilname);
            continue;
        }
        std::set<std::string> vorhanden;
        for (const xml::Node& n : noten->w(note))
            if (auto id = wattr(n, "id")) vorhanden.insert(*id);
        std::set<std::string> ohne;
        // A reference without an id is treated as one with an empty id, so it is reported unless a
        // note has an empty id too.
        for (const xml::Node& v : verweise)
            if (auto id = wattr(v, "id").value_or(""); !vorhanden.count(id)) ohne.insert(id);
        if (!ohne.empty()) befund(std::string(verweis) + " ohne Note: " + liste(sortiert(ohne), 5));
    }
    // Word repeats the paragraphs of a text box in the fallback of its drawing, ids included:
    // only the first rendering counts.
    const auto im_ersatz = [](const xml::Node& n) {
        for (xml::Node a = n.parent(); a; a = a.parent())
            if (a.is(wml::MC, "Fallback")) return true;
        return false;
    };
    // Counted over the main document alone; an id that occurs again in a header or a comment is
    // not noticed here.
    std::map<std::string, int> absatz_ids;
    for (const xml::Node& p : dok.w("p"))
        if (auto id = p.attr("paraId", W14); id && !id->empty() && !im_ersatz(p)) ++absatz_ids[*id];
    std::set<std::string> doppelt;
    for (const auto& [id, n] : absatz_ids)
        if (n > 1) doppelt.insert(id);
    if (!doppelt.empty()) befund("doppelte w14:paraId: " + liste(sortiert(doppelt), 5));
    // Without a styles part stile has no value, and each style named in the document counts as
    // missing.
    std::set<std::string> fehlen;
    for (const char* art : {"pStyle", "rStyle", "tblStyle"})
        for (const xml::Node& e : dok.w(art))
            if (auto v = wattr(e, "val"); v && (!stile || !stile->count(*v))) fehlen.insert(*v);
    if (!fehlen.empty()) befund("verwendete Styles fehlen: " + liste(sortiert(fehlen), 5));
    std::set<std::string> nummern;
    // The number 0 switches numbering off for a paragraph and needs no definition.
    for (const xml::Node& e : dok.w("numId"))
        if (auto v = wattr(e, "val"); v && *v != "0") nummern.insert(*v);
    // A document without real numbering needs no numbering part, so its absence matters only from
    // here on.
    if (nummern.empty()) return;
    const Teil* nummerierung = teil("word/numbering.xml");
    if (!nummerierung) {
        befund("numPr ohne numbering.xml");
        return;
    }
    // The numbers that w:num elements define; a paragraph refers to one of these and not directly
    // to an abstractNum.
    std::set<std::string> definiert;
    for (const xml::Node& n : nummerierung->w("num"))
        if (auto id = wattr(n, "numId")) definiert.insert(*id);
    std::set<std::string> ohne;
    for (const std::string& n : nummern)
        if (!definiert.count(n)) ohne.insert(n);
    if (!ohne.empty()) befund("numId ohne Definition: " + liste(sortiert(ohne), 5));
}

std::vector<std::string> Pruefung::ausfuehren() {
    // The order of these steps is fixed: the first collects the names, the second uses them to
    // refuse an oversized package before its contents are read, and the third provides the trees
    // for all that follows.
    paket_pruefen();
    grenzen_einhalten();
    teile_lesen();
    for (const std::string& name : namen_) {
        // The part already checked during reading gives its stored findings at this place, so it
        // is not checked twice and the output keeps entry order.
        if (vorab_ && vorab_->first == name)
            befunde_.insert(befunde_.end(), vorab_->second.begin(), vorab_->second.end());
        else if (ist_hauptteil(name) && teil(name))
            hauptteil_pruefen(*teil(name));
    }
    inhaltstypen();
    // Stays without a value when there is no readable styles part; the check of the main document
    // then treats all the styles in use as missing.
    std::optional<std::set<std::string>> stile;
    if (teil("word/styles.xml")) stile = formatvorlagen_pruefen();
    if (teil("word/comments.xml")) kommentare_pruefen();
    if (const Teil* dok = teil("word/document.xml")) hauptdokument_pruefen(*dok, stile);
    // Moves the findings out of the member, which is a further reason why an object can run only
    // once.
    return std::move(befunde_);
}

}  // namespace

std::vector<std::string> pruefe(const zip::Archive& paket, std::optional<GeparsterTeil> geparst) {
    // The temporary object ends with this statement, and the archive it refers to belongs to the
    // caller and lives longer.
    return Pruefung(paket, std::move(geparst)).ausfuehren();
}

std::vector<std::string> pruefe(const fs::path& pfad, std::optional<GeparsterTeil> geparst) {
    // Repeated names are allowed when opening, because paket_pruefen is meant to report them as a
    // finding. The temporary archive lives until the end of the whole statement and so outlasts
    // the check.
    return pruefe(zip::Archive::open(pfad, zip::DuplicateNames::Allow), std::move(geparst));
}

// Moves the listed children of each element into the order of its table and answers whether
// anything was moved. Unlisted nodes stay where they are relative to the places. An empty order
// table result leaves the element untouched.
bool in_schemafolge(const xml::Node& wurzel) {
    bool bewegt = false;
    // The elements are collected before the first move, so rearranging children does not disturb
    // the walk. An element moved together with its parent still gets its own turn.
    for (const xml::Node& e : alle_elemente(wurzel)) {
        if (!wml::ist_w_namensraum(e.ns())) continue;
        const Rangfolge* tabelle = tabelle_fuer(e);
        if (!tabelle) continue;
        // The listed children with their places; the common case, already in order, ends here.
        std::vector<std::pair<int, xml::Node>> gelistet;
        bool geordnet = true;
        for (xml::Node k = e.first_child(); k; k = k.next()) {
            if (!k.is_element() || !wml::ist_w_namensraum(k.ns())) continue;
            const auto rang = tabelle->find(k.name());
            if (rang == tabelle->end()) continue;
            // Comparing with the listed child just before is enough: if no neighbouring pair steps
            // back, the whole row is in order.
            if (!gelistet.empty() && rang->second < gelistet.back().first) geordnet = false;
            gelistet.emplace_back(rang->second, k);
        }
        if (geordnet) continue;
        // Each place is held by the child of the order that falls to it; it goes before the first
        // node after the place that is not listed (or to the end), so that whatever the order does
        // not name keeps its place between them.
        std::vector<xml::Node> anker;
        // All the anchors are fixed before the first move. A listed node cannot serve as an
        // anchor, since it may be moved itself, so the search runs on to the first node that stays
        // put.
        for (const auto& [rang, k] : gelistet) {
            xml::Node n = k.next();
            while (n && n.is_element() && wml::ist_w_namensraum(n.ns()) && tabelle->count(n.name())) n = n.next();
            anker.push_back(n);
        }
        std::vector<std::pair<int, xml::Node>> sortiert = gelistet;
        // Stable, so children of equal rank keep their order, for example several header and
        // footer references.
        std::stable_sort(sortiert.begin(), sortiert.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // With the children jc (26), x (not listed) and spacing (21), the anchors are x and the
        // end. Sorted, spacing is put before x and jc at the end, which gives spacing, x, jc.
        // Neighbours that share an anchor are put before it one after the other and so end up in
        // sorted order.
        for (std::size_t i = 0; i < sortiert.size(); ++i) {
            if (anker[i])
                sortiert[i].second.move_before(anker[i]);
            else
                sortiert[i].second.move_into(e);
        }
        bewegt = true;
    }
    return bewegt;
}

}  // namespace quarvel::printing
