/*
 * Runs child processes for the program: kind_ausfuehren() feeds a child's standard input, collects
 * both outputs and enforces a deadline and a cancel callback, while kind_starten_ohne_warten()
 * launches one and lets it go. Both check the program path first, then go through a
 * platform-specific start step that reports a failed launch as KindNichtGestartet. On Windows each
 * pipe is served by its own thread; on POSIX a single poll loop serves them all. After the child
 * has ended, both variants allow about two seconds for remaining output, because a descendant may
 * still hold the pipes open.
 */
#include "quarvel/plattform/procutil.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "quarvel/plattform/rahmen.hpp"
#include "quarvel/plattform/systemwerkzeug.hpp"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#else
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

// The program's own environment, handed to execve when an order brings no environment of its own.
extern char** environ;
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quarvel {

// Joins program and arguments so that the usual Windows argument parsing splits them back into the
// same words. Backslashes are special there only in front of a quote, so they are counted and
// written out once the next character is known.
std::string windows_befehlszeile(const std::string& programm, const std::vector<std::string>& argumente) {
    std::string zeile;
    auto anhaengen = [&zeile](const std::string& wort) {
        if (!zeile.empty()) zeile += ' ';
        // Words without blanks or quotes go in unchanged, backslashes included. An empty word has
        // to take the quoted path and becomes "", otherwise the argument would vanish from the
        // line.
        if (!wort.empty() && wort.find_first_of(" \t\n\v\"") == std::string::npos) {
            zeile += wort;
            return;
        }
        zeile += '"';
        std::size_t schraege = 0;
        for (char c : wort) {
            if (c == '\\') {
                ++schraege;
                continue;
            }
            if (c == '"') {
                // Each pending backslash is doubled and one more escapes the quote: a word with
                // one backslash before a quote gets 1 * 2 + 1 = 3 backslashes and then the quote.
                zeile.append(schraege * 2 + 1, '\\');
            } else {
                zeile.append(schraege, '\\');
            }
            schraege = 0;
            zeile += c;
        }
        zeile.append(schraege * 2, '\\');
        zeile += '"';
    };
    anhaengen(programm);
    for (const auto& wort : argumente) anhaengen(wort);
    return zeile;
}

namespace {

// Demands an absolute path, so the program started does not depend on a search path or the current
// folder. The error_code overload turns a file system error into "not found" instead of a
// different exception type.
void programm_pruefen(const Kindauftrag& auftrag) {
    const fs::path& p = auftrag.programm;
    if (p.empty() || !p.is_absolute())
        throw KindNichtGestartet("Programmpfad ist nicht absolut: " + pfad_utf8(p));
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) throw KindNichtGestartet("Programm nicht gefunden: " + pfad_utf8(p));
}

// An exception from the callback counts as "do not cancel", so it cannot tear down the wait loop
// while a child is running. A deadline still applies in that case.
bool soll_abbrechen(const Kindauftrag& auftrag) {
    if (!auftrag.abbrechen) return false;
    try {
        return auftrag.abbrechen();
    } catch (...) {
        return false;
    }
}

}  // namespace

#ifdef _WIN32

namespace {

std::wstring breit(const std::string& text) {
    // MultiByteToWideChar treats a length of zero as an error, so empty text is answered
    // beforehand.
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// The handle stays open for the life of the process. When the process ends, however that happens,
// the system closes it, and the kill-on-close limit then ends the processes still in the job.
std::atomic<HANDLE> g_job{nullptr};

// The process-wide job object, created on the first call; null when it cannot be made.
HANDLE jobobjekt() {
    HANDLE job = g_job.load();
    if (job) return job;
    job = CreateJobObjectW(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info;
    std::memset(&info, 0, sizeof info);
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info)) {
        CloseHandle(job);
        return nullptr;
    }
    g_job.store(job);
    return job;
}

// The environment block of CreateProcessW: sorted without regard to case, double-null ended.
std::wstring umgebungsblock(const Umgebung& umgebung) {
    std::vector<std::wstring> eintraege;
    for (const auto& [name, wert] : umgebung) eintraege.push_back(breit(name) + L"=" + breit(wert));
    std::sort(eintraege.begin(), eintraege.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const auto& e : eintraege) {
        block += e;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

struct Rohr {
    HANDLE lesen = nullptr;
    HANDLE schreiben = nullptr;
    ~Rohr() {
        if (lesen) CloseHandle(lesen);
        if (schreiben) CloseHandle(schreiben);
    }
};

// Both ends are created inheritable, then the program's own end is taken out again. If a child
// held a copy of the write end of its own input, it would never see end of file there.
void rohr_anlegen(Rohr& rohr, bool kind_liest) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    if (!CreatePipe(&rohr.lesen, &rohr.schreiben, &sa, 0)) throw KindNichtGestartet("Rohr nicht anlegbar");
    SetHandleInformation(kind_liest ? rohr.schreiben : rohr.lesen, HANDLE_FLAG_INHERIT, 0);
}

// taskkill with /T also reaches descendants, which TerminateProcess does not. It runs through
// kind_ausfuehren() with its own 30-second limit; if it is absent, throws or returns a nonzero
// code, at least the child itself is terminated.
void baum_beenden(DWORD pid, HANDLE prozess) {
    std::string werkzeug = taskkill();
    if (!werkzeug.empty()) {
        try {
            Kindauftrag kill;
            kill.programm = werkzeug;
            kill.argumente = {"/T", "/F", "/PID", std::to_string(pid)};
            kill.start = startumgebung();
            kill.frist = 30s;
            if (kind_ausfuehren(kill).exit_code == 0) return;
        } catch (...) {
            still_melden("procutil.kind_ausfuehren:taskkill");
        }
    }
    TerminateProcess(prozess, 1);
}

}  // namespace

FensterEinstellungen no_window_kwargs() {
    FensterEinstellungen f;
    f.erstellungsflags = CREATE_NO_WINDOW;
    f.fenster_verborgen = true;
    return f;
}

// The child joins the shared job object, so it ends with this program. Without a job or a process
// handle the answer is false and the child runs on unbound.
bool an_lebenszeit_binden(const Kindprozess& proc) noexcept {
    try {
        HANDLE job = jobobjekt();
        if (!job || !proc.handle) return false;
        return AssignProcessToJobObject(job, static_cast<HANDLE>(proc.handle)) != 0;
    } catch (...) {
        still_melden("procutil.an_lebenszeit_binden");
        return false;
    }
}

namespace {

struct Gestartet {
    PROCESS_INFORMATION pi{};
    bool gebunden = false;
};

// Starts the child with exactly the given handles inherited (so that pipes of children started
// at the same time by other threads never leak into this one).
Gestartet starten(const Kindauftrag& auftrag, HANDLE ein, HANDLE aus, HANDLE fehler) {
    programm_pruefen(auftrag);
    std::wstring zeile = breit(windows_befehlszeile(pfad_utf8(auftrag.programm), auftrag.argumente));
    std::wstring block;
    if (auftrag.start.umgebung) block = umgebungsblock(*auftrag.start.umgebung);
    std::wstring ordner;
    if (auftrag.start.arbeitsordner) ordner = auftrag.start.arbeitsordner->wstring();

    STARTUPINFOEXW si;
    std::memset(&si, 0, sizeof si);
    si.StartupInfo.cb = sizeof si;
    std::vector<HANDLE> erben;
    if (ein) {
        si.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
        si.StartupInfo.hStdInput = ein;
        si.StartupInfo.hStdOutput = aus;
        si.StartupInfo.hStdError = fehler;
        erben = {ein, aus, fehler};
    }
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
    if (auftrag.ohne_fenster) {
        FensterEinstellungen f = no_window_kwargs();
        flags |= f.erstellungsflags;
        if (f.fenster_verborgen) {
            si.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
            si.StartupInfo.wShowWindow = SW_HIDE;
        }
    }
    std::vector<char> attributspeicher;
    if (!erben.empty()) {
        SIZE_T groesse = 0;
        // This first call is expected to fail; it only reports the size the attribute list needs.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &groesse);
        attributspeicher.resize(groesse);
        si.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributspeicher.data());
        if (!InitializeProcThreadAttributeList(si.lpAttributeList, 1, 0, &groesse) ||
            !UpdateProcThreadAttribute(si.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, erben.data(),
                                       erben.size() * sizeof(HANDLE), nullptr, nullptr))
            throw KindNichtGestartet("Startattribute nicht setzbar");
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    Gestartet g;
    // CreateProcessW may write into the command line, hence the modifiable buffer from
    // zeile.data(). Handle inheritance is switched on only together with the explicit handle list
    // set up above.
    BOOL ok = CreateProcessW(auftrag.programm.wstring().c_str(), zeile.data(), nullptr, nullptr, erben.empty() ? FALSE : TRUE,
                             flags, block.empty() ? nullptr : block.data(), ordner.empty() ? nullptr : ordner.c_str(),
                             &si.StartupInfo, &g.pi);
    // Read at once, because the clean-up call that follows could overwrite the thread's last
    // error.
    DWORD fehlercode = GetLastError();
    if (si.lpAttributeList) DeleteProcThreadAttributeList(si.lpAttributeList);
    if (!ok) throw KindNichtGestartet("Start abgewiesen (Fehler " + std::to_string(fehlercode) + ")");
    // Bound while still suspended, so that nothing the child starts escapes the job.
    if (auftrag.binden) g.gebunden = an_lebenszeit_binden(Kindprozess{static_cast<long>(g.pi.dwProcessId), g.pi.hProcess, false});
    ResumeThread(g.pi.hThread);
    CloseHandle(g.pi.hThread);
    g.pi.hThread = nullptr;
    return g;
}

// Reads or writes one pipe on its own thread; cancelled through CancelIoEx when the child has
// ended but a descendant keeps the pipe open.
struct Pumpe {
    // Guards fertig: slot 0 is the input writer, 1 the output reader, 2 the error output reader.
    // alle() takes no lock itself, so call it with m held.
    std::mutex m;
    std::condition_variable cv;
    bool fertig[3] = {false, false, false};
    void melden(int welche) {
        std::lock_guard<std::mutex> l(m);
        fertig[welche] = true;
        cv.notify_all();
    }
    bool alle() const { return fertig[0] && fertig[1] && fertig[2]; }
};

// Appends until ReadFile fails, which happens when the last write end is closed or the read is
// cancelled. Only this thread touches ziel until it has been joined.
void lesen(HANDLE h, std::string& ziel, Pumpe& pumpe, int welche) {
    char puffer[8192];
    DWORD n = 0;
    while (ReadFile(h, puffer, sizeof puffer, &n, nullptr) && n > 0) ziel.append(puffer, n);
    pumpe.melden(welche);
}

}  // namespace

Kindergebnis kind_ausfuehren(const Kindauftrag& auftrag) {
    Rohr ein, aus, fehler;
    rohr_anlegen(ein, true);
    rohr_anlegen(aus, false);
    rohr_anlegen(fehler, false);
    Gestartet g = starten(auftrag, ein.lesen, aus.schreiben, fehler.schreiben);
    // The child's ends must be closed here after the start. A write end left open in this program
    // would keep the readers from ever seeing the end of the output.
    CloseHandle(ein.lesen);
    ein.lesen = nullptr;
    CloseHandle(aus.schreiben);
    aus.schreiben = nullptr;
    CloseHandle(fehler.schreiben);
    fehler.schreiben = nullptr;

    Kindergebnis ergebnis;
    ergebnis.gebunden = g.gebunden;
    Pumpe pumpe;
    HANDLE ein_schreiben = ein.schreiben;
    // Ownership passes to the writer thread, which closes the handle to signal end of input;
    // clearing the field keeps the destructor of Rohr from closing it a second time.
    ein.schreiben = nullptr;
    std::thread schreiber([&] {
        DWORD n = 0;
        std::size_t pos = 0;
        while (pos < auftrag.eingabe.size()) {
            // Chunks keep the length within a DWORD, and pos moves by what was really written.
            // With full writes, 150000 bytes go out as 65536, 65536 and 18928. A child that closes
            // its input early makes WriteFile fail, which ends the loop without an error.
            DWORD stueck = static_cast<DWORD>(std::min<std::size_t>(auftrag.eingabe.size() - pos, 65536));
            if (!WriteFile(ein_schreiben, auftrag.eingabe.data() + pos, stueck, &n, nullptr)) break;
            pos += n;
        }
        // Closed under the lock, so that the cancelling below never sees a closed handle.
        std::lock_guard<std::mutex> l(pumpe.m);
        CloseHandle(ein_schreiben);
        pumpe.fertig[0] = true;
        pumpe.cv.notify_all();
    });
    std::thread leser_aus([&] { lesen(aus.lesen, ergebnis.ausgabe, pumpe, 1); });
    std::thread leser_fehler([&] { lesen(fehler.lesen, ergebnis.fehlerausgabe, pumpe, 2); });

    const bool mit_frist = auftrag.frist.has_value();
    const auto ende_frist = std::chrono::steady_clock::now() + auftrag.frist.value_or(std::chrono::milliseconds(0));
    bool ende = false;
    for (;;) {
        DWORD warten = INFINITE;
        if (mit_frist)
            warten = static_cast<DWORD>(std::max<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(ende_frist - std::chrono::steady_clock::now()).count(), 0));
        // A cancel callback has to be polled, so the wait is shortened to at most ABBRUCH_TAKT.
        // Without a callback the thread sleeps until the child ends or the deadline comes.
        if (auftrag.abbrechen) warten = std::min<DWORD>(warten, static_cast<DWORD>(ABBRUCH_TAKT.count()));
        // The child's end is tested before cancelling and the deadline, so a child that finishes
        // just in time is reported as finished.
        if (WaitForSingleObject(g.pi.hProcess, warten) != WAIT_TIMEOUT) {
            ende = true;
            break;
        }
        if (soll_abbrechen(auftrag)) {
            ergebnis.abgebrochen = true;
            break;
        }
        if (mit_frist && std::chrono::steady_clock::now() >= ende_frist) {
            ergebnis.frist_ueberschritten = true;
            break;
        }
    }
    if (!ende) {
        if (auftrag.beim_fristende == Fristende::prozessbaum)
            baum_beenden(g.pi.dwProcessId, g.pi.hProcess);
        else
            TerminateProcess(g.pi.hProcess, 1);
        if (WaitForSingleObject(g.pi.hProcess, 15000) != WAIT_OBJECT_0)
            still_melden("procutil.kind_ausfuehren:nachwarten");
    }
    DWORD code = 0;
    // The exit code is taken over only when the child ended by itself, not after it was terminated
    // above.
    if (ende && GetExitCodeProcess(g.pi.hProcess, &code)) ergebnis.exit_code = static_cast<int>(code);
    {
        // The read handles are closed only after their threads have ended, so cancelling
        // never hits a reused handle.
        std::unique_lock<std::mutex> l(pumpe.m);
        // Normally the pipes close with the child and this returns quickly. After two seconds only
        // the transfers still pending are cancelled; the joins must come before the return because
        // the threads write into ergebnis and pumpe.
        if (!pumpe.cv.wait_for(l, 2s, [&] { return pumpe.alle(); })) {
            if (!pumpe.fertig[0]) CancelIoEx(ein_schreiben, nullptr);
            if (!pumpe.fertig[1]) CancelIoEx(aus.lesen, nullptr);
            if (!pumpe.fertig[2]) CancelIoEx(fehler.lesen, nullptr);
        }
    }
    schreiber.join();
    leser_aus.join();
    leser_fehler.join();
    CloseHandle(g.pi.hProcess);
    return ergebnis;
}

bool kind_starten_ohne_warten(const Kindauftrag& auftrag) noexcept {
    try {
        Kindauftrag ungebunden = auftrag;
        // A bound child would be killed together with the job when this program ends, but this one
        // is meant to outlive it.
        ungebunden.binden = false;
        Gestartet g = starten(ungebunden, nullptr, nullptr, nullptr);
        CloseHandle(g.pi.hProcess);
        return true;
    } catch (...) {
        erwartet_melden("procutil.kind_starten_ohne_warten");
        return false;
    }
}

#else  // POSIX

namespace {

// Owns one descriptor. Closing resets it to -1, so schliessen() may be called repeatedly, and the
// poll loop can use a negative value to mean "this pipe is finished".
struct Fd {
    int fd = -1;
    Fd() = default;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { schliessen(); }
    void schliessen() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

void rohr(Fd& lesen, Fd& schreiben) {
    int fds[2];
    // O_CLOEXEC is set atomically with the creation, so a child forked by another thread at that
    // moment does not carry these ends past its exec. The dup2 copies made in the child do not
    // have the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw KindNichtGestartet(std::string("Rohr nicht anlegbar: ") + std::strerror(errno));
    lesen.fd = fds[0];
    schreiben.fd = fds[1];
}

// Everything the child needs after fork, prepared before it: between fork and exec only
// async-signal-safe calls are allowed.
struct Startdaten {
    std::string programm;
    std::vector<std::string> woerter;
    std::vector<char*> argv;
    std::vector<std::string> umgebung;
    std::vector<char*> envp;
    std::string ordner;
    explicit Startdaten(const Kindauftrag& a) : programm(a.programm.string()) {
        woerter.push_back(programm);
        woerter.insert(woerter.end(), a.argumente.begin(), a.argumente.end());
        // The pointers refer into the strings of woerter, so that vector must be complete before
        // this loop; a later growth would leave argv dangling. The same order holds for umgebung
        // and envp.
        for (auto& w : woerter) argv.push_back(w.data());
        argv.push_back(nullptr);
        if (a.start.umgebung) {
            for (const auto& [name, wert] : *a.start.umgebung) umgebung.push_back(name + "=" + wert);
            for (auto& e : umgebung) envp.push_back(e.data());
            envp.push_back(nullptr);
        }
        if (a.start.arbeitsordner) ordner = a.start.arbeitsordner->string();
    }
    char* const* env() const { return envp.empty() ? environ : const_cast<char* const*>(envp.data()); }
};

// Sends the errno value to the waiting parent through the report pipe. _exit skips exit handlers
// and stdio flushing, which belong to the parent's copy of the state.
[[noreturn]] void im_kind_scheitern(int meldung, int fehler) {
    [[maybe_unused]] ssize_t n = ::write(meldung, &fehler, sizeof fehler);
    ::_exit(127);
}

// The child's side after fork: lifetime binding, process group, standard handles, working folder.
[[noreturn]] void im_kind(const Startdaten& d, const Kindauftrag& a, pid_t eltern, int ein, int aus, int fehler, int meldung) {
    if (a.binden) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) im_kind_scheitern(meldung, errno);
        // The death signal covers only a parent that dies after prctl. If it was already gone, the
        // parent id has changed, and the child quits without a report since nobody is left to read
        // it.
        if (::getppid() != eltern) ::_exit(127);
    }
    if (a.beim_fristende == Fristende::prozessbaum) ::setpgid(0, 0);
    // The signal mask survives exec, and kind_ausfuehren() has SIGPIPE blocked while it forks.
    // Without this reset the started program would inherit that block.
    sigset_t leer;
    sigemptyset(&leer);
    ::sigprocmask(SIG_SETMASK, &leer, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    if (ein >= 0) {
        if (::dup2(ein, 0) < 0 || ::dup2(aus, 1) < 0 || ::dup2(fehler, 2) < 0) im_kind_scheitern(meldung, errno);
    } else {
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
    }
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    // A failed chdir is reported like a failed exec, so the program is not run in the wrong
    // folder.
    if (!d.ordner.empty() && ::chdir(d.ordner.c_str()) != 0) im_kind_scheitern(meldung, errno);
    ::execve(d.programm.c_str(), const_cast<char* const*>(d.argv.data()), d.env());
    // Reached only if execve returned, which means it failed.
    im_kind_scheitern(meldung, errno);
}

// Forks the child and waits until exec has succeeded or failed; throws on failure.
pid_t starten(const Startdaten& d, const Kindauftrag& a, int ein, int aus, int fehler) {
    Fd meldung_lesen, meldung_schreiben;
    rohr(meldung_lesen, meldung_schreiben);
    // Taken before the fork, so the child can compare it with its current parent.
    pid_t eltern = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) throw KindNichtGestartet(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) im_kind(d, a, eltern, ein, aus, fehler, meldung_schreiben.fd);
    // Parent and child both set the group, so it exists whichever of them runs first. The later
    // kill on -pid depends on it.
    if (a.beim_fristende == Fristende::prozessbaum) ::setpgid(pid, pid);
    // Must happen before the read: with its own write end open, the parent would wait forever for
    // end of file.
    meldung_schreiben.schliessen();
    int fehlercode = 0;
    ssize_t n;
    do n = ::read(meldung_lesen.fd, &fehlercode, sizeof fehlercode);
    while (n < 0 && errno == EINTR);
    if (n > 0) {
        int status = 0;
        // Collects the failed child before throwing, so that it does not stay behind as a zombie.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        throw KindNichtGestartet("Start abgewiesen: " + a.programm.string() + ": " + std::strerror(fehlercode));
    }
    return pid;
}

// Blocks SIGPIPE for the calling thread while it writes to a child's standard input, so that a
// child that closes its input early gives EPIPE instead of ending the program.
class SigpipeSperre {
public:
    SigpipeSperre() {
        sigemptyset(&menge_);
        sigaddset(&menge_, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &menge_, &alt_);
    }
    ~SigpipeSperre() {
        sigset_t anstehend;
        sigpending(&anstehend);
        // A SIGPIPE raised by a write is still pending here. It is consumed before the old mask
        // returns, because unblocking would otherwise deliver it and could end the program.
        if (sigismember(&anstehend, SIGPIPE)) {
            timespec null{0, 0};
            ::sigtimedwait(&menge_, nullptr, &null);
        }
        ::pthread_sigmask(SIG_SETMASK, &alt_, nullptr);
    }
    SigpipeSperre(const SigpipeSperre&) = delete;
    SigpipeSperre& operator=(const SigpipeSperre&) = delete;

private:
    sigset_t menge_{};
    sigset_t alt_{};
};

// True when the child has ended. A child that cannot be waited for (the program was started
// with SIGCHLD ignored, so the system reaped it) counts as ended with an unknown status, never
// as a success: gewartet is then false.
bool beendet(pid_t pid, int& status, bool& gewartet) {
    pid_t r;
    do r = ::waitpid(pid, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    gewartet = r == pid;
    return r == pid || (r < 0 && errno == ECHILD);
}

// Fills exactly the field that fits: exit_code for a normal exit, signal for a child ended by a
// signal.
void status_uebernehmen(int status, Kindergebnis& e) {
    if (WIFEXITED(status)) e.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
}

}  // namespace

FensterEinstellungen no_window_kwargs() { return {}; }

// Only reports the state. The binding is made by the child itself between fork and exec and cannot
// be added to a running process from outside.
bool an_lebenszeit_binden(const Kindprozess& proc) noexcept { return proc.pid > 0 && proc.gebunden; }

Kindergebnis kind_ausfuehren(const Kindauftrag& auftrag) {
    programm_pruefen(auftrag);
    Startdaten daten(auftrag);
    Fd ein_l, ein_s, aus_l, aus_s, fehler_l, fehler_s;
    rohr(ein_l, ein_s);
    rohr(aus_l, aus_s);
    rohr(fehler_l, fehler_s);
    SigpipeSperre sperre;
    pid_t pid = starten(daten, auftrag, ein_l.fd, aus_s.fd, fehler_s.fd);
    ein_l.schliessen();
    aus_s.schliessen();
    fehler_s.schliessen();
    // With non-blocking ends one full or empty pipe cannot stall the others. A blocking write of a
    // large input could deadlock with a child that is itself waiting for its output to be read.
    for (int fd : {ein_s.fd, aus_l.fd, fehler_l.fd}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    Kindergebnis ergebnis;
    ergebnis.gebunden = auftrag.binden;
    Fd pidfd;
    // Lets poll wake up as soon as the child ends. Where the call is not available the value is
    // -1, and the loop falls back to a short tick.
    pidfd.fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));

    const auto beginn = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> ende_frist;
    if (auftrag.frist) ende_frist = beginn + *auftrag.frist;
    std::optional<std::chrono::steady_clock::time_point> ende_nachlesen;
    std::size_t geschrieben = 0;
    bool kind_beendet = false;
    bool gewartet = false;
    int status = 0;
    // With nothing to write, closing at once gives the child end of file on its input.
    if (auftrag.eingabe.empty()) ein_s.schliessen();

    // Runs until the child has ended and both outputs are closed, or until the time for remaining
    // output is used up. The child's end alone is not enough, since data may still sit in the
    // pipes.
    while (aus_l.fd >= 0 || fehler_l.fd >= 0 || !kind_beendet) {
        // Checked before deadline and cancelling, so a child that has already finished keeps its
        // real status.
        if (!kind_beendet && beendet(pid, status, gewartet)) {
            kind_beendet = true;
            if (gewartet) status_uebernehmen(status, ergebnis);
            ein_s.schliessen();
            pidfd.schliessen();
            // A descendant can hold the outputs open long after the child is gone; this limit
            // keeps the loop from waiting for it.
            ende_nachlesen = std::chrono::steady_clock::now() + 2s;
            continue;
        }
        auto jetzt = std::chrono::steady_clock::now();
        if (kind_beendet && jetzt >= *ende_nachlesen) break;
        const bool stopp = !kind_beendet && soll_abbrechen(auftrag);
        // If cancelling and the deadline coincide, only abgebrochen is set.
        if (!kind_beendet && ((ende_frist && jetzt >= *ende_frist) || stopp)) {
            (stopp ? ergebnis.abgebrochen : ergebnis.frist_ueberschritten) = true;
            ::kill(auftrag.beim_fristende == Fristende::prozessbaum ? -pid : pid, SIGKILL);
            auto grenze = std::chrono::steady_clock::now() + 15s;
            while (!beendet(pid, status, gewartet) && std::chrono::steady_clock::now() < grenze)
                std::this_thread::sleep_for(5ms);
            // Fixed values replace whatever waitpid delivered, so a child killed here looks the
            // same to the caller whether or not it could be collected within the 15 seconds.
            ergebnis.exit_code = -1;
            ergebnis.signal = SIGKILL;
            kind_beendet = true;
            ein_s.schliessen();
            pidfd.schliessen();
            ende_nachlesen = std::chrono::steady_clock::now() + 2s;
            continue;
        }
        std::vector<pollfd> fds;
        if (aus_l.fd >= 0) fds.push_back({aus_l.fd, POLLIN, 0});
        if (fehler_l.fd >= 0) fds.push_back({fehler_l.fd, POLLIN, 0});
        if (ein_s.fd >= 0) fds.push_back({ein_s.fd, POLLOUT, 0});
        if (pidfd.fd >= 0) fds.push_back({pidfd.fd, POLLIN, 0});
        auto naechstes = kind_beendet ? *ende_nachlesen : (ende_frist ? *ende_frist : jetzt + 1h);
        // The cast cuts off fractions, so one millisecond is added: with 0.4 ms left, poll waits 1
        // ms instead of spinning with a timeout of 0.
        auto warten = std::chrono::duration_cast<std::chrono::milliseconds>(naechstes - jetzt).count() + 1;
        // Without a process descriptor the end of the child is noticed by a short tick.
        if (!kind_beendet && pidfd.fd < 0) warten = std::min<long long>(warten, 10);
        if (!kind_beendet && auftrag.abbrechen) warten = std::min<long long>(warten, ABBRUCH_TAKT.count());
        int r = ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(warten, 60000)));
        if (r < 0 && errno != EINTR) throw Error(std::string("poll: ") + std::strerror(errno));
        // Closed pipes have fd -1 and match no entry. An event on the process descriptor needs no
        // branch here, because the next round calls beendet() anyway.
        for (const auto& p : fds) {
            if (p.revents == 0) continue;
            if (p.fd == ein_s.fd) {
                ssize_t n = ::write(ein_s.fd, auftrag.eingabe.data() + geschrieben, auftrag.eingabe.size() - geschrieben);
                if (n > 0) geschrieben += static_cast<std::size_t>(n);
                // EAGAIN and EINTR mean "try again later". Other errors, such as EPIPE from a
                // child that stopped reading, just end the input and do not fail the run. Once
                // everything is written, closing signals end of file.
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || geschrieben == auftrag.eingabe.size()) ein_s.schliessen();
            } else if (p.fd == aus_l.fd || p.fd == fehler_l.fd) {
                Fd& quelle = p.fd == aus_l.fd ? aus_l : fehler_l;
                std::string& ziel = p.fd == aus_l.fd ? ergebnis.ausgabe : ergebnis.fehlerausgabe;
                char puffer[16384];
                ssize_t n = ::read(quelle.fd, puffer, sizeof puffer);
                if (n > 0)
                    ziel.append(puffer, static_cast<std::size_t>(n));
                else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    quelle.schliessen();
            }
        }
    }
    return ergebnis;
}

bool kind_starten_ohne_warten(const Kindauftrag& auftrag) noexcept {
    try {
        programm_pruefen(auftrag);
        Kindauftrag ungebunden = auftrag;
        ungebunden.binden = false;
        // Keeps im_kind() from making a new process group, which is needed only where a whole tree
        // may have to be killed.
        ungebunden.beim_fristende = Fristende::nur_kind;
        Startdaten daten(ungebunden);
        // A short-lived intermediate process starts the child and ends at once, so the child is
        // adopted by the system and never remains as a zombie of this program.
        Fd meldung_lesen, meldung_schreiben;
        rohr(meldung_lesen, meldung_schreiben);
        pid_t zwischen = ::fork();
        if (zwischen < 0) return false;
        if (zwischen == 0) {
            pid_t eltern = ::getpid();
            pid_t kind = ::fork();
            // The -1 descriptors make im_kind() connect the standard handles to /dev/null.
            if (kind == 0) im_kind(daten, ungebunden, eltern, -1, -1, -1, meldung_schreiben.fd);
            ::_exit(kind < 0 ? 127 : 0);
        }
        meldung_schreiben.schliessen();
        int status = 0;
        while (::waitpid(zwischen, &status, 0) < 0 && errno == EINTR) {
        }
        // Status 127 means the second fork failed, so there is no child whose report could be
        // read.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
        int fehlercode = 0;
        ssize_t n;
        do n = ::read(meldung_lesen.fd, &fehlercode, sizeof fehlercode);
        while (n < 0 && errno == EINTR);
        // End of file without data shows that exec succeeded; received bytes are the errno of a
        // failed start.
        return n == 0;
    } catch (...) {
        erwartet_melden("procutil.kind_starten_ohne_warten");
        return false;
    }
}

#endif

// Counts the processors this process may run on, not those installed: on a machine with 64, an
// affinity mask of 4 gives 4. If the mask cannot be read, the standard library's value is used,
// which may be 0 when unknown, so callers need a lower bound of their own.
unsigned verfuegbare_prozessoren() noexcept {
#ifdef __linux__
    cpu_set_t maske;
    CPU_ZERO(&maske);
    if (::sched_getaffinity(0, sizeof maske, &maske) == 0 && CPU_COUNT(&maske) > 0) return static_cast<unsigned>(CPU_COUNT(&maske));
#endif
    return std::thread::hardware_concurrency();
}

}  // namespace quarvel
