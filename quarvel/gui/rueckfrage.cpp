#include "quarvel/gui/rueckfrage.hpp"

#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>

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
    QString speichern_unter(QWidget* eltern, const QString& titel, const QString& vorschlag,
                            const QString& filter) override {
        return QFileDialog::getSaveFileName(eltern, titel, vorschlag, filter);
    }
    Antwort auswaehlen(QWidget* eltern, const Auswahl& frage) override {
        QMessageBox box(eltern);
        QPixmap bild;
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
        return {static_cast<int>(knoepfe.indexOf(box.clickedButton())), merken && merken->isChecked()};
    }
};

}  // namespace

std::unique_ptr<Rueckfragen> system_rueckfragen() { return std::make_unique<SystemRueckfragen>(); }

Rueckfragen& standard_rueckfragen() {
    static SystemRueckfragen einzig;
    return einzig;
}

}  // namespace quarvel::gui
