/*
 * Resolves tracked changes in a WordprocessingML tree and supplies the lookups that this needs.
 * The lookups rest on one element test, which takes either main namespace, and on one recursive
 * walk that gathers matches into a vector before anything is altered. The tree operations then
 * work through such a vector backwards, so that inner elements are settled before those around
 * them. Paragraph marks have to be merged before the remaining revisions are flattened, because
 * flattening strips the mark records without joining paragraphs. Flattening finishes by clearing
 * the inline containers it has emptied.
 */
#include "quarvel/base/wml.hpp"

#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace quarvel::wml {

namespace {

using xml::Node;

// The element descendants of n in document order that pred accepts. Walks the raw tree: these
// walks run over whole documents many times in a build.
template <class Pred>
void sammle(const Node& n, const Pred& pred, std::vector<Node>& out) {
    // An element is tested before its own children, which gives document order, and its subtree is
    // searched whether or not pred accepted it. n itself is never tested.
    for (xmlNode* c = n.raw()->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        const Node k(c);
        if (pred(k)) out.push_back(k);
        if (c->children) sammle(k, pred, out);
    }
}

// Whether a raw element's local name is local. Compared in place: this runs for every element
// of every walk, and almost every call ends at the first character.
bool heisst(const xmlNode* e, std::string_view local) {
    const auto* name = reinterpret_cast<const char*>(e->name);
    if (!name) return false;
    for (std::size_t i = 0; i < local.size(); ++i)
        if (name[i] != local[i]) return false;  // a shorter name ends in '\0', which differs here
    // The loop has matched local.size() characters, so this index reaches the terminator at the
    // latest. For local "p" the name "pPr" passes the loop and fails here.
    return name[local.size()] == '\0';
}

// Whether a namespace name is the main namespace in either form, without measuring it first.
bool w_href(const xmlChar* href) {
    const auto* h = reinterpret_cast<const char*>(href);
    // strcmp needs terminated strings; W and W_STRICT qualify because they view whole string
    // literals.
    return h && (std::strcmp(h, W.data()) == 0 || std::strcmp(h, W_STRICT.data()) == 0);
}

template <std::size_t N>
bool einer_von(const Node& n, const std::array<std::string_view, N>& namen) {
    return std::any_of(namen.begin(), namen.end(), [&](std::string_view local) { return ist(n, local); });
}

// flatten_revisions unwraps ins and moveTo and removes whatever else it finds, so a name added
// here is deleted with its content unless that branch is extended too.
constexpr std::array<std::string_view, 4> REVISIONSHUELLEN = {"ins", "del", "moveFrom", "moveTo"};
constexpr std::array<std::string_view, 6> AENDERUNGSEINTRAEGE = {"pPrChange",  "rPrChange",  "tblPrChange",
                                                                 "trPrChange", "tcPrChange", "sectPrChange"};
// Elements that may stand between a paragraph and the one it merges into. Anything else, such as a
// table, ends the search, so text is never carried across it.
constexpr std::array<std::string_view, 12> MARKEN_ZWISCHEN_ABSAETZEN = {
    "bookmarkStart",      "bookmarkEnd",      "commentRangeStart", "commentRangeEnd",
    "moveFromRangeStart", "moveFromRangeEnd", "moveToRangeStart",  "moveToRangeEnd",
    "proofErr",           "permStart",        "permEnd",           "customXmlInsRangeStart"};

// Math elements have namespaces of their own, so ist() cannot match them.
bool ist_mathe(const Node& n) {
    const std::string_view ns = n.ns();
    if (ns != "http://schemas.openxmlformats.org/officeDocument/2006/math" &&
        ns != "http://purl.oclc.org/ooxml/officeDocument/math")
        return false;
    return n.name() == "oMath" || n.name() == "oMathPara";
}


// Stops at the first hit at any depth. Even an empty run counts as content, while bookmarks or
// bare text do not.
bool hat_inhalt(const Node& n) {
    for (Node c = n.first_child(); c; c = c.next()) {
        if (!c.is_element()) continue;
        if (ist(c, "r") || ist(c, "p") || ist(c, "tbl") || ist_mathe(c)) return true;
        if (hat_inhalt(c)) return true;
    }
    return false;
}

// Stricter than hat_inhalt: any child element at all makes n non-empty. Blank text, comments and
// processing instructions do not.
bool leer(const Node& n) {
    for (Node c = n.first_child(); c; c = c.next()) {
        if (c.is_element()) return false;
        if (c.is_text() && c.text().find_first_not_of(" \t\r\n") != std::string::npos) return false;
    }
    return true;
}

// Inline: a paragraph comes before any block container on the way up (a text box, a cell and
// the part's story roots hold blocks of their own).
bool steht_im_absatz(const Node& n) {
    static constexpr std::array<std::string_view, 8> BLOCKTRAEGER = {
        "txbxContent", "tc", "body", "hdr", "ftr", "footnote", "endnote", "docPartBody"};
    // The nearest match decides. An sdt directly in the txbxContent of a text box is not inline,
    // although the box itself is anchored in an outer paragraph.
    for (Node e = n.parent(); e && e.is_element(); e = e.parent()) {
        if (ist(e, "p")) return true;
        if (einer_von(e, BLOCKTRAEGER)) return false;
    }
    return false;
}

}  // namespace

bool ist_w_namensraum(std::string_view ns) { return ns == W || ns == W_STRICT; }

// An empty node yields false, so results of kind() or next_element() can be passed in unchecked.
// The type is tested before name and namespace are read.
bool ist(const Node& n, std::string_view local) {
    const xmlNode* e = n.raw();
    return e && e->type == XML_ELEMENT_NODE && heisst(e, local) && e->ns && w_href(e->ns->href);
}

bool ist_in(const Node& n, std::string_view ns, std::string_view ns_strict, std::string_view local) {
    return n && n.is_element() && n.name() == local && (n.ns() == ns || n.ns() == ns_strict);
}

// An empty n gives an empty result, which lets calls be nested, as in kind(kind(p, "pPr"), "rPr").
Node kind(const Node& n, std::string_view local) {
    if (!n) return Node();
    for (Node c = n.first_child(); c; c = c.next())
        if (ist(c, local)) return c;
    return Node();
}

std::vector<Node> kinder(const Node& n, std::string_view local) {
    std::vector<Node> out;
    if (!n) return out;
    for (Node c = n.first_child(); c; c = c.next())
        if (ist(c, local)) out.push_back(c);
    return out;
}

// The result is a snapshot, so callers may move or remove nodes while going through it. Removed
// nodes stay allocated until their document is freed.
std::vector<Node> suche(const Node& n, const std::function<bool(const Node&)>& pred) {
    std::vector<Node> out;
    if (n) sammle(n, pred, out);
    return out;
}

std::vector<Node> alle(const Node& n, std::string_view local) {
    std::vector<Node> out;
    if (n) sammle(n, [local](const Node& c) { return ist(c, local); }, out);
    return out;
}

// Document order puts an ancestor before its descendants, so reversing it puts each descendant
// first. Later siblings also come before earlier ones.
std::vector<Node> von_innen(const Node& root, const std::function<bool(const Node&)>& pred) {
    std::vector<Node> out = suche(root, pred);
    std::reverse(out.begin(), out.end());
    return out;
}

bool ist_einer(const Node& n, std::initializer_list<std::string_view> locals) {
    return std::any_of(locals.begin(), locals.end(), [&n](std::string_view local) { return ist(n, local); });
}

// The transitional form wins when both are present. An attribute without a namespace is not found,
// and an empty value is returned as an empty string, not as nothing.
std::optional<std::string> attr(const Node& n, std::string_view local) {
    if (!n) return std::nullopt;
    if (auto v = n.attr(local, W)) return v;
    return n.attr(local, W_STRICT);
}

// Only the first child of that name is consulted, even if it has no value and a later one does.
std::optional<std::string> kindwert(const Node& n, std::string_view local) {
    const Node c = kind(n, local);
    return c ? attr(c, "val") : std::nullopt;
}

void umbenennen(const Node& n, std::string_view local) { n.rename(local); }

void vorne_einfuegen(const Node& target, const std::vector<Node>& knoten, std::string_view behind_local) {
    // Stays empty when no name is given or target has no such child; the first node then goes to
    // the very front.
    Node nach = behind_local.empty() ? Node() : kind(target, behind_local);
    for (const Node& k : knoten) {
        if (nach)
            k.move_after(nach);
        else if (const Node erstes = target.first_child())
            k.move_before(erstes);
        else
            k.move_into(target);
        // Each node becomes the anchor of the next, which keeps their order: a and b put into pPr,
        // r1 give pPr, a, b, r1.
        nach = k;
    }
}

void aufloesen(const Node& n) {
    std::vector<Node> inhalt;
    // Collected first, because moving a child changes its next pointer and would end the walk
    // early.
    for (Node c = n.first_child(); c; c = c.next()) inhalt.push_back(c);
    for (const Node& c : inhalt) c.move_before(n);
    n.remove();
}

void entfernen_mit_einzug(const Node& n) {
    for (Node t = n.next(); t && t.is_text() && t.text().find_first_not_of(" \t\r\n") == std::string::npos;) {
        // Read before the removal, since unlinking clears the sibling pointers.
        const Node weiter = t.next();
        t.remove();
        t = weiter;
    }
    n.remove();
}

void merge_deleted_paragraph_marks(const Node& root) {
    std::vector<Node> absaetze = alle(root, "p");
    // alle() leaves out the root, which may itself be the paragraph to treat.
    if (ist(root, "p")) absaetze.insert(absaetze.begin(), root);
    // With p1 and p2 marked deleted and p3 not, p2 flows into p3 first; p1 then finds p3 as its
    // neighbour and goes in front, giving the content of p1, p2, p3 in order.
    for (auto it = absaetze.rbegin(); it != absaetze.rend(); ++it) {
        const Node p = *it;
        const Node rpr = kind(kind(p, "pPr"), "rPr");
        if (!rpr) continue;
        for (const char* name : {"ins", "moveTo"})
            for (Node marke : kinder(rpr, name)) marke.remove();
        std::vector<Node> loeschungen = kinder(rpr, "del");
        for (Node m : kinder(rpr, "moveFrom")) loeschungen.push_back(m);
        if (loeschungen.empty()) continue;
        Node naechster = p.next_element();
        while (naechster && einer_von(naechster, MARKEN_ZWISCHEN_ABSAETZEN)) naechster = naechster.next_element();
        // With nothing to merge into, the paragraph stays and loses only its record.
        if (!ist(naechster, "p")) {
            for (Node m : loeschungen) m.remove();
            continue;
        }
        std::vector<Node> inhalt;
        // The pPr stays behind and goes with p, so the merged paragraph keeps the properties of
        // the following one.
        for (Node c = p.first_child(); c; c = c.next())
            if (!ist(c, "pPr")) inhalt.push_back(c);
        vorne_einfuegen(naechster, inhalt, "pPr");
        entfernen_mit_einzug(p);
    }
}

void flatten_revisions(const Node& root) {
    // Rows and cells in one walk, innermost first: a cell is treated before its row, which reads
    // only its own row properties.
    for (Node n : von_innen(root, [](const Node& c) { return ist(c, "tr") || ist(c, "tc"); })) {
        if (ist(n, "tr")) {
            // Only the row's own trPr is asked, so a deleted row in a nested table does not take
            // the outer row with it.
            if (kind(kind(n, "trPr"), "del")) n.remove();
            continue;
        }
        const Node tcpr = kind(n, "tcPr");
        if (kind(tcpr, "cellDel")) {
            n.remove();
            continue;
        }
        for (Node m : kinder(tcpr, "cellIns")) m.remove();
    }
    // Revision wrappers and property-change records in one walk, innermost first: what an
    // insertion keeps or a deletion takes with it has been treated before the wrapper itself.
    for (int runde = 0; runde < 8; ++runde) {
        const std::vector<Node> funde = von_innen(
            root, [](const Node& c) { return einer_von(c, REVISIONSHUELLEN) || einer_von(c, AENDERUNGSEINTRAEGE); });
        if (funde.empty()) break;
        for (Node n : funde) {
            // For an ins holding r1 and a del around r2, the del goes first and the ins is then
            // replaced by r1. An ins inside a del is unwrapped into it and disappears with it.
            if (ist(n, "ins") || ist(n, "moveTo"))
                aufloesen(n);
            else
                n.remove();
        }
    }
    // Has to come last: a hyperlink whose only run was deleted becomes empty only through the
    // rounds above.
    leere_behaelter_entfernen(root);
}

void leere_behaelter_entfernen(const Node& root) {
    // Under these parents a revision element is a mark without content, so the emptiness test
    // would wrongly discard it.
    static constexpr std::array<std::string_view, 4> EIGENSCHAFTEN = {"rPr", "trPr", "tcPr", "numPr"};
    std::vector<Node> kandidaten = suche(root, [](const Node& c) {
        return ist(c, "hyperlink") || ist(c, "smartTag") || ist(c, "sdt") || einer_von(c, REVISIONSHUELLEN);
    });
    // Innermost first: a container emptied by the removals inside it is judged afterwards.
    for (auto it = kandidaten.rbegin(); it != kandidaten.rend(); ++it) {
        Node n = *it;
        const Node eltern = n.parent();
        if (ist(n, "sdt")) {
            const Node inhalt = kind(n, "sdtContent");
            // A block-level sdt stays even when empty, as does one without an sdtContent.
            if (steht_im_absatz(n) && inhalt && leer(inhalt)) n.remove();
            continue;
        }
        if (einer_von(eltern, EIGENSCHAFTEN)) continue;
        if (!hat_inhalt(n)) n.remove();
    }
}

// Built at run time during static initialisation, so initialisers of globals in other source files
// must not rely on it being filled.
const std::vector<std::string_view> EINSTELLUNGSFOLGE = {
    "writeProtection", "view", "zoom", "removePersonalInformation", "removeDateAndTime",
    "doNotDisplayPageBoundaries", "displayBackgroundShape", "printPostScriptOverText",
    "printFractionalCharacterWidth", "printFormsData", "embedTrueTypeFonts", "embedSystemFonts", "saveSubsetFonts",
    "saveFormsData", "mirrorMargins", "alignBordersAndEdges", "bordersDoNotSurroundHeader",
    "bordersDoNotSurroundFooter", "gutterAtTop", "hideSpellingErrors", "hideGrammaticalErrors", "activeWritingStyle",
    "proofState", "formsDesign", "attachedTemplate", "linkStyles", "stylePaneFormatFilter", "stylePaneSortMethod",
    "documentType", "mailMerge", "revisionView", "trackRevisions", "doNotTrackMoves", "doNotTrackFormatting",
    "documentProtection", "autoFormatOverride", "styleLockTheme", "styleLockQFSet", "defaultTabStop",
    "autoHyphenation", "consecutiveHyphenLimit", "hyphenationZone", "doNotHyphenateCaps", "showEnvelope",
    "summaryLength", "clickAndTypeStyle", "defaultTableStyle", "evenAndOddHeaders", "bookFoldRevPrinting",
    "bookFoldPrinting", "bookFoldPrintingSheets", "drawingGridHorizontalSpacing", "drawingGridVerticalSpacing",
    "displayHorizontalDrawingGridEvery", "displayVerticalDrawingGridEvery", "doNotUseMarginsForDrawingGridOrigin",
    "drawingGridHorizontalOrigin", "drawingGridVerticalOrigin", "doNotShadeFormData", "noPunctuationKerning",
    "characterSpacingControl", "printTwoOnOne", "strictFirstAndLastChars", "noLineBreaksAfter",
    "noLineBreaksBefore", "savePreviewPicture", "doNotValidateAgainstSchema", "saveInvalidXml",
    "ignoreMixedContent", "alwaysShowPlaceholderText", "doNotDemarcateInvalidXml", "saveXmlDataOnly",
    "useXSLTWhenSaving", "saveThroughXslt", "showXMLTags", "alwaysMergeEmptyNamespace", "updateFields",
    "hdrShapeDefaults", "footnotePr", "endnotePr", "compat", "docVars", "rsids", "mathPr", "attachedSchema",
    "themeFontLang", "clrSchemeMapping", "doNotIncludeSubdocsInStats", "doNotAutoCompressPictures", "forceUpgrade",
    "captions", "readModeInkLockDown", "smartTagType", "shapeDefaults", "doNotEmbedSmartTags", "decimalSymbol",
    "listSeparator"};

}  // namespace quarvel::wml
