// The spreadsheet options dialog: its preselection from the stored answers, Restore Defaults and
// what OK stores.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include "quarvel/gui/felder.hpp"
#include "quarvel/gui/tabellenoptionen.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel::gui;
using quarvel::spreadsheet::Kopfgruppe;

namespace {

// Three sheets for three cases: " Datum " must be trimmed, "Nr" and "nr" differ only in case, and
// the middle sheet carries false because its first row holds no headers. The flat list therefore
// has four entries: Nr, Datum, Betrag, Stand.
Kopfquelle quelle() {
    return kopfquelle_aus({Kopfgruppe{U"Liste", {{U"A", U"Nr"}, {U"B", U" Datum "}, {U"C", U"Betrag"}}, true},
                           Kopfgruppe{U"Deckblatt", {{U"A", U"Bericht 2024"}, {U"B", U"01.02.2024"}}, false},
                           Kopfgruppe{U"Zweit", {{U"A", U"nr"}, {U"B", U"Stand"}}, true}},
                          QStringLiteral("neu.xlsx"));
}

// Compares the stored data, since the visible text is indented and carries the column letter, as
// in "    Datum  (B)". It returns the first match or nullptr; callers below dereference the result
// at once, so they may ask only for headers in quelle().
QListWidgetItem* zeile(QListWidget* liste, const QString& daten) {
    for (int i = 0; i < liste->count(); ++i)
        if (liste->item(i)->data(Qt::UserRole).toString() == daten) return liste->item(i);
    return nullptr;
}

TEST(Tabellenoptionen, HeadersOfTheSheets) {
    const Kopfquelle q = quelle();
    // header-row sheets only, each text once, trimmed
    ASSERT_EQ(q.flach.size(), 4u);
    EXPECT_EQ(q.flach[1].text, QStringLiteral("Datum"));
    EXPECT_EQ(q.flach[3].text, QStringLiteral("Stand"));
    TabellenDialog d(q, {}, "de");
    EXPECT_EQ(d.lbl_quelle->text(), QStringLiteral("Die Spalten stammen aus der ersten Zeile jedes Blattes der Datei neu.xlsx."));
    // a sheet without a header row shows its heading and no columns
    QStringList zeilen;
    for (int i = 0; i < d.liste->count(); ++i) zeilen << d.liste->item(i)->text();
    // The list goes sheet by sheet, so "nr" of the third sheet has its own row here although the
    // flat list dropped it as a duplicate of "Nr".
    EXPECT_EQ(zeilen, (QStringList{"Blatt Liste", "    Nr  (A)", "    Datum  (B)", "    Betrag  (C)",
                                   "Blatt Deckblatt: die erste Zeile enthält keine Spaltenüberschriften", "Blatt Zweit",
                                   "    nr  (A)", "    Stand  (B)"}));
    // Sheet headings carry no item flags, so they can be neither selected nor checked.
    EXPECT_EQ(d.liste->item(0)->flags(), Qt::NoItemFlags);
    EXPECT_EQ(d.cmb_spalte->count(), 8);
}

TEST(Tabellenoptionen, NothingStoredGivesTheDefaults) {
    TabellenDialog d(quelle(), {}, "de");
    EXPECT_TRUE(d.rb_auto->isChecked());
    EXPECT_EQ(d.rb_auto->text(), QStringLiteral("Selbsttätig bestimmen (Vorgabe)"));
    EXPECT_FALSE(d.cmb_spalte->isEnabled());
    EXPECT_EQ(d.cmb_spalte->currentText(), QString());
    EXPECT_TRUE(d.rb_genau->isChecked());
    EXPECT_EQ(d.rb_genau->text(), QStringLiteral("Genau, wie gespeichert (Vorgabe)"));
    EXPECT_FALSE(d.spin->isEnabled());
    // The disabled box still shows 2, yet the result below is -1: the number counts only while
    // rounding is chosen.
    EXPECT_EQ(d.spin->value(), 2);
    EXPECT_TRUE(d.txt_frei->text().isEmpty());
    // The label for foreign exclusions exists only when there are some, so it has to be tested for
    // null before use.
    EXPECT_EQ(d.lbl_fremd, nullptr);
    const Tabellenwahl w = d.ergebnis();
    EXPECT_EQ(w.rundung, -1);
    EXPECT_TRUE(w.ausschluss.empty());
    EXPECT_EQ(w.schluessel, "");
}

TEST(Tabellenoptionen, StoredKeysKnownAndForeign) {
    {
        // The stored answers are given in the order rounding, exclusions, key column; -1 means no
        // rounding.
        TabellenDialog d(quelle(), {-1, {}, "Betrag"}, "de");
        EXPECT_TRUE(d.rb_schluessel->isChecked());
        EXPECT_TRUE(d.cmb_spalte->isEnabled());
        EXPECT_EQ(d.cmb_spalte->currentData().toString(), QStringLiteral("Betrag"));
        EXPECT_EQ(d.ergebnis().schluessel, "Betrag");
    }
    {
        TabellenDialog d(quelle(), {3, {}, "Belegnummer"}, "de");
        // The entry shows an explanatory suffix, but the result must be the bare key, or the
        // suffix would end up in the settings.
        EXPECT_EQ(d.cmb_spalte->currentText(),
                  QStringLiteral("Belegnummer (aus einer früheren Mappe, in dieser Datei nicht vorhanden)"));
        EXPECT_EQ(d.ergebnis().schluessel, "Belegnummer");
        EXPECT_EQ(d.ergebnis().rundung, 3);
        EXPECT_TRUE(d.spin->isEnabled());
    }
    {
        // a column letter is a known name: it is typed, not appended
        TabellenDialog d(quelle(), {-1, {}, "c"}, "de");
        EXPECT_EQ(d.cmb_spalte->currentText(), QStringLiteral("c"));
        EXPECT_EQ(d.ergebnis().schluessel, "c");
    }
    {
        // without headers every stored key is typed
        TabellenDialog d(Kopfquelle{}, {-1, {}, "Belegnummer"}, "de");
        EXPECT_EQ(d.lbl_quelle, nullptr);
        EXPECT_TRUE(d.liste->isHidden());
        EXPECT_EQ(d.ergebnis().schluessel, "Belegnummer");
    }
}

TEST(Tabellenoptionen, ExclusionsCheckedTypedAndForeign) {
    // "betrag" ticks the row "Betrag", so matching ignores case. "Altspalte" matches no header and
    // appears in both the label and the free text field.
    TabellenDialog d(quelle(), {-1, {"betrag", "Altspalte"}, ""}, "de");
    EXPECT_EQ(zeile(d.liste, "Betrag")->checkState(), Qt::Checked);
    EXPECT_EQ(zeile(d.liste, "Datum")->checkState(), Qt::Unchecked);
    ASSERT_NE(d.lbl_fremd, nullptr);
    EXPECT_EQ(d.lbl_fremd->text(), QStringLiteral("Altspalte (aus einer früheren Mappe, in dieser Datei nicht vorhanden)"));
    EXPECT_EQ(d.txt_frei->text(), QStringLiteral("Altspalte"));
    zeile(d.liste, "Betrag")->setCheckState(Qt::Unchecked);
    zeile(d.liste, "Datum")->setCheckState(Qt::Checked);
    // Datum is now both ticked and typed, and ";;" leaves empty parts. The result names Datum once
    // and drops the empty parts; Altspalte goes because the new text replaces it.
    d.txt_frei->setText(QStringLiteral("Datum; Stand;;"));
    EXPECT_EQ(ausschluss_verbinden(d.ergebnis().ausschluss), "Datum; Stand");
    d.rb_rund->setChecked(true);
    d.spin->setValue(4);
    EXPECT_EQ(d.ergebnis().rundung, 4);
    // At this point a tick, typed names and a rounding of 4 are set, so the reset has something to
    // undo in each of them.
    d.vorgaben();
    const Tabellenwahl w = d.ergebnis();
    EXPECT_EQ(w.rundung, -1);
    EXPECT_TRUE(w.ausschluss.empty());
    EXPECT_EQ(w.schluessel, "");
}

TEST(Tabellenoptionen, HeadersComeFromTheRevisedElseTheOriginalWorkbook) {
    quarvel::testing::ScratchDir scratch;
    quarvel::testing::write_file(scratch / "alt.csv", "Nr;Datum;Betrag\n1;2024-01-01;3\n");
    // fehlt.xlsx is never written, which forces the fallback to the second path.
    const Kopfquelle q = _spaltenkoepfe_mit_quelle(aus_pfad(scratch / "fehlt.xlsx"), aus_pfad(scratch / "alt.csv"));
    EXPECT_EQ(q.datei, QStringLiteral("alt.csv"));
    ASSERT_EQ(q.flach.size(), 3u);
    EXPECT_EQ(q.flach[2].text, QStringLiteral("Betrag"));
    EXPECT_TRUE(_spaltenkoepfe_mit_quelle(aus_pfad(scratch / "x.docx"), QString()).datei.isEmpty());
}

}  // namespace
