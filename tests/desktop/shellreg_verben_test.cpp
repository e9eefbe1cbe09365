/*
 * Drives registration, removal and status of the menu verbs, and the files written for them,
 * against fakes. `Aufbau` joins an in-memory registry, a fake system and a settings store in a
 * scratch folder; `umfeld()` packs them into the environment the functions under test receive. The
 * registry's hook records the order of calls, makes one fail or holds a thread, while its counters
 * show whether anything was written at all. The stamp under `shell/stand` links the runs: it is
 * stored after a complete registration and read at the next one.
 */
#include <chrono>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "quarvel/desktop/shellreg.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "tests/desktop/registry_attrappe.hpp"
#include "tests/plattform/attrappe.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel;
using namespace quarvel::shellreg;
using quarvel::testing::Attrappe;
using quarvel::testing::ScratchDir;
using quarvel::testing::SpeicherRegistry;

namespace {

const std::string EXE = "C:\\Programme\\Semvora\\Semvora.exe";
const std::string DOCX_MERKEN = "Software\\Classes\\SystemFileAssociations\\.docx\\shell\\SemvoraMerken";
const std::string ORDNER_VERGLEICHEN = "Software\\Classes\\Directory\\shell\\SemvoraVergleichen";
const std::string LABEL_DE = "Ausgangsdokument f\xC3\xBCr Vergleich w\xC3\xA4hlen (Semvora)";
const std::string LABEL_EN = "Select as source document for comparison (Semvora)";

struct Aufbau {
    // Shared with the Umfeld, so a test can set hooks and read counters on the very registry the
    // code works with.
    std::shared_ptr<SpeicherRegistry> reg = std::make_shared<SpeicherRegistry>();
    Attrappe sys;
    // Read through a function at the time of the query, so a test can change it even after
    // `umfeld()` has been called.
    bool paket = false;
    ScratchDir dir;
    // Must stay below `dir`: members are initialised in the order of declaration, and the path of
    // the store needs the folder.
    JsonSettings settings{dir / "einstellungen.json"};

    Aufbau() {
        sys.programm = EXE;
        sys.dateien.insert(EXE);
    }
    // The package query captures `this`, so the result must not be used after its Aufbau is gone.
    // Tests change single fields of the returned value to vary the surroundings.
    Umfeld umfeld() {
        Umfeld u;
        u.windows = true;
        u.registry = reg;
        u.im_paket = [this] { return paket; };
        u.zugang = sys.zugang();
        u.version = "4.3.39";
        return u;
    }
    std::optional<std::string> befehl(const std::string& verbschluessel) const {
        return reg->wert(Wurzel::hkcu, verbschluessel + "\\command", "");
    }
    std::string stand() const { return settings.value("shell/stand", "").get<std::string>(); }
    // Counts the verbs whose command matches the present program path exactly and that also carry
    // a label, so entries for an earlier path count as missing. A full registration gives 22. The
    // reads pass through the hook as `wert`.
    int vollstaendige() const {
        int n = 0;
        for (const auto& zweig : zweige())
            for (const auto& verb : verben_fuer(zweig)) {
                const std::string k = zweig + "\\" + std::string(verb.schluessel);
                const auto b = befehl(k);
                n += b && *b == "\"" + sys.programm + "\" " + std::string(verb.schalter) + " \"%1\"" &&
                     reg->wert(Wurzel::hkcu, k, "MUIVerb").has_value();
            }
        return n;
    }
};

}  // namespace

TEST(ShellVerben, WritesEveryKeyCommandFirstThenNothingWhileTheStampHolds) {
    Aufbau a;
    std::vector<std::string> gesetzt;
    a.reg->stoerung = [&](const std::string& op, const std::string& s) {
        if (op == "setzen") gesetzt.push_back(s);
    };
    ASSERT_TRUE(sicherstellen(a.umfeld(), &a.settings, "de"));
    EXPECT_EQ(a.vollstaendige(), 22);
    ASSERT_GE(gesetzt.size(), 2u);
    // The command is written before the label, so a run broken off in between does not leave a
    // visible entry that starts nothing.
    EXPECT_EQ(gesetzt[0], DOCX_MERKEN + "\\command");
    EXPECT_EQ(gesetzt[1], DOCX_MERKEN);
    EXPECT_EQ(a.reg->wert(Wurzel::hkcu, DOCX_MERKEN, ""), LABEL_DE);
    EXPECT_EQ(a.reg->wert(Wurzel::hkcu, DOCX_MERKEN, "MUIVerb"), LABEL_DE);
    EXPECT_EQ(a.reg->wert(Wurzel::hkcu, DOCX_MERKEN, "MultiSelectModel"), "Player");
    EXPECT_EQ(a.reg->wert(Wurzel::hkcu, DOCX_MERKEN, "Icon"), EXE + ",0");
    EXPECT_EQ(a.befehl(ORDNER_VERGLEICHEN), "\"" + EXE + "\" --vergleichen \"%1\"");
    // The stamp joins version, language and command template with bars; a change in one of them
    // makes it differ.
    EXPECT_EQ(a.stand(), "4.3.39|de|\"" + EXE + "\" {schalter} \"%1\"");

    const int vorher = a.reg->schreibvorgaenge;
    EXPECT_TRUE(sicherstellen(a.umfeld(), &a.settings, "de"));
    // The second call finds the same stamp and intact commands, so it writes nothing.
    EXPECT_EQ(a.reg->schreibvorgaenge, vorher);
}

TEST(ShellVerben, RewritesEverythingWhenAnythingDiffersFromTheStamp) {
    struct Fall {
        const char* name;
        std::function<void(Aufbau&)> aendern;
        std::string lang = "de";
    };
    // The first two cases leave the stamp intact and damage the registry, so comparing the stamp
    // alone would not be enough. The other three make the stamp differ from the one now expected.
    // `substr(6)` cuts off `4.3.39`, six characters, and keeps language and template.
    const std::vector<Fall> faelle = {
        {"command deleted by hand", [](Aufbau& a) { a.reg->loeschen(Wurzel::hkcu, DOCX_MERKEN + "\\command"); }},
        {"command altered", [](Aufbau& a) { a.reg->vorgeben(Wurzel::hkcu, DOCX_MERKEN + "\\command", "", "\"C:\\alt.exe\" --merken \"%1\""); }},
        {"program updated", [](Aufbau& a) { a.settings.setValue("shell/stand", "4.3.38" + a.stand().substr(6)); }},
        {"executable moved", [](Aufbau& a) { a.sys.programm = "D:\\Neu\\Semvora.exe"; }},
        {"language switched", [](Aufbau&) {}, "en"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Aufbau a;
        ASSERT_TRUE(sicherstellen(a.umfeld(), &a.settings, "de"));
        f.aendern(a);
        const int vorher = a.reg->schreibvorgaenge;
        EXPECT_TRUE(sicherstellen(a.umfeld(), &a.settings, f.lang));
        // Each verb takes five writes: the command, the default label, `MUIVerb`,
        // `MultiSelectModel` and `Icon`. So one damaged entry leads to all 110, not to a repair of
        // that entry.
        EXPECT_EQ(a.reg->schreibvorgaenge - vorher, 22 * 5);
        EXPECT_EQ(a.vollstaendige(), 22);
        EXPECT_EQ(a.stand(), "4.3.39|" + f.lang + "|\"" + a.sys.programm + "\" {schalter} \"%1\"");
        EXPECT_EQ(a.reg->wert(Wurzel::hkcu, DOCX_MERKEN, "MUIVerb"), f.lang == "en" ? LABEL_EN : LABEL_DE);
    }
}

TEST(ShellVerben, WithoutSettingsStoreWritesAtEveryCallAndKeepsNoStamp) {
    Aufbau a;
    EXPECT_TRUE(sicherstellen(a.umfeld(), nullptr, "de"));
    const int einmal = a.reg->schreibvorgaenge;
    EXPECT_TRUE(sicherstellen(a.umfeld(), nullptr, "de"));
    // Without a store there is no stamp to compare, so the second call repeats every write of the
    // first.
    EXPECT_EQ(a.reg->schreibvorgaenge, 2 * einmal);
    EXPECT_FALSE(a.settings.hat("shell/stand"));
}

TEST(ShellVerben, LabelOnlyLeftoversAreRemovedBeforeWriting) {
    Aufbau a;
    // an interrupted run: one verb with a label and an empty command, one with a label only
    a.reg->vorgeben(Wurzel::hkcu, ORDNER_VERGLEICHEN, "", "alt");
    // A command of blanks alone counts as missing, just like an absent one.
    a.reg->vorgeben(Wurzel::hkcu, ORDNER_VERGLEICHEN + "\\command", "", "  ");
    a.reg->vorgeben(Wurzel::hkcu, DOCX_MERKEN, "MUIVerb", "alt");
    std::vector<std::string> folge;
    a.reg->stoerung = [&](const std::string& op, const std::string& s) {
        if (op == "setzen" || op == "loeschen") folge.push_back(op + " " + s);
    };
    EXPECT_TRUE(sicherstellen(a.umfeld(), &a.settings, "de"));
    // The first four steps show the whole clean-up and the start of writing. For the folder verb
    // the `command` key goes before its parent, because a key with subkeys cannot be deleted. For
    // the document verb no deletion of a `command` key is tried, as none exists.
    const std::vector<std::string> anfang(folge.begin(), folge.begin() + 4);
    EXPECT_EQ(anfang, (std::vector<std::string>{"loeschen " + DOCX_MERKEN, "loeschen " + ORDNER_VERGLEICHEN + "\\command",
                                               "loeschen " + ORDNER_VERGLEICHEN, "setzen " + DOCX_MERKEN + "\\command"}));
    EXPECT_EQ(a.vollstaendige(), 22);
    EXPECT_EQ(a.reg->wert(Wurzel::hkcu, ORDNER_VERGLEICHEN, ""), "Vergleichsversion f\xC3\xBCr Vergleich w\xC3\xA4hlen (Semvora)");

    // on their own: only incomplete keys go
    a.reg->vorgeben(Wurzel::hkcu, ORDNER_VERGLEICHEN + "\\command", "", "");
    // The result counts verbs, not registry keys: two keys go, the number is 1. The 21 intact
    // verbs stay.
    EXPECT_EQ(unvollstaendige_entfernen(a.umfeld()), 1);
    EXPECT_FALSE(a.reg->existiert(Wurzel::hkcu, ORDNER_VERGLEICHEN));
    EXPECT_EQ(a.vollstaendige(), 21);
}

TEST(ShellVerben, IconOnlyForAnExeWhateverTheCaseOfItsExtension) {
    for (const auto& [programm, symbol] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"C:\\P\\SEMVORA.EXE", "C:\\P\\SEMVORA.EXE,0"}, {"/opt/semvora/semvora", std::nullopt}}) {
        Aufbau a;
        a.sys.programm = programm;
        EXPECT_TRUE(sicherstellen(a.umfeld(), &a.settings, "de"));
        // The icon value is the program path with `,0` added. For a program without the .exe
        // ending the value is not written at all, which reads as `nullopt`, not as an empty text.
        EXPECT_EQ(a.reg->wert(Wurzel::hkcu, DOCX_MERKEN, "Icon"), symbol) << programm;
    }
}

TEST(ShellVerben, PackagedSwitchedOffOffWindowsAndWithoutExecutable) {
    {
        Aufbau a;  // packaged: true, nothing written or removed
        a.paket = true;
        a.reg->vorgeben(Wurzel::hkcu, DOCX_MERKEN, "", "alt");
        EXPECT_TRUE(sicherstellen(a.umfeld(), &a.settings, "de"));
        // Both counters are summed so that the old label proves two things: it was neither
        // overwritten nor cleaned up as a leftover.
        EXPECT_EQ(a.reg->schreibvorgaenge + a.reg->loeschvorgaenge, 0);
    }
    {
        Aufbau a;  // switched off by a text the boolean reading accepts
        a.settings.setValue("shell/aus", "ja");
        EXPECT_FALSE(sicherstellen(a.umfeld(), &a.settings, "de"));
        EXPECT_EQ(a.reg->schreibvorgaenge, 0);
    }
    {
        Aufbau a;
        Umfeld u = a.umfeld();
        u.windows = false;
        EXPECT_FALSE(sicherstellen(u, &a.settings, "de"));
        // Off Windows removal, clean-up and status report zero although a registry is present, so
        // `windows` decides before the registry is used.
        EXPECT_EQ(entfernen(u, &a.settings), 0);
        EXPECT_EQ(unvollstaendige_entfernen(u), 0);
        EXPECT_EQ(zustand(u).hkcu, 0);
        EXPECT_EQ(a.reg->schreibvorgaenge, 0);
    }
    {
        Aufbau a;  // no executable known: nothing registered
        a.sys.programm = "";
        EXPECT_FALSE(sicherstellen(a.umfeld(), &a.settings, "de"));
        EXPECT_EQ(a.reg->schreibvorgaenge, 0);
    }
    {
        Aufbau a;  // a failing package query counts as not packaged
        Umfeld u = a.umfeld();
        u.im_paket = []() -> bool { throw std::runtime_error("query"); };
        // Failures that are swallowed raise this count. It is compared as a difference because
        // earlier tests may have raised it already.
        const long still = stille_anzahl();
        EXPECT_TRUE(sicherstellen(u, &a.settings, "de"));
        EXPECT_EQ(a.vollstaendige(), 22);
        EXPECT_EQ(stille_anzahl(), still + 1);
    }
}

TEST(ShellVerben, AFailedWriteLeavesNoLabelWithoutCommandAndNoStamp) {
    Aufbau a;
    const std::string dritter = "Software\\Classes\\SystemFileAssociations\\.doc\\shell\\SemvoraMerken";
    a.reg->stoerung = [&](const std::string& op, const std::string& s) {
        // The comparison meets the verb key itself and not its `command` subkey, so the command
        // has already been written when the label fails. That is the state the code has to undo.
        if (op == "setzen" && s == dritter) throw RegistryFehler("verweigert");
    };
    EXPECT_FALSE(sicherstellen(a.umfeld(), &a.settings, "de"));
    // The key is gone together with the command written below it.
    EXPECT_FALSE(a.reg->existiert(Wurzel::hkcu, dritter));
    // The two verbs of `.docx` come before this one and stay complete. The run ends at the
    // failure; had it gone on, 21 would be complete.
    EXPECT_EQ(a.vollstaendige(), 2);
    // Without a stamp the next call cannot take the partial registration for a finished one.
    EXPECT_FALSE(a.settings.hat("shell/stand"));

    a.reg->stoerung = nullptr;  // the next start writes everything
    EXPECT_TRUE(sicherstellen(a.umfeld(), &a.settings, "de"));
    EXPECT_EQ(a.vollstaendige(), 22);
}

TEST(ShellVerben, RemovalTakesTheUsersKeysAndTheStampButNeverTheMachines) {
    Aufbau a;
    ASSERT_TRUE(sicherstellen(a.umfeld(), &a.settings, "de"));
    a.reg->vorgeben(Wurzel::hklm, DOCX_MERKEN + "\\command", "", "\"C:\\M\\Semvora.exe\" --merken \"%1\"");
    // Counts the parents of the preset key too, so the later comparison would notice the loss of
    // any of them.
    const auto maschine = a.reg->anzahl_schluessel(Wurzel::hklm);
    // Each verb counts once, although its `command` key is deleted as well.
    EXPECT_EQ(entfernen(a.umfeld(), &a.settings), 22);
    EXPECT_EQ(a.vollstaendige(), 0);
    EXPECT_FALSE(a.settings.hat("shell/stand"));
    EXPECT_EQ(a.reg->anzahl_schluessel(Wurzel::hklm), maschine);
    EXPECT_EQ(entfernen(a.umfeld(), &a.settings), 0);
    const Zustand z = zustand(a.umfeld());
    EXPECT_EQ(z.hkcu, 0);
    EXPECT_EQ(z.hklm, 1);
    // With the user's entries gone the target comes from the machine's command, whose program was
    // not added to the fake system's files.
    EXPECT_EQ(z.ziel_vorhanden, false);
}

TEST(ShellVerben, RegistrationAndRemovalRunOneAtATime) {
    Aufbau a;
    // `drin` tells the test that the writer has reached its first write, `weiter` lets it go on.
    std::promise<void> drin, weiter;
    auto weiter_f = weiter.get_future().share();
    bool erstes = true;
    // The hook runs before the store is changed, so the writer halts with the registry still
    // empty. `erstes` lets just one call through to `set_value`, since a promise can be fulfilled
    // only once.
    a.reg->stoerung = [&](const std::string& op, const std::string&) {
        if (op == "setzen" && erstes) {
            erstes = false;
            drin.set_value();
            weiter_f.wait();
        }
    };
    const Umfeld u = a.umfeld();
    auto schreiber = std::async(std::launch::async, [&] { return sicherstellen(u, &a.settings, "de"); });
    drin.get_future().wait();
    auto entferner = std::async(std::launch::async, [&] { return entfernen(u, &a.settings); });
    // A removal that did not wait would finish within this time, find no keys and return 0, and
    // the writer would then leave 22 entries behind.
    EXPECT_EQ(entferner.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    EXPECT_EQ(a.reg->loeschvorgaenge, 0);
    // Must come before the two `get` calls: the writer waits for it and the removal waits for the
    // writer.
    weiter.set_value();
    EXPECT_TRUE(schreiber.get());
    EXPECT_EQ(entferner.get(), 22);
    // the removal came after the whole registration: no keys and no stamp claiming them
    EXPECT_EQ(a.vollstaendige(), 0);
    EXPECT_FALSE(a.settings.hat("shell/stand"));
}

TEST(ShellVerben, StatusReportCountsTheCommandsAndChecksTheTarget) {
    Aufbau a;
    ASSERT_TRUE(sicherstellen(a.umfeld(), &a.settings, "de"));
    Zustand z = zustand(a.umfeld());
    EXPECT_EQ(z.befehl, "\"" + EXE + "\" --vergleichen \"%1\"");
    EXPECT_EQ(z.hkcu, 22);
    EXPECT_EQ(z.hklm, 0);
    EXPECT_EQ(z.ziel_vorhanden, true);
    EXPECT_EQ(z.ohne_zuordnung.size(), 10u);

    // an association list that cannot be read stays empty and is recorded
    a.reg->stoerung = [](const std::string& op, const std::string& s) {
        // The hook fails reads of the user's choice alone, so the verb commands stay readable and
        // their count below is still 22.
        if (op == "wert" && s.ends_with("UserChoice")) throw RegistryFehler("verweigert");
    };
    const long still = stille_anzahl();
    z = zustand(a.umfeld());
    EXPECT_TRUE(z.ohne_zuordnung.empty());
    EXPECT_EQ(z.hkcu, 22);
    // One record although ten extensions are looked at: the first failure gives up the whole list.
    EXPECT_EQ(stille_anzahl(), still + 1);
}

TEST(ShellZuordnung, UserChoicesAreDeletedOutsideThePackageOnly) {
    Aufbau a;
    const std::string cls = "Software\\Classes\\";
    // The three choices cover recognition by name, recognition by open command, and an id without
    // a class key. `.pdf` also gets a system association, which comes into force once the choice
    // is gone.
    a.reg->vorgeben(Wurzel::hkcu, benutzerwahl_pfad(".docx"), "ProgId", "Semvora.Dokument");
    a.reg->vorgeben(Wurzel::hkcu, benutzerwahl_pfad(".pdf"), "ProgId", "AppXk1");
    a.reg->vorgeben(Wurzel::hkcu, cls + "AppXk1\\shell\\open\\command", "", "\"C:\\WindowsApps\\SEMVORA.EXE\" \"%1\"");
    a.reg->vorgeben(Wurzel::hkcu, benutzerwahl_pfad(".txt"), "ProgId", "AppXweg");  // orphaned
    a.reg->vorgeben(Wurzel::hkcr, ".pdf", "", "Acrobat.Document");
    a.reg->vorgeben(Wurzel::hkcr, "Acrobat.Document\\shell\\open\\command", "", "acrobat.exe \"%1\"");
    EXPECT_EQ(standardzuordnungen(a.umfeld()), (std::vector<std::string>{".docx", ".pdf"}));
    EXPECT_EQ(verwaiste_zuordnungen(a.umfeld()), (std::vector<std::string>{".txt"}));

    a.paket = true;
    EXPECT_TRUE(standardzuordnungen_aufheben(a.umfeld()).empty());
    // Returning an empty list would not be enough; the count shows that no deletion was even
    // tried.
    EXPECT_EQ(a.reg->loeschvorgaenge, 0);

    a.paket = false;
    const auto frei = standardzuordnungen_aufheben(a.umfeld());
    EXPECT_EQ(frei, (std::vector<std::string>{".docx", ".pdf"}));
    EXPECT_FALSE(a.reg->existiert(Wurzel::hkcu, benutzerwahl_pfad(".docx")));
    // the system's association applies again: .pdf opens, .docx has none
    EXPECT_EQ(ohne_zuordnung(a.umfeld(), frei), (std::vector<std::string>{".docx"}));
    // an extension without a choice is not reported as freed
    EXPECT_EQ(standardzuordnungen_aufheben(a.umfeld(), std::vector<std::string>{".docx", ".txt"}),
              (std::vector<std::string>{".txt"}));
}

TEST(ShellDateien, RegistryFilesAreWrittenWholeIntoTheFolder) {
    Aufbau a;
    // Neither level exists yet, so the first write has to create both.
    const auto ordner = a.dir / "neu" / "tief";
    const auto loesch = zuordnung_loeschdatei_schreiben({".docx", "pdf"}, ordner);
    EXPECT_EQ(loesch, ordner / "Semvora_Dateizuordnung_aufheben.reg");
    // `pdf` lacks its dot and is skipped, so the file equals the one for `.docx` alone.
    EXPECT_EQ(quarvel::testing::read_file(loesch), zuordnung_loeschdatei({".docx"}));

    // The literal is split because the `b` after `\x99` would be read as a further hex digit. The
    // character outside ASCII shows that the path survives into the UTF-16 file.
    a.sys.variablen["LOCALAPPDATA"] = "C:\\Users\\o\xE2\x80\x99" "brien\\AppData\\Local";
    const auto [ein, aus] = registrierungsdateien_schreiben(a.umfeld(), ordner, "en");
    const std::string alias = "C:\\Users\\o\xE2\x80\x99" "brien\\AppData\\Local\\Microsoft\\WindowsApps\\Semvora.exe";
    EXPECT_EQ(paket_aufrufname(a.umfeld()), alias);
    // The commands name the alias below `LOCALAPPDATA`, not the program path of the fake system.
    EXPECT_EQ(quarvel::testing::read_file(ein),
              eintraege_datei(alias, {LABEL_EN, "Select as comparison version and compare (Semvora)"}));
    EXPECT_EQ(quarvel::testing::read_file(aus), entfernen_datei());
    // Exactly the three finished files, so no temporary one stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ordner), std::filesystem::directory_iterator()), 3);

    // no program path known: refused rather than a file adding verbs that start nothing
    a.sys.variablen.erase("LOCALAPPDATA");
    EXPECT_EQ(paket_aufrufname(a.umfeld()), "");
    EXPECT_THROW(registrierungsdateien_schreiben(a.umfeld(), a.dir / "leer"), std::runtime_error);
    // The refusal comes before the file is created.
    EXPECT_FALSE(std::filesystem::exists(a.dir / "leer" / "Semvora_Explorer_Eintraege.reg"));
    // a folder that cannot be made reaches the caller
    quarvel::testing::write_file(a.dir / "datei", "x");
    // `datei` is a plain file, so no folder can be made below it.
    EXPECT_THROW(zuordnung_loeschdatei_schreiben({".docx"}, a.dir / "datei" / "unter"), std::filesystem::filesystem_error);
}
