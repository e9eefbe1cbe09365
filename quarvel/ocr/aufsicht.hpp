// The watch a run keeps over its text recognition: how many pages of each PDF are read, reported
// every few seconds while recognition goes on, and the end of recognition when the run's time
// budget is spent or the user stops the run.
//
// A run binds its watch to its own thread for as long as it runs (Aufsichtsbindung); the page
// reading the document reader, the annotated PDF and the PDF reconstruction start from that thread
// (ocr::beim_leser_anmelden) then passes the watch's cancel test and page count to the pages it
// reads, also on the threads of its pool; the reports come from a thread of the watch's own, so
// that they keep their beat while a page takes long. Runs side by side each have their own watch. Nothing is
// thrown away when the watch ends recognition: every page read before stays in the result cache,
// so that a new run of the same file reads only the pages still missing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace quarvel::ocr {

// The pages of one PDF: read so far, and all that are to be read in this run.
struct Seitenstand {
    std::filesystem::path datei;
    int gelesen = 0;
    int gesamt = 0;
};

// What the run asks of its watch.
struct Aufsichtsauftrag {
    // The time recognition may take in this run, counted from its first page (or first cancel
    // test); none: no limit.
    std::optional<std::chrono::duration<double>> frist;
    // The user's stop (asked from the threads of recognition; may be empty).
    std::function<bool()> abbrechen;
    // The pages read so far of each PDF being read, once per takt while a reading goes on (called
    // from a thread of the watch's own; may be empty).
    std::function<void(const Seitenstand&, std::chrono::duration<double> seit_beginn)> melden;
    std::chrono::duration<double> takt = std::chrono::seconds(5);
};

// Why a watched recognition ended early.
enum class Erkennungsende { frist, abgebrochen };

class Erkennungsaufsicht {
public:
    using Uhr = std::chrono::steady_clock;

    explicit Erkennungsaufsicht(Aufsichtsauftrag auftrag);
    // Waits for a report under way; none comes after.
    ~Erkennungsaufsicht();
    Erkennungsaufsicht(const Erkennungsaufsicht&) = delete;
    Erkennungsaufsicht& operator=(const Erkennungsaufsicht&) = delete;

    // The cancel test handed to recognition: true once the budget is spent or the user stopped
    // (and from then on).
    bool soll_enden();
    // A reading of these pages (indexes) of a PDF begins; a page announced again counts once.
    // Reports come while at least one reading has begun and not ended.
    void beginnen(const std::filesystem::path& datei, const std::vector<int>& seiten);
    // A page of that PDF is read (or was found in the result cache).
    void gelesen(const std::filesystem::path& datei, int seite);
    // A reading begun ends, however it ends.
    void beenden();

    // Why recognition was ended, when it was.
    std::optional<Erkennungsende> ende() const;
    // The pages read and announced over all files of the run.
    Seitenstand summe() const;

private:
    Aufsichtsauftrag auftrag_;
    struct Datei {
        std::set<int> angekuendigt;
        std::set<int> gelesen;
    };
    mutable std::mutex sperre_;
    std::condition_variable wecker_;
    std::map<std::filesystem::path, Datei> dateien_;
    std::optional<Uhr::time_point> beginn_;
    Uhr::time_point letzte_meldung_{};
    std::optional<Erkennungsende> ende_;
    int laufend_ = 0;       // readings begun and not ended
    bool schluss_ = false;  // the watch goes
    std::thread melder_;

    void anfangen();  // under the lock: the clock starts with the first page or test
    void melden();    // the reporting thread
};

// Binds a watch to the calling thread until the binding goes (the binding it replaced comes back).
class Aufsichtsbindung {
public:
    explicit Aufsichtsbindung(Erkennungsaufsicht& aufsicht);
    ~Aufsichtsbindung();
    Aufsichtsbindung(const Aufsichtsbindung&) = delete;
    Aufsichtsbindung& operator=(const Aufsichtsbindung&) = delete;

private:
    Erkennungsaufsicht* vorher_;
};

// The watch bound to the calling thread, or none.
Erkennungsaufsicht* gebundene_aufsicht();

}  // namespace quarvel::ocr
