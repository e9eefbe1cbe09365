// The annotated comparison of two scans: both versions recognised page by page on a pool of
// threads, the pages paired by their words, the lines of each pair compared, and the new pages
// composed with their markers and bands into one PDF of JPEG pages.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "quarvel/base/pdf_write.hpp"
#include "quarvel/base/pdf_zeichnen.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/ocr/erkennung.hpp"
#include "quarvel/ocr/ergebniscache.hpp"
#include "quarvel/ocr/scan_compare.hpp"
#include "quarvel/plattform/procutil.hpp"

namespace fs = std::filesystem;

namespace quarvel::ocr {

namespace {

// The levelled grey page images between recognition and composition: one 8-bit PGM file per page
// in a private work folder, the sizes and turns in memory. A page left as scanned is stored
// before it is read, and Tesseract reads the stored file: no second copy of the page is written
// for it. Pages of distinct indexes may be stored from several threads at once. A page of the new
// scan without colour is marked so, and when it was turned to level it, its grey image as scanned
// is kept too (tag 'g'): its page in the output is made from that instead of being rendered once
// more.
class Graubildlager {
public:
    Graubildlager() : ordner_(spuren_ordner("sv_scan_")) {}
    ~Graubildlager() {
        std::error_code ec;
        fs::remove_all(ordner_, ec);
        if (ec) stille_ausnahme("scan_compare.build_scan_annotated_pdf:1714");
    }
    Graubildlager(const Graubildlager&) = delete;
    Graubildlager& operator=(const Graubildlager&) = delete;

    // The stored file, or nothing when it could not be written.
    std::optional<fs::path> ablegen(char tag, int seite, const GeradeSeite& gerade) noexcept {
        try {
            const cv::Mat stetig = gerade.grau.isContinuous() ? gerade.grau : gerade.grau.clone();
            fs::path pfad = datei(tag, seite);
            std::ofstream aus(pfad, std::ios::binary | std::ios::trunc);
            const std::string k = kopf(stetig.size());
            aus.write(k.data(), static_cast<std::streamsize>(k.size()));
            aus.write(reinterpret_cast<const char*>(stetig.data), static_cast<std::streamsize>(stetig.total()));
            aus.close();
            if (!aus) throw std::runtime_error("grey page image not written");
            std::lock_guard<std::mutex> sperre(sperre_);
            groessen_[{tag, seite}] = {stetig.size(), gerade.drehung};
            return pfad;
        } catch (const std::exception&) {
            stille_ausnahme("scan_compare._gray_store:1485");
            return std::nullopt;
        }
    }

    void als_grau_merken(int seite) noexcept {
        try {
            std::lock_guard<std::mutex> sperre(sperre_);
            grau_.insert(seite);
        } catch (const std::exception&) {
        }
    }

    // The new scan's page in grey as scanned and levelled, when the page has no colour and both
    // are stored.
    std::optional<std::pair<cv::Mat, GeradeSeite>> ohne_farbe(int seite) const {
        {
            std::lock_guard<std::mutex> sperre(sperre_);
            if (!grau_.count(seite)) return std::nullopt;
        }
        std::optional<GeradeSeite> gerade = holen('n', seite);
        if (!gerade) return std::nullopt;
        std::optional<GeradeSeite> gescannt = gerade->drehung == 0.0 ? gerade : holen('g', seite);
        if (!gescannt) return std::nullopt;
        return std::pair{gescannt->grau, std::move(*gerade)};
    }

    std::optional<GeradeSeite> holen(char tag, int seite) const {
        cv::Size groesse;
        double drehung = 0.0;
        {
            std::lock_guard<std::mutex> sperre(sperre_);
            const auto it = groessen_.find({tag, seite});
            if (it == groessen_.end()) return std::nullopt;
            std::tie(groesse, drehung) = it->second;
        }
        try {
            cv::Mat bild(groesse, CV_8UC1);
            std::ifstream ein(datei(tag, seite), std::ios::binary);
            ein.seekg(static_cast<std::streamoff>(kopf(groesse).size()));
            ein.read(reinterpret_cast<char*>(bild.data), static_cast<std::streamsize>(bild.total()));
            if (ein.gcount() != static_cast<std::streamsize>(bild.total())) return std::nullopt;
            return GeradeSeite{bild, drehung};
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

private:
    fs::path datei(char tag, int seite) const {
        char name[40];
        std::snprintf(name, sizeof name, "%c_%d.pgm", tag, seite);
        return ordner_ / name;
    }
    // The header of a binary PGM file of 8-bit grey values, as OpenCV writes it.
    static std::string kopf(cv::Size groesse) {
        return "P5\n" + std::to_string(groesse.width) + " " + std::to_string(groesse.height) + "\n255\n";
    }

    fs::path ordner_;
    mutable std::mutex sperre_;
    std::map<std::pair<char, int>, std::pair<cv::Size, double>> groessen_;
    std::set<int> grau_;
};

// The done count and the progress callback of one run; a failing callback is a silent failure.
struct Fortschritt {
    const ProgressCallback& rueckruf;
    int erledigt = 0;
    int gesamt = 1;

    void melden(std::string_view phase) const {
        if (!rueckruf) return;
        try {
            rueckruf(erledigt, gesamt, phase);
        } catch (const std::exception&) {
            stille_ausnahme("scan_compare._report:1443");
        }
    }
};

struct Fassung {
    const fs::path& pfad;
    const pdf::Dokument* doc;
    char tag;  // 'o' for the old version, 'n' for the new one
    int seiten;
};

// What a pool of threads working through numbered jobs shares with the calling thread, which takes
// the results in order: the lock, the signal of a finished job, the halt of the workers and how the
// pool ended early (cancelled, or the first failure of a job). The threads are joined when it goes.
template <class T>
class Reihenpool {
public:
    Reihenpool(std::size_t auftraege, const CancelTest& abbruch) : fertig(auftraege), abbruch_(abbruch) {}
    ~Reihenpool() { beenden(); }
    Reihenpool(const Reihenpool&) = delete;
    Reihenpool& operator=(const Reihenpool&) = delete;

    std::mutex sperre;
    std::condition_variable signal;
    std::atomic<bool> halt{false};
    bool abgebrochen = false;
    std::exception_ptr fehler;
    std::vector<std::optional<T>> fertig;

    // The caller's cancel test; a test that fails counts as no.
    bool frage() const {
        try {
            return abbruch_ && abbruch_();
        } catch (...) {
            return false;
        }
    }
    // The workers' cancel test: they stop at their next step when the pool halts.
    CancelTest anhalten() {
        return [this] { return halt.load() || frage(); };
    }
    // A job ended by cancellation, or failed (the first failure is kept); either halts the pool.
    void abbruch_melden() {
        std::lock_guard<std::mutex> l(sperre);
        if (!fehler) abgebrochen = true;
        halt = true;
    }
    void fehler_melden(std::exception_ptr f) {
        std::lock_guard<std::mutex> l(sperre);
        if (!fehler) fehler = std::move(f);
        halt = true;
    }

    // Runs `arbeiten` on `anzahl` threads; false, with no thread left running, when they cannot
    // all be started.
    bool starten(int anzahl, const std::function<void()>& arbeiten) {
        try {
            for (int t = 0; t < anzahl; ++t) threads_.emplace_back(arbeiten);
            return true;
        } catch (const std::system_error&) {
            beenden();
            halt = false;
            return false;
        }
    }

    // On the calling thread: the results in order, each handed to `nehmen` outside the lock, the
    // cancel test asked every ABBRUCH_TAKT while it waits. Ends at the first job left unfinished
    // by a cancellation or a failure.
    void der_reihe_nach(const std::function<void(std::size_t, T&)>& nehmen) {
        for (std::size_t i = 0; i < fertig.size(); ++i) {
            std::unique_lock<std::mutex> warten(sperre);
            while (!fertig[i] && !abgebrochen && !fehler) {
                signal.wait_for(warten, ABBRUCH_TAKT);
                if (!fertig[i] && !abgebrochen && !fehler) {
                    warten.unlock();
                    const bool stopp = frage();
                    warten.lock();
                    if (stopp) {
                        abgebrochen = true;
                        halt = true;
                    }
                }
            }
            if (abgebrochen || fehler) return;
            T wert = std::move(*fertig[i]);
            fertig[i].reset();
            warten.unlock();
            nehmen(i, wert);
        }
    }

    void beenden() {
        halt = true;
        signal.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }

private:
    const CancelTest& abbruch_;
    std::vector<std::thread> threads_;
};

// The threads of a pool: min(8, processors this process may use, jobs), at least one.
int poolgroesse(int auftraege) {
    const unsigned prozessoren = verfuegbare_prozessoren();
    return std::max(1, std::min({_ERKENNUNG_HOECHSTENS, prozessoren ? static_cast<int>(prozessoren) : 4, auftraege}));
}

struct Erkennung {
    std::string_view ocr_lang;
    std::string_view lang;
    const CancelTest& abbruch;
    Graubildlager& lager;
};

// The words of one page on its levelled image: from the result cache when this page was read
// before, else rendered in grey, levelled, read and kept in the store. A page that cannot be
// rendered has no words. The stop test is asked between the steps.
Woerter seite_erkennen(const Fassung& f, int seite, const Erkennung& e) {
    _check_cancel(e.abbruch);
    const auto schluessel = _ocr_cache_key("scan_gerade", f.pfad, seite, e.ocr_lang, e.lang);
    if (auto wert = _ocr_cache_get(schluessel))
        if (auto* woerter = std::get_if<Woerter>(&*wert)) return *woerter;
    // For the new scan, whether the page has any colour is noted as it is rendered.
    std::optional<cv::Mat> grau;
    bool grauseite = false;
    if (f.tag == 'n') {
        auto gerendert = _page_gray_farbtest(f.pfad, seite, f.doc, e.abbruch);
        if (!gerendert) return {};
        grau = std::move(gerendert->first);
        grauseite = gerendert->second;
    } else {
        grau = _page_gray(f.pfad, seite, f.doc, false, e.abbruch).first;
        if (!grau) return {};
    }
    _check_cancel(e.abbruch);
    const GeradeSeite gerade = _gerade_seite(*grau);
    // Tesseract reads the page as scanned: from the store when the store keeps it so.
    std::optional<fs::path> wie_gescannt;
    if (gerade.drehung == 0.0)
        wie_gescannt = e.lager.ablegen(f.tag, seite, gerade);
    else if (grauseite)
        wie_gescannt = e.lager.ablegen('g', seite, GeradeSeite{*grau, 0.0});
    _check_cancel(e.abbruch);
    Woerter woerter = _page_words(*grau, e.ocr_lang, e.lang, e.abbruch, gerade.drehung, wie_gescannt.value_or(fs::path()));
    grau.reset();
    if (gerade.drehung != 0.0) e.lager.ablegen(f.tag, seite, gerade);
    if (grauseite) e.lager.als_grau_merken(seite);
    if (!woerter.empty()) _ocr_cache_put(schluessel, woerter);
    return woerter;
}

// One page of a version: the version (its index in the list) and the page.
struct Seitenauftrag {
    std::size_t fassung;
    int seite;
};

std::vector<Seitenauftrag> seitenauftraege(const std::vector<Fassung>& fassungen) {
    std::vector<Seitenauftrag> alle;
    for (std::size_t f = 0; f < fassungen.size(); ++f)
        for (int i = 0; i < fassungen[f].seiten; ++i) alle.push_back({f, i});
    return alle;
}

// The words of every page, per version in page order.
std::vector<std::vector<Woerter>> nach_fassungen(const std::vector<Fassung>& fassungen, std::vector<Woerter> seiten) {
    std::vector<std::vector<Woerter>> aus(fassungen.size());
    std::size_t k = 0;
    for (std::size_t f = 0; f < fassungen.size(); ++f)
        for (int i = 0; i < fassungen[f].seiten; ++i) aus[f].push_back(std::move(seiten[k++]));
    return aus;
}

std::vector<std::vector<Woerter>> nacheinander_erkennen(const std::vector<Fassung>& fassungen, const Erkennung& e,
                                                       Fortschritt& fortschritt) {
    std::vector<Woerter> alle;
    for (const Seitenauftrag& a : seitenauftraege(fassungen)) {
        alle.push_back(seite_erkennen(fassungen[a.fassung], a.seite, e));
        ++fortschritt.erledigt;
        fortschritt.melden("ocr");
    }
    return nach_fassungen(fassungen, std::move(alle));
}

// The pages of the versions, the first version's pages first, on one pool of threads
// (poolgroesse), taken in that order as they come, so that no thread waits idle at the end of one
// version while pages of the next are still unread. The results are reported in the same order;
// the calling thread reports progress and asks the cancel test itself while it waits. A pool that
// fails for another reason than cancellation is replaced by one page after the other on the
// calling thread.
std::vector<std::vector<Woerter>> fassungen_erkennen(const std::vector<Fassung>& fassungen, const Erkennung& e,
                                                    Fortschritt& fortschritt) {
    const std::vector<Seitenauftrag> auftraege = seitenauftraege(fassungen);
    const int seiten = static_cast<int>(auftraege.size());
    const int threads = poolgroesse(seiten);
    setze_gleichzeitige_erkennungen(threads);
    const int erledigt_vorher = fortschritt.erledigt;

    Reihenpool<Woerter> pool(auftraege.size(), e.abbruch);
    std::atomic<int> naechste{0};
    const CancelTest anhalten = pool.anhalten();
    const Erkennung im_pool{e.ocr_lang, e.lang, anhalten, e.lager};
    auto arbeiten = [&] {
        while (!pool.halt) {
            const int i = naechste++;
            if (i >= seiten) return;
            try {
                const Seitenauftrag& a = auftraege[static_cast<std::size_t>(i)];
                Woerter w = seite_erkennen(fassungen[a.fassung], a.seite, im_pool);
                std::lock_guard<std::mutex> l(pool.sperre);
                pool.fertig[static_cast<std::size_t>(i)] = std::move(w);
            } catch (const OcrCancelled&) {
                pool.abbruch_melden();
            } catch (...) {
                log_exception("scan_compare.build_scan_annotated_pdf:pool");
                pool.fehler_melden(std::current_exception());
            }
            pool.signal.notify_all();
        }
    };
    std::vector<Woerter> alle(auftraege.size());
    if (pool.starten(threads, arbeiten)) {
        pool.der_reihe_nach([&](std::size_t i, Woerter& w) {
            alle[i] = std::move(w);
            ++fortschritt.erledigt;
            fortschritt.melden("ocr");
        });
        pool.beenden();
        if (pool.abgebrochen) throw OcrCancelled{};
        if (!pool.fehler) return nach_fassungen(fassungen, std::move(alle));
    }
    fortschritt.erledigt = erledigt_vorher;
    return nacheinander_erkennen(fassungen, e, fortschritt);
}

std::size_t wortzahl(std::u32string_view t) { return text::split(t).size(); }

// A matched page pair's lines, their keys and their pairing (which points into the lines of
// this pair and, for lines moved over a page break, of its neighbours: the records stay where
// they are once paired).
struct Seitenpaar {
    std::vector<ScanLine> alte, neue;
    std::vector<std::u32string> ka, kb;
    std::vector<Zeilenpaar> paare;
};

// The characters of a key other than blanks.
std::size_t ohne_blanks_laenge(std::u32string_view key) {
    return static_cast<std::size_t>(std::count_if(key.begin(), key.end(), [](char32_t c) { return c != U' '; }));
}

// Pages recognised with a mean confidence under 60 over at least 8 words that carry one.
bool unsicher_gelesen(const Woerter& woerter) {
    const auto [mittel, anzahl] = _mittlere_sicherheit(woerter);
    return anzahl >= 8 && mittel < 60;
}

std::u32string u32(const std::string& t) { return text::from_utf8(t); }

// The composed pages, one JPEG page at 200 dpi each, collected into one PDF.
class Ausgabe {
public:
    // A page encoded by kodiert, of that size in pixels at 200 dpi.
    void seite(std::string jpeg, cv::Size groesse) {
        const double wp = groesse.width * 72.0 / _OVERLAY_OUTPUT_DPI, hp = groesse.height * 72.0 / _OVERLAY_OUTPUT_DPI;
        blatt_.neue_seite(wp, hp);
        if (!blatt_.jpeg(0, 0, wp, hp, std::move(jpeg))) throw ScanVergleichFehler("scan compare: page image not placed");
    }
    int seiten() const { return blatt_.seiten(); }
    void schreiben(const fs::path& ziel) { pdf_write::fertigstellen(blatt_.abschliessen(), pdf_write::Fertigstellung{}, ziel); }

private:
    pdf_zeichnen::Blatt blatt_;
};

// Whether two fragments of one page are one line: their rows overlap by half the lower one's
// height and their columns by half the narrower one's width.
bool eine_zeile(const ScanLine& a, const ScanLine& b) {
    const double hoch = std::min(a.y1, b.y1) - std::max(a.y0, b.y0), breit = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
    return hoch >= 0.5 * std::min(a.y1 - a.y0, b.y1 - b.y0) && breit >= 0.5 * std::min(a.x1 - a.x0, b.x1 - b.x0);
}

// The lines of two pages read alike by their pairing (as "equal" or "noise"), as flags over the
// old lines (or over the new ones).
std::vector<bool> gleich_gelesene(const std::vector<ScanLine>& alt, const std::vector<ScanLine>& neu, bool alte_seite) {
    const std::vector<ScanLine>& seite = alte_seite ? alt : neu;
    std::vector<bool> gleich(seite.size(), false);
    for (const Zeilenpaar& p : _pair_lines(alt, neu)) {
        const ScanLine* z = alte_seite ? p.alt : p.neu;
        if ((p.kind == "equal" || p.kind == "noise") && z) gleich[static_cast<std::size_t>(z - seite.data())] = true;
    }
    return gleich;
}

// The lines of a page of one version only read alike on the page of a neighbouring pair: those
// whose line there the pair reads alike on its own two pages too (a running head or foot, which
// every page repeats) apart from the others.
struct Gleichgelesen {
    std::size_t frei = 0;      // lines the neighbouring pair leaves unpaired
    std::size_t wiederholt = 0;  // lines the neighbouring pair reads alike itself
};

// Of the nearest matched page pair before and after step k, the page (as zaehlen names it, with
// its lines read alike) that holds at least half of a page's zeilen lines, and two or more, its
// repeated lines left out of both counts; the one holding more where both do.
template <typename Zaehlen>
std::optional<int> nachbar_mit_den_zeilen(const std::vector<Seitenschritt>& schritte, std::size_t k, std::size_t zeilen,
                                          Zaehlen zaehlen) {
    std::optional<int> bestes;
    std::size_t beste_zahl = 0, beste_wiederholt = 0;
    for (const int richtung : {-1, 1}) {
        for (std::ptrdiff_t n = static_cast<std::ptrdiff_t>(k) + richtung; n >= 0 && n < static_cast<std::ptrdiff_t>(schritte.size()); n += richtung) {
            if (schritte[static_cast<std::size_t>(n)].art != "match") continue;
            const auto [seite, gleich] = zaehlen(schritte[static_cast<std::size_t>(n)]);
            if (gleich.frei > beste_zahl) {
                beste_zahl = gleich.frei;
                beste_wiederholt = gleich.wiederholt;
                bestes = seite;
            }
            break;
        }
    }
    if (bestes && beste_zahl >= 2 && 2 * beste_zahl >= zeilen - std::min(zeilen, beste_wiederholt)) return bestes;
    return std::nullopt;
}

// The lines of the pages of each version, made when first asked for.
class Seitenzeilen {
public:
    explicit Seitenzeilen(const std::vector<Woerter>& woerter) : woerter_(woerter) {}
    const std::vector<ScanLine>& operator()(int seite) {
        auto it = zeilen_.find(seite);
        if (it == zeilen_.end()) it = zeilen_.emplace(seite, _words_to_lines(woerter_[static_cast<std::size_t>(seite)])).first;
        return it->second;
    }

private:
    const std::vector<Woerter>& woerter_;
    std::map<int, std::vector<ScanLine>> zeilen_;
};

// The lines of a page of one version only (on the old side when `alt_allein`) read alike on a
// page of the matched pair s: on its old page for a new page, on its new page for an old one.
Gleichgelesen gleich_auf_nachbar(const std::vector<ScanLine>& zeilen, bool alt_allein, const Seitenschritt& s,
                                 Seitenzeilen& alte, Seitenzeilen& neue) {
    const std::vector<ScanLine>& nachbar = alt_allein ? neue(s.neu) : alte(s.alt);
    const std::vector<bool> wiederholt = gleich_gelesene(alte(s.alt), neue(s.neu), !alt_allein);
    Gleichgelesen g;
    for (const Zeilenpaar& p : alt_allein ? _pair_lines(zeilen, nachbar) : _pair_lines(nachbar, zeilen)) {
        const ScanLine* dort = alt_allein ? p.neu : p.alt;
        if ((p.kind != "equal" && p.kind != "noise") || !dort) continue;
        if (wiederholt[static_cast<std::size_t>(dort - nachbar.data())])
            ++g.wiederholt;
        else
            ++g.frei;
    }
    return g;
}

// A page found in the new version only that holds, for the most part, lines of an old page
// paired with a neighbouring new page is no inserted page but the rest of that old page: a page
// inserted in the middle of a page pushes the second half of that page onto a page of its own.
// Such a page is paired with that old page as well (the old page is then compared with both new
// pages). A page counts as such a rest when at least half of its lines (and two or more) pair
// with lines of the old page read alike that the old page's own new page does not read alike: a
// page that shares only its running head and foot with its neighbour is inserted.
void teilseiten_zuordnen(std::vector<Seitenschritt>& schritte, const std::vector<Woerter>& alte, const std::vector<Woerter>& neue) {
    Seitenzeilen alte_zeilen(alte), neue_zeilen(neue);
    for (std::size_t k = 0; k < schritte.size(); ++k) {
        if (schritte[k].art != "ins") continue;
        const std::vector<ScanLine> zeilen = _words_to_lines(neue[static_cast<std::size_t>(schritte[k].neu)]);
        if (zeilen.size() < 2) continue;
        const std::optional<int> bestes = nachbar_mit_den_zeilen(schritte, k, zeilen.size(), [&](const Seitenschritt& s) {
            return std::pair{s.alt, gleich_auf_nachbar(zeilen, false, s, alte_zeilen, neue_zeilen)};
        });
        if (bestes) schritte[k] = {"match", *bestes, schritte[k].neu};
    }
}

// A page found in the old version only whose lines, for the most part, stand on the new page of
// a neighbouring pair is no removed page but text a page break moved: a deletion makes the new
// version shorter and pulls the lines of the old page back onto the page before it (or an
// insertion before it pushes them onto the next one, which then holds both). Such a page becomes
// "aufgenommen" with that new page: it has no output page of its own, and its lines are paired
// with the lines of that new page that its own old page does not hold. A page counts as such when
// at least half of its lines (and two or more) pair with lines of the new page read alike that
// the new page's own old page does not read alike (its running head and foot do not count).
void aufgenommene_seiten(std::vector<Seitenschritt>& schritte, const std::vector<Woerter>& alte, const std::vector<Woerter>& neue) {
    Seitenzeilen alte_zeilen(alte), neue_zeilen(neue);
    for (std::size_t k = 0; k < schritte.size(); ++k) {
        if (schritte[k].art != "del") continue;
        const std::vector<ScanLine> zeilen = _words_to_lines(alte[static_cast<std::size_t>(schritte[k].alt)]);
        if (zeilen.size() < 2) continue;
        const std::optional<int> bestes = nachbar_mit_den_zeilen(schritte, k, zeilen.size(), [&](const Seitenschritt& s) {
            return std::pair{s.neu, gleich_auf_nachbar(zeilen, true, s, alte_zeilen, neue_zeilen)};
        });
        if (bestes) schritte[k] = {"aufgenommen", schritte[k].alt, *bestes};
    }
}

// The lines of an absorbed old page (its pairing holds every line as removed) paired with the
// added lines of the pairing of its new page; its lines no line there takes up are removed lines
// of that new page, put after the line of the pairing that holds the old line before them (before
// the first such line when none does).
void aufnehmen(std::vector<Zeilenpaar>& eigene, std::vector<Zeilenpaar>& ziel, const std::vector<ScanLine>& alte) {
    _ueber_seitenumbruch(eigene, ziel);
    const auto auf_der_seite = [&](const ScanLine* z) { return z && !alte.empty() && z >= alte.data() && z < alte.data() + alte.size(); };
    for (const Zeilenpaar& p : eigene) {
        if (!p.alt) continue;
        std::optional<std::size_t> nach, vor;
        for (std::size_t q = 0; q < ziel.size(); ++q) {
            if (!auf_der_seite(ziel[q].alt)) continue;
            if (ziel[q].alt < p.alt) nach = q;
            else if (!vor) vor = q;
        }
        const std::size_t stelle = nach ? *nach + 1 : vor ? *vor : ziel.size();
        ziel.insert(ziel.begin() + static_cast<std::ptrdiff_t>(stelle), p);
    }
    eigene.clear();
}

// Lines of an old page compared with two new pages (a page split by an inserted page): a line
// one pairing removes and the other pairs is not removed; a line both remove (really removed) is
// removed once, by the pairing whose paired old lines lie nearest to it.
void doppelte_seiten_abgleichen(const std::vector<Seitenschritt>& schritte, std::vector<Seitenpaar>& paare) {
    // How far a line lies from the rows of the old lines a pairing pairs.
    const auto abstand = [](const std::vector<Zeilenpaar>& paarung, const ScanLine& l) {
        double oben = std::numeric_limits<double>::infinity(), unten = -oben;
        for (const Zeilenpaar& q : paarung)
            if (q.kind != "del" && q.alt) {
                oben = std::min(oben, q.alt->y0);
                unten = std::max(unten, q.alt->y1);
            }
        const double mitte = (l.y0 + l.y1) / 2;
        return mitte < oben ? oben - mitte : mitte > unten ? mitte - unten : 0.0;
    };
    for (std::size_t k = 0; k < schritte.size(); ++k) {
        if (schritte[k].art != "match") continue;
        for (std::size_t l = 0; l < schritte.size(); ++l) {
            if (l == k || schritte[l].art != "match" || schritte[l].alt != schritte[k].alt) continue;
            std::vector<Zeilenpaar>& eigene = paare[k].paare;
            const std::vector<Zeilenpaar>& andere = paare[l].paare;
            std::vector<bool> weg(eigene.size(), false);
            for (std::size_t e = 0; e < eigene.size(); ++e) {
                const Zeilenpaar& p = eigene[e];
                if (p.kind != "del" || !p.alt) continue;
                for (const Zeilenpaar& q : andere) {
                    if (!q.alt || !eine_zeile(*p.alt, *q.alt)) continue;
                    // removed by both: kept by the nearer pairing, by the first one on a tie
                    weg[e] = q.kind != "del" || abstand(andere, *p.alt) < abstand(eigene, *p.alt) ||
                             (abstand(andere, *p.alt) == abstand(eigene, *p.alt) && l < k);
                    if (weg[e]) break;
                }
            }
            std::vector<Zeilenpaar> bleiben;
            for (std::size_t e = 0; e < eigene.size(); ++e)
                if (!weg[e]) bleiben.push_back(eigene[e]);
            eigene = std::move(bleiben);
        }
    }
}

// The page composed at 200 dpi (RGB) as the JPEG of the output page and its size.
std::pair<std::string, cv::Size> kodiert(const cv::Mat& bild) {
    std::optional<std::string> jpeg = _jpeg_seite(bild, _OVERLAY_OUTPUT_DPI);
    if (!jpeg) throw ScanVergleichFehler("scan compare: page image not encoded");
    return {std::move(*jpeg), bild.size()};
}

// What every page operation reads: both scans, their words, the store of levelled grey pages and
// what the band says.
struct Seitenlage {
    const fs::path& old_path;
    const fs::path& new_path;
    const pdf::Dokument* alt_d;
    const pdf::Dokument* neu_d;
    const std::vector<Woerter>& alte;
    const std::vector<Woerter>& neue;
    const std::vector<Seitenschritt>& schritte;
    const std::vector<Seitenpaar>& paare;  // the lines of each page pair and their pairing
    const Graubildlager& lager;
    std::string_view lang;
    const std::string& autor;
    int ausgabeseiten;
    const CancelTest& abbruch;
};

// What one page operation gives the output: its change records (numbered when they are taken in
// order), its word counts, the new page's number when it was read unsurely, and its output page
// (none when the page could not be rendered).
struct Seitenbeitrag {
    std::vector<engine::ChangeRecord> eintraege;
    long eingefuegt = 0, geloescht = 0, alt_gesamt = 0, neu_gesamt = 0;
    std::optional<int> unsicher;
    std::optional<int> alte_seite;  // the old page whose words alt_gesamt counts
    std::optional<std::pair<bool, int>> kopfueber;  // a page of one version only that looks upside down: (new version, page from 1)
    std::optional<std::string> jpeg;
    cv::Size groesse;
};

// A page operation up to its composition: the records and counts, the page (RGB, or grey when it
// has no colour) and the items of its markers. Its record count is known once this is done; the
// page needs the number of its first marker.
struct Seitenvorlage {
    Seitenbeitrag beitrag;
    std::optional<cv::Mat> farbe;
    std::vector<ScanItem> items;
    int seite = 0;  // the page number shown, from 1
};

engine::ChangeRecord eintrag(const std::string& art, std::u32string alt, std::u32string neu, int absatz, int seite,
                             std::string_view lang) {
    engine::ChangeRecord r;
    r.kind = art;
    r.old_text = std::move(alt);
    r.new_text = std::move(neu);
    r.paragraph_index = absatz;
    r.context = u32(tr("scan_page", lang, {{"n", seite}}));
    return r;
}

// A page operation up to its composition. A "match" reads both levelled grey pages (from the store,
// else rendered again) and the new page in colour, pairs the lines and collects the items, their
// boxes put back onto the page as scanned; an "ins" or "del" takes the page of its version in
// colour. A page that cannot be rendered gives nothing.
Seitenvorlage vorbereiten(std::size_t k, const Seitenlage& l, const CancelTest& abbruch) {
    const Seitenschritt& s = l.schritte[k];
    _check_cancel(abbruch);
    Seitenvorlage v;
    Seitenbeitrag& b = v.beitrag;
    if (s.art == "match") {
        const Woerter &wa = l.alte[static_cast<std::size_t>(s.alt)], &wb = l.neue[static_cast<std::size_t>(s.neu)];
        std::optional<cv::Mat> farbe;
        std::optional<GeradeSeite> neu_gerade;
        if (auto gespeichert = l.lager.ohne_farbe(s.neu)) {
            farbe = std::move(gespeichert->first);
            neu_gerade = std::move(gespeichert->second);
        } else {
            auto [neu_grau, gerendert] = _page_gray(l.new_path, s.neu, l.neu_d, true, abbruch);
            if (!neu_grau || !gerendert) return v;
            farbe = std::move(gerendert);
            neu_gerade = l.lager.holen('n', s.neu);
            if (!neu_gerade) neu_gerade = _gerade_seite(*neu_grau);
        }
        // An old page levelled: from the store, else rendered again.
        const auto alt_eben = [&](int alt) {
            if (std::optional<GeradeSeite> g = l.lager.holen('o', alt)) return g->grau;
            auto [g_alt, f_alt] = _page_gray(l.old_path, alt, l.alt_d, false, abbruch);
            return g_alt ? _gerade_seite(*g_alt).grau : cv::Mat();
        };
        const cv::Mat alt_grau = alt_eben(s.alt);
        _check_cancel(abbruch);
        b.alt_gesamt = static_cast<long>(wa.size());
        b.alte_seite = s.alt;
        b.neu_gesamt = static_cast<long>(wb.size());
        if (unsicher_gelesen(wb)) b.unsicher = s.neu + 1;
        const Seitenpaar& p = l.paare[k];
        // Old lines paired over a page break lie on the old page of a neighbouring pair.
        std::map<int, cv::Mat> nachbarn;
        const Altseiten altseiten = [&](const ScanLine& z) -> const cv::Mat* {
            const auto auf = [&](const Seitenpaar& q) { return !q.alte.empty() && &z >= q.alte.data() && &z < q.alte.data() + q.alte.size(); };
            if (auf(p)) return nullptr;
            for (std::size_t q = 0; q < l.schritte.size(); ++q) {
                if ((l.schritte[q].art != "match" && l.schritte[q].art != "aufgenommen") || !auf(l.paare[q])) continue;
                const int alt = l.schritte[q].alt;
                auto it = nachbarn.find(alt);
                if (it == nachbarn.end()) it = nachbarn.emplace(alt, alt_eben(alt)).first;
                return it->second.empty() ? nullptr : &it->second;
            }
            return nullptr;
        };
        const cv::Mat& neu_eben = neu_gerade->grau;
        std::vector<ScanItem> items = _collect_items(p.paare, alt_grau, neu_eben, l.lang, p.ka, p.kb, altseiten);
        for (ScanItem& it : _restflaechen_befunde(alt_grau, neu_eben, p.alte, p.neue, l.lang, s.neu + 1)) items.push_back(std::move(it));
        std::stable_sort(items.begin(), items.end(), [](const ScanItem& x, const ScanItem& y) { return x.y_ref < y.y_ref; });
        for (const ScanItem& it : items) {
            const bool grafisch = it.kind == "graphic" || it.kind == "graphic_aussen";
            b.eintraege.push_back(eintrag(grafisch ? "repl" : it.kind, it.old_text, it.new_text, s.neu, s.neu + 1, l.lang));
            if (it.kind != "del") b.eingefuegt += static_cast<long>(wortzahl(it.new_text));
            if (it.kind != "ins") b.geloescht += static_cast<long>(wortzahl(it.old_text));
        }
        _check_cancel(abbruch);
        // The markers go onto the new page as it was scanned.
        for (ScanItem& it : items) {
            if (it.box) {
                it.box = _wie_gescannt(*it.box, neu_gerade->drehung, farbe->cols, farbe->rows);
            } else {
                const double x = 135;  // the middle of a removed line's bar
                it.y_ref = _wie_gescannt({x, it.y_ref, x, it.y_ref}, neu_gerade->drehung, farbe->cols, farbe->rows)[1];
            }
        }
        v.items = std::move(items);
        v.farbe = std::move(farbe);
        v.seite = s.neu + 1;
        return v;
    }
    if (s.art == "aufgenommen") {
        // Its lines are compared on its new page; its words count among the old version's.
        b.alt_gesamt = static_cast<long>(l.alte[static_cast<std::size_t>(s.alt)].size());
        b.alte_seite = s.alt;
        return v;
    }
    const bool eingefuegt = s.art == "ins";
    const int seite = eingefuegt ? s.neu : s.alt;
    std::optional<cv::Mat> farbe;
    if (auto gespeichert = eingefuegt ? l.lager.ohne_farbe(seite) : std::nullopt) {
        farbe = std::move(gespeichert->first);
    } else {
        auto [grau, gerendert] = _page_gray(eingefuegt ? l.new_path : l.old_path, seite, eingefuegt ? l.neu_d : l.alt_d, true, abbruch);
        if (!grau || !gerendert) return v;
        farbe = std::move(gerendert);
    }
    const Woerter& woerter = eingefuegt ? l.neue[static_cast<std::size_t>(seite)] : l.alte[static_cast<std::size_t>(seite)];
    long einzelwoerter = 0;
    for (const OcrWord& w : woerter) einzelwoerter += static_cast<long>(wortzahl(w.text));
    const std::u32string wortlaut = u32(tr(eingefuegt ? "scan_page_inserted" : "scan_page_removed", l.lang));
    // The entry names the page; its words, as the changed words, say what text came or went.
    std::vector<std::u32string> texte;
    for (const OcrWord& w : woerter) texte.push_back(w.text);
    std::u32string seitenwoerter = text::join(texte, U" ");
    if (eingefuegt) {
        b.neu_gesamt = static_cast<long>(woerter.size());
        b.eingefuegt = einzelwoerter;
        b.eintraege.push_back(eintrag("ins", {}, wortlaut, seite, seite + 1, l.lang));
        b.eintraege.back().kern_neu = std::move(seitenwoerter);
    } else {
        b.alt_gesamt = static_cast<long>(woerter.size());
        b.geloescht = einzelwoerter;
        b.eintraege.push_back(eintrag("del", wortlaut, {}, seite, seite + 1, l.lang));
        b.eintraege.back().kern_alt = std::move(seitenwoerter);
    }
    // A page turned upside down on the scanner is read as no text at all and so stands alone: the
    // reader is told what it looks like.
    if (_kopfueber(*farbe, abbruch)) b.kopfueber = std::pair(eingefuegt, seite + 1);
    v.farbe = std::move(farbe);
    v.seite = seite + 1;
    return v;
}

// The page of a prepared operation composed with its markers numbered from `erste`, encoded.
Seitenbeitrag setzen(Seitenvorlage v, const Seitenschritt& s, int erste, const Seitenlage& l, const CancelTest& abbruch) {
    if (!v.farbe) return std::move(v.beitrag);
    _check_cancel(abbruch);
    const cv::Mat seite = s.art == "match"
                              ? _compose_page(*v.farbe, v.items, erste, l.lang, l.autor, l.ausgabeseiten, v.seite, _OVERLAY_OUTPUT_DPI)
                              : _compose_whole_page(*v.farbe, s.art, erste, l.lang, l.autor, l.ausgabeseiten, v.seite, _OVERLAY_OUTPUT_DPI);
    v.farbe.reset();
    std::tie(v.beitrag.jpeg, v.beitrag.groesse) = kodiert(seite);
    return std::move(v.beitrag);
}

// Every page operation prepared and composed, on a pool of min(8, processors this process may use,
// operations) threads that take the operations in order; an operation composes its page once the
// operations before it have counted their records (the numbers of its markers follow theirs), so
// that no thread waits longer than the preparation of an earlier page. The calling thread hands
// the results to `nehmen` in order and asks the cancel test while it waits. Without threads, one
// after the other on the calling thread. The first failure of an operation ends the others and
// passes on; cancellation raises OcrCancelled.
void seiten_setzen(const std::vector<Seitenschritt>& schritte, const Seitenlage& l,
                   const std::function<void(Seitenbeitrag&)>& nehmen) {
    const int k = static_cast<int>(schritte.size());
    std::vector<std::optional<std::size_t>> anzahl(static_cast<std::size_t>(k));
    Reihenpool<Seitenbeitrag> pool(static_cast<std::size_t>(k), l.abbruch);
    std::atomic<int> naechste{0};
    const CancelTest anhalten = pool.anhalten();
    auto arbeiten = [&] {
        while (!pool.halt) {
            const int i = naechste++;
            if (i >= k) return;
            const std::size_t u = static_cast<std::size_t>(i);
            try {
                Seitenvorlage v = vorbereiten(u, l, anhalten);
                int erste = 1;
                {
                    std::unique_lock<std::mutex> warten(pool.sperre);
                    anzahl[u] = v.beitrag.eintraege.size();
                    pool.signal.notify_all();
                    for (;;) {
                        if (pool.halt) return;
                        bool alle = true;
                        erste = 1;
                        for (std::size_t j = 0; j < u && alle; ++j) {
                            if (anzahl[j])
                                erste += static_cast<int>(*anzahl[j]);
                            else
                                alle = false;
                        }
                        if (alle) break;
                        pool.signal.wait_for(warten, ABBRUCH_TAKT);
                    }
                }
                Seitenbeitrag b = setzen(std::move(v), schritte[u], erste, l, anhalten);
                std::lock_guard<std::mutex> g(pool.sperre);
                pool.fertig[u] = std::move(b);
            } catch (const OcrCancelled&) {
                pool.abbruch_melden();
            } catch (...) {
                pool.fehler_melden(std::current_exception());
            }
            pool.signal.notify_all();
        }
    };
    if (!pool.starten(poolgroesse(k), arbeiten)) {
        int erste = 1;
        for (int i = 0; i < k; ++i) {
            Seitenvorlage v = vorbereiten(static_cast<std::size_t>(i), l, l.abbruch);
            const int anzahl_hier = static_cast<int>(v.beitrag.eintraege.size());
            Seitenbeitrag b = setzen(std::move(v), schritte[static_cast<std::size_t>(i)], erste, l, l.abbruch);
            erste += anzahl_hier;
            nehmen(b);
        }
        return;
    }
    pool.der_reihe_nach([&](std::size_t, Seitenbeitrag& b) { nehmen(b); });
    pool.beenden();
    if (pool.fehler) std::rethrow_exception(pool.fehler);
    if (pool.abgebrochen) throw OcrCancelled{};
}
}  // namespace

std::u32string _page_signature(const Woerter& words) {
    std::vector<std::u32string> texte;
    for (const OcrWord& w : words) texte.push_back(w.text);
    const std::u32string gefaltet = text::casefold(text::join(texte, U" "));
    std::u32string aus;
    bool luecke = false;
    for (char32_t c : gefaltet) {
        const bool behalten = (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= 0xDF && c <= 0xFF);
        if (behalten) {
            if (luecke && !aus.empty()) aus += U' ';
            aus += c;
            luecke = false;
        } else {
            luecke = true;
        }
    }
    return aus;
}

double _page_similarity(std::u32string_view a, std::u32string_view b) {
    const std::vector<std::u32string> wa = text::split(a), wb = text::split(b);
    if (wa.empty() && wb.empty()) return 1.0;
    if (wa.empty() || wb.empty()) return 0.0;
    return engine::BlockMatcher<std::u32string>(wa, wb, false).ratio();
}

std::vector<Seitenschritt> _align_pages(const std::vector<std::u32string>& alt, const std::vector<std::u32string>& neu) {
    const int m = static_cast<int>(alt.size()), n = static_cast<int>(neu.size());
    const int band = std::abs(m - n) + _PAGE_BAND_SLACK;
    const std::size_t breite = static_cast<std::size_t>(n) + 1;
    enum Schritt : unsigned char { diagonal, weg, dazu };
    std::vector<double> wert((static_cast<std::size_t>(m) + 1) * breite, 0.0);
    std::vector<unsigned char> wahl((static_cast<std::size_t>(m) + 1) * breite, weg);
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j) {
            const std::size_t k = static_cast<std::size_t>(i) * breite + static_cast<std::size_t>(j);
            double bester = -1;
            unsigned char w = weg;
            if (std::abs(i - j) <= band) {
                const double s = _page_similarity(alt[static_cast<std::size_t>(i - 1)], neu[static_cast<std::size_t>(j - 1)]);
                if (s >= _PAGE_MATCH_MIN) {
                    bester = wert[k - breite - 1] + s;
                    w = diagonal;
                }
            }
            if (wert[k - breite] > bester) {
                bester = wert[k - breite];
                w = weg;
            }
            if (wert[k - 1] > bester) {
                bester = wert[k - 1];
                w = dazu;
            }
            wert[k] = bester;
            wahl[k] = w;
        }
    std::vector<Seitenschritt> schritte;
    int i = m, j = n;
    while (i > 0 || j > 0) {
        const unsigned char w = i > 0 && j > 0 ? wahl[static_cast<std::size_t>(i) * breite + static_cast<std::size_t>(j)]
                                               : static_cast<unsigned char>(j == 0 ? weg : dazu);
        if (w == diagonal) {
            schritte.push_back({"match", i - 1, j - 1});
            --i;
            --j;
        } else if (w == weg) {
            schritte.push_back({"del", i - 1, -1});
            --i;
        } else {
            schritte.push_back({"ins", -1, j - 1});
            --j;
        }
    }
    std::reverse(schritte.begin(), schritte.end());
    return schritte;
}

std::pair<fs::path, engine::CompareResult> build_scan_annotated_pdf(const fs::path& old_path, const fs::path& new_path,
                                                                  const fs::path& output_path, std::string_view author,
                                                                  std::string_view lang, std::string_view ocr_lang,
                                                                  const ProgressCallback& progress,
                                                                  const CancelTest& should_cancel) {
    const std::string autor = author.empty() ? std::string("Semvora") : std::string(author);
    std::optional<pdf::Dokument> alt_doc, neu_doc;
    for (auto [pfad, doc] : {std::pair(&old_path, &alt_doc), std::pair(&new_path, &neu_doc)}) {
        try {
            doc->emplace(pdf::Dokument::oeffnen(*pfad));
        } catch (const std::exception&) {
            erwartetes_fehlschlagen("scan_compare.build_scan_annotated_pdf:oeffnen");
        }
    }
    const pdf::Dokument* alt_d = alt_doc ? &*alt_doc : nullptr;
    const pdf::Dokument* neu_d = neu_doc ? &*neu_doc : nullptr;
    const int m = _page_count(old_path, alt_d), n = _page_count(new_path, neu_d);
    if (m <= 0 || n <= 0) throw ScanVergleichFehler("scan compare: no renderable pages");
    Fortschritt fortschritt{progress, 0, std::max(1, m + n)};

    Graubildlager lager;
    const Erkennung erkennung{ocr_lang, lang, should_cancel, lager};
    std::vector<std::vector<Woerter>> gelesen =
        fassungen_erkennen({{old_path, alt_d, 'o', m}, {new_path, neu_d, 'n', n}}, erkennung, fortschritt);
    const std::vector<Woerter> alte = std::move(gelesen[0]);
    const std::vector<Woerter> neue = std::move(gelesen[1]);

    _check_cancel(should_cancel);
    // A page without a word read surely is blank (the back of a sheet, whose grain Tesseract
    // reads as a word or two of nothing): two blank pages pair, and a blank page holds no line.
    const auto ohne_woerter = [](const std::vector<Woerter>& seiten) {
        std::vector<Woerter> aus;
        for (const Woerter& w : seiten)
            aus.push_back(std::any_of(w.begin(), w.end(), [](const OcrWord& o) { return !o.conf || *o.conf >= _LOW_CONF; }) ? w : Woerter{});
        return aus;
    };
    const std::vector<Woerter> alte_text = ohne_woerter(alte), neue_text = ohne_woerter(neue);
    std::vector<std::u32string> alte_sig, neue_sig;
    for (const Woerter& w : alte_text) alte_sig.push_back(_page_signature(w));
    for (const Woerter& w : neue_text) neue_sig.push_back(_page_signature(w));
    std::vector<Seitenschritt> schritte = _align_pages(alte_sig, neue_sig);
    if (std::none_of(schritte.begin(), schritte.end(), [](const Seitenschritt& s) { return s.art == "match"; }))
        throw ScanVergleichFehler("scan compare: keine inhaltliche Seitenzuordnung");
    teilseiten_zuordnen(schritte, alte_text, neue_text);
    aufgenommene_seiten(schritte, alte_text, neue_text);
    const int ausgabeseiten =
        static_cast<int>(std::count_if(schritte.begin(), schritte.end(), [](const Seitenschritt& s) { return s.art != "aufgenommen"; }));
    fortschritt.melden("compose");

    // The lines of every page pair and their pairing; then the lines a page break moved between
    // neighbouring pairs are paired first, so that a line pushed onto the next page is neither
    // removed from one page nor added to the other.
    std::vector<Seitenpaar> paare(schritte.size());
    std::optional<std::size_t> voriges;
    for (std::size_t k = 0; k < schritte.size(); ++k) {
        const Seitenschritt& s = schritte[k];
        if (s.art != "match") continue;
        Seitenpaar& p = paare[k];
        p.alte = _words_to_lines(alte_text[static_cast<std::size_t>(s.alt)]);
        p.neue = _words_to_lines(neue_text[static_cast<std::size_t>(s.neu)]);
        _fragmente_angleichen(p.alte, p.neue);
        for (const ScanLine& l : p.alte) p.ka.push_back(_line_key(l));
        for (const ScanLine& l : p.neue) p.kb.push_back(_line_key(l));
        p.paare = _pair_lines(p.alte, p.neue);
    }
    doppelte_seiten_abgleichen(schritte, paare);
    for (std::size_t k = 0; k < schritte.size(); ++k) {
        if (schritte[k].art != "aufgenommen") continue;
        Seitenpaar& p = paare[k];
        p.alte = _words_to_lines(alte_text[static_cast<std::size_t>(schritte[k].alt)]);
        for (const ScanLine& z : p.alte) p.paare.push_back({"del", &z, nullptr});
        for (std::size_t q = 0; q < schritte.size(); ++q)
            if (schritte[q].art == "match" && schritte[q].neu == schritte[k].neu) {
                aufnehmen(p.paare, paare[q].paare, p.alte);
                break;
            }
    }
    // A pair of blank pages (the scanned back of a sheet) holds no text a page break could move:
    // the lines on either side of it are neighbours.
    const auto ohne_text = [](const Seitenpaar& p) {
        const auto leer = [](const std::vector<std::u32string>& keys) {
            return std::all_of(keys.begin(), keys.end(), [](const std::u32string& k) { return ohne_blanks_laenge(k) < 3; });
        };
        return leer(p.ka) && leer(p.kb);
    };
    for (std::size_t k = 0; k < schritte.size(); ++k) {
        if (schritte[k].art != "match" || ohne_text(paare[k])) continue;
        if (voriges) _ueber_seitenumbruch(paare[*voriges].paare, paare[k].paare);
        voriges = k;
    }

    const Seitenlage lage{old_path, new_path, alt_d, neu_d, alte, neue, schritte, paare, lager, lang, autor, ausgabeseiten, should_cancel};
    engine::CompareResult ergebnis;
    std::set<int> alte_gezaehlt;  // an old page split over two new pages is counted once
    std::vector<int> unsichere_seiten;
    std::vector<std::pair<bool, int>> kopfueber;  // (new version, page)
    Ausgabe ausgabe;
    // The page operations are set on a pool; their pages and records come back in order.
    seiten_setzen(schritte, lage, [&](Seitenbeitrag& b) {
        for (engine::ChangeRecord& r : b.eintraege) {
            r.number = static_cast<int>(ergebnis.changes.size()) + 1;
            ergebnis.changes.push_back(std::move(r));
        }
        ergebnis.words_inserted += b.eingefuegt;
        ergebnis.words_deleted += b.geloescht;
        if (!b.alte_seite || alte_gezaehlt.insert(*b.alte_seite).second) ergebnis.words_total_old += b.alt_gesamt;
        ergebnis.words_total_new += b.neu_gesamt;
        if (b.unsicher) unsichere_seiten.push_back(*b.unsicher);
        if (b.kopfueber) kopfueber.push_back(*b.kopfueber);
        if (b.jpeg) ausgabe.seite(std::move(*b.jpeg), b.groesse);
    });
    if (ausgabe.seiten() == 0) throw ScanVergleichFehler("scan compare: no pages rendered");
    if (m != n) ergebnis.warnings.push_back(tr("warn_scan_pages", lang, {{"old", m}, {"new", n}}));
    if (!unsichere_seiten.empty()) {
        std::string liste;
        for (int seite : unsichere_seiten) liste += (liste.empty() ? "" : ", ") + std::to_string(seite);
        ergebnis.warnings.push_back(tr("warn_scan_low_conf", lang, {{"pages", liste}}));
    }
    for (const auto& [neu, seite] : kopfueber)
        ergebnis.warnings.push_back(tr(neu ? "warn_scan_upside_down_new" : "warn_scan_upside_down_old", lang, {{"page", seite}}));
    ausgabe.schreiben(output_path);
    return {output_path, std::move(ergebnis)};
}

}  // namespace quarvel::ocr
