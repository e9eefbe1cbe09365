/*
 * Puts questions and messages to the user through Qt's modal dialogs. Callers work with the
 * Rueckfragen interface and get plain results back, such as a bool, a path or a button index, so
 * they never handle a message box themselves. The implementation holds no state; each call builds
 * its dialog, blocks until it closes and translates the outcome.
 */
#include "quarvel/gui/rueckfrage.hpp"

#include <algorithm>

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace quarvel::gui {

namespace {

// A message longer than this many lines (the open-source notice) would outgrow a small screen in
// a message box, which cannot scroll: it is shown in a scrolling text field instead.
constexpr qsizetype LANGE_MELDUNG_ZEILEN = 30;

// Shows the text read-only and wrapped, with a single OK button. The kind of message plays no part
// here, so a long warning carries no icon.
void lang_melden(QWidget* eltern, const QString& titel, const QString& text) {
    QDialog dialog(eltern);
    dialog.setWindowTitle(titel);
    auto* layout = new QVBoxLayout(&dialog);
    auto* feld = new QPlainTextEdit(text, &dialog);
    feld->setReadOnly(true);
    feld->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(feld);
    auto* knoepfe = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(knoepfe, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(knoepfe);
    const QScreen* bildschirm = eltern ? eltern->screen() : QGuiApplication::primaryScreen();
    const QRect frei = bildschirm ? bildschirm->availableGeometry() : QRect(0, 0, 1024, 768);
    // Stays within 90 percent of the free width and 80 percent of the free height. On 1024 x 768
    // that allows 921 x 614, so the dialog becomes 640 x 614.
    dialog.resize(std::min(640, frei.width() * 9 / 10), std::min(720, frei.height() * 8 / 10));
    dialog.exec();
}

}  // namespace

// Blocks until the dialog closes; rejecting or closing it counts as no.
bool Rueckfragen::bestaetigen(QDialog& dialog) { return dialog.exec() == QDialog::Accepted; }

namespace {

class SystemRueckfragen final : public Rueckfragen {
public:
    void melden(QWidget* eltern, Art art, const QString& titel, const QString& text) override {
        // Counts line breaks, not wrapped lines: 30 still go into a message box, 31 into the
        // scrolling field.
        if (text.count(QLatin1Char('\n')) > LANGE_MELDUNG_ZEILEN) {
            lang_melden(eltern, titel, text);
            return;
        }
        if (art == Art::fehler)
            QMessageBox::critical(eltern, titel, text);
        else if (art == Art::warnung)
            QMessageBox::warning(eltern, titel, text);
        else
            QMessageBox::information(eltern, titel, text);
    }
    bool fragen(QWidget* eltern, const QString& titel, const QString& text) override {
        return QMessageBox::question(eltern, titel, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    // As with the other file and folder dialogs below, cancelling gives an empty result.
    QString datei_waehlen(QWidget* eltern, const QString& titel, const QString& start, const QString& filter) override {
        return QFileDialog::getOpenFileName(eltern, titel, start, filter);
    }
    QStringList dateien_waehlen(QWidget* eltern, const QString& titel, const QString& start,
                                const QString& filter) override {
        return QFileDialog::getOpenFileNames(eltern, titel, start, filter);
    }
    QString ordner_waehlen(QWidget* eltern, const QString& titel, const QString& start) override {
        return QFileDialog::getExistingDirectory(eltern, titel, start);
    }
    QString speichern_unter(QWidget* eltern, const QString& titel, const QString& vorschlag,
                            const QString& filter) override {
        return QFileDialog::getSaveFileName(eltern, titel, vorschlag, filter);
    }
    Antwort auswaehlen(QWidget* eltern, const Auswahl& frage) override {
        QMessageBox box(eltern);
        QPixmap bild;
        // A picture that cannot be loaded falls back to the standard icon. Proportions are kept,
        // so 144 x 72 becomes 72 x 36.
        if (!frage.bild.isEmpty() && bild.load(frage.bild))
            box.setIconPixmap(bild.scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        else
            box.setIcon(frage.zeichen == Auswahl::Zeichen::warnung  ? QMessageBox::Warning
                        : frage.zeichen == Auswahl::Zeichen::hinweis ? QMessageBox::Information
                                                                      : QMessageBox::Question);
        box.setWindowTitle(frage.titel);
        box.setText(frage.text);
        if (!frage.info.isEmpty()) box.setInformativeText(frage.info);
        QList<QAbstractButton*> knoepfe;
        for (int i = 0; i < frage.knoepfe.size(); ++i) {
            // The button at index ablehnen also answers the Escape key; an index outside the list
            // marks none.
            const auto rolle = i == frage.ablehnen ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
            QPushButton* k = box.addButton(frage.knoepfe[i], rolle);
            if (i == frage.standard) box.setDefaultButton(k);
            if (i == frage.ablehnen) box.setEscapeButton(k);
            knoepfe << k;
        }
        QCheckBox* merken = nullptr;
        if (!frage.merken.isEmpty()) {
            merken = new QCheckBox(frage.merken, &box);
            box.setCheckBox(merken);
        }
        box.exec();
        // The index refers to frage.knoepfe, whatever order the platform displays, and is -1 if no
        // listed button was clicked. Without a checkbox the second value is false.
        return {static_cast<int>(knoepfe.indexOf(box.clickedButton())), merken && merken->isChecked()};
    }
};

}  // namespace

// Each call gives the caller an object of its own, while standard_rueckfragen() lends one shared
// instance that lives until the program ends.
std::unique_ptr<Rueckfragen> system_rueckfragen() { return std::make_unique<SystemRueckfragen>(); }

Rueckfragen& standard_rueckfragen() {
    static SystemRueckfragen einzig;
    return einzig;
}

}  // namespace quarvel::gui
