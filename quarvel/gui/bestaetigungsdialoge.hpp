// The two confirmations before a run over several files: the pairs proposed for two folders,
// which the user can release and set anew (a wrong pair still gives a report that looks right),
// and the order proposed for the versions of a chain, which the user can rearrange (a reversed
// order swaps every insertion and deletion). Each dialog changes only its own copies; the caller
// takes the result once the dialog was accepted.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>

#include "quarvel/batch/fassungsgeschichte.hpp"
#include "quarvel/batch/stapel.hpp"

class QListWidget;
class QPushButton;

namespace quarvel::gui {

class ZuordnungDialog : public QDialog {
public:
    // The pairing's content register stays with the dialog, so a released pair of the content
    // stage shows both scores again when it is set anew.
    ZuordnungDialog(QWidget* eltern, batch::Paarung paarung, std::string lang);

    // The pairs and both lists of files without partner, as shown.
    const batch::Paarung& ergebnis() const { return paarung_; }

    void _auffrischen();
    // Releases the selected pair; nothing without a selection.
    void _loesen();
    // Pairs the files selected in both lists without partner; nothing unless both have one.
    void _setzen();

    QListWidget* liste_paare = nullptr;
    QListWidget* liste_alt = nullptr;
    QListWidget* liste_neu = nullptr;
    QPushButton* btn_loesen = nullptr;
    QPushButton* btn_setzen = nullptr;
    QPushButton* btn_abbrechen = nullptr;
    QPushButton* btn_start = nullptr;

private:
    batch::Paarung paarung_;
    std::string lang_;
    // The pairs the user released, with their scores, and those set by hand that the program never
    // paired: those show no score.
    std::vector<batch::Paar> geloest_;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> von_hand_;
};

class ReihungDialog : public QDialog {
public:
    ReihungDialog(QWidget* eltern, std::vector<batch::Fassung> fassungen, std::string lang);

    // The versions in the order shown, numbered from 1.
    std::vector<batch::Fassung> ergebnis() const;

    // Refills the list; the row given becomes the current one when it lies inside the list.
    void _auffrischen(int zeile = -1);
    // Moves the current version by schritt (-1 up, +1 down); nothing at either end.
    void _schieben(int schritt);

    QListWidget* liste = nullptr;
    QPushButton* btn_hoch = nullptr;
    QPushButton* btn_runter = nullptr;
    QPushButton* btn_abbrechen = nullptr;
    QPushButton* btn_start = nullptr;

private:
    std::vector<batch::Fassung> fassungen_;
    std::string lang_;
};

// The text of a score as the pair dialog shows it: the whole percentage (halves to even) and "%".
QString _prozent(double guete);

}  // namespace quarvel::gui
