// The embedded-object matching of the native Word road on foreign parts: the input is taken in as
// the original and as the revised document of two small unpacked packages, whose relationships
// name pictures, a missing part, an external link and targets that try to leave the package.
// A byte of the input chooses the tracked or the flat build, others which paragraphs of the two
// answer each other (at an offset, some none); the objects are matched, marked and carried
// (those in paragraphs that do not answer each other as moved), their findings entered, and in
// the flat build the change bookmarks placed. Checked:
// the tree writes XML that parses again, and nothing was written outside the result package.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "quarvel/base/wml.hpp"
#include "quarvel/native/objektabgleich.hpp"
#include "quarvel/native/objektbefunde.hpp"
#include "wml_teil.hpp"

namespace {

namespace fs = std::filesystem;
namespace n = quarvel::native;
using quarvel::xml::Node;

// Two 2 x 2 PNGs differing in one pixel (a changed picture pair).
const std::string PNG_A("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x13\x49\x44\x41\x54\x78\x9c\x63\x38\x61\x23\x22\xb7\xe0\x03\x03\x10\x03\x59\x00\x26\xa6\x05\x8d\x79\x96\xa2\x9f\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 76);
const std::string PNG_B("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x15\x49\x44\x41\x54\x78\x9c\x63\x38\x61\x23\x22\xb7\xe0\x03\x03\x10\xef\xb3\x11\x01\x00\x26\x88\x05\x83\xd8\x27\x58\x08\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 78);

const char* RELS =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"media/image1.png\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"media/image2.png\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"media/../../../../../../../../etc/hostname\"/>"
    "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"https://example.org/a.png\" TargetMode=\"External\"/>"
    "<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/oleObject\" "
    "Target=\"/word/embeddings/ole1.bin\"/>"
    "<Relationship Id=\"rIdSvAlt2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"media/sv_alt_1.png\"/></Relationships>";
const char* TYPEN =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";

void schreiben(const fs::path& p, const std::string& inhalt) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << inhalt;
}

// A package folder in its starting state: everything a former run carried in is gone.
void paket(const fs::path& ordner) {
    fs::remove_all(ordner);
    schreiben(ordner / "word" / "_rels" / "document.xml.rels", RELS);
    schreiben(ordner / "[Content_Types].xml", TYPEN);
    schreiben(ordner / "word" / "media" / "image1.png", PNG_A);
    schreiben(ordner / "word" / "media" / "image2.png", PNG_B);
    schreiben(ordner / "word" / "media" / "sv_alt_1.png", PNG_A);
    schreiben(ordner / "word" / "embeddings" / "ole1.bin", "ole");
}

std::size_t dateien(const fs::path& ordner) {
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(ordner)) n += e.is_regular_file();
    return n;
}

// The two package folders of this process, removed at its exit.
struct Arbeitsordner {
    fs::path pfad = fs::temp_directory_path() / ("objekte_fuzz_" + std::to_string(::getpid()));
    ~Arbeitsordner() {
        std::error_code egal;
        fs::remove_all(pfad, egal);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto neu = fuzz::teil(data, size);
    const auto alt = fuzz::teil(data, size);
    if (!neu || !alt || size == 0) return 0;
    static const Arbeitsordner ordner;
    const fs::path& basis = ordner.pfad;
    const fs::path neu_ordner = basis / "neu", alt_ordner = basis / "alt";
    paket(neu_ordner);
    paket(alt_ordner);

    n::Baukontext ctx(data[size - 1] % 2 == 0);
    quarvel::engine::CompareResult result;
    const Node root = neu->root();
    // The revised side loses its first object, so that something is removed and carried.
    for (Node r : quarvel::wml::alle(neu->root(), "drawing")) {
        r.parent().remove();
        break;
    }
    const auto absaetze = [](const Node& r) {
        const Node body = quarvel::wml::kind(r, "body");
        return body ? quarvel::wml::alle(body, "p") : std::vector<Node>{};
    };
    const std::vector<Node> neue = absaetze(root), alte = absaetze(alt->root());
    const std::size_t versatz = data[0] % 3;
    for (std::size_t i = 0; i < neue.size(); ++i)
        ctx.gegenstuecke.emplace_back(neue[i], i + versatz < alte.size() && (data[i % size] & 4) ? alte[i + versatz] : Node());
    const n::Objektbefund befund = n::kennzeichnen(ctx, root, neu_ordner, alt->root(), alt_ordner);
    n::objekt_befunde_eintragen(ctx, result, befund);
    if (ctx.flat) {
        int nummer = 1;
        if (const Node body = quarvel::wml::kind(root, "body"))
            for (const Node& p : quarvel::wml::alle(body, "p")) ctx.absatz_elemente[nummer++] = p;
        n::verzeichnis_lesezeichen_setzen(ctx, root, result);
    }
    fuzz::wieder_lesbar(*neu);
    // Carried parts go into the result package only; the original's stays as it was.
    if (dateien(alt_ordner) != 6) std::abort();
    return 0;
}
