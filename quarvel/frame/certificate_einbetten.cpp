/*
 * Embeds a signed certificate into an Office package or a PDF, reads it back out, and decides
 * whether a file still matches what its certificate binds. Embedding first settles the bytes the
 * file will have without the certificate's data, hands their digest to the caller's issuer as a
 * binding, writes the returned certificate in and reads the result back before accepting it.
 * Checking runs the same path in reverse: it finds the certificate, rebuilds the embedded text or
 * PDF update from it, and compares bytes and digest. Both directions share item_text, bytes_digest
 * and the pdf_nachweis calls, so a change to their output makes files already written count as
 * altered. Packages are built in side files and renamed over the output at the end, while a PDF is
 * first tried by appending in place.
 */
#include "quarvel/frame/certificate_einbetten.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <list>
#include <map>
#include <set>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include "quarvel/base/pfad.hpp"
#include "quarvel/base/xml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/base/zip_lage.hpp"
#include "quarvel/base/zip_umschreiben.hpp"
#include "quarvel/frame/certificate_pdf.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/frame/util.hpp"

namespace fs = std::filesystem;

namespace quarvel {
namespace {

// Part of item_text, which the check rebuilds byte for byte, so even a changed space here would
// make existing packages fail.
constexpr std::string_view DEKLARATION = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr std::string_view REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view REL_CUSTOMXML = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXml";
constexpr std::string_view REL_CUSTOMXMLPROPS =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXmlProps";
constexpr std::string_view DS_NS = "http://schemas.openxmlformats.org/officeDocument/2006/customXml";
constexpr std::string_view PROPS_TYP = "application/vnd.openxmlformats-officedocument.customXmlProperties+xml";
// Goes into the PDF update that ausgabe_pruefen_bytes regenerates and compares, so changing this
// text turns PDFs already written into altered ones.
constexpr std::string_view BESCHREIBUNG = "Semvora Vergleichsnachweis (signiert)";
// Limit handed to paket.read for content types, relationships and custom XML parts: 64 << 20 is
// 67,108,864 bytes.
constexpr std::uint64_t HOECHSTE_TEILGROESSE = 64ull << 20;

// A certificate file or embedded text that cannot be taken as a certificate.
class NachweisNichtLesbar : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "NachweisNichtLesbar"; }
};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char holding a non-ASCII byte can have.
std::string klein(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Each random byte becomes two upper-case digits, so 16 bytes give 32 characters.
std::string zufallshex(std::size_t bytes) {
    std::string roh(bytes, '\0');
    // A failed draw must throw, since the buffer would otherwise still hold its zero fill and give
    // the same identifier each time.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(roh.data()), int(bytes)) != 1) throw Error("Zufallszahlen nicht verfuegbar");
    static constexpr char ziffern[] = "0123456789ABCDEF";
    std::string aus;
    for (unsigned char c : roh) {
        aus.push_back(ziffern[c >> 4]);
        aus.push_back(ziffern[c & 15]);
    }
    return aus;
}

// "{XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX}" in upper case.
std::string neue_guid() {
    std::string h = zufallshex(16);
    // Position 12 is the version digit; 4 marks a random GUID.
    h[12] = '4';
    // Position 16 carries the variant, whose top two bits must be 10. The low two bits of the
    // drawn digit are kept: E is 14, 14 & 3 is 2, and "89AB"[2] gives A.
    h[16] = "89AB"[std::stoi(h.substr(16, 1), nullptr, 16) & 3];
    return "{" + h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20) + "}";
}

// Escapes for element text or for a double-quoted attribute value. A double quote needs escaping
// only in the attribute; in text it falls through to the default case and is copied as it is.
std::string xml_text(std::string_view roh, bool attribut) {
    std::string aus;
    for (char c : roh) {
        switch (c) {
            case '&': aus += "&amp;"; break;
            case '<': aus += "&lt;"; break;
            case '>': aus += "&gt;"; break;
            case '"':
                if (attribut) {
                    aus += "&quot;";
                    break;
                }
                [[fallthrough]];
            default: aus.push_back(c);
        }
    }
    return aus;
}

// Strict UTF-8 JSON within the nesting limit: a byte-order mark is refused (the parser would
// skip it silently), and so is a key named twice in one object (the parser would keep one of
// the two values, so that a text shown by one reader and checked by another could differ).
Nachweis nachweis_json(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") throw NachweisNichtLesbar("Die Datei beginnt mit einer Byte-Reihenfolge-Marke.");
    // One set of keys for each object still open, innermost last. {"a":1,"b":{"a":2}} passes
    // because the inner object starts with a fresh set, while {"a":1,"a":2} fails on the second
    // insert.
    std::vector<std::set<std::string>> offen;
    return Nachweis::parse(bytes.begin(), bytes.end(), [&offen](int ebene, nlohmann::json::parse_event_t e, Nachweis& wert) {
        using E = nlohmann::json::parse_event_t;
        // Checked on every parser event, so input nested too deeply stops the parse at that point
        // instead of being built up in full first.
        if (ebene >= JSON_TIEFE_MAX)
            throw JsonZuTief("Die JSON-Daten sind tiefer als " + std::to_string(JSON_TIEFE_MAX) + " Ebenen verschachtelt.");
        // Arrays push nothing: keys occur only directly inside objects, so the top set belongs to
        // the object whose key is being reported.
        if (e == E::object_start) offen.emplace_back();
        else if (e == E::object_end && !offen.empty()) offen.pop_back();
        else if (e == E::key && !offen.empty() && !offen.back().insert(wert.get<std::string>()).second)
            throw NachweisNichtLesbar("Der Schluessel \"" + sichtbar(wert.get<std::string>()) + "\" steht zweimal in einem Objekt.");
        // True tells the parser to keep the value; false would silently drop it from the result.
        return true;
    });
}

// An exclusive side file in the output's folder.
fs::path seitendatei(const fs::path& ausgabe) { return seitendatei_anlegen(ausgabe, NACHWEIS_SEITENPRAEFIX); }

// Gives the side file the output's permission bits and moves it over the output.
void ersetzen(const fs::path& seite, const fs::path& ausgabe) {
    // Must run before the rename, while the old output still exists to copy the permission bits
    // from. A failure here is only reported, and the replacement goes ahead.
    try {
        fs::permissions(seite, fs::status(ausgabe).permissions(), fs::perm_options::replace);
    } catch (...) {
        stille_ausnahme("certificate._ersetzen:copymode");
    }
    // The side file lies in the output's own folder, so the rename stays on one file system and
    // readers see either the old file or the complete new one.
    fs::rename(seite, ausgabe);
}

// Deletion errors are caught here so that they don't take the place of the exception a calling
// catch block is about to rethrow.
void seite_entfernen(const fs::path& seite, std::string_view ort) {
    try {
        fs::remove(seite);
    } catch (...) {
        stille_ausnahme(ort);
    }
}

// SHA-256 over data given in pieces.
class Sha256 {
public:
    Sha256() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1) throw Error("SHA-256 nicht verfuegbar");
    }
    void dazu(std::string_view daten) { EVP_DigestUpdate(ctx_.get(), daten.data(), daten.size()); }
    // Adds the value as eight bytes, highest first, whatever the host's byte order: 258 becomes
    // six zero bytes, then 01 02. A length ahead of each piece keeps "ab" + "c" distinct from "a"
    // + "bc".
    void laenge(std::uint64_t wert) {
        char be[8];
        for (int i = 0; i < 8; ++i) be[i] = char((wert >> (56 - 8 * i)) & 0xFF);
        dazu(std::string_view(be, 8));
    }
    // Finishes the digest, so it may be called once per object, with no dazu or laenge after it.
    std::string hex() {
        unsigned char wert[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_DigestFinal_ex(ctx_.get(), wert, &n);
        static constexpr char ziffern[] = "0123456789abcdef";
        std::string aus;
        for (unsigned int i = 0; i < n; ++i) {
            aus.push_back(ziffern[wert[i] >> 4]);
            aus.push_back(ziffern[wert[i] & 15]);
        }
        return aus;
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
};

// --- packages ----------------------------------------------------------------------------------------

struct Neuer_Teil {
    // Full path inside the package without a leading slash, as in "customXml/item1.xml".
    std::string name;
    std::string inhalt;
};

// The parts digest of earlier versions: every entry of the package but the one named ohne.
std::string paket_digest(const zip::Archive& paket, std::string_view ohne) {
    // These pointers refer into the archive's own entry list and hold only while paket lives.
    std::vector<const zip::Entry*> teile;
    for (const auto& e : paket.entries())
        if (e.name != ohne) teile.push_back(&e);
    // Sorting by name makes the digest independent of the order of entries in the archive. The
    // stable sort keeps entries of equal name in archive order, so the result stays defined for
    // duplicates too.
    std::stable_sort(teile.begin(), teile.end(), [](const zip::Entry* a, const zip::Entry* b) { return a->name < b->name; });
    Sha256 summe;
    // Parts are hashed in 64 KiB pieces, so a large one never has to be in memory whole.
    std::string puffer(1 << 16, '\0');
    for (const zip::Entry* t : teile) {
        summe.laenge(t->name.size());
        summe.dazu(t->name);
        summe.laenge(t->size);
        zip::EntryStream strom = paket.stream(*t);
        std::uint64_t gelesen = 0;
        for (std::size_t n; (n = strom.read(puffer.data(), puffer.size())) > 0; gelesen += n) summe.dazu(std::string_view(puffer.data(), n));
        // The declared size was hashed before the content, so the two have to agree; a mismatch in
        // either direction ends up here.
        if (gelesen != t->size) throw zip::ZipError("Paketteil kuerzer als angegeben: " + t->name);
    }
    return summe.hex();
}

// The item part of a certificate, as it is embedded and as the check expects to find it.
std::string item_text(const Nachweis& cert) {
    // A missing or non-string id gives an empty id attribute instead of an exception from the JSON
    // library.
    const std::string cert_id = cert.is_object() && cert.contains("id") && cert["id"].is_string() ? cert["id"].get<std::string>() : "";
    return std::string(DEKLARATION) + "<sv:nachweis xmlns:sv=\"" + std::string(NACHWEIS_NS) + "\" id=\"" + xml_text(cert_id, true) +
           "\" format=\"" + xml_text(CERT_FORMAT, true) + "\">" + xml_text(certificate_to_json(cert), false) + "</sv:nachweis>";
}

// The digest of a package's bytes with the certificate item's data and the fields that follow
// from it taken out (see the header).
std::string bytes_digest(std::string_view b, const zip::Lage& l) {
    // Sized for the CRC and the two sizes, and also used below for the directory offset, so
    // VERZEICHNIS_OFFSET must not exceed CRC_UND_GROESSEN.
    static constexpr char NULLEN[zip::CRC_UND_GROESSEN] = {};
    Sha256 summe;
    // Hashes the half-open range from von up to but not including bis. The calls below must run in
    // file order and leave no gap except the fields replaced and the item's data.
    const auto stueck = [&](std::uint64_t von, std::uint64_t bis) { summe.dazu(b.substr(von, bis - von)); };
    stueck(0, l.lokal + zip::LOKAL_CRC);
    summe.dazu(std::string_view(NULLEN, zip::CRC_UND_GROESSEN));
    stueck(l.lokal + zip::LOKAL_CRC + zip::CRC_UND_GROESSEN, l.daten);
    // Resumes right behind the item's data. With an empty item the directory may start at offset
    // 1000, and after 300 bytes are filled in at 1300; the bytes hashed are the same in both
    // cases.
    stueck(l.daten + l.gepackt, l.zentral + zip::ZENTRAL_CRC);
    summe.dazu(std::string_view(NULLEN, zip::CRC_UND_GROESSEN));
    stueck(l.zentral + zip::ZENTRAL_CRC + zip::CRC_UND_GROESSEN, l.ende + zip::ENDE_VERZEICHNIS);
    // Where the directory starts depends on the item's length, so the offset in the end record is
    // hashed as zeros. VERZEICHNIS_OFFSET serves here as the width of that field.
    summe.dazu(std::string_view(NULLEN, zip::VERZEICHNIS_OFFSET));
    stueck(l.ende + zip::ENDE_VERZEICHNIS + zip::VERZEICHNIS_OFFSET, b.size());
    return summe.hex();
}

// zlib takes a 32-bit length, so the data goes in by pieces of at most 1 GiB: 2.5 GiB takes three
// calls. Empty data gives 0.
std::uint32_t crc32_von(std::string_view daten) {
    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::size_t an = 0; an < daten.size();) {
        const auto n = static_cast<uInt>(std::min<std::size_t>(daten.size() - an, 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(daten.data() + an), n);
        an += n;
    }
    return static_cast<std::uint32_t>(crc);
}

// Whether the package's bytes are exactly those the certificate binds: the item holds exactly
// the certificate's item text, stored, its header fields follow from that text, and the digest of
// everything else is the one bound.
bool bytes_gebunden(std::string_view b, const std::string& item, const Nachweis& cert, const std::string& sha256) {
    const std::optional<zip::Lage> l = zip::lage(b, item);
    // Method 0 means stored. Flag bit 3 would put the CRC and sizes in a descriptor behind the
    // data, where the header comparison below would not see them.
    if (!l || l->methode != 0 || (l->flags & 0x0008) != 0) return false;
    const std::string text = item_text(cert);
    const std::uint32_t crc = crc32_von(text);
    // bytes_digest hashes zeros in place of these fields, in the local header and in the directory
    // alike, so a change to them would go unnoticed if they were not compared here.
    if (l->gepackt != text.size() || l->entpackt != text.size() || l->lokal_gepackt != text.size() ||
        l->lokal_entpackt != text.size() || l->crc != crc || l->lokal_crc != crc)
        return false;
    // The item's data is left out of the digest as well; only this comparison covers it.
    if (b.substr(l->daten, l->gepackt) != text) return false;
    return bytes_digest(b, *l) == sha256;
}

// Inserts before the last occurrence: "<Types><A/></Types>" with "<B/>" becomes
// "<Types><A/><B/></Types>". Text lacking exactly this closing tag, such as a self-closed root,
// throws.
std::string vor_schluss_einfuegen(const std::string& text, std::string_view schluss, const std::string& einschub) {
    const auto pos = text.rfind(schluss);
    if (pos == std::string::npos) throw NachweisNichtLesbar("Paketteil ohne " + std::string(schluss));
    return text.substr(0, pos) + einschub + text.substr(pos);
}

// --- PDFs --------------------------------------------------------------------------------------------

void anhaengen(const fs::path& pfad, const std::string& bytes) {
    // Without O_CREAT a missing file is an error rather than a new file holding nothing but the
    // update.
    const int fd = ::open(pfad.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "PDF nicht schreibbar");
    std::size_t fertig = 0;
    int fehler = 0;
    // write may accept fewer bytes than asked, so the loop goes on from the count reached. On an
    // error part of the data may already be in the file; inkrementell cuts it off again.
    while (fertig < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + fertig, bytes.size() - fertig);
        if (n <= 0) {
            fehler = errno ? errno : EIO;
            break;
        }
        fertig += std::size_t(n);
    }
    // The first error wins: fsync is skipped after a failed write, and a close error is reported
    // only if nothing failed before. The descriptor is closed in every case.
    if (!fehler && ::fsync(fd) != 0) fehler = errno;
    if (::close(fd) != 0 && !fehler) fehler = errno;
    if (fehler) throw std::system_error(fehler, std::generic_category(), "PDF nicht schreibbar");
}

// Appends the update for the data that daten_fuer makes from the binding of the file's bytes and
// proves it by reading the attachment back. True when appended and proved; false, with the file
// as it was, when the file does not qualify or the proof fails. Failures of daten_fuer pass on.
bool inkrementell(const fs::path& path, const std::string& name,
                  const std::function<std::string(const std::optional<Ausgabebindung>&)>& daten_fuer) {
    const std::string bytes = datei_bytes(path);
    const std::optional<pdf_nachweis::Plan> plan = pdf_nachweis::planen(bytes);
    if (!plan) return false;
    // Called before the file is touched and outside the try block, so an exception from the issuer
    // reaches the caller with the PDF unchanged.
    const std::string daten = daten_fuer(Ausgabebindung{std::string(BINDUNG_PDF), sha256_hex(bytes), bytes.size()});
    const std::string anhang = pdf_nachweis::anhang(*plan, name, std::string(BESCHREIBUNG), daten);
    bool bewiesen = false;
    try {
        anhaengen(path, anhang);
        bewiesen = pdf_nachweis::anhang_lesbar(path, name);
    } catch (...) {
        erwartetes_fehlschlagen("certificate._pdf_inkrementell_anhaengen:beweis");
    }
    // Cutting back to the old length undoes a complete update that could not be read back as well
    // as one written only in part.
    if (!bewiesen) fs::resize_file(path, bytes.size());
    return bewiesen;
}

// --- read-back -----------------------------------------------------------------------------------------

// A certificate as found in a file: the object, and where it was (the package item's name, or
// the bytes of the PDF attachment).
struct Fund {
    // Stays an empty object when nothing is found; item is filled only by aus_paket and daten only
    // by aus_pdf.
    Nachweis cert = Nachweis::object();
    std::string item;
    std::string daten;
};

// Malformed JSON, a repeated key, excessive depth and a value that is not an object all give
// nullopt, so the searches below move on to the next candidate instead of failing.
std::optional<Nachweis> objekt_aus(std::string_view bytes) {
    try {
        Nachweis n = nachweis_json(bytes);
        if (n.is_object()) return n;
    } catch (...) {
        erwartetes_fehlschlagen("certificate.nachweis_auslesen:json");
    }
    return std::nullopt;
}

// Goes through the entries in archive order and returns the first certificate that parses, even if
// a later part holds another one.
Fund aus_paket(const zip::Archive& paket) {
    for (const auto& e : paket.entries()) {
        const std::string_view n = e.name;
        // Accepts "customXml/item1.xml"; "customXml/itemProps1.xml" is sorted out by the last
        // test, and "customXml/_rels/item1.xml.rels" already fails the prefix.
        if (n.rfind("customXml/item", 0) != 0 || n.size() < 4 || n.substr(n.size() - 4) != ".xml" ||
            n.find("/itemProps") != std::string_view::npos)
            continue;
        try {
            xml::Document doc = xml::parse(paket.read(e, HOECHSTE_TEILGROESSE));
            xml::Node wurzel = doc.root();
            // Other applications store their own custom XML under the same names, so the root
            // element's namespace and name decide.
            if (!wurzel || !wurzel.is(NACHWEIS_NS, "nachweis")) continue;
            if (auto gefunden = objekt_aus(wurzel.text())) return {*gefunden, e.name, {}};
        } catch (const xml::XmlError&) {
            // A single part that is damaged or can't be read doesn't end the search.
            erwartetes_fehlschlagen("certificate.nachweis_auslesen:xml");
        } catch (const zip::ZipError&) {
            erwartetes_fehlschlagen("certificate.nachweis_auslesen:teil");
        }
    }
    return {};
}

// Returns the first attachment that holds a JSON object, together with its raw bytes, which the
// check compares with the regenerated text.
Fund aus_pdf(std::string_view bytes) {
    for (std::string& daten : pdf_nachweis::anhang_lesen(bytes, std::string(NACHWEIS_DATEINAME)))
        if (auto n = objekt_aus(daten)) return {*n, {}, std::move(daten)};
    return {};
}

// Expects the extension in lower case with its dot; ".DOCX" would not match.
bool ist_paket(std::string_view e) { return e == ".docx" || e == ".xlsx" || e == ".xlsm"; }

// The claim's "output" when it has the form this version writes.
std::optional<Ausgabebindung> bindung_aus(const Nachweis& cert) {
    // Two results must stay distinct: nullopt means the certificate claims no output and leads to
    // ungebunden, while an empty binding stands for a malformed claim and leads to veraendert.
    const auto claim = cert.find("claim");
    if (claim == cert.end() || !claim->is_object()) return std::nullopt;
    const auto o = claim->find("output");
    if (o == claim->end()) return std::nullopt;
    Ausgabebindung b;
    if (!o->is_object() || !o->contains("method") || !(*o)["method"].is_string() || !o->contains("sha256") ||
        !(*o)["sha256"].is_string())
        return Ausgabebindung{};  // an "output" of no known form binds to nothing this version can check
    b.verfahren = (*o)["method"].get<std::string>();
    b.sha256 = (*o)["sha256"].get<std::string>();
    if (o->contains("length")) {
        // A negative or fractional length makes the whole binding unusable rather than being
        // converted.
        if (!(*o)["length"].is_number_unsigned()) return Ausgabebindung{};
        b.laenge = (*o)["length"].get<std::uint64_t>();
    }
    return b;
}

}  // namespace

// Chooses by extension and returns false, with nothing written, for any other type.
bool nachweis_einbetten(const fs::path& path, const Aussteller& aussteller) {
    const std::string e = kleine_endung(path);
    if (ist_paket(e)) return nachweis_einbetten_opc(path, aussteller);
    if (e == ".pdf") return nachweis_einbetten_pdf(path, aussteller);
    return false;
}

// Embeds a finished certificate and ignores the binding offered. In a package, an "output" claim
// it already carries must match the new bytes or the embedding throws; without one it goes in
// unbound.
bool nachweis_einbetten(const fs::path& path, const Nachweis& cert) {
    return nachweis_einbetten(path, [&cert](const std::optional<Ausgabebindung>&) { return cert; });
}

bool nachweis_einbetten_opc(const fs::path& path, const Aussteller& aussteller) {
    std::string rels_name;
    std::optional<std::string> rels_text;
    std::string ct_text;
    std::set<std::string> namen;
    const zip::Archive paket = zip::Archive::open(path);
    // The main part decides which relationship file gets the link to the new item. A package with
    // neither part is declined before anything is written.
    if (paket.find("word/document.xml")) rels_name = "word/_rels/document.xml.rels";
    else if (paket.find("xl/workbook.xml")) rels_name = "xl/_rels/workbook.xml.rels";
    else return false;
    const zip::Entry* ct = paket.find("[Content_Types].xml");
    if (!ct) throw NachweisNichtLesbar("Das Paket hat kein [Content_Types].xml.");
    ct_text = paket.read(*ct, HOECHSTE_TEILGROESSE);
    if (const zip::Entry* r = paket.find(rels_name)) rels_text = paket.read(*r, HOECHSTE_TEILGROESSE);
    // Part names in these packages are compared without regard to case, so "customxml/ITEM1.xml"
    // has to block number 1 too.
    for (const auto& e : paket.entries()) namen.insert(klein(e.name));

    // Finds the lowest number free for the item, its properties and its relationships together:
    // with item1.xml and itemProps2.xml present, n becomes 3.
    int n = 1;
    auto belegt = [&](int i) {
        const std::string s = std::to_string(i);
        return namen.count(klein("customXml/item" + s + ".xml")) || namen.count(klein("customXml/itemProps" + s + ".xml")) ||
               namen.count(klein("customXml/_rels/item" + s + ".xml.rels"));
    };
    while (belegt(n)) ++n;
    const std::string ns = std::to_string(n);
    const std::string item = "customXml/item" + ns + ".xml";
    const std::string props = "customXml/itemProps" + ns + ".xml";

    // Collects the Id values already used, walking the tree with an explicit stack, because a
    // repeated Id would make the relationship part invalid.
    std::set<std::string> ids;
    if (rels_text) {
        const xml::Document rels = xml::parse(*rels_text);
        std::vector<xml::Node> stapel{rels.root()};
        while (!stapel.empty()) {
            xml::Node knoten = stapel.back();
            stapel.pop_back();
            if (auto id = knoten.attr("Id")) ids.insert(*id);
            for (const auto& kind : knoten.children()) stapel.push_back(kind);
        }
    }
    int k = 1;
    while (ids.count("rIdNachweis" + std::to_string(k))) ++k;
    // The target is relative to the folder of the main part, word/ or xl/, hence the leading
    // "../".
    const std::string beziehung = "<Relationship Id=\"rIdNachweis" + std::to_string(k) + "\" Type=\"" + std::string(REL_CUSTOMXML) +
                                  "\" Target=\"../" + item + "\"/>";

    std::list<Neuer_Teil> geaendert;
    std::list<Neuer_Teil> neu;
    std::string ct_neu = ct_text;
    if (ct_neu.find("PartName=\"/" + props + "\"") == std::string::npos)
        ct_neu = vor_schluss_einfuegen(ct_neu, "</Types>",
                                       "<Override PartName=\"/" + props + "\" ContentType=\"" + std::string(PROPS_TYP) + "\"/>");
    if (ct_neu.find("Extension=\"xml\"") == std::string::npos)
        ct_neu = vor_schluss_einfuegen(ct_neu, "</Types>", "<Default Extension=\"xml\" ContentType=\"application/xml\"/>");
    // Packages that name each relationship part by an override (as LibreOffice writes them)
    // have no default for the new item's relationships.
    if (ct_neu.find("Extension=\"rels\"") == std::string::npos)
        ct_neu = vor_schluss_einfuegen(ct_neu, "</Types>",
                                       "<Default Extension=\"rels\" ContentType=\"application/"
                                       "vnd.openxmlformats-package.relationships+xml\"/>");
    geaendert.push_back({"[Content_Types].xml", ct_neu});
    // An existing relationship part is replaced with the link added; if there is none, it is
    // created as a new part.
    if (rels_text)
        geaendert.push_back({rels_name, vor_schluss_einfuegen(*rels_text, "</Relationships>", beziehung)});
    else
        neu.push_back({rels_name, std::string(DEKLARATION) + "<Relationships xmlns=\"" + std::string(REL_NS) + "\">" + beziehung +
                                      "</Relationships>"});
    neu.push_back({props, std::string(DEKLARATION) + "<ds:datastoreItem ds:itemID=\"" + neue_guid() + "\" xmlns:ds=\"" +
                              std::string(DS_NS) + "\"><ds:schemaRefs><ds:schemaRef ds:uri=\"" + std::string(NACHWEIS_NS) +
                              "\"/></ds:schemaRefs></ds:datastoreItem>"});
    // Links the item to its properties part; this target is relative to customXml/, where both
    // lie.
    neu.push_back({"customXml/_rels/item" + ns + ".xml.rels",
                   std::string(DEKLARATION) + "<Relationships xmlns=\"" + std::string(REL_NS) + "\"><Relationship Id=\"rId1\" Type=\"" +
                       std::string(REL_CUSTOMXMLPROPS) + "\" Target=\"itemProps" + ns + ".xml\"/></Relationships>"});
    // The item last and stored: its length then moves no byte but those the digest leaves out.
    neu.push_back({item, ""});

    // Two side files are used: leer receives the package with an empty item, seite the same
    // package with the certificate filled in. The output itself stays untouched until ersetzen.
    const fs::path leer = seitendatei(path);
    std::optional<fs::path> seite;
    try {
        zip::Aenderungen a;
        for (const auto& teil : geaendert) a.ersetzt.insert_or_assign(teil.name, teil.inhalt);
        for (const auto& teil : neu) a.neu.emplace_back(teil.name, teil.inhalt);
        // The item has to be stored uncompressed, as bytes_gebunden accepts no other method.
        a.ungepackt.insert(item);
        zip::umschreiben(path, leer, a);
        // The package as it will be, but for the item's bytes: that is what the certificate binds.
        const std::string vorher = datei_bytes(leer);
        const std::optional<zip::Lage> l = zip::lage(vorher, item);
        // An empty item whose data position equals the start of the directory has no entry behind
        // it, so filling it shifts only the directory and what follows.
        if (!l || l->gepackt != 0 || l->daten != l->verzeichnis)
            throw NachweisNichtLesbar("Der Nachweis kann nicht als letzter Bestandteil des Pakets stehen.");
        // Package bindings carry no length; the check treats one that does as altered.
        const Nachweis cert = aussteller(Ausgabebindung{std::string(BINDUNG_BYTES), bytes_digest(vorher, *l), std::nullopt});

        seite = seitendatei(path);
        // The second pass starts from leer, not from the output, so that everything outside the
        // item stays as it was when the digest was taken.
        zip::Aenderungen fuellen;
        fuellen.ersetzt.emplace(item, item_text(cert));
        zip::umschreiben(leer, *seite, fuellen);
        // Proof: the written file opens with every consistency check and its bytes are those
        // the certificate binds (checked on the new item itself, which is not the one verify
        // reads where the package already carried a certificate).
        const std::string fertig = datei_bytes(*seite);
        (void)zip::Archive::from_bytes(fertig);
        // A certificate without an "output" claim has nothing to compare and skips this test.
        if (const auto b = bindung_aus(cert); b && !bytes_gebunden(fertig, item, cert, b->sha256))
            throw NachweisNichtLesbar("Das geschriebene Paket weicht vom gebundenen Inhalt ab.");
    } catch (...) {
        seite_entfernen(leer, "certificate.nachweis_einbetten_opc:tmp");
        if (seite) seite_entfernen(*seite, "certificate.nachweis_einbetten_opc:tmp");
        throw;
    }
    seite_entfernen(leer, "certificate.nachweis_einbetten_opc:tmp");
    ersetzen(*seite, path);
    return true;
}

// Appends fixed data whatever the binding is, and returns false if the PDF does not qualify or the
// attachment can't be read back.
bool _pdf_inkrementell_anhaengen(const fs::path& path, const std::string& name, const std::string& data) {
    return inkrementell(path, name, [&data](const std::optional<Ausgabebindung>&) { return data; });
}

bool nachweis_einbetten_pdf(const fs::path& path, const Aussteller& aussteller) {
    // The issuer can run up to three times for one PDF: for the file as it is, for the rewritten
    // copy if the first proof failed, and for the full rewrite. It must cope with repeated calls
    // and with a missing binding.
    const auto daten = [&aussteller](const std::optional<Ausgabebindung>& b) { return certificate_to_json(aussteller(b)); };
    const std::string name(NACHWEIS_DATEINAME);
    if (inkrementell(path, name, daten)) return true;
    // Rewritten into a PDF that takes the update; only an encrypted one is rewritten in full.
    const fs::path seite = seitendatei(path);
    try {
        pdf_nachweis::umschreiben(path, seite);
        // The binding now refers to the bytes of the rewritten copy. If that copy takes no update
        // either, the attachment is written from the original path and the certificate gets no
        // binding, so a later check can at best report ungebunden.
        if (!inkrementell(seite, name, daten)) pdf_nachweis::mit_anhang_schreiben(path, seite, name, std::string(BESCHREIBUNG), daten(std::nullopt));
    } catch (...) {
        seite_entfernen(seite, "certificate.nachweis_einbetten_pdf:tmp");
        throw;
    }
    ersetzen(seite, path);
    return true;
}

// Unlike the search inside packages and PDFs, parse errors pass to the caller here, and JSON that
// is not an object is returned as it is.
Nachweis nachweisdatei_lesen(const fs::path& path) { return nachweis_json(datei_bytes(path)); }
Nachweis nachweisdatei_aus_bytes(std::string_view bytes) { return nachweis_json(bytes); }

Nachweis nachweis_aus_bytes(std::string_view bytes, std::string_view endung) {
    if (endung == ".json") {
        Nachweis n = nachweis_json(bytes);
        // Well-formed JSON of another kind counts as no certificate, while malformed JSON still
        // throws.
        return n.is_object() ? n : Nachweis::object();
    }
    if (ist_paket(endung)) return aus_paket(zip::Archive::from_bytes(bytes)).cert;
    if (endung == ".pdf") return aus_pdf(bytes).cert;
    return Nachweis::object();
}

Nachweis nachweis_auslesen(const fs::path& path) {
    const std::string e = kleine_endung(path);
    if (e == ".json") return nachweis_aus_bytes(datei_bytes(path), e);
    if (ist_paket(e)) return aus_paket(zip::Archive::open(path)).cert;
    if (e == ".pdf") {
        std::string bytes;
        // A PDF that can't be read counts as having no certificate; for .json files and packages
        // the error goes to the caller.
        try {
            bytes = datei_bytes(path);
        } catch (const DateiNichtLesbar&) {
            erwartetes_fehlschlagen("certificate.nachweis_auslesen:pdf");
            return Nachweis::object();
        }
        return aus_pdf(bytes).cert;
    }
    return Nachweis::object();
}

Ausgabestand ausgabe_pruefen_bytes(std::string_view bytes, std::string_view endung, const Nachweis& cert) {
    // The outer optional is empty when the file holds a different certificate or none, the inner
    // one when the certificate claims no output. The callers need both to tell veraendert from
    // ungebunden.
    const auto bindung = [&cert](const Fund& fund) -> std::optional<std::optional<Ausgabebindung>> {
        // Another certificate than the one checked: the file changed in between.
        if (certificate_to_json(fund.cert) != certificate_to_json(cert)) return std::nullopt;
        return bindung_aus(fund.cert);
    };
    if (ist_paket(endung)) {
        const zip::Archive paket = zip::Archive::from_bytes(bytes);
        const Fund fund = aus_paket(paket);
        const auto gefunden = bindung(fund);
        if (!gefunden) return Ausgabestand::veraendert;
        const auto& b = *gefunden;
        if (!b) return Ausgabestand::ungebunden;
        if (b->laenge) return Ausgabestand::veraendert;
        if (b->verfahren == BINDUNG_BYTES)
            return bytes_gebunden(bytes, fund.item, fund.cert, b->sha256) ? Ausgabestand::unveraendert : Ausgabestand::veraendert;
        // An earlier version's binding: the parts alone.
        if (b->verfahren == BINDUNG_PAKET && b->sha256 == paket_digest(paket, fund.item)) return Ausgabestand::teile_unveraendert;
        return Ausgabestand::veraendert;
    }
    if (endung == ".pdf") {
        const Fund fund = aus_pdf(bytes);
        const auto gefunden = bindung(fund);
        // The attachment holds the certificate text exactly as it is embedded, byte for byte.
        if (!gefunden || fund.daten != certificate_to_json(fund.cert)) return Ausgabestand::veraendert;
        const auto& b = *gefunden;
        if (!b) return Ausgabestand::ungebunden;
        // The length comes from the certificate, so it is held against the file's size before the
        // bound prefix is cut out.
        if (b->verfahren != BINDUNG_PDF || !b->laenge || *b->laenge > bytes.size()) return Ausgabestand::veraendert;
        // With a length of 5000 in a file of 6200 bytes, the first 5000 are hashed and the other
        // 1200 must equal the update rebuilt below.
        const std::string vorher(bytes.substr(0, *b->laenge));
        if (sha256_hex(vorher) != b->sha256) return Ausgabestand::veraendert;
        // After the bound bytes comes exactly the certificate's own update, nothing else.
        const auto plan = pdf_nachweis::planen(vorher);
        // Relies on anhang giving identical bytes for the same plan, name, description and data;
        // anything varying, such as a time stamp, would make every PDF count as altered.
        const bool gleich = plan && bytes.substr(vorher.size()) ==
                                        pdf_nachweis::anhang(*plan, std::string(NACHWEIS_DATEINAME), std::string(BESCHREIBUNG), fund.daten);
        return gleich ? Ausgabestand::unveraendert : Ausgabestand::veraendert;
    }
    return Ausgabestand::ungebunden;
}

Ausgabestand ausgabe_pruefen(const fs::path& path, const Nachweis& cert) {
    const std::string e = kleine_endung(path);
    // Other types, .json included, are answered without reading the file.
    if (!ist_paket(e) && e != ".pdf") return Ausgabestand::ungebunden;
    return ausgabe_pruefen_bytes(datei_bytes(path), e, cert);
}

}  // namespace quarvel
