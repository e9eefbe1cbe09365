// Start-up of the one executable (see start.hpp for the dispatch). Before any role runs,
// programm() fills the narrow interfaces through which lower subsystems reach higher ones: the
// platform layer's services, the workbook reader and the Word conversion of reading, and the
// text recognition and graphics test with which PDF reading hands image-only pages to the
// recognition layer (quarvel/reading/texterkennung.hpp).
#include "quarvel/app/start.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <new>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "quarvel/app/cli.hpp"
#include "quarvel/app/fensterlauf.hpp"
#include "quarvel/app/lauf.hpp"
#include "quarvel/app/maschinen_cli.hpp"
#include "quarvel/app/word_validitaet_rolle.hpp"
#include "quarvel/desktop/dienste.hpp"
#include "quarvel/desktop/shellstart.hpp"
#include "quarvel/faithful/anmeldung.hpp"
#include "quarvel/ocr/visual_diff.hpp"
#include "quarvel/frame/anbindung.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/util.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/gui/fensterstart.hpp"
#include "quarvel/ocr/leseranbindung.hpp"
#include "quarvel/ocr/ocr_vision.hpp"
#include "quarvel/plattform/plattform.hpp"
#include "quarvel/printing/balken_erhebung.hpp"
#include "quarvel/printing/word_worker.hpp"
#include "quarvel/reports/pdf_analyse.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace fs = std::filesystem;

namespace quarvel {

namespace {

// The Explorer entry's answer in the dispatch's terms.
ExplorerAntwort explorer_auswerten(const Worte& worte) {
    const shellstart::Ergebnis e = shellstart::auswerten(worte);
    ExplorerAntwort antwort;
    switch (e.art) {
    case shellstart::Ergebnis::Art::keine:
        break;
    case shellstart::Ergebnis::Art::beendet:
        antwort.art = ExplorerAntwort::Art::beendet;
        antwort.status = e.status;
        break;
    case shellstart::Ergebnis::Art::fenster:
        antwort.art = ExplorerAntwort::Art::fenster;
        antwort.original = e.alt;
        antwort.revidiert = e.neu;
        antwort.sofort = e.sofort;
        break;
    }
    return antwort;
}

int fenster(const std::optional<Vorbelegung>& vorbelegung, bool sofort) {
    if (!vorbelegung) return gui::run(std::nullopt, sofort);
    return gui::run(std::pair{vorbelegung->original, vorbelegung->revidiert}, sofort);
}

// The temp root the start sweep ran on; the exit sweep cleans the same one. Never destroyed.
std::filesystem::path* g_sweep_wurzel = nullptr;

void sweep_beim_ende() {
    try {
        if (!g_sweep_wurzel || g_sweep_wurzel->empty()) return;
        temp_ordner_festlegen(*g_sweep_wurzel);
        bereinige_beim_ende();
        eigene_wurzeln_entfernen();
    } catch (...) {
    }
}

// A stream open for writing: a descriptor left open only for reading (a shell keeps its script
// there when it was started with the stream closed) counts as missing.
bool schreibbar(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
}

// Both standard streams exist (a console build, or a windowed build started from a console).
bool hat_standardstroeme() { return schreibbar(STDOUT_FILENO) && schreibbar(STDERR_FILENO); }

// A descriptor of at least 3, so that it can never take the place of a missing standard stream.
int hoher_deskriptor(int fd) {
    if (fd < 0) return -1;
    const int hoch = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    return hoch;
}

std::string lies_alles(int fd) {
    std::string text;
    if (::lseek(fd, 0, SEEK_SET) != 0) return text;
    char puffer[8192];
    for (ssize_t n; (n = ::read(fd, puffer, sizeof puffer)) > 0;) text.append(puffer, static_cast<std::size_t>(n));
    return text;
}

// The help of a mode switch when the words after it ask for help: its call and what it does.
std::optional<std::string> modushilfe(const Worte& worte) {
    if (worte.size() < 2) return std::nullopt;
    if (std::none_of(worte.begin() + 1, worte.end(), [](const std::string& w) { return w == "-h" || w == "--help"; }))
        return std::nullopt;
    const std::string& schalter = worte[0];
    if (schalter == "--merken")
        return "Aufruf: semvora --merken DATEI\n\nMerkt DATEI acht Stunden lang als Ausgangsfassung. Wird danach "
               "semvora --vergleichen mit der zweiten Fassung aufgerufen, vergleicht das Fenster beide.\n";
    if (schalter == "--vergleichen")
        return "Aufruf: semvora --vergleichen DATEI [DATEI ...]\n\nVergleicht im Fenster die gemerkte "
               "Ausgangsfassung mit DATEI; zwei Dateien werden miteinander verglichen, die aeltere als "
               "Ausgangsfassung.\n";
    if (schalter == "--bildvergleich")
        return "Aufruf: semvora --bildvergleich ALT.pdf NEU.pdf BERICHT.pdf [dpi]\n\nVergleicht die Seiten "
               "zweier PDF als Bilder (Aufloesung dpi, Voreinstellung 150) und schreibt den Bericht mit den "
               "markierten Unterschieden nach BERICHT.pdf.\n";
    return std::nullopt;
}

}  // namespace

Rollen rollen_dieses_builds() {
    Rollen r;
    r.word_worker = [](const Worte& worte) { return printing::word_worker_main(worte); };
    r.balken_erhebung = [](const Worte& worte) { return printing::erhebung_kind(worte); };
    r.auswerten = explorer_auswerten;
    r.fenster = fenster;
    r.kommandozeile = [](const Worte& worte) { return kommandozeile::_cli(worte); };
    return r;
}

int starte(const Worte& worte, const Rollen& rollen) {
    if (!worte.empty() && worte[0] == "--word-worker") return rollen.word_worker(Worte(worte.begin() + 1, worte.end()));
    if (!worte.empty() && worte[0] == "--balken-erhebung")
        return rollen.balken_erhebung(Worte(worte.begin() + 1, worte.end()));
    if (!worte.empty() && worte[0] == "--word-validitaet") return word_validitaet_main(worte, std::cout, std::cerr);
    if (const std::optional<std::string> hilfe = modushilfe(worte)) {
        std::cout << *hilfe << std::flush;
        return 0;
    }
    if (!worte.empty() && worte[0] == "--bildvergleich")
        return ocr::visual_diff_main(Worte(worte.begin() + 1, worte.end()), std::cout, std::cerr);

    ExplorerAntwort antwort;
    try {
        antwort = rollen.auswerten(worte);
    } catch (...) {
        antwort = ExplorerAntwort{};
    }
    if (antwort.art == ExplorerAntwort::Art::beendet) return antwort.status;
    if (antwort.art == ExplorerAntwort::Art::fenster)
        return rollen.fenster(Vorbelegung{antwort.original, antwort.revidiert}, antwort.sofort);

    if (worte.empty()) return rollen.fenster(std::nullopt, false);

    temp_pflege_einrichten();
    return cli(worte, rollen.kommandozeile);
}

void temp_pflege_einrichten() noexcept {
    try {
        bereinige_beim_start();
    } catch (...) {
    }
    try {
        static std::once_flag registriert;
        std::call_once(registriert, [] {
            g_sweep_wurzel = new fs::path(temp_ordner());
            std::atexit(sweep_beim_ende);
        });
    } catch (...) {
    }
}

int cli(const Worte& worte, const std::function<int(const Worte&)>& kommandozeile) {
    if (hat_standardstroeme()) return kommandozeile(worte);

    const int roh = ::memfd_create("semvora_kommandozeile", MFD_CLOEXEC);
    const int puffer = hoher_deskriptor(roh);
    if (roh >= 0) ::close(roh);
    if (puffer < 0) return kommandozeile(worte);
    const int altes_out = hoher_deskriptor(STDOUT_FILENO);
    const int altes_err = hoher_deskriptor(STDERR_FILENO);
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(puffer, STDOUT_FILENO);
    ::dup2(puffer, STDERR_FILENO);
    // Unbuffered, so that both streams keep the order in which things were printed.
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    const auto zuruecksetzen = [&] {
        std::cout.flush();
        std::fflush(stdout);
        std::fflush(stderr);
        for (const auto& [alt, ziel] : {std::pair{altes_out, STDOUT_FILENO}, std::pair{altes_err, STDERR_FILENO}}) {
            if (alt >= 0) {
                ::dup2(alt, ziel);
                ::close(alt);
            } else {
                ::close(ziel);
            }
        }
        std::setvbuf(stdout, nullptr, ::isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
        const std::string text = lies_alles(puffer);
        ::close(puffer);
        _protokoll_schreiben(text, worte);
    };
    int status = 0;
    try {
        status = kommandozeile(worte);
    } catch (...) {
        zuruecksetzen();
        throw;
    }
    zuruecksetzen();
    return status;
}

fs::path protokoll_datei(const Worte& worte) {
    std::error_code ec;
    fs::path ordner;
    for (std::size_t i = 0; i + 1 < worte.size(); ++i)
        if (worte[i] == "-o" || worte[i] == "--output") ordner = worte[i + 1];
    if (ordner.empty()) {
        for (auto it = worte.rbegin(); it != worte.rend(); ++it) {
            if (!it->empty() && fs::is_regular_file(*it, ec)) {
                ordner = fs::absolute(*it, ec).parent_path();
                break;
            }
        }
    }
    if (!ordner.empty() && fs::is_directory(ordner, ec)) return ordner / "Semvora_Kommandozeile.log";
    const fs::path wurzel = temp_ordner();
    return wurzel.empty() ? fs::path() : wurzel / "semvora_kommandozeile.log";
}

void _protokoll_schreiben(const std::string& text, const Worte& worte) {
    try {
        if (text.empty()) return;
        const fs::path datei = protokoll_datei(worte);
        if (datei.empty()) return;
        // Never through a link planted under the fixed name, and only into a file of our own.
        const int fd = ::open(datei.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
            std::string zeilen = text;
            if (zeilen.back() != '\n') zeilen += '\n';
            for (std::size_t geschrieben = 0; geschrieben < zeilen.size();) {
                const ssize_t n = ::write(fd, zeilen.data() + geschrieben, zeilen.size() - geschrieben);
                if (n <= 0) break;
                geschrieben += static_cast<std::size_t>(n);
            }
        }
        ::close(fd);
    } catch (...) {
    }
}

void signale_einrichten() noexcept {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigemptyset(&standard.sa_mask);
    ::sigaction(SIGCHLD, &standard, nullptr);
    struct sigaction ignorieren {};
    ignorieren.sa_handler = SIG_IGN;
    ::sigemptyset(&ignorieren.sa_mask);
    ::sigaction(SIGPIPE, &ignorieren, nullptr);
}

void dienste_anbinden() {
    plattform_anbinden();
    Anbindungen dienste = anbindungen();
    dienste.vision_verfuegbar = [] { return ocr::vision::verfuegbar(); };
    anbindungen_setzen(std::move(dienste));
    desktop::beim_system_anmelden();
    spreadsheet::beim_leser_anmelden();
    printing::umwandlung_anmelden();
    ocr::beim_leser_anmelden();
    reports::beim_leser_anmelden();
    faithful::beim_router_anmelden();
    faithful::beim_leser_anmelden();
    gui::fensterweg_setzen(lauf::fensterlauf);
    gui::historienweg_setzen([](const gui::Historienauftrag& h) {
        return lauf::historie_schreiben({.geschichte = h.geschichte,
                                         .angaben = h.angaben,
                                         .ordner = h.ordner,
                                         .basis = h.basis,
                                         .author = h.author,
                                         .lang = h.lang})
            .pfad;
    });
}

namespace {

// Small freed blocks are merged with their neighbours as they are freed. By default glibc parks
// them and merges them all in one sweep when a large block goes, and with the large document trees
// of a comparison that deferred sweep cost more than merging as they go.
void speicher_einstellen() noexcept {
#ifdef __GLIBC__
    ::mallopt(M_MXFAST, 0);
#endif
}

// The frame of both program entries: signals, the narrow interfaces, then the entry's own work;
// a failure nothing caught is reported on the error stream and gives status 1.
int eintritt(int argc, char** argv, const std::function<int(const Worte&)>& arbeit) noexcept {
    signale_einrichten();
    speicher_einstellen();
    try {
        dienste_anbinden();
        return arbeit(Worte(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0)));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "semvora: %s\n", tr("err_speicher_erschoepft", DEFAULT_LANGUAGE).c_str());
    } catch (const std::exception& e) {
        const std::optional<std::string> voll = platte_voll(e, DEFAULT_LANGUAGE);
        std::fprintf(stderr, "semvora: %s\n", sichtbar(voll ? *voll : std::string(e.what())).c_str());
    } catch (...) {
        std::fputs("semvora: unexpected failure\n", stderr);
    }
    return 1;
}

}  // namespace

int programm(int argc, char** argv) noexcept {
    return eintritt(argc, argv, [](const Worte& worte) { return starte(worte, rollen_dieses_builds()); });
}

int maschinen_programm(int argc, char** argv) noexcept {
    return eintritt(argc, argv, [](const Worte& worte) {
        temp_pflege_einrichten();
        return maschinen_cli::main(worte, std::cout, std::cerr);
    });
}

}  // namespace quarvel
