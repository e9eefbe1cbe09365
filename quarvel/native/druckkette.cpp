// The redline PDF print chain (declared in native_docx.hpp).
#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>

// qpdf: the std::shared_ptr interfaces only, without the old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "quarvel/base/pfad.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/native/kommentare.hpp"
#include "quarvel/native/native_docx.hpp"
#include "quarvel/printing/balken_erhebung.hpp"
#include "quarvel/printing/balken_pdf.hpp"
#include "quarvel/printing/balken_verweise.hpp"
#include "quarvel/printing/kommentar_pdf.hpp"
#include "quarvel/printing/rueckgewinnung.hpp"
#include "quarvel/printing/satzpruefung.hpp"
#include "quarvel/printing/schriften_pdf.hpp"
#include "quarvel/printing/word_druck.hpp"

namespace quarvel::native {

namespace fs = std::filesystem;
using Objekt = QPDFObjectHandle;

namespace {

constexpr std::string_view ORDNER_PRAEFIX = "semvora_pdf_";

// The times of a print chain, kept for the whole process so that letzte_pdf_zeiten can read them
// after the chain has returned. Each access to werte holds wache, since the reader may sit in
// another thread than the chain.
struct Zeiten {
    std::mutex wache;
    std::vector<std::pair<std::string, double>> werte;
};
Zeiten& zeiten() {
    static Zeiten z;
    return z;
}

// The stage clock: each stage's time runs from the end of the one before.
class Stoppuhr {
public:
    // Starting a clock empties the shared list, so the stages of an earlier run do not stand in
    // front of the new ones. One clock therefore belongs to one run of the chain and is made
    // before its first stage.
    Stoppuhr() {
        std::lock_guard lock(zeiten().wache);
        zeiten().werte.clear();
    }
    // Called at the end of a stage with that stage's name. Calls 2.0 and 3.5 seconds after the
    // start enter 2.0 and 1.5, because start_ moves on with each call; leaving out a call adds
    // that stage's time to the next one.
    void stufe(std::string name) {
        // The steady clock does not jump when the system time is set, so a stage cannot come out
        // negative.
        const auto jetzt = std::chrono::steady_clock::now();
        const double sekunden = std::chrono::duration<double>(jetzt - start_).count();
        start_ = jetzt;
        std::lock_guard lock(zeiten().wache);
        zeiten().werte.emplace_back(std::move(name), sekunden);
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// A work folder that goes when its owner ends, whatever way.
struct Arbeitsordner {
    fs::path ordner;
    Arbeitsordner() : ordner(spuren_ordner(ORDNER_PRAEFIX)) {}
    // The destructor deletes the folder, so a copy would delete it while the other owner still
    // works in it. With copying gone there is no implicit move either, which is why an optional
    // folder is filled with emplace.
    Arbeitsordner(const Arbeitsordner&) = delete;
    Arbeitsordner& operator=(const Arbeitsordner&) = delete;
    ~Arbeitsordner() {
        // The overload with an error code keeps the destructor from throwing on a folder that
        // cannot be removed, for instance because a file in it is still open; the remains are then
        // simply left.
        std::error_code egal;
        fs::remove_all(ordner, egal);
    }
};

// Moves the printed PDF over the output with one rename, so that the output is at every moment
// either the old file or the whole new one. Across file systems the PDF is first copied to a side
// file beside the output, which is then renamed over it.
void an_ort_bringen(const fs::path& gedruckt, const fs::path& ziel) {
    std::error_code ec;
    fs::rename(gedruckt, ziel, ec);
    if (!ec) return;
    // Only a rename across file systems has the detour below. Other failures, such as a missing
    // permission, go to the caller, and the old output stays in place.
    if (ec != std::errc::cross_device_link) throw fs::filesystem_error("PDF nicht ablegbar", gedruckt, ziel, ec);
    datei_ersetzen(ziel, datei_einlesen(gedruckt));
    // The output is complete by now, so a printed file that cannot be removed is no failure; ec is
    // not looked at again.
    fs::remove(gedruckt, ec);
}

// The canonical name of a printer's change destination ("/svaend5F12q" -> "svaend_12q"), or none.
// mit_unterstrich: whether the plain "_" counts as well as "5F".
std::optional<std::string> druckziel(std::string_view name, bool mit_unterstrich = true) {
    // Keys of a PDF dictionary are names and carry a leading slash, the strings of a name tree do
    // not; both reach this function.
    if (name.starts_with('/')) name.remove_prefix(1);
    if (!name.starts_with("svaend")) return std::nullopt;
    name.remove_prefix(6);
    if (name.starts_with("5F"))
        name.remove_prefix(2);
    else if (mit_unterstrich && name.starts_with('_'))
        name.remove_prefix(1);
    else
        return std::nullopt;
    // The mark q is taken off first so that the rest can be tested for digits alone.
    // "/svaend5F12q" shrinks to "5F12q", "12q" and "12", and gives "svaend_12q"; "svaend5F1x"
    // gives none.
    const bool quelle = name.ends_with('q');
    if (quelle) name.remove_suffix(1);
    // The test for emptiness is needed because all_of is true for an empty range: "svaend5Fq" has
    // no digits left and must not pass.
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return "svaend_" + std::string(name) + (quelle ? "q" : "");
}

// The key and value pairs of a name tree, depth first (a node's /Names, then its /Kids).
void baum_sammeln(Objekt knoten, std::vector<std::pair<std::string, Objekt>>& paare, std::set<QPDFObjGen>& besucht,
                  int tiefe) {
    // The depth limit ends the descent in damaged trees whose nodes are nested directly, which the
    // visited set below cannot recognise.
    if (!knoten.isDictionary() || tiefe > 64) return;
    // Only indirect objects have a number to remember. A node reached a second time is skipped, so
    // a /Kids entry pointing back to an ancestor does not loop and shared nodes give their pairs
    // once.
    if (knoten.isIndirect() && !besucht.insert(knoten.getObjGen()).second) return;
    Objekt namen = knoten.getKey("/Names");
    // Keys and values alternate in the array. The bound i + 1 leaves out a last key without a
    // value, and a key that is no string is passed over together with its value.
    if (namen.isArray())
        for (int i = 0; i + 1 < namen.getArrayNItems(); i += 2)
            if (namen.getArrayItem(i).isString()) paare.emplace_back(namen.getArrayItem(i).getUTF8Value(), namen.getArrayItem(i + 1));
    Objekt kinder = knoten.getKey("/Kids");
    if (kinder.isArray())
        for (int i = 0; i < kinder.getArrayNItems(); ++i) baum_sammeln(kinder.getArrayItem(i), paare, besucht, tiefe + 1);
}

// Parses the bytes afresh, so it also tells whether a written PDF can be read again; unreadable
// input throws. QPDF reads from the given memory without copying it, and q ends before the
// function returns.
int seitenzahl(std::string_view pdf) {
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("pdf", pdf.data(), pdf.size());
    return static_cast<int>(QPDFPageDocumentHelper(q).getAllPages().size());
}

// Appends the translated warning unless the list has that text already.
void warnung_anhaengen(engine::CompareResult& result, const std::string& text) {
    // Compared is the finished text with its numbers filled in, so the same message with another
    // count stands as a warning of its own.
    if (std::find(result.warnings.begin(), result.warnings.end(), text) == result.warnings.end())
        result.warnings.push_back(text);
}

// The bars beside the marked lines; a line left without one, or completeness left unproven,
// becomes a warning of the result and a note on the first appendix page.
void balken_stufe(const fs::path& pdf, engine::CompareResult& result, std::string_view lang) {
    printing::balken_nachtragen(pdf);
    // Both values describe the latest run of the bar stage, so they are read right after it. Zero
    // means no line is open, a positive number counts the lines without a bar, and a negative one
    // means that completeness could not be established.
    const int offen = printing::letzte_offene_zeilen();
    const std::string grund = printing::letzte_erhebung_grund();
    if (offen == 0) return;
    std::string hinweis = offen < 0 ? tr("warn_balken_ungeprueft", lang)
                                    : tr("warn_balken_unvollstaendig", lang, {{"n", std::to_string(offen)}});
    if (!grund.empty()) hinweis += " (" + grund + ")";
    warnung_anhaengen(result, hinweis);
    // The warning is already in the result before the note is tried, so it is there whatever
    // becomes of the note in the PDF.
    optional_stufe("native_docx.build_native_redline_pdf:balkenhinweis", [&] {
        printing::hinweis_auf_anhang(pdf, tr("warning_label", lang) + " " + hinweis);
    });
}

// The comments of the template as margin notes; those that could not be anchored are named in a
// warning (they stand in full in the appendix's list of comments).
void sprechblasen_stufe(const fs::path& pdf, engine::CompareResult& result, std::string_view lang) {
    const auto t = result.zusaetze.find(ZUSATZ_KOMMENTAR_ANKER);
    if (t == result.zusaetze.end()) return;
    // The pointer form of any_cast gives null for an entry of another type instead of throwing, so
    // such an entry counts like a missing one.
    const auto* anker = std::any_cast<std::vector<KommentarAnker>>(&t->second);
    if (!anker || anker->empty()) return;
    const auto [gesetzt, nicht_gefunden] = printing::anmerkungen_nachtragen(pdf, *anker, lang);
    if (nicht_gefunden > 0)
        warnung_anhaengen(result, tr("warn_kommentare_pdf", lang, {{"n", std::to_string(nicht_gefunden)}}));
}

// A text from the result's additions; a missing entry and one that holds no std::string both read
// as empty.
std::string zusatztext(const engine::CompareResult& result, std::string_view feld) {
    const auto t = result.zusaetze.find(feld);
    if (t == result.zusaetze.end()) return {};
    if (const auto* s = std::any_cast<std::string>(&t->second)) return *s;
    return {};
}

}  // namespace

// Named destinations can stand in two places of a PDF: the catalog's /Dests dictionary and the
// name tree under /Names. Change destinations from both end up in the tree under their canonical
// names. Returns how many entries were taken over or named anew, and 0 when the file is missing,
// needs nothing or could not be processed.
int _druckziele_berichtigen(const fs::path& pdf_pfad) {
    std::error_code ec;
    if (!fs::is_regular_file(pdf_pfad, ec)) return 0;
    try {
        // These bytes must outlive q, which reads objects from them until the new PDF is written;
        // the page comparison at the end needs them as well.
        const std::string vorher = datei_einlesen(pdf_pfad);
        QPDF q;
        q.setSuppressWarnings(true);
        q.processMemoryFile("pdf", vorher.data(), vorher.size());
        Objekt wurzel = q.getRoot();
        Objekt woerterbuch = wurzel.getKey("/Dests");
        Objekt namen = wurzel.getKey("/Names");
        std::vector<std::pair<std::string, Objekt>> gesammelt;
        std::set<QPDFObjGen> besucht;
        if (namen.isDictionary()) baum_sammeln(namen.getKey("/Dests"), gesammelt, besucht, 0);

        // Looks first and changes nothing, so a PDF without such names is not rewritten. In the
        // dictionary both spellings count, as those entries have to move; in the tree the plain
        // underscore is already right, hence the false.
        bool betroffen = false;
        if (woerterbuch.isDictionary())
            for (const std::string& k : woerterbuch.getKeys()) betroffen = betroffen || druckziel(k).has_value();
        for (const auto& [k, v] : gesammelt) betroffen = betroffen || druckziel(k, false).has_value();
        if (!betroffen) return 0;

        std::vector<std::pair<std::string, Objekt>> entnommen;
        if (woerterbuch.isDictionary()) {
            // getKeys returns a set of its own, so removing keys does not disturb the loop.
            // Entries with other names stay in the dictionary, which goes only when nothing is
            // left in it.
            for (const std::string& k : woerterbuch.getKeys())
                if (const auto name = druckziel(k)) {
                    entnommen.emplace_back(*name, woerterbuch.getKey(k));
                    woerterbuch.removeKey(k);
                }
            if (woerterbuch.getKeys().empty()) wurzel.removeKey("/Dests");
        }
        int umbenannt = 0;
        for (auto& [k, v] : gesammelt)
            if (const auto name = druckziel(k)) {
                k = *name;
                ++umbenannt;
            }
        if (entnommen.empty() && umbenannt == 0) return 0;

        // A name tree is searched by order, so its keys must be sorted; the map sorts them by
        // bytes ("svaend_10" before "svaend_9") and keeps one value per name. Dictionary entries
        // are put in last and win over a tree entry of the same name.
        std::map<std::string, Objekt> alle;
        for (auto& [k, v] : gesammelt) alle.insert_or_assign(k, v);
        for (auto& [k, v] : entnommen) alle.insert_or_assign(k, v);
        Objekt paare = Objekt::newArray();
        for (const auto& [k, v] : alle) {
            paare.appendItem(Objekt::newUnicodeString(k));
            paare.appendItem(v);
        }
        // One flat node takes the place of the whole former tree. That is why gesammelt carries
        // the unrelated destinations too: left out here, they would be lost.
        Objekt knoten = Objekt::newDictionary();
        knoten.replaceKey("/Names", paare);
        // An existing /Names dictionary is kept, and only its /Dests is replaced, so other name
        // trees in it, such as embedded files, survive.
        if (!namen.isDictionary()) {
            namen = q.makeIndirectObject(Objekt::newDictionary());
            wurzel.replaceKey("/Names", namen);
        }
        namen.replaceKey("/Dests", q.makeIndirectObject(knoten));

        QPDFWriter w(q);
        w.setOutputMemory();
        // The file id is derived from the content instead of the time, so equal input gives equal
        // bytes. It has to be set before write.
        w.setDeterministicID(true);
        w.write();
        const auto puffer = w.getBufferSharedPointer();
        const std::string nachher(reinterpret_cast<const char*>(puffer->getBuffer()), puffer->getSize());
        // The new bytes are read back before they replace anything; with a different number of
        // pages the printed file stays as it was.
        if (seitenzahl(nachher) != seitenzahl(vorher)) return 0;
        datei_ersetzen(pdf_pfad, nachher);
        return static_cast<int>(entnommen.size()) + umbenannt;
    } catch (const std::exception&) {
        stille_ausnahme("native_docx._druckziele_berichtigen");
        return 0;
    }
}

// Only the print itself is indispensable: without a PDF the function throws, while the other
// stages run through optional_stufe. Warnings are added to result on the way. The order matters,
// since the proof must be in the template before printing and the later stages work on the output
// in place.
fs::path redline_pdf_aus_druckvorlage(const fs::path& flat_docx, const fs::path& output_pdf,
                                      engine::CompareResult& result, std::string_view lang,
                                      const std::optional<fs::path>& tmpdir, const Druckweg& drucken) {
    // Without a folder from the caller the chain makes its own, which lasts until the function
    // returns; the printed file lies in it until it is moved. A folder that was passed in stays
    // the caller's to remove.
    std::optional<Arbeitsordner> eigener;
    if (!tmpdir) eigener.emplace();
    const fs::path ordner = tmpdir ? *tmpdir : eigener->ordner;
    Stoppuhr uhr;

    // The template against the result; a passed check enters its proof into the template's
    // appendix, so that the printed PDF carries it.
    optional_stufe("native_docx.build_native_redline_pdf:rueckgewinnung",
                   [&] { printing::rueckgewinnung::nachweisen(flat_docx, result, lang); });
    uhr.stufe("Rueckgewinnung");

    const std::optional<fs::path> gedruckt = drucken(flat_docx, ordner);
    std::error_code ec;
    // Thrown before the output has been touched, so an older PDF at that path is still whole.
    if (!gedruckt || !fs::is_regular_file(*gedruckt, ec)) throw DruckNichtVerfuegbar();
    uhr.stufe("Druck");

    optional_stufe("native_docx.build_native_redline_pdf:satz", [&] {
        const int luecke = printing::satz_beanstandet(flat_docx, *gedruckt);
        if (luecke > 0) warnung_anhaengen(result, tr("warn_satz_unvollstaendig", lang, {{"n", std::to_string(luecke)}}));
    });
    uhr.stufe("Satzpruefung");

    an_ort_bringen(*gedruckt, output_pdf);
    optional_stufe("native_docx.build_native_redline_pdf:schriften", [&] { printing::schriften_verkleinern(output_pdf); });
    uhr.stufe("Schriften");

    optional_stufe("native_docx.build_native_redline_pdf:4553", [&] { balken_stufe(output_pdf, result, lang); });
    uhr.stufe("Balken");

    optional_stufe("native_docx.pdf_aus_druckvorlage:verzeichnis_verknuepfen", [&] {
        // The destinations get their canonical names first, so that the linking that follows meets
        // one spelling.
        _druckziele_berichtigen(output_pdf);
        printing::verzeichnis_verknuepfen(output_pdf, &result, lang, zusatztext(result, "datei_alt"),
                                          zusatztext(result, "datei_neu"));
    });
    uhr.stufe("Verweise");

    optional_stufe("native_docx.build_native_redline_pdf:kommentare", [&] { sprechblasen_stufe(output_pdf, result, lang); });
    uhr.stufe("Sprechblasen");

    optional_stufe("native_docx.build_native_redline_pdf:verdichten", [&] { printing::pdf_verdichten(output_pdf); });
    uhr.stufe("Verdichten");
    return output_pdf;
}

fs::path redline_pdf_aus_druckvorlage(const fs::path& flat_docx, const fs::path& output_pdf,
                                      engine::CompareResult& result, std::string_view lang,
                                      const std::optional<fs::path>& tmpdir) {
    return redline_pdf_aus_druckvorlage(flat_docx, output_pdf, result, lang, tmpdir,
                                        [](const fs::path& docx, const fs::path& outdir) {
                                            return printing::docx_to_pdf(docx, outdir);
                                        });
}

NativeErgebnis build_native_redline_pdf(const NativeAuftrag& auftrag, const Druckweg& drucken) {
    // Declared first and so destroyed last: the template and the printed file are there for the
    // whole chain and go on every way out, exceptions included.
    const Arbeitsordner ordner;
    // "berichte/redline.pdf" gives the template "redline.docx" in the work folder. A path that
    // ends in a separator has no stem and takes the fixed name.
    std::string stamm = auftrag.output_path.stem().string();
    if (stamm.empty()) stamm = "Vergleich";
    // A copy of the order with two fields changed, so the caller's order keeps its own output path
    // and flat setting.
    NativeAuftrag flach = auftrag;
    flach.flat = true;
    flach.output_path = ordner.ordner / (stamm + ".docx");
    NativeErgebnis vorlage = build_native_trackchanges_docx(flach);
    // The work folder goes along as tmpdir, which spares the chain a second one. The template's
    // result collects the warnings of the print stages and is moved out afterwards.
    redline_pdf_aus_druckvorlage(vorlage.pfad, auftrag.output_path, vorlage.result, auftrag.lang, ordner.ordner, drucken);
    return {auftrag.output_path, std::move(vorlage.result)};
}

NativeErgebnis build_native_redline_pdf(const NativeAuftrag& auftrag) {
    return build_native_redline_pdf(auftrag, [](const fs::path& docx, const fs::path& outdir) {
        return printing::docx_to_pdf(docx, outdir);
    });
}

// The copy is made while the lock is still held, so a chain running meanwhile cannot change the
// list under it.
std::vector<std::pair<std::string, double>> letzte_pdf_zeiten() {
    std::lock_guard lock(zeiten().wache);
    return zeiten().werte;
}

}  // namespace quarvel::native
