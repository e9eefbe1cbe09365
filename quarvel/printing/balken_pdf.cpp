/*
 * Adds vertical change bars to a printed PDF after the fact, places a note on its appendix page
 * and compresses unfiltered page content. For the bars, a pass surveys the pages, keeps the marked
 * lines that no stroke covers yet, and writes bars for them, by appending to the file or, failing
 * that, by rewriting it through qpdf. The file is then surveyed again to count what is still
 * missing, and further passes follow while bars are open or the count is unknown. One Lauf carries
 * the deadline, the cached appendix position and the findings through all passes of a call. The
 * writers build the new PDF in memory, save it beside the original and rename it over the PDF, so
 * a failure before the rename leaves the original in place.
 */
#include "quarvel/printing/balken_pdf.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>

// qpdf: the std::shared_ptr interfaces only, without the old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "quarvel/base/pdf_montage.hpp"
#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/pdf_zeichnen.hpp"
#include "quarvel/engine/formats.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/version.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"

namespace quarvel::printing {

namespace fs = std::filesystem;
using Objekt = QPDFObjectHandle;

namespace {

// One call of balken_nachtragen: the survey run, what it reports and the language to set.
struct Lauf {
    // Handed to every survey of the call, so the deadline and the cache in it outlast a single
    // pass.
    Balkenlauf erhebung;
    Balkenbefund befund;
    // Empty when the caller gave no usable language; /Lang is then left alone.
    std::optional<std::string> lang;
};

// A declined incremental write, with its reason.
struct Abgelehnt {
    // Ends up in the schreibweg field of the findings when the pass falls back to the full copy.
    std::string grund;
};

// A number with a fixed count of decimals, independent of the process locale.
std::string zahl(double wert, int stellen) {
    // A value too long for the buffer yields "0", so the operator string stays well formed. A
    // decimal comma from a locale would break the PDF syntax, hence to_chars: 1.5 with three
    // decimals gives "1.500".
    char puffer[64];
    const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, wert, std::chars_format::fixed, stellen);
    return fehler == std::errc() ? std::string(puffer, ende) : std::string("0");
}

// Reads the whole file as raw bytes; the incremental update relies on them being unchanged, since
// its cross-reference offsets count from the first byte.
std::string lesen(const fs::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) throw std::runtime_error("Datei nicht lesbar");
    return std::string(std::istreambuf_iterator<char>(ein), {});
}

// The side file lies in the same directory as the PDF, which keeps the later rename within one
// file system. "a.pdf" with ".balken" becomes "a.pdf.balken".
fs::path seitendatei(const fs::path& pdf, std::string_view endung) {
    return pdf.parent_path() / (pdf.filename().string() + std::string(endung));
}

// Swallows errors, a missing file included, so that it can be called from catch blocks without
// hiding the exception being handled.
void entfernen(const fs::path& pfad) noexcept {
    std::error_code ec;
    fs::remove(pfad, ec);
}

// Writes a side file created exclusively (never through a link); a stale one of an earlier run
// that was killed is removed first.
void seitendatei_schreiben(const fs::path& pfad, const std::string& bytes) {
    // O_EXCL below refuses an existing name, so a leftover file would otherwise block every later
    // run.
    entfernen(pfad);
    const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("Seitendatei kann nicht angelegt werden");
    std::size_t geschrieben = 0;
    // write may accept fewer bytes than offered; the loop continues behind the part already
    // written.
    while (geschrieben < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + geschrieben, bytes.size() - geschrieben);
        if (n <= 0) {
            ::close(fd);
            entfernen(pfad);
            throw std::runtime_error("Seitendatei kann nicht geschrieben werden");
        }
        geschrieben += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave a truncated file
    // under the PDF's name. A failing close counts as a failed write as well.
    const bool ok = ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok) {
        entfernen(pfad);
        throw std::runtime_error("Seitendatei kann nicht geschrieben werden");
    }
}

// Moves the complete side file over the PDF in one step.
void einsetzen(const fs::path& seite, const fs::path& pdf) { fs::rename(seite, pdf); }

// Compresses in memory with zlib's deflate format, the one /FlateDecode expects. finish() has to
// come before the buffer is fetched, because Pl_Buffer hands out its data only once the pipeline
// is closed.
std::string flate(const std::string& daten) {
    Pl_Buffer puffer("balken");
    Pl_Flate f("flate", &puffer, Pl_Flate::a_deflate);
    f.write(reinterpret_cast<const unsigned char*>(daten.data()), daten.size());
    f.finish();
    const auto b = puffer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

// Serialises the whole document into memory. In the default mode stream data is passed through as
// it is, so content that should be compressed must have gone through inhalte_verdichten
// beforehand.
std::string geschrieben(QPDF& q, qpdf_stream_data_e modus = qpdf_s_preserve) {
    QPDFWriter w(q);
    w.setOutputMemory();
    w.setStreamDataMode(modus);
    w.write();
    const auto b = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

// qpdf would otherwise print warnings about slightly damaged files to stderr. Unreadable files
// throw, which the callers catch.
void oeffnen(QPDF& q, const fs::path& pfad) {
    q.setSuppressWarnings(true);
    q.processFile(pfad.c_str());
}

// A page's content streams: the single stream or each stream of the array.
std::vector<Objekt> inhaltsstroeme(QPDFPageObjectHelper& seite) {
    // The handles refer to the document's own objects, so replacing the data of a returned stream
    // changes the document. A page without content gives an empty list.
    std::vector<Objekt> stroeme;
    Objekt inhalt = seite.getObjectHandle().getKey("/Contents");
    if (inhalt.isStream()) stroeme.push_back(inhalt);
    if (inhalt.isArray())
        for (int i = 0; i < inhalt.getArrayNItems(); ++i)
            if (inhalt.getArrayItem(i).isStream()) stroeme.push_back(inhalt.getArrayItem(i));
    return stroeme;
}

void inhalte_verdichten(QPDFPageObjectHelper& seite) {
    for (Objekt strom : inhaltsstroeme(seite)) {
        // A stream with a filter is already encoded; deflating its raw bytes again under a single
        // /FlateDecode would lose the first filter and make the content unreadable.
        if (!strom.getDict().getKey("/Filter").isNull()) continue;
        const auto daten = strom.getRawStreamData();
        const std::string roh(reinterpret_cast<const char*>(daten->getBuffer()), daten->getSize());
        // The null clears the decode parameters, as none apply to the newly packed data.
        strom.replaceStreamData(flate(roh), Objekt::newName("/FlateDecode"), Objekt::newNull());
    }
}

// Treats a missing dictionary, a missing key and a value that is not a string alike: each gives an
// empty text.
std::string info_text(Objekt info, const char* schluessel) {
    if (!info.isDictionary()) return {};
    Objekt wert = info.getKey(schluessel);
    return wert.isString() ? wert.getUTF8Value() : std::string();
}

// /Author and, where the printer named itself, /Creator become the program's.
void eigenschaften_ergaenzen(Objekt info) {
    // The handle is passed by value but shares its dictionary with the caller's, so the entries
    // set here show up there.
    info.replaceKey("/Author", Objekt::newUnicodeString(reports::pdf_autor()));
    std::string creator = info_text(info, "/Creator");
    // Some producers put the name in literal parentheses. The loop strips them layer by layer, so
    // "((anonymous))" is compared as "anonymous"; /Creator itself is not altered by this.
    std::string kern = creator;
    while (kern.size() >= 2 && kern.front() == '(' && kern.back() == ')') kern = kern.substr(1, kern.size() - 2);
    // A creator that matches none of these cases is kept, so the name of another authoring program
    // survives.
    const bool fremd = creator.empty() || creator.find("Writer") != std::string::npos ||
                       creator.find("LibreOffice") != std::string::npos || creator.find("Word") != std::string::npos ||
                       creator.find("Semvora") != std::string::npos || kern == "anonymous" || kern == "unspecified";
    if (fremd) {
        std::string version = programmversion();
        while (!version.empty() && std::isspace(static_cast<unsigned char>(version.back()))) version.pop_back();
        info.replaceKey("/Creator", Objekt::newUnicodeString(std::string(PRODUCT) + " " + version));
    }
}

// An existing /Lang wins over the requested language.
bool sprache_fehlt(QPDF& q, const Lauf& l) { return l.lang && !q.getRoot().hasKey("/Lang"); }

// The document information of a writer copy, created when missing.
Objekt info_der_kopie(QPDF& q) {
    // A newly created dictionary is hooked into the trailer at once, so entries the caller adds to
    // the returned handle are written along with the document.
    Objekt info = q.getTrailer().getKey("/Info");
    if (!info.isDictionary()) {
        info = q.makeIndirectObject(Objekt::newDictionary());
        q.getTrailer().replaceKey("/Info", info);
    }
    return info;
}

// Parses finished bytes afresh and returns their page count, as a check before they replace the
// PDF; bytes that qpdf cannot read throw. With kennzeichen given, it also tells whether the marker
// in /Info has a non-empty text.
int seiten_von(const std::string& bytes, bool* kennzeichen = nullptr) {
    QPDF q;
    q.setSuppressWarnings(true);
    // qpdf reads from this buffer without copying it, so bytes must outlive q.
    q.processMemoryFile("rueck", bytes.data(), bytes.size());
    if (kennzeichen) *kennzeichen = !info_text(q.getTrailer().getKey("/Info"), std::string(_KENNZEICHEN).c_str()).empty();
    return static_cast<int>(QPDFPageDocumentHelper(q).getAllPages().size());
}

// Counts from the serialised bytes rather than from an open document, so that it sees what a
// reader of the file would see.
int verknuepfungen_der_datei(const std::string& bytes) {
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("links", bytes.data(), bytes.size());
    return _verknuepfungen_zaehlen(QPDFPageDocumentHelper(q).getAllPages());
}

// Compares the link annotations before and after writing. A loss is recorded and logged but does
// not stop the replacement. Bytes that cannot be parsed throw, which the two writers treat
// differently: the incremental one declines, the copy carries on.
void verknuepfungen_vergleichen(const fs::path& pdf, const std::string& vorher, const std::string& nachher, Lauf& l) {
    const int a = verknuepfungen_der_datei(vorher), b = verknuepfungen_der_datei(nachher);
    l.befund.verknuepfungen = {a, b};
    if (b < a)
        log_note("balken_pdf.verknuepfungen", "Beim Nachtragen der Balken gingen Verknuepfungen verloren: vorher " +
                                                  std::to_string(a) + ", nachher " + std::to_string(b) + " (" +
                                                  pdf.filename().string() + ")");
}

// A page of a pass: its size, bar position and the lines still without a bar.
struct Durchgangsseite {
    double breite = 0, hoehe = 0, x = 0;
    std::vector<MarkierteZeile> zeilen;
};

// The bar operators of the lines of a page, as balken_zeichnen draws them.
class Operatoren : public engine::Canvas {
public:
    // Grows with each drawing call and is later placed in a content stream as it stands, so every
    // operator has to end with white space.
    std::string text;
    void save_state() override { text += "q\n"; }
    void restore_state() override { text += "Q\n"; }
    void set_line_width(double w) override { text += zahl(w, 3) + " w\n"; }
    void set_stroke_color(const engine::Rgb& c) override {
        text += zahl(c.r, 4) + " " + zahl(c.g, 4) + " " + zahl(c.b, 4) + " RG\n";
    }
    void line(double x1, double y1, double x2, double y2) override {
        text += zahl(x1, 3) + " " + zahl(y1, 3) + " m " + zahl(x2, 3) + " " + zahl(y2, 3) + " l S\n";
    }
};

// ---------------------------------------------------------------------------------------------
// The incremental update: the printed bytes stay in place, the changed and new objects follow
// with a cross-reference section of the kind the file's last one is.

struct Nachtrag {
    // Holds changed objects under their old number and new ones under a fresh number. Being
    // sorted, it gives ascending numbers, which the runs in the cross-reference section depend on.
    std::map<int, std::pair<int, std::string>> objekte;  // number -> (generation, body)
    // Must lie above every number the file uses before neu is called, otherwise a new object would
    // replace an existing one.
    int naechste = 1;
    std::string info;  // the trailer's new /Info reference, when the information is a new object

    // New objects start at generation 0, so callers can refer to the returned number n as "n 0 R".
    int neu(std::string koerper) {
        const int n = naechste++;
        objekte[n] = {0, std::move(koerper)};
        return n;
    }
};

// Builds the body of a stream object. /Length counts only the data, not the line break in front of
// endstream.
std::string strom_koerper(const std::string& daten) {
    std::string gepackt;
    try {
        gepackt = flate(daten);
    } catch (const std::exception&) {
        // If compression fails the data goes in plain and without /Filter; the stream is larger
        // but equally valid.
        return "<< /Length " + std::to_string(daten.size()) + " >>\nstream\n" + daten + "\nendstream";
    }
    return "<< /Length " + std::to_string(gepackt.size()) + " /Filter /FlateDecode >>\nstream\n" + gepackt + "\nendstream";
}

// The offset of the last cross-reference section and whether it is a stream.
std::pair<long long, bool> letzter_querverweis(const std::string& bytes) {
    // A file that has been updated before holds several startxref entries; the last one belongs to
    // the newest section, which the new one must chain to.
    const std::size_t pos = bytes.rfind("startxref");
    if (pos == std::string::npos) throw std::runtime_error("startxref fehlt");
    // Skips the nine characters of the keyword itself.
    std::size_t i = pos + 9;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
    long long versatz = 0;
    const auto [ende, fehler] = std::from_chars(bytes.data() + i, bytes.data() + bytes.size(), versatz);
    // An offset at or beyond the end of the file cannot point to a section; throwing here makes
    // the pass fall back to the copy.
    if (fehler != std::errc() || versatz < 0 || static_cast<std::size_t>(versatz) >= bytes.size())
        throw std::runtime_error("startxref unlesbar");
    std::size_t j = static_cast<std::size_t>(versatz);
    while (j < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[j]))) ++j;
    // A classic table begins with the word "xref", whereas a cross-reference stream begins like
    // any object, for instance "12 0 obj".
    return {versatz, bytes.compare(j, 4, "xref") != 0};
}

// Returns the original bytes followed by the objects of n, a cross-reference section and a
// trailer. Offsets are taken from the length of the output just before an object is added, so
// nothing may later be inserted in front of them.
std::string anhaengen(const std::string& original, Nachtrag& n, QPDF& q) {
    const auto [vorige, als_strom] = letzter_querverweis(original);
    std::string aus = original;
    // Keeps the first new object from running into the last line of the original.
    if (aus.empty() || (aus.back() != '\n' && aus.back() != '\r')) aus += '\n';
    std::map<int, std::pair<int, long long>> lage;  // number -> (generation, offset)
    for (const auto& [nummer, eintrag] : n.objekte) {
        lage[nummer] = {eintrag.first, static_cast<long long>(aus.size())};
        aus += std::to_string(nummer) + " " + std::to_string(eintrag.first) + " obj\n" + eintrag.second + "\nendobj\n";
    }
    // The newest trailer is the one a reader starts from, so /Root, /Info and /ID have to be
    // repeated in it. /Prev leads to the former section, where the untouched objects are still
    // found.
    Objekt trailer = q.getTrailer();
    std::string eintraege = " /Root " + trailer.getKey("/Root").unparse();
    if (!n.info.empty())
        eintraege += " /Info " + n.info;
    else if (trailer.hasKey("/Info"))
        eintraege += " /Info " + trailer.getKey("/Info").unparse();
    if (trailer.getKey("/ID").isArray()) eintraege += " /ID " + trailer.getKey("/ID").unparse();
    eintraege += " /Prev " + std::to_string(vorige);

    if (als_strom) {
        // The cross-reference stream is an object too and lists itself. Its offset is the current
        // length, since nothing else is appended before it; taking a number also raises naechste,
        // which then serves as /Size, the highest number plus one.
        const int selbst = n.naechste++;
        lage[selbst] = {0, static_cast<long long>(aus.size())};
        std::string daten, index;
        // Groups consecutive numbers into runs, because /Index names a run by first number and
        // count. Objects 5, 6 and 20 give "5 2 20 1".
        for (auto it = lage.begin(); it != lage.end();) {
            auto ende = it;
            int anzahl = 0;
            while (ende != lage.end() && ende->first == it->first + anzahl) {
                const auto [gen, versatz] = ende->second;
                // One record has 11 bytes, matching /W [1 8 2]: type 1 for an object in use, the
                // offset in eight bytes and the generation in two, high byte first. Offset 500
                // ends in the bytes 01 F4 after six zeros.
                daten += '\1';
                for (int b = 7; b >= 0; --b) daten += static_cast<char>((versatz >> (8 * b)) & 0xFF);
                daten += static_cast<char>((gen >> 8) & 0xFF);
                daten += static_cast<char>(gen & 0xFF);
                ++ende, ++anzahl;
            }
            index += (index.empty() ? "" : " ") + std::to_string(it->first) + " " + std::to_string(anzahl);
            it = ende;
        }
        const std::string gepackt = flate(daten);
        aus += std::to_string(selbst) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(n.naechste) + " /Index [" +
               index + "] /W [1 8 2]" + eintraege + " /Length " + std::to_string(gepackt.size()) +
               " /Filter /FlateDecode >>\nstream\n" + gepackt + "\nendstream\nendobj\n";
        aus += "startxref\n" + std::to_string(lage[selbst].second) + "\n%%EOF\n";
        return aus;
    }
    // The table is no object and needs no number; startxref points to the word "xref" that
    // follows.
    const long long tabelle = static_cast<long long>(aus.size());
    aus += "xref\n";
    // Forms the same runs as in the stream case, here as subsections, each with a header line of
    // first number and count.
    for (auto it = lage.begin(); it != lage.end();) {
        auto ende = it;
        std::string zeilen;
        int anzahl = 0;
        while (ende != lage.end() && ende->first == it->first + anzahl) {
            char zeile[32];
            // The format demands exactly 20 bytes per entry, hence the blank before the line
            // break: offset 1234 in generation 0 gives "0000001234 00000 n ".
            std::snprintf(zeile, sizeof zeile, "%010lld %05d n \n", ende->second.second, ende->second.first);
            zeilen += zeile;
            ++ende, ++anzahl;
        }
        aus += std::to_string(it->first) + " " + std::to_string(anzahl) + "\n" + zeilen;
        it = ende;
    }
    aus += "trailer\n<< /Size " + std::to_string(n.naechste) + eintraege + " >>\nstartxref\n" + std::to_string(tabelle) +
           "\n%%EOF\n";
    return aus;
}

// Adds the bars by an appended update and returns the zero-based indexes of the pages that
// received some. Anything that goes wrong removes the side file and leaves as Abgelehnt, so that
// the caller can try the copy; only the deadline is passed on unchanged.
std::set<int> inkrementell_schreiben(const fs::path& pdf, const std::vector<Durchgangsseite>& seiten, Lauf& l) {
    const fs::path seite_datei = seitendatei(pdf, ".balken");
    try {
        const std::string original = lesen(pdf);
        QPDF q;
        q.setSuppressWarnings(true);
        q.processMemoryFile(pdf.c_str(), original.data(), original.size());
        // In an encrypted file a reader would decrypt the appended objects too, although they are
        // written in plain form.
        if (q.isEncrypted()) throw Abgelehnt{"verschluesselt"};
        std::vector<QPDFPageObjectHelper> alle = QPDFPageDocumentHelper(q).getAllPages();
        // The survey and qpdf must agree on the pages, because bars are assigned by index.
        if (alle.size() != seiten.size()) throw Abgelehnt{"Seitenzahl weicht ab"};
        Nachtrag n;
        // Takes the larger of the two bounds, so a /Size that is too small does not lead to reused
        // numbers: /Size 40 with 41 objects gives 42.
        Objekt groesse = q.getTrailer().getKey("/Size");
        n.naechste = std::max(groesse.isInteger() ? static_cast<int>(groesse.getIntValue()) : 1,
                              static_cast<int>(q.getObjectCount()) + 1);
        std::set<int> mit_balken;
        for (std::size_t i = 0; i < seiten.size(); ++i) {
            // Pages without open lines are not touched and cost no bytes in the update.
            if (seiten[i].zeilen.empty()) continue;
            Objekt seite = alle[i].getObjectHandle();
            Objekt inhalt = seite.getKey("/Contents");
            // The old streams are only referred to, not copied; unparse of an indirect object
            // gives its reference, such as "7 0 R".
            std::vector<std::string> verweise;
            if (inhalt.isArray()) {
                for (int k = 0; k < inhalt.getArrayNItems(); ++k) {
                    Objekt strom = inhalt.getArrayItem(k);
                    if (!strom.isIndirect()) throw Abgelehnt{"Inhaltsstrom nicht verwiesen"};
                    verweise.push_back(strom.unparse());
                }
            } else if (inhalt.isStream()) {
                if (!inhalt.isIndirect()) throw Abgelehnt{"Inhaltsstrom nicht verwiesen"};
                verweise.push_back(inhalt.unparse());
            } else {
                throw Abgelehnt{"Seite ohne Inhaltsstrom"};
            }
            if (!seite.isIndirect()) throw Abgelehnt{"Inhaltsstrom nicht verwiesen"};
            // The Q matches the q of the stream placed in front, so a scaling or shift left behind
            // by the page's own content does not move the bars. A second q and Q enclose the bars'
            // own settings. /Artifact marks them as decoration, not as part of the document's
            // text.
            std::string nachher = "\nQ q\n/Artifact BMC\n";
            for (const MarkierteZeile& z : seiten[i].zeilen)
                nachher += _balken_anweisungen(seiten[i].x, z.oben, z.unten, seiten[i].hoehe, _farben_der_zeile(z.arten)) + "\n";
            nachher += "EMC\nQ\n";
            const int vor = n.neu(strom_koerper("q\n"));
            const int nach = n.neu(strom_koerper(nachher));
            // Works on a copy so that the document held by qpdf stays as it was read.
            Objekt kopie = seite.shallowCopy();
            kopie.removeKey("/Contents");
            std::string text = kopie.unparse();
            // The last ">>" closes the page dictionary itself, even when nested dictionaries end
            // just before it. With streams 41 and 42 around the old 7, the entry becomes
            // "/Contents [41 0 R 7 0 R 42 0 R]".
            const std::size_t schluss = text.rfind(">>");
            if (schluss == std::string::npos) throw std::runtime_error("Seitenverzeichnis unlesbar");
            std::string liste = "/Contents [" + std::to_string(vor) + " 0 R";
            for (const std::string& v : verweise) liste += " " + v;
            liste += " " + std::to_string(nach) + " 0 R] ";
            text.insert(schluss, liste);
            // Same number and generation as before: the newer cross-reference section makes
            // readers take this body instead of the old one.
            n.objekte[seite.getObjectID()] = {seite.getGeneration(), text};
            mit_balken.insert(static_cast<int>(i));
        }
        Objekt info = q.getTrailer().getKey("/Info");
        Objekt neue_info = info.isDictionary() ? info.shallowCopy() : Objekt::newDictionary();
        // The marker goes into the same update as the bars, so kennzeichen_setzen finds it later
        // and need not rewrite the file.
        neue_info.replaceKey(std::string(_KENNZEICHEN), Objekt::newUnicodeString("1"));
        eigenschaften_ergaenzen(neue_info);
        // An indirect dictionary is replaced under its own number. One that is missing or sits
        // directly in the trailer becomes a new object, and the new trailer has to point to it.
        if (info.isDictionary() && info.isIndirect()) {
            n.objekte[info.getObjectID()] = {info.getGeneration(), neue_info.unparse()};
        } else {
            n.info = std::to_string(n.neu(neue_info.unparse())) + " 0 R";
        }
        if (sprache_fehlt(q, l)) {
            Objekt wurzel = q.getRoot();
            if (!wurzel.isIndirect()) throw std::runtime_error("Katalog nicht verwiesen");
            Objekt kopie = wurzel.shallowCopy();
            kopie.replaceKey("/Lang", Objekt::newUnicodeString(*l.lang));
            n.objekte[wurzel.getObjectID()] = {wurzel.getGeneration(), kopie.unparse()};
        }
        const std::string neu = anhaengen(original, n, q);
        bool kennzeichen = false;
        // The result is read back in full before it reaches the disk; a wrong page count or an
        // unseen marker means the update is not understood as intended.
        if (seiten_von(neu, &kennzeichen) != static_cast<int>(seiten.size()) || !kennzeichen)
            throw Abgelehnt{"Rueckpruefung fehlgeschlagen"};
        seitendatei_schreiben(seite_datei, neu);
        verknuepfungen_vergleichen(pdf, original, neu, l);
        // Last step that can fail; until here the PDF has its old content.
        einsetzen(seite_datei, pdf);
        // An empty reason stands for a successful incremental write.
        l.befund.schreibweg.clear();
        return mit_balken;
    } catch (const Zeitgrenze&) {
        entfernen(seite_datei);
        throw;
    } catch (const Abgelehnt&) {
        entfernen(seite_datei);
        throw;
    } catch (const std::exception& e) {
        entfernen(seite_datei);
        // The message may come from a library, so it is cut to 160 bytes before it enters the
        // findings.
        std::string grund = e.what();
        if (grund.size() > 160) grund.resize(160);
        throw Abgelehnt{grund};
    }
}

// Adds the bars by rewriting the whole document and returns the indexes of the pages that received
// some. It does not set the marker; balken_nachtragen leaves that to kennzeichen_setzen after the
// passes. Exceptions go to durchgang_nachtragen, which removes the side file.
std::set<int> abschrift_schreiben(const fs::path& pdf, const std::vector<Durchgangsseite>& seiten, Lauf& l) {
    const fs::path seite_datei = seitendatei(pdf, ".balken");
    const std::string original = lesen(pdf);
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile(pdf.c_str(), original.data(), original.size());
    std::vector<QPDFPageObjectHelper> alle = QPDFPageDocumentHelper(q).getAllPages();
    std::set<int> mit_balken;
    for (std::size_t i = 0; i < seiten.size() && i < alle.size(); ++i) {
        if (seiten[i].zeilen.empty()) continue;
        Operatoren ops;
        // Lines are measured from the top of the page and PDF coordinates from the bottom, hence
        // the subtraction. The extra 1.0 lets a bar reach beyond the line at both ends, as in
        // _balken_anweisungen.
        for (const MarkierteZeile& z : seiten[i].zeilen)
            engine::balken_zeichnen(ops, seiten[i].x, seiten[i].hoehe - z.oben + 1.0, seiten[i].hoehe - z.unten - 1.0,
                                    _farben_der_zeile(z.arten), _STAERKE);
        // Prepends the q that the Q of the appended stream closes, so the bars are drawn in the
        // page's original coordinate system.
        alle[i].addPageContents(Objekt::newStream(&q, "q\n"), true);
        alle[i].addPageContents(Objekt::newStream(&q, "Q\n/Artifact BMC\n" + ops.text + "EMC\n"), false);
        // Packs the two new streams and any other unfiltered content of the page. Failing here
        // only costs space, so the bars are kept.
        try {
            inhalte_verdichten(alle[i]);
        } catch (const std::exception&) {
            stille_ausnahme("balken_pdf.abschrift:verdichten");
        }
        mit_balken.insert(static_cast<int>(i));
    }
    eigenschaften_ergaenzen(info_der_kopie(q));
    if (sprache_fehlt(q, l)) q.getRoot().replaceKey("/Lang", Objekt::newUnicodeString(*l.lang));
    const std::string neu = geschrieben(q);
    seitendatei_schreiben(seite_datei, neu);
    // The link count is information only; the copy is put in place even if it cannot be made.
    try {
        verknuepfungen_vergleichen(pdf, original, neu, l);
    } catch (const std::exception&) {
        stille_ausnahme("balken_pdf.abschrift:verknuepfungen");
    }
    einsetzen(seite_datei, pdf);
    return mit_balken;
}

// Extracting the text of all pages is costly, so the result is kept for the call and reused while
// the page count is the same. Having found no appendix is remembered too.
std::optional<int> anhang_gemerkt(const fs::path& pdf, int seitenzahl, Lauf& l) {
    Laufspeicher& speicher = l.erhebung.speicher;
    if (speicher.anhang && speicher.anhang->first == seitenzahl) return speicher.anhang->second;
    const std::optional<int> anhang = _anhang_beginn(pdf);
    speicher.anhang = std::pair{seitenzahl, anhang};
    l.befund.anhang = anhang;
    return anhang;
}

// The pages of a pass from a survey: lines still open, none from the appendix on.
std::vector<Durchgangsseite> durchgangsseiten(const fs::path& pdf, const std::vector<Seitenangaben>& erhebung, Lauf& l) {
    const std::optional<int> anhang = anhang_gemerkt(pdf, static_cast<int>(erhebung.size()), l);
    std::vector<Durchgangsseite> seiten;
    for (std::size_t i = 0; i < erhebung.size(); ++i) {
        // Pages without work stay in the list with no lines, because the writers match entries to
        // PDF pages by index.
        Durchgangsseite s{erhebung[i].breite, erhebung[i].hoehe, _balkenlage(erhebung[i].rand), {}};
        // With an appendix at index 7, pages 0 to 6 can get bars and the rest none.
        if (!anhang || static_cast<int>(i) < *anhang) s.zeilen = _offene_zeilen(erhebung[i], s.x);
        seiten.push_back(std::move(s));
    }
    return seiten;
}

// Runs one pass: survey, then write. An empty result ends the passes and means either that nothing
// was open or that the pass failed, in which case the error has been logged. The deadline is
// passed on to balken_nachtragen.
std::optional<std::set<int>> durchgang_nachtragen(const fs::path& pdf, bool ohne_pdfium, bool inkrementell, Lauf& l) {
    try {
        const std::vector<Durchgangsseite> seiten = durchgangsseiten(pdf, _erhebung(pdf, ohne_pdfium, &l.erhebung), l);
        // Also true for an empty survey, so a PDF for which no pages were delivered is not
        // rewritten.
        if (std::all_of(seiten.begin(), seiten.end(), [](const Durchgangsseite& s) { return s.zeilen.empty(); }))
            return std::nullopt;
        // Any non-empty value of this variable forces the copy, even in the first pass.
        const char* abschrift = std::getenv("SV_BALKEN_ABSCHRIFT");
        if (inkrementell && !(abschrift && *abschrift)) {
            try {
                return inkrementell_schreiben(pdf, seiten, l);
            } catch (const Abgelehnt& a) {
                // Keeps the reason and falls through to the copy below, using the same survey, as
                // the PDF has not been changed.
                l.befund.schreibweg = a.grund;
            }
        } else {
            l.befund.schreibweg = "Abschrift";
        }
        return abschrift_schreiben(pdf, seiten, l);
    } catch (const Zeitgrenze&) {
        entfernen(seitendatei(pdf, ".balken"));
        throw;
    } catch (const std::exception&) {
        log_exception("balken_pdf");
        entfernen(seitendatei(pdf, ".balken"));
        return std::nullopt;
    }
}

int fehlende_zeilen(const fs::path& pdf, Lauf& l) {
    const std::vector<Seitenangaben> erhebung = _erhebung(pdf, false, &l.erhebung);
    // An empty survey would add up to 0 and look like a complete result, so it is raised as an
    // error.
    if (erhebung.empty()) throw std::runtime_error("Nacherhebung ohne Ergebnis");
    int offen = 0;
    for (const Durchgangsseite& s : durchgangsseiten(pdf, erhebung, l)) offen += static_cast<int>(s.zeilen.size());
    return offen;
}

// The count of missing bars, -1 when it cannot be established (the deadline passes on).
int fehlende_zeilen_oder_unklar(const fs::path& pdf, Lauf& l) {
    try {
        return fehlende_zeilen(pdf, l);
    } catch (const std::exception&) {
        stille_ausnahme("balken_pdf._fehlende_zeilen");
        return -1;
    }
}

// Makes sure the marker, the properties and the language are in the file, rewriting it in full
// when the marker is missing. Errors are only noted: without the marker the bars are still there,
// but a later call will examine the file again.
void kennzeichen_setzen(const fs::path& pdf, const Lauf& l) {
    const fs::path seite_datei = seitendatei(pdf, ".kennzeichen");
    try {
        QPDF q;
        oeffnen(q, pdf);
        Objekt info = info_der_kopie(q);
        // Already set by the incremental write; returning here spares the rewrite and keeps the
        // printed bytes.
        if (!info_text(info, std::string(_KENNZEICHEN).c_str()).empty()) return;
        info.replaceKey(std::string(_KENNZEICHEN), Objekt::newUnicodeString("1"));
        eigenschaften_ergaenzen(info);
        if (sprache_fehlt(q, l)) q.getRoot().replaceKey("/Lang", Objekt::newUnicodeString(*l.lang));
        seitendatei_schreiben(seite_datei, geschrieben(q));
        einsetzen(seite_datei, pdf);
    } catch (const std::exception&) {
        stille_ausnahme("balken_pdf._kennzeichen_setzen");
        entfernen(seite_datei);
    }
}

// Tests for the key alone, whatever its value. A file that cannot be read counts as unmarked, so
// the call goes on to the survey.
bool hat_kennzeichen_schluessel(const fs::path& pdf) {
    try {
        QPDF q;
        oeffnen(q, pdf);
        Objekt info = q.getTrailer().getKey("/Info");
        return info.isDictionary() && info.hasKey(std::string(_KENNZEICHEN));
    } catch (const std::exception&) {
        stille_ausnahme("balken_pdf.balken_nachtragen:kennzeichen_lesen");
        return false;
    }
}

// The page texts from the last page to the first, white space collapsed.
std::vector<std::string> seitentexte_rueckwaerts(const fs::path& pdf) {
    const pdf::Dokument dok = pdf::Dokument::oeffnen(pdf);
    std::vector<std::string> texte;
    for (int i = dok.seitenzahl() - 1; i >= 0; --i) {
        std::u32string text;
        try {
            for (const pdf::Textzeichen& z : dok.textzeichen(i)) {
                text += z.code;
                if (z.wortende) text += U' ';
            }
        } catch (const std::exception&) {
            // The glyph records of the other reader, a blank wherever the glyphs stand apart.
            const pdf::Seite s = dok.seite(i);
            // Starts far to the left, so the first glyph always gets a blank in front, which the
            // collapsing below drops again. At size 10 a gap of more than 1.5 counts as a blank.
            double rechts = -1e9;
            for (const pdf::Glyphe& g : s.glyphen) {
                if (g.x0 - rechts > 0.15 * std::max(1.0, g.size)) text += U' ';
                text += g.text;
                rechts = g.x1;
            }
        }
        std::string zusammen;
        // Starts as true so that leading white space vanishes; a run of blanks inside the text
        // leaves a single one.
        bool lehr = true;
        for (char32_t c : text) {
            const bool leer = c <= 0x20 || c == 0xA0;
            if (leer) {
                if (!lehr) zusammen += ' ';
                lehr = true;
                continue;
            }
            lehr = false;
            // Encodes the code point as UTF-8 by its range, so the text can be compared with the
            // translated strings. U+00E4 takes the two-byte branch and becomes C3 A4.
            if (c < 0x80) zusammen += static_cast<char>(c);
            else if (c < 0x800) zusammen += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
            else if (c < 0x10000)
                zusammen += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                             static_cast<char>(0x80 | (c & 0x3F))};
            else
                zusammen += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                             static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        }
        texte.push_back(std::move(zusammen));
    }
    return texte;
}

// Empty translations are left out because searching for an empty string succeeds in any text and
// would make every page match.
std::vector<std::string> in_allen_sprachen(std::string_view schluessel) {
    std::vector<std::string> texte;
    for (const auto& [sprache, text] : S().texts(schluessel))
        if (!text.empty()) texte.push_back(text);
    return texte;
}

// Lines of text no wider than breite; a word wider than a line stands alone on its own.
std::vector<std::string> umbrechen(pdf_zeichnen::Blatt& blatt, const std::string& text, const std::string& familie,
                                   double groesse, double breite) {
    std::vector<std::string> zeilen;
    std::string zeile;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        const std::size_t ende = std::min(text.find(' ', i), text.size());
        // Reached when only blanks were left: i then stands at the end of the text and there is no
        // further word.
        if (ende == i) break;
        const std::string wort = text.substr(i, ende - i);
        i = ende;
        const std::string probe = zeile.empty() ? wort : zeile + " " + wort;
        // An empty line takes the word without measuring, which is how an overlong word gets its
        // own line and the loop still moves on.
        if (zeile.empty() || blatt.textbreite(probe, familie, groesse, true) <= breite) {
            zeile = probe;
        } else {
            zeilen.push_back(zeile);
            zeile = wort;
        }
    }
    if (!zeile.empty()) zeilen.push_back(zeile);
    return zeilen;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

double _balkenlage(double rand) { return std::max(_MINDEST_X, rand - _ABSTAND); }

// Returns the lines that still need a bar at position x. A line counts as covered when a single
// stroke near x overlaps more than half its height; several short strokes are not added up. For a
// line from 100 to 112, a stroke from 100 to 107 covers 7 of 12 and suffices, one from 100 to 105
// does not.
std::vector<MarkierteZeile> _offene_zeilen(const Seitenangaben& seite, double x) {
    std::vector<MarkierteZeile> offen;
    for (const MarkierteZeile& z : seite.zeilen) {
        const double hoehe = std::max(0.1, z.unten - z.oben);
        const bool gedeckt = std::any_of(seite.striche.begin(), seite.striche.end(), [&](const Strich& st) {
            return std::abs(st.x - x) <= _LAGENTOLERANZ && std::min(st.unten, z.unten) - std::max(st.oben, z.oben) > hoehe / 2;
        });
        if (!gedeckt) offen.push_back(z);
    }
    return offen;
}

// Gives the operators for the bar of one line, with several colours side by side inside the same
// total width. No colours give an empty string.
std::string _balken_anweisungen(double x, double oben, double unten, double seitenhoehe,
                                const std::vector<std::string>& farben) {
    // On a page 842 high, a line from 100 to 112 gives y1 = 743 and y2 = 729, one unit beyond the
    // line at each end.
    const double y1 = seitenhoehe - oben + 1.0, y2 = seitenhoehe - unten - 1.0;
    const double n = static_cast<double>(farben.size());
    const double w = farben.empty() ? _STAERKE : _STAERKE / n;
    std::string aus;
    for (std::size_t i = 0; i < farben.size(); ++i) {
        const engine::Rgb c = engine::rgb_aus_hex(farben[i]);
        // Centres the strips around x. With two colours each is half as wide, and their middles
        // lie a quarter of _STAERKE to the left and right of x.
        const double xi = farben.size() == 1 ? x : x - (_STAERKE - w) / 2 + static_cast<double>(i) * w;
        if (!aus.empty()) aus += "\n";
        aus += zahl(c.r, 4) + " " + zahl(c.g, 4) + " " + zahl(c.b, 4) + " RG " + zahl(w, 3) + " w " + zahl(xi, 3) + " " +
               zahl(y1, 3) + " m " + zahl(xi, 3) + " " + zahl(y2, 3) + " l S";
    }
    return aus;
}

// Counts link annotations over all given pages. An error on one page is noted and the count goes
// on with the next, so the result can be too low but the call does not fail.
int _verknuepfungen_zaehlen(const std::vector<QPDFPageObjectHelper>& seiten) {
    int n = 0;
    for (const QPDFPageObjectHelper& s : seiten) {
        try {
            Objekt annots = const_cast<QPDFPageObjectHelper&>(s).getObjectHandle().getKey("/Annots");
            if (!annots.isArray()) continue;
            for (int i = 0; i < annots.getArrayNItems(); ++i) {
                Objekt a = annots.getArrayItem(i);
                if (a.isDictionary() && a.getKey("/Subtype").isName() && a.getKey("/Subtype").getName() == "/Link") ++n;
            }
        } catch (const std::exception&) {
            stille_ausnahme("balken_pdf._verknuepfungen_zaehlen");
        }
    }
    return n;
}

// Finds the zero-based index of the page where the appendix starts, or nothing when there is none
// or the text cannot be read.
std::optional<int> _anhang_beginn(const fs::path& pdf_pfad) {
    try {
        // The titles are tried in every language, so the search does not depend on the language
        // the document was printed in.
        const std::vector<std::string> anhang = in_allen_sprachen("doc_appendix");
        const std::vector<std::string> legende = in_allen_sprachen("legend_title");
        if (anhang.empty() || legende.empty()) return std::nullopt;
        const std::vector<std::string> texte = seitentexte_rueckwaerts(pdf_pfad);
        const auto enthaelt = [](const std::string& text, const std::vector<std::string>& worte) {
            return std::any_of(worte.begin(), worte.end(), [&](const std::string& w) { return text.find(w) != std::string::npos; });
        };
        // All three texts must stand on one page, since a single one may also occur in the body.
        // The list runs backwards, so the index is turned round: with 10 pages and a hit at k = 2
        // the page is 7.
        for (std::size_t k = 0; k < texte.size(); ++k)
            if (texte[k].find("powered by") != std::string::npos && enthaelt(texte[k], anhang) && enthaelt(texte[k], legende))
                return static_cast<int>(texte.size() - 1 - k);
        return std::nullopt;
    } catch (const std::exception&) {
        stille_ausnahme("balken_pdf._anhang_beginn");
        return std::nullopt;
    }
}

// Entry point for the bars. In the findings, offen is the number of lines still without a bar, or
// -1 when that could not be established; geaendert tells whether the file was written.
Balkenbefund balken_nachtragen(const fs::path& pdf_pfad, const std::optional<std::string>& lang) {
    Lauf l;
    Balkenbefund& b = l.befund;
    std::error_code ec;
    if (pdf_pfad.empty() || !fs::is_regular_file(pdf_pfad, ec)) return b;
    pdf_verweiswarnung_daempfen();
    // Only the first two characters count, so "de-DE" becomes "de"; anything shorter sets no
    // language.
    l.lang = lang && lang->size() >= 2 ? std::optional<std::string>(lang->substr(0, 2)) : std::nullopt;
    // A marked file has been through this before; leaving it alone makes a repeated call harmless.
    if (hat_kennzeichen_schluessel(pdf_pfad)) return b;
    // Fixed once before the first survey, so all passes and recounts share the time instead of
    // each getting its own.
    l.erhebung.frist =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(_ZEITGRENZE * 1000));
    // Read anew at each use, because every survey may change the flag.
    const auto einseitig = [&l] { return l.erhebung.einseitig; };
    try {
        for (int durchgang = 1; durchgang <= _HOECHSTE_DURCHGAENGE; ++durchgang) {
            // The first pass surveys with pdfium allowed and tries the appended update; later
            // passes go without pdfium and write a copy.
            if (!durchgang_nachtragen(pdf_pfad, durchgang > 1, durchgang == 1, l)) break;
            b.geaendert = true;
            b.offen = fehlende_zeilen_oder_unklar(pdf_pfad, l);
            // An unknown count is no proof of success, so another pass is tried as long as the
            // limit allows.
            if (b.offen < 0) continue;
            if (b.offen == 0) {
                // A zero from a one-sided survey in the first pass is not taken as confirmed and
                // is reported as unknown.
                if (durchgang == 1 && einseitig()) b.offen = -1;
                break;
            }
        }
        if (b.geaendert) {
            // Setting the marker may rewrite the whole file, so the page count is compared around
            // it. The earlier count stands only if it was zero, the pages are unchanged and the
            // survey was not one-sided; otherwise the lines are counted again.
            const int vorher = _seitenzahl(pdf_pfad);
            const int offen_vorher = b.offen;
            kennzeichen_setzen(pdf_pfad, l);
            const int nachher = _seitenzahl(pdf_pfad);
            if (!(offen_vorher == 0 && vorher > 0 && vorher == nachher && !einseitig())) {
                b.offen = fehlende_zeilen_oder_unklar(pdf_pfad, l);
                if (b.offen == 0 && einseitig()) b.offen = -1;
            }
        }
    } catch (const Zeitgrenze&) {
        // The deadline cut the work short, so a zero no longer vouches for complete bars. The
        // marker is still set, which keeps the next call from running into the same limit.
        if (b.offen == 0) b.offen = -1;
        kennzeichen_setzen(pdf_pfad, l);
        b.geaendert = true;
    }
    b.einseitig = l.erhebung.einseitig;
    b.grund = l.erhebung.grund;
    return b;
}

// Picks the baseline of the note's first line, measured from the bottom of the page. H is the page
// height, t and b the upper and lower edge of the text, block the height of the note. Space above
// the text is preferred if it is large enough and no smaller than that below. With H 842, t 800, b
// 60 and block 18.75, 42 is free above and 60 below, so the baseline is 60 - 15.5 = 44.5.
double _hinweis_grundlinie(double H, std::optional<double> t, std::optional<double> b, double block) {
    const double oben = t ? H - *t : 0.0, unten = b ? *b : 0.0;
    if (oben >= block + 18 && oben >= unten) return H - 14 - 7.5;
    // Can hold only when b is set, because unten is 0 otherwise; the access is therefore valid.
    if (unten >= block + 12) return *b - 8 - 7.5;
    // Without enough space, or without known text edges, the note goes to the foot of the page
    // with its last line at 4: two lines of 9.375 start at 13.375.
    return std::max(4.0, std::min(H - 6 - 7.5, 4 + block - 9.375));
}

// Writes the note onto the first appendix page and returns true only when the PDF has been
// replaced. A missing file, a blank text, no appendix or any error gives false and leaves the PDF
// as it was.
bool hinweis_auf_anhang(const fs::path& pdf_pfad, const std::string& text) {
    std::error_code ec;
    const auto erster = text.find_first_not_of(" \t\r\n");
    if (pdf_pfad.empty() || !fs::is_regular_file(pdf_pfad, ec) || erster == std::string::npos) return false;
    const fs::path seite_datei = seitendatei(pdf_pfad, ".hinweis");
    try {
        const std::optional<int> anhang = _anhang_beginn(pdf_pfad);
        const int seitenzahl = _seitenzahl(pdf_pfad);
        if (!anhang || *anhang >= seitenzahl) return false;
        const pdf::Dokument dok = pdf::Dokument::oeffnen(pdf_pfad);
        const auto box = dok.medienbox(*anhang);
        const double W = box[2] - box[0], H = box[3] - box[1];
        std::optional<double> t, b;
        try {
            for (const pdf::Textzeichen& z : dok.textzeichen(*anhang)) {
                // The reader measures from the top; the subtraction turns the values into heights
                // above the bottom edge, and the extremes over all characters give the text's
                // outer edges.
                t = std::max(t.value_or(-1e9), H - z.top);
                b = std::min(b.value_or(1e9), H - z.bottom);
            }
        } catch (const std::exception&) {
            // An error leaves t and b as far as they were found; with neither set the note goes to
            // the foot of the page.
            stille_ausnahme("balken_pdf.hinweis_auf_anhang:textrechtecke");
        }
        const std::string& familie = reports::register_unicode_fonts();
        pdf_zeichnen::Blatt blatt;
        blatt.neue_seite(W, H);
        // The 112 are the left margin of 56, used below, and the same on the right. The line
        // spacing of 9.375 is 1.25 times the font size.
        const std::vector<std::string> zeilen = umbrechen(blatt, text, familie, 7.5, W - 112);
        const double block = static_cast<double>(zeilen.size()) * 9.375;
        double grundlinie = _hinweis_grundlinie(H, t, b, block);
        const engine::Rgb rot = engine::rgb_aus_hex(engine::COLOR_DELETE);
        for (const std::string& zeile : zeilen) {
            // The sheet counts from the top, the baseline from the bottom, so it is converted
            // here.
            blatt.text(56, H - grundlinie, zeile, familie, 7.5, layout::Farbe{rot.r, rot.g, rot.b}, true);
            grundlinie -= 9.375;
        }
        // The page index is zero-based, while the overlay is addressed by page number, hence the +
        // 1.
        const pdf_montage::Montage m = pdf_montage::montieren(pdf_pfad, blatt.abschliessen(), {{*anhang + 1, 1, 0}});
        // An overlay that changed the number of pages is discarded before anything is written.
        if (seiten_von(m.pdf) != seitenzahl) return false;
        seitendatei_schreiben(seite_datei, m.pdf);
        einsetzen(seite_datei, pdf_pfad);
        return true;
    } catch (const std::exception&) {
        stille_ausnahme("balken_pdf.hinweis_auf_anhang");
        entfernen(seite_datei);
        return false;
    }
}

// Counts page content streams without a filter that are longer than 256 bytes; smaller ones would
// gain little. Returns -1 when the file cannot be read.
int unverdichtete_inhaltsstroeme(const fs::path& pdf_pfad) {
    try {
        QPDF q;
        oeffnen(q, pdf_pfad);
        int n = 0;
        for (QPDFPageObjectHelper& seite : QPDFPageDocumentHelper(q).getAllPages()) {
            for (Objekt strom : inhaltsstroeme(seite)) {
                try {
                    Objekt laenge = strom.getDict().getKey("/Length");
                    // Falls back to the real data size when /Length is not a number.
                    if (strom.getDict().getKey("/Filter").isNull() &&
                        (laenge.isInteger() ? laenge.getIntValue() : static_cast<long long>(strom.getRawStreamData()->getSize())) > 256)
                        ++n;
                } catch (const std::exception&) {
                    stille_ausnahme("balken_pdf.unverdichtete_inhaltsstroeme");
                }
            }
        }
        return n;
    } catch (const std::exception&) {
        return -1;
    }
}

// Compresses unfiltered page content and returns the bytes saved, or 0 when nothing was replaced,
// be it for lack of gain or because of an error.
long long pdf_verdichten(const fs::path& pdf_pfad) {
    const fs::path seite_datei = seitendatei(pdf_pfad, ".verdichtet");
    try {
        const auto groesse = static_cast<long long>(fs::file_size(pdf_pfad));
        // Covers both 0 for nothing to do and -1 for an unreadable file, and spares the full
        // rewrite.
        if (unverdichtete_inhaltsstroeme(pdf_pfad) <= 0) return 0;
        QPDF q;
        oeffnen(q, pdf_pfad);
        for (QPDFPageObjectHelper& seite : QPDFPageDocumentHelper(q).getAllPages()) {
            try {
                inhalte_verdichten(seite);
            } catch (const std::exception&) {
                // The page stays as it was; the others are still compressed.
                stille_ausnahme("balken_pdf.pdf_verdichten:seite");
            }
        }
        const std::string neu = geschrieben(q);
        // Rewriting can also add bytes, so the result replaces the PDF only if it is really
        // smaller. From 500000 to 420000 bytes the return value is 80000.
        if (static_cast<long long>(neu.size()) >= groesse) return 0;
        seitendatei_schreiben(seite_datei, neu);
        einsetzen(seite_datei, pdf_pfad);
        return groesse - static_cast<long long>(neu.size());
    } catch (const std::exception&) {
        stille_ausnahme("balken_pdf.pdf_verdichten");
        entfernen(seite_datei);
        return 0;
    }
}

}  // namespace quarvel::printing
