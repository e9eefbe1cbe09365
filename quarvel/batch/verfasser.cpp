// The editor names a file records about itself (see verfasser in fassungsanalyse.hpp).
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "quarvel/base/pfad.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/base/xml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/batch/fassungsanalyse.hpp"
#include "quarvel/batch/pdf_info.hpp"
#include "quarvel/reading/paketsicherheit.hpp"

namespace quarvel::batch {

namespace fs = std::filesystem;

namespace {

// Longest editor name taken from a tracked change, in characters.
constexpr std::size_t AUTOR_HOECHSTENS = 60;

// Collects names in the order they are offered and ignores further ones once hoechstens names are
// held. That limit defaults to 0, so a Namen built without one takes nothing; both users below set
// it.
struct Namen {
    std::vector<std::string> liste;
    std::size_t hoechstens = 0;
    bool voll() const { return liste.size() >= hoechstens; }
    void dazu(std::string_view roh) {
        if (voll()) return;
        // Names are compared in their stripped form and with case: " Anna " after "Anna" is
        // dropped, while "anna" is kept as a second name.
        const std::string name = text::to_utf8(text::strip(text::from_utf8(roh)));
        if (!name.empty() && std::find(liste.begin(), liste.end(), name) == liste.end()) liste.push_back(name);
    }
    std::string verbunden() const {
        std::string out;
        for (const auto& n : liste) out += (out.empty() ? "" : ", ") + n;
        return out;
    }
};

// Every element in document order with a namespace, this local name and non-blank text.
void kernangaben(const xml::Node& wurzel, std::string_view lokal, Namen& namen) {
    // An explicit stack replaces recursion, so deep nesting in the XML cannot exhaust the call
    // stack.
    std::vector<xml::Node> stapel{wurzel};
    while (!stapel.empty()) {
        const xml::Node n = stapel.back();
        stapel.pop_back();
        if (n.is_element() && !n.ns().empty() && n.name() == lokal) namen.dazu(n.text());
        auto kinder = n.children();
        // Children go on in reverse so that the first child is popped first. This gives document
        // order, which decides who gets a place before the limit is reached.
        stapel.insert(stapel.end(), kinder.rbegin(), kinder.rend());
    }
}

// The w:author attribute values of the XML text as written (character references unresolved):
// 1 to AUTOR_HOECHSTENS characters without a double quote.
void autoren(std::string_view xml, Namen& namen) {
    static constexpr std::string_view ATTRIBUT = "w:author=\"";
    // Stops as soon as the list is full, so a long document is not searched to its end for names
    // that would be ignored.
    for (std::size_t pos = xml.find(ATTRIBUT); pos != std::string_view::npos && !namen.voll();
         pos = xml.find(ATTRIBUT, pos + 1)) {
        const std::size_t anfang = pos + ATTRIBUT.size();
        const std::size_t ende = xml.find('"', anfang);
        if (ende == std::string_view::npos) break;
        const std::string_view wert = xml.substr(anfang, ende - anfang);
        // The length is taken from the decoded text before dazu strips it. A longer value is
        // skipped whole, not cut.
        const std::size_t zeichen = text::from_utf8(wert).size();
        if (zeichen >= 1 && zeichen <= AUTOR_HOECHSTENS) namen.dazu(wert);
    }
}

// Core properties come first and change authors fill the places left. With lastModifiedBy "Anna",
// creator "Ben" and the change authors "Anna", "Cem" and "Dora", the result is "Anna, Ben, Cem".
std::string word_verfasser(const fs::path& pfad) {
    const zip::Archive paket = zip::Archive::open(pfad);
    Namen namen{{}, 3};
    if (const auto kern = reading::teil_lesen(paket, "docProps/core.xml")) {
        const xml::Document doc = reading::xml_aus_text(*kern);
        kernangaben(doc.root(), "lastModifiedBy", namen);
        kernangaben(doc.root(), "creator", namen);
    }
    if (const auto dokument = reading::teil_lesen(paket, "word/document.xml"))
        autoren(text::utf8_ohne_fehler(*dokument), namen);
    return namen.verbunden();
}

std::string pdf_verfasser(const fs::path& pfad) {
    Namen namen{{}, 2};
    for (const std::string& wert : pdf_info_werte(pfad, {"/Author", "/Creator"})) namen.dazu(wert);
    return namen.verbunden();
}

}  // namespace

// Chooses the reader by file extension. Other extensions, files without names and files whose
// reading throws all give an empty string, so a caller cannot tell these cases apart.
std::string verfasser(const fs::path& pfad) {
    try {
        const std::string endung = kleine_endung(pfad);
        if (endung == ".docx" || endung == ".docm") return word_verfasser(pfad);
        if (endung == ".pdf") return pdf_verfasser(pfad);
    } catch (const std::exception&) {
        return {};
    }
    return {};
}

}  // namespace quarvel::batch
