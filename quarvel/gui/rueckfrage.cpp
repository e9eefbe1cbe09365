#include "quarvel/gui/rueckfrage.hpp"

#include <QFileDialog>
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

std::unique_ptr<Rueckfragen> system_rueckfragen() { return std::make_unique<SystemRueckfragen>(); }

Rueckfragen& standard_rueckfragen() {
    static SystemRueckfragen einzig;
    return einzig;
}

}  // namespace quarvel::gui
