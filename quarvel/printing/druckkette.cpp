#include "quarvel/printing/druckkette.hpp"

#include <algorithm>
#include <chrono>
#include <map>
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
#include "quarvel/frame/spuren.hpp"
#include "quarvel/printing/balken_pdf.hpp"
#include "quarvel/printing/balken_verweise.hpp"
#include "quarvel/printing/rueckgewinnung.hpp"
#include "quarvel/printing/satzpruefung.hpp"
#include "quarvel/printing/schriften_pdf.hpp"
#include "quarvel/printing/word_druck.hpp"

namespace quarvel::printing {

namespace fs = std::filesystem;
using Objekt = QPDFObjectHandle;

namespace {

constexpr std::string_view ORDNER_PRAEFIX = "semvora_pdf_";

// Stable keys of the diagnostic log (not line numbers): the place labels of the chain's stages.
constexpr std::string_view ORT_RUECKGEWINNUNG = "native_docx.build_native_redline_pdf:rueckgewinnung";
constexpr std::string_view ORT_SATZ = "native_docx.build_native_redline_pdf:satz";
constexpr std::string_view ORT_SCHRIFTEN = "native_docx.build_native_redline_pdf:schriften";
constexpr std::string_view ORT_BALKEN = "native_docx.build_native_redline_pdf:4553";
constexpr std::string_view ORT_BALKENHINWEIS = "native_docx.build_native_redline_pdf:balkenhinweis";
constexpr std::string_view ORT_VERWEISE = "native_docx.pdf_aus_druckvorlage:verzeichnis_verknuepfen";
constexpr std::string_view ORT_KOMMENTARE = "native_docx.build_native_redline_pdf:kommentare";
constexpr std::string_view ORT_VERDICHTEN = "native_docx.build_native_redline_pdf:verdichten";

// The stage clock: each stage's time runs from the end of the one before.
class Stoppuhr {
public:
    explicit Stoppuhr(std::vector<std::pair<std::string, double>>& zeiten) : zeiten_(zeiten) {}
    void stufe(std::string name) {
        const auto jetzt = std::chrono::steady_clock::now();
        zeiten_.emplace_back(std::move(name), std::chrono::duration<double>(jetzt - start_).count());
        start_ = jetzt;
    }

private:
    std::vector<std::pair<std::string, double>>& zeiten_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// A work folder that goes when its owner ends, whatever way.
struct Arbeitsordner {
    fs::path ordner;
    Arbeitsordner() : ordner(spuren_ordner(ORDNER_PRAEFIX)) {}
    Arbeitsordner(const Arbeitsordner&) = delete;
    Arbeitsordner& operator=(const Arbeitsordner&) = delete;
    ~Arbeitsordner() {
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
    if (ec != std::errc::cross_device_link) throw fs::filesystem_error("PDF nicht ablegbar", gedruckt, ziel, ec);
    datei_ersetzen(ziel, datei_einlesen(gedruckt));
    fs::remove(gedruckt, ec);
}

// The canonical name of a printer's change destination ("/svaend5F12q" -> "svaend_12q"), or none.
// mit_unterstrich: whether the plain "_" counts as well as "5F".
std::optional<std::string> druckziel(std::string_view name, bool mit_unterstrich = true) {
    if (name.starts_with('/')) name.remove_prefix(1);
    if (!name.starts_with("svaend")) return std::nullopt;
    name.remove_prefix(6);
    if (name.starts_with("5F"))
        name.remove_prefix(2);
    else if (mit_unterstrich && name.starts_with('_'))
        name.remove_prefix(1);
    else
        return std::nullopt;
    const bool quelle = name.ends_with('q');
    if (quelle) name.remove_suffix(1);
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return "svaend_" + std::string(name) + (quelle ? "q" : "");
}

// The key and value pairs of a name tree, depth first (a node's /Names, then its /Kids).
void baum_sammeln(Objekt knoten, std::vector<std::pair<std::string, Objekt>>& paare, std::set<QPDFObjGen>& besucht,
                  int tiefe) {
    if (!knoten.isDictionary() || tiefe > 64) return;
    if (knoten.isIndirect() && !besucht.insert(knoten.getObjGen()).second) return;
    Objekt namen = knoten.getKey("/Names");
    if (namen.isArray())
        for (int i = 0; i + 1 < namen.getArrayNItems(); i += 2)
            if (namen.getArrayItem(i).isString()) paare.emplace_back(namen.getArrayItem(i).getUTF8Value(), namen.getArrayItem(i + 1));
    Objekt kinder = knoten.getKey("/Kids");
    if (kinder.isArray())
        for (int i = 0; i < kinder.getArrayNItems(); ++i) baum_sammeln(kinder.getArrayItem(i), paare, besucht, tiefe + 1);
}

int seitenzahl(std::string_view pdf) {
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("pdf", pdf.data(), pdf.size());
    return static_cast<int>(QPDFPageDocumentHelper(q).getAllPages().size());
}

// Appends the warning unless the findings have that text already.
void warnung_anhaengen(Druckbefund& befund, const std::string& text) {
    if (std::find(befund.warnungen.begin(), befund.warnungen.end(), text) == befund.warnungen.end())
        befund.warnungen.push_back(text);
}

// The bars beside the marked lines; a line left without one, or completeness left unproven,
// becomes a warning and a note on the first appendix page.
void balken_stufe(const fs::path& pdf, Druckbefund& befund, std::string_view lang) {
    const Balkenbefund balken = balken_nachtragen(pdf);
    befund.offene_zeilen = balken.offen;
    befund.balkengrund = balken.grund;
    if (balken.offen == 0) return;
    std::string hinweis = balken.offen < 0 ? tr("warn_balken_ungeprueft", lang)
                                           : tr("warn_balken_unvollstaendig", lang, {{"n", balken.offen}});
    if (!balken.grund.empty()) hinweis += " (" + balken.grund + ")";
    warnung_anhaengen(befund, hinweis);
    optional_stufe(ORT_BALKENHINWEIS, [&] { hinweis_auf_anhang(pdf, tr("warning_label", lang) + " " + hinweis); });
}

// The comments of the template as margin notes; those that could not be anchored are named in a
// warning (they stand in full in the appendix's list of comments).
void sprechblasen_stufe(const fs::path& pdf, const std::vector<KommentarAnker>& anker, Druckbefund& befund,
                        std::string_view lang) {
    if (anker.empty()) return;
    const auto [gesetzt, nicht_gefunden] = anmerkungen_nachtragen(pdf, anker, lang);
    befund.kommentare = gesetzt;
    befund.kommentare_ohne_platz = nicht_gefunden;
    if (nicht_gefunden > 0)
        warnung_anhaengen(befund, tr("warn_kommentare_pdf", lang, {{"n", static_cast<std::int64_t>(nicht_gefunden)}}));
}

}  // namespace

int _druckziele_berichtigen(const fs::path& pdf_pfad) {
    std::error_code ec;
    if (!fs::is_regular_file(pdf_pfad, ec)) return 0;
    try {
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

        bool betroffen = false;
        if (woerterbuch.isDictionary())
            for (const std::string& k : woerterbuch.getKeys()) betroffen = betroffen || druckziel(k).has_value();
        for (const auto& [k, v] : gesammelt) betroffen = betroffen || druckziel(k, false).has_value();
        if (!betroffen) return 0;

        std::vector<std::pair<std::string, Objekt>> entnommen;
        if (woerterbuch.isDictionary()) {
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

        std::map<std::string, Objekt> alle;
        for (auto& [k, v] : gesammelt) alle.insert_or_assign(k, v);
        for (auto& [k, v] : entnommen) alle.insert_or_assign(k, v);
        Objekt paare = Objekt::newArray();
        for (const auto& [k, v] : alle) {
            paare.appendItem(Objekt::newUnicodeString(k));
            paare.appendItem(v);
        }
        Objekt knoten = Objekt::newDictionary();
        knoten.replaceKey("/Names", paare);
        if (!namen.isDictionary()) {
            namen = q.makeIndirectObject(Objekt::newDictionary());
            wurzel.replaceKey("/Names", namen);
        }
        namen.replaceKey("/Dests", q.makeIndirectObject(knoten));

        QPDFWriter w(q);
        w.setOutputMemory();
        w.setDeterministicID(true);
        w.write();
        const auto puffer = w.getBufferSharedPointer();
        const std::string nachher(reinterpret_cast<const char*>(puffer->getBuffer()), puffer->getSize());
        if (seitenzahl(nachher) != seitenzahl(vorher)) return 0;
        datei_ersetzen(pdf_pfad, nachher);
        return static_cast<int>(entnommen.size()) + umbenannt;
    } catch (const std::exception&) {
        stille_ausnahme("native_docx._druckziele_berichtigen");
        return 0;
    }
}

Druckbefund redline_pdf_drucken(const Druckvorlage& vorlage, const reports::Dokumentauftrag& a, const Druckweg& drucken) {
    const Arbeitsordner ordner;
    const fs::path& pdf = a.output_path;
    const std::string_view lang = a.lang;
    Druckbefund befund;
    Stoppuhr uhr(befund.zeiten);

    // The template against the result; a passed check enters its proof into the template's
    // appendix, so that the printed PDF carries it.
    optional_stufe(ORT_RUECKGEWINNUNG, [&] {
        const rueckgewinnung::Selbstnachweis s = rueckgewinnung::nachweisen(vorlage.docx, a.result, lang);
        if (s.warnung) warnung_anhaengen(befund, *s.warnung);
    });
    uhr.stufe("Rueckgewinnung");

    reading::Officefehler warum = reading::Officefehler::nicht_verfuegbar;
    const std::optional<fs::path> gedruckt =
        drucken ? drucken(vorlage.docx, ordner.ordner) : docx_to_pdf(vorlage.docx, ordner.ordner, &warum);
    std::error_code ec;
    if (!gedruckt || !fs::is_regular_file(*gedruckt, ec)) throw DruckNichtVerfuegbar(warum);
    uhr.stufe("Druck");

    optional_stufe(ORT_SATZ, [&] {
        befund.satzluecke = satz_beanstandet(vorlage.docx, *gedruckt);
        if (befund.satzluecke > 0)
            warnung_anhaengen(befund, tr("warn_satz_unvollstaendig", lang, {{"n", befund.satzluecke}}));
    });
    uhr.stufe("Satzpruefung");

    an_ort_bringen(*gedruckt, pdf);
    optional_stufe(ORT_SCHRIFTEN, [&] { schriften_verkleinern(pdf); });
    uhr.stufe("Schriften");

    optional_stufe(ORT_BALKEN, [&] { balken_stufe(pdf, befund, lang); });
    uhr.stufe("Balken");

    optional_stufe(ORT_VERWEISE, [&] {
        _druckziele_berichtigen(pdf);
        const Verknuepfung v = verzeichnis_verknuepfen(pdf, &a.result, lang, a.file_old, a.file_new);
        befund.verweise = v.links;
        befund.lesezeichen = v.lesezeichen;
    });
    uhr.stufe("Verweise");

    optional_stufe(ORT_KOMMENTARE, [&] { sprechblasen_stufe(pdf, vorlage.kommentare, befund, lang); });
    uhr.stufe("Sprechblasen");

    optional_stufe(ORT_VERDICHTEN, [&] { pdf_verdichten(pdf); });
    uhr.stufe("Verdichten");
    return befund;
}

}  // namespace quarvel::printing
