/*
 * Finds the pictures, drawings and embedded objects that differ between two versions of a document
 * and marks them in the result package. sammeln turns runs into Objekt entries with a signature,
 * abgleichen pairs equal signatures, and abgleichen_mit_aehnlichkeit pairs leftover pictures that
 * look alike. kennzeichnen then marks the differences, with coloured frames in flat mode and with
 * revision wrappers otherwise, and brings removed objects back through Traeger. Traeger saves
 * relationships and content types only in schreiben, so that call must follow the last tragen. The
 * lists share their Objekt entries by pointer, so a flag set during matching is seen in each list.
 */
#include "quarvel/native/objektabgleich.hpp"

#include <openssl/evp.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/engine/formats.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/native/absatzinhalte.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/native/injektor.hpp"
#include "quarvel/native/wbaum.hpp"

namespace quarvel::native {

namespace fs = std::filesystem;
using xml::Node;

namespace {

constexpr std::string_view WP = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr std::string_view WP14 = "http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing";
constexpr std::string_view PIC = "http://schemas.openxmlformats.org/drawingml/2006/picture";
constexpr std::string_view WPS = "http://schemas.microsoft.com/office/word/2010/wordprocessingShape";
constexpr std::string_view VML = "urn:schemas-microsoft-com:vml";
constexpr std::string_view CT = "http://schemas.openxmlformats.org/package/2006/content-types";

// Edge length of the square thumbnails in pixels.
constexpr int BILD_KANTE = 32;
// Lowest similarity at which two pictures count as one changed picture. The quick check on the
// mean values uses it too: at 0.9 the means may differ by at most 25.5 of 255.
constexpr double BILD_AEHNLICH = 0.9;
// A removed picture is compared with the inserted pictures nearest its place only, this many on
// either side in document order: a changed picture stays near its place, and the pairing grows
// linearly with the number of pictures.
constexpr std::size_t BILD_FENSTER = 32;
// 28575 EMU at 12700 per point are 2.25 points. That is the same width as the 18 eighths of a
// point of the run border and the 2.25pt of the VML outline, so these frames look alike.
constexpr std::string_view RAHMEN_EMU = "28575";
constexpr std::string_view HAUPTTEIL = "document.xml";
constexpr std::string_view RAHMEN_ACHTELPUNKT = "18";

// DrawingML elements are accepted in the transitional and in the strict namespace.
bool ist_a(const Node& n, std::string_view local) { return wml::ist_in(n, wml::A, wml::A_STRICT, local); }
bool ist_r_ns(std::string_view ns) { return ns == wml::R || ns == wml::R_STRICT; }


// --- packages -----------------------------------------------------------------------------------

struct Beziehung {
    std::string target;
    std::string type;
    // The package format treats a relationship without a TargetMode as internal.
    std::string mode = "Internal";
};
using Beziehungen = std::map<std::string, Beziehung, std::less<>>;

// The relationships file of the part named teil below word/.
fs::path beziehungsdatei(const fs::path& workdir, std::string_view teil) {
    // For header1.xml this gives word/_rels/header1.xml.rels.
    return workdir / "word" / "_rels" / (std::string(teil) + ".rels");
}

Beziehungen beziehungen_lesen(const fs::path& datei) {
    Beziehungen aus;
    try {
        if (!fs::is_regular_file(datei)) return aus;
        const xml::Document doc = xml::parse_file(datei);
        for (const Node& r : doc.root().children(wml::PAKET_REL, "Relationship")) {
            const auto id = r.attr("Id");
            if (!id) continue;
            aus[*id] = {r.attr("Target").value_or(""), r.attr("Type").value_or(""), r.attr("TargetMode").value_or("Internal")};
        }
    } catch (const std::exception&) {
        // Entries read before the failure are dropped, so the caller gets the complete map or an
        // empty one.
        aus.clear();
    }
    return aus;
}

// A relative path of the package, normalised, or empty when it would leave the package.
fs::path im_paket(const fs::path& relativ) {
    // The normalisation works on the text of the path alone: "word/../media/a.png" becomes
    // "media/a.png" and passes, while "word/../../a.png" becomes "../a.png" and is refused below.
    const fs::path n = relativ.lexically_normal();
    if (n.empty() || n.is_absolute() || n.has_root_name() || n.has_root_directory()) return {};
    for (const fs::path& teil : n)
        if (teil == "..") return {};
    // A path that ends in a slash has no file name and denotes a directory.
    if (n.filename().empty()) return {};
    return n;
}

bool regulaere_datei(const fs::path& p) {
    std::error_code fehler;
    // symlink_status does not follow links, so a symbolic link does not count as a regular file.
    // With the error code a missing file gives false instead of an exception.
    return fs::symlink_status(p, fehler).type() == fs::file_type::regular;
}

// The file of the package that a relationship target names (below word/, else below the root),
// or empty: web and file targets and targets leaving the package never name one.
fs::path paketdatei(const fs::path& workdir, std::string_view target) {
    for (std::string_view schema : {"http:", "https:", "mailto:", "file:"})
        if (target.substr(0, schema.size()) == schema) return {};
    while (!target.empty() && target.front() == '/') target.remove_prefix(1);
    if (target.empty()) return {};
    // "media/image1.png" is found below word/ at the first try. "/word/media/image1.png" has lost
    // its slash by now, does not exist as word/word/media/image1.png, and is found from the
    // package root at the second try.
    for (const fs::path& kandidat : {im_paket(fs::path("word") / fs::path(std::string(target))), im_paket(fs::path(std::string(target)))})
        if (!kandidat.empty() && regulaere_datei(workdir / kandidat)) return workdir / kandidat;
    return {};
}

std::string hex(const unsigned char* d, unsigned int n) {
    static const char* ziffern = "0123456789abcdef";
    std::string aus;
    for (unsigned int i = 0; i < n; ++i) {
        // The high half of the byte comes first, so 0x2f gives "2f".
        aus += ziffern[d[i] >> 4];
        aus += ziffern[d[i] & 15];
    }
    return aus;
}

// One object computes one checksum: add any number of blocks, then call hex_digest once, which
// closes the context. The unique_ptr frees the context even when the constructor throws.
struct Sha1 {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx{EVP_MD_CTX_new(), EVP_MD_CTX_free};
    Sha1() {
        if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1) throw Error("SHA-1 nicht verfuegbar");
    }
    void add(const char* d, std::size_t n) { EVP_DigestUpdate(ctx.get(), d, n); }
    std::string hex_digest() {
        unsigned char d[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_DigestFinal_ex(ctx.get(), d, &n);
        return hex(d, n);
    }
};

std::string sha1_bytes(std::string_view bytes) {
    Sha1 h;
    h.add(bytes.data(), bytes.size());
    return h.hex_digest();
}

// Checksums of part files for one call of kennzeichnen, read in blocks of 64 KiB.
class Pruefsummen {
public:
    // Reads each path once and afterwards answers from the map, so a file changed in between keeps
    // its first checksum. A file that cannot be opened raises, which makes sammeln leave out the
    // object that refers to it.
    std::string von(const fs::path& datei) {
        const auto it = werte_.find(datei.string());
        if (it != werte_.end()) return it->second;
        std::ifstream in(datei, std::ios::binary);
        if (!in) throw Error("Teil nicht lesbar");
        Sha1 h;
        std::vector<char> block(65536);
        while (in) {
            in.read(block.data(), static_cast<std::streamsize>(block.size()));
            // The last read usually comes up short and ends the loop, but its bytes still count;
            // gcount says how many there are.
            h.add(block.data(), static_cast<std::size_t>(in.gcount()));
        }
        return werte_[datei.string()] = h.hex_digest();
    }

private:
    std::unordered_map<std::string, std::string> werte_;
};

// --- collecting ---------------------------------------------------------------------------------

bool in_fallback(const Node& n) {
    // A fallback repeats, for older readers, content that also stands in the preferred branch, so
    // its paragraphs would otherwise be counted twice.
    for (Node a = n.parent(); a; a = a.parent())
        if (ist_fallback(a)) return true;
    return false;
}

// The paragraphs of the body of a document, or of a header or footer part.
std::vector<Node> absatzliste(const Node& root) {
    // The index in this list is the paragraph number kept in Objekt::absatz. sammeln and
    // kennzeichnen both number paragraphs through this function, so their indices fit together.
    std::vector<Node> aus;
    // Only a document has a body element; a header or footer part holds its paragraphs below its
    // own root.
    const Node body = wml::ist(root, "document") ? wml::kind(root, "body") : root;
    if (!body) return aus;
    for (const Node& p : wml::alle(body, "p"))
        if (!in_fallback(p)) aus.push_back(p);
    return aus;
}

// Deleted text is included along with the current text, and a tab counts as one character.
std::u32string absatztext(const Node& p) {
    std::u32string aus;
    for (const Node& n : wml::suche(p, [](const Node& k) { return ist_eins(k, {"t", "delText", "tab"}); })) {
        if (wml::ist(n, "tab"))
            aus += U'\t';
        else
            aus += text::from_utf8(n.text());
    }
    return aus;
}

// Whether something between the run and its paragraph (both excluded) matches.
bool zwischen(const Node& lauf, const Node& p, const std::function<bool(const Node&)>& pred) {
    // The walk ends at p, so that wrappers around the paragraph itself, such as a text box it
    // stands in, do not count.
    for (Node a = lauf.parent(); a && !(a == p); a = a.parent())
        if (pred(a)) return true;
    return false;
}

// When a run holds more than one of these, the order of the names decides, not the order in the
// run.
Node objektelement(const Node& lauf) {
    for (std::string_view tag : {"drawing", "pict", "object"})
        if (Node k = wml::kind(lauf, tag)) return k;
    return {};
}

// Empty when the object has no graphicData, as with plain VML.
std::string graphic_uri(const Node& objekt) {
    for (const Node& g : wml::suche(objekt, [](const Node& n) { return ist_a(n, "graphicData"); }))
        return g.attr("uri").value_or("");
    return {};
}

bool hat_blip(const Node& o) {
    return !wml::suche(o, [](const Node& n) { return ist_a(n, "blip"); }).empty();
}

// True for an object that is nothing but a text box: no picture and no chart in it. sammeln leaves
// such objects out, since absatzliste already lists the paragraphs inside them as paragraphs of
// their own.
bool nur_textfeld(const Node& o) {
    if (wml::alle(o, "txbxContent").empty()) return false;
    if (hat_blip(o) || !wml::suche(o, [](const Node& n) { return n.is(VML, "imagedata"); }).empty()) return false;
    for (const Node& g : wml::suche(o, [](const Node& n) { return ist_a(n, "graphicData"); }))
        if (g.attr("uri").value_or("").find("chart") != std::string::npos) return false;
    return true;
}

// The kind decides what happens later: only "bild" is compared by its looks. Charts and diagrams
// are recognised by a word in the URI of their graphic data, and what fits nothing else is a
// drawing.
std::string art_von(const Node& o) {
    if (wml::ist(o, "object")) return "objekt";
    if (wml::ist(o, "pict"))
        return wml::suche(o, [](const Node& n) { return n.is(VML, "imagedata"); }).empty() ? "zeichnung" : "bild";
    // The picture test comes before the URI test, so a drawing that contains a picture counts as a
    // picture.
    if (hat_blip(o) || !wml::suche(o, [](const Node& n) { return n.is(PIC, "pic"); }).empty()) return "bild";
    for (const Node& g : wml::suche(o, [](const Node& n) { return ist_a(n, "graphicData"); })) {
        const std::string uri = g.attr("uri").value_or("");
        if (uri.find("chart") != std::string::npos || uri.find("diagram") != std::string::npos) return "diagramm";
    }
    return "zeichnung";
}

// The relationship attributes (r:embed, r:link, r:id, ...) with a value, anywhere in the object,
// in document order: (element, local name, value).
struct RelAttribut {
    Node element;
    // Kept because the attribute is later rewritten under the same namespace, transitional or
    // strict.
    std::string ns;
    std::string name;
    std::string wert;
};
std::vector<RelAttribut> rel_attribute(const Node& objekt) {
    std::vector<RelAttribut> aus;
    std::vector<Node> elemente{objekt};
    for (const Node& n : wml::suche(objekt, [](const Node&) { return true; })) elemente.push_back(n);
    // The object element itself is looked at as well as everything below it, since a reference may
    // stand on either.
    for (const Node& e : elemente)
        for (const xml::Node::Attribut& a : e.attributes())
            if (ist_r_ns(a.ns) && !a.value.empty()) aus.push_back({e, a.ns, a.name, a.value});
    return aus;
}

// These elements lose their content and attributes but stay in place, so an object that was only
// moved on the page or resized keeps the same description.
const std::set<std::string_view> LEEREN = {"positionH", "positionV", "simplePos", "docPr", "extent", "effectExtent", "wrapNone",
                                           "wrapSquare", "wrapTight", "wrapThrough", "wrapTopAndBottom", "off", "ext"};
// Attributes removed from every remaining element, whatever their namespace, because they may
// change without any visible difference.
const std::set<std::string_view> KENNUNGEN = {"id", "name", "descr", "title", "spid", "cstate", "hidden"};

// The object's description without position, size, wrapping, ids, names and relationship ids.
std::string kanonisch(const Node& objekt) {
    // The cleaning works on a copy; the object in the document stays untouched.
    const Node kopie = xml::keep(objekt.copy());
    std::vector<Node> elemente{kopie};
    for (const Node& n : wml::suche(kopie, [](const Node&) { return true; })) elemente.push_back(n);
    for (Node e : elemente) {
        if (!kopie.contains(e)) continue;  // below an element emptied before
        if (LEEREN.count(e.name())) {
            for (Node k = e.first_child(); k;) {
                // The next sibling is fetched before the removal, since the removed node no longer
                // leads to it.
                const Node weiter = k.next();
                k.remove();
                k = weiter;
            }
            for (const xml::Node::Attribut& a : e.attributes()) e.remove_attr(a.name, a.ns);
            continue;
        }
        for (const xml::Node::Attribut& a : e.attributes())
            if (KENNUNGEN.count(a.name) || ist_r_ns(a.ns) || (a.ns == WP14 && (a.name == "anchorId" || a.name == "editId")))
                e.remove_attr(a.name, a.ns);
    }
    return xml::canonical(kopie);
}

// Two objects count as equal when their signatures are equal. With files the signature is "T:",
// the graphic type and the checksums, so size and position do not matter; without files it is "X:"
// and the checksum of the cleaned description. As a side result, verweise receives the references
// that were resolved, with their targets.
std::string signatur(const Node& objekt, const Beziehungen& rels, const fs::path& workdir, Pruefsummen& summen,
                     std::vector<std::pair<std::string, std::string>>& verweise) {
    std::string uri = graphic_uri(objekt);
    // Only the part after the last slash is kept, such as "picture", so the beginning of the URI,
    // which differs between transitional and strict files, makes no difference.
    if (const auto strich = uri.rfind('/'); strich != std::string::npos) uri = uri.substr(strich + 1);
    std::vector<std::string> summenliste;
    for (const RelAttribut& a : rel_attribute(objekt)) {
        const auto it = rels.find(a.wert);
        // A reference without a relationship adds nothing to the signature.
        if (it == rels.end()) continue;
        verweise.emplace_back(a.wert, it->second.target);
        const fs::path datei = paketdatei(workdir, it->second.target);
        // A target inside the package counts by its content, an external one by its address, since
        // its content is not read. An internal target without a file adds nothing.
        if (!datei.empty())
            summenliste.push_back(summen.von(datei));
        else if (it->second.mode == "External")
            summenliste.push_back("extern:" + it->second.target);
    }
    if (summenliste.empty()) return "X:" + sha1_bytes(kanonisch(objekt));
    // Sorted, so that the order of the references in the XML does not affect the signature.
    std::sort(summenliste.begin(), summenliste.end());
    std::string aus = "T:" + uri + ":";
    for (std::size_t i = 0; i < summenliste.size(); ++i) aus += (i ? "," : "") + summenliste[i];
    return aus;
}

Objekte sammeln(const Node& root, const fs::path& workdir, std::string_view teil, Pruefsummen& summen) {
    Objekte aus;
    if (!root) return aus;
    const Beziehungen rels = beziehungen_lesen(beziehungsdatei(workdir, teil));
    const std::vector<Node> absaetze = absatzliste(root);
    for (std::size_t i = 0; i < absaetze.size(); ++i) {
        const Node& p = absaetze[i];
        // Characters of the paragraph before the current run, counted in code points with a tab as
        // one. A picture after "Siehe " gets position 6, which is later used to put a removed
        // object back.
        std::size_t zaehler = 0;
        // Computed at the first object of a paragraph and reused for its others; paragraphs
        // without objects do not pay for it.
        std::optional<std::u32string> text;
        for (const Node& lauf : wml::alle(p, "r")) {
            // Runs in a deletion or at the old place of a move no longer belong to the current
            // text. Runs below a nested paragraph or text box are met again when that inner
            // paragraph has its turn, so taking them here would collect them twice.
            if (zwischen(lauf, p, [](const Node& a) {
                    return ist_eins(a, {"del", "moveFrom", "txbxContent", "p"}) || ist_fallback(a);
                }))
                continue;
            const Node o = objektelement(lauf);
            if (!o) {
                for (const Node& k : lauf.children()) {
                    if (ist_eins(k, {"t", "delText"}))
                        zaehler += text::from_utf8(k.text()).size();
                    else if (wml::ist(k, "tab"))
                        ++zaehler;
                }
                continue;
            }
            try {
                if (nur_textfeld(o)) continue;
                auto obj = std::make_shared<Objekt>();
                // The call also fills verweise, which bilddatei later searches for a picture file.
                obj->signatur = signatur(o, rels, workdir, summen, obj->verweise);
                obj->art = art_von(o);
                obj->absatz = static_cast<int>(i);
                obj->stelle = zaehler;
                obj->lauf = lauf;
                if (!text) text = absatztext(p);
                obj->absatztext = *text;
                aus.push_back(std::move(obj));
            } catch (const std::exception&) {
                // An object that fails is left out, and the rest of the document is still
                // collected.
                stille_ausnahme("objektabgleich.objekte_sammeln");
            }
        }
    }
    return aus;
}

// The first of an object's targets that is a picture file of its own package, or empty.
fs::path bilddatei(const Objekt& o, const fs::path& workdir) {
    // Without a picture file of a listed type an object takes no part in the comparison by looks
    // and can only match by signature.
    if (o.art != "bild") return {};
    for (const auto& [id, target] : o.verweise) {
        // The lower-case copy serves the comparison of the ending alone; the file is looked up
        // under the target as written.
        std::string klein = target;
        std::transform(klein.begin(), klein.end(), klein.begin(), [](unsigned char c) { return std::tolower(c); });
        for (std::string_view endung : {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".tif", ".tiff", ".webp"})
            if (klein.size() >= endung.size() && klein.compare(klein.size() - endung.size(), endung.size(), endung) == 0) {
                if (fs::path d = paketdatei(workdir, target); !d.empty()) return d;
            }
    }
    return {};
}

// A picture as the similarity measure sees it: 32 by 32 thumbnails in colour and in grey, with
// the aspect ratio of the full picture; empty when the picture cannot be read.
struct Vorschau {
    cv::Mat farbe;
    cv::Mat grau_zentriert;  // the grey values less their mean, as reals
    double streuung = 0.0;   // standard deviation of the grey values
    // Width divided by height of the full picture. The thumbnail cannot tell this, since it is
    // square for every picture.
    double verhaeltnis = 0.0;
    double mittel = 0.0;     // mean of the colour thumbnail's values
};

// A failure gives an empty Vorschau, which vergleichen rates as 0 against any other, so an
// unreadable picture never becomes a changed pair.
Vorschau vorschau(const fs::path& pfad) {
    Vorschau v;
    try {
        // IMREAD_COLOR gives three 8-bit channels whatever the file holds, so the thumbnails of
        // any two pictures can be compared value by value.
        const cv::Mat bild = cv::imread(pfad.string(), cv::IMREAD_COLOR);
        if (bild.empty() || bild.cols <= 0) return v;
        v.verhaeltnis = static_cast<double>(bild.cols) / std::max(1, bild.rows);
        // INTER_AREA averages the pixels it merges, so fine detail is smoothed instead of leaving
        // random samples. The picture is squeezed into the square without regard to its
        // proportions.
        cv::resize(bild, v.farbe, cv::Size(BILD_KANTE, BILD_KANTE), 0, 0, cv::INTER_AREA);
        const cv::Scalar kanaele = cv::mean(v.farbe);
        v.mittel = (kanaele[0] + kanaele[1] + kanaele[2]) / 3.0;
        cv::Mat grau;
        cv::cvtColor(v.farbe, grau, cv::COLOR_BGR2GRAY);
        cv::Scalar mittel, streuung;
        cv::meanStdDev(grau, mittel, streuung);
        // Taking the mean off here, once for each picture, reduces the correlation in vergleichen
        // to a dot product.
        grau.convertTo(v.grau_zentriert, CV_64F, 1.0, -mittel[0]);
        v.streuung = streuung[0];
    } catch (const std::exception&) {
        // The failure may come after some fields were filled; the reset keeps a half-finished
        // preview from being compared.
        v = Vorschau{};
    }
    return v;
}

// Gives a value from 0 to 1, where 1 means equal thumbnails. Shape comes first, then colour, and
// for pictures with enough contrast the structure must agree as well.
double vergleichen(const Vorschau& a, const Vorschau& b) {
    try {
        if (a.farbe.empty() || b.farbe.empty()) return 0.0;
        // Proportions that differ by more than half rule a pair out: 4:3 against 3:4 is 1.33 /
        // 0.75 = 1.78 and gives 0, while 16:9 against 4:3 is 1.33 and goes on. The small lower
        // bound prevents a division by zero.
        if (std::max(a.verhaeltnis, b.verhaeltnis) / std::max(std::min(a.verhaeltnis, b.verhaeltnis), 0.000001) > 1.5)
            return 0.0;
        if (a.farbe.total() != b.farbe.total() || a.grau_zentriert.total() != b.grau_zentriert.total()) return 0.0;
        const double n = static_cast<double>(a.farbe.total() * a.farbe.channels());
        // The sum of all differences is divided by the largest possible one. With 32 x 32 x 3 =
        // 3072 values that differ by 25.5 on average, the result is 0.9.
        const double farbe = 1.0 - cv::norm(a.farbe, b.farbe, cv::NORM_L1) / (255.0 * n);
        // Only pictures with some contrast are checked for structure, because the correlation of
        // nearly uniform areas says little and would divide by a spread close to zero.
        if (a.streuung > 8.0 && b.streuung > 8.0) {
            const double korrelation = a.grau_zentriert.dot(b.grau_zentriert) /
                                       (static_cast<double>(a.grau_zentriert.total()) * a.streuung * b.streuung);
            // Two mostly white pictures with different content are close in colour although they
            // show different things. The cap of 0.5 keeps such a pair below BILD_AEHNLICH.
            if (korrelation < 0.6) return std::min(farbe, 0.5);
        }
        return farbe;
    } catch (const std::exception&) {
        return 0.0;
    }
}

}  // namespace

Objekte objekte_sammeln(const Node& root, const fs::path& workdir) {
    Pruefsummen summen;
    return sammeln(root, workdir, HAUPTTEIL, summen);
}

// Compares the lists as multisets of signatures, without regard to place. Each old object answers
// one new object of its signature, the earliest first: old A, A and new A, B give B as inserted
// and the second A as removed.
std::pair<Objekte, Objekte> abgleichen(const Objekte& alt, const Objekte& neu) {
    std::map<std::string, int, std::less<>> zahl;
    for (const auto& o : alt) ++zahl[o->signatur];
    Objekte eingefuegt, entfallen;
    for (const auto& o : neu)
        if (zahl[o->signatur] > 0)
            --zahl[o->signatur];
        else
            eingefuegt.push_back(o);
    // The counts were used up by the first pass, so the other direction starts afresh from the new
    // list.
    zahl.clear();
    for (const auto& o : neu) ++zahl[o->signatur];
    for (const auto& o : alt)
        if (zahl[o->signatur] > 0)
            --zahl[o->signatur];
        else
            entfallen.push_back(o);
    return {eingefuegt, entfallen};
}

Abgleich abgleichen_mit_aehnlichkeit(const Objekte& alt, const Objekte& neu, const fs::path& alt_workdir,
                                     const fs::path& workdir) {
    Abgleich a;
    std::tie(a.eingefuegt, a.entfallen) = abgleichen(alt, neu);
    // Without objects on both sides, or without both work folders to read the files from, there is
    // nothing to compare by looks.
    if (a.eingefuegt.empty() || a.entfallen.empty() || alt_workdir.empty() || workdir.empty()) return a;
    struct Kandidat {
        std::size_t weg, neu;
        double wert;
    };
    std::vector<Kandidat> kandidaten;
    // Every picture is read and scaled once, however many candidates it is part of.
    std::map<fs::path, Vorschau> vorschauen;
    // The pointers stay valid while further previews are added, since a std::map does not move its
    // entries. An object without a picture file gives nullptr.
    auto vorschau_von = [&](const fs::path& pfad) -> const Vorschau* {
        if (pfad.empty()) return nullptr;
        auto it = vorschauen.find(pfad);
        if (it == vorschauen.end()) it = vorschauen.emplace(pfad, vorschau(pfad)).first;
        return &it->second;
    };
    // The inserted objects stand in document order.
    std::vector<const Vorschau*> neue_bilder;
    std::vector<int> neue_absaetze;
    for (const auto& o : a.eingefuegt) {
        neue_bilder.push_back(vorschau_von(bilddatei(*o, workdir)));
        neue_absaetze.push_back(o->absatz);
    }
    for (std::size_t i = 0; i < a.entfallen.size(); ++i) {
        const Vorschau* alt_bild = vorschau_von(bilddatei(*a.entfallen[i], alt_workdir));
        if (!alt_bild) continue;
        // The position of the first inserted object at or after the paragraph number of the
        // removed one. The search needs ascending numbers, which the document order provides.
        const auto mitte = static_cast<std::size_t>(
            std::lower_bound(neue_absaetze.begin(), neue_absaetze.end(), a.entfallen[i]->absatz) - neue_absaetze.begin());
        // The window runs from von up to but not including bis: with mitte 50 it covers the
        // inserted objects 18 to 81. The test avoids an unsigned subtraction below zero.
        const std::size_t von = mitte > BILD_FENSTER ? mitte - BILD_FENSTER : 0;
        const std::size_t bis = std::min(neue_absaetze.size(), mitte + BILD_FENSTER);
        for (std::size_t j = von; j < bis; ++j) {
            // The colour similarity is at most one less the difference of the means.
            if (!neue_bilder[j] || std::abs(alt_bild->mittel - neue_bilder[j]->mittel) > (1.0 - BILD_AEHNLICH) * 255.0)
                continue;
            const double w = vergleichen(*alt_bild, *neue_bilder[j]);
            if (w >= BILD_AEHNLICH) kandidaten.push_back({i, j, w});
        }
    }
    // The best pairs are settled first. The stable sort leaves equal scores in the order they were
    // found, so the earlier removed object and then the earlier inserted one has precedence.
    std::stable_sort(kandidaten.begin(), kandidaten.end(), [](const Kandidat& x, const Kandidat& y) { return x.wert > y.wert; });
    std::vector<bool> weg_vergeben(a.entfallen.size()), neu_vergeben(a.eingefuegt.size());
    for (const Kandidat& k : kandidaten) {
        // Each object enters at most one pair; a weaker candidate with a side already taken is
        // dropped.
        if (weg_vergeben[k.weg] || neu_vergeben[k.neu]) continue;
        weg_vergeben[k.weg] = neu_vergeben[k.neu] = true;
        Objekt& o = *a.entfallen[k.weg];
        Objekt& n = *a.eingefuegt[k.neu];
        o.geaendert = n.geaendert = true;
        // Plain pointers between the two sides: they hold good only as long as some list still
        // owns both objects.
        o.gegenstueck = &n;
        n.gegenstueck = &o;
        o.aehnlichkeit = n.aehnlichkeit = k.wert;
        a.geaendert.emplace_back(a.entfallen[k.weg], a.eingefuegt[k.neu]);
    }
    Objekte ein, weg;
    // What found no partner stays inserted or removed, in its old order; the paired objects now
    // stand in geaendert only.
    for (std::size_t j = 0; j < a.eingefuegt.size(); ++j)
        if (!neu_vergeben[j]) ein.push_back(a.eingefuegt[j]);
    for (std::size_t i = 0; i < a.entfallen.size(); ++i)
        if (!weg_vergeben[i]) weg.push_back(a.entfallen[i]);
    a.eingefuegt = std::move(ein);
    a.entfallen = std::move(weg);
    return a;
}

double bild_aehnlichkeit(const fs::path& pfad_a, const fs::path& pfad_b) {
    return vergleichen(vorschau(pfad_a), vorschau(pfad_b));
}

namespace {

// --- marking ------------------------------------------------------------------------------------

const std::vector<std::string_view> LN_NACH = {"xfrm", "custGeom", "prstGeom", "noFill", "solidFill",
                                               "gradFill", "blipFill", "pattFill", "grpFill"};
// The children of w:rPr that the schema places before w:bdr, in schema order. The border goes
// behind the last of them that is present.
const std::vector<std::string_view> BDR_NACH = {
    "rStyle", "rFonts", "b",          "bCs",    "i",      "iCs",     "caps",     "smallCaps", "strike", "dstrike",
    "outline", "shadow", "emboss",    "imprint", "noProof", "snapToGrid", "vanish", "webHidden", "color", "spacing",
    "w",      "kern",   "position",   "sz",     "szCs",   "highlight", "u",       "effect"};

// The last child of parent whose name is in the list (by the list's order), or empty.
Node letzter_aus(const Node& parent, const std::vector<std::string_view>& namen, const std::function<bool(const Node&, std::string_view)>& ist) {
    // The later name in the list wins, not the later child in the document; among children of the
    // same name the last one is taken.
    Node aus;
    std::size_t rang = 0;
    for (const Node& k : parent.children())
        for (std::size_t i = 0; i < namen.size(); ++i)
            if (ist(k, namen[i]) && (!aus || i >= rang)) aus = k, rang = i;
    return aus;
}

// Draws the frame in the way the object allows: an outline on DrawingML shapes, stroke attributes
// on VML shapes, and a border around the run when it has neither.
void rahmen(const Node& lauf, std::string_view farbe) {
    const std::vector<Node> sppr = wml::suche(lauf, [](const Node& n) { return n.is(PIC, "spPr") || n.is(WPS, "spPr"); });
    const std::vector<Node> vml = wml::suche(lauf, [](const Node& n) { return n.is(VML, "shape"); });
    for (Node sp : sppr) {
        // An outline the picture already has is replaced, since its properties may hold only one.
        for (const Node& ln : sp.children())
            if (ist_a(ln, "ln")) ln.remove();
        // The new elements follow the edition of the surrounding markup: strict if the run
        // contains any strict DrawingML element, transitional otherwise.
        const std::string_view ans =
            wml::suche(lauf, [](const Node& n) { return n.ns() == wml::A_STRICT; }).empty() ? wml::A : wml::A_STRICT;
        Node a_ln = sp.append_element(ans, "ln");
        a_ln.set_attr("w", RAHMEN_EMU);
        Node fill = a_ln.append_element(ans, "solidFill");
        fill.append_element(ans, "srgbClr").set_attr("val", farbe);
        // The outline was appended at the end but must stand right after transform, geometry and
        // fill, ahead of effects. When none of those is present, it goes to the front.
        const Node nach = letzter_aus(sp, LN_NACH, [](const Node& n, std::string_view l) { return ist_a(n, l); });
        if (nach && !(nach == a_ln))
            a_ln.move_after(nach);
        else if (Node erstes = sp.children().front(); !(erstes == a_ln))
            a_ln.move_before(erstes);
    }
    for (Node v : vml) {
        v.set_attr("strokecolor", "#" + std::string(farbe));
        v.set_attr("strokeweight", "2.25pt");
        // Switches the outline on even when the shape had turned it off; colour and weight would
        // have no effect otherwise.
        v.set_attr("stroked", "t");
    }
    if (!sppr.empty() || !vml.empty()) return;
    Node rpr = wml::kind(lauf, "rPr");
    if (!rpr) {
        rpr = neues_element(lauf, "rPr");
        // The schema wants the run properties as the first child of the run.
        if (Node erstes = lauf.children().front(); !(erstes == rpr)) rpr.move_before(erstes);
    }
    // An existing border is removed first, since the run properties may hold only one.
    kinder_entfernen(rpr, {"bdr"});
    Node bdr = neues_element(rpr, "bdr");
    wattr(bdr, "val", "single");
    wattr(bdr, "sz", RAHMEN_ACHTELPUNKT);
    wattr(bdr, "space", "0");
    wattr(bdr, "color", farbe);
    const Node nach = letzter_aus(rpr, BDR_NACH, [](const Node& n, std::string_view l) { return wml::ist(n, l); });
    if (nach)
        bdr.move_after(nach);
    else if (Node erstes = rpr.children().front(); !(erstes == bdr))
        bdr.move_before(erstes);
}

// A revision wrapper of the bare author base name around the run.
void umhuellen(Baukontext& ctx, const Node& lauf, std::string_view tag) {
    // The wrapper is created where the run stands before the run moves into it, so the object
    // keeps its place in the paragraph.
    Node h = neues_element_vor(lauf, tag);
    wattr(h, "id", ctx.ids.next());
    wattr(h, "author", ctx.autoren.basis);
    wattr(h, "date", ctx.datum);
    lauf.move_into(h);
}

// Gives the nearest paragraph around the node, so for an object in a text box the paragraph inside
// the box.
Node absatz_von(const Node& n) {
    for (Node a = n.parent(); a; a = a.parent())
        if (wml::ist(a, "p")) return a;
    return {};
}

// Makes texts comparable without regard to case and to the amount of white space between words.
std::u32string normal(std::u32string_view s) { return text::lower(text::join(text::split(s), U" ")); }

// The result paragraph that receives a removed object, or -1.
int zielabsatz(const Objekt& o, const std::vector<std::u32string>& texte, const std::vector<std::u32string>& normal_texte,
               std::size_t alt_anzahl) {
    const long n = static_cast<long>(texte.size());
    if (n == 0) return -1;
    const std::u32string gesucht = normal(o.absatztext);
    // The old paragraph number scaled to the length of the result: paragraph 10 of 40 is expected
    // at 20 in a result of 80. The search below prefers places near this one.
    const long e = std::lrint(static_cast<double>(o.absatz) * static_cast<double>(n) /
                              static_cast<double>(std::max<std::size_t>(1, alt_anzahl)));  // ties to even
    // For a paragraph without text there is nothing to compare, so the nearest empty paragraph is
    // taken, at equal distance the earlier one. When none is empty, the expected place itself is
    // used, limited to the last paragraph.
    if (gesucht.empty()) {
        for (long d = 0; d <= std::max(e, n); ++d)
            for (long k : {e - d, e + d})
                if (k >= 0 && k < n && text::strip(texte[k]).empty()) return static_cast<int>(k);
        return static_cast<int>(std::min(e, n - 1));
    }
    // The search covers at least 40 paragraphs on either side and a fifth of the document when
    // that is more: 200 in a result of 1000.
    const long w = std::max(40L, n / 5);
    const long von = std::max(0L, e - w), bis = std::min(n - 1, e + w);
    // The distance costs at most 0.001, at the edge of the window. It decides between equal or
    // almost equal texts without outweighing a real difference.
    auto abzug = [&](long k) { return 0.001 * static_cast<double>(std::labs(k - e)) / static_cast<double>(std::max(1L, w)); };
    double bester = -1e9;
    long beste = -1;
    // Equal texts first: with their score known, most other texts need no measuring.
    for (long k = von; k <= bis; ++k) {
        const std::u32string& t = normal_texte[static_cast<std::size_t>(k)];
        if (!t.empty() && t == gesucht && 1.0 - abzug(k) > bester) bester = 1.0 - abzug(k), beste = k;
    }
    for (long k = von; k <= bis; ++k) {
        const std::u32string& t = normal_texte[static_cast<std::size_t>(k)];
        if (t.empty() || t == gesucht) continue;
        // The ratio of two different texts stays below 2 min / (sum of lengths), and below 1.
        const std::size_t kurz = std::min(t.size(), gesucht.size()) - (t.size() == gesucht.size() ? 1 : 0);
        // With lengths 10 and 30 the bound is 20 / 40 = 0.5, so the pair is skipped without
        // running the costly matcher.
        const double grenze = 2.0 * static_cast<double>(kurz) / static_cast<double>(t.size() + gesucht.size());
        // Skips texts that cannot reach 0.6 and those that cannot beat the best score found so far
        // even at their bound.
        if (grenze < 0.6 || grenze - abzug(k) < bester) continue;
        const double wert = engine::BlockMatcher<char32_t>(gesucht, t, false).ratio() - abzug(k);
        if (wert > bester || (wert == bester && k < beste)) bester = wert, beste = k;
    }
    // Below a score of 0.6 a paragraph is not taken as the same one.
    if (beste >= 0 && bester >= 0.6) return static_cast<int>(beste);
    // The last attempt goes beyond the window but accepts only equal text, and of several the
    // first.
    for (long k = 0; k < n; ++k)
        if (!text::strip(texte[k]).empty() && normal_texte[static_cast<std::size_t>(k)] == gesucht) return static_cast<int>(k);
    // The object then has no place in the result; kennzeichnen lists a removed one under
    // nicht_uebernommen.
    return -1;
}

// Expects the ending in lower case and without its dot; an ending not in the table gets the
// general binary type.
std::string inhaltstyp(std::string endung) {
    static const std::map<std::string, std::string, std::less<>> TYPEN = {
        {"png", "image/png"},   {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"},     {"gif", "image/gif"},
        {"bmp", "image/bmp"},   {"tif", "image/tiff"},  {"tiff", "image/tiff"},     {"emf", "image/x-emf"},
        {"wmf", "image/x-wmf"}, {"svg", "image/svg+xml"}, {"bin", "application/vnd.openxmlformats-officedocument.oleObject"}};
    const auto it = TYPEN.find(endung);
    return it == TYPEN.end() ? "application/octet-stream" : it->second;
}

std::string klein(std::string s) {
    // The parameter is unsigned char because std::tolower is not defined for negative values,
    // which a plain char may have.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Carries removed objects' parts into the result package under names the package does not use.
class Traeger {
public:
    // root is the part teil (below word/) of the result, alt_teil the original's counterpart. The
    // drawing ids of the other parts are read from the work folder; those given out earlier in
    // the build (ctx) are passed over too.
    Traeger(const Baukontext& ctx, const Node& root, const fs::path& workdir, std::string_view teil,
            const fs::path& alt_workdir, std::string_view alt_teil)
        : root_(root), workdir_(workdir), rels_datei_(beziehungsdatei(workdir, teil)), alt_workdir_(alt_workdir),
          alt_rels_(beziehungen_lesen(beziehungsdatei(alt_workdir, alt_teil))), docpr_(ctx.docpr_ids) {
        // Drawing ids are gathered from all these parts, so that the new ones do not repeat an id
        // in use. The part being worked on is taken from memory, not from its file.
        std::vector<Node> wurzeln{root};
        // Keeps the parsed parts alive, because wurzeln holds nodes that point into them.
        std::vector<xml::Document> teile;
        std::error_code egal;
        for (const auto& e : fs::directory_iterator(workdir / "word", egal)) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() != ".xml" || name == teil) continue;
            // rfind gives 0, hence false, for a name that begins with the word. So the line passes
            // over files that are neither headers, footers, notes nor the main part.
            if (name.rfind("header", 0) && name.rfind("footer", 0) && name != "footnotes.xml" && name != "endnotes.xml" &&
                name != HAUPTTEIL)
                continue;
            try {
                teile.push_back(xml::parse_file(e.path()));
                wurzeln.push_back(teile.back().root());
            } catch (const std::exception&) {
                stille_ausnahme("objektabgleich.kennzeichnen:docpr");
            }
        }
        for (const Node& w : wurzeln)
            for (const Node& d : wml::suche(w, [](const Node& n) { return n.is(WP, "docPr"); }))
                if (auto id = d.attr("id")) try {
                        // An id that is no number, or one too large for long, is ignored.
                        docpr_.insert(std::stol(*id));
                    } catch (const std::exception&) {
                    }
    }

    // The run's copy in the result document with its parts carried, or an empty node when the
    // object cannot be carried (nothing is then written for it). The relationships and content
    // types are read at the first call and written back by schreiben().
    Node tragen(Baukontext& ctx, const Objekt& o) {
        if (!geladen_) {
            // Set before the checks, so that loading is tried only once. When it fails, rels_ or
            // ct_ stays empty and each later call returns an empty node.
            geladen_ = true;
            const fs::path ct_datei = workdir_ / "[Content_Types].xml";
            // A header or footer without pictures may have no relationships yet: it gets them.
            std::error_code fehler;
            // Only a truly missing file counts as having no relationships. For the main part, or
            // when something other than a regular file stands there, the object is not carried.
            const bool ohne_rels = rels_datei_.filename() != std::string(HAUPTTEIL) + ".rels" &&
                                   fs::symlink_status(rels_datei_, fehler).type() == fs::file_type::not_found;
            if ((!ohne_rels && !regulaere_datei(rels_datei_)) || !regulaere_datei(ct_datei)) return {};
            rels_ = ohne_rels ? xml::parse("<Relationships xmlns=\"" + std::string(wml::PAKET_REL) + "\"/>")
                              : xml::parse_file(rels_datei_);
            ct_ = xml::parse_file(ct_datei);
            // The ids in use must be known before freie_id gives out new ones.
            for (const Node& r : rels_->root().children(wml::PAKET_REL, "Relationship")) ids_.insert(r.attr("Id").value_or(""));
        }
        if (!rels_ || !ct_) return {};
        xml::Document& rels = *rels_;
        std::set<std::string>& ids = ids_;

        // The copy is made for the document of root_, and all further changes apply to it, so the
        // original's run keeps its own references.
        const Node kopie = ctx.behalten(o.lauf.copy_for(root_));
        // First every reference is checked, so that an object that cannot be carried writes nothing.
        struct Plan {
            // What the second pass needs for one reference: where it stands in the copy, what it
            // meant in the original, and the file to copy.
            RelAttribut attribut;
            Beziehung alt;
            fs::path quelle;  // internal: the original's part file
            fs::path teil;    // internal: its path below word/
        };
        std::vector<Plan> plaene;
        for (const RelAttribut& a : rel_attribute(kopie)) {
            const auto it = alt_rels_.find(a.wert);
            // A reference whose meaning in the original is unknown cannot be rebuilt, so the whole
            // object is given up.
            if (it == alt_rels_.end()) return {};
            Plan p{a, it->second, {}, {}};
            if (it->second.mode != "External") {
                std::string_view t = it->second.target;
                while (!t.empty() && t.front() == '/') t.remove_prefix(1);
                // "/word/media/image1.png", "word/media/image1.png" and "media/image1.png" all
                // come out as media/image1.png.
                if (t.substr(0, 5) == "word/") t.remove_prefix(5);
                p.teil = im_paket(fs::path(std::string(t)));
                const std::string ordner = p.teil.empty() ? "" : p.teil.begin()->string();
                // Only files in these two folders are carried. An object whose parts lie
                // elsewhere, such as a chart in a folder of its own, is given up.
                if (ordner != "media" && ordner != "embeddings") return {};
                p.quelle = alt_workdir_ / "word" / p.teil;
                if (!regulaere_datei(p.quelle)) return {};
                const std::string endung = p.teil.extension().string();
                // The dot counts in the length, so the ending has 1 to 10 letters or digits. It
                // becomes part of a file name and of a content type entry below.
                if (endung.size() < 2 || endung.size() > 11 ||
                    !std::all_of(endung.begin() + 1, endung.end(), [](unsigned char c) { return std::isalnum(c); }))
                    return {};
            }
            plaene.push_back(std::move(p));
        }
        Node typen = ct_->root();
        // From here on the package is changed; all references have passed the checks above.
        for (Plan& p : plaene) {
            Node element = p.attribut.element;
            if (p.alt.mode == "External") {
                const std::string id = freie_id(ids);
                Node r = rels.root().append_element(wml::PAKET_REL, "Relationship");
                r.set_attr("Id", id);
                r.set_attr("Type", p.alt.type);
                r.set_attr("Target", p.alt.target);
                r.set_attr("TargetMode", "External");
                // The reference must get the new id, because the old one may belong to a different
                // target in the result.
                element.set_attr(p.attribut.name, id, p.attribut.ns);
                continue;
            }
            const std::string ordner = p.teil.begin()->string();
            const std::string endung = p.teil.extension().string();
            const fs::path ziel_ordner = workdir_ / "word" / ordner;
            fs::create_directories(ziel_ordner);
            std::string name;
            std::error_code fehler;
            // Counts on until the name is free. symlink_status also notices a link whose target is
            // missing, so the copy never goes through one.
            do name = "sv_alt_" + std::to_string(zaehler_++) + endung;
            while (fs::exists(fs::symlink_status(ziel_ordner / name, fehler)));
            fs::copy_file(p.quelle, ziel_ordner / name, fs::copy_options::none);  // fails on an existing file
            const std::string id = freie_id(ids);
            Node r = rels.root().append_element(wml::PAKET_REL, "Relationship");
            r.set_attr("Id", id);
            r.set_attr("Type", p.alt.type);
            r.set_attr("Target", ordner + "/" + name);
            element.set_attr(p.attribut.name, id, p.attribut.ns);
            // A content type applies to an ending regardless of case, so both sides are compared
            // in lower case. An entry that exists already is left as it is.
            const std::string ext = klein(endung.substr(1));
            bool bekannt = false;
            for (const Node& d : typen.children(CT, "Default"))
                if (klein(d.attr("Extension").value_or("")) == ext) bekannt = true;
            if (!bekannt) {
                Node d = typen.append_element(CT, "Default");
                d.set_attr("Extension", ext);
                d.set_attr("ContentType", inhaltstyp(ext));
                if (Node erstes = typen.children().front(); !(erstes == d)) d.move_before(erstes);
            }
        }
        // Tells schreiben that there is something to save; an object that failed the checks does
        // not get this far.
        geaendert_ = true;
        for (Node d : wml::suche(kopie, [](const Node& n) { return n.is(WP, "docPr"); })) {
            long id = 0;
            // Counts on from 90000 and passes over the ids already in use: a counter at 3 gives
            // 90003 when that is free.
            do id = 90000 + zaehler_++;
            while (docpr_.count(id));
            docpr_.insert(id);
            // Also noted in the build context, so that the Traeger of another part does not give
            // out the same id again.
            ctx.docpr_ids.insert(id);
            d.set_attr("id", std::to_string(id));
        }
        // The copy has no place in the document yet; the caller must insert it.
        return kopie;
    }

    // The relationships and content types back into the package when anything was carried.
    void schreiben() {
        // When nothing was carried, the files stay unwritten. When something was, rels_ and ct_
        // are both loaded, so they can be used without a check.
        if (!geaendert_) return;
        teil_schreiben(*rels_, rels_datei_);
        teil_schreiben(*ct_, workdir_ / "[Content_Types].xml");
        geaendert_ = false;
    }

private:
    std::string freie_id(std::set<std::string>& ids) {
        std::string id;
        // The id is recorded at once, so the next reference cannot get it again.
        do id = "rIdSvAlt" + std::to_string(zaehler_++);
        while (ids.count(id));
        ids.insert(id);
        return id;
    }

    Node root_;
    fs::path workdir_, rels_datei_, alt_workdir_;
    Beziehungen alt_rels_;
    // Drawing ids in use: those given out earlier in the build, those found in the parts, and the
    // new ones.
    std::set<long> docpr_;
    // One running number for file names, relationship ids and drawing ids. The values have gaps in
    // each series but do not repeat.
    int zaehler_ = 1;
    bool geladen_ = false, geaendert_ = false;
    // Filled by the first tragen; empty when the files could not be loaded.
    std::optional<xml::Document> rels_, ct_;
    std::set<std::string> ids_;
};

// The paragraphs of both versions as the result pairs them (ctx.gegenstuecke), by element.
struct Absatzpaare {
    std::unordered_map<const xmlNode*, Node> alt_von;       // result paragraph: original's, or none
    std::unordered_map<const xmlNode*, Node> ergebnis_von;  // original's paragraph: result's

    explicit Absatzpaare(const Baukontext& ctx) {
        for (const auto& [ergebnis, alt] : ctx.gegenstuecke) {
            // A result paragraph without a counterpart is entered too, with an empty node. That is
            // how alt_zu can tell it from a paragraph the pairing does not know.
            alt_von.emplace(ergebnis.raw(), alt);
            if (alt) ergebnis_von.emplace(alt.raw(), ergebnis);
        }
    }
    // The original's paragraph shown by the result paragraph of n; nullopt when the result
    // paragraph is not known, an empty node when it has no counterpart.
    std::optional<Node> alt_zu(const Objekt& n) const {
        const auto it = alt_von.find(absatz_von(n.lauf).raw());
        return it == alt_von.end() ? std::nullopt : std::optional<Node>(it->second);
    }
    // The result paragraph showing the original's paragraph of o, or an empty node.
    Node ergebnis_zu(const Objekt& o) const {
        const auto it = ergebnis_von.find(absatz_von(o.lauf).raw());
        return it == ergebnis_von.end() ? Node() : it->second;
    }
};

// Takes the pairs of equal objects whose paragraphs answer each other out of both lists.
void an_ort_gleiche_entnehmen(const Absatzpaare& paare, Objekte& alt, Objekte& neu) {
    // Old objects by paragraph and signature. Taking these pairs out first matters for repeated
    // pictures: if a logo stood in paragraphs 1 and 5 and only the one in 5 remains, matching by
    // signature alone would keep the first and report the fifth as removed.
    std::map<std::pair<const xmlNode*, std::string>, std::vector<std::size_t>> nach_ort;
    // Filled from the end, so that back() gives the first object of the paragraph and equal ones
    // pair up in their order.
    for (std::size_t i = alt.size(); i-- > 0;) nach_ort[{absatz_von(alt[i]->lauf).raw(), alt[i]->signatur}].push_back(i);
    std::vector<bool> alt_weg(alt.size(), false);
    Objekte neu_rest;
    for (const auto& n : neu) {
        const std::optional<Node> q = paare.alt_zu(*n);
        // Only a known result paragraph with a counterpart in the original can have an equal
        // object in its place.
        auto it = q && *q ? nach_ort.find({q->raw(), n->signatur}) : nach_ort.end();
        if (it == nach_ort.end() || it->second.empty()) {
            neu_rest.push_back(n);
            continue;
        }
        alt_weg[it->second.back()] = true;
        it->second.pop_back();
    }
    Objekte alt_rest;
    for (std::size_t i = 0; i < alt.size(); ++i)
        if (!alt_weg[i]) alt_rest.push_back(alt[i]);
    alt = std::move(alt_rest);
    neu = std::move(neu_rest);
}

// The objects the signature matching kept of the remaining lists, as pairs (old, new) in the
// order the matching takes them, where both paragraphs are known to the pairing.
std::vector<std::pair<std::shared_ptr<Objekt>, std::shared_ptr<Objekt>>> woanders_gleiche(
    const Absatzpaare& paare, const Objekte& alt, const Objekte& neu, const Abgleich& a) {
    // The objects the matching reported as different. What is in alt or neu but not here was
    // matched as equal, and since equal objects in answering paragraphs are already gone, these
    // stand in different places.
    std::set<const Objekt*> offen;
    for (const auto& o : a.eingefuegt) offen.insert(o.get());
    for (const auto& o : a.entfallen) offen.insert(o.get());
    for (const auto& [o, n] : a.geaendert) offen.insert(o.get()), offen.insert(n.get());
    std::map<std::string, std::vector<std::shared_ptr<Objekt>>, std::less<>> alte;
    for (const auto& o : alt)
        if (!offen.count(o.get())) alte[o->signatur].push_back(o);
    std::map<std::string, std::size_t, std::less<>> genommen;
    std::vector<std::pair<std::shared_ptr<Objekt>, std::shared_ptr<Objekt>>> aus;
    for (const auto& n : neu) {
        if (offen.count(n.get())) continue;
        auto& liste = alte[n->signatur];
        // How many old objects of this signature have been handed out. abgleichen keeps the
        // earliest of each signature on both sides, so the first kept new one belongs to the first
        // kept old one, and so on.
        std::size_t& k = genommen[n->signatur];
        if (k >= liste.size()) continue;
        const std::shared_ptr<Objekt>& o = liste[k++];
        // A move can be shown only when the old place is visible in the result; other equal pairs
        // stay unmarked.
        if (paare.alt_zu(*n) && paare.ergebnis_zu(*o)) aus.emplace_back(o, n);
    }
    return aus;
}

// A header or footer paragraph of the original that the result does not show (one that held
// nothing but the object): a paragraph of its own, its mark deleted, right after the result
// paragraph showing the nearest paragraph before it; empty when none shows one.
Node eigener_absatz(Baukontext& ctx, const Absatzpaare& paare, const std::vector<Node>& alte_absaetze, const Objekt& o) {
    auto it = std::find(alte_absaetze.begin(), alte_absaetze.end(), absatz_von(o.lauf));
    if (it == alte_absaetze.end()) return {};
    // Walks back from the object's own paragraph, which is not looked at itself, to the nearest
    // one with a paragraph in the result that still stands in the document.
    while (it != alte_absaetze.begin()) {
        const auto r = paare.ergebnis_von.find((--it)->raw());
        if (r == paare.ergebnis_von.end() || !r->second.parent()) continue;
        const Node p = neues_element(r->second.parent(), "p");
        p.move_after(r->second);
        // With its mark deleted, the paragraph disappears as a whole when the changes are
        // accepted. In flat mode there are no revisions to accept.
        if (!ctx.flat) mark_paragraph_mark(ctx, p, "delete");
        return p;
    }
    return {};
}

// The outermost revision wrapper around a run below its paragraph, else the run.
Node aeusserste_huelle(const Node& lauf) {
    Node ort = lauf;
    // Climbs only through an unbroken series of wrappers and stops at the first other element.
    // What is placed before the result therefore does not end up inside an insertion.
    for (Node a = lauf.parent(); a && !wml::ist(a, "p") && ist_eins(a, {"ins", "del", "moveFrom", "moveTo"}); a = a.parent())
        ort = a;
    return ort;
}

}  // namespace

Objektbefund kennzeichnen(Baukontext& ctx, const Node& root, const fs::path& workdir, const Node& alt_root,
                          const fs::path& alt_workdir) {
    return kennzeichnen(ctx, root, workdir, HAUPTTEIL, alt_root, alt_workdir, HAUPTTEIL);
}

// Collects both sides, takes out what stayed in place, matches the rest, marks the new objects and
// finally brings the old ones back. A failure on a single object is reported and does not stop the
// others.
Objektbefund kennzeichnen(Baukontext& ctx, const Node& root, const fs::path& workdir, std::string_view teil,
                          const Node& alt_root, const fs::path& alt_workdir, std::string_view alt_teil) {
    Objektbefund befund;
    if (!root || !alt_root) return befund;
    Pruefsummen summen;
    Objekte neu = sammeln(root, workdir, teil, summen);
    Objekte alt = alt_workdir.empty() ? Objekte{} : sammeln(alt_root, alt_workdir, alt_teil, summen);
    if (neu.empty() && alt.empty()) return befund;
    const Absatzpaare paare(ctx);
    // Must come before the matching by signature, which does not look at paragraphs.
    an_ort_gleiche_entnehmen(paare, alt, neu);
    Abgleich a = abgleichen_mit_aehnlichkeit(alt, neu, alt_workdir, workdir);
    befund.verschoben = woanders_gleiche(paare, alt, neu, a);
    befund.eingefuegt = a.eingefuegt;
    // The new side of a changed picture is marked as an insertion too; geaendert keeps the pair
    // itself.
    for (const auto& [o, n] : a.geaendert) befund.eingefuegt.push_back(n);
    befund.entfallen = a.entfallen;
    befund.geaendert = a.geaendert;

    const auto einfuegung_kennzeichnen = [&](const Objekt& o) {
        const Node p = absatz_von(o.lauf);
        if (ctx.flat) {
            rahmen(o.lauf, o.geaendert ? engine::COLOR_FORMAT : engine::COLOR_INSERT);
        } else if (!zwischen(o.lauf, p, [](const Node& x) { return ist_eins(x, {"ins", "moveTo"}); })) {
            umhuellen(ctx, o.lauf, "ins");
        }
    };
    for (const auto& o : befund.eingefuegt) {
        try {
            einfuegung_kennzeichnen(*o);
        } catch (const std::exception&) {
            stille_ausnahme("objektabgleich.kennzeichnen:ins");
        }
    }

    // The old side of changed and moved pictures is shown only as a revision. In flat mode a
    // changed picture just gets the frame colour for format changes.
    const bool zurueckholen = !ctx.flat && (!befund.geaendert.empty() || !befund.verschoben.empty());
    if ((befund.entfallen.empty() && !zurueckholen) || alt_workdir.empty()) return befund;
    const std::vector<Node> absaetze = absatzliste(root);
    std::vector<std::u32string> texte;
    std::vector<std::u32string> normal_texte;
    // texte and normal_texte share their indices with absaetze, so that the result of zielabsatz
    // can be used on all three.
    for (const Node& p : absaetze) {
        texte.push_back(absatztext(p));
        normal_texte.push_back(normal(texte.back()));
    }
    const std::vector<Node> alte_absaetze = absatzliste(alt_root);
    const std::size_t alt_anzahl = alte_absaetze.size();
    // One Traeger serves all objects of the part, so that names and ids go on counting and the
    // relationships are loaded once.
    Traeger traeger(ctx, root, workdir, teil, alt_workdir, alt_teil);
    // A copy of the original's object, carried with its media, as deleted text of the result
    // paragraph showing its old paragraph, else of the best matching one; false when it cannot be
    // carried or placed.
    const auto zurueck = [&](Objekt& o, const Node& vor) {
        // Comes before the search for a place, because an object whose parts cannot be carried
        // must not leave anything in the text.
        const Node kopie = traeger.tragen(ctx, o);
        if (!kopie) return false;
        for (Node t : kopie.children())
            if (wml::ist(t, "t")) t.rename("delText");
        if (vor) {
            kopie.move_before(vor);
        } else {
            Node ziel = paare.ergebnis_zu(o);
            // In a header or footer the old paragraph is rebuilt when the result does not show it.
            // In the main part the text comparison below finds a place.
            if (!ziel && teil != HAUPTTEIL) ziel = eigener_absatz(ctx, paare, alte_absaetze, o);
            if (!ziel) {
                const int k = zielabsatz(o, texte, normal_texte, alt_anzahl);
                if (k < 0) return false;
                ziel = absaetze[static_cast<std::size_t>(k)];
            }
            // The position was counted by sammeln in the original's paragraph, in characters
            // before the object.
            an_zeichenstelle_einsetzen(ctx, ziel, o.stelle, kopie, false);
        }
        if (ctx.flat)
            rahmen(kopie, engine::COLOR_DELETE);
        else
            umhuellen(ctx, kopie, "del");
        o.kopie = kopie;
        return true;
    };
    for (const auto& o : befund.entfallen) {
        try {
            if (!zurueck(*o, Node())) befund.nicht_uebernommen.push_back(o);
        } catch (const std::exception&) {
            stille_ausnahme("objektabgleich.kennzeichnen:del");
            // An exception counts like a refusal: the object is listed as not taken over.
            befund.nicht_uebernommen.push_back(o);
        }
    }
    if (zurueckholen) {
        // The changed picture's old side in front of its new one, unless its old paragraph is
        // shown elsewhere.
        for (const auto& [o, n] : befund.geaendert) {
            try {
                const Node ziel = paare.ergebnis_zu(*o);
                // If the old paragraph is the one that holds the new picture, or is not shown at
                // all, the old picture goes right before the new one; otherwise it returns to its
                // own paragraph. The new picture keeps its mark even when the old one cannot be
                // carried.
                zurueck(*o, !ziel || ziel == absatz_von(n->lauf) ? aeusserste_huelle(n->lauf) : Node());
            } catch (const std::exception&) {
                stille_ausnahme("objektabgleich.kennzeichnen:geaendert");
            }
        }
        // A picture in another paragraph: inserted there, and back in its old one when it can be
        // carried (else it stays as it is).
        for (const auto& [o, n] : befund.verschoben) {
            try {
                // The order matters: the new place is marked as an insertion only after the
                // deletion at the old place exists, so that a move never appears as a mere
                // addition.
                if (zurueck(*o, Node())) einfuegung_kennzeichnen(*n);
            } catch (const std::exception&) {
                stille_ausnahme("objektabgleich.kennzeichnen:verschoben");
            }
        }
    }
    // Saves what all the calls above collected; without it the copied runs would point to
    // relationships that the package does not have.
    traeger.schreiben();
    return befund;
}

}  // namespace quarvel::native
