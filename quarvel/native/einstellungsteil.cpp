/*
 * Edits an unpacked Word package in place: a part is read, its tree changed and the part written
 * back. The two view settings share one helper for this and place a new element by its rank in the
 * schema order. Comments are removed in steps, first the markers in the text parts, then the
 * comment files, then the package entries that name them. The tab clean-up works on a tree in
 * memory and leaves the writing to its caller. The rank table is the only state kept between
 * calls.
 */
#include "quarvel/native/einstellungsteil.hpp"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "quarvel/base/wml.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/native/revisionen.hpp"
#include "quarvel/native/wbaum.hpp"

namespace quarvel::native {

namespace fs = std::filesystem;
using xml::Node;

namespace {

constexpr std::string_view CT = "http://schemas.openxmlformats.org/package/2006/content-types";

// The place of a settings element in the schema order, or none for an unknown name. The table is
// built on the first call, and its keys are views into the constant list, so no names are copied.
std::optional<std::size_t> rang(std::string_view name) {
    static const std::unordered_map<std::string_view, std::size_t> RANG = [] {
        std::unordered_map<std::string_view, std::size_t> m;
        for (std::size_t i = 0; i < wml::EINSTELLUNGSFOLGE.size(); ++i) m.emplace(wml::EINSTELLUNGSFOLGE[i], i);
        return m;
    }();
    const auto it = RANG.find(name);
    return it == RANG.end() ? std::nullopt : std::optional(it->second);
}

// Reads the settings part, lets aendern change its root and writes it back when it says so.
template <class F>
void einstellungen_aendern(const fs::path& workdir, F&& aendern) {
    const fs::path teil = workdir / "word" / "settings.xml";
    if (!fs::exists(teil)) return;
    const xml::Document doc = reading::xml_lesen(teil);
    // The return value of aendern decides about writing: false leaves the file untouched, even if
    // the tree was changed.
    if (aendern(doc.root())) teil_schreiben(doc, teil);
}

std::string gross(std::string s) {
    // toupper is undefined for negative values, which a plain char can have for bytes beyond
    // ASCII; hence the cast to unsigned char first.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
std::string klein(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool ist_kommentarteil(std::string_view pfad) {
    // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole string is the
    // name. The relationship target "comments.xml" and the part name "/word/comments.xml" thus
    // both match.
    const std::string_view name = pfad.substr(pfad.find_last_of('/') + 1);
    return name == "comments.xml" || name == "commentsExtended.xml" || name == "commentsIds.xml" ||
           name == "commentsExtensible.xml";
}

// Also true for a run with no children at all, since all_of holds for an empty list.
bool nur_eigenschaften(const Node& run) {
    const std::vector<Node> kinder = run.children();
    return std::all_of(kinder.begin(), kinder.end(), [](const Node& k) { return wml::ist(k, "rPr"); });
}

// The entries of a package file (relationships or content types) whose attribute names a
// comment part go; the file is written back when one went.
void eintraege_entfernen(const fs::path& datei, std::string_view attribut) {
    if (!fs::exists(datei)) return;
    const xml::Document doc = reading::xml_lesen(datei);
    bool geaendert = false;
    for (const Node& k : doc.root().children()) {
        const auto wert = k.attr(attribut);
        if (wert && ist_kommentarteil(*wert)) {
            k.remove();
            geaendert = true;
        }
    }
    if (geaendert) teil_schreiben(doc, datei);
}

// Looks at the tab stops written in the paragraph itself, not at those of its style. A left stop
// counts only with a leader, such as the dots of a table of contents; a missing leader reads as
// none.
bool lagetabulator(const Node& p) {
    for (const Node& stopp : wml::kinder(wml::kind(wml::kind(p, "pPr"), "tabs"), "tab")) {
        const std::string art = klein(wml::attr(stopp, "val").value_or(""));
        if (art == "right" || art == "center" || art == "decimal" || art == "num") return true;
        const std::string fuehrung = klein(wml::attr(stopp, "leader").value_or("none"));
        if (!fuehrung.empty() && fuehrung != "none") return true;
    }
    return false;
}

// Strike and colour must come together: text that was struck through in the document itself, in
// another colour, is not taken for a deletion.
bool flach_geloescht(const Node& run) {
    const Node rpr = wml::kind(run, "rPr");
    if (!wml::kind(rpr, "strike")) return false;
    const std::string farbe = gross(wml::kindwert(rpr, "color").value_or(""));
    return farbe == "C00000" || farbe == "1E7A3C";
}

}  // namespace

void einstellung_einfuegen(const xml::Node& root, const xml::Node& child) {
    const std::optional<std::size_t> eigener = rang(child.name());
    if (eigener)
        for (const Node& k : root.children()) {
            // The child may already stand in root; it must not be measured against itself.
            if (k == child) continue;
            const std::optional<std::size_t> r = rang(k.name());
            // With children of rank 1, 5 and 7, a child of rank 3 goes before the 5. The
            // comparison is strict, so an element of the same rank is passed over and the new one
            // comes after it.
            if (r && *r > *eigener) {
                child.move_before(k);
                return;
            }
        }
    child.move_into(root);
}

void force_print_view(const fs::path& workdir) {
    einstellungen_aendern(workdir, [](const Node& root) {
        Node view = wml::kind(root, "view");
        if (view && wml::attr(view, "val") == "print") return false;
        if (!view) {
            view = neues_element(root, "view");
            einstellung_einfuegen(root, view);
        }
        wattr(view, "val", "print");
        return true;
    });
}

void force_revision_view(const fs::path& workdir, bool markup_off) {
    einstellungen_aendern(workdir, [markup_off](const Node& root) {
        Node ansicht = wml::kind(root, "revisionView");
        if (ansicht) {
            // Attributes in both the transitional and the strict namespace go, so that no old
            // switch survives beside the new state; without markup_off the bare element is what
            // remains.
            for (const std::string_view name : {"markup", "comments", "insDel", "formatting", "inkAnnotations"})
                for (const std::string_view ns : {wml::W, wml::W_STRICT}) ansicht.remove_attr(name, ns);
        } else {
            ansicht = neues_element(root, "revisionView");
            einstellung_einfuegen(root, ansicht);
        }
        if (markup_off)
            for (const std::string_view name : {"markup", "comments", "insDel", "formatting", "inkAnnotations"})
                wattr(ansicht, name, "0");
        return true;
    });
}

int kommentare_entfernen(const fs::path& workdir) {
    const fs::path wort = workdir / "word";
    if (!fs::is_directory(wort)) return 0;
    int entfernt = 0;
    std::vector<fs::path> teile = nebenteile(workdir);
    // The main part is not among those nebenteile is asked for here, so it is put in front when it
    // exists.
    if (fs::exists(wort / "document.xml")) teile.insert(teile.begin(), wort / "document.xml");
    for (const fs::path& teil : teile) {
        xml::Document doc;
        try {
            doc = reading::xml_lesen(teil);
        } catch (const xml::XmlError&) {
            // A part that is no readable XML is left as it stands, and the remaining parts are
            // still worked through.
            continue;
        }
        int hier = 0;
        for (const Node& n : wml::suche(doc.root(), [](const Node& k) {
                 return ist_eins(k, {"commentRangeStart", "commentRangeEnd", "commentReference"});
             })) {
            // The parent has to be read before the removal, which unlinks the node. The node
            // itself can still be asked for its name afterwards.
            const Node eltern = n.parent();
            n.remove();
            ++hier;
            // A comment reference sits in a run of its own as a rule; once it is gone, a run with
            // nothing but formatting would remain. Runs that also hold text stay.
            if (wml::ist(n, "commentReference") && eltern && wml::ist(eltern, "r") && nur_eigenschaften(eltern))
                eltern.remove();
        }
        if (hier > 0) teil_schreiben(doc, teil);
        // Markers are counted, not comments: one with a start, an end and a reference adds 3.
        entfernt += hier;
    }
    for (const std::string_view name : {"comments.xml", "commentsExtended.xml", "commentsIds.xml",
                                        "commentsExtensible.xml"}) {
        // Removing a file that does not exist sets no error, so packages without some of these
        // parts log nothing; only a real failure is noted.
        std::error_code fehler;
        fs::remove(wort / name, fehler);
        if (fehler) stille_ausnahme("native_docx._kommentare_entfernen:teil");
    }
    // Relationships and content types have a try block each, so that trouble with the first file
    // does not keep the entries in the second.
    try {
        eintraege_entfernen(wort / "_rels" / "document.xml.rels", "Target");
    } catch (const std::exception&) {
        stille_ausnahme("native_docx._kommentare_entfernen:rels");
    }
    try {
        eintraege_entfernen(workdir / "[Content_Types].xml", "PartName");
    } catch (const std::exception&) {
        stille_ausnahme("native_docx._kommentare_entfernen:ct");
    }
    return entfernt;
}

int geloeschte_tabulatoren_entschaerfen(const xml::Node& root) {
    int entfernt = 0;
    for (const Node& p : wml::alle(root, "p")) {
        if (!lagetabulator(p)) continue;
        for (const Node& run : eigene_laeufe(p)) {
            bool geloescht = false;
            // Goes up through every ancestor below the paragraph, as a deletion may enclose the
            // run indirectly, for example around a hyperlink.
            for (Node a = run.parent(); a && a != p; a = a.parent())
                if (ist_eins(a, {"del", "moveFrom"})) geloescht = true;
            if (!geloescht && !flach_geloescht(run)) continue;
            const std::vector<Node> kinder = run.children();
            // Inside a tracked deletion text stands in w:delText, in the flat template in w:t; the
            // blank has to follow the kind the run already uses.
            const bool del_text = std::any_of(kinder.begin(), kinder.end(),
                                              [](const Node& k) { return wml::ist(k, "delText"); });
            for (std::size_t i = 0; i < kinder.size(); ++i) {
                if (!wml::ist(kinder[i], "tab")) continue;
                // Looks only at what comes after the tab. In a run of tab, tab, "Alt" both tabs
                // become blanks and count 2; in "Alt", tab the tab goes without a substitute.
                const bool text_folgt = std::any_of(kinder.begin() + static_cast<long>(i) + 1, kinder.end(),
                                                    [](const Node& k) { return ist_eins(k, {"t", "delText"}); });
                if (text_folgt) {
                    Node blank = neues_element_vor(kinder[i], del_text ? "delText" : "t");
                    blank.set_text(" ");
                    // A text element holding nothing but a blank needs its white space marked as
                    // kept, or Word drops it and the words run together.
                    bewahren(blank);
                }
                kinder[i].remove();
                ++entfernt;
            }
            if (nur_eigenschaften(run)) run.remove();
        }
    }
    return entfernt;
}

}  // namespace quarvel::native
