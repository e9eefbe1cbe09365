/*
 * Lets the user choose how spreadsheets are compared: the key column for matching rows, the
 * columns to leave out and the rounding of numbers. Headings read from a file become a Kopfquelle,
 * whose groups fill the combo box and the list while its flat entries serve to recognise saved
 * names. The constructor turns a saved Tabellenwahl into widget states, and ergebnis() reads those
 * states back into a new one. Displayed entries carry a letter and indentation, so the plain
 * heading travels in the item data, and item flags tell real columns from group titles.
 */
#include "quarvel/gui/tabellenoptionen.hpp"

#include <set>

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/gui/felder.hpp"

namespace quarvel::gui {

namespace {

QString u32(const std::u32string& s) { return QString::fromStdU32String(s); }

// Wraps its text, so its height depends on the width; the dialog's size calculation at the end of
// the constructor takes this into account. The "class" property is there for style sheet
// selectors.
QLabel* hinweis(const QString& text) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setProperty("class", QStringLiteral("hint"));
    return l;
}

// For display only: heading "Preis" in column C becomes "    Preis  (C)". Code that needs the
// heading itself must read the item data.
QString anzeige(const QString& text, const QString& buchstabe) {
    return QStringLiteral("    %1  (%2)").arg(text, buchstabe);
}

QString ueberschrift(const spreadsheet::Kopfgruppe& g, const std::string& lang) {
    const std::string blatt = u32(g.blatt).toStdString();
    return g.kopfzeile ? tr_q("xl_opt_blatt", lang, {{"blatt", blatt}})
                       : tr_q("xl_opt_keine_kopfzeile", lang, {{"blatt", blatt}});
}

// b may be null, which leaves only the indented a; otherwise b takes the spare width. The returned
// layout has no parent until the caller adds it to another layout, which then owns it.
QHBoxLayout* eingerueckt(QWidget* a, QWidget* b) {
    auto* h = new QHBoxLayout;
    h->addSpacing(22);
    h->addWidget(a);
    if (b) h->addWidget(b, 1);
    return h;
}

}  // namespace

// Blank parts are dropped and the rest trimmed, so "A; ;B " gives "A" and "B", and an empty text
// gives an empty list.
std::vector<std::string> ausschluss_teilen(const std::string& text) {
    std::vector<std::string> teile;
    for (const QString& t : QString::fromStdString(text).split(QLatin1Char(';'))) {
        const QString s = t.trimmed();
        if (!s.isEmpty()) teile.push_back(s.toStdString());
    }
    return teile;
}

// Joins with "; ", a form that ausschluss_teilen takes apart again; an empty list gives an empty
// text.
std::string ausschluss_verbinden(const std::vector<std::string>& teile) {
    std::string text;
    for (const std::string& t : teile) text += (text.empty() ? "" : "; ") + t;
    return text;
}

// The flat list holds each heading once, compared trimmed and without regard to case, and the
// first occurrence keeps its sheet and letter: "Preis" on one sheet and "preis " on the next give
// one entry. Groups without a header row add nothing to it. The groups themselves are kept whole,
// so the dialog can still show every sheet.
Kopfquelle kopfquelle_aus(std::vector<spreadsheet::Kopfgruppe> gruppen, const QString& datei) {
    Kopfquelle q;
    std::set<QString> gesehen;
    for (const auto& g : gruppen) {
        if (!g.kopfzeile) continue;
        for (const auto& [buchstabe, text] : g.koepfe) {
            const QString t = u32(text).trimmed();
            if (!gesehen.insert(t.toLower()).second) continue;
            q.flach.push_back({u32(g.blatt), u32(buchstabe), t});
        }
    }
    q.gruppen = std::move(gruppen);
    q.datei = datei;
    return q;
}

// The new file is preferred, and the old one is used only when the new one is missing, is no
// spreadsheet or yields no groups; headings of the two are not mixed. An exception ends the search
// with an empty source, with which the dialog still works through free text.
Kopfquelle _spaltenkoepfe_mit_quelle(const QString& neu, const QString& alt) {
    try {
        for (const QString& pfad : {neu, alt}) {
            if (pfad.isEmpty() || !spreadsheet::is_spreadsheet(zu_pfad(pfad))) continue;
            auto gruppen = spreadsheet::spaltenkoepfe_gruppiert(zu_pfad(pfad));
            if (gruppen.empty()) continue;
            return kopfquelle_aus(std::move(gruppen), QFileInfo(pfad).fileName());
        }
    } catch (...) {
        stille_ausnahme("gui._spaltenkoepfe_mit_quelle");
    }
    return {};
}

TabellenDialog::TabellenDialog(const Kopfquelle& quelle, const Tabellenwahl& gespeichert, const std::string& lang,
                               QWidget* eltern)
    : QDialog(eltern) {
    setWindowTitle(tr_q("xl_opt_titel", lang));
    setModal(true);
    // Holds headings and column letters in lower case, since a saved key may name a column by
    // either, such as "Preis" or "C".
    std::set<QString> bekannt;
    for (const Kopfeintrag& k : quelle.flach) {
        bekannt.insert(k.text.trimmed().toLower());
        bekannt.insert(k.buchstabe.toLower());
    }
    const auto ist_bekannt = [&](const QString& s) { return bekannt.count(s.trimmed().toLower()) > 0; };

    auto* v = new QVBoxLayout(this);
    auto* einleitung = new QLabel(tr_q("xl_opt_einleitung", lang));
    einleitung->setWordWrap(true);
    v->addWidget(einleitung);
    if (!quelle.flach.empty() || !quelle.gruppen.empty()) {
        lbl_quelle = hinweis(tr_q("xl_opt_quelle", lang, {{"datei", quelle.datei.toStdString()}}));
        v->addWidget(lbl_quelle);
    }

    // rows
    auto* zeilen = new QGroupBox(tr_q("xl_opt_zeilen_titel", lang));
    auto* zv = new QVBoxLayout(zeilen);
    rb_auto = new QRadioButton(tr_q("xl_opt_zeilen_auto", lang));
    rb_schluessel = new QRadioButton(tr_q("xl_opt_zeilen_schluessel", lang));
    auto* zeilengruppe = new QButtonGroup(this);
    zeilengruppe->addButton(rb_auto);
    zeilengruppe->addButton(rb_schluessel);
    cmb_spalte = new QComboBox;
    cmb_spalte->setEditable(true);
    auto* modell = qobject_cast<QStandardItemModel*>(cmb_spalte->model());
    // Without flags an entry stays visible but cannot be chosen, which turns it into a title
    // inside the drop-down list. The callers pass count() - 1, the entry just appended.
    const auto nur_zeigen = [&](int zeile) {
        if (modell) modell->item(zeile)->setFlags(Qt::NoItemFlags);
    };
    for (const auto& g : quelle.gruppen) {
        if (g.koepfe.empty()) continue;
        cmb_spalte->addItem(ueberschrift(g, lang));
        nur_zeigen(cmb_spalte->count() - 1);
        // Without a header row there are no names to offer, so only the title saying so is shown.
        if (!g.kopfzeile) continue;
        for (const auto& [buchstabe, text] : g.koepfe)
            cmb_spalte->addItem(anzeige(u32(text).trimmed(), u32(buchstabe)), u32(text).trimmed());
    }
    zv->addWidget(rb_auto);
    zv->addLayout(eingerueckt(rb_schluessel, cmb_spalte));
    zv->addWidget(hinweis(tr_q("xl_opt_zeilen_hinweis", lang)));
    v->addWidget(zeilen);

    // columns
    auto* spalten = new QGroupBox(tr_q("xl_opt_spalten_titel", lang));
    auto* sv = new QVBoxLayout(spalten);
    sv->addWidget(hinweis(tr_q("xl_opt_spalten_hinweis", lang)));
    liste = new QListWidget;
    liste->setMinimumHeight(90);
    liste->setMaximumHeight(150);
    bool spalten_da = false;
    std::set<QString> gespeichert_klein;
    for (const std::string& a : gespeichert.ausschluss) gespeichert_klein.insert(QString::fromStdString(a).toLower());
    for (const auto& g : quelle.gruppen) {
        if (g.koepfe.empty()) continue;
        auto* kopf = new QListWidgetItem(ueberschrift(g, lang), liste);
        kopf->setFlags(Qt::NoItemFlags);
        if (!g.kopfzeile) continue;
        for (const auto& [buchstabe, text] : g.koepfe) {
            const QString t = u32(text).trimmed();
            auto* zeile = new QListWidgetItem(anzeige(t, u32(buchstabe)), liste);
            // The checkable flag is also the mark by which vorgaben() and ergebnis() recognise a
            // real column, so titles must never get it.
            zeile->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            zeile->setData(Qt::UserRole, t);
            zeile->setCheckState(gespeichert_klein.count(t.toLower()) ? Qt::Checked : Qt::Unchecked);
            spalten_da = true;
        }
    }
    // Titles alone do not count: if no group has a header row, the list is hidden and the free
    // text field remains for entering columns.
    liste->setVisible(spalten_da);
    sv->addWidget(liste);
    QStringList fremd;
    // Saved exclusions that match neither a heading nor a letter of this file go into the free
    // text field. ergebnis() reads them from there, so names meant for another file are not lost
    // when the dialog is accepted.
    for (const std::string& a : gespeichert.ausschluss)
        if (!ist_bekannt(QString::fromStdString(a))) fremd << QString::fromStdString(a);
    if (!fremd.isEmpty()) {
        QStringList zeilen_fremd;
        for (const QString& f : fremd) zeilen_fremd << tr_q("xl_opt_fremd", lang, {{"text", f.toStdString()}});
        lbl_fremd = hinweis(zeilen_fremd.join(QStringLiteral("; ")));
        sv->addWidget(lbl_fremd);
    }
    txt_frei = new QLineEdit(fremd.join(QStringLiteral("; ")));
    txt_frei->setPlaceholderText(tr_q("xl_opt_spalten_frei", lang));
    sv->addWidget(txt_frei);
    v->addWidget(spalten);

    // numbers
    auto* zahlen = new QGroupBox(tr_q("xl_opt_zahlen_titel", lang));
    auto* nv = new QVBoxLayout(zahlen);
    rb_genau = new QRadioButton(tr_q("xl_opt_zahlen_genau", lang));
    rb_rund = new QRadioButton(tr_q("xl_opt_zahlen_rund", lang));
    auto* zahlengruppe = new QButtonGroup(this);
    zahlengruppe->addButton(rb_genau);
    zahlengruppe->addButton(rb_rund);
    spin = new QSpinBox;
    spin->setRange(0, 10);
    spin->setSuffix(QLatin1Char(' ') + tr_q("xl_opt_zahlen_stellen", lang));
    nv->addWidget(rb_genau);
    auto* rund = eingerueckt(rb_rund, spin);
    rund->addStretch(1);
    nv->addLayout(rund);
    nv->addWidget(hinweis(tr_q("xl_opt_zahlen_hinweis", lang)));
    v->addWidget(zahlen);

    auto* knoepfe = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults);
    connect(knoepfe, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(knoepfe, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(knoepfe->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this, [this] { vorgaben(); });
    v->addWidget(knoepfe);

    // Connected before the preselection, so that checking a button below already switches its
    // field.
    connect(rb_schluessel, &QRadioButton::toggled, cmb_spalte, &QWidget::setEnabled);
    connect(rb_rund, &QRadioButton::toggled, spin, &QWidget::setEnabled);

    // preselection
    const QString schluessel = QString::fromStdString(gespeichert.schluessel);
    if (!schluessel.isEmpty()) {
        rb_schluessel->setChecked(true);
        // An exact match on the item data selects the entry. A key known only in another spelling,
        // such as "preis" for "Preis", or any key when no headings were read, is put in as typed
        // text. Any other key gets an entry of its own that says it is foreign to this file and
        // keeps the raw key as data.
        const int genau = cmb_spalte->findData(schluessel);
        if (genau >= 0) {
            cmb_spalte->setCurrentIndex(genau);
        } else if (ist_bekannt(schluessel) || quelle.flach.empty()) {
            // The index is cleared first, because changing it also replaces the edit text and
            // would wipe the key set on the next line.
            cmb_spalte->setCurrentIndex(-1);
            cmb_spalte->setEditText(schluessel);
        } else {
            cmb_spalte->addItem(tr_q("xl_opt_fremd", lang, {{"text", gespeichert.schluessel}}), schluessel);
            cmb_spalte->setCurrentIndex(cmb_spalte->count() - 1);
        }
    } else {
        rb_auto->setChecked(true);
        // Qt selects the first entry when an empty combo box is filled, which here would be a
        // group title; the field is to start empty instead.
        cmb_spalte->setCurrentIndex(-1);
        cmb_spalte->setEditText(QString());
    }
    // Needed besides the connection: with the automatic choice the key button never changes its
    // state, so no toggled signal comes and the field would stay enabled. The same holds for the
    // spin box below.
    cmb_spalte->setEnabled(rb_schluessel->isChecked());
    // A negative value means exact comparison, while 0 is a valid choice of no decimal places. The
    // spin box limits a saved value to its range, so 12 would become 10.
    if (gespeichert.rundung >= 0) {
        rb_rund->setChecked(true);
        spin->setValue(gespeichert.rundung);
    } else {
        rb_genau->setChecked(true);
        spin->setValue(2);
    }
    spin->setEnabled(rb_rund->isChecked());
    // wide enough that the wrapped hints keep their height
    setMinimumWidth(600);
    // The height the layout needs at the minimum width, wrapped lines included. It is -1 when the
    // layout has no height that depends on width, and then the size is left to Qt.
    const int hoehe = v->totalHeightForWidth(600);
    if (hoehe > 0) {
        setMinimumHeight(hoehe);
        resize(600, hoehe);
    }
}

// Resets the widgets and leaves the dialog open. The key text and the number of places stay in
// their fields, but ergebnis() ignores them while the automatic and exact buttons are checked.
// Titles are skipped, as setting a check state would give them a check box.
void TabellenDialog::vorgaben() {
    rb_auto->setChecked(true);
    rb_genau->setChecked(true);
    txt_frei->clear();
    for (int i = 0; i < liste->count(); ++i)
        if (liste->item(i)->flags() & Qt::ItemIsUserCheckable) liste->item(i)->setCheckState(Qt::Unchecked);
}

Tabellenwahl TabellenDialog::ergebnis() const {
    Tabellenwahl w;
    for (int i = 0; i < liste->count(); ++i) {
        const QListWidgetItem* item = liste->item(i);
        if ((item->flags() & Qt::ItemIsUserCheckable) && item->checkState() == Qt::Checked)
            w.ausschluss.push_back(item->data(Qt::UserRole).toString().toStdString());
    }
    // Typed names follow the ticked ones, and exact duplicates are dropped: "Preis" ticked and
    // "Preis; Menge" typed give "Preis" and "Menge".
    for (const std::string& frei : ausschluss_teilen(txt_frei->text().toStdString()))
        if (std::find(w.ausschluss.begin(), w.ausschluss.end(), frei) == w.ausschluss.end()) w.ausschluss.push_back(frei);
    if (rb_schluessel->isChecked()) {
        const int i = cmb_spalte->currentIndex();
        // In an editable combo box the index can still point to the old entry after the user has
        // typed something else, so it counts only while the text matches. With "    Preis  (C)"
        // selected the data gives "Preis"; if the user then types "Menge", the typed text is
        // taken.
        const bool gewaehlt = i >= 0 && cmb_spalte->currentText() == cmb_spalte->itemText(i);
        const QVariant daten = gewaehlt ? cmb_spalte->itemData(i) : QVariant();
        w.schluessel = (daten.isValid() ? daten.toString() : cmb_spalte->currentText()).trimmed().toStdString();
    }
    // -1 is the same mark for exact comparison that the constructor tests for, so a result can be
    // passed in again as the saved choice.
    w.rundung = rb_rund->isChecked() ? spin->value() : -1;
    return w;
}

}  // namespace quarvel::gui
