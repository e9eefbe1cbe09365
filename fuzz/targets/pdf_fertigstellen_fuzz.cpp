// A foreign PDF through the finishing pass, as the annotated PDF and the printed redline hand
// theirs to it: destinations, links, outline entries below existing ones, artifacts, metadata and
// an attachment are added. A file qpdf cannot read must fail with PdfSchreibfehler, nothing else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarvel/base/pdf_write.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarvel::pdf_write;
    Fertigstellung f;
    f.ziele = {{"a", 1, 10, 700}, {"b", 2, 10, 600}};
    f.verweise = {{1, 0, 0, 10, 10, "b"}, {2, 0, 0, 10, 10, "a"}, {1, 0, 0, 10, 10, "vorhanden"}};
    f.gliederung = {{"A", "a", 0, false}, {"B", "b", 1, true}, {"C", "vorhanden", 0, false}};
    f.gliederung_zeigen = true;
    f.artefakte = {{1, 0, 0, 0, 100, 2.2, 1, 0, 0, {}}};
    f.metadaten = {.title = "T", .author = "A", .subject = "S", .creator = "C", .producer = "P", .lang = "de"};
    f.anhaenge = {{"a.json", "{}", "application/json", "x"}};
    try {
        fertigstellen(std::string_view(reinterpret_cast<const char*>(data), size), f);
    } catch (const PdfSchreibfehler&) {
    }
    return 0;
}
