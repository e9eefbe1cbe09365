// Foreign bytes as a WordprocessingML part whose tracked changes are all rejected, as the reader
// does for the original version and the rejected copy does for every document, header, footer and
// notes part: format changes taken back, then every change rejected. The tree written afterwards
// must parse again.
#include "quarvel/reading/revisions.hpp"
#include "wml_teil.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace r = quarvel::reading;
    const auto doc = fuzz::teil(data, size);
    if (!doc) return 0;
    try {
        r::formatrevisionen_zuruecknehmen(doc->root());
        r::verwerfe_in_teil(doc->root());
    } catch (const r::UnsupportedRevision&) {
        return 0;
    }
    fuzz::wieder_lesbar(*doc);
    return 0;
}
