// Foreign bytes as a WordprocessingML part whose tracked changes are all rejected, as the reader
// does for the original version and the rejected copy does for every document, header, footer and
// notes part: format changes taken back, then every change rejected. The tree written afterwards
// must parse again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quarvel/frame/diag.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/reading/revisions.hpp"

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
    try {
        r::formatrevisionen_zuruecknehmen(doc.root());
        r::verwerfe_in_teil(doc.root());
    } catch (const r::UnsupportedRevision&) {
        return 0;
    }
    try {
        r::xml_aus_text(doc.to_string());
    } catch (const quarvel::Error&) {
        std::abort();  // the edit left a tree that does not parse again
    }
    return 0;
}
