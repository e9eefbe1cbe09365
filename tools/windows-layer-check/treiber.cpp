// Link driver of the Windows layer check: touches every operation of the Windows implementation,
// the registry, the file lock, the shell's shortcut object, the child runner and package
// identity, so that the cross linker must resolve each Win32 call.
// The layer links without the frame (package identity is the one frame module checked with it);
// this program is linked, never run.
#include <cstdio>

#include "quarvel/desktop/codesignatur.hpp"
#include "quarvel/desktop/einrichtung.hpp"
#include "quarvel/frame/paketidentitaet.hpp"
#include "quarvel/plattform/dateisperre.hpp"
#include "quarvel/plattform/plattform.hpp"
#include "quarvel/plattform/procutil.hpp"
#include "quarvel/plattform/registry.hpp"
#include "quarvel/plattform/systemwerkzeug.hpp"

// Each result, whether a string length, a flag, an optional's has_value or an exit code, is added
// to one int, so the sum has no meaning beyond giving every call a use. The argc tests depend on a
// value known only at run time, so the calls behind them are still compiled and need their symbols
// at link time. A new operation belongs here as one more term.
int main(int argc, char** argv) {
    using namespace quarvel;
    Plattform& p = system();
    MacOS mac;
    Windows w;
    int n = 0;
    // The braced list must deduce a single element type, so the MacOS and Windows addresses are
    // cast to the base pointer that &p already has. Without the casts the loop does not compile.
    for (Plattform* q : {&p, static_cast<Plattform*>(&mac), static_cast<Plattform*>(&w)}) {
        n += static_cast<int>(q->kennung().size() + q->anzeigename().size());
        n += q->verknuepfungen_pflegen(nullptr, "de") + q->kontextmenue_sicherstellen(nullptr, "de");
        n += q->kontextmenue_entfernen(nullptr) + static_cast<int>(q->kontextmenue_name().size());
        n += static_cast<int>(q->no_window_kwargs().erstellungsflags) + q->an_lebenszeit_binden(Kindprozess{});
        n += q->which_sicher("soffice").has_value() + static_cast<int>(q->sicheres_arbeitsverzeichnis().size());
        n += q->startumgebung().arbeitsordner.has_value();
        n += static_cast<int>(q->datenordner().size() + q->protokollordner().size());
        if (argc > 2) n += q->datei_oeffnen(argv[1]) + q->im_dateiverwalter_zeigen(argv[1]);
        n += static_cast<int>(q->schriftordner().size() + q->ersatzschriften("serif").size() + q->werkzeugorte("soffice").size());
        n += static_cast<int>(q->aktualisierungspfad().size()) + q->geheim_ablegen("a", "b") + q->geheim_holen("a").has_value();
        n += static_cast<int>(q->ocr_maschine().size()) + q->doc_umwandlung_moeglich() + q->doc_nach_docx("a", "b", 1.0);
        n += q->selbstaktualisierung() + q->sandkasten();
        n += q->benannten_mutex_halten("Semvora_Running_Mutex") + q->anwendungs_id_setzen("orsavik.Semvora");
        if (argc > 3) n += q->fehlermeldung_zeigen("Semvora", argv[1]);
    }
    if (argc > 1) {
        Kindauftrag a;
        a.programm = argv[1];
        a.binden = true;
        a.beim_fristende = Fristende::prozessbaum;
        // C++ leaves the order of the two operands of + open, so either start may come first; both
        // take the same order a.
        n += kind_ausfuehren(a).exit_code + kind_starten_ohne_warten(a);
    }
    n += static_cast<int>(powershell().size() + taskkill().size() + explorer().size() + systemverzeichnis().size());
    n += is_packaged() + is_store_package() + is_web_package() + static_cast<int>(anwendungskennung().size());
    n += dpapi_schuetzen("x").has_value() + dpapi_entschuetzen("x").has_value();
    n += static_cast<int>(eigenes_programm().native().size());
    auto reg = system_registry();
    n += reg->wert(Wurzel::hkcu, "Software", "").has_value() + reg->existiert(Wurzel::hkcr, ".docx");
    n += static_cast<int>(reg->unterschluessel(Wurzel::hklm, "Software").size());
    // With argc at 4, argv[1] to argv[3] exist. argv[1] serves as registry key and as shortcut
    // target, argv[2] as the value written, argv[3] as lock path and shortcut path.
    if (argc > 3) {
        reg->setzen(Wurzel::hkcu, argv[1], "", argv[2]);
        n += reg->loeschen(Wurzel::hkcu, argv[1]);
        // A named object, so it lives until the closing brace and spans the shortcut call; an
        // unnamed temporary would be destroyed at its semicolon.
        Dateisperre sperre(argv[3]);
        einrichtung::com_verknuepfung_schreiben(argv[3], einrichtung::Verknuepfung{.ziel = argv[1]});
    }
    n += static_cast<int>(einrichtung::ansi_seite(u"C:\\x").size());
    // An empty result counts as 1 here.
    if (argc > 1) n += static_cast<int>(codesignatur::winverifytrust(argv[1]).value_or(1));
    std::printf("%d\n", n);
    return 0;
}
