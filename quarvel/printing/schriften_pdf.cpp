/*
 * Shrinks a PDF's large embedded TrueType programs to the glyphs its pages show, and replaces the
 * file only when the result is smaller and looks the same. Candidates, keyed by the font file's
 * object id, carry what each stage adds: first the pages and font names, then the glyph ids, then
 * the cut-down program. The subsets are swapped into the in-memory document, which is written to a
 * second buffer. Affected pages are rendered from the old and the new bytes and compared before
 * anything reaches the disk, so every check has to come before the final replacement.
 */
#include "quarvel/printing/schriften_pdf.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <hb-subset.h>

// Read by the qpdf headers, so it has to be defined before the first of them; at 4 they do without
// PointerHolder and buffers come as std::shared_ptr.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/pfad.hpp"
#include "quarvel/frame/diag.hpp"

namespace quarvel::printing {

namespace fs = std::filesystem;

namespace {

using Objekt = QPDFObjectHandle;

// A large embedded font file: the pages that list a font using it, with the resource names
// under which they list it, and the glyph ids set with it.
struct Kandidat {
    // A handle to the object inside the open document, not a copy of its data; it is of use only
    // while that document lives.
    Objekt strom;
    // Keyed by the index into the page list that schriften_verkleinern fetched once; the list must
    // keep its order until the exchange is done.
    std::map<int, std::set<std::string>> seiten;
    std::set<unsigned> glyphen;
    // Set when the glyph set cannot be known in full; the font file then stays as it is, because a
    // missing glyph would vanish from the page.
    bool untauglich = false;
    // Empty means "leave this font file alone"; schriftdateien_tauschen relies on that for every
    // rejected candidate.
    std::string teilsatz;
};

// The font file of a font's first descendant, when the font is a Type0 font with identity
// encoding over a CIDFontType2 font with identity glyph mapping and an indirect /FontFile2.
std::optional<Objekt> identitaets_schriftdatei(Objekt schrift) {
    // Only with this encoding and an identity mapping are the character codes in a content stream
    // the glyph ids themselves, which is what Glyphenleser assumes.
    if (!schrift.isDictionary() || !schrift.getKey("/Subtype").isNameAndEquals("/Type0") ||
        !schrift.getKey("/Encoding").isNameAndEquals("/Identity-H"))
        return std::nullopt;
    Objekt nachfahren = schrift.getKey("/DescendantFonts");
    if (!nachfahren.isArray() || nachfahren.getArrayNItems() < 1) return std::nullopt;
    Objekt cid = nachfahren.getArrayItem(0);
    if (!cid.isDictionary() || !cid.getKey("/Subtype").isNameAndEquals("/CIDFontType2")) return std::nullopt;
    Objekt abbildung = cid.getKey("/CIDToGIDMap");
    // An absent map counts as identity, the default of the PDF format; a stream here would
    // renumber the glyphs.
    if (!abbildung.isNull() && !abbildung.isNameAndEquals("/Identity")) return std::nullopt;
    Objekt beschreibung = cid.getKey("/FontDescriptor");
    if (!beschreibung.isDictionary()) return std::nullopt;
    Objekt datei = beschreibung.getKey("/FontFile2");
    // The object id serves as map key and a direct object has none of its own, hence the demand
    // for an indirect stream.
    if (!datei.isIndirect() || !datei.isStream()) return std::nullopt;
    return datei;
}

// The /FontFile2 of a font's first descendant, whatever the font's kind; null when it has none.
Objekt nachfahren_schriftdatei(Objekt schrift) {
    if (!schrift.isDictionary()) return Objekt::newNull();
    Objekt nachfahren = schrift.getKey("/DescendantFonts");
    if (!nachfahren.isArray() || nachfahren.getArrayNItems() < 1) return Objekt::newNull();
    Objekt beschreibung = nachfahren.getArrayItem(0).getKey("/FontDescriptor");
    return beschreibung.isDictionary() ? beschreibung.getKey("/FontFile2") : Objekt::newNull();
}

// Also finds resources inherited from a parent node of the page tree; false asks qpdf not to make
// a private copy of shared ones, so looking changes nothing.
Objekt schriftressourcen(QPDFPageObjectHelper& seite) {
    Objekt res = seite.getAttribute("/Resources", false);
    return res.isDictionary() ? res.getKey("/Font") : Objekt::newNull();
}

// Fonts over one file are merged by object id: if page 0 lists it as /F1 and page 3 as /F7, one
// candidate results with seiten {0: {/F1}, 3: {/F7}}.
std::map<QPDFObjGen, Kandidat> kandidaten_finden(std::vector<QPDFPageObjectHelper>& seiten) {
    std::map<QPDFObjGen, Kandidat> aus;
    for (int i = 0; i < static_cast<int>(seiten.size()); ++i) {
        Objekt schriften;
        try {
            schriften = schriftressourcen(seiten[i]);
            if (!schriften.isDictionary()) continue;
        } catch (const std::exception&) {
            stille_ausnahme("schriften_pdf._kandidaten:ressourcen");
            continue;
        }
        for (const std::string& name : schriften.getKeys()) {
            try {
                std::optional<Objekt> datei = identitaets_schriftdatei(schriften.getKey(name));
                if (!datei) continue;
                Objekt laenge = datei->getDict().getKey("/Length");
                // /Length is the size as stored, normally compressed, so the threshold applies to
                // what the font costs in the file and not to the unpacked program.
                if (!laenge.isInteger() || laenge.getIntValue() < SCHRIFT_MINDESTGROESSE) continue;
                Kandidat& k = aus[datei->getObjGen()];
                k.strom = *datei;
                k.seiten[i].insert(name);
            } catch (const std::exception&) {
                // Caught per font, so one damaged entry does not cost the other fonts of the page
                // their chance.
                stille_ausnahme("schriften_pdf._kandidaten:schrift");
            }
        }
    }
    return aus;
}

// Walks a content stream: a Tf of one of the names activates the font, any other Tf
// deactivates it; the strings shown while it is active give glyph ids, two bytes each.
class Glyphenleser : public QPDFObjectHandle::ParserCallbacks {
public:
    // Keeps a reference only: the set of names must outlive the reader.
    explicit Glyphenleser(const std::set<std::string>& namen) : namen_(namen) {}

    // Operands precede their operator in a content stream, so they are collected until an operator
    // arrives, evaluated with it and then dropped.
    void handleObject(QPDFObjectHandle o) override {
        if (!o.isOperator()) {
            operanden_.push_back(o);
            return;
        }
        const std::string op = o.getOperatorValue();
        if (op == "Tf") {
            // The font name is the last operand but one: "/F1 12 Tf" leaves /F1 and 12, and /F1 is
            // looked up.
            aktiv_ = operanden_.size() >= 2 && operanden_[operanden_.size() - 2].isName() &&
                     namen_.count(operanden_[operanden_.size() - 2].getName()) > 0;
        } else if (aktiv_) {
            if (op == "TJ" && !operanden_.empty() && operanden_.back().isArray()) {
                // The array mixes strings with numeric position adjustments; zeichenkette passes
                // over whatever is not a string.
                for (Objekt& e : operanden_.back().getArrayAsVector()) zeichenkette(e);
            } else if ((op == "Tj" || op == "'") && !operanden_.empty()) {
                zeichenkette(operanden_.back());
            } else if (op == "\"" && operanden_.size() >= 3) {
                // This operator takes word spacing, character spacing and then the string, so the
                // text is the third operand.
                zeichenkette(operanden_[2]);
            }
        }
        operanden_.clear();
    }
    void handleEOF() override {}

    std::set<unsigned> glyphen;

private:
    void zeichenkette(Objekt s) {
        if (!s.isString()) return;
        const std::string roh = s.getStringValue();
        // High byte first: the bytes 01 2C give glyph 300. A single byte left at the end is
        // ignored.
        for (std::size_t i = 0; i + 1 < roh.size(); i += 2)
            glyphen.insert(static_cast<unsigned>(static_cast<unsigned char>(roh[i])) << 8 |
                           static_cast<unsigned char>(roh[i + 1]));
    }

    const std::set<std::string>& namen_;
    std::vector<Objekt> operanden_;
    bool aktiv_ = false;
};

// Whether a form XObject of the page lists a font over this font file in its own resources.
bool in_formen_gesetzt(QPDFPageObjectHelper& seite, QPDFObjGen datei) {
    // Glyphenleser sees the page's own content and not the streams of its forms, so glyphs set
    // there would be missing from the collected set; the caller gives the font up when this
    // answers true.
    try {
        Objekt res = seite.getAttribute("/Resources", false);
        Objekt xobjekte = res.isDictionary() ? res.getKey("/XObject") : Objekt::newNull();
        if (!xobjekte.isDictionary()) return false;
        for (const std::string& name : xobjekte.getKeys()) {
            Objekt x = xobjekte.getKey(name);
            if (!x.isStream() || !x.getDict().getKey("/Subtype").isNameAndEquals("/Form")) continue;
            Objekt xres = x.getDict().getKey("/Resources");
            Objekt schriften = xres.isDictionary() ? xres.getKey("/Font") : Objekt::newNull();
            if (!schriften.isDictionary()) continue;
            for (const std::string& s : schriften.getKeys()) {
                // Uses the lookup that ignores the font's kind, since a form may reach the same
                // file through a font that would not itself qualify as a candidate.
                Objekt d = nachfahren_schriftdatei(schriften.getKey(s));
                if (d.isIndirect() && d.getObjGen() == datei) return true;
            }
        }
    } catch (const std::exception&) {
        stille_ausnahme("schriften_pdf.schriften_verkleinern:xobjekte");
    }
    return false;
}

void glyphen_sammeln(Kandidat& k, QPDFObjGen datei, std::vector<QPDFPageObjectHelper>& seiten) {
    for (const auto& [index, namen] : k.seiten) {
        QPDFPageObjectHelper& seite = seiten[index];
        Objekt inhalt = seite.getObjectHandle().getKey("/Contents");
        try {
            if (inhalt.isStream()) {
                // The data is thrown away; the call is there to raise now if the stream cannot be
                // decoded, so that unreadable content rules the font out instead of passing for a
                // page with few glyphs.
                inhalt.getStreamData();
            } else if (inhalt.isArray()) {
                for (Objekt& s : inhalt.getArrayAsVector()) s.getStreamData();
            } else {
                // A page without content shows no glyphs and adds nothing.
                continue;
            }
        } catch (const std::exception&) {
            k.untauglich = true;
            return;
        }
        // A fresh reader per page, because the same resource name can mean another font on the
        // next page.
        Glyphenleser leser(namen);
        try {
            seite.parseContents(&leser);
            k.glyphen.insert(leser.glyphen.begin(), leser.glyphen.end());
        } catch (const std::exception&) {
            stille_ausnahme("schriften_pdf._glyphen_aus_inhalt:parsen");
        }
        if (in_formen_gesetzt(seite, datei)) {
            k.untauglich = true;
            return;
        }
    }
}

// The three holders each own one HarfBuzz reference and release it at the end of the scope. The
// destroy functions accept null, so returning after a failed creation is fine. Do not copy a
// holder: both copies would release the same reference.
struct HbBlob {
    hb_blob_t* p;
    ~HbBlob() { hb_blob_destroy(p); }
};
struct HbFace {
    hb_face_t* p;
    ~HbFace() { hb_face_destroy(p); }
};
struct HbEingabe {
    hb_subset_input_t* p;
    ~HbEingabe() { hb_subset_input_destroy(p); }
};

bool hat_tabelle(hb_face_t* face, const char* tag) {
    // HarfBuzz answers a missing table with an empty blob rather than null, so the length decides.
    HbBlob t{hb_face_reference_table(face, hb_tag_from_string(tag, 4))};
    return hb_blob_get_length(t.p) > 0;
}

// The font program cut down to the glyphs (glyph ids kept); empty when it cannot be subset.
std::string teilsatz(const std::string& programm, const std::set<unsigned>& glyphen) {
    // Tables to drop. The page content already names each glyph by id and position, so layout and
    // kerning data play no part in drawing it. Tags are read as exactly four characters, hence the
    // blank in "SVG ".
    static constexpr const char* WEG[] = {"COLR", "CPAL", "CBDT", "CBLC", "sbix", "SVG ", "EBDT", "EBLC", "EBSC",
                                          "GSUB", "GPOS", "GDEF", "kern", "morx", "feat", "JSTF", "MATH", "STAT",
                                          "meta", "DSIG", "hdmx", "LTSH", "VDMX", "vhea", "vmtx", "VORG", "BASE"};
    // Read-only mode lets the blob point into programm without copying, so the string must stay
    // alive and unchanged until blob and face are released.
    HbBlob blob{hb_blob_create_or_fail(programm.data(), static_cast<unsigned>(programm.size()),
                                       HB_MEMORY_MODE_READONLY, nullptr, nullptr)};
    if (!blob.p) return {};
    HbFace face{hb_face_create(blob.p, 0)};
    // Only TrueType outlines are handled; data that is no usable font has neither table and ends
    // here as well.
    if (!hat_tabelle(face.p, "glyf") || !hat_tabelle(face.p, "loca")) return {};
    HbEingabe eingabe{hb_subset_input_create_or_fail()};
    if (!eingabe.p) return {};
    hb_set_t* ids = hb_subset_input_glyph_set(eingabe.p);
    // Glyph 0 is .notdef, the shape drawn for missing characters; it is kept whether or not the
    // pages show it.
    hb_set_add(ids, 0);
    for (unsigned g : glyphen) hb_set_add(ids, g);
    // With no layout feature kept, none can pull further glyphs into the subset.
    hb_set_clear(hb_subset_input_set(eingabe.p, HB_SUBSET_SETS_LAYOUT_FEATURE_TAG));
    hb_set_t* namen = hb_subset_input_set(eingabe.p, HB_SUBSET_SETS_NAME_ID);
    hb_set_clear(namen);
    // Family, subfamily, unique identifier, full name and PostScript name; the other name records
    // go.
    for (unsigned n : {1u, 2u, 3u, 4u, 6u}) hb_set_add(namen, n);
    hb_set_t* weg = hb_subset_input_set(eingabe.p, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* t : WEG) hb_set_add(weg, hb_tag_from_string(t, 4));
    // Retaining ids is essential: the content streams are not rewritten, so glyph 300 must still
    // be number 300 afterwards. Dropping the hinting saves space but can shift edge pixels
    // slightly, which the raster comparison has to tolerate.
    hb_subset_input_set_flags(eingabe.p, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NOTDEF_OUTLINE |
                                             HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_NO_PRUNE_UNICODE_RANGES);
    HbFace ergebnis{hb_subset_or_fail(face.p, eingabe.p)};
    if (!ergebnis.p) return {};
    HbBlob daten{hb_face_reference_blob(ergebnis.p)};
    unsigned laenge = 0;
    const char* p = hb_blob_get_data(daten.p, &laenge);
    return p ? std::string(p, laenge) : std::string();
}

// One grey byte per pixel; rendern fills it and gleich_gerendert compares it.
struct Seitenbild {
    int breite = 0, hoehe = 0;
    std::vector<std::uint8_t> grau;
};

// The pages at half resolution in 8-bit grey; nothing when one cannot be rendered.
std::optional<std::vector<Seitenbild>> rendern(std::string bytes, const std::set<int>& seiten) {
    pdf::Dokument d = pdf::Dokument::aus_bytes(std::move(bytes));
    std::vector<Seitenbild> aus;
    for (int i : seiten) {
        const std::optional<pdf::Rasterbild> r = d.rendern(i, 72.0 * SCHRIFT_RASTER_MASSSTAB);
        // One failed page voids the whole set, since the comparison needs each affected page; the
        // caller then leaves the file as it is.
        if (!r) return std::nullopt;
        Seitenbild b{r->breite, r->hoehe, {}};
        b.grau.reserve(r->pixel.size() / 3);
        // Three bytes make a pixel. The weights add up to 1000, so the result stays within 0 to
        // 255: pure red (255, 0, 0) gives 76.
        for (std::size_t p = 0; p + 2 < r->pixel.size(); p += 3)
            b.grau.push_back(static_cast<std::uint8_t>((299 * r->pixel[p] + 587 * r->pixel[p + 1] + 114 * r->pixel[p + 2]) / 1000));
        aus.push_back(std::move(b));
    }
    return aus;
}

// Pairs the images by position, which works because both lists come from the same ordered set of
// pages. The tolerance applies to each page separately, so one spoiled page cannot hide among many
// good ones.
bool gleich_gerendert(const std::vector<Seitenbild>& vorher, const std::vector<Seitenbild>& nachher) {
    if (vorher.size() != nachher.size()) return false;
    for (std::size_t i = 0; i < vorher.size(); ++i) {
        const Seitenbild& a = vorher[i];
        const Seitenbild& b = nachher[i];
        if (a.breite != b.breite || a.hoehe != b.hoehe || a.grau.size() != b.grau.size()) return false;
        std::size_t abweichend = 0;
        // Small shifts in shade do not count: 200 against 232 differs by 32 and passes, 200
        // against 233 counts as deviating.
        for (std::size_t p = 0; p < a.grau.size(); ++p) abweichend += std::abs(int(a.grau[p]) - int(b.grau[p])) > 32;
        if (static_cast<double>(abweichend) > SCHRIFT_RASTER_TOLERANZ * static_cast<double>(a.grau.size())) return false;
    }
    return true;
}

std::string datei_lesen(const fs::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    std::string aus((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
    // A file that could not be opened raises here instead of passing for an empty one.
    if (!ein.good() && !ein.eof()) throw std::runtime_error("read failed");
    return aus;
}

// Replaces the font files of the kept subsets; the number replaced.
int schriftdateien_tauschen(std::vector<QPDFPageObjectHelper>& seiten, std::map<QPDFObjGen, Kandidat>& kandidaten) {
    // Several pages and names can lead to the same object; this set makes sure it is replaced and
    // counted once.
    std::set<QPDFObjGen> getauscht;
    for (QPDFPageObjectHelper& seite : seiten) {
        try {
            Objekt schriften = schriftressourcen(seite);
            if (!schriften.isDictionary()) continue;
            for (const std::string& name : schriften.getKeys()) {
                Objekt datei = nachfahren_schriftdatei(schriften.getKey(name));
                if (!datei.isStream() || !datei.isIndirect()) continue;
                const auto k = kandidaten.find(datei.getObjGen());
                if (k == kandidaten.end() || k->second.teilsatz.empty() || getauscht.count(datei.getObjGen())) continue;
                // Uncompressed data: the writer compresses it with Flate.
                datei.replaceStreamData(k->second.teilsatz, Objekt::newNull(), Objekt::newNull());
                // /Length1 states the size of the unpacked font program and has to match the new
                // data; /Length is left to qpdf.
                datei.getDict().replaceKey("/Length1", Objekt::newInteger(static_cast<long long>(k->second.teilsatz.size())));
                getauscht.insert(datei.getObjGen());
            }
        } catch (const std::exception&) {
            stille_ausnahme("schriften_pdf.schriften_verkleinern:tausch");
        }
    }
    return static_cast<int>(getauscht.size());
}

}  // namespace

// Returns the bytes saved, or 0 when a condition is not met or an exception occurs; callers never
// see an exception derived from std::exception.
std::int64_t schriften_verkleinern(const fs::path& pdf_pfad) {
    try {
        std::error_code fehler;
        if (!fs::is_regular_file(pdf_pfad, fehler)) return 0;
        // qpdf reads from this buffer without copying it, so it is declared before q and therefore
        // outlives it; the same bytes also supply the "before" images.
        const std::string vorher = datei_lesen(pdf_pfad);
        QPDF q;
        q.setSuppressWarnings(true);
        q.processMemoryFile("pdf", vorher.data(), vorher.size());
        if (q.isEncrypted()) return 0;
        std::vector<QPDFPageObjectHelper> seiten = QPDFPageDocumentHelper(q).getAllPages();
        std::map<QPDFObjGen, Kandidat> kandidaten = kandidaten_finden(seiten);
        std::set<int> betroffen;
        for (auto& [datei, k] : kandidaten) {
            glyphen_sammeln(k, datei, seiten);
            if (k.untauglich || k.glyphen.empty()) continue;
            std::string programm;
            try {
                // Decodes the stream, as HarfBuzz needs the plain font program; a filter qpdf
                // cannot undo raises and leaves the candidate without a subset.
                const auto puffer = k.strom.getStreamData(qpdf_dl_generalized);
                programm.assign(reinterpret_cast<const char*>(puffer->getBuffer()), puffer->getSize());
                k.teilsatz = teilsatz(programm, k.glyphen);
            } catch (const std::exception&) {
                stille_ausnahme("schriften_pdf._teilsatz");
                k.teilsatz.clear();
            }
            // Compared with the unpacked program, not its stored size. If the required saving were
            // 0.2, a program of 100000 bytes would have to shrink to 80000 or less.
            if (k.teilsatz.empty() ||
                static_cast<double>(k.teilsatz.size()) > (1.0 - SCHRIFT_MINDESTERSPARNIS) * static_cast<double>(programm.size())) {
                k.teilsatz.clear();
                continue;
            }
            // Only pages listing a font that will really be exchanged are rendered, which keeps
            // the costly comparison small.
            for (const auto& [i, namen] : k.seiten) betroffen.insert(i);
        }
        if (betroffen.empty()) return 0;
        // Taken from the original bytes, and before the exchange, so a page that cannot be
        // rendered ends the attempt before the document is altered.
        const std::optional<std::vector<Seitenbild>> bilder_vorher = rendern(vorher, betroffen);
        if (!bilder_vorher) return 0;
        if (schriftdateien_tauschen(seiten, kandidaten) == 0) return 0;

        QPDFWriter w(q);
        w.setOutputMemory();
        // Derives the file identifier from the content rather than from the time, so equal input
        // gives equal output.
        w.setDeterministicID(true);
        w.write();
        const auto puffer = w.getBufferSharedPointer();
        std::string nachher(reinterpret_cast<const char*>(puffer->getBuffer()), puffer->getSize());
        // The whole file has to shrink: rewriting the other objects can use up what the fonts
        // saved.
        if (nachher.size() >= vorher.size()) return 0;
        const std::optional<std::vector<Seitenbild>> bilder_nachher = rendern(nachher, betroffen);
        if (!bilder_nachher || !gleich_gerendert(*bilder_vorher, *bilder_nachher)) {
            log_note("schriften_pdf.raster",
                     "Schriftverkleinerung verworfen, Rasterbild weicht ab (" + pdf_pfad.filename().string() + ")");
            return 0;
        }
        // The only write to the disk; each earlier return leaves the file as it was.
        datei_ersetzen(pdf_pfad, nachher);
        // Positive, because a result that is not smaller has already returned; the casts make the
        // subtraction signed.
        return static_cast<std::int64_t>(vorher.size()) - static_cast<std::int64_t>(nachher.size());
    } catch (const std::exception&) {
        stille_ausnahme("schriften_pdf.schriften_verkleinern");
        return 0;
    }
}

}  // namespace quarvel::printing
