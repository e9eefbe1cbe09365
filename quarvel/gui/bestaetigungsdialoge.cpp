/*
 * Runs two dialogs that let the user correct a proposal before work starts: one pairs old and new
 * files, the other orders versions. Both keep their own vectors as the truth and treat the list
 * widgets as a view: a button handler changes the vectors, then _auffrischen rebuilds the rows, so
 * that row i stands for element i. Start and cancel only accept or reject the dialog; ergebnis
 * reads the vectors afterwards. In the pair dialog, files move between the pairs and the two lists
 * without partner, while two further lists remember released and hand-set pairs.
 */
#include "quarvel/gui/bestaetigungsdialoge.hpp"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "quarvel/gui/felder.hpp"

namespace fs = std::filesystem;

namespace quarvel::gui {

namespace {

QString name_von(const fs::path& p) { return aus_pfad(p.filename()); }

// Sort key without regard to case; the folder plays no part, so /b/Alt.docx comes before
// /a/neu.docx.
QString klein(const fs::path& p) { return name_von(p).toLower(); }

QPushButton* linkknopf(const QString& text, QWidget* eltern) {
    auto* b = new QPushButton(text, eltern);
    b->setProperty("class", QStringLiteral("linkbtn"));
    return b;
}

QLabel* einleitung(const QString& text, QWidget* eltern) {
    auto* l = new QLabel(text, eltern);
    l->setWordWrap(true);
    return l;
}

// The button row: the two working buttons, a stretch, cancel and the default start button.
QHBoxLayout* knopfzeile(QDialog& d, QPushButton* erster, QPushButton* zweiter, QPushButton* abbrechen, QPushButton* start) {
    auto* zeile = new QHBoxLayout;
    zeile->addWidget(erster);
    zeile->addWidget(zweiter);
    zeile->addStretch(1);
    zeile->addWidget(abbrechen);
    zeile->addWidget(start);
    // This object name selects the QPushButton#primary rule of the style sheet.
    start->setObjectName(QStringLiteral("primary"));
    start->setDefault(true);
    QObject::connect(abbrechen, &QPushButton::clicked, &d, &QDialog::reject);
    QObject::connect(start, &QPushButton::clicked, &d, &QDialog::accept);
    return zeile;
}

// The position of a line: the number right-aligned in three places and a point.
QString nummer(std::size_t i) { return QString::number(i + 1).rightJustified(3) + QLatin1Char('.'); }

void nach_namen(std::vector<fs::path>& liste) {
    // The sort is stable, so files of the same name from different folders keep their relative
    // order.
    std::stable_sort(liste.begin(), liste.end(), [](const fs::path& a, const fs::path& b) { return klein(a) < klein(b); });
}

}  // namespace

// nearbyint follows the current rounding mode, by default halves to even: 0.125 gives 12.5 and
// then "12%", 0.375 gives 37.5 and then "38%".
QString _prozent(double guete) { return QString::number(static_cast<long long>(std::nearbyint(guete * 100.0))) + QLatin1Char('%'); }

ZuordnungDialog::ZuordnungDialog(QWidget* eltern, batch::Paarung paarung, std::string lang)
    : QDialog(eltern), paarung_(std::move(paarung)), lang_(std::move(lang)) {
    setWindowTitle(tr_q("zuord_title", lang_));
    resize(940, 560);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(einleitung(tr_q("zuord_intro", lang_), this));
    liste_paare = new QListWidget(this);
    layout->addWidget(liste_paare, 1);

    auto* seiten = new QHBoxLayout;
    const QString ohne = QStringLiteral(" (") + tr_q("zuord_ohne", lang_) + QLatin1Char(')');
    // Each pair holds a caption key and the address of a member pointer, so one loop builds both
    // columns and stores each new list in its member.
    for (auto [schluessel, liste] : {std::pair{"stapel_sp_alt", &liste_alt}, std::pair{"stapel_sp_neu", &liste_neu}}) {
        auto* spalte = new QVBoxLayout;
        auto* kopf = new QLabel(tr_q(schluessel, lang_) + ohne, this);
        kopf->setProperty("class", QStringLiteral("tiptext"));
        spalte->addWidget(kopf);
        *liste = new QListWidget(this);
        spalte->addWidget(*liste);
        seiten->addLayout(spalte, 1);
    }
    layout->addLayout(seiten);

    btn_loesen = linkknopf(tr_q("zuord_loesen", lang_), this);
    btn_setzen = linkknopf(tr_q("zuord_setzen", lang_), this);
    btn_abbrechen = linkknopf(tr_q("rev_cancel", lang_), this);
    btn_start = new QPushButton(tr_q("zuord_start", lang_), this);
    layout->addLayout(knopfzeile(*this, btn_loesen, btn_setzen, btn_abbrechen, btn_start));
    connect(btn_loesen, &QPushButton::clicked, this, [this] { _loesen(); });
    connect(btn_setzen, &QPushButton::clicked, this, [this] { _setzen(); });
    // Must come last: it fills all three lists and switches btn_start, which have to exist by
    // then.
    _auffrischen();
}

void ZuordnungDialog::_auffrischen() {
    liste_paare->clear();
    const QString guete = tr_q("zuord_guete", lang_) + QLatin1Char(' ');
    for (std::size_t i = 0; i < paarung_.paare.size(); ++i) {
        const batch::Paar& p = paarung_.paare[i];
        // The text in brackets has three cases: set by hand without a score, found in the content
        // register with two scores (0.62 and 0.91 show as 62% and 91%), or the pair's single
        // score.
        QString mass;
        // Tested first because a hand-set pair carries a score of 1.0 and would otherwise be shown
        // as 100%.
        if (std::find(von_hand_.begin(), von_hand_.end(), std::pair(p.alt, p.neu)) != von_hand_.end())
            mass = tr_q("zuord_von_hand", lang_);
        else if (const auto inhalt = batch::zuordnung_nach_inhalt(paarung_.inhaltspaare, p.alt, p.neu))
            mass = guete + _prozent(inhalt->name) + QStringLiteral(", ") + tr_q("zuord_inhalt", lang_) + QLatin1Char(' ') +
                   _prozent(inhalt->inhalt);
        else
            mass = guete + _prozent(p.guete);
        auto* zeile = new QListWidgetItem(nummer(i) + QStringLiteral("  ") + name_von(p.alt) + QStringLiteral("   →   ") +
                                          name_von(p.neu) + QStringLiteral("      [") + mass + QLatin1Char(']'));
        // The row shows bare file names; the full paths here tell apart files of the same name.
        zeile->setToolTip(aus_pfad(p.alt) + QLatin1Char('\n') + aus_pfad(p.neu));
        liste_paare->addItem(zeile);
    }
    for (auto [liste, dateien] : {std::pair{liste_alt, &paarung_.nur_alt}, std::pair{liste_neu, &paarung_.nur_neu}}) {
        liste->clear();
        for (const fs::path& d : *dateien) {
            auto* zeile = new QListWidgetItem(name_von(d));
            zeile->setToolTip(aus_pfad(d));
            liste->addItem(zeile);
        }
    }
    // With every pair released there is nothing to run, so the dialog can then only be cancelled.
    btn_start->setEnabled(!paarung_.paare.empty());
}

void ZuordnungDialog::_loesen() {
    const int zeile = liste_paare->currentRow();
    // Qt can make a row current without selecting it, for instance when the list gains focus, so
    // the selection is checked as well.
    if (zeile < 0 || zeile >= static_cast<int>(paarung_.paare.size()) || !liste_paare->currentItem()->isSelected()) return;
    // Copied before the erase, which would leave a reference pointing at the next pair or past the
    // end.
    const batch::Paar p = paarung_.paare[static_cast<std::size_t>(zeile)];
    paarung_.paare.erase(paarung_.paare.begin() + zeile);
    // Keeps the score for _setzen. Releasing the same pair twice adds a second entry with the same
    // score, so it does not matter which one is found.
    geloest_.push_back(p);
    paarung_.nur_alt.push_back(p.alt);
    paarung_.nur_neu.push_back(p.neu);
    // The lists without partner are sorted again because both files were added at the end.
    nach_namen(paarung_.nur_alt);
    nach_namen(paarung_.nur_neu);
    _auffrischen();
}

void ZuordnungDialog::_setzen() {
    const int a = liste_alt->currentRow(), n = liste_neu->currentRow();
    if (a < 0 || n < 0 || a >= static_cast<int>(paarung_.nur_alt.size()) || n >= static_cast<int>(paarung_.nur_neu.size()) ||
        !liste_alt->currentItem()->isSelected() || !liste_neu->currentItem()->isSelected())
        return;
    // Both paths are copied out before the erases shift the later elements. The 1.0 holds only for
    // a pair the program never scored.
    batch::Paar p{.alt = paarung_.nur_alt[static_cast<std::size_t>(a)], .neu = paarung_.nur_neu[static_cast<std::size_t>(n)], .guete = 1.0};
    paarung_.nur_alt.erase(paarung_.nur_alt.begin() + a);
    paarung_.nur_neu.erase(paarung_.nur_neu.begin() + n);
    // A pair released before takes its score back; any other was never scored.
    const auto frueher =
        std::find_if(geloest_.begin(), geloest_.end(), [&](const batch::Paar& x) { return x.alt == p.alt && x.neu == p.neu; });
    // A hand-set pair that was released is found here too: it gets its 1.0 back, and its entry in
    // von_hand_ is still there, so it keeps showing no score.
    if (frueher != geloest_.end())
        p.guete = frueher->guete;
    else
        von_hand_.emplace_back(p.alt, p.neu);
    paarung_.paare.push_back(std::move(p));
    // Puts the new pair in its place by old file name; among equal names it comes last.
    std::stable_sort(paarung_.paare.begin(), paarung_.paare.end(),
                     [](const batch::Paar& x, const batch::Paar& y) { return klein(x.alt) < klein(y.alt); });
    _auffrischen();
}

ReihungDialog::ReihungDialog(QWidget* eltern, std::vector<batch::Fassung> fassungen, std::string lang)
    : QDialog(eltern), fassungen_(std::move(fassungen)), lang_(std::move(lang)) {
    setWindowTitle(tr_q("reihung_titel", lang_));
    resize(880, 520);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(einleitung(tr_q("reihung_hinweis", lang_), this));
    liste = new QListWidget(this);
    layout->addWidget(liste, 1);
    btn_hoch = linkknopf(tr_q("reihung_hoch", lang_), this);
    btn_runter = linkknopf(tr_q("reihung_runter", lang_), this);
    btn_abbrechen = linkknopf(tr_q("rev_cancel", lang_), this);
    btn_start = new QPushButton(tr_q("reihung_start", lang_), this);
    layout->addLayout(knopfzeile(*this, btn_hoch, btn_runter, btn_abbrechen, btn_start));
    connect(btn_hoch, &QPushButton::clicked, this, [this] { _schieben(-1); });
    connect(btn_runter, &QPushButton::clicked, this, [this] { _schieben(1); });
    _auffrischen();
}

// Numbers are assigned only here, from the current order, so moving a version never has to touch
// them.
std::vector<batch::Fassung> ReihungDialog::ergebnis() const { return batch::neu_nummerieren(fassungen_); }

void ReihungDialog::_auffrischen(int zeile) {
    liste->clear();
    for (std::size_t i = 0; i < fassungen_.size(); ++i) {
        const batch::Fassung& f = fassungen_[i];
        QString text = nummer(i) + QStringLiteral("  ") + name_von(f.pfad);
        if (!f.datum.empty()) {
            text += QStringLiteral("      ") + QString::fromStdString(f.datum);
            // The source of the date is shown only for these two values; with another one the date
            // stands alone.
            if (f.datumsquelle == "name" || f.datumsquelle == "datei")
                text += QStringLiteral(" (") + tr_q(f.datumsquelle == "name" ? "hist_quelle_name" : "hist_quelle_datei", lang_) +
                        QLatin1Char(')');
        }
        auto* eintrag = new QListWidgetItem(text);
        eintrag->setToolTip(aus_pfad(f.pfad));
        liste->addItem(eintrag);
    }
    // clear() has dropped the current row, so a moved version must be made current again; the
    // default -1 leaves none.
    if (zeile >= 0 && zeile < liste->count()) liste->setCurrentRow(zeile);
    // A chain needs at least two versions to compare.
    btn_start->setEnabled(fassungen_.size() >= 2);
}

void ReihungDialog::_schieben(int schritt) {
    const int r = liste->currentRow();
    const int ziel = r + schritt;
    // Covers a missing current row and both ends: row 0 with step -1 gives -1 and changes nothing.
    if (r < 0 || ziel < 0 || ziel >= static_cast<int>(fassungen_.size())) return;
    std::swap(fassungen_[static_cast<std::size_t>(r)], fassungen_[static_cast<std::size_t>(ziel)]);
    // The marking follows the version, so repeated clicks carry it on: from row 2 up to 1, then to
    // 0.
    _auffrischen(ziel);
}

}  // namespace quarvel::gui
