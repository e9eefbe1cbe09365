/*
 * Builds a PDF incremental update by hand as text, with qpdf doing the parsing and the quoting of
 * names and strings. A Plan is taken from the bytes first and then turned into the text to append;
 * it holds only for exactly those bytes, because every offset written counts from their length.
 * Reading back and the full rewrites go through qpdf alone. Each function opens its own QPDF
 * object, so nothing is shared between calls but the Plan passed along.
 */
#include "quarvel/frame/certificate_pdf.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

// qpdf: the std::shared_ptr interfaces only, without the old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include "quarvel/frame/diag.hpp"

namespace fs = std::filesystem;

namespace quarvel::pdf_nachweis {
namespace {

// unparse returns the string with its delimiters and escapes, so the result can be spliced
// directly into a dictionary.
std::string pdf_text(const std::string& t) { return QPDFObjectHandle::newUnicodeString(t).unparse(); }

// Cross-reference entries have fixed-width fields, so 1234 becomes 0000001234.
std::string offset10(std::uint64_t wert) {
    char puffer[32];
    std::snprintf(puffer, sizeof puffer, "%010llu", static_cast<unsigned long long>(wert));
    return puffer;
}

// The previous cross-reference offset from the last "startxref" of the file's last 4096 bytes.
std::optional<std::uint64_t> letztes_startxref(std::string_view schwanz) {
    std::optional<std::uint64_t> gefunden;
    // A later usable hit overwrites an earlier one, while a malformed later hit leaves the earlier
    // value standing.
    for (std::size_t pos = schwanz.find("startxref"); pos != std::string_view::npos; pos = schwanz.find("startxref", pos + 1)) {
        std::size_t i = pos + 9;
        const std::size_t leer = i;
        while (i < schwanz.size() && std::isspace(static_cast<unsigned char>(schwanz[i]))) ++i;
        // At least one white-space character and then a digit must follow; "startxref123" is
        // passed over.
        if (i == leer || i >= schwanz.size() || !std::isdigit(static_cast<unsigned char>(schwanz[i]))) continue;
        std::uint64_t wert = 0;
        // Stopping at 2^56 keeps the multiplication by 10 inside 64 bits. A number cut short this
        // way is still far beyond any file length, so planen_roh rejects it.
        while (i < schwanz.size() && std::isdigit(static_cast<unsigned char>(schwanz[i])) && wert < (1ull << 56))
            wert = wert * 10 + std::uint64_t(schwanz[i++] - '0');
        gefunden = wert;
    }
    return gefunden;
}

std::optional<Plan> planen_roh(const std::string& bytes) {
    QPDF q;
    q.setSuppressWarnings(true);
    // qpdf reads from this buffer without copying it and resolves objects on demand, so bytes must
    // outlive q and every handle taken from it.
    q.processMemoryFile("Ausgabe", bytes.data(), bytes.size());
    if (q.isEncrypted()) return std::nullopt;
    QPDFObjectHandle trailer = q.getTrailer();
    if (trailer.hasKey("/W") || trailer.hasKey("/Index") ||
        (trailer.hasKey("/Type") && trailer.getKey("/Type").isNameAndEquals("/XRef")))
        return std::nullopt;
    const std::string_view schwanz = std::string_view(bytes).substr(bytes.size() > 4096 ? bytes.size() - 4096 : 0);
    const auto vorher = letztes_startxref(schwanz);
    // qpdf can recover a file whose offset is wrong by scanning for objects, so a successful parse
    // proves nothing about it. The offset is checked here because the new trailer's /Prev repeats
    // it.
    if (!vorher || *vorher >= bytes.size() || std::string_view(bytes).substr(*vorher, 4) != "xref") return std::nullopt;
    QPDFObjectHandle wurzel = trailer.getKey("/Root");
    // The update replaces the catalog by writing an object of the same number again; a direct
    // catalog has no number to reuse.
    if (!wurzel.isIndirect() || !wurzel.isDictionary()) return std::nullopt;
    QPDFObjectHandle namen = wurzel.getKey("/Names");
    if (!namen.isNull() && !namen.isDictionary()) return std::nullopt;
    QPDFObjectHandle groesse = trailer.getKey("/Size");
    if (!groesse.isInteger() || groesse.getIntValue() <= 0) return std::nullopt;
    QPDFObjectHandle eingebettet = namen.isDictionary() ? namen.getKey("/EmbeddedFiles") : QPDFObjectHandle::newNull();
    if (!eingebettet.isNull() &&
        (!eingebettet.isDictionary() || eingebettet.hasKey("/Kids") || !eingebettet.getKey("/Names").isArray()))
        return std::nullopt;
    const QPDFObjGen katalog = wurzel.getObjGen();
    // New objects are numbered from /Size on. With /Size 12 they are 12, 13 and 14, so the catalog
    // must be 11 or lower to keep a number of its own.
    if (katalog.getObj() >= groesse.getIntValue()) return std::nullopt;

    Plan plan;
    plan.laenge = bytes.size();
    plan.zeilenumbruch = !bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r';
    plan.groesse = groesse.getIntValue();
    plan.katalog = katalog.getObj();
    plan.katalog_generation = katalog.getGen();
    // The update writes a new names dictionary in place of the old one, so its other entries have
    // to be carried over. Indirect values stay references such as "7 0 R".
    if (namen.isDictionary())
        for (const auto& schluessel : namen.getKeys())
            if (schluessel != "/EmbeddedFiles")
                plan.namen_eintraege += " " + QPDFObjectHandle::newName(schluessel).unparse() + " " + namen.getKey(schluessel).unparse();
    if (eingebettet.isDictionary()) {
        std::vector<QPDFObjectHandle> paare = eingebettet.getKey("/Names").getArrayAsVector();
        // The decoded name serves only for sorting, the text beside it is what gets written. A key
        // that is not a string sorts as empty.
        for (std::size_t i = 0; i < paare.size(); i += 2) {
            std::string paar = paare[i].unparse() + (i + 1 < paare.size() ? " " + paare[i + 1].unparse() : "");
            plan.anhaenge_vorher.emplace_back(paare[i].isString() ? paare[i].getStringValue() : "", std::move(paar));
        }
    }
    // The catalog is replaced as a whole, so an entry left out here would vanish from the updated
    // document.
    for (const auto& schluessel : wurzel.getKeys())
        if (schluessel != "/Names")
            plan.katalog_eintraege += " " + QPDFObjectHandle::newName(schluessel).unparse() + " " + wurzel.getKey(schluessel).unparse();
    plan.wurzel = wurzel.unparse();
    plan.vorher_xref = *vorher;
    // Readers take these from the newest trailer, so the appended one must repeat them.
    if (trailer.hasKey("/Info")) plan.trailer_rest += " /Info " + trailer.getKey("/Info").unparse();
    if (trailer.hasKey("/ID")) plan.trailer_rest += " /ID " + trailer.getKey("/ID").unparse();
    return plan;
}

}  // namespace

// An exception from the library counts as "does not qualify", which lets the caller take another
// road.
std::optional<Plan> planen(const std::string& bytes) {
    try {
        return planen_roh(bytes);
    } catch (const std::exception&) {
        stille_ausnahme("certificate.nachweis_einbetten_pdf:inkrementell");
        return std::nullopt;
    }
}

std::string anhang(const Plan& plan, const std::string& name, const std::string& beschreibung, const std::string& data) {
    std::string anhang;
    if (plan.zeilenumbruch) anhang += '\n';
    std::vector<std::uint64_t> versatz;
    // The offset is recorded before the object's text is added, and any leading line feed already
    // counts. With 1000 existing bytes and no final line break, object S starts at 1001.
    auto objekt = [&](long long nummer, int generation, const std::string& inhalt) {
        versatz.push_back(plan.laenge + anhang.size());
        anhang += std::to_string(nummer) + " " + std::to_string(generation) + " obj\n" + inhalt + "\nendobj\n";
    };
    const long long S = plan.groesse;
    const std::string datenlaenge = std::to_string(data.size());
    // /Length covers the data alone; the line feed before "endstream" is outside it. "#2F" is the
    // slash escaped within a PDF name.
    objekt(S, 0, "<< /Type /EmbeddedFile /Subtype /application#2Fjson /Params << /Size " + datenlaenge + " >> /Length " + datenlaenge +
                     " >>\nstream\n" + data + "\nendstream");
    objekt(S + 1, 0, "<< /Type /Filespec /F " + pdf_text(name) + " /UF " + pdf_text(name) + " /Desc " + pdf_text(beschreibung) +
                         " /AFRelationship /Data /EF << /F " + std::to_string(S) + " 0 R >> >>");
    QPDFObjectHandle schluessel = QPDFObjectHandle::newUnicodeString(name);
    std::string paare;
    bool eingereiht = false;
    for (const auto& [vorhanden, paar] : plan.anhaenge_vorher) {
        // The encoded bytes are compared: a new "M" goes between "A" and "Z". An existing pair
        // with the same name stays, and the new one follows it.
        if (!eingereiht && vorhanden > schluessel.getStringValue()) {
            paare += " " + schluessel.unparse() + " " + std::to_string(S + 1) + " 0 R";
            eingereiht = true;
        }
        paare += " " + paar;
    }
    // Reached when there were no attachments or none sorts after the new name.
    if (!eingereiht) paare += " " + schluessel.unparse() + " " + std::to_string(S + 1) + " 0 R";
    objekt(S + 2, 0, "<<" + plan.namen_eintraege + " /EmbeddedFiles << /Names [" + paare + " ] >> >>");
    // Keeping the old number and generation makes this version supersede the earlier catalog,
    // while existing references to it stay valid.
    objekt(plan.katalog, plan.katalog_generation, "<<" + plan.katalog_eintraege + " /Names " + std::to_string(S + 2) + " 0 R >>");

    const std::uint64_t xref = plan.laenge + anhang.size();
    char generation[8];
    std::snprintf(generation, sizeof generation, "%05d", plan.katalog_generation);
    // versatz follows the order of the objekt calls, so index 3 is the catalog. It gets a
    // subsection of its own, since its number lies below S; each entry is exactly 20 bytes,
    // including the blank before the line feed.
    anhang += "xref\n" + std::to_string(plan.katalog) + " 1\n" + offset10(versatz[3]) + " " + generation + " n \n";
    anhang += std::to_string(S) + " 3\n";
    for (int i = 0; i < 3; ++i) anhang += offset10(versatz[std::size_t(i)]) + " 00000 n \n";
    // /Size is one above the highest number used, S+2. Through /Prev, objects not rewritten here
    // are still found in the older table.
    anhang += "trailer\n<< /Size " + std::to_string(S + 3) + " /Root " + plan.wurzel + " /Prev " + std::to_string(plan.vorher_xref) +
              plan.trailer_rest + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return anhang;
}

bool anhang_lesbar(const fs::path& pfad, const std::string& name) {
    QPDF q;
    q.setSuppressWarnings(true);
    q.processFile(pfad.c_str());
    QPDFEmbeddedFileDocumentHelper anhaenge(q);
    const bool gefunden = anhaenge.getEmbeddedFile(name) != nullptr;
    // Suppressing warnings only stops their output; qpdf still collects them. They are asked for
    // last because the lookup itself resolves objects and can add some.
    return gefunden && !q.anyWarnings();
}

std::vector<std::string> anhang_lesen(std::string_view bytes, const std::string& name) {
    std::vector<std::string> inhalte;
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processMemoryFile("Ausgabe", bytes.data(), bytes.size());
        QPDFEmbeddedFileDocumentHelper anhaenge(q);
        auto spez = anhaenge.getEmbeddedFile(name);
        if (!spez) return inhalte;
        QPDFObjectHandle stroeme = spez->getEmbeddedFileStreams();
        if (!stroeme.isDictionary()) return inhalte;
        // The keys come sorted, /F before /UF; if both point to one stream, its content appears
        // twice.
        for (const auto& schluessel : stroeme.getKeys()) {
            QPDFObjectHandle strom = stroeme.getKey(schluessel);
            if (!strom.isStream()) continue;
            try {
                // Decodes general-purpose filters such as Flate. A stream that cannot be decoded
                // throws and is skipped, and the remaining ones are still read.
                auto puffer = strom.getStreamData(qpdf_dl_generalized);
                inhalte.emplace_back(reinterpret_cast<const char*>(puffer->getBuffer()), puffer->getSize());
            } catch (const std::exception&) {
                erwartetes_fehlschlagen("certificate.nachweis_auslesen:strom");
            }
        }
    } catch (const std::exception&) {
        erwartetes_fehlschlagen("certificate.nachweis_auslesen:pdf");
    }
    return inhalte;
}

void umschreiben(const fs::path& quelle, const fs::path& ziel) {
    QPDF q;
    q.processFile(quelle.c_str());
    QPDFWriter w(q, ziel.c_str());
    // Without object streams the writer produces the classic table that planen asks for. The
    // source is still being read during write, so ziel must be a different file.
    w.setObjectStreamMode(qpdf_o_disable);
    w.write();
}

void mit_anhang_schreiben(const fs::path& quelle, const fs::path& ziel, const std::string& name, const std::string& beschreibung,
                          const std::string& data) {
    QPDF q;
    q.processFile(quelle.c_str());
    QPDFEmbeddedFileDocumentHelper anhaenge(q);
    auto strom = QPDFEFStreamObjectHelper::createEFStream(q, data);
    strom.setSubtype("application/json");
    auto spez = QPDFFileSpecObjectHelper::createFileSpec(q, name, strom);
    spez.setDescription(beschreibung);
    // Unlike the incremental update, this replaces an existing attachment of the same name.
    anhaenge.replaceEmbeddedFile(name, spez);
    QPDFWriter w(q, ziel.c_str());
    w.write();
}

}  // namespace quarvel::pdf_nachweis
