// The dialog that asks how two workbooks are compared: rows by a key column or automatically,
// which columns are ignored, and how precisely numbers are compared. Its columns are offered from
// the first row of every sheet of the chosen workbook.
#pragma once

#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "quarvel/spreadsheet/spreadsheet.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;

namespace quarvel::gui {

struct Kopfeintrag {
    QString blatt;
    QString buchstabe;
    QString text;
};

// The headers of one workbook: the flat list of header-row sheets (each text once), the groups
// per sheet and the file's name.
struct Kopfquelle {
    std::vector<Kopfeintrag> flach;
    std::vector<spreadsheet::Kopfgruppe> gruppen;
    QString datei;
};

// The flat list and the name of the groups read from a file.
Kopfquelle kopfquelle_aus(std::vector<spreadsheet::Kopfgruppe> gruppen, const QString& datei);
// The headers of the revised workbook, else of the original one; empty when neither gives any.
Kopfquelle _spaltenkoepfe_mit_quelle(const QString& neu, const QString& alt);

// The three answers, as stored.
struct Tabellenwahl {
    int rundung = -1;
    std::vector<std::string> ausschluss;
    std::string schluessel;
};

// A stored exclusion list split at ";" (parts trimmed, empty ones dropped), and joined by "; ".
std::vector<std::string> ausschluss_teilen(const std::string& text);
std::string ausschluss_verbinden(const std::vector<std::string>& teile);

class TabellenDialog : public QDialog {
public:
    TabellenDialog(const Kopfquelle& quelle, const Tabellenwahl& gespeichert, const std::string& lang,
                   QWidget* eltern = nullptr);
    // The answers as OK stores them.
    Tabellenwahl ergebnis() const;
    // Restore Defaults: automatic rows, exact numbers, empty free field, no column checked.
    void vorgaben();

    QRadioButton* rb_auto = nullptr;
    QRadioButton* rb_schluessel = nullptr;
    QComboBox* cmb_spalte = nullptr;
    QListWidget* liste = nullptr;
    QLabel* lbl_fremd = nullptr;
    QLabel* lbl_quelle = nullptr;
    QLineEdit* txt_frei = nullptr;
    QRadioButton* rb_genau = nullptr;
    QRadioButton* rb_rund = nullptr;
    QSpinBox* spin = nullptr;
};

}  // namespace quarvel::gui
