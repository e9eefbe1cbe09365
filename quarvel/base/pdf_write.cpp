/*
 * Takes a finished PDF as bytes, adds destinations, links, outline, artifact lines, document
 * information and attachments to its object tree with qpdf, and returns the rewritten bytes. The
 * helpers change the one QPDF object that fertigstellen opens, and page numbers in the additions
 * count from 1 into its page list. They also share the set bekannt of destination names: it starts
 * with the names already in the document, ziele_eintragen adds the new ones, and the links and the
 * outline then drop entries whose name is missing from it. Destinations therefore have to be
 * entered before links and outline.
 */
#include "quarvel/base/pdf_write.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

// qpdf: the std::shared_ptr interfaces only, without the old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "quarvel/base/pfad.hpp"

namespace quarvel::pdf_write {

namespace {

using Objekt = QPDFObjectHandle;

// A number for a content stream or an array, independent of the process locale.
std::string zahl(double wert) {
    // The point and three decimals take 4 of the 32 characters, leaving 28 for sign and whole
    // digits. A longer number, such as 1e28 with its 29 digits, makes to_chars fail and comes out
    // as "0".
    char puffer[32];
    const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, wert, std::chars_format::fixed, 3);
    if (fehler != std::errc()) return "0";
    std::string aus(puffer, ende);
    // Trailing zeros go only while a point is present, so whole digits are kept: "12.500" becomes
    // "12.5" and "100.000" becomes "100", not "1".
    while (aus.find('.') != std::string::npos && (aus.back() == '0' || aus.back() == '.')) {
        const bool punkt = aus.back() == '.';
        aus.pop_back();
        if (punkt) break;
    }
    // A tiny negative value such as -0.0001 is rounded to "-0.000" and stripped to "-0"; it is
    // written as a plain zero.
    return aus == "-0" ? "0" : aus;
}

// Values pass through zahl, so they are rounded to three decimals: 72.0004 is stored as 72.
Objekt reell(double wert) { return Objekt::newReal(zahl(wert)); }

// Accepts two opposite corners in either order and writes lower left before upper right: (50, 700)
// and (10, 680) give [10 680 50 700].
Objekt rechteck(double x0, double y0, double x1, double y1) {
    Objekt a = Objekt::newArray();
    a.appendItem(reell(std::min(x0, x1)));
    a.appendItem(reell(std::min(y0, y1)));
    a.appendItem(reell(std::max(x0, x1)));
    a.appendItem(reell(std::max(y0, y1)));
    return a;
}

// The catalog's name tree of destinations, created when missing.
QPDFNameTreeObjectHelper ziel_baum(QPDF& pdf) {
    Objekt wurzel = pdf.getRoot();
    Objekt namen = wurzel.getKey("/Names");
    // An existing /Names dictionary is kept, because it may hold other name trees beside the
    // destinations, such as the embedded files.
    if (!namen.isDictionary()) {
        namen = pdf.makeIndirectObject(Objekt::newDictionary());
        wurzel.replaceKey("/Names", namen);
    }
    Objekt dests = namen.getKey("/Dests");
    if (!dests.isDictionary()) {
        dests = QPDFNameTreeObjectHelper::newEmpty(pdf).getObjectHandle();
        namen.replaceKey("/Dests", dests);
    }
    return QPDFNameTreeObjectHelper(dests, pdf);
}

// Names the document's old-style /Dests dictionary already holds.
std::set<std::string> alte_zielnamen(QPDF& pdf) {
    std::set<std::string> namen;
    Objekt dests = pdf.getRoot().getKey("/Dests");
    // Dictionary keys come back with their leading slash, which substr(1) removes so that they
    // compare with the plain names of Ziel and Verweis: "/kap1" is recorded as "kap1".
    if (dests.isDictionary())
        for (const auto& schluessel : dests.getKeys()) namen.insert(schluessel.substr(1));
    return namen;
}

// Adds the new destinations to the name tree and to bekannt. With nothing to add it returns before
// ziel_baum, which would otherwise create an empty tree in the document.
void ziele_eintragen(QPDF& pdf, const std::vector<QPDFPageObjectHelper>& seiten, const std::vector<Ziel>& ziele,
                     std::set<std::string>& bekannt) {
    if (ziele.empty()) return;
    QPDFNameTreeObjectHelper baum = ziel_baum(pdf);
    for (const auto& [name, wert] : baum) bekannt.insert(name);
    for (const Ziel& z : ziele) {
        // Recording each name after its insertion makes the first of two equal names win; names
        // already in the document win over new ones in the same way.
        if (z.name.empty() || z.seite < 1 || z.seite > static_cast<int>(seiten.size()) || bekannt.count(z.name)) continue;
        Objekt sprung = Objekt::newArray();
        sprung.appendItem(seiten[static_cast<std::size_t>(z.seite - 1)].getObjectHandle());
        sprung.appendItem(Objekt::newName("/XYZ"));
        sprung.appendItem(reell(z.x));
        sprung.appendItem(reell(z.y));
        // The null in the zoom place of /XYZ tells the viewer to keep its current magnification.
        sprung.appendItem(Objekt::newNull());
        baum.insert(z.name, sprung);
        bekannt.insert(z.name);
    }
}

// Guards the lookups at seite - 1: with 10 pages, 1 to 10 pass, while 0, 11 and negative numbers
// do not.
bool gibt_seite(const std::vector<QPDFPageObjectHelper>& seiten, int seite) {
    return seite >= 1 && seite <= static_cast<int>(seiten.size());
}

// The jump of a link or outline entry: straight to its page when it names one, else its
// destination's name.
Objekt sprungziel(const std::vector<QPDFPageObjectHelper>& seiten, int seite, double x, double y, const std::string& name) {
    // Any number but 0 is used as an index without a check here, so callers test the entry with
    // erreichbar first.
    if (seite == 0) return Objekt::newUnicodeString(name);
    Objekt sprung = Objekt::newArray();
    sprung.appendItem(seiten[static_cast<std::size_t>(seite - 1)].getObjectHandle());
    sprung.appendItem(Objekt::newName("/XYZ"));
    sprung.appendItem(reell(x));
    sprung.appendItem(reell(y));
    sprung.appendItem(Objekt::newNull());
    return sprung;
}

// Decides by the same rule as sprungziel which target counts. A page number other than 0 takes
// precedence: with sprung_seite 99 in a 10-page document the entry is refused, even if its
// destination name is known.
bool erreichbar(const std::vector<QPDFPageObjectHelper>& seiten, int sprung_seite, const std::string& ziel,
                const std::set<std::string>& bekannt) {
    return sprung_seite != 0 ? gibt_seite(seiten, sprung_seite) : bekannt.count(ziel) > 0;
}

void verweise_eintragen(QPDF& pdf, const std::vector<QPDFPageObjectHelper>& seiten, const std::vector<Verweis>& verweise,
                        const std::set<std::string>& bekannt) {
    for (const Verweis& v : verweise) {
        if (!gibt_seite(seiten, v.seite) || !erreichbar(seiten, v.sprung_seite, v.ziel, bekannt)) continue;
        Objekt seite = seiten[static_cast<std::size_t>(v.seite - 1)].getObjectHandle();
        Objekt annot = Objekt::newDictionary();
        annot.replaceKey("/Type", Objekt::newName("/Annot"));
        annot.replaceKey("/Subtype", Objekt::newName("/Link"));
        annot.replaceKey("/Rect", rechteck(v.x0, v.y0, v.x1, v.y1));
        // Without a /Border entry a link gets a solid border one unit wide, so the zeros have to
        // be written out.
        Objekt rand = Objekt::newArray();
        for (int i = 0; i < 3; ++i) rand.appendItem(Objekt::newInteger(0));
        annot.replaceKey("/Border", rand);
        annot.replaceKey("/Dest", sprungziel(seiten, v.sprung_seite, v.sprung_x, v.sprung_y, v.ziel));
        annot.replaceKey("/P", seite);
        // The handle refers to the page's own array, so appending to it extends the page's list
        // and keeps the annotations already there.
        Objekt annots = seite.getKey("/Annots");
        if (!annots.isArray()) {
            annots = Objekt::newArray();
            seite.replaceKey("/Annots", annots);
        }
        annots.appendItem(pdf.makeIndirectObject(annot));
    }
}

// Outline items as a tree: the entries become indirect dictionaries linked to parent and
// siblings; a closed item counts its descendants negatively.
struct Knoten {
    // A handle, not a copy of the dictionary: keys set through any copy of it reach the same PDF
    // object.
    Objekt objekt;
    // Positions in the same knoten vector, which stay valid while that vector grows.
    std::vector<std::size_t> kinder;
};

// Counts the entries below i that show once i is open, going deeper only through open children.
// With an open child that has 2 leaves and a closed child that has 3, the result is 1 + 2 + 1 = 4.
int sichtbare_nachkommen(const std::vector<Knoten>& knoten, const std::vector<Gliederungseintrag>& eintraege,
                         std::size_t i) {
    int n = 0;
    for (std::size_t k : knoten[i].kinder) {
        ++n;
        if (eintraege[k].offen) n += sichtbare_nachkommen(knoten, eintraege, k);
    }
    return n;
}

// Counts descendants at every depth, whatever their offen says. For the same two children it gives
// (1 + 2) + (1 + 3) = 7, which the caller stores as -7 for a closed entry.
int alle_nachkommen(const std::vector<Knoten>& knoten, std::size_t i) {
    int n = 0;
    for (std::size_t k : knoten[i].kinder) n += 1 + alle_nachkommen(knoten, k);
    return n;
}

// Links one level of the tree: the parent gets its first and last child, each child its parent and
// neighbours. Without children the parent gets neither /First nor /Last.
void kinder_verketten(Objekt eltern, const std::vector<Knoten>& knoten, const std::vector<std::size_t>& kinder) {
    if (kinder.empty()) return;
    eltern.replaceKey("/First", knoten[kinder.front()].objekt);
    eltern.replaceKey("/Last", knoten[kinder.back()].objekt);
    for (std::size_t j = 0; j < kinder.size(); ++j) {
        Objekt o = knoten[kinder[j]].objekt;
        o.replaceKey("/Parent", eltern);
        if (j > 0) o.replaceKey("/Prev", knoten[kinder[j - 1]].objekt);
        if (j + 1 < kinder.size()) o.replaceKey("/Next", knoten[kinder[j + 1]].objekt);
    }
}

void gliederung_eintragen(QPDF& pdf, const std::vector<QPDFPageObjectHelper>& seiten,
                          std::vector<Gliederungseintrag> eintraege, const std::set<std::string>& bekannt, bool zeigen) {
    // Works on the function's own copy and has to come before the tree is built, since knoten[i]
    // and eintraege[i] must describe the same entry. If the middle one of levels 0, 1, 2 is
    // dropped, the level 2 entry hangs under level 0.
    eintraege.erase(std::remove_if(eintraege.begin(), eintraege.end(),
                                   [&](const Gliederungseintrag& e) {
                                       return !erreichbar(seiten, e.sprung_seite, e.ziel, bekannt);
                                   }),
                    eintraege.end());
    Objekt wurzel = pdf.getRoot();
    if (!eintraege.empty()) {
        Objekt outlines = wurzel.getKey("/Outlines");
        std::vector<Objekt> vorhandene;
        if (outlines.isDictionary()) {
            // The limit ends the walk when a damaged /Next chain runs in a circle.
            for (Objekt o = outlines.getKey("/First"); o.isDictionary() && vorhandene.size() < 100000; o = o.getKey("/Next"))
                vorhandene.push_back(o);
        } else {
            outlines = pdf.makeIndirectObject(Objekt::newDictionary());
            outlines.replaceKey("/Type", Objekt::newName("/Outlines"));
            wurzel.replaceKey("/Outlines", outlines);
        }
        std::vector<Knoten> knoten;
        std::vector<std::size_t> oben;
        std::vector<std::pair<int, std::size_t>> stapel;  // (level, index) of the open ancestors
        for (std::size_t i = 0; i < eintraege.size(); ++i) {
            const Gliederungseintrag& e = eintraege[i];
            Objekt o = pdf.makeIndirectObject(Objekt::newDictionary());
            o.replaceKey("/Title", Objekt::newUnicodeString(e.titel));
            o.replaceKey("/Dest", sprungziel(seiten, e.sprung_seite, e.sprung_x, e.sprung_y, e.ziel));
            knoten.push_back({o, {}});
            while (!stapel.empty() && stapel.back().first >= e.ebene) stapel.pop_back();
            // The stack now holds only entries of a lower level, the nearest on top. For levels 0,
            // 1, 2, 1 the last entry pops 2 and 1 and becomes a second child of the first. An
            // entry with no lower level before it goes to the top, whatever its own level.
            if (stapel.empty())
                oben.push_back(i);
            else
                knoten[stapel.back().second].kinder.push_back(i);
            stapel.emplace_back(e.ebene, i);
        }
        // Runs after all entries are placed, because the child lists are complete only then.
        for (std::size_t i = 0; i < knoten.size(); ++i) {
            kinder_verketten(knoten[i].objekt, knoten, knoten[i].kinder);
            if (!knoten[i].kinder.empty())
                knoten[i].objekt.replaceKey("/Count", Objekt::newInteger(eintraege[i].offen
                                                                             ? sichtbare_nachkommen(knoten, eintraege, i)
                                                                             : -alle_nachkommen(knoten, i)));
        }
        // New top-level items follow the existing ones.
        std::vector<Knoten> alle;
        // Existing and new top-level items are put in one row and linked afresh. The nodes in alle
        // have no kinder, and only the row itself is linked, so the subtrees below the items stay
        // as they are.
        std::vector<std::size_t> reihe;
        for (const Objekt& o : vorhandene) {
            reihe.push_back(alle.size());
            alle.push_back({o, {}});
        }
        for (std::size_t i : oben) {
            reihe.push_back(alle.size());
            alle.push_back({knoten[i].objekt, {}});
        }
        kinder_verketten(outlines, alle, reihe);
        int sichtbar = 0;
        Objekt alt_zahl = outlines.getKey("/Count");
        if (alt_zahl.isInteger() && !vorhandene.empty()) sichtbar = static_cast<int>(alt_zahl.getIntValue());
        // Each new top item adds itself and, when open, its visible descendants. An existing
        // /Count of 5, a closed new item and an open one with 3 visible descendants give 5 + 1 + 4
        // = 10.
        for (std::size_t i : oben) sichtbar += 1 + (eintraege[i].offen ? sichtbare_nachkommen(knoten, eintraege, i) : 0);
        outlines.replaceKey("/Count", Objekt::newInteger(sichtbar));
    }
    // Stands outside the block above so that an outline the document brought along is shown too
    // when no entry was added; without any outline /PageMode stays untouched.
    if (zeigen && wurzel.getKey("/Outlines").isDictionary()) wurzel.replaceKey("/PageMode", Objekt::newName("/UseOutlines"));
}

void artefakte_eintragen(QPDF& pdf, const std::vector<QPDFPageObjectHelper>& seiten,
                         const std::vector<Artefaktlinie>& linien) {
    // Lines are gathered by page first, so that each page's content is wrapped and extended just
    // once, however many lines it gets.
    std::map<int, std::string> je_seite;
    for (const Artefaktlinie& l : linien) {
        if (l.seite < 1 || l.seite > static_cast<int>(seiten.size())) continue;
        std::string& s = je_seite[l.seite];
        // Every line sets its own width, colour and dash, so nothing carries over from the line
        // before. A solid black one reads "1 w 0 0 0 RG [] 0 d 72 100 m 72 200 l S"; a muster of 3
        // and 2 gives "[3 2] 0 d".
        s += zahl(l.breite) + " w " + zahl(l.r) + " " + zahl(l.g) + " " + zahl(l.b) + " RG [";
        for (std::size_t i = 0; i < l.muster.size(); ++i) s += (i ? " " : "") + zahl(l.muster[i]);
        s += "] 0 d " + zahl(l.x1) + " " + zahl(l.y1) + " m " + zahl(l.x2) + " " + zahl(l.y2) + " l S\n";
    }
    for (auto& [nummer, inhalt] : je_seite) {
        QPDFPageObjectHelper seite = seiten[static_cast<std::size_t>(nummer - 1)];
        // The page's own content may leave its transformation changed: it is enclosed in q/Q
        // so that the bars are drawn in the page's default user space.
        seite.addPageContents(Objekt::newStream(&pdf, "q\n"), true);
        seite.addPageContents(Objekt::newStream(&pdf, "Q\n"), false);
        // The /Artifact mark tells readers of tagged PDFs that this is not page content proper. "0
        // J" sets butt caps, so lines end exactly at their end points, and the inner q/Q confines
        // these settings.
        seite.addPageContents(Objekt::newStream(&pdf, "/Artifact BMC\nq\n0 J\n" + inhalt + "Q\nEMC\n"), false);
    }
}

void metadaten_eintragen(QPDF& pdf, const Metadaten& m) {
    Objekt trailer = pdf.getTrailer();
    Objekt info = trailer.getKey("/Info");
    if (!info.isDictionary()) {
        // Made indirect because the PDF format requires the trailer's /Info to be a reference.
        info = pdf.makeIndirectObject(Objekt::newDictionary());
        trailer.replaceKey("/Info", info);
    }
    for (const auto& [schluessel, wert] : {std::pair{"/Title", &m.title}, std::pair{"/Author", &m.author},
                                           std::pair{"/Subject", &m.subject}, std::pair{"/Creator", &m.creator},
                                           std::pair{"/Producer", &m.producer}})
        if (!wert->empty()) info.replaceKey(schluessel, Objekt::newUnicodeString(*wert));
    // The language belongs in the catalog, not in the information dictionary with the others.
    if (!m.lang.empty()) pdf.getRoot().replaceKey("/Lang", Objekt::newUnicodeString(m.lang));
}

void anhaenge_eintragen(QPDF& pdf, const std::vector<Anhang>& anhaenge) {
    if (anhaenge.empty()) return;
    QPDFEmbeddedFileDocumentHelper dateien(pdf);
    for (const Anhang& a : anhaenge) {
        auto strom = QPDFEFStreamObjectHelper::createEFStream(pdf, a.daten);
        if (!a.mime.empty()) strom.setSubtype(a.mime);
        auto spez = QPDFFileSpecObjectHelper::createFileSpec(pdf, a.name, strom);
        if (!a.beschreibung.empty()) spez.setDescription(a.beschreibung);
        // Attachments are keyed by name, so a later one replaces an earlier one of the same name,
        // including one the document already had.
        dateien.replaceEmbeddedFile(a.name, spez);
    }
}

}  // namespace

std::string fertigstellen(std::string_view pdf, const Fertigstellung& zusaetze) {
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        // qpdf reads from these bytes without copying them, so the view must stay valid until q is
        // gone. The first argument is only the name qpdf uses in its messages.
        q.processMemoryFile("pdf", pdf.data(), pdf.size());
        const std::vector<QPDFPageObjectHelper> seiten = QPDFPageDocumentHelper(q).getAllPages();
        std::set<std::string> bekannt = alte_zielnamen(q);
        // Checked first because ziel_baum creates what is missing, and merely reading the names
        // should not add an empty tree.
        if (q.getRoot().getKey("/Names").isDictionary() &&
            q.getRoot().getKey("/Names").getKey("/Dests").isDictionary())
            for (const auto& [name, wert] : ziel_baum(q)) bekannt.insert(name);
        ziele_eintragen(q, seiten, zusaetze.ziele, bekannt);
        verweise_eintragen(q, seiten, zusaetze.verweise, bekannt);
        gliederung_eintragen(q, seiten, zusaetze.gliederung, bekannt, zusaetze.gliederung_zeigen);
        artefakte_eintragen(q, seiten, zusaetze.artefakte);
        metadaten_eintragen(q, zusaetze.metadaten);
        anhaenge_eintragen(q, zusaetze.anhaenge);
        QPDFWriter w(q);
        w.setOutputMemory();
        w.setStreamDataMode(qpdf_s_compress);
        // A classic cross-reference table: later passes (the certificate) can append to the file
        // as an incremental update instead of rewriting it.
        w.setObjectStreamMode(qpdf_o_disable);
        // Derives the file's /ID from its content instead of the time, so equal input gives an
        // equal ID.
        w.setDeterministicID(true);
        w.write();
        const auto puffer = w.getBufferSharedPointer();
        return std::string(reinterpret_cast<const char*>(puffer->getBuffer()), puffer->getSize());
    } catch (const Error&) {
        // Errors of the program's own kind pass unchanged; the handler below turns other standard
        // exceptions, including qpdf's, into PdfSchreibfehler.
        throw;
    } catch (const std::exception& e) {
        throw PdfSchreibfehler(std::string("Die PDF kann nicht fertiggestellt werden: ") + e.what());
    }
}

void fertigstellen(std::string_view pdf, const Fertigstellung& zusaetze, const std::filesystem::path& ziel) {
    // The new bytes are complete before datei_ersetzen is called, so a PDF that cannot be finished
    // throws before the target is involved.
    datei_ersetzen(ziel, fertigstellen(pdf, zusaetze));
}

}  // namespace quarvel::pdf_write
