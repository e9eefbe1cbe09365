// Foreign bytes as a WordprocessingML part through the shared tree routines, in the order the
// reader uses them for the final version of a header or footer: deleted rows, deleted paragraph
// marks merged, every remaining change accepted, volatile fields removed; then once more the
// clean-up of emptied containers, and the reader's walks over the edited tree. The tree written
// afterwards must parse again.
#include "quarvel/base/wml.hpp"
#include "quarvel/reading/docx.hpp"
#include "quarvel/reading/docx_text.hpp"
#include "wml_teil.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace r = quarvel::reading;
    const auto doc = fuzz::teil(data, size);
    if (!doc) return 0;
    const quarvel::xml::Node root = doc->root();
    try {
        r::docx::revisionen_aufloesen(root, false);
        r::docx::felder_entfernen(root);
        quarvel::wml::leere_behaelter_entfernen(root);
        for (const auto& p : quarvel::wml::alle(root, "p")) r::docx::absatz_rohtext(p, false);
        for (const auto& tbl : quarvel::wml::alle(root, "tbl")) r::docx::tabellenzeilen(tbl, false);
    } catch (const quarvel::Error&) {
        // a table nested too deeply
    }
    fuzz::wieder_lesbar(*doc);
    return 0;
}
