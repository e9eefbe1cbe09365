#include "quarvel/reading/eingabepruefung.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

#include <array>

#include "quarvel/base/pfad.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/reading/paketsicherheit.hpp"

namespace quarvel::reading {

namespace fs = std::filesystem;

namespace {

enum class Befund { Gut, Geschuetzt, Beschaedigt };

Befund pdf_befund(const fs::path& pfad) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(pfad.c_str(), nullptr);
        return Befund::Gut;
    } catch (const QPDFExc& e) {
        return e.getErrorCode() == qpdf_e_password ? Befund::Geschuetzt : Befund::Beschaedigt;
    } catch (const std::exception&) {
        return Befund::Beschaedigt;
    }
}

// A package that breaks the unpacking limits (a ZIP bomb, names leaving the folder) is refused
// here too, so that it never reaches a reader.
Befund paket_befund(const fs::path& pfad) {
    try {
        const auto paket = zip::Archive::open(pfad);
        if (!paket.find("[Content_Types].xml")) return Befund::Beschaedigt;
        pruefe_paket(paket);
        return Befund::Gut;
    } catch (const std::exception&) {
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

std::string eingabe_pruefen(const fs::path& pfad, std::string_view lang) {
    const std::string name = pfad.filename().string();
    const std::string gezeigt = name.empty() ? pfad.string() : name;
    const auto satz = [&](std::string_view key) { return tr(key, lang, {{"f", gezeigt}}); };

    std::error_code ec;
    if (pfad.empty() || !fs::is_regular_file(pfad, ec)) return satz("err_datei_fehlt");
    const auto groesse = fs::file_size(pfad, ec);
    if (ec) return satz("err_datei_beschaedigt");
    if (groesse == 0) return satz("err_datei_leer");

    const std::string endung = kleine_endung(pfad);
    Befund befund = Befund::Gut;
    if (endung == ".pdf")
        befund = pdf_befund(pfad);
    else if (ist_paket_endung(endung))
        befund = paket_befund(pfad);
    switch (befund) {
        case Befund::Geschuetzt: return satz("err_pdf_geschuetzt");
        case Befund::Beschaedigt: return satz("err_datei_beschaedigt");
        case Befund::Gut: break;
    }
    return {};
}

}  // namespace quarvel::reading
