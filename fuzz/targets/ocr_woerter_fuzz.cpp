// Foreign bytes as the recognition engine's word table, as a stored result of the result cache,
// and as the words the document-wide repairs and filters work on.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quarvel/base/text.hpp"
#include "quarvel/ocr/lesungen.hpp"
#include "quarvel/ocr/rauschfilter.hpp"
#include "quarvel/ocr/tesseract_tabelle.hpp"

using namespace quarvel::ocr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0: {
            // a table from Tesseract, on a page turned by -3 .. +3 degrees
            const double winkel = static_cast<double>(data[0] / 3 % 13) * 0.5 - 3.0;
            Woerter ws = _woerter_bereinigen(_tsv_woerter(bytes, 72.0 / 300, winkel, 2480, 3508));
            vereinheitliche_lesungen(ws);
            _woerter_zusammenfuehren(ws, _tsv_woerter(bytes, 1.0, 0.0, 100, 100));
            break;
        }
        case 1: {
            const nlohmann::json j = nlohmann::json::parse(bytes, nullptr, false);
            if (j.is_array())
                for (const nlohmann::json& e : j) wort_aus_json(e);
            break;
        }
        default: {
            // every line a word: the filters' text tests on arbitrary text
            Woerter ws;
            double y = 0;
            std::size_t anfang = 0;
            while (anfang <= bytes.size()) {
                std::size_t ende = bytes.find('\n', anfang);
                if (ende == std::string_view::npos) ende = bytes.size();
                const std::string_view zeile = bytes.substr(anfang, ende - anfang);
                const double conf = zeile.empty() ? -1 : static_cast<unsigned char>(zeile[0]) % 101;
                ws.push_back(wort(y, y / 3, y + 10, y / 3 + 8, quarvel::text::from_utf8(zeile), conf));
                _ohne_fuelllinienrest(ws.back().text);
                _sieht_aus_wie_wort(ws.back().text);
                y += 7;
                anfang = ende + 1;
            }
            ws = _entferne_linienrauschen(_unsichere_pruefen(std::move(ws)));
            _entferne_randlesungen(ws);
            vereinheitliche_lesungen(ws);
            break;
        }
    }
    return 0;
}
