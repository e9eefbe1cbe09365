/*
 * Lays pages of a sheet PDF over pages of a carrier PDF, each enlarged by a band at its displayed
 * top, and can append further pages. The overload taking a path reads the file and passes its
 * bytes to the other, which does the work: active content goes first, then the page boxes and
 * overlays are handled page by page, then the info is read, the appendix added and everything
 * written to memory. The result also carries each carrier page's final box and rotation, from
 * which nutzerpunkt converts displayed positions into PDF coordinates.
 */
#include "quarvel/base/pdf_montage.hpp"

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

// Has to stand before the qpdf headers, which read it to offer std::shared_ptr alone instead of
// their older PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "quarvel/base/pdf_write.hpp"

namespace quarvel::pdf_montage {

namespace {

using Objekt = QPDFObjectHandle;

// Brings the rotation, which a page may inherit, to 0, 90, 180 or 270: -90 becomes 270 and 450
// becomes 90. A missing value or one like 45 counts as 0.
int drehung(QPDFPageObjectHelper& seite) {
    Objekt r = seite.getAttribute("/Rotate", false);
    if (!r.isInteger()) return 0;
    const long long w = r.getIntValue() % 360;
    const int d = static_cast<int>(w < 0 ? w + 360 : w);
    return d % 90 == 0 ? d : 0;
}

// A PDF rectangle may name any two opposite corners; sorted here, the indexes 0 to 3 are left,
// bottom, right and top for the functions below.
std::array<double, 4> kasten(QPDFPageObjectHelper& seite) {
    const Objekt::Rectangle r = seite.getMediaBox(false).getArrayAsRectangle();
    return {std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx), std::max(r.lly, r.ury)};
}

Objekt kasten_objekt(const std::array<double, 4>& k) {
    return Objekt::newFromRectangle(Objekt::Rectangle(k[0], k[1], k[2], k[3]));
}

// The media box enlarged by the band on the side that is displayed at the top.
std::array<double, 4> erhoeht(std::array<double, 4> k, int drehung, double band) {
    // Rotation turns clockwise, so at 90 the left edge is displayed on top: 0 0 595 842 with a
    // band of 30 becomes -30 0 595 842.
    switch (drehung) {
        case 90: k[0] -= band; break;
        case 180: k[1] -= band; break;
        case 270: k[2] += band; break;
        default: k[3] += band; break;
    }
    return k;
}

// An action that only moves within the document or opens a web address, and whose follow-up
// actions (/Next, one or an array of them) are all such actions too.
bool harmlose_aktion(Objekt aktion, int tiefe = 0) {
    // The depth limit ends a /Next chain that loops back on itself; such a chain is refused.
    if (!aktion.isDictionary() || tiefe > 32) return false;
    Objekt art = aktion.getKey("/S");
    if (!art.isNameAndEquals("/GoTo") && !art.isNameAndEquals("/URI")) return false;
    Objekt weiter = aktion.getKey("/Next");
    if (weiter.isNull()) return true;
    if (weiter.isDictionary()) return harmlose_aktion(weiter, tiefe + 1);
    if (!weiter.isArray()) return false;
    for (Objekt& a : weiter.getArrayAsVector())
        if (!harmlose_aktion(a, tiefe + 1)) return false;
    return true;
}

// Annotations that play or carry something rather than point somewhere.
bool aktive_annotation(Objekt annotation) {
    Objekt art = annotation.getKey("/Subtype");
    for (const char* a : {"/FileAttachment", "/Screen", "/Movie", "/Sound", "/RichMedia", "/3D"})
        if (art.isNameAndEquals(a)) return true;
    return false;
}

// The outline items' actions, each item once (an outline may be a cycle).
void gliederung_entschaerfen(Objekt eintrag, std::set<QPDFObjGen>& gesehen) {
    // Siblings are walked in the loop and only children by recursion. An indirect item seen before
    // ends the walk; direct objects have no number to remember.
    while (eintrag.isDictionary() && (!eintrag.isIndirect() || gesehen.insert(eintrag.getObjGen()).second)) {
        if (eintrag.hasKey("/A") && !harmlose_aktion(eintrag.getKey("/A"))) eintrag.removeKey("/A");
        gliederung_entschaerfen(eintrag.getKey("/First"), gesehen);
        eintrag = eintrag.getKey("/Next");
    }
}

// The form fields' own actions (fields that are not merged with their widget annotation).
void felder_entschaerfen(Objekt felder, std::set<QPDFObjGen>& gesehen, int tiefe = 0) {
    // Nesting is bounded by depth, and repeated indirect fields are skipped through gesehen, so a
    // cycle among /Kids ends.
    if (!felder.isArray() || tiefe > 64) return;
    for (Objekt& f : felder.getArrayAsVector()) {
        if (!f.isDictionary() || (f.isIndirect() && !gesehen.insert(f.getObjGen()).second)) continue;
        f.removeKey("/AA");
        felder_entschaerfen(f.getKey("/Kids"), gesehen, tiefe + 1);
    }
}

// What a viewer would run, launch or extract on opening the carrier, on its pages or through
// its links goes: the document's open action (unless it is a destination or a harmless action),
// its and its pages' additional actions, its scripts, its attached files and file attachment
// annotations, media annotations, the actions of annotations and form fields, XFA forms, and
// links and outline entries that do more than jump within the document or open a web address.
// Ordinary links, destinations and the outline stay.
void aktives_entfernen(QPDF& q, std::vector<QPDFPageObjectHelper>& seiten) {
    Objekt katalog = q.getRoot();
    Objekt oeffnen = katalog.getKey("/OpenAction");
    // An array is a destination and stays; any other value has to pass as a harmless action.
    if (!oeffnen.isNull() && !oeffnen.isArray() && !harmlose_aktion(oeffnen)) katalog.removeKey("/OpenAction");
    katalog.removeKey("/AA");
    Objekt namen = katalog.getKey("/Names");
    // Only these subtrees go; the named destinations under /Dests stay, so links by name still
    // find their place.
    if (namen.isDictionary())
        for (const char* baum : {"/JavaScript", "/EmbeddedFiles", "/AlternatePresentations"}) namen.removeKey(baum);
    Objekt formular = katalog.getKey("/AcroForm");
    std::set<QPDFObjGen> gesehen;
    if (formular.isDictionary()) {
        formular.removeKey("/XFA");
        felder_entschaerfen(formular.getKey("/Fields"), gesehen);
    }
    Objekt gliederung = katalog.getKey("/Outlines");
    if (gliederung.isDictionary()) gliederung_entschaerfen(gliederung.getKey("/First"), gesehen);
    for (QPDFObjectHelper& seite : seiten) {
        Objekt s = seite.getObjectHandle();
        s.removeKey("/AA");
        Objekt annotationen = s.getKey("/Annots");
        if (!annotationen.isArray()) continue;
        std::vector<Objekt> bleiben;
        for (Objekt& a : annotationen.getArrayAsVector()) {
            if (!a.isDictionary() || aktive_annotation(a)) continue;
            a.removeKey("/AA");
            if (a.hasKey("/A") && !harmlose_aktion(a.getKey("/A"))) {
                // A link is nothing without its action and is dropped whole, while another
                // annotation, such as a form widget, stays and loses only the action.
                if (a.getKey("/Subtype").isNameAndEquals("/Link")) continue;
                a.removeKey("/A");
            }
            bleiben.push_back(a);
        }
        // The page gets a new array, so an annotation array it shares with another page is not
        // altered through this one.
        s.replaceKey("/Annots", Objekt::newArray(bleiben));
    }
}

// qpdf does not copy the bytes and reads objects from them as needed, so they must outlive q.
void oeffnen(QPDF& q, const char* name, std::string_view bytes) {
    q.setSuppressWarnings(true);
    q.processMemoryFile(name, bytes.data(), bytes.size());
}

}  // namespace

// Takes a point measured from the left and top of the page as displayed. The box in lage already
// includes the band: for 0 0 595 872 unrotated, x 50 and top 10 give (50, 862); at 90 degrees the
// same point is (10, 50).
std::pair<double, double> nutzerpunkt(const Seitenlage& lage, double x, double top) {
    const auto& [a, b, c, d] = lage.mediabox;
    switch (lage.drehung) {
        case 90: return {a + top, b + x};
        case 180: return {c - x, b + top};
        case 270: return {c - top, d - x};
        default: return {a + x, d - top};
    }
}

Montage montieren(const std::filesystem::path& traeger, std::string_view blatt, const std::vector<Auflage>& auflagen,
                  std::string_view anhang) {
    std::ifstream ein(traeger, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
    // A file that cannot be opened sets the fail state without end of file and stops here; one
    // that opens but holds nothing is caught by the next check.
    if (!ein && !ein.eof()) throw pdf_write::PdfSchreibfehler("Die PDF kann nicht gelesen werden: " + traeger.string());
    if (bytes.empty()) throw pdf_write::PdfSchreibfehler("Die PDF ist leer oder fehlt: " + traeger.string());
    return montieren(std::string_view(bytes), blatt, auflagen, anhang);
}

Montage montieren(std::string_view traeger, std::string_view blatt, const std::vector<Auflage>& auflagen,
                  std::string_view anhang) {
    Montage m;
    // A failing step of a single overlay is noted in fehlschlaege and the work goes on; any other
    // exception ends the whole call as PdfSchreibfehler.
    try {
        QPDF q;
        oeffnen(q, "traeger", traeger);
        QPDF bogen;
        // Without overlays the sheet is never parsed, so blatt may then be empty.
        if (!auflagen.empty()) oeffnen(bogen, "blatt", blatt);
        QPDFPageDocumentHelper seitenhelfer(q);
        std::vector<QPDFPageObjectHelper> seiten = seitenhelfer.getAllPages();
        aktives_entfernen(q, seiten);
        const std::vector<QPDFPageObjectHelper> bogenseiten =
            auflagen.empty() ? std::vector<QPDFPageObjectHelper>{} : QPDFPageDocumentHelper(bogen).getAllPages();
        // Overlays by carrier page, counted from 1. Those with a page out of range or a negative
        // or non-finite band are left out without an entry in fehlschlaege, and of several for one
        // page the first wins.
        std::map<int, const Auflage*> je_seite;
        for (const Auflage& a : auflagen)
            if (a.seite >= 1 && a.seite <= static_cast<int>(seiten.size()) && a.blatt_seite >= 1 &&
                a.blatt_seite <= static_cast<int>(bogenseiten.size()) && std::isfinite(a.band) && a.band >= 0)
                je_seite.emplace(a.seite, &a);

        for (std::size_t i = 0; i < seiten.size(); ++i) {
            QPDFPageObjectHelper& seite = seiten[i];
            Seitenlage lage{kasten(seite), drehung(seite)};
            const auto treffer = je_seite.find(static_cast<int>(i + 1));
            if (treffer != je_seite.end()) {
                const Auflage& a = *treffer->second;
                const int nr = static_cast<int>(i + 1);
                lage.mediabox = erhoeht(lage.mediabox, lage.drehung, a.band);
                Objekt seitenobjekt = seite.getObjectHandle();
                // Set on the page itself, so a box inherited from the page tree stays unchanged
                // for the other pages.
                seitenobjekt.replaceKey("/MediaBox", kasten_objekt(lage.mediabox));
                try {
                    // Viewers show the crop box, so an old one would cut the band off.
                    seitenobjekt.replaceKey("/CropBox", kasten_objekt(lage.mediabox));
                } catch (const std::exception&) {
                    m.fehlschlaege.emplace_back(nr, "cropbox");
                }
                try {
                    // Without these keys the boxes fall back to the crop box and so match the
                    // enlarged page.
                    for (const char* schluessel : {"/TrimBox", "/BleedBox", "/ArtBox"})
                        if (seitenobjekt.hasKey(schluessel)) seitenobjekt.removeKey(schluessel);
                } catch (const std::exception&) {
                    m.fehlschlaege.emplace_back(nr, "boxen");
                }
                try {
                    QPDFPageObjectHelper quelle = bogenseiten[static_cast<std::size_t>(a.blatt_seite - 1)];
                    // Objects belong to one document, so the sheet page is turned into a form and
                    // copied into q before it is used there.
                    Objekt form = q.copyForeignObject(quelle.getFormXObjectForPage());
                    // With true the page gets its own copy of resources that are inherited or
                    // shared, so the new entry does not show up in other pages' dictionaries.
                    Objekt ressourcen = seite.getAttribute("/Resources", true);
                    if (!ressourcen.isDictionary()) {
                        ressourcen = Objekt::newDictionary();
                        seitenobjekt.replaceKey("/Resources", ressourcen);
                    }
                    Objekt xobjekte = ressourcen.getKey("/XObject");
                    if (!xobjekte.isDictionary()) {
                        xobjekte = Objekt::newDictionary();
                        ressourcen.replaceKey("/XObject", xobjekte);
                    }
                    int suffix = 0;
                    // Picks a name not yet in use, such as /Fx1 when /Fx0 is taken, so none of the
                    // page's own resources is replaced.
                    const std::string name = ressourcen.getUniqueResourceName("/Fx", suffix);
                    xobjekte.replaceKey(name, form);
                    // Only returns the drawing operators. The three flags undo the page's
                    // rotation, so the sheet stands upright, and let it shrink or grow to fit the
                    // enlarged box.
                    const std::string setzen = seite.placeFormXObject(
                        form, name, Objekt::Rectangle(lage.mediabox[0], lage.mediabox[1], lage.mediabox[2], lage.mediabox[3]),
                        true, true, true);
                    // The page's own content may leave its graphics state changed.
                    seite.addPageContents(Objekt::newStream(&q, "q\n"), true);
                    // The contents then run q, page, Q, q, sheet, Q, so the sheet starts from the
                    // initial graphics state.
                    seite.addPageContents(Objekt::newStream(&q, "Q\nq\n" + setzen + "\nQ\n"), false);
                } catch (const std::exception&) {
                    // The page keeps its enlarged box even so, and its position is still recorded
                    // below.
                    m.fehlschlaege.emplace_back(nr, "auflage");
                }
            }
            // One entry per carrier page in page order, with or without an overlay; appended pages
            // get none.
            m.lagen.push_back(lage);
        }

        Objekt info = q.getTrailer().getKey("/Info");
        // Keys keep their slash, as in /Title, and values that are not strings are passed over.
        if (info.isDictionary())
            for (const std::string& k : info.getKeys())
                if (info.getKey(k).isString()) m.info[k] = info.getKey(k).getUTF8Value();

        // Declared outside the if so that it lives until the write, when copied streams may still
        // fetch their data from it.
        QPDF anhangdok;
        if (!anhang.empty()) {
            oeffnen(anhangdok, "anhang", anhang);
            for (QPDFPageObjectHelper& s : QPDFPageDocumentHelper(anhangdok).getAllPages()) seitenhelfer.addPage(s, false);
        }

        QPDFWriter w(q);
        w.setOutputMemory();
        w.setStreamDataMode(qpdf_s_compress);
        // Derives the file's /ID from its content rather than from the time, so equal output gets
        // an equal /ID.
        w.setDeterministicID(true);
        w.write();
        const auto puffer = w.getBufferSharedPointer();
        m.pdf.assign(reinterpret_cast<const char*>(puffer->getBuffer()), puffer->getSize());
        return m;
    } catch (const std::exception& e) {
        throw pdf_write::PdfSchreibfehler(std::string("Die PDF kann nicht markiert werden: ") + e.what());
    }
}

}  // namespace quarvel::pdf_montage
