// The main window driven widget by widget on the offscreen platform, with its own settings file
// and scripted prompts.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include "quarvel/desktop/shellstart.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/gui/aussehen.hpp"
#include "quarvel/gui/bestaetigungsdialoge.hpp"
#include "quarvel/gui/hauptfenster.hpp"
#include "quarvel/gui/tabellenoptionen.hpp"
#include "quarvel/gui/ueber.hpp"
#include "tests/gui/skript_rueckfragen.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using namespace quarvel::gui;
using quarvel::JsonSettings;
using quarvel::testing::ScratchDir;
using quarvel::testing::SkriptRueckfragen;
using quarvel::testing::write_file;

namespace {

// Every test gets a new fixture, and with it an empty scratch folder, a settings object whose file
// lies in that folder, and scripted prompts. Windows are built from these shared members, so a
// second window in the same test sees what the first one stored, and both use the same script. The
// tests keep their windows as locals of the test body, which ends before these members are
// destroyed; a window kept longer would hold a dangling reference to the settings.
class Fenster : public ::testing::Test {
protected:
    // Builds a window on the fixture's settings and script, with the constructor's default
    // services. Values a test wants the window to load must be in settings_ before this call.
    std::unique_ptr<MainWindow> fenster() { return std::make_unique<MainWindow>(settings_, &fragen_); }
    // The name may contain folders, as in "rechts/neu.docx", because the parent is created first.
    // The file holds just the letter x, so it has a document's name but is no readable document;
    // the tests that use it depend on path and extension.
    QString datei(const std::string& name) {
        fs::create_directories((scratch_ / name).parent_path());
        write_file(scratch_ / name, "x");
        return aus_pfad(scratch_ / name);
    }
    // Without names the folder stays empty, which is how a test gets a folder that has nothing to
    // compare. A second call with the same name keeps what is already in the folder.
    QString ordner(const std::string& name, const std::vector<std::string>& dateien = {}) {
        fs::create_directories(scratch_ / name);
        for (const auto& d : dateien) write_file(scratch_ / name / d, "x");
        return aus_pfad(scratch_ / name);
    }
    // Must stay declared before settings_, whose initialiser uses this folder's path; members are
    // initialised in the order of their declaration.
    ScratchDir scratch_;
    JsonSettings settings_{scratch_.path() / "settings.json"};
    // A test puts the answers in beforehand (ordner, dateien) and afterwards reads what the window
    // asked or told (titel, startordner, texte).
    SkriptRueckfragen fragen_;
};

// Nothing has been written to settings_ at this point, so the values checked here are the window's
// own defaults.
TEST_F(Fenster, FirstStartShowsGermanDefaults) {
    const auto f = fenster();
    EXPECT_EQ(f->lang(), "de");
    EXPECT_TRUE(f->rb_einzel->isChecked());
    EXPECT_EQ(f->rb_einzel->text(), QStringLiteral("Zwei Dateien"));
    EXPECT_TRUE(f->rb_pdf->isChecked());
    EXPECT_EQ(f->rb_pdf->text(), QStringLiteral("Vergleichs-PDF"));
    EXPECT_EQ(f->cmb_target->currentText(), QStringLiteral("Ordner der Vergleichsfassung"));
    EXPECT_FALSE(f->btn_compare->isEnabled());
    EXPECT_EQ(f->btn_compare->text(), QStringLiteral("Dokumente vergleichen"));
    EXPECT_EQ(f->betriebsart(), QStringLiteral("leer"));
    // isHidden() reports the widget's own hidden state. isVisible() would be false for every child
    // here, since the window itself is not shown.
    EXPECT_TRUE(f->txt_target->isHidden());
    EXPECT_TRUE(f->btn_cancel->isHidden());
    EXPECT_TRUE(f->windowTitle().endsWith(QStringLiteral(" - Dokumentenvergleich")));
    EXPECT_TRUE(f->tipbar->isHidden());
    EXPECT_EQ(f->_tipp_kennung, "");
    // this system has no update road: no link that could only report a failed check
    EXPECT_TRUE(f->btn_check_update->isHidden());
    EXPECT_EQ(f->btn_check_update->text(), QStringLiteral("Jetzt nach Aktualisierungen suchen"));
}

// The button needs a program that updates itself and a store query that does not answer yes. A
// query that throws counts as no: "query fails" has selbst = true and a throwing store, and the
// button is still offered.
TEST_F(Fenster, TheUpdateCheckIsOfferedWhereTheProgramUpdatesItselfUnlessTheStoreDoes) {
    struct Fall {
        const char* name;
        bool selbst;
        std::function<bool()> store;
        bool sichtbar;
    };
    for (const Fall& fall : {Fall{"not packaged", true, [] { return false; }, true},
                             Fall{"store package", true, [] { return true; }, false},
                             Fall{"query fails", true, []() -> bool { throw std::runtime_error("no identity"); }, true},
                             Fall{"no update road", false, [] { return false; }, false}}) {
        quarvel::desktop::Dienste d;
        d.selbstaktualisierung = fall.selbst;
        d.is_store_package = fall.store;
        // The services go in through the constructor, because the button's state is checked
        // straight after construction.
        const MainWindow f(settings_, &fragen_, d);
        EXPECT_EQ(!f.btn_check_update->isHidden(), fall.sichtbar) << fall.name;
    }
    // the button runs the check; its answer comes as a message in the window language
    quarvel::desktop::Dienste d;
    d.selbstaktualisierung = true;
    d.is_store_package = [] { return false; };
    // An empty result is ambiguous by itself. Together with letzte_pruefung_erreichbar returning
    // true it leads to the "upd_none" message that is expected below.
    d.check_for_update = [](const std::string&) { return std::optional<quarvel::desktop::Manifest>(); };
    d.letzte_pruefung_erreichbar = [] { return true; };
    MainWindow f(settings_, &fragen_, d);
    f.cmb_language->setCurrentIndex(f.cmb_language->findData(QStringLiteral("en")));
    EXPECT_EQ(f.btn_check_update->text(), QStringLiteral("Check for updates now"));
    f.btn_check_update->click();
    // An assertion that ends the test, since back() on an empty list is undefined.
    ASSERT_FALSE(fragen_.texte.isEmpty());
    EXPECT_EQ(fragen_.texte.back(), QString::fromStdString(quarvel::tr("upd_none", "en")));
}

// Qt's own texts follow the window language: the standard buttons of a button box (the
// spreadsheet options dialog's), the file dialog's labels and the message boxes' Yes and No.
TEST_F(Fenster, QtsOwnTextsFollowTheWindowLanguage) {
    const auto f = fenster();
    // The text is copied out before the temporary box, which owns the button, is destroyed at the
    // end of the expression. Building a new box on every call makes Qt look the text up again in
    // the language of that moment.
    const auto knopf = [](QDialogButtonBox::StandardButton b) { return QDialogButtonBox(b).button(b)->text(); };
    struct Fall {
        const char* lang;
        QString abbrechen, vorgaben, suchen_in;
    };
    // German comes twice, so the last case proves that the way back from another language works
    // too, not just the first switch away from the default.
    for (const Fall& fall : {Fall{"de", QStringLiteral("Abbrechen"), QStringLiteral("Voreinstellungen"), QStringLiteral("Suchen in:")},
                             Fall{"pl", QStringLiteral("Anuluj"), QStringLiteral("Przywróć domyślne"), QStringLiteral("Szukaj w:")},
                             Fall{"en", QStringLiteral("Cancel"), QStringLiteral("Restore Defaults"), QStringLiteral("Look in:")},
                             Fall{"de", QStringLiteral("Abbrechen"), QStringLiteral("Voreinstellungen"), QStringLiteral("Suchen in:")}}) {
        f->cmb_language->setCurrentIndex(f->cmb_language->findData(QString::fromLatin1(fall.lang)));
        EXPECT_EQ(knopf(QDialogButtonBox::Cancel), fall.abbrechen) << fall.lang;
        EXPECT_EQ(knopf(QDialogButtonBox::RestoreDefaults), fall.vorgaben) << fall.lang;
        // Looks the label up in QFileDialog's translation context, so no file dialog has to be
        // opened.
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), fall.suchen_in) << fall.lang;
    }
}

TEST_F(Fenster, TheTipBarShowsTheFirstOpenTip) {
    // The tips' texts borrow keys whose texts are known.
    const std::vector<Tipp> tipps{{"explorer", "btn_open", "btn_reset"}, {"a", "swap", "options"}, {"b", "format", "language"}};
    ScratchDir appdata;
    const char* vorher = std::getenv("APPDATA");
    // Copied at once, because the pointer from getenv may no longer be valid after the setenv that
    // follows.
    const std::string alt = vorher ? vorher : "";
    setenv("APPDATA", appdata.path().c_str(), 1);
    // Determined after APPDATA has been redirected. The loop deletes and writes this file, so the
    // order keeps it away from a real profile folder.
    const fs::path erklaerung = quarvel::shellstart::_ordner() / quarvel::shellstart::HINWEIS_DATEI;
    struct Fall {
        const char* name;
        bool windows;
        bool erklaert;  // the Explorer entry's one-time explanation was shown
        std::vector<std::string> gelesen;
        std::string erwartet;
    };
    // The first tip in the list that is still open wins. "explorer" is open on Windows as long as
    // the explanation file is absent, otherwise the choice moves on to "a". With "a" read it moves
    // on to "b", and with all three read the id stays empty and the bar hidden.
    for (const Fall& fall : {Fall{"other system", false, false, {}, "a"}, Fall{"Windows", true, false, {}, "explorer"},
                             Fall{"explained", true, true, {}, "a"}, Fall{"a read", false, false, {"a"}, "b"},
                             Fall{"all read", true, false, {"explorer", "a", "b"}, ""}}) {
        // A settings file per case, named after it, so that the read marks of one case do not
        // reach the next.
        JsonSettings settings(appdata.path() / (std::string(fall.name) + ".json"));
        for (const std::string& id : fall.gelesen) settings.setValue("tipp/" + id, true);
        // Removes the file the case "explained" leaves behind, which would otherwise still be
        // there for "all read". Removing a file that does not exist is no error.
        fs::remove(erklaerung);
        if (fall.erklaert) write_file(erklaerung, "gezeigt");
        MainWindow f(settings, &fragen_);
        // The window has already been constructed with its default services and tips, so both are
        // replaced here and the choice is made anew by calling _tipp_oeffnen().
        f.dienste.windows = fall.windows;
        f.tipps = tipps;
        f._tipp_oeffnen();
        EXPECT_EQ(f._tipp_kennung, fall.erwartet) << fall.name;
        EXPECT_EQ(f.tipbar->isHidden(), fall.erwartet.empty()) << fall.name;
    }
    // A variable that was not set before is removed again instead of being left empty, as later
    // tests in this process see the same environment.
    if (vorher)
        setenv("APPDATA", alt.c_str(), 1);
    else
        unsetenv("APPDATA");

    // the open tip follows the language; closing it marks it as read and hides the bar
    const auto f = fenster();
    f->tipps = tipps;
    f->_tipp_oeffnen();
    f->_retranslate();
    EXPECT_EQ(f->lbl_tipp->volltext(), QStringLiteral("Dokumente tauschen"));
    EXPECT_EQ(f->tipbar->toolTip(), QStringLiteral("Vergleichsoptionen:"));
    EXPECT_EQ(f->lbl_tipp->property("class").toString(), QStringLiteral("tiptext"));
    f->cmb_language->setCurrentIndex(f->cmb_language->findData(QStringLiteral("en")));
    EXPECT_EQ(f->lbl_tipp->volltext(), QStringLiteral("Swap documents"));
    EXPECT_EQ(f->tipbar->toolTip(), QStringLiteral("Comparison options:"));
    EXPECT_EQ(f->btn_tipp_schliessen->text(), QStringLiteral("Got it"));
    f->btn_tipp_schliessen->click();
    EXPECT_TRUE(f->tipbar->isHidden());
    EXPECT_EQ(f->_tipp_kennung, "");
    EXPECT_TRUE(settings_.value("tipp/a", false).get<bool>());
    // Opening again goes by the stored mark: "a" now counts as read, so the next open tip is "b".
    f->_tipp_oeffnen();
    EXPECT_EQ(f->_tipp_kennung, "b");
}

// The output follows the kind of both files together. It changes when the pair becomes two
// spreadsheets or stops being two spreadsheets, not on every new file.
TEST_F(Fenster, TwoSpreadsheetsSwitchTheOutputToTheWorkbook) {
    const auto f = fenster();
    f->zone_old->set_path(datei("alt.xlsx"));
    // A CSV file counts as a spreadsheet, so it forms a pair of tables with the XLSX file.
    f->zone_new->set_path(datei("neu.csv"));
    EXPECT_TRUE(f->btn_compare->isEnabled());
    EXPECT_TRUE(f->rb_docx->isChecked());
    EXPECT_EQ(f->rb_docx->text(), QStringLiteral("Excel-Arbeitsmappe (mit Markierungen)"));
    EXPECT_FALSE(f->btn_xl_optionen->isHidden());
    EXPECT_EQ(f->btn_xl_optionen->text(), QStringLiteral("Vergleichsregeln …"));
    // the text comparison's options do not apply to two workbooks
    for (const QCheckBox* c : {f->chk_format, f->chk_punct, f->chk_case}) EXPECT_FALSE(c->isEnabled());
    // One Word file is enough to leave the spreadsheet mode: the output returns to the PDF, the
    // text options come back and the rules button disappears.
    f->zone_new->set_path(datei("neu.docx"));
    EXPECT_TRUE(f->rb_pdf->isChecked());
    for (const QCheckBox* c : {f->chk_format, f->chk_punct, f->chk_case}) EXPECT_TRUE(c->isEnabled());
    EXPECT_EQ(f->rb_docx->text(), QStringLiteral("Word mit nachverfolgten Änderungen"));
    EXPECT_TRUE(f->btn_xl_optionen->isHidden());
    // Entering the spreadsheet mode again selects the workbook output, which the next line
    // overrides by hand. Replacing alt.xlsx by an ODS file afterwards does not enter the mode
    // anew, so the PDF stays selected.
    f->zone_new->set_path(datei("neu.xlsx"));
    f->rb_pdf->setChecked(true);  // the user's choice stays while both stay workbooks
    f->zone_old->set_path(datei("anders.ods"));
    EXPECT_TRUE(f->rb_pdf->isChecked());
    // Emptying the fields has to end the spreadsheet mode as well, or the next pair would be
    // judged against a pair that is gone.
    f->_reset();
    EXPECT_EQ(f->zone_old->art(), QStringLiteral("leer"));
    EXPECT_FALSE(f->_sheet_mode);
    EXPECT_TRUE(f->rb_pdf->isChecked());
}

TEST_F(Fenster, RunKindsOfModesAndFields) {
    const auto f = fenster();
    // two folders without documents: nothing to run, in either mode
    f->zone_old->set_path(ordner("A"));
    f->zone_new->set_path(ordner("B"));
    EXPECT_EQ(f->betriebsart(), QStringLiteral("leer"));
    f->rb_stapel->setChecked(true);
    EXPECT_FALSE(f->btn_compare->isEnabled());
    EXPECT_EQ(f->zone_old->titel_label()->text(), QStringLiteral("Ordner mit den Ausgangsfassungen"));
    // two folders with documents run as a batch even in the mode of two files
    f->rb_einzel->setChecked(true);
    f->zone_old->set_path(ordner("C", {"Vertrag.docx"}));
    f->zone_new->set_path(ordner("D", {"Vertrag.docx"}));
    EXPECT_EQ(f->betriebsart(), QStringLiteral("stapel"));
    // versions in one field run as a chain once two distinct files are there
    f->_reset();
    // The folders above have moved the mode away from two files, so it is set back before the
    // versions come in.
    f->rb_einzel->setChecked(true);
    const QString v1 = datei("v1.docx"), v2 = datei("v2.docx");
    // The second path is another spelling of the first, with a "." in the middle. Compared as text
    // they would be two versions, but they are one file, so there is no chain to run.
    f->zone_old->set_pfade({v1, aus_pfad(scratch_ / "." / "v1.docx")});
    EXPECT_EQ(f->betriebsart(), QStringLiteral("leer"));
    // Three paths, two distinct files: the button's number counts files, not entries.
    f->zone_old->set_pfade({v1, aus_pfad(scratch_ / "." / "v1.docx"), v2});
    EXPECT_EQ(f->betriebsart(), QStringLiteral("kette"));
    EXPECT_EQ(f->btn_compare->text(), QStringLiteral("Versionskette vergleichen (2 Fassungen)"));
}

// The mode shown is the run the start button starts: two folders (however they came, say by the
// file manager's entry opening the window with them) select "Zwei Ordner", several versions
// "Mehrere Fassungen"; one folder or one file alone changes nothing.
TEST_F(Fenster, TheModeFollowsFoldersAndVersionsInTheFields) {
    const auto f = fenster();
    // One folder alone leaves the mode as it is; the second one, below, completes the pair and
    // moves it to the batch.
    f->zone_old->set_path(ordner("A", {"Vertrag.docx"}));
    EXPECT_TRUE(f->rb_einzel->isChecked());
    f->zone_new->set_path(ordner("B", {"Vertrag.docx"}));
    EXPECT_TRUE(f->rb_stapel->isChecked());
    EXPECT_EQ(f->zone_old->titel_label()->text(), QStringLiteral("Ordner mit den Ausgangsfassungen"));
    EXPECT_EQ(f->zone_new->titel_label()->text(), QStringLiteral("Ordner mit den Vergleichsfassungen"));

    // A new window, so that the fields start empty and the mode starts at two files.
    const auto g = fenster();
    const QString a = datei("a.docx"), b = datei("b.docx"), c = datei("c.docx");
    g->zone_new->set_path(a);
    // Two versions in the left field select the chain, which takes over the file in the right
    // field as well: b and c plus a make three, and the right field is hidden.
    g->zone_old->set_pfade({b, c});
    EXPECT_TRUE(g->rb_kette->isChecked());
    EXPECT_TRUE(g->zone_new->isHidden());
    EXPECT_EQ(g->zone_old->pfade().size(), 3);
    EXPECT_EQ(g->btn_compare->text(), QStringLiteral("Versionskette vergleichen (3 Fassungen)"));
}

TEST_F(Fenster, TwoFoldersShowTheirPairCountAndVersionsTakeTheChainOrder) {
    const auto f = fenster();
    f->zone_old->set_path(ordner("alt", {"Vertrag.docx", "Anlage 1.docx", "~$Vertrag.docx"}));
    // Vertrag.docx finds its partner in Vertrag_v2.docx, while Anlage 1.docx and Preisblatt.xlsx
    // have none. That makes one pair, and the button uses the singular "1 Paar".
    f->zone_new->set_path(ordner("neu", {"Vertrag_v2.docx", "Preisblatt.xlsx"}));
    EXPECT_EQ(f->zone_old->pfade().size(), 2);  // the lock file is no document
    EXPECT_EQ(f->betriebsart(), QStringLiteral("stapel"));
    // The pairs are counted on a helper thread; the button waits for the count.
    EXPECT_EQ(f->btn_compare->text(), QStringLiteral("Stapelvergleich starten (… Paare)"));
    EXPECT_FALSE(f->btn_compare->isEnabled());
    // Waits at most 500 × 10 ms, about five seconds. The events must be processed here because the
    // test has no running event loop, and without one the helper thread's count would not reach
    // the button. After a timeout the checks below fail instead of the test hanging.
    for (int i = 0; i < 500 && !f->btn_compare->isEnabled(); ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_EQ(f->btn_compare->text(), QStringLiteral("Stapelvergleich starten (1 Paar)"));
    EXPECT_TRUE(f->btn_compare->isEnabled());
    // dated names first, by their date, whatever order they were dropped in
    const QString spaet = datei("Vertrag 2024-03-01.docx"), frueh = datei("Vertrag 2023-11-15.docx");
    f->_reset();
    f->zone_old->set_pfade({spaet, frueh});
    // The outer parentheses are needed: the macro would otherwise split the braced list at its
    // comma and see three arguments.
    EXPECT_EQ(f->zone_old->pfade(), (QStringList{frueh, spaet}));
}

TEST_F(Fenster, ChainModeMergesBothFieldsAndBack) {
    const auto f = fenster();
    const QString a = datei("a.docx"), b = datei("b.docx");
    f->zone_old->set_path(a);
    f->zone_new->set_path(b);
    // Choosing the chain moves the right field's file into the left one, since the chain works
    // with a single field.
    f->rb_kette->setChecked(true);
    EXPECT_TRUE(f->zone_new->isHidden());
    EXPECT_EQ(f->zone_new->art(), QStringLiteral("leer"));
    EXPECT_EQ(f->zone_old->art(), QStringLiteral("fassungen"));
    EXPECT_EQ(f->zone_old->pfade().size(), 2);
    EXPECT_EQ(f->zone_old->titel_label()->text(), QStringLiteral("Sämtliche Fassungen"));
    EXPECT_EQ(f->zone_old->modus, QStringLiteral("kette"));
    EXPECT_EQ(f->betriebsart(), QStringLiteral("kette"));
    // Going back shows the right field again but does not divide the versions: b.docx is not
    // returned to it, and the user has to fill it anew.
    f->rb_einzel->setChecked(true);
    EXPECT_FALSE(f->zone_new->isHidden());
    EXPECT_EQ(f->zone_new->art(), QStringLiteral("leer"));
}

// A swap must carry over what kind of content a field has, not just a path: file, folder, version
// list or nothing.
TEST_F(Fenster, SwapKeepsEachKind) {
    const auto f = fenster();
    const QString akte = ordner("Akte", {"x.docx"});
    const QString a = datei("a.docx"), b = datei("b.docx"), c = datei("c.docx");
    f->zone_old->set_path(akte);
    f->zone_new->set_path(a);
    f->_swap();
    EXPECT_EQ(f->zone_old->art(), QStringLiteral("datei"));
    EXPECT_EQ(f->zone_new->art(), QStringLiteral("ordner"));
    EXPECT_EQ(f->zone_new->path(), akte);
    // (a version list selects the chain's mode, which offers no swap button; the swap keeps it all the same)
    f->zone_new->set_path(QString());
    f->zone_old->set_pfade({b, c});
    f->_swap();
    EXPECT_EQ(f->zone_new->art(), QStringLiteral("fassungen"));
    EXPECT_EQ(f->zone_new->pfade(), (QStringList{b, c}));
    EXPECT_EQ(f->zone_old->art(), QStringLiteral("leer"));
}

TEST_F(Fenster, DropsOntoTheWindow) {
    const auto f = fenster();
    const QString a = datei("a.docx"), b = datei("b.docx"), c = datei("c.docx");
    // Builds the same data a file manager hands over, a list of local file URLs, and passes it
    // straight to aufnehmen(), so no drag event has to be simulated.
    const auto fallen = [&](const QStringList& pfade) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& p : pfade) urls << QUrl::fromLocalFile(p);
        mime.setUrls(urls);
        f->aufnehmen(mime);
    };
    // In the mode of two files the first two paths fill the left and the right field in order; the
    // third is left out.
    fallen({a, b, c});
    EXPECT_EQ(f->zone_old->path(), a);
    EXPECT_EQ(f->zone_new->path(), b);
    // With both fields filled, a single file replaces the revised version on the right and the
    // left field stays.
    fallen({c});
    EXPECT_EQ(f->zone_old->path(), a);
    EXPECT_EQ(f->zone_new->path(), c);
}

TEST_F(Fenster, StoredSettingsAndUnknownValues) {
    // Written before the window is created, because it takes its options from the settings while
    // it is being constructed.
    settings_.setValue("language", "xx");
    settings_.setValue("report", "long");
    // A text where a boolean belongs; the box still ends up checked.
    settings_.setValue("ignore_punct", "ja");
    settings_.setValue("target_mode", "fixed");
    // This folder is not created, so the stored choice "fixed" has no valid target and the window
    // goes back to the revised file's folder.
    settings_.setValue("target_fixed_path", (scratch_ / "weg").string());
    settings_.setValue("xl/rundung", "zwei");
    // The list is split at semicolons, each part is trimmed and blank parts are dropped: "Datum;
    // ;Stand " becomes "Datum" and "Stand".
    settings_.setValue("xl/ausschluss", "Datum; ;Stand ");
    const auto f = fenster();
    EXPECT_EQ(f->cmb_language->currentText(), QStringLiteral("Deutsch"));
    EXPECT_EQ(f->cmb_report->currentData().toString(), QStringLiteral("summary"));
    EXPECT_TRUE(f->chk_punct->isChecked());
    EXPECT_EQ(f->cmb_target->currentText(), QStringLiteral("Ordner der Vergleichsfassung"));
    // "zwei" is not a number, so the rounding falls back to -1.
    EXPECT_EQ(f->_xl_rundung(), -1);
    EXPECT_EQ(f->_xl_ausschluss(), (std::vector<std::string>{"Datum", "Stand"}));
    EXPECT_EQ(f->_xl_schluessel(), "");
    // loading wrote nothing back; a run start writes the options
    EXPECT_EQ(settings_.value("language").get<std::string>(), "xx");
    f->txt_author->setText(QStringLiteral("  Dr. Muster "));
    // Saving writes what the window shows, not what was loaded: "xx" becomes "de", "fixed" becomes
    // "new", and the author loses the blanks around the name.
    f->_save_settings();
    EXPECT_EQ(settings_.value("language").get<std::string>(), "de");
    EXPECT_EQ(settings_.value("author").get<std::string>(), "Dr. Muster");
    EXPECT_EQ(settings_.value("target_mode").get<std::string>(), "new");
}

TEST_F(Fenster, ChangingTheLanguageRewritesTheTexts) {
    const auto f = fenster();
    std::vector<std::string> verben;
    // Replaced after the window has been built, so the list holds just the calls made by later
    // language changes. Switching to English must therefore leave exactly one entry.
    f->dienste.sicherstellen = [&](JsonSettings* s, const std::string& lang) {
        verben.push_back(lang);
        return s != nullptr;
    };
    // With the batch mode selected, the field titles and hints checked below are those for
    // folders, which shows that a language change keeps to the current mode.
    f->rb_stapel->setChecked(true);
    f->cmb_language->setCurrentIndex(f->cmb_language->findData(QStringLiteral("en")));
    EXPECT_EQ(verben, std::vector<std::string>{"en"});  // the Explorer verbs follow the language
    EXPECT_EQ(settings_.value("language").get<std::string>(), "en");
    EXPECT_EQ(f->rb_einzel->text(), QStringLiteral("Two files"));
    EXPECT_EQ(f->zone_old->titel_label()->text(), QStringLiteral("Folder with the original versions"));
    EXPECT_EQ(f->zone_old->hint_text(), QStringLiteral("Drag a folder here or click to choose a folder"));
    EXPECT_TRUE(f->zone_old->ordner_link()->text().contains(QStringLiteral("Choose folder (batch comparison)")));
    EXPECT_TRUE(f->lbl_legal->text().contains(QStringLiteral("Licence terms")));
    EXPECT_TRUE(f->lbl_legal->text().contains(QStringLiteral("about:local")));
    EXPECT_TRUE(f->windowTitle().endsWith(QStringLiteral(" - Document comparison")));
    f->cmb_language->setCurrentIndex(f->cmb_language->findData(QStringLiteral("pl")));
    EXPECT_NE(f->rb_einzel->text(), QStringLiteral("Two files"));
    EXPECT_EQ(f->lang(), "pl");
}

TEST_F(Fenster, ProposedOutputFolder) {
    const auto f = fenster();
    // With both fields empty there is no document folder to propose, so the home folder is used.
    EXPECT_EQ(f->_suggested_target_dir(), QDir::homePath());
    const QString rechts = datei("rechts/neu.docx");
    // The choice is stored at once, not just at a run start. The left field is still empty here,
    // so "old" falls back to the folder of the file on the right.
    f->cmb_target->setCurrentIndex(f->cmb_target->findData(QStringLiteral("old")));
    EXPECT_EQ(settings_.value("target_mode").get<std::string>(), "old");
    f->zone_new->set_path(rechts);
    EXPECT_EQ(f->_suggested_target_dir(), aus_pfad(scratch_ / "rechts"));
    const QString akte = ordner("Akte", {"x.docx"});
    f->zone_old->set_path(akte);
    // When the field holds a folder, the proposal is that folder itself and not its parent.
    EXPECT_EQ(f->_suggested_target_dir(), akte);
    // a fixed folder that went away falls back to the revised file's folder
    f->cmb_target->setCurrentIndex(f->cmb_target->findData(QStringLiteral("fixed")));
    EXPECT_FALSE(f->txt_target->isHidden());
    // The answer has to be queued before _choose_fixed_target() asks for it. ordner() also creates
    // the folder, which matters because a missing one is not proposed.
    fragen_.ordner << ordner("fest");
    f->_choose_fixed_target();
    EXPECT_EQ(f->_suggested_target_dir(), aus_pfad(scratch_ / "fest"));
    fs::remove_all(scratch_ / "fest");
    EXPECT_EQ(f->_suggested_target_dir(), aus_pfad(scratch_ / "rechts"));
}

TEST_F(Fenster, APickDialogStartsWhereTheUserWorkedLast) {
    const auto f = fenster();
    // Without any earlier choice the result is empty, so no start folder is prescribed.
    EXPECT_EQ(f->dialog_start_dir(f->zone_new), QString());
    f->zone_new->set_path(datei("eins/neu.docx"));
    // Keeps the two choices apart in time. Which field was filled last decides the folder, and two
    // choices at the same instant could not be told apart.
    QThread::msleep(5);
    f->zone_old->set_path(datei("zwei/alt.docx"));
    // The right field gets "zwei" although its own file lies in "eins": the latest choice counts
    // for both fields.
    EXPECT_EQ(f->dialog_start_dir(f->zone_new), aus_pfad(scratch_ / "zwei"));
    EXPECT_EQ(f->dialog_start_dir(f->zone_old), aus_pfad(scratch_ / "zwei"));
    // a click opens the file dialog there; the choice fills the field and becomes the last folder
    fragen_.dateien << datei("drei/x.pdf");
    f->zone_new->waehlen();
    EXPECT_EQ(fragen_.startordner.back(), aus_pfad(scratch_ / "zwei"));
    EXPECT_EQ(fragen_.titel.back(), QStringLiteral("Dokument auswählen"));
    EXPECT_EQ(f->zone_new->path(), aus_pfad(scratch_ / "drei" / "x.pdf"));
    EXPECT_EQ(f->_letzter_ordner, aus_pfad(scratch_ / "drei"));
    // Emptying the fields does not forget the last folder, so the dialog still starts in "drei".
    f->zone_old->set_path(QString());
    f->zone_new->set_path(QString());
    EXPECT_EQ(f->dialog_start_dir(f->zone_old), aus_pfad(scratch_ / "drei"));
}

TEST_F(Fenster, TheWindowFitsTheScreenAndItsFieldsAreEquallyWide) {
    const auto f = fenster();
    // The window has to be shown, since the layout sizes measured below are settled only for a
    // shown window.
    f->show();
    const QRect frei = f->screen()->availableGeometry();
    // Makes the window 500 pixels larger than the screen each way and then moves it beyond the
    // corner, so that an_bildschirm_anpassen() has to correct both size and position.
    f->resize(frei.width() + 500, frei.height() + 500);
    f->move(frei.right() + 2000, frei.bottom() + 2000);
    f->an_bildschirm_anpassen();
    // The least width wins over the screen: on a screen 700 pixels wide the limit is 760, on one
    // 1000 wide it is 1000.
    EXPECT_LE(f->width(), std::max(frei.width(), 760));
    EXPECT_GE(f->width(), 760);
    EXPECT_GE(f->height(), 460);
    // QRect's right() is left + width - 1. A window that cannot be narrower than the screen may
    // therefore reach its own width minus one, which is where it ends when it starts at 0.
    EXPECT_LE(f->frameGeometry().right(), std::max(frei.right(), f->frameGeometry().width() - 1));
    // Even and odd widths, as a pixel left over in the division must not make one field wider than
    // the other.
    for (int breite : {760, 801, 900, 1001}) {
        f->resize(breite, 600);
        QApplication::processEvents();
        // A second round, because handling the resize can post further layout events that the
        // first round does not necessarily deliver.
        QApplication::processEvents();
        EXPECT_EQ(f->zone_old->width(), f->zone_new->width()) << breite;
        for (const auto* zone : {f->zone_old, f->zone_new}) {
            // The field's title is shown whole: wrapped between words, never cut at its edges.
            const QLabel* titel = zone->titel_label();
            // Measures the text as wrapped at the label's width, with a height of 10000 so that
            // nothing limits the number of lines. A result wider than the label means a single
            // word does not fit; a higher one means lines are cut off.
            const QRect noetig = titel->fontMetrics().boundingRect(QRect(0, 0, titel->width(), 10000),
                                                                   Qt::TextWordWrap | Qt::AlignHCenter, titel->text());
            EXPECT_LE(noetig.width(), titel->width()) << breite << " " << titel->text().toStdString();
            EXPECT_LE(noetig.height(), titel->height()) << breite << " " << titel->text().toStdString();
        }
    }
    // Closing is what stores the window's geometry, so the value is read after this call.
    f->close();
    EXPECT_FALSE(settings_.value("fenster/geometrie", "").get<std::string>().empty());
}

// The window first asks the worker to stop, waits for its time limit and then ends the process
// through the hook, leaving the thread running.
TEST_F(Fenster, ClosingNeverTerminatesAWorkerThatIgnoresTheRequest) {
    const auto f = fenster();
    bool beendet = false;
    bool abgebrochen = false;
    // Stands in for ending the process, which would otherwise take the test program with it.
    f->prozess_beenden = [&] { beendet = true; };
    f->worker_abbrechen = [&] { abgebrochen = true; };
    // Shortens the wait on closing to a tenth of a second. The worker cannot finish within it,
    // because los is set only after the checks.
    f->worker_frist_ms = 100;
    // Atomic, since the test's thread writes it while the worker reads it.
    std::atomic<bool> los{false};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        while (!los) QThread::msleep(5);
    }));
    worker->start();
    f->worker = worker.get();
    f->show();
    f->close();
    EXPECT_TRUE(abgebrochen);
    EXPECT_TRUE(beendet);
    EXPECT_TRUE(worker->isRunning());  // not terminated
    // The worker must be released and waited for before its unique_ptr goes out of scope:
    // destroying a QThread that is still running aborts the program.
    los = true;
    worker->wait();
}

}  // namespace

namespace {

// Pictures of the window for a person to look at: run under Xvfb with SEMVORA_BILDER set to a
// folder outside the checkout (QT_QPA_PLATFORM=xcb xvfb-run test_gui --gtest_filter='*Bilder*').
// Every mode at the window's least width in German, English and Polish, and the window's dialogs
// (spreadsheet rules, pairs, order, a file dialog, a question, the about box) in each language.
TEST_F(Fenster, Bilder) {
    const char* ziel = std::getenv("SEMVORA_BILDER");
    if (!ziel) SEMVORA_SKIP_ALLOWED() << "SEMVORA_BILDER is not set";
    qApp->setStyleSheet(STYLESHEET());
    // Runs the events five times so that layout and translated texts have settled before the
    // picture is taken. The target folder has to exist, as saving a pixmap creates none.
    const auto speichern = [&](QWidget* w, const std::string& name) {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        w->grab().save(QString::fromUtf8(ziel) + QLatin1Char('/') + QString::fromStdString(name));
    };
    const QString docx_alt = datei("Akten/Kaufvertrag Meier GmbH Fassung vom 12. Mai 2024 mit Anlagen und Nachtrag.docx");
    const QString docx_neu = datei("Akten/Kaufvertrag Meier GmbH Fassung vom 30. Juni 2024 endgültig.docx");
    const QString mappe_alt = datei("Mappen/Preisliste 2023.xlsx");
    // Real content instead of the usual x, because the options dialog below offers the column
    // headings read from this file.
    write_file(scratch_ / "Mappen" / "Preisliste 2024.csv", "Nr;Artikel;Preis;Stand\n1;Schraube;0,10;2024-01-01\n");
    const QString mappe_neu = aus_pfad(scratch_ / "Mappen" / "Preisliste 2024.csv");
    const QString akten_alt = ordner("Akten alt", {"Vertrag.docx", "Anlage 1.docx"});
    const QString akten_neu = ordner("Akten neu", {"Vertrag v2.docx", "Anlage 1.docx"});
    const QStringList fassungen{datei("Fassungen/Vertrag 2024-01-05.docx"), datei("Fassungen/Vertrag 2024-02-01.docx"),
                                datei("Fassungen/Vertrag 2024-03-15 final.docx")};
    // One window, shown first in Polish, then switched to English and German (as a user switches
    // it), pictured at its least width and at the width it opens with.
    const auto f = fenster();
    f->cmb_language->setCurrentIndex(f->cmb_language->findData(QStringLiteral("pl")));
    f->resize(f->minimumWidth(), 820);
    f->show();
    for (const std::string code : {"pl", "en", "de"}) {
        f->cmb_language->setCurrentIndex(f->cmb_language->findData(QString::fromStdString(code)));
        // Takes two pictures per state, for example de_leer.png at the least width and
        // de_leer_920.png at 920 pixels, then goes back to the least width for the next state.
        const auto bild = [&](const std::string& name) {
            for (const int breite : {f->minimumWidth(), 920}) {
                f->resize(breite, 820);
                speichern(f.get(), code + "_" + name + (breite == 920 ? "_920" : "") + ".png");
            }
            f->resize(f->minimumWidth(), 820);
        };
        bild("leer");
        f->zone_old->set_path(docx_alt);
        f->zone_new->set_path(docx_neu);
        bild("paar");
        f->zone_old->set_path(mappe_alt);
        f->zone_new->set_path(mappe_neu);
        bild("tabellen");
        f->cmb_target->setCurrentIndex(2);
        bild("tabellen_fester_ordner");
        // Undone at once, or the fixed folder's row would also appear in the pictures that follow
        // and in the next language.
        f->cmb_target->setCurrentIndex(0);
        f->_reset();
        f->zone_old->set_path(akten_alt);
        f->zone_new->set_path(akten_neu);
        // Waits up to three seconds for the pair count: as long as the button's text contains "…",
        // the number is still missing.
        for (int i = 0; i < 300 && f->btn_compare->text().contains(QStringLiteral("…")); ++i) {
            QApplication::processEvents();
            QThread::msleep(10);
        }
        bild("stapel");
        f->_reset();
        f->zone_old->set_pfade(fassungen);
        bild("kette");
        f->_reset();
        // The versions had selected the chain; without this the next language's "leer" picture
        // would show the wrong mode.
        f->rb_einzel->setChecked(true);

        TabellenDialog optionen(_spaltenkoepfe_mit_quelle(mappe_neu, mappe_alt), {2, {"Stand", "Alt"}, "Nr"}, code, f.get());
        // show() returns at once, while exec() would block here until somebody closed the dialog.
        // The other dialogs below are handled the same way.
        optionen.show();
        speichern(&optionen, code + "_optionen.png");
        optionen.close();
        quarvel::batch::Paarung paarung;
        paarung.paare = {{.alt = zu_pfad(akten_alt) / "Vertrag.docx", .neu = zu_pfad(akten_neu) / "Vertrag v2.docx", .guete = 0.83},
                         {.alt = zu_pfad(akten_alt) / "Anlage 1.docx", .neu = zu_pfad(akten_neu) / "Anlage 1.docx", .guete = 1.0}};
        // A path without a file behind it; the dialog gets it as an entry that has no partner.
        paarung.nur_neu = {zu_pfad(akten_neu) / "Preisblatt.xlsx"};
        ZuordnungDialog paare(f.get(), paarung, code);
        paare.show();
        speichern(&paare, code + "_zuordnung.png");
        paare.close();
        std::vector<quarvel::batch::Fassung> reihe;
        // The number is worked out before the entry is added, so the versions are numbered 1, 2
        // and 3.
        for (const QString& p : fassungen) reihe.push_back({.nummer = static_cast<int>(reihe.size()) + 1, .pfad = zu_pfad(p)});
        ReihungDialog reihung(f.get(), reihe, code);
        reihung.show();
        speichern(&reihung, code + "_reihung.png");
        reihung.close();
        QFileDialog dateien(f.get(), tr_q("choose_document", code), aus_pfad(scratch_.path()), tr_q("filter_documents", code));
        // A native dialog is drawn by the system and not by Qt, so grab() could not picture it.
        dateien.setOption(QFileDialog::DontUseNativeDialog);
        dateien.show();
        speichern(&dateien, code + "_dateidialog.png");
        dateien.close();
        QMessageBox frage(QMessageBox::Question, tr_q("gfx_title", code), tr_q("gfx_text", code),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, f.get());
        frage.show();
        speichern(&frage, code + "_frage.png");
        frage.close();
        // The about box as this system shows it: the window with the system's prompts and services.
        MainWindow echt(settings_);
        echt.cmb_language->setCurrentIndex(echt.cmb_language->findData(QString::fromStdString(code)));
        // Must be set up before _zeige_ueber(), which does not return while the box is open. The
        // timer fires inside the box's own event loop, takes the picture and closes the box with
        // done(0), and only then does the test go on.
        QTimer::singleShot(400, [&] {
            if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                speichern(w, code + "_ueber.png");
                w->done(0);
            }
        });
        _zeige_ueber(echt);
    }
}

}  // namespace

namespace {

// A picture of a message too long for a message box (the open-source notice): a scrolling
// field that fits a 1366 × 768 screen, for a person to look at like the pictures above.
TEST_F(Fenster, BilderLangerHinweis) {
    const char* ziel = std::getenv("SEMVORA_BILDER");
    if (!ziel) SEMVORA_SKIP_ALLOWED() << "SEMVORA_BILDER is not set";
    qApp->setStyleSheet(STYLESHEET());
    const auto f = fenster();
    f->show();
    // Set up before melden() for the same reason as with the about box: the call blocks until the
    // message is closed, and the timer's function closes it.
    QTimer::singleShot(500, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (w) {
            w->grab().save(QString::fromUtf8(ziel) + QLatin1String("/hinweis.png"));
            w->close();
        }
    });
    // Uses the system's prompts instead of the fixture's script, because a real dialog has to
    // appear for the timer to find.
    system_rueckfragen()->melden(f.get(), Rueckfragen::Art::hinweis, QStringLiteral("Open source"), open_source_text("de"));
}
}  // namespace
