// Foreign bytes as a WordprocessingML part through the shared tree routines, in the order the
// reader uses them for the final version of a header or footer: deleted rows, deleted paragraph
// marks merged, every remaining change accepted, volatile fields removed; then once more the
// clean-up of emptied containers. The tree written afterwards must parse again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quarvel/base/wml.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/reading/docx.hpp"
#include "quarvel/reading/docx_text.hpp"
#include "quarvel/reading/paketsicherheit.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool still = (quarvel::diagnose_ordner_festlegen("/dev/null/semvora"), true);
    (void)still;
    namespace r = quarvel::reading;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    quarvel::xml::Document doc;
    try {
        doc = r::xml_aus_text(bytes);
    } catch (const quarvel::Error&) {
        return 0;
    }
    const quarvel::xml::Node root = doc.root();
    try {
        r::docx::revisionen_aufloesen(root, false);
        r::docx::felder_entfernen(root);
        quarvel::wml::leere_behaelter_entfernen(root);
        // The reader's walks over the edited tree.
        for (const auto& p : quarvel::wml::alle(root, "p")) r::docx::absatz_rohtext(p, false);
        for (const auto& tbl : quarvel::wml::alle(root, "tbl")) r::docx::tabellenzeilen(tbl, false);
    } catch (const quarvel::Error&) {
        // a table nested too deeply
    }
    try {
        r::xml_aus_text(doc.to_string());
    } catch (const quarvel::Error&) {
        std::abort();  // the edit left a tree that does not parse again
    }
    return 0;
}
