#include "quarvel/reading/eingabepruefung.hpp"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <vector>

#include "quarvel/base/jpeg.hpp"
#include "quarvel/base/ole.hpp"
#include "quarvel/base/pfad.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/docx_formate.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/reading/paketsicherheit.hpp"

namespace quarvel::reading {

namespace fs = std::filesystem;

namespace {

enum class Befund { Gut, Geschuetzt, Beschaedigt, Grenze };

// Whether the image is a JPEG (its one filter DCTDecode) whose data cannot be decoded whole.
bool jpeg_beschaedigt(QPDFObjectHandle& bild) {
    QPDFObjectHandle filter = bild.getDict().getKey("/Filter");
    if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
    if (!filter.isName() || filter.getName() != "/DCTDecode") return false;
    try {
        const std::shared_ptr<Buffer> daten = bild.getRawStreamData();
        return !jpeg::lesbar(std::string_view(reinterpret_cast<const char*>(daten->getBuffer()), daten->getSize()));
    } catch (const std::exception&) {
        return true;
    }
}

// A PDF that qpdf cannot open, or whose pages it cannot find (a file cut short before its page
// tree, which a reader would take for a document without pages), is damaged; so is one whose
// pages show JPEG images that cannot be decoded whole (their numbers, from 1, in *seiten), which
// would be compared as blank or half-blank pages.
Befund pdf_befund(const fs::path& pfad, std::vector<int>* seiten) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(pfad.c_str(), nullptr);
        std::vector<QPDFPageObjectHelper> alle = QPDFPageDocumentHelper(pdf).getAllPages();
        if (alle.empty()) return Befund::Beschaedigt;
        std::map<QPDFObjGen, bool> geprueft;  // an image shown on many pages is decoded once
        for (std::size_t i = 0; i < alle.size(); ++i) {
            bool beschaedigt = false;
            alle[i].forEachImage(true, [&](QPDFObjectHandle& bild, QPDFObjectHandle&, const std::string&) {
                const auto [stelle, neu] = geprueft.try_emplace(bild.getObjGen(), false);
                if (neu) stelle->second = jpeg_beschaedigt(bild);
                beschaedigt = beschaedigt || stelle->second;
            });
            if (beschaedigt) seiten->push_back(static_cast<int>(i) + 1);
        }
        return seiten->empty() ? Befund::Gut : Befund::Beschaedigt;
    } catch (const QPDFExc& e) {
        return e.getErrorCode() == qpdf_e_password ? Befund::Geschuetzt : Befund::Beschaedigt;
    } catch (const std::exception&) {
        return Befund::Beschaedigt;
    }
}

// An Office package encrypted with a password is stored as an OLE compound file holding the
// stream "EncryptedPackage" instead of the ZIP package. A renamed old-format file is an OLE
// file without that stream.
bool verschluesseltes_paket(const fs::path& pfad) {
    const auto namen = ole::oberste_namen(pfad);
    return namen && std::find(namen->begin(), namen->end(), "EncryptedPackage") != namen->end();
}

bool ist_word_endung(std::string_view endung) { return endung == ".docx" || endung == ".docm"; }

// Every XML part the Word reader may parse (those in the main part's folder, the package's
// relationships and content types) must be well-formed XML within the parser's limits, or the
// run would end in the middle with the parser's own words. Each part is parsed as the reader
// parses it, one at a time.
// The tree of "word/document.xml", when that is the main part, is kept in *dokument.
void word_teile_pruefen(const zip::Archive& paket, std::optional<xml::Document>* dokument) {
    const std::string haupt = docx::hauptteil_name(paket);
    if (haupt.empty()) throw docx::DocxUnlesbar("kein Word-Hauptteil");
    const std::string ordner = haupt.substr(0, haupt.rfind('/') + 1);
    for (const zip::Entry& e : paket.entries()) {
        const bool paketweit = e.name == "[Content_Types].xml" || e.name == "_rels/.rels";
        if (e.size == 0 || !im_speicher_gelesen(e.name) || !(paketweit || e.name.starts_with(ordner))) continue;
        xml::Document baum = xml_aus_text(*teil_lesen(paket, e.name));
        if (dokument && e.name == haupt && haupt == "word/document.xml") *dokument = std::move(baum);
    }
}

// A package that breaks the limits of reading it (a ZIP bomb, names leaving the folder, an XML
// part beyond the parser's limits) is refused here with the limit it broke in *grenze, and a
// damaged one (two entries of one name, a local header contradicting the directory, a damaged XML
// part) as damaged, so that neither reaches a reader. What went wrong goes to the diagnostic log.
Befund paket_befund(const fs::path& pfad, std::string_view endung, std::optional<xml::Document>* dokument,
                    std::string* grenze) {
    try {
        const auto paket = zip::Archive::open(pfad);
        if (!paket.find("[Content_Types].xml")) return Befund::Beschaedigt;
        pruefe_paket_zum_lesen(paket);
        if (ist_word_endung(endung)) word_teile_pruefen(paket, dokument);
        return Befund::Gut;
    } catch (const PaketAbgewiesen& e) {
        log_exception("reading.eingabe_pruefen");
        *grenze = e.what();
        return Befund::Grenze;
    } catch (const xml::XmlGrenze& e) {
        log_exception("reading.eingabe_pruefen");
        *grenze = e.what();
        return Befund::Grenze;
    } catch (const std::exception&) {
        if (verschluesseltes_paket(pfad)) return Befund::Geschuetzt;
        log_exception("reading.eingabe_pruefen");
        return Befund::Beschaedigt;
    }
}

bool ist_paket_endung(std::string_view endung) {
    static constexpr std::array<std::string_view, 5> PAKETE = {".docx", ".xlsx", ".pptx", ".docm", ".xlsm"};
    for (std::string_view p : PAKETE)
        if (p == endung) return true;
    return false;
}

}  // namespace

namespace {

std::string pruefen(const fs::path& pfad, std::string_view lang, std::optional<xml::Document>* dokument) {
    const std::string name = pfad.filename().string();
    const std::string gezeigt = name.empty() ? pfad.string() : name;
    const auto satz = [&](std::string_view key) { return tr(key, lang, {{"f", gezeigt}}); };

    if (pfad.empty()) return satz("err_datei_fehlt");
    std::error_code ec;
    const fs::file_status status = fs::status(pfad, ec);
    // Only a path that leads nowhere is missing; one the system cannot follow (a loop of
    // links, a name too long, a folder without access) is a fault of its own.
    if (ec && status.type() != fs::file_type::not_found) return satz("err_datei_beschaedigt");
    if (status.type() == fs::file_type::directory) return satz("err_ordner_statt_datei");
    if (status.type() != fs::file_type::regular) return satz("err_datei_fehlt");
    const auto groesse = fs::file_size(pfad, ec);
    if (ec) return satz("err_datei_beschaedigt");
    if (groesse == 0) return satz("err_datei_leer");

    const std::string endung = kleine_endung(pfad);
    Befund befund = Befund::Gut;
    std::string grenze;
    std::vector<int> seiten;
    if (endung == ".pdf")
        befund = pdf_befund(pfad, &seiten);
    else if (ist_paket_endung(endung))
        befund = paket_befund(pfad, endung, dokument, &grenze);
    switch (befund) {
        case Befund::Geschuetzt: return satz(endung == ".pdf" ? "err_pdf_geschuetzt" : "err_paket_geschuetzt");
        case Befund::Beschaedigt: {
            // The damaged pages by number, the first ten of them.
            std::string text = satz("err_datei_beschaedigt");
            for (std::size_t i = 0; i < seiten.size() && i < 10; ++i)
                text += " " + tr("err_pdf_seite", lang, {{"n", std::to_string(seiten[i])}});
            return text;
        }
        case Befund::Grenze: return tr("err_datei_grenze", lang, {{"f", gezeigt}, {"g", grenze}});
        case Befund::Gut: break;
    }
    return {};
}

}  // namespace

std::string eingabe_pruefen(const fs::path& pfad, std::string_view lang) { return pruefen(pfad, lang, nullptr); }

std::string eingabe_pruefen(const fs::path& pfad, std::string_view lang, std::vector<Vorgelesen>& vorgelesen) {
    const std::optional<Dateistand> stand = dateistand(pfad);
    std::optional<xml::Document> hauptteil;
    std::string satz = pruefen(pfad, lang, &hauptteil);
    if (satz.empty() && hauptteil && stand)
        vorgelesen.push_back(Vorgelesen{pfad, stand, std::make_shared<const xml::Document>(std::move(*hauptteil))});
    return satz;
}

std::shared_ptr<const xml::Document> vorgelesen_nehmen(std::vector<Vorgelesen>& vorgelesen, const fs::path& pfad) {
    for (Vorgelesen& v : vorgelesen) {
        if (v.pfad != pfad || !v.hauptteil) continue;
        std::shared_ptr<const xml::Document> baum = std::move(v.hauptteil);
        v.hauptteil.reset();
        if (dateistand(pfad) != v.stand) return nullptr;
        return baum;
    }
    return nullptr;
}

}  // namespace quarvel::reading
