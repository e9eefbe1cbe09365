/*
 * Runs the Word and LibreOffice conversions of a document and turns their outcomes into a path, a
 * yes or no, or a result with its reason. The platform test, the jobs and the pause between
 * attempts are reached through the Wordzugang passed in, and the overloads without one pass the
 * process's real one. A Word failure does not leave as an exception where the code foresees it:
 * printing goes on to LibreOffice, the reflow answers false, and the re-save returns its reason.
 * The reflow probe is state shared by the whole process, so its answer is written and read under
 * its mutex.
 */
#include "quarvel/printing/word_druck.hpp"

#include <algorithm>
#include <cctype>
#include <thread>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "quarvel/base/zip.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/plattform/plattform.hpp"
#include "quarvel/reading/umwandlung.hpp"

namespace quarvel::printing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The answer's failure text, or empty text.
std::string fehlertext(const Auftragsantwort& a) {
    // An answer without a result gives empty text, the same as a result that carries no failure
    // text. Callers that need a message put their own wording in place of the empty text.
    if (!a.ergebnis) return {};
    const auto it = a.ergebnis->find("fehler");
    return it != a.ergebnis->end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A missing result, a missing key and a value that is not a boolean all count as false, so a
// malformed answer cannot raise a type error here.
bool wahr(const Auftragsantwort& a, const char* schluessel) {
    if (!a.ergebnis) return false;
    const auto it = a.ergebnis->find(schluessel);
    return it != a.ergebnis->end() && it->is_boolean() && it->get<bool>();
}

// The first n code points of a UTF-8 text.
std::string gekuerzt(const std::string& text, std::size_t n) {
    // Counts the bytes that begin a code point and cuts in front of the one after the n-th, so a
    // multi-byte character is not split. With "äbc" and n = 2, "ä" and "b" are counted, and "c" at
    // byte 3 ends the text: the result is the 3 bytes of "äb".
    std::size_t zeichen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes have the bit form 10xxxxxx; they belong to the character already
        // counted.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (zeichen++ == n) return text.substr(0, i);
    }
    return text;
}

bool datei_mit_inhalt(const fs::path& p) {
    std::error_code ec;
    // On an error file_size returns the largest value of its type, which would pass as a size
    // above zero. Testing ec last turns that case into false.
    return fs::is_regular_file(p, ec) && fs::file_size(p, ec) > 0 && !ec;
}

bool existiert(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// A failure text of a damaged file: the re-save is not tried again.
bool beschaedigt(std::string text) {
    // The German spellings are matched as written, before the text is lowered; "corrupt" is
    // matched in any letter case. The parameter is a copy because it is lowered in place.
    if (text.find("beschädigt") != std::string::npos || text.find("beschaedigt") != std::string::npos) return true;
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.find("corrupt") != std::string::npos;
}

Reflowprobe& prozessprobe() {
    // Lives as long as the process and is handed out by reference: a Reflowprobe holds a mutex and
    // cannot be copied, and callers must share the one kept answer.
    static Reflowprobe p;
    return p;
}

}  // namespace

bool unter_windows() {
    try {
        // Both conditions must hold: the first is asked at run time, the second is fixed when the
        // program is built.
        return system().kennung() == KENNUNG_WINDOWS && fs::path::preferred_separator == '\\';
    } catch (const std::exception&) {
        stille_ausnahme("native_docx._unter_windows");
        return false;
    }
}

const Wordzugang& echter_wordzugang() {
    // Built at the first call and then shared; the initialisation of a local static runs once even
    // when several threads arrive together.
    static const Wordzugang z = [] {
        Wordzugang w;
        w.unter_windows = [] { return unter_windows(); };
        w.auftrag = [](std::string_view art, const fs::path& quelle, const fs::path& ziel, double sekunden) {
            return word_auftrag(art, quelle, ziel, sekunden);
        };
        w.libreoffice = [](const fs::path& quelle, std::string_view ziel, const fs::path& outdir) {
            return reading::libreoffice_versuchen(quelle, ziel, outdir);
        };
        w.warten = [](std::chrono::milliseconds dauer) { std::this_thread::sleep_for(dauer); };
        return w;
    }();
    return z;
}

std::optional<fs::path> docx_to_pdf(const fs::path& docx, const fs::path& outdir, const Wordzugang& z,
                                    reading::Officefehler* warum) {
    fs::path name = docx.filename();
    // Only the last extension is replaced: "a.b.docx" gives "a.b.pdf" in outdir.
    const fs::path erwartet = outdir / name.replace_extension(".pdf");
    if (z.unter_windows()) {
        const Auftragsantwort a = z.auftrag("docx_zu_pdf", docx, erwartet, WORD_FRIST_DRUCK);
        if (a.ok()) {
            // The result's own target path goes before the expected one. If the file named there
            // does not exist, the run falls through to LibreOffice although the job reported
            // success.
            fs::path geschrieben = erwartet;
            const auto ziel = a.ergebnis->find("ziel");
            if (ziel != a.ergebnis->end() && ziel->is_string() && !ziel->get<std::string>().empty())
                geschrieben = utf8_pfad(ziel->get<std::string>());
            if (existiert(geschrieben)) return geschrieben;
        } else if (const std::string fehler = fehlertext(a); !fehler.empty()) {
            log_note("native_docx._docx_to_pdf (Word)", fehler);
        }
    }
    // Reached on other systems and after any Word attempt that left no PDF, so a failure of Word
    // alone does not show in warum.
    const reading::Officeergebnis lo = z.libreoffice(docx, DRUCKFILTER, outdir);
    if (lo.datei && existiert(erwartet)) return erwartet;
    // When LibreOffice names a file but the expected path is empty, there is no failure code to
    // pass on, so the outcome is given as misslungen.
    if (warum) *warum = lo.datei ? reading::Officefehler::misslungen : lo.fehler;
    return std::nullopt;
}

std::optional<fs::path> docx_to_pdf(const fs::path& docx, const fs::path& outdir, reading::Officefehler* warum) {
    return docx_to_pdf(docx, outdir, echter_wordzugang(), warum);
}

bool word_pdf_to_docx(const fs::path& pdf, const fs::path& out_docx, const Wordzugang& z) {
    if (!z.unter_windows()) return false;
    const Auftragsantwort a = z.auftrag("pdf_zu_docx", pdf, out_docx, WORD_FRIST_PDF_ZU_DOCX);
    // A job that did not finish or brought no result answers false without a log entry; the entry
    // below is for failures that came back with a result.
    if (!a.fertig || !a.ergebnis) return false;
    if (!a.ok()) {
        const std::string fehler = fehlertext(a);
        log_note("native_docx.word_pdf_to_docx", fehler.empty() ? "ohne Angabe" : fehler);
        return false;
    }
    return true;
}

bool word_pdf_to_docx(const fs::path& pdf, const fs::path& out_docx) {
    return word_pdf_to_docx(pdf, out_docx, echter_wordzugang());
}

bool word_pdf_reflow_moeglich(Reflowprobe& probe, const Wordzugang& z) {
    // Held during the whole probe job, so a second caller waits, up to the probe's time limit, and
    // then gets the kept answer instead of starting Word again.
    std::lock_guard lock(probe.wache);
    if (probe.moeglich) return *probe.moeglich;
    // Writes answer and reason together, so that a kept false has its reason. The paths below that
    // can end the probe go through it, which is why the value can be read without a test at the
    // end.
    const auto festhalten = [&probe](bool moeglich, std::string grund) {
        probe.moeglich = moeglich;
        probe.grund = std::move(grund);
        return moeglich;
    };
    if (!z.unter_windows()) return festhalten(false, "kein Windows");
    // Declared outside the try block so that the folder can be removed after an exception too; it
    // stays empty when creating the folder itself failed.
    std::optional<fs::path> ordner;
    try {
        ordner = arbeitsordner("semvora_wordprobe_");
        const std::string pdf = probe_pdf(*ordner);
        if (pdf.empty()) {
            festhalten(false, "Probedatei liess sich nicht erzeugen");
        } else {
            // The checks after the job run from the coarsest failure to the finest: no answer, a
            // reported failure, success without a non-empty file. The time limit is cast to int
            // for the message, so 45.0 appears as "45" and not "45.000000".
            const fs::path docx = *ordner / "probe.docx";
            const Auftragsantwort a = z.auftrag("pdf_zu_docx", utf8_pfad(pdf), docx, WORD_FRIST_PROBE);
            if (!a.fertig || !a.ergebnis)
                festhalten(false, "Word antwortete nicht binnen " + std::to_string(static_cast<int>(WORD_FRIST_PROBE)) +
                                      " Sekunden; moeglicherweise steht ein Hinweisfenster offen");
            else if (!a.ok())
                festhalten(false, fehlertext(a).empty() ? "Word lieferte kein Ergebnis" : fehlertext(a));
            else if (!datei_mit_inhalt(docx))
                festhalten(false, "Word schrieb keine Datei");
            else
                festhalten(true, "");
        }
    } catch (const std::exception&) {
        stille_ausnahme("native_docx.word_pdf_reflow_moeglich");
        festhalten(false, "Pruefung scheiterte");
    }
    if (ordner) ordner_entfernen(*ordner, "native_docx.word_pdf_reflow_moeglich:aufraeumen");
    return *probe.moeglich;
}

bool word_pdf_reflow_moeglich() { return word_pdf_reflow_moeglich(prozessprobe(), echter_wordzugang()); }

std::string word_pdf_reflow_grund() {
    Reflowprobe& p = prozessprobe();
    // Waits while a probe is running. Before the first probe the reason is empty as well, so an
    // empty text alone does not prove that the reflow works.
    std::lock_guard lock(p.wache);
    return p.grund;
}

Nachspeicherung word_normalize_docx(const fs::path& pfad, const Wordzugang& z) {
    if (!z.unter_windows()) return {false, "kein Windows"};
    // Checksum of the file before the first attempt. It stays empty when the file cannot be read,
    // and the comparison further down is then left out.
    std::string vorher;
    try {
        vorher = sha256_gelesen(pfad);
    } catch (const std::exception&) {
        erwartetes_fehlschlagen("native_docx.word_normalize_docx:pruefsumme");
    }
    Auftragsantwort a = z.auftrag("docx_normalisieren", pfad, {}, WORD_FRIST_NORMALISIEREN);
    // Set only when a second attempt was made, so that its failure message can name the first
    // failure too.
    std::string erster_versuch;
    if (!a.ok()) {
        const std::string fehler = a.fertig && a.ergebnis ? fehlertext(a) : std::string();
        const std::string erster = gekuerzt(fehler.empty() ? "ohne Rueckmeldung" : fehler, 200);
        // A damaged file is tried once; anything else (a time-out above all) once more.
        if (!beschaedigt(erster)) {
            // The pause lies between the attempts. The second answer replaces the first
            // completely, and the checks below judge that one alone.
            z.warten(2000ms);
            a = z.auftrag("docx_normalisieren", pfad, {}, WORD_FRIST_NORMALISIEREN);
            erster_versuch = erster;
        }
    }
    // Covers a last attempt that timed out or broke off; the checks after it may rely on a result
    // being there.
    if (!a.fertig || !a.ergebnis) return {false, "Word-Aufruf ohne Rueckmeldung (Zeitgrenze oder Prozessfehler)"};
    if (!a.ok()) {
        const std::string fehler = fehlertext(a);
        std::string grund = gekuerzt(fehler.empty() ? "Word meldete keinen Erfolg" : fehler, 300);
        if (!erster_versuch.empty()) grund += " | erster Versuch: " + erster_versuch;
        return {false, std::move(grund)};
    }
    // A repair is a finding, not a failure: the text travels in grund of a successful outcome,
    // provided the checks below pass.
    std::string befund;
    if (wahr(a, "repariert")) {
        const auto meldung = a.ergebnis->find("oeffnungsfehler");
        const std::string text = meldung != a.ergebnis->end() && meldung->is_string() && !meldung->get<std::string>().empty()
                                     ? meldung->get<std::string>()
                                     : std::string("ohne Angabe");
        befund =
            "Word hielt die erzeugte Datei fuer beschaedigt und hat sie beim Oeffnen repariert; die ausgelieferte "
            "Fassung stammt danach von Word selbst. Meldung: " +
            text;
    }
    if (!vorher.empty()) {
        std::string nachher;
        try {
            nachher = sha256_gelesen(pfad);
        } catch (const std::exception&) {
            erwartetes_fehlschlagen("native_docx.word_normalize_docx:pruefsumme");
        }
        // Compared with the state before both attempts. If the second checksum cannot be taken,
        // nachher is empty and differs from vorher, so the decision falls to the check of the
        // package below.
        if (nachher == vorher) return {false, "Word meldete Erfolg, die Datei ist aber unveraendert geblieben"};
    }
    if (!von_word_geschrieben(pfad)) return {false, "Word meldete Erfolg, die Datei traegt aber nicht Words Serialisierung"};
    return {true, std::move(befund)};
}

Nachspeicherung word_normalize_docx(const fs::path& pfad) { return word_normalize_docx(pfad, echter_wordzugang()); }

std::string probe_pdf(const fs::path& ordner) {
    const fs::path pfad = ordner / "probe.pdf";
    try {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFObjectHandle schrift = QPDFObjectHandle::newDictionary();
        schrift.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
        schrift.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
        // Helvetica is one of the standard PDF fonts, so the page needs no embedded font program.
        schrift.replaceKey("/BaseFont", QPDFObjectHandle::newName("/Helvetica"));
        schrift.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
        QPDFObjectHandle schriften = QPDFObjectHandle::newDictionary();
        schriften.replaceKey("/F1", pdf.makeIndirectObject(schrift));
        QPDFObjectHandle mittel = QPDFObjectHandle::newDictionary();
        mittel.replaceKey("/Font", schriften);
        QPDFObjectHandle seite = QPDFObjectHandle::newDictionary();
        seite.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        // A4 in points: 210 mm / 25.4 * 72 = 595.2756 and 297 mm / 25.4 * 72 = 841.8898.
        seite.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 595.2756, 841.8898)));
        seite.replaceKey("/Resources", mittel);
        seite.replaceKey("/Contents",
                         QPDFObjectHandle::newStream(&pdf, "BT /F1 12 Tf 72 760 Td (Semvora Probe) Tj ET\n"));
        // The false asks for the page to be appended at the end instead of inserted at the front.
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(seite)), false);
        QPDFWriter schreiber(pdf, pfad.c_str());
        schreiber.write();
        if (datei_mit_inhalt(pfad)) return pfad_utf8(pfad);
    } catch (const std::exception&) {
        stille_ausnahme("native_docx._probe_pdf");
    }
    return {};
}

bool von_word_geschrieben(const fs::path& pfad) {
    try {
        const zip::Archive paket = zip::Archive::open(pfad);
        const zip::Entry* app = paket.find("docProps/app.xml");
        if (!app) return false;
        zip::EntryStream strom = paket.stream(*app);
        // The buffer bounds what is unpacked of the entry; a name that begins before byte 4000 and
        // ends after it is not found.
        std::string kopf(4000, '\0');
        std::size_t gelesen = 0;
        // One read may deliver less than was asked for, so reading goes on until the buffer is
        // full or a read gives 0 bytes.
        while (gelesen < kopf.size()) {
            const std::size_t n = strom.read(kopf.data() + gelesen, kopf.size() - gelesen);
            if (n == 0) break;
            gelesen += n;
        }
        // Cuts off the unfilled rest, so that the search sees just the bytes read.
        kopf.resize(gelesen);
        // Two searches are needed because "Microsoft Office Word" does not contain "Microsoft
        // Word".
        return kopf.find("Microsoft Office Word") != std::string::npos || kopf.find("Microsoft Word") != std::string::npos;
    } catch (const std::exception&) {
        // What cannot be read is no proof of Word's serialisation.
        erwartetes_fehlschlagen("native_docx._von_word_geschrieben");
        return false;
    }
}

}  // namespace quarvel::printing
