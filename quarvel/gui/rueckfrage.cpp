#include "quarvel/gui/rueckfrage.hpp"

#include <QFileDialog>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QMessageBox>

namespace quarvel::gui {

namespace {

class SystemRueckfragen final : public Rueckfragen {
public:
    void melden(QWidget* eltern, Art art, const QString& titel, const QString& text) override {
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
};

}  // namespace

int Rueckfragen::auswaehlen(QWidget* eltern, const Auswahl& box) {
    QMessageBox mb(eltern);
    mb.setWindowTitle(box.titel);
    mb.setTextFormat(Qt::PlainText);
    mb.setText(box.text);
    if (!box.verweise.isEmpty()) {
        mb.setInformativeText(box.verweise);
        for (QLabel* l : mb.findChildren<QLabel*>()) {
            if (l->text() == box.verweise) {
                l->setTextFormat(Qt::RichText);
                l->setOpenExternalLinks(true);
            }
        }
    }
    QPixmap bild;
    if (!box.bild.isEmpty() && bild.load(box.bild))
        mb.setIconPixmap(bild.scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        mb.setIcon(box.art == Art::hinweis ? QMessageBox::Information : QMessageBox::Warning);
    QList<QPushButton*> knoepfe;
    for (const QString& k : box.knoepfe) knoepfe << mb.addButton(k, QMessageBox::ActionRole);
    if (box.standard >= 0 && box.standard < knoepfe.size()) mb.setDefaultButton(knoepfe[box.standard]);
    mb.exec();
    return static_cast<int>(knoepfe.indexOf(qobject_cast<QPushButton*>(mb.clickedButton())));
}

std::unique_ptr<Rueckfragen> system_rueckfragen() { return std::make_unique<SystemRueckfragen>(); }

Rueckfragen& standard_rueckfragen() {
    static SystemRueckfragen einzig;
    return einzig;
}

}  // namespace quarvel::gui
