/*
 * Turns DOC and RTF files into DOCX copies through Word or LibreOffice and remembers the outcome
 * for the state a file was in. konvertiert_nach_docx_mit_weg looks into the shared Speicher, takes
 * a lock for the file and calls umwandeln_nach_docx, which on Windows tries Word first and
 * otherwise runs LibreOffice as a child process with a throwaway profile. ensure_docx and
 * extract_doc turn a missing copy into an exception with a sentence for the user. speicher().wache
 * is held for short lookups, not while an office runs. Word takes part once wordweg_eintragen has
 * entered a route.
 */
#include "quarvel/reading/umwandlung.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <tuple>
#include <vector>

#include "quarvel/base/pfad.hpp"
#include "quarvel/base/xml.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/plattform/libreoffice_ipc.hpp"
#include "quarvel/plattform/plattform.hpp"
#include "quarvel/plattform/regeln.hpp"
#include "quarvel/reading/docx.hpp"

namespace quarvel::reading {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The limit handed to the Word job; umwandlungsfrist_setzen does not change it.
constexpr double WORD_FRIST = 300.0;
// Limit for the --version probe of one candidate, so that a hanging installation cannot block
// find_soffice for good.
constexpr auto SUCHFRIST = 30s;

// (absolute path, modification time in ns, size, target extension)
using Schluessel = std::tuple<std::string, long long, std::uintmax_t, std::string>;

struct Eintrag {
    fs::path kopie;
    std::string weg;
};

// State shared by the whole process. wache also covers frist, sperren and word, while soffice has
// fundort_wache. Whoever holds wache must not wait for a mutex from sperren: a conversion holds
// that one while it takes wache.
struct Speicher {
    std::mutex wache;  // guards both maps
    std::map<Schluessel, Eintrag> konvertiert;
    std::map<Schluessel, Officefehler> gescheitert;  // failures a second attempt cannot mend
    double frist = 180.0;
    std::map<Schluessel, std::shared_ptr<std::mutex>> sperren;  // never removed
    std::mutex fundort_wache;
    std::optional<fs::path> soffice;
    Wordweg word;
};

Speicher& speicher() {
    static Speicher s;
    return s;
}

// A changed time or size gives a new key, so results of the earlier state no longer match.
// Normalizing lets "/x/a/../b.doc" and "/x/b.doc" share a key. Without a key the caller converts
// and remembers nothing.
std::optional<Schluessel> schluessel(const fs::path& path) {
    std::error_code ec;
    const fs::path absolut = fs::absolute(path, ec);
    if (ec) return std::nullopt;
    const auto groesse = fs::file_size(absolut, ec);
    if (ec) return std::nullopt;
    const auto zeit = fs::last_write_time(absolut, ec);
    if (ec) return std::nullopt;
    const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(zeit.time_since_epoch()).count();
    return Schluessel{absolut.lexically_normal().string(), ns, groesse, "docx"};
}

// An empty output counts as no output. On an error file_size returns its largest value, which
// would pass the size test; the check of ec catches that.
bool datei_mit_inhalt(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && fs::file_size(p, ec) > 0 && !ec;
}

// Errors are swallowed because this also runs in the destructor of Profil, where an exception
// would end the program.
void ordner_entfernen(const fs::path& ordner) noexcept {
    std::error_code ec;
    fs::remove_all(ordner, ec);
}

// A new folder for one conversion attempt: a work folder of the program, else a private folder
// with the same prefix in the system's temp folder.
fs::path neuer_umwandlungsordner() {
    try {
        return arbeitsordner("quarvel_");
    } catch (const std::exception&) {
        stille_ausnahme("extract._umwandeln_nach_docx:arbeitsordner");
    }
    std::random_device zufall;
    for (int versuch = 0; versuch < 16; ++versuch) {
        const fs::path ordner = fs::temp_directory_path() / ("quarvel_" + std::to_string(zufall()));
        // False means the name is already taken; that folder is left alone and another number is
        // drawn, up to 16 times.
        if (fs::create_directory(ordner)) {
            fs::permissions(ordner, fs::perms::owner_all, fs::perm_options::replace);
            return ordner;
        }
    }
    throw fs::filesystem_error("kein Arbeitsordner", std::make_error_code(std::errc::file_exists));
}

// The profile as the file URL LibreOffice expects ("file:///C:/..." on Windows).
std::string profil_uri(const fs::path& profil) {
    std::string pfad = fs::absolute(profil).generic_string();
    // "C:/x" becomes "/C:/x"; a path that begins with a slash stays as it is.
    if (!pfad.empty() && pfad[0] != '/') pfad.insert(pfad.begin(), '/');
    return plattform_regeln::datei_uri(pfad);
}

// The exit code plays no part: a candidate passes when it starts and ends within SUCHFRIST. One
// that throws at the start is passed over.
bool startet_und_endet(const fs::path& kandidat) {
    try {
        Kindauftrag probe;
        probe.programm = kandidat;
        probe.argumente = {"--version"};
        probe.start = system().startumgebung();
        probe.frist = SUCHFRIST;
        probe.beim_fristende = Fristende::prozessbaum;
        probe.binden = true;
        return !kind_ausfuehren(probe).frist_ueberschritten;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<fs::path> soffice_kandidaten() {
    std::vector<fs::path> kandidaten;
    // Order counts, since find_soffice takes the first candidate that passes: the search path
    // comes before werkzeugorte. Dropping duplicates saves a second probe of the same program.
    auto aufnehmen = [&](const fs::path& p) {
        if (std::find(kandidaten.begin(), kandidaten.end(), p) == kandidaten.end()) kandidaten.push_back(p);
    };
    // A bare program name is never handed to the system: the search path is looked up here,
    // without its relative entries, so a "soffice" in the current folder never runs.
    std::optional<std::string> gefunden =
        IST_WINDOWS ? which_sicher("soffice.exe") : std::optional<std::string>{};
    if (!gefunden) gefunden = which_sicher("soffice");
    if (gefunden) aufnehmen(utf8_pfad(*gefunden));
    try {
        for (const std::string& ort : system().werkzeugorte("soffice")) {
            std::error_code ec;
            if (fs::is_regular_file(utf8_pfad(ort), ec)) aufnehmen(utf8_pfad(ort));
        }
    } catch (const std::exception&) {
        stille_ausnahme("extract._find_soffice_suchen:plattform");
    }
    return kandidaten;
}

// Removes the profile of one LibreOffice run, with the pipe socket a killed office leaves behind.
struct Profil {
    fs::path ordner;
    // Runs however libreoffice_versuchen is left, after a timeout or an exception too, so no
    // profile is carried over to the next run.
    ~Profil() {
#ifndef _WIN32
        libreoffice_ipc_entfernen(ordner);
#endif
        ordner_entfernen(ordner);
    }
};

std::optional<fs::path> ueber_word(const fs::path& quelle) {
    Wordweg weg;
    {
        // Copied out under the lock, so that a long Word job does not hold up other users of
        // speicher().
        std::lock_guard lock(speicher().wache);
        weg = speicher().word;
    }
    if (!weg.auftrag) return std::nullopt;
    fs::path ordner;
    try {
        ordner = neuer_umwandlungsordner();
    } catch (const std::exception&) {
        stille_ausnahme("extract._convert_via_word_com:ordner");
        return std::nullopt;
    }
    // "brief.rtf" becomes "brief.docx" in the new folder; nothing is written beside the source.
    fs::path name = quelle.filename();
    const fs::path ziel = ordner / name.replace_extension(".docx");
    try {
        const Wordantwort antwort = weg.auftrag("datei_zu_docx", quelle, ziel, WORD_FRIST);
        // A Word that shows a modal dialog never returns: after a job that did not answer, Word
        // is not tried again in this process.
        if (antwort.fertig && antwort.ok && datei_mit_inhalt(ziel)) return ziel;
    } catch (const std::exception&) {
        stille_ausnahme("extract._convert_via_word_com:1218");
        // The second way, taken when auftrag threw. An answer that reports failure ends the Word
        // route without it.
        try {
            if (weg.im_prozess && weg.im_prozess(quelle, ziel) && datei_mit_inhalt(ziel)) return ziel;
        } catch (const std::exception&) {
            stille_ausnahme("extract._convert_via_word_com");
        }
    }
    // Reached on failure; after a success the folder must stay, because the returned path points
    // into it.
    ordner_entfernen(ordner);
    return std::nullopt;
}

// The folder lives on with a good copy and goes otherwise. A reported file without content becomes
// misslungen, so the failure is remembered like a failed run.
Officeergebnis ueber_libreoffice(const fs::path& quelle) {
    double frist = 0;
    {
        std::lock_guard lock(speicher().wache);
        frist = speicher().frist;
    }
    const fs::path ordner = neuer_umwandlungsordner();
    Officeergebnis e = libreoffice_versuchen(quelle, "docx", ordner, frist);
    if (e.datei && datei_mit_inhalt(*e.datei)) return e;
    ordner_entfernen(ordner);
    if (e.datei) e = {std::nullopt, Officefehler::misslungen};
    return e;
}

Umwandlung umwandeln_nach_docx(const fs::path& path) {
    // An exception before LibreOffice has answered leaves this value, which is not remembered, so
    // a later call tries again.
    Officefehler fehler = Officefehler::nicht_verfuegbar;
    try {
        const fs::path quelle = fs::absolute(path);
        if (system().kennung() == KENNUNG_WINDOWS)
            if (auto kopie = ueber_word(quelle)) return {kopie, "word"};
        const Officeergebnis e = ueber_libreoffice(quelle);
        if (e.datei) return {e.datei, "soffice"};
        fehler = e.fehler;
    } catch (const std::exception&) {
        stille_ausnahme("extract._umwandeln_nach_docx");
    }
    return {std::nullopt, {}, fehler};
}

// Failures are looked up first. A remembered copy whose file is gone counts as unknown; it is made
// again and its entry replaced.
std::optional<Umwandlung> gemerkt(const Schluessel& key) {
    std::lock_guard lock(speicher().wache);
    if (auto f = speicher().gescheitert.find(key); f != speicher().gescheitert.end())
        return Umwandlung{std::nullopt, {}, f->second};
    auto it = speicher().konvertiert.find(key);
    if (it == speicher().konvertiert.end()) return std::nullopt;
    std::error_code ec;
    if (!fs::is_regular_file(it->second.kopie, ec)) return std::nullopt;
    return Umwandlung{it->second.kopie, it->second.weg};
}

// Why no copy was made, as the sentence of a DOC or RTF file in lang; allgemein is the sentence
// for when no program could be asked.
std::string fehlersatz(const Umwandlung& u, const fs::path& path, std::string_view lang, const std::string& allgemein) {
    const std::string name = pfad_utf8(path.filename());
    if (u.fehler == Officefehler::zeitgrenze) {
        double frist = 0;
        {
            std::lock_guard lock(speicher().wache);
            frist = speicher().frist;
        }
        return tr("umwandlung_zeitgrenze", lang, {{"f", name}, {"s", static_cast<long long>(std::lround(frist))}});
    }
    if (u.fehler == Officefehler::misslungen) return tr("umwandlung_misslungen", lang, {{"f", name}});
    // Left over is the case without a usable program, for which ensure_docx and extract_doc bring
    // different sentences.
    return allgemein;
}

bool endet_auf(const fs::path& path, std::string_view endung) { return kleine_endung(path) == endung; }

}  // namespace

// Two threads asking for the same new file both miss and meet at one mutex: the first converts,
// the second finds the result in the second gemerkt. Other files have other mutexes and convert
// side by side.
Umwandlung konvertiert_nach_docx_mit_weg(const fs::path& path) {
    const std::optional<Schluessel> key = schluessel(path);
    if (!key) return umwandeln_nach_docx(path);
    if (auto treffer = gemerkt(*key)) return *treffer;
    std::shared_ptr<std::mutex> sperre;
    {
        // Released before the conversion starts: gemerkt locks wache itself, and locking a
        // std::mutex twice in one thread is undefined.
        std::lock_guard lock(speicher().wache);
        auto& eintrag = speicher().sperren[*key];
        if (!eintrag) eintrag = std::make_shared<std::mutex>();
        sperre = eintrag;
    }
    std::lock_guard lock(*sperre);
    if (auto treffer = gemerkt(*key)) return *treffer;
    Umwandlung ergebnis = umwandeln_nach_docx(path);
    // nicht_verfuegbar is not stored, so an office installed later gets its chance at the next
    // call.
    std::lock_guard wache(speicher().wache);
    if (ergebnis.kopie)
        speicher().konvertiert[*key] = Eintrag{*ergebnis.kopie, ergebnis.weg};
    else if (ergebnis.fehler == Officefehler::zeitgrenze || ergebnis.fehler == Officefehler::misslungen)
        speicher().gescheitert[*key] = ergebnis.fehler;
    return ergebnis;
}

std::optional<fs::path> konvertiert_nach_docx(const fs::path& path) { return konvertiert_nach_docx_mit_weg(path).kopie; }

// Other extensions come back untouched, without a look at whether the file exists.
fs::path ensure_docx(const fs::path& path) {
    if (!endet_auf(path, ".doc") && !endet_auf(path, ".rtf")) return path;
    const Umwandlung u = konvertiert_nach_docx_mit_weg(path);
    if (u.kopie) return *u.kopie;
    throw UmwandlungFehlgeschlagen(fehlersatz(u, path, "de", std::string(KONVERTIERUNG_UNMOEGLICH)));
}

// Forgets results, not files: the copies stay on disk. sperren is left as it is, because a running
// conversion may hold one of its mutexes, and a fresh one for the same key would let a second run
// start beside it.
void konvertierungsspeicher_leeren() {
    std::lock_guard lock(speicher().wache);
    speicher().konvertiert.clear();
    speicher().gescheitert.clear();
}

// Counts for runs that read the limit afterwards. A timeout already remembered stays until
// konvertierungsspeicher_leeren is called or the file changes.
void umwandlungsfrist_setzen(double sekunden) {
    std::lock_guard lock(speicher().wache);
    speicher().frist = sekunden;
}

// The text comes from the copy, but the document is given the path of the original, so the work
// folder does not appear as its source.
ExtractedDocument extract_doc(const fs::path& path, const std::string& revision_mode, std::string_view lang) {
    const Umwandlung u = konvertiert_nach_docx_mit_weg(path);
    if (!u.kopie) throw UmwandlungFehlgeschlagen(fehlersatz(u, path, lang, tr("err_doc_umwandlung", lang)));
    ExtractedDocument doc = extract_docx(*u.kopie, revision_mode, lang, nullptr, path.filename().string());
    doc.source_path = path;
    doc.source_format = u.weg == "word" ? "DOC (ueber Microsoft Word konvertiert)" : "DOC (ueber LibreOffice konvertiert)";
    return doc;
}

// A hit is remembered, a miss is not, so each call after a miss searches again. The mutex is free
// during the probes, which may take 30 seconds each; two threads can therefore probe at once, and
// the later find stays.
std::optional<fs::path> find_soffice() {
    {
        std::lock_guard lock(speicher().fundort_wache);
        if (speicher().soffice) return speicher().soffice;
    }
    for (const fs::path& kandidat : soffice_kandidaten()) {
        if (!startet_und_endet(kandidat)) continue;
        std::lock_guard lock(speicher().fundort_wache);
        speicher().soffice = kandidat;
        return kandidat;
    }
    return std::nullopt;
}

void soffice_vergessen() {
    std::lock_guard lock(speicher().fundort_wache);
    speicher().soffice.reset();
}

// Has to run before the first start with this profile. An existing settings file is kept as it is;
// one that cannot be written whole raises an exception, on which libreoffice_versuchen gives up.
void makrosicherheit_schreiben(const fs::path& profil) {
    const fs::path user = profil / "user";
    fs::create_directories(user);
    const fs::path datei = user / "registrymodifications.xcu";
    if (fs::exists(datei)) return;
    constexpr std::string_view OOR = "http://openoffice.org/2001/registry";
    xml::Document doc = xml::parse(
        "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>");
    for (const auto& [name, wert] : {std::pair{"MacroSecurityLevel", "3"}, std::pair{"DisableMacrosExecution", "true"}}) {
        xml::Node item = doc.root().append_element("", "item");
        item.set_attr("path", "/org.openoffice.Office.Common/Security/Scripting", OOR);
        xml::Node prop = item.append_element("", "prop");
        prop.set_attr("name", name, OOR);
        // "fuse" sets the value whether or not the property is there already.
        prop.set_attr("op", "fuse", OOR);
        prop.append_element("", "value").append_text(wert);
    }
    // Exclusive create: a file that appeared meanwhile is not overwritten.
    const std::string bytes = doc.to_string();
    std::FILE* aus = std::fopen(datei.string().c_str(), "wbx");
    if (!aus) throw fs::filesystem_error("Makroeinstellungen nicht schreibbar", datei, std::make_error_code(std::errc::io_error));
    const bool geschrieben = std::fwrite(bytes.data(), 1, bytes.size(), aus) == bytes.size();
    // fclose comes first so that the file is closed after a short write too; buffered bytes can
    // also fail as late as the closing.
    if (std::fclose(aus) != 0 || !geschrieben)
        throw fs::filesystem_error("Makroeinstellungen nicht schreibbar", datei, std::make_error_code(std::errc::io_error));
}

// Drops the reason of a failure; a caller that must tell a timeout from a missing office needs
// libreoffice_versuchen.
std::optional<fs::path> libreoffice_umwandeln(const fs::path& quelle, std::string_view endung, const fs::path& outdir,
                                              double frist) {
    return libreoffice_versuchen(quelle, endung, outdir, frist).datei;
}

// Failures before the start give nicht_verfuegbar, as does an exception at a later step; a run
// over its limit gives zeitgrenze; a bad exit code or a missing output gives misslungen. The
// difference matters, because the last two are remembered for the file.
Officeergebnis libreoffice_versuchen(const fs::path& quelle, std::string_view endung, const fs::path& outdir, double frist) {
    const Officeergebnis NICHT_VERFUEGBAR{std::nullopt, Officefehler::nicht_verfuegbar};
    const Officeergebnis MISSLUNGEN{std::nullopt, Officefehler::misslungen};
    try {
        const std::optional<fs::path> programm = find_soffice();
        if (!programm) return NICHT_VERFUEGBAR;
        Profil profil;
        try {
            profil.ordner = arbeitsordner("semvora_lo_");
        } catch (const std::exception&) {
            stille_ausnahme("extract.libreoffice_umwandeln:profil");
            return NICHT_VERFUEGBAR;
        }
        // Without its macro settings the office would run the document's macros: no conversion then.
        try {
            makrosicherheit_schreiben(profil.ordner);
        } catch (const std::exception&) {
            stille_ausnahme("extract.libreoffice_umwandeln:makrosicherheit");
            return NICHT_VERFUEGBAR;
        }
        const fs::path quelle_abs = fs::absolute(quelle);
        Kindauftrag a;
        a.programm = *programm;
        // With a profile of its own the run does not get handed to an office the user already has
        // open.
        a.argumente = {"-env:UserInstallation=" + profil_uri(profil.ordner),
                       "--headless",
                       "--nolockcheck",
                       "--norestore",
                       "--convert-to",
                       std::string(endung),
                       "--outdir",
                       pfad_utf8(fs::absolute(outdir)),
                       pfad_utf8(quelle_abs)};
        a.start = system().startumgebung();
        // The office's own temporary files go into the profile and leave with it.
        if (a.start.umgebung) (*a.start.umgebung)["TMPDIR"] = pfad_utf8(profil.ordner);
        // Seconds become whole milliseconds, fractions cut off: 180.0 gives 180000.
        a.frist = std::chrono::milliseconds(static_cast<long long>(frist * 1000.0));
        a.beim_fristende = Fristende::prozessbaum;
        a.binden = true;
        const Kindergebnis e = kind_ausfuehren(a);
        if (!e.gebunden) log_note("extract.libreoffice_umwandeln:binden", "LibreOffice laeuft ungebunden");
        if (e.frist_ueberschritten) {
            log_note("extract.libreoffice_umwandeln", "Zeitgrenze verstrichen; LibreOffice beendet");
            return {std::nullopt, Officefehler::zeitgrenze};
        }
        if (e.exit_code != 0) return MISSLUNGEN;
        // An export filter may follow a colon: "txt:Text" writes a file ending in "txt". Without a
        // colon the whole endung is kept.
        const std::string_view ziel_endung = endung.substr(0, endung.find(':'));
        // LibreOffice names its output after the source, "brief.doc" giving "brief.docx" in
        // outdir. Exit code 0 is not taken as proof, so the file is looked for; whether it has
        // content is checked in ueber_libreoffice.
        const fs::path erwartet = outdir / utf8_pfad(pfad_utf8(quelle_abs.stem()) + "." + std::string(ziel_endung));
        std::error_code ec;
        if (fs::is_regular_file(erwartet, ec)) return {erwartet, Officefehler::keiner};
        return MISSLUNGEN;
    } catch (const std::exception&) {
        stille_ausnahme("extract.libreoffice_umwandeln");
    }
    return NICHT_VERFUEGBAR;
}

// Replaces an earlier route; a conversion under way goes on with the copy it took.
void wordweg_eintragen(Wordweg weg) {
    std::lock_guard lock(speicher().wache);
    speicher().word = std::move(weg);
}

}  // namespace quarvel::reading
