/*
 * Unpacks a DOCX into a work folder, cleans it there and yields the main part as a tree with its
 * revisions accepted, next to one text per body paragraph. extract_docx_native makes the folder
 * and aufnehmen fills it in a fixed order: the steps on disk come first, then those that change
 * the main tree in memory, and the texts are read last. Steps that can be done without log their
 * failure and let the intake go on; unpacking, reading the main part and accepting the revisions
 * throw, which removes the folder. Parts changed on disk go through teil_schreiben, which later
 * build steps can call too.
 */
#include "quarvel/native/aufnahme.hpp"

#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>

#include "quarvel/base/pfad.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/reading/paketsicherheit.hpp"

namespace quarvel::native {

namespace fs = std::filesystem;
using xml::Node;

namespace {

constexpr std::string_view CT = "http://schemas.openxmlformats.org/package/2006/content-types";


// Purely lexical and with forward slashes on every platform, so the result can be compared with
// part names such as "[Content_Types].xml".
std::string relativ(const fs::path& datei, const fs::path& ordner) {
    return datei.lexically_relative(ordner).generic_string();
}

bool eigene_datei(const fs::path& datei) { return datei.filename().string().rfind(".semvora_", 0) == 0; }

// Part names compare without letter case (ASCII) and with percent-escapes decoded.
std::string teilschluessel(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        // An escape counts only with two hex digits behind the percent sign; otherwise the sign
        // stays as it is. "Word/%44oc.xml" gives "word/doc.xml": 0x44 is "D", which is then
        // lowered like the rest.
        if (c == '%' && i + 2 < name.size()) {
            unsigned wert = 0;
            const auto [ende, fehler] = std::from_chars(name.data() + i + 1, name.data() + i + 3, wert, 16);
            if (fehler == std::errc() && ende == name.data() + i + 3) {
                c = static_cast<char>(wert);
                i += 2;
            }
        }
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// The target of an internal relationship as a path below the package root, or "" when it
// leaves the root.
std::string ziel_im_paket(const std::string& quelle_ordner, std::string_view target) {
    // A target with a leading slash counts from the package root, any other from the folder of its
    // source: "../customXml/item1.xml" seen from "word" gives "customXml/item1.xml".
    fs::path roh;
    if (!target.empty() && target.front() == '/')
        roh = fs::path(std::string(target.substr(1)));
    else
        roh = fs::path(quelle_ordner) / fs::path(std::string(target));
    const fs::path normal = roh.lexically_normal();
    std::string s = normal.generic_string();
    // After normalising, steps upward can only stand at the front, so this test finds every
    // relative path that climbs out of the root.
    if (s == ".." || s.rfind("../", 0) == 0) return {};
    const std::size_t anfang = s.find_first_not_of("./");
    return anfang == std::string::npos ? std::string() : s.substr(anfang);
}

// Without a change reported by aendern the file keeps its bytes. A parse failure passes to the
// caller.
void dokument_umschreiben(const fs::path& datei, const std::function<bool(const Node&)>& aendern) {
    xml::Document doc = reading::xml_lesen(datei);
    if (aendern(doc.root())) teil_schreiben(doc, datei);
}

// Removes the children of the file's root whose attribute a or b names the task parts; the
// file is written again only when one went.
void aufgaben_eintraege_entfernen(const fs::path& datei, std::string_view a, std::string_view b) {
    dokument_umschreiben(datei, [&](const Node& root) {
        bool geaendert = false;
        for (Node c : root.children()) {
            // The line break keeps the two values apart, so a hit lies wholly within one of them.
            const std::string werte = c.attr(a).value_or("") + "\n" + c.attr(b).value_or("");
            if (werte.find("documenttasks") == std::string::npos) continue;
            c.remove();
            geaendert = true;
        }
        return geaendert;
    });
}

}  // namespace

void doppelte_eigenschaften_entfernen(const Node& root) {
    for (const Node& rpr : wml::alle(root, "rPr")) {
        // The set starts afresh for each rPr, since the same property in another rPr is no
        // repetition.
        std::set<std::string> gesehen;
        for (const Node& k : rpr.children())
            if (!gesehen.insert(k.qname()).second) k.remove();
    }
}

std::vector<fs::path> nebenteile(const fs::path& ordner) {
    std::vector<fs::path> teile;
    std::error_code fehler;
    const fs::path word = ordner / "word";
    for (const std::string praefix : {"header", "footer"}) {
        std::vector<fs::path> passend;
        // With the error code, a missing word folder gives an empty loop instead of an exception.
        for (const fs::directory_entry& e : fs::directory_iterator(word, fehler)) {
            const std::string name = e.path().filename().string();
            if (e.is_regular_file() && name.starts_with(praefix) && name.ends_with(".xml")) passend.push_back(e.path());
        }
        // Directory order is unspecified, so sorting makes the list repeatable. It goes by
        // characters: header10.xml comes before header2.xml.
        std::sort(passend.begin(), passend.end());
        teile.insert(teile.end(), passend.begin(), passend.end());
    }
    for (const char* name : {"footnotes.xml", "endnotes.xml"})
        if (fs::is_regular_file(word / name, fehler)) teile.push_back(word / name);
    return teile;
}

std::string teil_text(const xml::Document& doc) {
    // The 1 makes libxml2 write standalone="yes". It is set on the document itself and stays there
    // after the call, despite the const reference.
    doc.raw()->standalone = 1;
    return doc.to_string();
}

void teil_schreiben(std::string_view teil, const fs::path& datei) {
    // A step of the build: the part is packed from there and the folder removed, so it is not
    // flushed to disk.
    datei_ersetzen(datei, teil, false);
}

void teil_schreiben(const xml::Document& doc, const fs::path& datei) { teil_schreiben(teil_text(doc), datei); }

void strip_documenttasks(const fs::path& ordner) {
    try {
        // A folder that does not exist is no error for remove_all, so packages without tasks pass
        // through here.
        fs::remove_all(ordner / "word" / "documenttasks");
        const fs::path typen = ordner / "[Content_Types].xml";
        if (fs::is_regular_file(typen)) aufgaben_eintraege_entfernen(typen, "PartName", "ContentType");
        const fs::path rels = ordner / "word" / "_rels";
        if (fs::is_directory(rels))
            for (const fs::directory_entry& e : fs::directory_iterator(rels))
                if (e.is_regular_file() && e.path().filename().string().ends_with(".rels"))
                    aufgaben_eintraege_entfernen(e.path(), "Target", "Type");
    } catch (const std::exception&) {
        stille_ausnahme("native_docx._strip_documenttasks:351");
    }
}

void strip_orphan_parts(const fs::path& ordner) {
    try {
        // The files are listed before any is deleted, because removing entries during a directory
        // walk leaves open what the iterator still sees. Symbolic links are not listed and so
        // never removed.
        std::vector<fs::path> dateien;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(ordner))
            if (e.is_regular_file() && !e.is_symlink()) dateien.push_back(e.path());
        // All names are collected before the first removal. It is enough that some relationship
        // file names a part: one named only by an otherwise unreferenced part stays as well.
        std::set<std::string> genannt;
        for (const fs::path& datei : dateien) {
            const std::string rel = relativ(datei, ordner);
            if (!rel.ends_with(".rels")) continue;
            // "word/_rels/document.xml.rels" speaks for "word"; "_rels/.rels" for the root.
            const fs::path rels_ordner = fs::path(rel).parent_path();
            if (rels_ordner.filename() != "_rels") continue;
            const std::string quelle = rels_ordner.parent_path().generic_string();
            xml::Document doc;
            try {
                doc = reading::xml_lesen(datei);
            } catch (const std::exception&) {
                continue;
            }
            for (const Node& r : doc.root().children()) {
                const std::string target = r.attr("Target").value_or("");
                if (target.empty() || r.attr("TargetMode").value_or("") == "External") continue;
                // The target is decoded before it is resolved, so that escaped dots and slashes
                // take part in the path: "%2E%2E/a.xml" climbs one folder just as "../a.xml" does.
                const std::string pfad = teilschluessel(ziel_im_paket(quelle, teilschluessel(target)));
                if (!pfad.empty()) genannt.insert(pfad);
            }
        }
        for (const fs::path& datei : dateien) {
            const std::string rel = relativ(datei, ordner);
            if (rel == "[Content_Types].xml" || rel.ends_with(".rels") || eigene_datei(datei)) continue;
            if (genannt.count(teilschluessel(rel))) continue;
            std::error_code fehler;
            fs::remove(datei, fehler);
            if (fehler) {
                try {
                    // Thrown and caught on the spot so that stille_ausnahme runs inside a handler,
                    // as elsewhere, while the loop goes on to the next file.
                    throw fs::filesystem_error("remove", datei, fehler);
                } catch (const std::exception&) {
                    stille_ausnahme("native_docx._strip_orphan_parts:407");
                }
            }
        }
    } catch (const std::exception&) {
        stille_ausnahme("native_docx._strip_orphan_parts:409");
    }
}

std::vector<Node> paragraph_elements(const Node& root) {
    if (!root) return {};
    return absaetze_unter(wml::kind(root, "body"));
}

std::string neue_absatzkennung(std::set<std::string>& vergeben) {
    // One generator per thread needs no lock; the set vergeben has no such protection and is the
    // caller's to guard.
    static thread_local std::mt19937 zufall{std::random_device{}()};
    std::uniform_int_distribution<unsigned long> verteilung(1, 0x7FFFFFFFUL);
    for (;;) {
        char puffer[16];
        std::snprintf(puffer, sizeof puffer, "%08lX", verteilung(zufall));
        // The insertion tests and reserves the id in one step, and a taken one leads to another
        // draw. The number 255 becomes "000000FF"; ids already in the set must be in this
        // upper-case form to be recognised.
        if (vergeben.insert(puffer).second) return puffer;
    }
}

namespace {
void aufnehmen(const fs::path& pfad, Aufnahme& a, std::optional<xml::Document> hauptteil);
}  // namespace

Aufnahme extract_docx_native(const fs::path& pfad, std::optional<xml::Document> hauptteil) {
    Aufnahme a;
    a.ordner = spuren_ordner(NATIVE_PRAEFIX);
    try {
        aufnehmen(pfad, a, std::move(hauptteil));
    } catch (...) {
        // The error code keeps a failed clean-up from replacing the exception that is passed on.
        // After success the folder stays, and removing it falls to the caller.
        std::error_code egal;
        fs::remove_all(a.ordner, egal);
        throw;
    }
    return a;
}

namespace {

// Texts of headers, footers, notes and comments with white space at an end that the applications
// drop (no xml:space="preserve") lose it in the files, as the main part does in its tree; a part
// is written again only where one changed. A part that does not parse is left to the later steps.
bool geschichtenteil(std::string name) {
    name = text::to_utf8(text::lower(text::from_utf8(name)));
    if (name == "footnotes.xml" || name == "endnotes.xml" || name == "comments.xml") return true;
    // Only digits may stand between stem and ending: "header12.xml" fits, "headerold.xml" does
    // not, and "header.xml" fits because an empty middle passes all_of.
    for (const std::string_view stamm : {"header", "footer"})
        if (name.starts_with(stamm) && name.ends_with(".xml") &&
            std::all_of(name.begin() + stamm.size(), name.end() - 4, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            return true;
    return false;
}

void nebenteile_leerraum_aufloesen(const fs::path& ordner) {
    std::error_code fehler;
    for (const fs::directory_entry& e : fs::directory_iterator(ordner / "word", fehler)) {
        if (!e.is_regular_file(fehler) || !geschichtenteil(e.path().filename().string())) continue;
        // The try block sits inside the loop, so one unreadable part does not keep the others from
        // being treated.
        try {
            xml::Document doc = reading::xml_lesen(e.path());
            if (randleerraum_aufloesen(doc.root()) > 0) teil_schreiben(doc, e.path());
        } catch (const std::exception&) {
            stille_ausnahme("aufnahme.nebenteile_leerraum");
        }
    }
}

void aufnehmen(const fs::path& pfad, Aufnahme& a, std::optional<xml::Document> hauptteil) {
    reading::entpacken(pfad, a.ordner);
    // The task relationships go first, so that the orphan search no longer finds them naming
    // anything.
    strip_documenttasks(a.ordner);
    strip_orphan_parts(a.ordner);
    nebenteile_leerraum_aufloesen(a.ordner);
    const fs::path dokument = a.ordner / "word" / "document.xml";
    // A tree handed in is used only if the folder really holds the main part; otherwise the read
    // is attempted and its failure reaches the caller.
    a.baum = hauptteil && fs::is_regular_file(dokument) ? std::move(*hauptteil) : reading::xml_lesen(dokument);
    const Node root = a.baum.root();
    try {
        // Read before the steps below alter the tree, so the roles describe the main part as it
        // was unpacked.
        a.rollen = reading::hf_reference_map(a.ordner, root);
    } catch (const std::exception&) {
        a.rollen.reset();
    }
    sonderzeichen_aufloesen(root);
    randleerraum_aufloesen(root);
    try {
        // Must run while the deletion marks are still in the tree, that is, before
        // flatten_revisions accepts them.
        wml::merge_deleted_paragraph_marks(root);
    } catch (const std::exception&) {
        stille_ausnahme("native_docx.extract_docx_native:295");
    }
    wml::flatten_revisions(root);
    doppelte_eigenschaften_entfernen(root);
    // Last, because any later change to the paragraphs would break the pairing of texts and
    // elements by index.
    for (const Node& p : paragraph_elements(root)) a.texte.push_back(paragraph_text(p));
}

}  // namespace

}  // namespace quarvel::native
