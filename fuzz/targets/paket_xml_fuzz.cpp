// Foreign bytes through the package and XML layer: as a ZIP package (directory check, entry
// names, every part read within the limits and parsed as a tree and as a stream, and streamed
// into a frame node by node) and, directly, as an XML document.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarvel/base/xml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/reading/paketsicherheit.hpp"

namespace {

namespace xml = quarvel::xml;
namespace r = quarvel::reading;

std::size_t walk(xml::Node node, int depth) {
    std::size_t n = node.text().size() + node.qname().size();
    if (depth > 300) return n;
    for (xml::Node child : node.children()) {
        n += child.attr("val", "http://schemas.openxmlformats.org/wordprocessingml/2006/main").value_or("").size();
        n += walk(child, depth + 1);
    }
    return n;
}

// The bytes as what a stream reader reads.
xml::StreamReader::Source quelle(std::string_view bytes) {
    return [bytes, pos = std::size_t{0}](char* buffer, std::size_t n) mutable {
        const std::size_t k = std::min(n, bytes.size() - pos);
        bytes.copy(buffer, k, pos);
        pos += k;
        return k;
    };
}

void parse_both(std::string_view bytes) {
    try {
        xml::Document doc = r::xml_aus_text(bytes);
        walk(doc.root(), 0);
        doc.to_string();
    } catch (const quarvel::Error&) {
    }
    try {
        xml::StreamReader reader(quelle(bytes));
        while (reader.next()) {
            reader.value();
            reader.attr("r");
        }
    } catch (const quarvel::Error&) {
    }
    // Streamed again and copied node by node into a frame, as large worksheets are: the root's
    // children whole, those of a "sheetData" one by one, then written.
    try {
        xml::StreamReader l(quelle(bytes));
        while (l.next() && l.kind() != xml::StreamReader::Kind::Element) {
        }
        if (l.kind() != xml::StreamReader::Kind::Element) return;
        xml::Document frame = xml::Document::with_root_like(l.current());
        xml::Node wurzel = frame.root();
        for (bool da = !l.is_empty_element() && l.next(); da && l.depth() == 1; da = l.skip()) {
            if (l.kind() == xml::StreamReader::Kind::EndElement) continue;
            if (l.name() != "sheetData") {
                wurzel.append_copy(l.expand());
                continue;
            }
            xml::Node daten = wurzel.append_copy(l.current(), false);
            if (l.is_empty_element()) continue;
            for (bool drin = l.next(); drin && l.depth() == 2; drin = l.skip()) {
                if (l.kind() == xml::StreamReader::Kind::EndElement) continue;
                xml::Node kopie = daten.append_copy(l.expand());
                kopie.markup();
                const xml::Detached weg = kopie.detach();
            }
        }
        frame.to_string();
    } catch (const quarvel::Error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    parse_both(bytes);
    try {
        const auto paket = quarvel::zip::Archive::from_bytes(bytes);
        try {
            r::pruefe_paket(paket, true);
        } catch (const r::PaketAbgewiesen&) {
        }
        int teile = 0;
        for (const auto& entry : paket.entries()) {
            quarvel::zip::safe_relative_path(entry.name);
            if (++teile > 50) break;
            try {
                if (auto teil = r::teil_lesen(paket, entry.name)) parse_both(*teil);
                if (auto strom = r::teil_strom(paket, entry.name))
                    while (strom->next()) strom->value();
            } catch (const quarvel::Error&) {
            }
        }
    } catch (const quarvel::Error&) {
    }
    return 0;
}
