/*
 * Builds the brand header as WordprocessingML fragments and prepares an unpacked package folder to
 * hold what they refer to. The fragment functions only return text. The two ensure functions
 * change the folder: they put the file in place, register its content type, add the relationship
 * and return the id that the main part has to use. Entries already present are not added again, so
 * a second call on the same folder makes no duplicates.
 */
#include "quarvel/reports/markenkopf.hpp"

#include <algorithm>
#include <array>
#include <fstream>

#include "quarvel/base/text.hpp"
#include "quarvel/base/xml.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/reports/docx_paket.hpp"
#include "quarvel/reports/ooxml_namen.hpp"
#include "quarvel/reports/word_lauf.hpp"

namespace quarvel::reports {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view CT_NS = ooxml::CONTENT_TYPES;
constexpr std::string_view PR_NS = ooxml::PACKAGE_RELS;
constexpr std::string_view REL_NS = ooxml::R;

// Logo at full size and in the header (62 % width), mark; EMU.
constexpr long LOGO_CX = 1512000;
// At 360000 EMU per centimetre the full logo is 4.2 cm wide and about 2 cm high.
constexpr long LOGO_CY = 723700;
constexpr long KOPF_LOGO_CX = 937440;
// The product comes first because 773 / 1615 alone would be 0 in whole numbers: 937440 * 773 /
// 1615 = 448694.
constexpr long KOPF_LOGO_CY = KOPF_LOGO_CX * 773 / 1615;
constexpr long MARK_CY = 320040;
// Here the height is given (320040 EMU, 0.35 inch) and the width follows from it: 320040 * 980 /
// 1024 = 306288.
constexpr long MARK_CX = MARK_CY * 980 / 1024;

// One run with an inline picture. The fragment declares only the prefixes a and pic, so the part
// it goes into must declare w, wp and r. Word finds the image through rid; datei is just the name
// written into the picture's properties.
std::string bild(long cx, long cy, int id, std::string_view name, std::string_view beschreibung,
                 std::string_view datei, std::string_view rid) {
    // Used for the frame (wp:extent) and for the picture (a:ext), so the two sizes can't drift
    // apart.
    const std::string ausdehnung = "cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"";
    const std::string nummer = std::to_string(id);
    return "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent " + ausdehnung +
           "/><wp:docPr id=\"" + nummer + "\" name=\"" + xml_escape(name) + "\" descr=\"" + xml_escape(beschreibung) +
           "\"/><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData "
           "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
           "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"" +
           nummer + "\" name=\"" + xml_escape(datei) + "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" +
           xml_escape(rid) +
           "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext " +
           ausdehnung +
           "/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></"
           "a:graphic></wp:inline></w:drawing></w:r>";
}

std::string lesen(const fs::path& pfad) {
    std::ifstream in(pfad, std::ios::binary);
    if (!in) throw PaketFehler("Ein Bestandteil des Pakets kann nicht gelesen werden.");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void schreiben(const fs::path& pfad, const std::string& daten) {
    std::ofstream out(pfad, std::ios::binary | std::ios::trunc);
    out << daten;
    // Closing flushes the buffer, so the check after it also catches a write that fails only then,
    // such as on a full disk.
    out.close();
    if (!out) throw PaketFehler("Ein Bestandteil des Pakets kann nicht geschrieben werden.");
}

// Extensions and part names in a package are compared without regard to case, so an existing "JPG"
// covers "jpg".
bool gleich_ohne_fall(std::string_view a, std::string_view b) {
    return text::casefold(text::from_utf8(a)) == text::casefold(text::from_utf8(b));
}

// Adds Default (attribut "Extension") or Override (attribut "PartName") entries to the content
// types unless an entry of that value exists in any letter case; writes only on a change.
void inhaltstypen_ergaenzen(const fs::path& workdir, std::string_view element, std::string_view attribut,
                            const std::vector<std::pair<std::string, std::string>>& eintraege) {
    const fs::path pfad = workdir / "[Content_Types].xml";
    xml::Document doc = xml::parse(lesen(pfad));
    bool geaendert = false;
    for (const auto& [wert, typ] : eintraege) {
        // Fetched anew for each entry, so one added in an earlier round counts and a value listed
        // twice is added once.
        const auto vorhanden = doc.root().children(CT_NS, element);
        const bool da = std::any_of(vorhanden.begin(), vorhanden.end(), [&, &w = wert](const xml::Node& n) {
            const auto a = n.attr(attribut);
            return a && gleich_ohne_fall(*a, w);
        });
        if (da) continue;
        xml::Node neu = doc.root().append_element(CT_NS, element);
        neu.set_attr(attribut, wert);
        neu.set_attr("ContentType", typ);
        geaendert = true;
    }
    // Without a change the file keeps its exact bytes.
    if (geaendert) schreiben(pfad, doc.to_string());
}

// Adds relationships (id, type, target) to the document relationships unless the first id is
// already there; writes only on a change.
void beziehungen_ergaenzen(const fs::path& workdir, const std::vector<std::array<std::string, 3>>& neue) {
    const fs::path pfad = workdir / "word" / "_rels" / "document.xml.rels";
    xml::Document doc = xml::parse(lesen(pfad));
    // neue must not be empty, as its first id decides for the whole list.
    for (const xml::Node& n : doc.root().children(PR_NS, "Relationship"))
        if (n.attr("Id") == std::optional<std::string>(neue.front()[0])) return;
    for (const auto& [id, typ, ziel] : neue) {
        xml::Node r = doc.root().append_element(PR_NS, "Relationship");
        r.set_attr("Id", id);
        r.set_attr("Type", typ);
        r.set_attr("Target", ziel);
    }
    schreiben(pfad, doc.to_string());
}

}  // namespace

// Three runs because each part has its own colour. The sign is set at six tenths of size but never
// below 16: size 40 gives 24, while size 20 would give 12 and gets 16.
std::string wordmark_runs(int size) {
    RunProps sem{.font = "Nunito", .bold = true, .color = "0080FF", .size = size};
    RunProps vora = sem;
    vora.color = "FF8033";
    RunProps zeichen = sem;
    zeichen.color = "10233D";
    zeichen.size = std::max(16, size * 6 / 10);
    zeichen.superscript = true;
    return run(std::string_view("Sem"), sem) + run(std::string_view("vora"), vora) +
           run(std::string_view("\u00ae"), zeichen);
}

// A borderless table of two cells, mark and wordmark on the left, logo on the right. Widths of
// type pct are fiftieths of a percent: 5000 is the full width, and 2833 + 2167 = 5000 repeats the
// grid's ratio of 5100 to 3900. The drawings take the ids pic_id and pic_id + 1, so the caller
// must keep both free.
std::string brand_paragraph(std::string_view logo_rid, int pic_id) {
    std::string x = "<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/>" + tabellenrahmen("none", 0, "auto") +
                    "</w:tblPr><w:tblGrid><w:gridCol w:w=\"5100\"/><w:gridCol w:w=\"3900\"/></w:tblGrid><w:tr>";
    x += "<w:tc><w:tcPr><w:tcW w:w=\"2833\" w:type=\"pct\"/><w:vAlign w:val=\"center\"/></w:tcPr><w:p><w:pPr><w:spacing "
         "w:after=\"0\"/></w:pPr>";
    // The mark has a run of its own, so ohne_bildlaeufe can take it out and leave the wordmark
    // text standing.
    x += bild(MARK_CX, MARK_CY, pic_id + 1, "Semvora", "Semvora", "semvora-mark.png", MARK_RID);
    x += run(std::string_view("  "), RunProps{.size = 40});
    x += wordmark_runs(40);
    x += "</w:p></w:tc>";
    x += "<w:tc><w:tcPr><w:tcW w:w=\"2167\" w:type=\"pct\"/><w:vAlign w:val=\"center\"/></w:tcPr><w:p><w:pPr><w:spacing "
         "w:after=\"0\"/><w:jc w:val=\"right\"/></w:pPr>";
    x += run(std::string_view("powered by "), RunProps{.font = "Nunito", .color = "808080", .size = 16});
    x += bild(KOPF_LOGO_CX, KOPF_LOGO_CY, pic_id, "orsavik Logo", COMPANY, "orsavik-logo.jpg", logo_rid);
    // The paragraph after the table keeps it apart from what follows; Word would join a table
    // placed directly behind it.
    x += "</w:p></w:tc></w:tr></w:tbl><w:p><w:pPr><w:spacing w:after=\"120\"/></w:pPr></w:p>";
    return x;
}

// The picture id is fixed at 1, so other drawings in the same document need a different one.
std::string logo_paragraph(std::string_view logo_rid) {
    return "<w:p><w:pPr><w:spacing w:after=\"120\"/></w:pPr>" +
           bild(LOGO_CX, LOGO_CY, 1, "orsavik Logo", COMPANY, "orsavik-logo.jpg", logo_rid) + "</w:p>";
}

std::string ensure_logo_in_package(const fs::path& workdir, const Markenbilder& bilder) {
    // The logo is required, the mark optional. The check comes before the first change to the
    // folder.
    if (!bilder.logo) throw PaketFehler("Das Logo des Herstellers fehlt in den Programmdateien.");
    const fs::path medien = workdir / "word" / "media";
    fs::create_directories(medien);
    fs::copy_file(*bilder.logo, medien / "orsavik-logo.jpg", fs::copy_options::overwrite_existing);
    const bool mit_mark = bilder.mark.has_value();
    // Without the mark no MARK_RID relationship is added below, so the main part must then hold no
    // run that refers to it.
    if (mit_mark) fs::copy_file(*bilder.mark, medien / "semvora-mark.png", fs::copy_options::overwrite_existing);
    inhaltstypen_ergaenzen(workdir, "Default", "Extension", {{"jpg", "image/jpeg"}, {"png", "image/png"}});
    const std::string bildtyp = std::string(REL_NS) + "/image";
    std::vector<std::array<std::string, 3>> neue = {{std::string(NATIVE_LOGO_RID), bildtyp, "media/orsavik-logo.jpg"}};
    if (mit_mark) neue.push_back({std::string(MARK_RID), bildtyp, "media/semvora-mark.png"});
    // Comes last so that the new relationships point to files that are already in place and typed.
    beziehungen_ergaenzen(workdir, neue);
    return std::string(NATIVE_LOGO_RID);
}

std::string ensure_empty_header_in_package(const fs::path& workdir) {
    const fs::path kopf = workdir / "word" / "header_sv_leer.xml";
    // An existing header part is kept as it is. The new one holds a single empty paragraph, since
    // a header needs at least one block element.
    if (!fs::exists(kopf))
        schreiben(kopf,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:hdr "
                  "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:p/></w:hdr>");
    inhaltstypen_ergaenzen(workdir, "Override", "PartName",
                           {{"/word/header_sv_leer.xml",
                             "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"}});
    // The target counts from the word folder, while the part name above is written from the
    // package root.
    beziehungen_ergaenzen(workdir, {{std::string(LEERER_KOPF_RID), std::string(REL_NS) + "/header", "header_sv_leer.xml"}});
    return std::string(LEERER_KOPF_RID);
}

}  // namespace quarvel::reports
