/*
 * Undoes tracked changes in WordprocessingML trees and writes a copy of a DOCX package with the
 * treated parts rewritten. The package path checks the source, streams other entries into a new
 * archive, and sends each document, header, footer or note part through parsing, in-place
 * rejection and serialization. Rejection is a chain of passes over one tree whose order matters:
 * rows and cells first, then run content, paragraph marks, property records and finally comment
 * marks. A separate entry point takes back just paragraph and run property records with the same
 * restoring helper.
 */
#include "quarvel/reading/revisions.hpp"

#include <libxml/tree.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quarvel/base/wml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/reading/paketsicherheit.hpp"

namespace quarvel::reading {

namespace fs = std::filesystem;
using xml::Node;

namespace {

// Directly inside rPr, an ins, del, moveFrom or moveTo marks a paragraph's end and wraps no
// content, so the content walks leave it for the paragraph pass.
bool in_rpr(const Node& n) { return wml::ist(n.parent(), "rPr"); }

// Reversing a document-order list puts nested elements ahead of those that hold them, so a row or
// cell can be removed after its descendants were visited.
std::vector<Node> alle_von_innen(const Node& root, std::string_view local) {
    std::vector<Node> out = wml::alle(root, local);
    std::reverse(out.begin(), out.end());
    return out;
}

// Takes surplus columns off the end of the grid. With four gridCol and rows of 3 and 2 cells,
// meiste is 3 and one gridCol goes.
void tabellenraster_kuerzen(const std::vector<Node>& tabellen) {
    for (const Node& tbl : tabellen) {
        const Node raster = wml::kind(tbl, "tblGrid");
        if (!raster) continue;
        std::size_t meiste = 0;
        for (const Node& tr : wml::kinder(tbl, "tr")) meiste = std::max(meiste, wml::kinder(tr, "tc").size());
        std::vector<Node> spalten = wml::kinder(raster, "gridCol");
        // The meiste > 0 test leaves the grid alone when the table has no direct cells to measure
        // by.
        while (meiste > 0 && spalten.size() > meiste) {
            spalten.back().remove();
            spalten.pop_back();
        }
    }
}

// Replaces the carrier's property elements by the earlier ones recorded in its change element.
// Elements a change record never holds (the mark's run properties and section properties of a
// paragraph, the header and footer references of a section) stay, in schema order, unless the
// record holds its own.
void eigenschaften_zurueck(Node aenderung, std::string_view alt_name, std::string_view traeger_name) {
    const Node traeger = aenderung.parent();
    const Node alt = wml::kind(aenderung, alt_name);
    // Elements the earlier properties never record stay where the schema wants them.
    std::vector<std::string_view> vorn;
    std::vector<std::string_view> hinten;
    if (traeger_name == "pPr") hinten = {"rPr", "sectPr"};
    if (traeger_name == "sectPr") vorn = {"headerReference", "footerReference"};
    std::vector<xml::Detached> behalten_vorn;
    std::vector<xml::Detached> behalten_hinten;
    std::vector<xml::Detached> neu;
    // The earlier properties are detached first; removing the record with them still inside would
    // take them along.
    if (alt)
        for (Node c : alt.children()) neu.push_back(c.detach());
    aenderung.remove();
    const auto im_alten = [&](std::string_view name) {
        return std::any_of(neu.begin(), neu.end(), [&](const xml::Detached& d) { return wml::ist(d.node(), name); });
    };
    // This loop empties the carrier. A pPr holding jc and rPr whose record holds spacing ends as
    // spacing, rPr; if the record had its own rPr, the current one would go as well.
    for (Node c : Node(traeger).children()) {
        const std::string_view name = c.name();
        const bool eigen = wml::ist_w_namensraum(c.ns()) && !im_alten(name);
        if (eigen && std::find(vorn.begin(), vorn.end(), name) != vorn.end())
            behalten_vorn.push_back(c.detach());
        else if (eigen && std::find(hinten.begin(), hinten.end(), name) != hinten.end())
            behalten_hinten.push_back(c.detach());
        else
            c.remove();
    }
    Node t = traeger;
    for (auto& d : behalten_vorn) t.append(std::move(d));
    for (auto& d : neu) t.append(std::move(d));
    for (auto& d : behalten_hinten) t.append(std::move(d));
}

// Groups the marks by comment id and judges each id as a whole. A start without its end takes the
// reference along; a reference with no range at all stays, since 0 starts equal 0 ends and there
// is no start that lacks it.
void kommentarmarken_bereinigen(const Node& root) {
    struct Marken {
        std::vector<Node> anfaenge, enden, verweise;
    };
    std::map<std::string, Marken> je_id;
    for (const Node& n : wml::suche(root, [](const Node& c) {
             return wml::ist(c, "commentRangeStart") || wml::ist(c, "commentRangeEnd") ||
                    wml::ist(c, "commentReference");
         })) {
        Marken& m = je_id[wml::attr(n, "id").value_or("")];
        if (n.name() == "commentRangeStart")
            m.anfaenge.push_back(n);
        else if (n.name() == "commentRangeEnd")
            m.enden.push_back(n);
        else
            m.verweise.push_back(n);
    }
    for (auto& [id, m] : je_id) {
        const bool ungleich = m.anfaenge.size() != m.enden.size();
        const bool ohne_verweis = !m.anfaenge.empty() && m.verweise.empty();
        if (!ungleich && !ohne_verweis) continue;
        for (Node n : m.anfaenge) n.remove();
        for (Node n : m.enden) n.remove();
        for (Node n : m.verweise) {
            Node lauf = n.parent();
            if (wml::ist(lauf, "r"))
                lauf.remove();
            else
                n.remove();
        }
    }
}

// zip_discard frees the handle without writing pending changes, so leaving by exception never
// commits a half-built copy.
struct ZipZu {
    void operator()(zip_t* z) const { zip_discard(z); }
};

// On failure zip_open returns a code and no archive to ask, so the text comes from a temporary
// zip_error_t and is copied before zip_error_fini.
zip_t* zip_oeffnen(const fs::path& pfad, int flags) {
    int fehler = 0;
    zip_t* z = zip_open(pfad.c_str(), flags, &fehler);
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, fehler);
        const std::string text = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw zip::ZipError("cannot open package " + pfad.filename().string() + ": " + text);
    }
    return z;
}

[[noreturn]] void zip_fehler(zip_t* z, const std::string& was) {
    throw zip::ZipError(was + ": " + zip_strerror(z));
}

// The copy holds every entry of the source, so the source must keep the limits of unpacking.
// The parts treated are read into memory one by one; every other entry goes from the source
// into the copy as a stream.
void paket_kopieren(const fs::path& src, const fs::path& ziel) {
    const zip::Archive quelle = zip::Archive::open(src);
    pruefe_paket(quelle);
    // A second handle on the same file, for metadata and streaming. Entry indexes from quelle are
    // used in it, so the file must not change in between.
    std::unique_ptr<zip_t, ZipZu> meta(zip_oeffnen(src, ZIP_RDONLY));
    std::unique_ptr<zip_t, ZipZu> neu(zip_oeffnen(ziel, ZIP_CREATE | ZIP_EXCL));
    // libzip keeps pointers into these strings and reads them during zip_close. A deque does not
    // move its elements on push_back, whereas a growing vector could break the earlier pointers.
    std::deque<std::string> inhalte;  // the rewritten parts, alive until the copy is written
    for (const zip::Entry& e : quelle.entries()) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(meta.get(), e.index, 0, &st) != 0) zip_fehler(meta.get(), "cannot read entry " + e.name);
        zip_uint8_t system = ZIP_OPSYS_DEFAULT;
        zip_uint32_t attribute = 0;
        zip_file_get_external_attributes(meta.get(), e.index, 0, &system, &attribute);
        zip_int64_t index = -1;
        if (e.is_directory()) {
            index = zip_dir_add(neu.get(), e.name.c_str(), ZIP_FL_ENC_UTF_8);
            if (index < 0) zip_fehler(neu.get(), "cannot write entry " + e.name);
        } else {
            zip_source_t* quelle_neu = nullptr;
            if (ist_revisionsteil(e.name)) {
                const xml::Document dok = xml_aus_text(*teil_lesen(quelle, e.name));
                verwerfe_in_teil(dok.root());
                dok.raw()->standalone = 1;  // written as Word writes its parts
                inhalte.push_back(dok.to_string());
                const std::string& daten = inhalte.back();
                quelle_neu = zip_source_buffer(neu.get(), daten.data(), daten.size(), 0);
            } else {
                // This source reads from meta when zip_close writes the copy, so meta has to stay
                // open until then; 0 and -1 select the entry from start to end.
                quelle_neu = zip_source_zip(neu.get(), meta.get(), e.index, 0, 0, -1);
            }
            if (!quelle_neu) zip_fehler(neu.get(), "cannot write entry " + e.name);
            index = zip_file_add(neu.get(), e.name.c_str(), quelle_neu, ZIP_FL_ENC_UTF_8);
            // The archive owns the source after a successful add; on failure it is still ours to
            // free.
            if (index < 0) {
                zip_source_free(quelle_neu);
                zip_fehler(neu.get(), "cannot write entry " + e.name);
            }
            const zip_int32_t methode = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE
                                            ? ZIP_CM_STORE
                                            : ZIP_CM_DEFLATE;
            zip_set_file_compression(neu.get(), static_cast<zip_uint64_t>(index), methode, zip::DEFLATE_STUFE);
        }
        if (st.valid & ZIP_STAT_MTIME) zip_file_set_mtime(neu.get(), static_cast<zip_uint64_t>(index), st.mtime, 0);
        zip_file_set_external_attributes(neu.get(), static_cast<zip_uint64_t>(index), 0, system, attribute);
    }
    // zip_close frees the handle on success, so the unique_ptr must give it up first. After a
    // failure the handle is still valid: its message is read, then it is discarded.
    zip_t* fertig = neu.release();
    if (zip_close(fertig) != 0) {
        const std::string text = zip_strerror(fertig);
        zip_discard(fertig);
        throw zip::ZipError("cannot write package: " + text);
    }
}

fs::path neuer_ordner() {
    try {
        return arbeitsordner("semvora_reject_");
    } catch (const std::exception&) {
        // Fallback when arbeitsordner throws. mkdtemp writes the chosen name over the X
        // characters, so it needs a writable buffer.
        std::string vorlage = (fs::temp_directory_path() / "semvora_reject_XXXXXX").string();
        if (::mkdtemp(vorlage.data()) == nullptr)
            throw std::filesystem::filesystem_error("cannot create a work folder", std::error_code(errno, std::generic_category()));
        return vorlage;
    }
}

}  // namespace

bool ist_revisionsteil(std::string_view eintrag) {
    if (eintrag.substr(0, 5) != "word/" || eintrag.size() < 9 || eintrag.substr(eintrag.size() - 4) != ".xml")
        return false;
    // Just the last path segment counts, cut at its first dot and stripped of trailing digits:
    // "word/header12.xml" gives "header12", then "header"; "word/comments.xml" is refused.
    std::string_view datei = eintrag.substr(eintrag.rfind('/') + 1);
    datei = datei.substr(0, datei.find('.'));
    while (!datei.empty() && datei.back() >= '0' && datei.back() <= '9') datei.remove_suffix(1);
    return datei == "document" || datei == "header" || datei == "footer" || datei == "footnotes" ||
           datei == "endnotes";
}

void verwerfe_in_teil(const Node& root) {
    if (!wml::alle(root, "cellMerge").empty()) throw UnsupportedRevision("cellMerge");

    // Rows have to come before the ins and del walks. Those spare marks under rPr but not under
    // trPr, so an inserted row would lose its mark and stay.
    for (Node tr : alle_von_innen(root, "tr")) {
        const Node trpr = wml::kind(tr, "trPr");
        if (!trpr) continue;
        if (wml::kind(trpr, "ins")) {
            tr.remove();
            continue;
        }
        for (Node m : wml::kinder(trpr, "del")) m.remove();
    }

    std::vector<Node> tabellen;
    for (Node tc : alle_von_innen(root, "tc")) {
        const Node tcpr = wml::kind(tc, "tcPr");
        if (!tcpr) continue;
        if (wml::kind(tcpr, "cellIns")) {
            // The table is looked up while the cell still has a parent; after the removal the way
            // upward is gone.
            const Node tbl = tc.parent().parent();
            tc.remove();
            if (wml::ist(tbl, "tbl") && std::find(tabellen.begin(), tabellen.end(), tbl) == tabellen.end())
                tabellen.push_back(tbl);
            continue;
        }
        for (Node m : wml::kinder(tcpr, "cellDel")) m.remove();
    }
    tabellenraster_kuerzen(tabellen);

    // Insertions and moves here go with their content, deletions and moves away keep theirs as
    // ordinary text; each kind in one walk, innermost first, so that what a wrapper holds has been
    // treated before the wrapper itself. Marks in run properties are the paragraph marks' (below).
    for (Node n : wml::von_innen(root, [](const Node& c) { return wml::ist_einer(c, {"ins", "moveTo"}); }))
        if (!in_rpr(n)) n.remove();

    for (Node n : wml::von_innen(root, [](const Node& c) { return wml::ist_einer(c, {"del", "moveFrom"}); })) {
        if (in_rpr(n)) continue;
        for (Node t : wml::alle(n, "delText")) wml::umbenennen(t, "t");
        for (Node t : wml::alle(n, "delInstrText")) wml::umbenennen(t, "instrText");
        wml::aufloesen(n);
    }

    // Removing empty containers is mere tidying: an exception here goes to stille_ausnahme and the
    // rejection carries on.
    try {
        wml::leere_behaelter_entfernen(root);
    } catch (const std::exception&) {
        stille_ausnahme("revisions.reject:leere_behaelter");
    }

    // Move ranges go, and so do the records of grid and numbering changes (nothing below reads them).
    for (Node n : wml::suche(root, [](const Node& c) {
             return wml::ist(c, "moveFromRangeStart") || wml::ist(c, "moveFromRangeEnd") ||
                    wml::ist(c, "moveToRangeStart") || wml::ist(c, "moveToRangeEnd") || wml::ist(c, "tblGridChange") ||
                    wml::ist(c, "numberingChange");
         }))
        n.remove();

    // Going backwards folds a chain of inserted marks up from its end. With paragraphs x, y, z and
    // inserted marks on x and y, y joins z first to give yz, then x joins to give xyz.
    for (Node p : alle_von_innen(root, "p")) {
        const Node rpr = wml::kind(wml::kind(p, "pPr"), "rPr");
        if (!rpr) continue;
        for (const char* name : {"del", "moveFrom"})
            for (Node m : wml::kinder(rpr, name)) m.remove();
        std::vector<Node> eingefuegt = wml::kinder(rpr, "ins");
        for (Node m : wml::kinder(rpr, "moveTo")) eingefuegt.push_back(m);
        if (eingefuegt.empty()) continue;
        for (Node m : eingefuegt) m.remove();
        const Node naechster = p.next_element();
        // When no paragraph follows directly, for example at the end of a cell or before a table,
        // there is nothing to join; the paragraph stays and has merely lost its mark.
        if (!wml::ist(naechster, "p")) continue;
        std::vector<Node> inhalt;
        // The children are collected before they are moved, since moving a node changes the next()
        // link this loop follows.
        for (Node c = p.first_child(); c; c = c.next())
            if (!wml::ist(c, "pPr")) inhalt.push_back(c);
        wml::vorne_einfuegen(naechster, inhalt, "pPr");
        wml::entfernen_mit_einzug(p);
    }

    // Property changes of every kind in one walk, innermost first. A record among properties that
    // an outer record replaced went with them and is passed over.
    static constexpr std::array<std::array<std::string_view, 3>, 6> AENDERUNGEN = {{
        {"rPrChange", "rPr", "rPr"},
        {"pPrChange", "pPr", "pPr"},
        {"tblPrChange", "tblPr", "tblPr"},
        {"trPrChange", "trPr", "trPr"},
        {"tcPrChange", "tcPr", "tcPr"},
        {"sectPrChange", "sectPr", "sectPr"},
    }};
    const auto art = [](const Node& n) {
        return std::find_if(AENDERUNGEN.begin(), AENDERUNGEN.end(), [&](const auto& a) { return wml::ist(n, a[0]); });
    };
    for (Node n : wml::von_innen(root, [&](const Node& c) { return art(c) != AENDERUNGEN.end(); })) {
        if (!root.contains(n)) continue;
        // The walk picked n by the same test, so art(n) is not end() and may be dereferenced.
        const auto& [aenderung, alt, traeger] = *art(n);
        if (wml::ist(n.parent(), traeger)) eigenschaften_zurueck(n, alt, traeger);
    }

    // Has to run last: the removals above are what can separate a range start from its end or its
    // reference.
    kommentarmarken_bereinigen(root);
}

fs::path reject_revisions_docx(const fs::path& src) {
    const fs::path ordner = neuer_ordner();
    try {
        const fs::path ziel = ordner / (src.stem().string() + "_urspruenglich.docx");
        paket_kopieren(src, ziel);
        return ziel;
    } catch (...) {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing and replacing the error
        // that is being passed on.
        fs::remove_all(ordner, ec);
        throw;
    }
}

int formatrevisionen_zuruecknehmen(const Node& root) {
    int anzahl = 0;
    for (Node aenderung : wml::alle(root, "pPrChange"))
        if (wml::ist(aenderung.parent(), "pPr")) {
            eigenschaften_zurueck(aenderung, "pPr", "pPr");
            ++anzahl;
        }
    // Searched after the paragraph loop has finished, so the list leaves out run records that went
    // with replaced properties. Two paragraph and three run records taken back return 5.
    for (Node aenderung : wml::alle(root, "rPrChange"))
        if (wml::ist(aenderung.parent(), "rPr")) {
            eigenschaften_zurueck(aenderung, "rPr", "rPr");
            ++anzahl;
        }
    return anzahl;
}

}  // namespace quarvel::reading
