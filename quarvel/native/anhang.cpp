#include "quarvel/native/anhang.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "quarvel/base/wml.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/native/wbaum.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/reports/docx_paket.hpp"
#include "quarvel/reports/markenkopf.hpp"
#include "quarvel/reports/report_appendix.hpp"

namespace quarvel::native {

namespace fs = std::filesystem;
using xml::Node;

namespace {

constexpr std::string_view WP = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";

bool ist_fallback_nachfahre(const Node& n) {
    for (Node a = n.parent(); a && a.is_element(); a = a.parent())
        if (a.is(wml::MC, "Fallback")) return true;
    return false;
}

// Marks that may stand between the body's last paragraph and its final section properties.
bool ist_bereichsmarke(const Node& n) {
    return ist_eins(n, {"bookmarkStart", "bookmarkEnd", "commentRangeStart", "commentRangeEnd", "moveFromRangeStart",
                        "moveFromRangeEnd", "moveToRangeStart", "moveToRangeEnd", "permStart", "permEnd", "proofErr"});
}

// The body's last paragraph (behind it at most range marks) when it may close the document's own
// last section.
Node abschlussabsatz(const Node& sect) {
    Node p = sect.prev_element();
    while (p && ist_bereichsmarke(p)) p = p.prev_element();
    if (!p || !wml::ist(p, "p") || ist_fallback_nachfahre(p)) return {};
    if (wml::kind(wml::kind(p, "pPr"), "sectPr")) return {};
    return p;
}

// A revision of the last paragraph's mark could only join that paragraph to whatever follows
// it, the paragraph that ends the document's section and with it the appendix: accepting a
// deleted mark, rejecting an inserted one. Such a join across the section break takes the break
// along, and LibreOffice aborts on it where the paragraph holds moved text. The mark therefore stands
// in both versions; where the paragraph's text is gone, it stays as the empty paragraph that ends
// the document's section, as after a table.
void marke_festschreiben(const Node& p) {
    const Node mark = wml::kind(wml::kind(p, "pPr"), "rPr");
    if (!mark) return;
    for (const Node& k : mark.children())
        if (ist_eins(k, {"ins", "del", "moveFrom", "moveTo"})) k.remove();
}

Node neues_kind(Node eltern, std::string_view name) { return eltern.append_element(eltern.ns(), name); }

// Whether a paragraph shows nothing: no text, deleted text, tab, break, symbol, note reference,
// field or drawing.
bool zeigt_nichts(const Node& p) {
    return wml::suche(p, [](const Node& n) {
               return ist_eins(n, {"t", "delText", "tab", "br", "cr", "sym", "noBreakHyphen", "softHyphen",
                                   "footnoteReference", "endnoteReference", "fldChar", "fldSimple", "drawing", "pict",
                                   "object"});
           }).empty();
}

// The paragraph that opens the appendix's page before its first table: a line of minimal height.
// An empty paragraph that ends the body's section and stands right before a table is taken by
// LibreOffice as the section's mere carrier and dropped (the body loses its last empty
// paragraph), and rejecting an inserted or moved paragraph that stands before it makes
// LibreOffice abort; with a paragraph between the two, the body keeps its paragraphs. Where the
// section opens with a table, LibreOffice keeps the empty carrier anyway and the line would be
// one paragraph too many (see abschnitt_beginnt_mit_tabelle), unless that section holds note
// references: LibreOffice then sets an empty paragraph of its own before such a table and drops
// the carrier as elsewhere. Notes in earlier sections alone do not make it do so.
Node anhangsauftakt(const Node& root) {
    const xml::Document teil = reading::xml_aus_text(
        "<w:p xmlns:w=\"" + std::string(wml::W) +
        "\"><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"20\" w:lineRule=\"exact\"/><w:rPr>"
        "<w:sz w:val=\"2\"/><w:szCs w:val=\"2\"/></w:rPr></w:pPr></w:p>");
    return xml::keep(teil.root().copy_for(root));
}

// Whether the section that the paragraph abschluss (a child of the body) ends opens with a table:
// its first block after the previous section's break, or after the body's start.
bool abschnitt_beginnt_mit_tabelle(const Node& abschluss) {
    Node erster;
    for (Node n = abschluss; n && n.is_element(); n = n.prev_element()) {
        if (!(n == abschluss) && wml::ist(n, "p") && wml::kind(wml::kind(n, "pPr"), "sectPr")) break;
        if (wml::ist(n, "p") || wml::ist(n, "tbl") || wml::ist(n, "sdt")) erster = n;
    }
    return erster && wml::ist(erster, "tbl");
}

// Whether the section that the paragraph abschluss (a child of the body) ends holds a footnote or
// endnote reference.
bool abschnitt_haelt_notenverweis(const Node& abschluss) {
    for (Node n = abschluss; n && n.is_element(); n = n.prev_element()) {
        if (!(n == abschluss) && wml::ist(n, "p") && wml::kind(wml::kind(n, "pPr"), "sectPr")) break;
        if (!wml::suche(n, [](const Node& k) { return ist_eins(k, {"footnoteReference", "endnoteReference"}); })
                 .empty())
            return true;
    }
    return false;
}

}  // namespace

int erste_zeichnungs_id(const xml::Node& root) {
    long hoechste = 0;
    const std::vector<Node> zeichnungen =
        wml::suche(root, [](const Node& n) { return n.name() == "docPr" || n.name() == "cNvPr"; });
    for (const Node& z : zeichnungen) {
        const std::string id = z.attr("id").value_or("");
        long wert = 0;
        const auto [ende, fehler] = std::from_chars(id.data(), id.data() + id.size(), wert);
        if (fehler == std::errc() && ende == id.data() + id.size()) hoechste = std::max(hoechste, wert);
    }
    return static_cast<int>(hoechste + 1);
}

void append_appendix(const xml::Node& root, const engine::CompareResult& result, const fs::path& workdir,
                     const Anhangsangaben& angaben) {
    Node body = wml::kind(root, "body");
    if (!body) throw Error("Das Dokument hat keinen Textkoerper.");
    Node sect = body.last_child();
    while (sect && !sect.is_element()) sect = sect.prev();
    if (sect && !wml::ist(sect, "sectPr")) sect = Node();
    const reports::Markenbilder bilder = reports::markenbilder();
    // A brand image the program's assets lack is left out with its drawing, as in every other
    // Word output, rather than the whole appendix.
    const std::string logo_rid =
        bilder.logo ? reports::ensure_logo_in_package(workdir, bilder) : std::string(reports::NATIVE_LOGO_RID);
    const int pic_id = erste_zeichnungs_id(root);
    std::string fragment = reports::appendix_xml(result, angaben.file_old, angaben.file_new, angaben.author,
                                                 angaben.lang, logo_rid, angaben.detail, angaben.options, pic_id,
                                                 angaben.nachverfolgt, angaben.herkunft);
    std::string huelle = "<w:wrapper xmlns:w=\"" + std::string(wml::W) + "\" xmlns:r=\"" + std::string(wml::R) +
                         "\" xmlns:wp=\"" + std::string(WP) + "\">" + fragment + "</w:wrapper>";
    const xml::Document teil = reading::xml_aus_text(huelle);
    if (!bilder.logo) reports::bildlaeufe_entfernen(teil.root(), logo_rid);
    if (!bilder.logo || !bilder.mark) reports::bildlaeufe_entfernen(teil.root(), reports::MARK_RID);
    std::vector<Node> elemente = teil.root().children();

    bool leerer_abschluss = false;
    if (sect) {
        const Node kopie = xml::keep(sect.copy_for(root));
        Node abschluss;
        try {
            abschluss = abschlussabsatz(sect);
            if (abschluss) {
                marke_festschreiben(abschluss);
                Node ppr = wml::kind(abschluss, "pPr");
                if (!ppr) {
                    ppr = neues_kind(abschluss, "pPr");
                    if (const Node erstes = abschluss.first_child(); erstes != ppr) ppr.move_before(erstes);
                }
                if (const Node aenderung = wml::kind(ppr, "pPrChange"))
                    kopie.move_before(aenderung);
                else
                    kopie.move_into(ppr);
            }
        } catch (const std::exception&) {
            stille_ausnahme("native_docx._append_appendix:letzter_absatz");
            abschluss = Node();
        }
        if (!abschluss || !abschluss.contains(kopie)) {
            Node p = neues_kind(body, "p");
            p.move_before(sect);
            const Node ppr = neues_kind(p, "pPr");
            kopie.move_into(ppr);
            abschluss = p;
        }
        // An empty paragraph that is its section's only one (a section break ends the paragraph
        // before it) LibreOffice keeps as it is; a line before the appendix would be one more.
        Node davor = abschluss.prev_element();
        while (davor && ist_bereichsmarke(davor)) davor = davor.prev_element();
        leerer_abschluss = zeigt_nichts(abschluss) &&
                           !(davor && wml::ist(davor, "p") && wml::kind(wml::kind(davor, "pPr"), "sectPr")) &&
                           (!abschnitt_beginnt_mit_tabelle(abschluss) || abschnitt_haelt_notenverweis(abschluss));
        for (const Node& c : wml::kinder(sect, "cols")) c.remove();
        Node anker;
        for (std::string_view name : {"pgMar", "paperSrc", "pgBorders", "lnNumType", "pgNumType"})
            if (const Node k = wml::kind(sect, name)) anker = k;
        Node spalten = neues_kind(sect, "cols");
        if (anker) spalten.move_after(anker);
        spalten.set_attr("num", "1", sect.ns());
        spalten.set_attr("space", "708", sect.ns());
        for (const Node& t : wml::kinder(sect, "type")) t.remove();
        Node typ = neues_kind(sect, "type");
        typ.set_attr("val", "nextPage", sect.ns());
        if (const Node format = wml::kind(sect, "pgSz"))
            typ.move_before(format);
        else
            typ.move_before(sect.first_child());
        // A reference that cannot be made whole (its id in the relationships namespace, its place
        // in front) is taken out again: none stays behind without its id or out of order.
        std::vector<Node> verweise;
        try {
            const std::string kopf = reports::ensure_empty_header_in_package(workdir);
            for (const Node& k : wml::kinder(sect, "headerReference")) k.remove();
            for (const Node& k : wml::kinder(sect, "titlePg")) k.remove();
            const Node erstes = sect.first_child();
            for (std::string_view art : {"default", "first", "even"}) {
                Node verweis = neues_kind(sect, "headerReference");
                verweise.push_back(verweis);
                verweis.set_attr("type", art, sect.ns());
                verweis.set_attr("id", kopf, wml::R);
                verweis.move_before(erstes);
            }
        } catch (const std::exception&) {
            for (const Node& verweis : verweise) verweis.remove();
            stille_ausnahme("native_docx._append_appendix:4939");
        }
        if (!elemente.empty()) {
            const Node erstes = elemente.front();
            if (wml::ist(erstes, "p") && wml::kind(wml::kind(erstes, "pPr"), "pageBreakBefore") &&
                wml::alle(erstes, "t").empty() && wml::alle(erstes, "drawing").empty())
                elemente.erase(elemente.begin());
        }
    }
    if (leerer_abschluss && !elemente.empty() && wml::ist(elemente.front(), "tbl")) {
        const Node auftakt = anhangsauftakt(root);
        auftakt.move_before(sect);
    }
    for (const Node& e : elemente) {
        const Node kopie = xml::keep(e.copy_for(root));
        if (sect)
            kopie.move_before(sect);
        else
            kopie.move_into(body);
    }
}

}  // namespace quarvel::native
