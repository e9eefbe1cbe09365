// The package editor of the annotated copy.
#include "quarvel/spreadsheet/kopie_paket.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "quarvel/base/zip_umschreiben.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/spreadsheet/xlsx_reparatur.hpp"

namespace fs = std::filesystem;

namespace quarvel::spreadsheet::kopie {

namespace {

// The children of a worksheet in the schema's order.
constexpr std::string_view BLATTFOLGE[] = {
    "sheetPr",       "dimension",     "sheetViews",        "sheetFormatPr",  "cols",           "sheetData",
    "sheetCalcPr",   "sheetProtection", "protectedRanges", "scenarios",      "autoFilter",     "sortState",
    "dataConsolidate", "customSheetViews", "mergeCells",   "phoneticPr",     "conditionalFormatting",
    "dataValidations", "hyperlinks",   "printOptions",      "pageMargins",    "pageSetup",      "headerFooter",
    "rowBreaks",     "colBreaks",     "customProperties",  "cellWatches",    "ignoredErrors",  "smartTags",
    "drawing",       "legacyDrawing", "legacyDrawingHF",   "drawingHF",      "picture",        "oleObjects",
    "controls",      "webPublishItems", "tableParts",      "extLst"};

// The rank of a name is its index in BLATTFOLGE. A name not listed gets the array's size and so
// ranks behind every listed one.
int rang(std::string_view name) {
    for (std::size_t i = 0; i < std::size(BLATTFOLGE); ++i)
        if (BLATTFOLGE[i] == name) return static_cast<int>(i);
    return static_cast<int>(std::size(BLATTFOLGE));
}

// Both arguments go into the text unescaped, so they must be plain names and URIs without quotes,
// ampersands or angle brackets.
xml::Document leeres_xml(std::string_view wurzel, std::string_view ns) {
    return reading::xml_aus_text("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<" + std::string(wurzel) +
                                 " xmlns=\"" + std::string(ns) + "\"/>");
}

}  // namespace

// The working file lands in the folder of neben. mkstemps replaces the six X in place and creates
// the file, so the name is already taken when the descriptor is closed and a later open by path
// finds it.
Arbeitsdatei::Arbeitsdatei(const fs::path& neben) {
    std::string muster = (neben.parent_path() / "semvora_xlsx_XXXXXX.xlsx").string();
    // The 5 is the length of ".xlsx", the suffix behind the X characters; it must change together
    // with the ending of the pattern.
    const int fd = mkstemps(muster.data(), 5);
    if (fd < 0) throw KopieFehler("Arbeitsdatei nicht anlegbar");
    ::close(fd);
    pfad_ = muster;
}

Arbeitsdatei::~Arbeitsdatei() {
    // The error_code overload keeps a failed deletion from throwing out of the destructor.
    std::error_code ec;
    fs::remove(pfad_, ec);
}

// Accepts plain digits only: a sign, a blank, an empty value or a missing one gives sonst. The
// limit of nine digits keeps stoi in range, since 999999999 still fits a 32-bit int; "0012" gives
// 12.
int zahl(const std::optional<std::string>& wert, int sonst) {
    if (!wert || wert->empty() || wert->size() > 9) return sonst;
    for (char c : *wert)
        if (c < '0' || c > '9') return sonst;
    return std::stoi(*wert);
}

// "xl/workbook.xml" becomes "xl/_rels/workbook.xml.rels"; a part at the package root gets its file
// in the root's "_rels/".
std::string rels_name(const std::string& teil) {
    const std::size_t schnitt = teil.rfind('/');
    if (schnitt == std::string::npos) return "_rels/" + teil + ".rels";
    return teil.substr(0, schnitt + 1) + "_rels/" + teil.substr(schnitt + 1) + ".rels";
}

// One "../" per slash in teil: from "xl/worksheets/sheet1.xml" to "xl/drawings/drawing1.xml" gives
// "../../xl/drawings/drawing1.xml". ziel must be a full package name without a leading slash.
std::string relativ(const std::string& teil, const std::string& ziel) {
    // Up from teil's folder to the package root, then down to ziel.
    std::string auf;
    for (char c : teil)
        if (c == '/') auf += "../";
    return auf + ziel;
}

// Adds a new element even when one of that name exists, and places it before the first child of
// higher rank. The comparison is strict, so a second conditionalFormatting follows those already
// there; with no higher child the element stays last.
xml::Node blatt_element(xml::Node wurzel, std::string_view name) {
    const int mein = rang(name);
    xml::Node vor;
    for (xml::Node k : wurzel.children())
        if (rang(k.name()) > mein) {
            vor = k;
            break;
        }
    xml::Node neu = wurzel.append_element(NS_MAIN, name);
    if (vor) neu.move_before(vor);
    return neu;
}

Paket::Paket(const fs::path& datei) : datei_(datei), archiv_(zip::Archive::open(datei)) { reading::pruefe_paket(archiv_); }

// weg_ is asked first because a removed part can still be an entry of the archive, which itself
// stays unchanged.
bool Paket::hat(const std::string& teil) const {
    if (weg_.contains(teil)) return false;
    return baeume_.contains(teil) || roh_neu_.contains(teil) || archiv_.find(teil) != nullptr;
}

// Parses a part on first use and keeps the tree, which from then on is what speichern writes. The
// raw bytes are dropped only after parsing, so that a part has one current form: tree or raw
// bytes.
xml::Document& Paket::xml(const std::string& teil) {
    if (const auto t = baeume_.find(teil); t != baeume_.end() && !weg_.contains(teil)) return t->second;
    if (!hat(teil)) throw KopieFehler("Paketteil fehlt: " + teil);
    xml::Document doc = reading::xml_aus_text(roh(teil));
    roh_neu_.erase(teil);
    return baeume_.insert_or_assign(teil, std::move(doc)).first->second;
}

// Also revives a removed part, and drops a writer registered for an earlier tree of this name.
void Paket::setzen(const std::string& teil, xml::Document doc) {
    weg_.erase(teil);
    roh_neu_.erase(teil);
    schreiber_.erase(teil);
    baeume_.insert_or_assign(teil, std::move(doc));
}

void Paket::setzen(const std::string& teil, xml::Document doc, Teilschreiber schreiber) {
    // The part must be an entry of the archive, since speichern hands the written file over as a
    // replacement, not as a new entry.
    if (!archiv_.find(teil)) throw KopieFehler("Paketteil fehlt: " + teil);
    setzen(teil, std::move(doc));
    // Registered last, because the setzen call above erases any writer of this part.
    schreiber_.insert_or_assign(teil, std::move(schreiber));
}

void Paket::setzen_roh(const std::string& teil, std::string bytes) {
    weg_.erase(teil);
    baeume_.erase(teil);
    schreiber_.erase(teil);
    roh_neu_.insert_or_assign(teil, std::move(bytes));
}

// Streams the entry as the archive holds it; changes kept in baeume_ or roh_neu_ do not show here.
std::unique_ptr<xml::StreamReader> Paket::strom(const std::string& teil) const {
    auto leser = reading::teil_strom(archiv_, teil);
    if (!leser) throw KopieFehler("Paketteil fehlt: " + teil);
    return leser;
}

std::string Paket::roh(const std::string& teil) const {
    // With a writer the tree is only part of the content, so serialising it here would silently
    // lose the rest.
    if (schreiber_.contains(teil)) throw KopieFehler("Paketteil nur beim Schreiben ganz: " + teil);
    if (const auto t = roh_neu_.find(teil); t != roh_neu_.end()) return t->second;
    if (const auto t = baeume_.find(teil); t != baeume_.end()) return t->second.to_string();
    auto daten = reading::teil_lesen(archiv_, teil);
    if (!daten) throw KopieFehler("Paketteil fehlt: " + teil);
    return std::move(*daten);
}

void Paket::entfernen(const std::string& teil) {
    baeume_.erase(teil);
    roh_neu_.erase(teil);
    schreiber_.erase(teil);
    weg_.insert(teil);
}

// muster must contain "{}", otherwise replace throws. Counting starts at 1 and takes the first
// gap: with "Sheet1.xml" in the archive, "sheet{}.xml" gives "sheet2.xml". Names of removed parts
// are free again. Nothing is reserved, so the caller must set the part before asking for another
// name.
std::string Paket::freier_name(std::string_view muster) const {
    const std::size_t platz = muster.find("{}");
    for (int n = 1;; ++n) {
        std::string name(muster);
        name.replace(platz, 2, std::to_string(n));
        // Names are compared without regard to case, as consumers of packages do.
        bool frei = !hat(name);
        for (const zip::Entry& e : archiv_.entries())
            if (frei && !weg_.contains(e.name) && std::equal(e.name.begin(), e.name.end(), name.begin(), name.end(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                }))
                frei = false;
        if (frei) return name;
    }
}

std::vector<xlsx::Beziehung> Paket::beziehungen(const std::string& teil) {
    std::vector<xlsx::Beziehung> aus;
    const std::string rels = rels_name(teil);
    if (!hat(rels)) return aus;
    for (xml::Node r : xml(rels).root().children(NS_PKG, "Relationship")) {
        xlsx::Beziehung b;
        b.id = r.attr("Id").value_or("");
        const std::string typ = r.attr("Type").value_or("");
        // Keeps what follows the last slash of the type URI. Without a slash rfind gives npos, and
        // npos + 1 wraps to 0, which keeps the whole text.
        b.typ = typ.substr(typ.rfind('/') + 1);
        b.extern_ = r.attr("TargetMode").value_or("") == "External";
        const std::string ziel = r.attr("Target").value_or("");
        // Internal targets are resolved against the place of teil to package names, as hat and xml
        // expect them; external ones stay as written.
        b.ziel = b.extern_ ? ziel : xlsx::aufloesen(teil, ziel);
        aus.push_back(std::move(b));
    }
    return aus;
}

std::string Paket::beziehung_dazu(const std::string& teil, std::string_view typ, const std::string& ziel) {
    const std::string rels = rels_name(teil);
    // A part without relationships gets an empty relationships part first, so that the tree below
    // exists.
    if (!hat(rels)) setzen(rels, leeres_xml("Relationships", NS_PKG));
    xml::Node wurzel = xml(rels).root();
    std::set<std::string> ids;
    for (xml::Node r : wurzel.children(NS_PKG, "Relationship")) ids.insert(r.attr("Id").value_or(""));
    std::string id;
    // The empty id forces the first round; then n rises until the id is unused, so with rIdSv1
    // taken the result is rIdSv2.
    for (int n = 1; id.empty() || ids.contains(id); ++n) id = "rIdSv" + std::to_string(n);
    xml::Node r = wurzel.append_element(NS_PKG, "Relationship");
    r.set_attr("Id", id);
    r.set_attr("Type", std::string(REL_TYP) + std::string(typ));
    r.set_attr("Target", relativ(teil, ziel));
    return id;
}

void Paket::beziehung_weg(const std::string& teil, const std::string& id) {
    const std::string rels = rels_name(teil);
    if (!hat(rels)) return;
    for (xml::Node r : xml(rels).root().children(NS_PKG, "Relationship"))
        if (r.attr("Id") == id) r.remove();
}

// Existing overrides of the part are removed first, so that it ends up with one. PartName carries
// a leading slash that the part names used here lack.
void Paket::inhaltstyp(const std::string& teil, std::string_view typ) {
    xml::Node wurzel = xml("[Content_Types].xml").root();
    for (xml::Node o : wurzel.children(NS_CT, "Override"))
        if (o.attr("PartName") == "/" + teil) o.remove();
    xml::Node o = wurzel.append_element(NS_CT, "Override");
    o.set_attr("PartName", "/" + teil);
    o.set_attr("ContentType", typ);
}

void Paket::standardtyp(std::string_view endung, std::string_view typ) {
    xml::Node wurzel = xml("[Content_Types].xml").root();
    // An extension already declared keeps its type, even when typ differs.
    for (xml::Node d : wurzel.children(NS_CT, "Default"))
        if (d.attr("Extension") == endung) return;
    xml::Node d = wurzel.append_element(NS_CT, "Default");
    d.set_attr("Extension", endung);
    d.set_attr("ContentType", typ);
    // Defaults stand before the overrides.
    if (xml::Node erstes = wurzel.child(NS_CT, "Override")) d.move_before(erstes);
}

// Looks at overrides only: a part typed by its extension's Default gives nullopt.
std::optional<std::string> Paket::inhaltstyp_von(const std::string& teil) {
    for (xml::Node o : xml("[Content_Types].xml").root().children(NS_CT, "Override"))
        if (o.attr("PartName") == "/" + teil) return o.attr("ContentType");
    return std::nullopt;
}

// Gathers all changes by source (trees, raw parts, untouched archive entries, removals) and then
// has the archive rewritten once. The content types are trimmed first, because that edits a tree
// which the loop over baeume_ writes out.
void Paket::speichern(const fs::path& ziel) {
    // Overrides of removed parts go with them.
    if (hat("[Content_Types].xml"))
        for (xml::Node o : xml("[Content_Types].xml").root().children(NS_CT, "Override")) {
            const std::string teil = o.attr("PartName").value_or("");
            if (teil.size() > 1 && !hat(teil.substr(1))) o.remove();
        }
    zip::Aenderungen a;
    const auto eintragen = [&](const std::string& name, std::string bytes) {
        if (archiv_.find(name)) a.ersetzt.emplace(name, std::move(bytes));
        else a.neu.emplace_back(name, std::move(bytes));
    };
    // Raw text parts (from the grid writer) and stored ones keep the blanks at the edges of their
    // texts: they are parsed only when they have a bare text element.
    const auto gesichert = [](const std::string& name, std::string_view bytes) -> std::optional<std::string> {
        // The cheap text search spares parsing: a "<t>" without attributes cannot carry xml:space
        // yet. nullopt means the bytes can stay as they are.
        if (!kanten_betroffen(name) || bytes.find("<t>") == std::string_view::npos) return std::nullopt;
        xml::Document doc = reading::xml_aus_text(bytes);
        if (!kanten_sichern(doc.root())) return std::nullopt;
        return doc.to_string();
    };
    // The change set holds only the paths of these files, so they must live until umschreiben has
    // run; their destructors then delete them, also when something throws.
    std::vector<std::unique_ptr<Arbeitsdatei>> arbeit;
    for (auto& [name, doc] : baeume_) {
        if (kanten_betroffen(name)) kanten_sichern(doc.root());
        const auto s = schreiber_.find(name);
        if (s == schreiber_.end()) {
            eintragen(name, doc.to_string());
            continue;
        }
        arbeit.push_back(std::make_unique<Arbeitsdatei>(ziel));
        std::ofstream aus(arbeit.back()->pfad(), std::ios::binary | std::ios::trunc);
        s->second(doc, aus);
        // Closed before the check, because buffered output may fail only when it is flushed, for
        // instance on a full disk.
        aus.close();
        if (!aus) throw KopieFehler("Paketteil nicht schreibbar: " + name);
        a.ersetzt_aus_datei.emplace(name, arbeit.back()->pfad());
    }
    for (const auto& [name, bytes] : roh_neu_) {
        auto neu = gesichert(name, bytes);
        eintragen(name, neu ? std::move(*neu) : bytes);
    }
    // Parts with a tree or new bytes were handled above; what remains is read from the archive and
    // replaced only if gesichert changed it.
    for (const zip::Entry& e : archiv_.entries())
        if (kanten_betroffen(e.name) && !weg_.contains(e.name) && !baeume_.contains(e.name) && !roh_neu_.contains(e.name))
            if (const auto daten = reading::teil_lesen(archiv_, e.name))
                if (auto neu = gesichert(e.name, *daten)) a.ersetzt.emplace(e.name, std::move(*neu));
    // A part that was added and removed again before saving has no entry in the archive, so there
    // is nothing to remove.
    for (const std::string& name : weg_)
        if (archiv_.find(name)) a.entfernt.insert(name);
    zip::umschreiben(datei_, ziel, a);
}

}  // namespace quarvel::spreadsheet::kopie
