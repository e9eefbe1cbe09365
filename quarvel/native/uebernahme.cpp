/*
 * Carries list definitions and styles from the unpacked original into the output package and
 * tidies two things in that package. The used list numbers are gathered first; taking the lists
 * over turns them into a map from old to new ids, and the style step needs that map to point
 * copied styles at the right lists. The steps share no state in memory beyond that map: they work
 * on the XML parts under workdir, and the style, list 0 and separator clean-ups rewrite a part
 * only when something in it changed. A part that is absent usually means there is nothing to do.
 */
#include "quarvel/native/uebernahme.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <vector>

#include "quarvel/base/wml.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/native/numbering.hpp"
#include "quarvel/native/wbaum.hpp"

namespace quarvel::native {

namespace fs = std::filesystem;
using xml::Node;

namespace {

// Used for a new entry only when the content-types root reports no namespace of its own.
constexpr std::string_view CT = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr std::string_view NUMMERIERUNG_TYP =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering";
constexpr std::string_view NUMMERIERUNG_INHALT =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml";

// The comment styles, complete, for packages that use them without defining them.
struct Vorlage {
    std::string_view id;
    std::string_view xml;  // the children and attributes after w:styleId
};
// The references among these entries stay inside the table, except for "DefaultParagraphFont" and
// "Normal", which the target must define or the reference is dropped. Each text starts in the
// middle of the start tag, because the style id is put in front of it when the element is built.
const Vorlage KOMMENTARVORLAGEN[] = {
    {"CommentReference",
     "w:type=\"character\"><w:name w:val=\"annotation reference\"/><w:basedOn w:val=\"DefaultParagraphFont\"/>"
     "<w:uiPriority w:val=\"99\"/><w:semiHidden/><w:unhideWhenUsed/><w:rPr><w:sz w:val=\"16\"/>"
     "<w:szCs w:val=\"16\"/></w:rPr>"},
    {"CommentText",
     "w:type=\"paragraph\"><w:name w:val=\"annotation text\"/><w:basedOn w:val=\"Normal\"/>"
     "<w:link w:val=\"CommentTextChar\"/><w:uiPriority w:val=\"99\"/><w:unhideWhenUsed/><w:pPr>"
     "<w:spacing w:line=\"240\" w:lineRule=\"auto\"/></w:pPr><w:rPr><w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/>"
     "</w:rPr>"},
    {"CommentTextChar",
     "w:type=\"character\" w:customStyle=\"1\"><w:name w:val=\"Comment Text Char\"/>"
     "<w:basedOn w:val=\"DefaultParagraphFont\"/><w:link w:val=\"CommentText\"/><w:uiPriority w:val=\"99\"/>"
     "<w:rPr><w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/></w:rPr>"},
    {"CommentSubject",
     "w:type=\"paragraph\"><w:name w:val=\"annotation subject\"/><w:basedOn w:val=\"CommentText\"/>"
     "<w:next w:val=\"CommentText\"/><w:link w:val=\"CommentSubjectChar\"/><w:uiPriority w:val=\"99\"/>"
     "<w:semiHidden/><w:unhideWhenUsed/><w:rPr><w:b/><w:bCs/></w:rPr>"},
    {"CommentSubjectChar",
     "w:type=\"character\" w:customStyle=\"1\"><w:name w:val=\"Comment Subject Char\"/>"
     "<w:basedOn w:val=\"CommentTextChar\"/><w:link w:val=\"CommentSubject\"/><w:uiPriority w:val=\"99\"/>"
     "<w:semiHidden/><w:rPr><w:b/><w:bCs/><w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/></w:rPr>"},
};

// Linear search; the pointer leads into the static table and is null for an id without a template.
const Vorlage* vorlage(std::string_view id) {
    for (const Vorlage& v : KOMMENTARVORLAGEN)
        if (v.id == id) return &v;
    return nullptr;
}

// The parts whose paragraphs and runs name styles.
std::vector<fs::path> stilnutzer(const fs::path& workdir) {
    // Lists candidates only: the main part comes first and the comments last, and the caller has
    // to check that each exists.
    std::vector<fs::path> teile = nebenteile(workdir);
    teile.insert(teile.begin(), workdir / "word" / "document.xml");
    teile.push_back(workdir / "word" / "comments.xml");
    return teile;
}

// Children of a style whose w:val names another style; both passes over missing styles follow
// them, so that no added style points to an undefined one merely because it was not looked up.
const std::array<std::string_view, 3> VERWEISE = {"basedOn", "link", "next"};

}  // namespace

// Lists can be named by paragraphs or by styles alone, so both trees go through the same
// collector, and the set folds repeated numbers into one.
std::set<std::string> benoetigte_listen(const xml::Node& alt_root, const fs::path& alt_ordner) {
    std::set<std::string> ids;
    auto sammeln = [&](const Node& root) {
        for (const Node& n : wml::alle(root, "numId"))
            if (const auto v = wml::attr(n, "val"); v && !v->empty()) ids.insert(*v);
    };
    sammeln(alt_root);
    if (const fs::path stile = alt_ordner / "word" / "styles.xml"; fs::exists(stile)) {
        const xml::Document doc = reading::xml_lesen(stile);
        sammeln(doc.root());
    }
    return ids;
}

std::optional<Listenzuordnung> nummerierung_uebernehmen(const fs::path& workdir, const fs::path& alt_ordner,
                                                         const std::set<std::string>& benoetigt) {
    const fs::path quelle = alt_ordner / "word" / "numbering.xml";
    if (!fs::exists(quelle)) return std::nullopt;
    const fs::path ziel = workdir / "word" / "numbering.xml";
    // Must be read before the lists are taken over, since that call can create the file.
    // Afterwards a new part could not be told from an old one, and an old one would be given a
    // second relationship.
    const bool hatte = fs::exists(ziel);
    Listenzuordnung karte = numbering::uebernehmen(ziel, quelle, benoetigt);
    if (!hatte && fs::exists(ziel))
        teil_anmelden(workdir, "rIdNum", NUMMERIERUNG_TYP, "numbering.xml", NUMMERIERUNG_INHALT);
    return karte;
}

// Works in two passes that share the set of defined ids: styles of the original come first, then
// templates for what is still missing. Both passes change one tree in memory, which is written
// once at the end.
void ergaenze_fehlende_stile(const fs::path& workdir, const fs::path& alt_ordner, const Listenzuordnung* numid_map,
                             const Node& hauptteil) {
    const fs::path wort = workdir / "word";
    const fs::path stile_pfad = wort / "styles.xml";
    if (!fs::exists(stile_pfad)) return;
    std::set<std::string> benutzt;
    const auto sammeln = [&](const Node& root) {
        for (const Node& n : wml::suche(root, [](const Node& k) { return ist_eins(k, {"pStyle", "rStyle"}); }))
            if (const auto v = wml::attr(n, "val")) benutzt.insert(*v);
    };
    for (const fs::path& teil : stilnutzer(workdir)) {
        // The tree handed in stands for the main part, so its file is not parsed again.
        if (hauptteil && teil == wort / "document.xml") {
            sammeln(hauptteil);
            continue;
        }
        if (!fs::exists(teil)) continue;
        try {
            const xml::Document doc = reading::xml_lesen(teil);
            sammeln(doc.root());
        } catch (const xml::XmlError&) {
            // A part that does not parse adds no style names, and the remaining parts still count.
            continue;
        }
    }
    if (benutzt.empty()) return;
    const xml::Document stile = reading::xml_lesen(stile_pfad);
    const Node root = stile.root();
    std::set<std::string> definiert;
    for (const Node& s : wml::kinder(root, "style"))
        if (const auto id = wml::attr(s, "styleId")) definiert.insert(*id);
    std::vector<std::string> fehlend;  // std::set keeps the ascending order of the code units
    for (const std::string& id : benutzt)
        if (!definiert.count(id)) fehlend.push_back(id);
    if (fehlend.empty()) return;

    // Declared outside the try block because the nodes in the map belong to this document and are
    // used long after the block ends.
    xml::Document alt_stile;
    std::map<std::string, Node> original;
    const fs::path alt_pfad = alt_ordner.empty() ? fs::path() : alt_ordner / "word" / "styles.xml";
    if (!alt_pfad.empty() && fs::exists(alt_pfad)) {
        try {
            alt_stile = reading::xml_lesen(alt_pfad);
            for (const Node& s : wml::kinder(alt_stile.root(), "style"))
                if (const auto id = wml::attr(s, "styleId")) original.emplace(*id, s);
        } catch (const xml::XmlError&) {
            // With the map empty, the first pass copies nothing and the templates alone fill the
            // gaps.
            original.clear();
        }
    }

    bool geaendert = false;
    // Breadth-first over the references: a missing style based on another undefined one queues
    // that one too, and so on until the ids are defined or unknown to the original.
    std::deque<std::string> schlange(fehlend.begin(), fehlend.end());
    std::set<std::string> gesehen;
    while (!schlange.empty()) {
        const std::string id = schlange.front();
        schlange.pop_front();
        // Styles can refer to each other in a circle, as a paragraph style and its linked
        // character style do; an id seen before or already defined ends the chain.
        if (!gesehen.insert(id).second || definiert.count(id)) continue;
        const auto it = original.find(id);
        if (it == original.end()) continue;
        for (const std::string_view v : VERWEISE)
            if (const auto wert = wml::kindwert(it->second, v); wert && !wert->empty()) schlange.push_back(*wert);
        // A copy is moved, so the original's tree stays whole for later lookups.
        const Node kopie = xml::keep(it->second.copy(&stile));
        kopie.move_into(root);
        doppelte_eigenschaften_entfernen(kopie);
        // A list number means something only within its own package. With a map entry from "3" to
        // "7" the copy gets "7"; without an entry, a map or a number the whole w:numPr goes, as
        // "3" could name some other list here.
        for (const Node& numpr : wml::kinder(wml::kind(kopie, "pPr"), "numPr")) {
            const Node num_id = wml::kind(numpr, "numId");
            const auto wert = wml::attr(num_id, "val");
            if (numid_map && wert && numid_map->count(*wert))
                wattr(num_id, "val", numid_map->at(*wert));
            else
                numpr.remove();
        }
        definiert.insert(id);
        geaendert = true;
    }

    // Starts again from the full list of missing ids; those the first pass copied are in the
    // defined set by now and are skipped.
    std::deque<std::string> vorlagen(fehlend.begin(), fehlend.end());
    while (!vorlagen.empty()) {
        const std::string id = vorlagen.front();
        vorlagen.pop_front();
        const Vorlage* v = vorlage(id);
        if (!v || definiert.count(id)) continue;
        // The prefix is bound to the namespace of the target's root, so a Strict styles part gets
        // Strict elements.
        const xml::Document stil = xml::parse("<w:style xmlns:w=\"" + std::string(wns(root)) + "\" w:styleId=\"" +
                                              std::string(v->id) + "\" " + std::string(v->xml) + "</w:style>");
        // A reference is kept if its target is defined, queued if a template exists, and otherwise
        // removed. If only "CommentSubject" is missing at first and the other comment styles are
        // undefined too, it queues "CommentText" twice and "CommentSubjectChar" once; these lead
        // to "CommentTextChar", and repeats are skipped, so four styles are added.
        for (const std::string_view name : VERWEISE) {
            const Node ref = wml::kind(stil.root(), name);
            const std::string ziel = wml::attr(ref, "val").value_or("");
            if (!ref || definiert.count(ziel)) continue;
            if (vorlage(ziel))
                vorlagen.push_back(ziel);
            else
                ref.remove();
        }
        xml::keep(stil.root().copy_for(root)).move_into(root);
        definiert.insert(id);
        geaendert = true;
    }
    if (geaendert) teil_schreiben(stile, stile_pfad);
}

void ensure_numid0(const fs::path& workdir) {
    const fs::path teil = workdir / "word" / "numbering.xml";
    if (!fs::exists(teil)) return;
    const xml::Document doc = reading::xml_lesen(teil);
    const Node root = doc.root();
    std::optional<std::string> abstract;
    bool geaendert = false;
    for (const Node& num : wml::kinder(root, "num")) {
        if (wml::attr(num, "numId") != "0") continue;
        if (const auto a = wml::kindwert(num, "abstractNumId")) abstract = a;
        num.remove();
        geaendert = true;
    }
    if (abstract) {
        // The removed instance is no longer among the children here, so only other lists count. If
        // lists 0 and 4 both named abstract list 2, it stays for list 4.
        bool benutzt = false;
        for (const Node& num : wml::kinder(root, "num")) benutzt = benutzt || wml::kindwert(num, "abstractNumId") == abstract;
        if (!benutzt)
            for (const Node& a : wml::kinder(root, "abstractNum"))
                if (wml::attr(a, "abstractNumId") == abstract) a.remove();
    }
    if (geaendert) teil_schreiben(doc, teil);
}

// Each part has its own try block and is written only after all its notes are done, so an error
// while reading or cleaning leaves that file as it was.
void sanitize_separator_notes(const fs::path& workdir) {
    for (const std::string_view name : {"footnotes.xml", "endnotes.xml"}) {
        const fs::path teil = workdir / "word" / name;
        if (!fs::exists(teil)) continue;
        try {
            const xml::Document doc = reading::xml_lesen(teil);
            bool geaendert = false;
            auto technisch = [](const Node& r) {
                return wml::ist(r, "r") && (wml::kind(r, "separator") || wml::kind(r, "continuationSeparator"));
            };
            for (const Node& note : doc.root().children()) {
                if (!ist_eins(note, {"footnote", "endnote"})) continue;
                const std::string typ = wml::attr(note, "type").value_or("");
                // Ordinary notes have no type or a different one, and their text must not be
                // touched.
                if (typ != "separator" && typ != "continuationSeparator" && typ != "continuationNotice") continue;
                const std::vector<Node> absaetze = wml::kinder(note, "p");
                if (absaetze.empty()) continue;
                // The fallback when no paragraph holds a separator run; such a paragraph is then
                // left with its properties only.
                Node bleibt = absaetze.front();
                for (const Node& p : absaetze) {
                    const std::vector<Node> kinder = p.children();
                    if (std::any_of(kinder.begin(), kinder.end(), technisch)) {
                        bleibt = p;
                        break;
                    }
                }
                for (const Node& p : absaetze)
                    if (p != bleibt) {
                        p.remove();
                        geaendert = true;
                    }
                for (const Node& k : bleibt.children())
                    if (!wml::ist(k, "pPr") && !technisch(k)) {
                        k.remove();
                        geaendert = true;
                    }
            }
            if (geaendert) teil_schreiben(doc, teil);
        } catch (const std::exception&) {
            stille_ausnahme("native_docx._sanitize_separator_notes:3157");
        }
    }
}

// Adds a relationship on every call without looking for an existing one to the same target, so
// call it only for a part that is new to the package.
void teil_anmelden(const fs::path& workdir, std::string_view id_praefix, std::string_view typ, std::string_view datei,
                   std::string_view inhaltstyp) {
    const fs::path rels = workdir / "word" / "_rels" / "document.xml.rels";
    if (fs::exists(rels)) {
        const xml::Document doc = reading::xml_lesen(rels);
        Node root = doc.root();
        std::set<std::string> ids;
        for (const Node& r : root.children())
            if (const auto id = r.attr("Id")) ids.insert(*id);
        // With "rIdNum1" taken, the new relationship becomes "rIdNum2"; gaps are filled from the
        // bottom.
        int n = 1;
        while (ids.count(std::string(id_praefix) + std::to_string(n))) ++n;
        Node rel = root.append_element(root.ns().empty() ? wml::PAKET_REL : root.ns(), "Relationship");
        rel.set_attr("Id", std::string(id_praefix) + std::to_string(n));
        rel.set_attr("Type", typ);
        // The target is relative to the word folder, while the content-types entry below needs the
        // absolute part name, such as "/word/numbering.xml".
        rel.set_attr("Target", datei);
        teil_schreiben(doc, rels);
    }
    const fs::path typen = workdir / "[Content_Types].xml";
    if (fs::exists(typen)) {
        const xml::Document doc = reading::xml_lesen(typen);
        Node root = doc.root();
        const std::string teilname = "/word/" + std::string(datei);
        // Leaving here skips nothing else, as this is the last step; the existing entry keeps its
        // content type.
        for (const Node& o : root.children())
            if (o.name() == "Override" && o.attr("PartName") == teilname) return;
        Node o = root.append_element(root.ns().empty() ? CT : root.ns(), "Override");
        o.set_attr("PartName", teilname);
        o.set_attr("ContentType", inhaltstyp);
        teil_schreiben(doc, typen);
    }
}

}  // namespace quarvel::native
