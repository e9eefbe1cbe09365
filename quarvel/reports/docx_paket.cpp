/*
 * Turns a finished main part into a complete Word package and holds the ZIP writer that it uses.
 * The small builders return the fixed parts as strings, and write_docx_package puts them in order
 * together with the main part and the image bytes. The same Markenbilder value decides which runs
 * stay, which relationships are written and which files are packed, so the three agree.
 * zip_schreiben and zip_aus_dateien only differ in where an entry's bytes come from; both end in
 * archiv_schreiben, which builds a side file and renames it at the end.
 */
#include "quarvel/reports/docx_paket.hpp"

#include <zip.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>

#include "quarvel/base/pfad.hpp"
#include "quarvel/base/xml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/version.hpp"
#include "quarvel/reports/ooxml_namen.hpp"
#include "quarvel/reports/word_lauf.hpp"

namespace quarvel::reports {

namespace fs = std::filesystem;

namespace {

// Starts every part generated here; the main part comes from the caller and must bring its own
// declaration.
constexpr std::string_view DEKLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view REL_NS = ooxml::R;
constexpr std::string_view W_NS = ooxml::W;

// Gives each part its media type, by extension or, where plain application/xml is too general, by
// an Override. The jpg and png defaults are written even when no image is packed, which the format
// allows.
std::string content_types() {
    std::string x(DEKLARATION);
    x += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
         "<Default Extension=\"png\" ContentType=\"image/png\"/>";
    // Part names start with "/" here, while the ZIP entries in write_docx_package have no leading
    // slash. A part added there needs its row here too, or it counts as plain XML.
    const std::pair<const char*, const char*> overrides[] = {
        {"/word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"},
        {"/word/styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"},
        {"/word/settings.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"},
        {"/word/fontTable.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml"},
        {"/word/webSettings.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.webSettings+xml"},
        {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
        {"/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml"},
    };
    for (const auto& [teil, typ] : overrides)
        x += std::string("<Override PartName=\"") + teil + "\" ContentType=\"" + typ + "\"/>";
    return x + "</Types>";
}

// The values go in unescaped, so they must hold no XML special characters; the callers pass
// constants.
std::string beziehung(std::string_view id, std::string_view typ, std::string_view ziel) {
    return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + std::string(typ) + "\" Target=\"" +
           std::string(ziel) + "\"/>";
}

// Targets count from the package root, unlike those of dokument_beziehungen.
std::string paket_beziehungen() {
    return std::string(DEKLARATION) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           beziehung("rId1", std::string(REL_NS) + "/officeDocument", "word/document.xml") +
           beziehung("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                     "docProps/core.xml") +
           beziehung("rId3", std::string(REL_NS) + "/extended-properties", "docProps/app.xml") + "</Relationships>";
}

// Targets count from the folder of the main part: "styles.xml" means word/styles.xml. The image
// ids are the ones the drawing runs name in r:embed, so they must stay the same on both sides.
std::string dokument_beziehungen(const Markenbilder& bilder) {
    std::string x = std::string(DEKLARATION) +
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                    beziehung("rId1", std::string(REL_NS) + "/styles", "styles.xml") +
                    beziehung("rId2", std::string(REL_NS) + "/settings", "settings.xml") +
                    beziehung("rId3", std::string(REL_NS) + "/fontTable", "fontTable.xml") +
                    beziehung("rId4", std::string(REL_NS) + "/webSettings", "webSettings.xml");
    if (bilder.logo) x += beziehung(LOGO_RID, std::string(REL_NS) + "/image", "media/orsavik-logo.jpg");
    if (bilder.mark) x += beziehung(MARK_RID, std::string(REL_NS) + "/image", "media/semvora-mark.png");
    return x + "</Relationships>";
}

// Wraps raw XML in a root element with the w prefix declared: the root "fonts" gives <w:fonts
// xmlns:w="...">...</w:fonts>. The content isn't escaped.
std::string w_teil(std::string_view wurzel, std::string_view inhalt) {
    return std::string(DEKLARATION) + "<w:" + std::string(wurzel) + " xmlns:w=\"" + std::string(W_NS) + "\">" +
           std::string(inhalt) + "</w:" + std::string(wurzel) + ">";
}

// Sizes are in half-points, so 24 is 12 pt. The spacing of 120 twentieths of a point is 6 pt, and
// a line value of 276 with the rule "auto" is 276/240 = 1.15 lines.
std::string styles() {
    return w_teil("styles",
                  "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New "
                  "Roman\" w:cs=\"Times New Roman\"/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:lang "
                  "w:val=\"de-AT\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"120\" "
                  "w:line=\"276\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>");
}

// Only describes the fonts and embeds none; a machine without Nunito shows the wordmark in a
// substitute font.
std::string fonts() {
    std::string x;
    for (const auto& [name, familie] : {std::pair{"Times New Roman", "roman"}, std::pair{"Verdana", "swiss"},
                                        std::pair{"Nunito", "swiss"}})
        x += std::string("<w:font w:name=\"") + name + "\"><w:family w:val=\"" + familie +
             "\"/><w:pitch w:val=\"variable\"/></w:font>";
    return w_teil("fonts", x);
}

// COMPANY is escaped because it becomes element text. When it is empty the author is plain
// "Semvora", without empty brackets.
std::string core() {
    const std::string autor = COMPANY.empty() ? std::string("Semvora") : "Semvora (" + xml_escape(COMPANY) + ")";
    return std::string(DEKLARATION) +
           "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Dokumentenvergleich (Semvora)</dc:title><dc:creator>" +
           autor + "</dc:creator><cp:lastModifiedBy>" + autor + "</cp:lastModifiedBy></cp:coreProperties>";
}

// An empty COMPANY leaves the Company element out rather than writing it empty.
std::string app() {
    return std::string(DEKLARATION) +
           "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
           "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"><Application>Semvora</"
           "Application>" +
           (COMPANY.empty() ? std::string() : "<Company>" + xml_escape(COMPANY) + "</Company>") + "<AppVersion>" + programmversion() + "</AppVersion></Properties>";
}

std::string datei_lesen(const fs::path& pfad) {
    // Builds the exception in one place; it carries the message key and the path of the image.
    const auto nicht_lesbar = [&] {
        return PaketFehler("Ein Markenbild kann nicht gelesen werden.", {"err_markenbild", {{"f", pfad.string()}}});
    };
    // Binary mode keeps the image bytes free of newline conversion.
    std::ifstream in(pfad, std::ios::binary);
    if (!in) throw nicht_lesbar();
    std::ostringstream puffer;
    puffer << in.rdbuf();
    if (in.bad()) throw nicht_lesbar();
    return puffer.str();
}

// Searches the node itself and then its subtree, stopping at the first hit. The attributes are
// looked up in the relationships namespace, so the plain id of wp:docPr never counts as a
// reference; an absent attribute compares unequal to any rid.
bool verweist_auf(xml::Node knoten, std::string_view rid) {
    for (const char* name : {"embed", "id", "link"})
        if (knoten.attr(name, REL_NS) == std::optional<std::string>(std::string(rid))) return true;
    for (xml::Node kind : knoten.children())
        if (verweist_auf(kind, rid)) return true;
    return false;
}

}  // namespace

Markenbilder markenbilder() {
    Markenbilder b;
    // With an error code, is_regular_file answers false instead of throwing, so an asset that
    // can't be examined is treated like a missing one.
    std::error_code fehler;
    const fs::path logo = asset_path(LOGO_FULL);
    const fs::path mark = asset_path(SV_MARK);
    if (fs::is_regular_file(logo, fehler)) b.logo = logo;
    if (fs::is_regular_file(mark, fehler)) b.mark = mark;
    return b;
}

std::string ohne_bildlaeufe(std::string_view document_xml, std::string_view rid) {
    xml::Document doc = xml::parse(document_xml);
    // The runs are collected first and removed afterwards, so the tree doesn't change while its
    // descendants are being walked. A run goes as a whole, with any text it holds beside the
    // drawing.
    std::vector<xml::Node> weg;
    for (xml::Node r : doc.root().descendants(W_NS, "r"))
        if (verweist_auf(r, rid)) weg.push_back(r);
    for (xml::Node r : weg) r.remove();
    return doc.to_string();
}

namespace {

// errno holds the system's error code of the failed libzip call. A failure of the operating
// system (no access, disk full, missing folder) is raised as a filesystem error, so that callers
// can fall back to another folder; anything else as PaketFehler.
[[noreturn]] void schreibfehler(int zip_code, const fs::path& pfad, const char* meldung, const char* key) {
    zip_error_t fehler;
    // For system errors this call takes over the current errno, so nothing that may change errno
    // belongs before it.
    zip_error_init_with_code(&fehler, zip_code);
    const bool vom_system = zip_error_system_type(&fehler) == ZIP_ET_SYS;
    // Copied into a string because the text belongs to fehler and is gone after zip_error_fini.
    const std::string grund = zip_error_strerror(&fehler);
    zip_error_fini(&fehler);
    // An errno of 0 would make an error code that means success, so that case is raised as
    // PaketFehler with libzip's own text.
    if (vom_system && errno != 0) throw AusgabeFehler(meldung, key, pfad, std::error_code(errno, std::generic_category()));
    throw PaketFehler(meldung, {key, {{"f", pfad.string()}, {"e", grund}}});
}

}  // namespace

namespace {

// One archive entry's data source: bytes held by the caller, or a file read while the archive is
// closed (so large media never sit in memory).
using Quelle = std::function<zip_source_t*(zip_t*)>;

// Adding an entry only registers its source; the data is read and compressed in zip_close.
// Whatever a source refers to must therefore live until this function returns.
void archiv_schreiben(const fs::path& path, const std::vector<std::pair<std::string, Quelle>>& eintraege) {
    // A side file a later run recognises and sweeps when this one is killed.
    const fs::path seite = seitendateiname(path);
    int fehlercode = 0;
    // Cleared so that an older error can't pass for the cause of a failed open.
    errno = 0;
    // ZIP_EXCL refuses a side file that already exists instead of adding entries to it.
    zip_t* archiv = zip_open(seite.c_str(), ZIP_CREATE | ZIP_EXCL, &fehlercode);
    if (!archiv) schreibfehler(fehlercode, path, "Die Ausgabedatei kann nicht angelegt werden.", "err_ausgabe_anlegen");
    bool ok = true;
    for (const auto& [name, quelle_von] : eintraege) {
        zip_source_t* quelle = quelle_von(archiv);
        // The reason is stored in the archive, which the source function received, and is read
        // from there below.
        if (!quelle) {
            ok = false;
            break;
        }
        const zip_int64_t index = zip_file_add(archiv, name.c_str(), quelle, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive owns a source only once zip_file_add succeeds; until then it must be
            // freed here. After a later failure zip_discard frees it.
            zip_source_free(quelle);
            ok = false;
            break;
        }
        if (zip_set_file_compression(archiv, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, zip::DEFLATE_STUFE) != 0) {
            ok = false;
            break;
        }
    }
    // zip_close runs only when every entry was added. If it fails the archive stays open, so both
    // failures need zip_discard.
    if (!ok || zip_close(archiv) != 0) {
        // Both codes are read before zip_discard frees the archive that holds them.
        const int zip_code = zip_error_code_zip(zip_get_error(archiv));
        const int system = zip_error_code_system(zip_get_error(archiv));
        zip_discard(archiv);
        std::error_code egal;
        fs::remove(seite, egal);
        // Discarding and removing may change errno, and schreibfehler reads the cause from there,
        // so it is restored last.
        errno = system;
        schreibfehler(zip_code, path, "Die Ausgabedatei kann nicht geschrieben werden.", "err_ausgabe_schreiben");
    }
    std::error_code fehler;
    // Replaces an existing file at path. Until this step the old file is unchanged.
    fs::rename(seite, path, fehler);
    if (fehler) {
        std::error_code egal;
        // The result of this removal is ignored so that the rename's error is the one reported.
        fs::remove(seite, egal);
        throw AusgabeFehler("Die Ausgabedatei kann nicht an ihren Platz gebracht werden.", "err_ausgabe_platz", path,
                            fehler);
    }
}

}  // namespace

void zip_schreiben(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& eintraege) {
    std::vector<std::pair<std::string, Quelle>> quellen;
    // The lambda refers to the caller's bytes, not to a copy; the final 0 tells libzip not to free
    // them.
    for (const auto& [name, daten] : eintraege)
        quellen.emplace_back(name, [&daten = daten](zip_t* archiv) {
            return zip_source_buffer(archiv, daten.data(), daten.size(), 0);
        });
    archiv_schreiben(path, quellen);
}

void zip_aus_dateien(const fs::path& path, const std::vector<std::pair<std::string, fs::path>>& eintraege) {
    std::vector<std::pair<std::string, Quelle>> quellen;
    // Start 0 and length -1 mean the whole file.
    for (const auto& [name, datei] : eintraege)
        quellen.emplace_back(name, [&datei = datei](zip_t* archiv) { return zip_source_file(archiv, datei.c_str(), 0, -1); });
    archiv_schreiben(path, quellen);
}

void write_docx_package(const fs::path& path, std::string document_xml, const Markenbilder& bilder) {
    // The main part is parsed and written anew only when an image is missing; with both images it
    // is packed byte for byte.
    if (!bilder.logo) document_xml = ohne_bildlaeufe(document_xml, LOGO_RID);
    if (!bilder.mark) document_xml = ohne_bildlaeufe(document_xml, MARK_RID);
    std::vector<std::pair<std::string, std::string>> eintraege = {
        {"[Content_Types].xml", content_types()},
        {"_rels/.rels", paket_beziehungen()},
        {"word/_rels/document.xml.rels", dokument_beziehungen(bilder)},
        {"word/document.xml", std::move(document_xml)},
        {"word/styles.xml", styles()},
        {"word/settings.xml", w_teil("settings", "<w:view w:val=\"print\"/><w:revisionView/>")},
        {"word/fontTable.xml", fonts()},
        {"word/webSettings.xml", w_teil("webSettings", "<w:optimizeForBrowser/>")},
        {"docProps/core.xml", core()},
        {"docProps/app.xml", app()},
    };
    // Images are read before zip_schreiben starts, so an unreadable one throws before a side file
    // exists.
    if (bilder.logo) eintraege.emplace_back("word/media/orsavik-logo.jpg", datei_lesen(*bilder.logo));
    if (bilder.mark) eintraege.emplace_back("word/media/semvora-mark.png", datei_lesen(*bilder.mark));
    zip_schreiben(path, eintraege);
}

}  // namespace quarvel::reports
