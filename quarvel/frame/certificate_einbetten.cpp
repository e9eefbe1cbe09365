#include "quarvel/frame/certificate_einbetten.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <list>
#include <set>

#include <openssl/rand.h>
// qpdf: the std::shared_ptr interfaces only, without the old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <zip.h>

#include "quarvel/base/pfad.hpp"
#include "quarvel/base/xml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/frame/pruefsumme.hpp"

namespace fs = std::filesystem;

namespace quarvel {
namespace {

constexpr std::string_view DEKLARATION = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr std::string_view REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view REL_CUSTOMXML = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXml";
constexpr std::string_view REL_CUSTOMXMLPROPS =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXmlProps";
constexpr std::string_view DS_NS = "http://schemas.openxmlformats.org/officeDocument/2006/customXml";
constexpr std::string_view PROPS_TYP = "application/vnd.openxmlformats-officedocument.customXmlProperties+xml";
constexpr std::string_view BESCHREIBUNG = "Semvora Vergleichsnachweis (signiert)";
constexpr std::uint64_t HOECHSTE_TEILGROESSE = 64ull << 20;

// A certificate file or embedded text that cannot be taken as a certificate.
class NachweisNichtLesbar : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "NachweisNichtLesbar"; }
};

std::string klein(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string zufallshex(std::size_t bytes) {
    std::string roh(bytes, '\0');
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
    h[12] = '4';
    h[16] = "89AB"[std::stoi(h.substr(16, 1), nullptr, 16) & 3];
    return "{" + h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20) + "}";
}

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
// skip it silently).
Nachweis nachweis_json(const std::string& bytes) {
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) throw NachweisNichtLesbar("Die Datei beginnt mit einer Byte-Reihenfolge-Marke.");
    return json_lesen(bytes);
}

// An exclusive, owner-only side file in the output's folder.
fs::path seitendatei(const fs::path& ausgabe) {
    for (int versuch = 0; versuch < 16; ++versuch) {
        fs::path seite = ausgabe.parent_path() / ("semvora_nachweis_" + klein(zufallshex(6)) + ausgabe.extension().string());
        const int fd = ::open(seite.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return seite;
        }
        if (errno != EEXIST) throw std::system_error(errno, std::generic_category(), "Hilfsdatei nicht anlegbar");
    }
    throw std::system_error(EEXIST, std::generic_category(), "Hilfsdatei nicht anlegbar");
}

// Gives the side file the output's permission bits and moves it over the output.
void ersetzen(const fs::path& seite, const fs::path& ausgabe) {
    try {
        fs::permissions(seite, fs::status(ausgabe).permissions(), fs::perm_options::replace);
    } catch (...) {
        stille_ausnahme("certificate._ersetzen:copymode");
    }
    fs::rename(seite, ausgabe);
}

void seite_entfernen(const fs::path& seite, std::string_view ort) {
    try {
        fs::remove(seite);
    } catch (...) {
        stille_ausnahme(ort);
    }
}

// --- packages ----------------------------------------------------------------------------------------

struct Neuer_Teil {
    std::string name;
    std::string inhalt;
};

void zip_fehler(zip_t* za, const std::string& was) {
    std::string grund = za ? zip_strerror(za) : "";
    throw zip::ZipError(was + (grund.empty() ? "" : ": " + grund));
}

zip_source_t* quelle(zip_t* za, const std::string& inhalt) {
    zip_source_t* q = zip_source_buffer(za, inhalt.data(), inhalt.size(), 0);
    if (!q) zip_fehler(za, "Paketteil nicht schreibbar");
    return q;
}

// Copies the package to the side file, replaces the changed parts in place (same order, time
// stamp and compression method) and appends the new parts compressed with deflate.
void paket_schreiben(const fs::path& original, const fs::path& seite, const std::list<Neuer_Teil>& geaendert,
                     const std::list<Neuer_Teil>& neu) {
    fs::copy_file(original, seite, fs::copy_options::overwrite_existing);
    int fehler = 0;
    zip_t* za = zip_open(seite.c_str(), 0, &fehler);
    if (!za) throw zip::ZipError("Paket nicht zu oeffnen");
    try {
        for (const auto& teil : geaendert) {
            const zip_int64_t idx = zip_name_locate(za, teil.name.c_str(), 0);
            zip_stat_t st;
            zip_stat_init(&st);
            if (idx < 0 || zip_stat_index(za, zip_uint64_t(idx), 0, &st) != 0) zip_fehler(za, "Paketteil fehlt");
            zip_source_t* q = quelle(za, teil.inhalt);
            if (zip_file_replace(za, zip_uint64_t(idx), q, 0) != 0) {
                zip_source_free(q);
                zip_fehler(za, "Paketteil nicht ersetzbar");
            }
            const zip_int32_t methode =
                (st.valid & ZIP_STAT_COMP_METHOD) && zip_compression_method_supported(st.comp_method, 1) ? st.comp_method : ZIP_CM_DEFLATE;
            if (zip_set_file_compression(za, zip_uint64_t(idx), methode, 0) != 0 ||
                ((st.valid & ZIP_STAT_MTIME) && zip_file_set_mtime(za, zip_uint64_t(idx), st.mtime, 0) != 0))
                zip_fehler(za, "Eintragseinstellungen nicht uebernehmbar");
        }
        for (const auto& teil : neu) {
            zip_source_t* q = quelle(za, teil.inhalt);
            const zip_int64_t idx = zip_file_add(za, teil.name.c_str(), q, ZIP_FL_ENC_UTF_8);
            if (idx < 0) {
                zip_source_free(q);
                zip_fehler(za, "Paketteil nicht hinzufuegbar");
            }
            if (zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 0) != 0) zip_fehler(za, "Kompression nicht setzbar");
        }
        if (zip_close(za) != 0) zip_fehler(za, "Paket nicht schreibbar");
    } catch (...) {
        zip_discard(za);
        throw;
    }
}

std::string vor_schluss_einfuegen(const std::string& text, std::string_view schluss, const std::string& einschub) {
    const auto pos = text.rfind(schluss);
    if (pos == std::string::npos) throw NachweisNichtLesbar("Paketteil ohne " + std::string(schluss));
    return text.substr(0, pos) + einschub + text.substr(pos);
}

// --- PDFs --------------------------------------------------------------------------------------------

std::string pdf_text(const std::string& t) { return QPDFObjectHandle::newUnicodeString(t).unparse(); }

std::string offset10(std::uint64_t wert) {
    char puffer[32];
    std::snprintf(puffer, sizeof puffer, "%010llu", static_cast<unsigned long long>(wert));
    return puffer;
}

// Up to n bytes of the file from the offset.
std::string stueck(std::ifstream& ein, std::uint64_t ab, std::size_t n) {
    std::string daten(n, '\0');
    ein.clear();
    ein.seekg(std::streamoff(ab));
    ein.read(daten.data(), std::streamsize(n));
    daten.resize(std::size_t(std::max<std::streamsize>(ein.gcount(), 0)));
    return daten;
}

// The previous cross-reference offset from the last "startxref" of the file's last 4096 bytes.
std::optional<std::uint64_t> letztes_startxref(std::string_view schwanz) {
    std::optional<std::uint64_t> gefunden;
    for (std::size_t pos = schwanz.find("startxref"); pos != std::string_view::npos; pos = schwanz.find("startxref", pos + 1)) {
        std::size_t i = pos + 9;
        const std::size_t leer = i;
        while (i < schwanz.size() && std::isspace(static_cast<unsigned char>(schwanz[i]))) ++i;
        if (i == leer || i >= schwanz.size() || !std::isdigit(static_cast<unsigned char>(schwanz[i]))) continue;
        std::uint64_t wert = 0;
        while (i < schwanz.size() && std::isdigit(static_cast<unsigned char>(schwanz[i]))) wert = wert * 10 + std::uint64_t(schwanz[i++] - '0');
        gefunden = wert;
    }
    return gefunden;
}

bool anhang_lesbar(const fs::path& pfad, const std::string& name) {
    QPDF q;
    q.setSuppressWarnings(true);
    q.processFile(pfad.c_str());
    QPDFEmbeddedFileDocumentHelper anhaenge(q);
    const bool gefunden = anhaenge.getEmbeddedFile(name) != nullptr;
    return gefunden && !q.anyWarnings();
}

void anhaengen(const fs::path& pfad, const std::string& bytes) {
    const int fd = ::open(pfad.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "PDF nicht schreibbar");
    std::size_t fertig = 0;
    int fehler = 0;
    while (fertig < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + fertig, bytes.size() - fertig);
        if (n <= 0) {
            fehler = errno ? errno : EIO;
            break;
        }
        fertig += std::size_t(n);
    }
    if (!fehler && ::fsync(fd) != 0) fehler = errno;
    if (::close(fd) != 0 && !fehler) fehler = errno;
    if (fehler) throw std::system_error(fehler, std::generic_category(), "PDF nicht schreibbar");
}

void pdf_neu_schreiben(const fs::path& pfad, const std::string& daten) {
    QPDF q;
    q.processFile(pfad.c_str());
    QPDFEmbeddedFileDocumentHelper anhaenge(q);
    auto strom = QPDFEFStreamObjectHelper::createEFStream(q, daten);
    strom.setSubtype("application/json");
    auto spez = QPDFFileSpecObjectHelper::createFileSpec(q, std::string(NACHWEIS_DATEINAME), strom);
    spez.setDescription(std::string(BESCHREIBUNG));
    anhaenge.replaceEmbeddedFile(std::string(NACHWEIS_DATEINAME), spez);
    const fs::path seite = seitendatei(pfad);
    try {
        QPDFWriter w(q, seite.c_str());
        w.write();
    } catch (...) {
        seite_entfernen(seite, "certificate.nachweis_einbetten_pdf:tmp");
        throw;
    }
    ersetzen(seite, pfad);
}

std::optional<Nachweis> objekt_aus(const std::string& bytes) {
    try {
        Nachweis n = nachweis_json(bytes);
        if (n.is_object()) return n;
    } catch (...) {
        erwartetes_fehlschlagen("certificate.nachweis_auslesen:json");
    }
    return std::nullopt;
}

Nachweis aus_paket(const fs::path& pfad) {
    const zip::Archive paket = zip::Archive::open(pfad);
    for (const auto& e : paket.entries()) {
        const std::string_view n = e.name;
        if (n.rfind("customXml/item", 0) != 0 || n.size() < 4 || n.substr(n.size() - 4) != ".xml" ||
            n.find("/itemProps") != std::string_view::npos)
            continue;
        try {
            xml::Document doc = xml::parse(paket.read(e, HOECHSTE_TEILGROESSE));
            xml::Node wurzel = doc.root();
            if (!wurzel || !wurzel.is(NACHWEIS_NS, "nachweis")) continue;
            if (auto n2 = objekt_aus(wurzel.text())) return *n2;
        } catch (const xml::XmlError&) {
            erwartetes_fehlschlagen("certificate.nachweis_auslesen:xml");
        }
    }
    return Nachweis::object();
}

Nachweis aus_pdf(const fs::path& pfad) {
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processFile(pfad.c_str());
        QPDFEmbeddedFileDocumentHelper anhaenge(q);
        auto spez = anhaenge.getEmbeddedFile(std::string(NACHWEIS_DATEINAME));
        if (!spez) return Nachweis::object();
        QPDFObjectHandle stroeme = spez->getEmbeddedFileStreams();
        if (!stroeme.isDictionary()) return Nachweis::object();
        for (const auto& schluessel : stroeme.getKeys()) {
            QPDFObjectHandle strom = stroeme.getKey(schluessel);
            if (!strom.isStream()) continue;
            try {
                auto puffer = strom.getStreamData(qpdf_dl_generalized);
                const std::string bytes(reinterpret_cast<const char*>(puffer->getBuffer()), puffer->getSize());
                if (auto n = objekt_aus(bytes)) return *n;
            } catch (const std::exception&) {
                erwartetes_fehlschlagen("certificate.nachweis_auslesen:strom");
            }
        }
    } catch (const std::exception&) {
        erwartetes_fehlschlagen("certificate.nachweis_auslesen:pdf");
    }
    return Nachweis::object();
}

}  // namespace

bool nachweis_einbetten(const fs::path& path, const Nachweis& cert) {
    const std::string e = kleine_endung(path);
    if (e == ".docx" || e == ".xlsx" || e == ".xlsm") return nachweis_einbetten_opc(path, cert);
    if (e == ".pdf") return nachweis_einbetten_pdf(path, cert);
    return false;
}

bool nachweis_einbetten_opc(const fs::path& path, const Nachweis& cert) {
    std::string rels_name;
    std::optional<std::string> rels_text;
    std::string ct_text;
    std::set<std::string> namen;
    {
        const zip::Archive paket = zip::Archive::open(path);
        if (paket.find("word/document.xml")) rels_name = "word/_rels/document.xml.rels";
        else if (paket.find("xl/workbook.xml")) rels_name = "xl/_rels/workbook.xml.rels";
        else return false;
        const zip::Entry* ct = paket.find("[Content_Types].xml");
        if (!ct) throw NachweisNichtLesbar("Das Paket hat kein [Content_Types].xml.");
        ct_text = paket.read(*ct, HOECHSTE_TEILGROESSE);
        if (const zip::Entry* r = paket.find(rels_name)) rels_text = paket.read(*r, HOECHSTE_TEILGROESSE);
        for (const auto& e : paket.entries()) namen.insert(klein(e.name));
    }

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
    geaendert.push_back({"[Content_Types].xml", ct_neu});
    if (rels_text)
        geaendert.push_back({rels_name, vor_schluss_einfuegen(*rels_text, "</Relationships>", beziehung)});
    else
        neu.push_back({rels_name, std::string(DEKLARATION) + "<Relationships xmlns=\"" + std::string(REL_NS) + "\">" + beziehung +
                                      "</Relationships>"});

    const std::string cert_id = cert.is_object() && cert.contains("id") && cert["id"].is_string() ? cert["id"].get<std::string>() : "";
    neu.push_back({item, std::string(DEKLARATION) + "<sv:nachweis xmlns:sv=\"" + std::string(NACHWEIS_NS) + "\" id=\"" +
                             xml_text(cert_id, true) + "\" format=\"" + xml_text(CERT_FORMAT, true) + "\">" +
                             xml_text(certificate_to_json(cert), false) + "</sv:nachweis>"});
    neu.push_back({props, std::string(DEKLARATION) + "<ds:datastoreItem ds:itemID=\"" + neue_guid() + "\" xmlns:ds=\"" +
                              std::string(DS_NS) + "\"><ds:schemaRefs><ds:schemaRef ds:uri=\"" + std::string(NACHWEIS_NS) +
                              "\"/></ds:schemaRefs></ds:datastoreItem>"});
    neu.push_back({"customXml/_rels/item" + ns + ".xml.rels",
                   std::string(DEKLARATION) + "<Relationships xmlns=\"" + std::string(REL_NS) + "\"><Relationship Id=\"rId1\" Type=\"" +
                       std::string(REL_CUSTOMXMLPROPS) + "\" Target=\"itemProps" + ns + ".xml\"/></Relationships>"});

    const fs::path seite = seitendatei(path);
    try {
        paket_schreiben(path, seite, geaendert, neu);
    } catch (...) {
        seite_entfernen(seite, "certificate.nachweis_einbetten_opc:tmp");
        throw;
    }
    ersetzen(seite, path);
    return true;
}

bool _pdf_inkrementell_anhaengen(const fs::path& path, const std::string& name, const std::string& data) {
    std::ifstream ein(path, std::ios::binary);
    if (!ein) throw DateiNichtLesbar("PDF nicht lesbar");
    const std::uint64_t laenge = fs::file_size(path);
    const std::string schwanz = stueck(ein, laenge > 4096 ? laenge - 4096 : 0, 4096);
    QPDF q;
    q.setSuppressWarnings(true);
    q.processFile(path.c_str());
    if (q.isEncrypted()) return false;
    QPDFObjectHandle trailer = q.getTrailer();
    if (trailer.hasKey("/W") || trailer.hasKey("/Index") ||
        (trailer.hasKey("/Type") && trailer.getKey("/Type").isNameAndEquals("/XRef")))
        return false;
    const auto vorher = letztes_startxref(schwanz);
    if (!vorher || *vorher >= laenge || stueck(ein, *vorher, 4) != "xref") return false;
    QPDFObjectHandle wurzel = trailer.getKey("/Root");
    if (!wurzel.isIndirect() || !wurzel.isDictionary()) return false;
    QPDFObjectHandle namen = wurzel.getKey("/Names");
    if (!namen.isNull() && !namen.isDictionary()) return false;
    QPDFObjectHandle groesse = trailer.getKey("/Size");
    if (!groesse.isInteger() || groesse.getIntValue() <= 0) return false;
    QPDFObjectHandle eingebettet = namen.isDictionary() ? namen.getKey("/EmbeddedFiles") : QPDFObjectHandle::newNull();
    if (!eingebettet.isNull() &&
        (!eingebettet.isDictionary() || eingebettet.hasKey("/Kids") || !eingebettet.getKey("/Names").isArray()))
        return false;
    const QPDFObjGen katalog = wurzel.getObjGen();
    const long long S = groesse.getIntValue();
    if (katalog.getObj() >= S) return false;

    std::string anhang;
    if (!schwanz.empty() && schwanz.back() != '\n' && schwanz.back() != '\r') anhang += '\n';
    std::vector<std::uint64_t> versatz;
    auto objekt = [&](long long nummer, int generation, const std::string& inhalt) {
        versatz.push_back(laenge + anhang.size());
        anhang += std::to_string(nummer) + " " + std::to_string(generation) + " obj\n" + inhalt + "\nendobj\n";
    };
    const std::string datenlaenge = std::to_string(data.size());
    objekt(S, 0, "<< /Type /EmbeddedFile /Subtype /application#2Fjson /Params << /Size " + datenlaenge + " >> /Length " + datenlaenge +
                     " >>\nstream\n" + data + "\nendstream");
    objekt(S + 1, 0, "<< /Type /Filespec /F " + pdf_text(name) + " /UF " + pdf_text(name) + " /Desc " + pdf_text(std::string(BESCHREIBUNG)) +
                         " /AFRelationship /Data /EF << /F " + std::to_string(S) + " 0 R >> >>");
    std::string namensbaum = "<<";
    if (namen.isDictionary())
        for (const auto& schluessel : namen.getKeys())
            if (schluessel != "/EmbeddedFiles")
                namensbaum += " " + QPDFObjectHandle::newName(schluessel).unparse() + " " + namen.getKey(schluessel).unparse();
    namensbaum += " /EmbeddedFiles << /Names [";
    if (eingebettet.isDictionary())
        for (auto eintrag : eingebettet.getKey("/Names").getArrayAsVector()) namensbaum += " " + eintrag.unparse();
    namensbaum += " " + pdf_text(name) + " " + std::to_string(S + 1) + " 0 R ] >> >>";
    objekt(S + 2, 0, namensbaum);
    std::string katalogtext = "<<";
    for (const auto& schluessel : wurzel.getKeys())
        if (schluessel != "/Names")
            katalogtext += " " + QPDFObjectHandle::newName(schluessel).unparse() + " " + wurzel.getKey(schluessel).unparse();
    katalogtext += " /Names " + std::to_string(S + 2) + " 0 R >>";
    objekt(katalog.getObj(), katalog.getGen(), katalogtext);

    const std::uint64_t xref = laenge + anhang.size();
    char generation[8];
    std::snprintf(generation, sizeof generation, "%05d", katalog.getGen());
    anhang += "xref\n" + std::to_string(katalog.getObj()) + " 1\n" + offset10(versatz[3]) + " " + generation + " n \n";
    anhang += std::to_string(S) + " 3\n";
    for (int i = 0; i < 3; ++i) anhang += offset10(versatz[std::size_t(i)]) + " 00000 n \n";
    anhang += "trailer\n<< /Size " + std::to_string(S + 3) + " /Root " + wurzel.unparse() + " /Prev " + std::to_string(*vorher);
    if (trailer.hasKey("/Info")) anhang += " /Info " + trailer.getKey("/Info").unparse();
    if (trailer.hasKey("/ID")) anhang += " /ID " + trailer.getKey("/ID").unparse();
    anhang += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";

    bool bewiesen = false;
    try {
        anhaengen(path, anhang);
        bewiesen = anhang_lesbar(path, name);
    } catch (...) {
        erwartetes_fehlschlagen("certificate._pdf_inkrementell_anhaengen:beweis");
    }
    if (!bewiesen) fs::resize_file(path, laenge);
    return bewiesen;
}

bool nachweis_einbetten_pdf(const fs::path& path, const Nachweis& cert) {
    const std::string daten = certificate_to_json(cert);
    try {
        if (_pdf_inkrementell_anhaengen(path, std::string(NACHWEIS_DATEINAME), daten)) return true;
    } catch (...) {
        stille_ausnahme("certificate.nachweis_einbetten_pdf:inkrementell");
    }
    pdf_neu_schreiben(path, daten);
    return true;
}

Nachweis nachweisdatei_lesen(const fs::path& path) { return nachweis_json(datei_bytes(path)); }

Nachweis nachweis_auslesen(const fs::path& path) {
    const std::string e = kleine_endung(path);
    if (e == ".json") {
        Nachweis n = nachweisdatei_lesen(path);
        return n.is_object() ? n : Nachweis::object();
    }
    if (e == ".docx" || e == ".xlsx" || e == ".xlsm") return aus_paket(path);
    if (e == ".pdf") return aus_pdf(path);
    return Nachweis::object();
}

}  // namespace quarvel
