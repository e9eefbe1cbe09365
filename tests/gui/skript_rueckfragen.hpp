// Scripted answers for the window's prompts: each dialog takes the next prepared answer and
// records its title.
#pragma once

#include <functional>

#include <QDialog>
#include <QStringList>

#include "quarvel/gui/rueckfrage.hpp"

namespace quarvel::testing {

class SkriptRueckfragen : public gui::Rueckfragen {
public:
    QStringList ordner;   // answers of folder dialogs, in order
    QStringList dateien;  // answers of single-file dialogs
    QList<QStringList> mehrere;
    QStringList titel;    // titles of every prompt shown
    QStringList texte;    // texts of the messages shown
    QStringList startordner;
    QStringList speichern;         // answers of save dialogs
    QStringList vorschlaege;       // what the save dialogs proposed
    QList<gui::Antwort> antworten;  // answers of questions with buttons (none: closed)
    QList<gui::Auswahl> auswahlen;
    std::function<void()> beim_speichern;  // runs while a save dialog is open
    // Answers the window's confirmation dialogs (it may work the dialog first); none: cancelled.
    std::function<bool(QDialog&)> beim_bestaetigen;

    void melden(QWidget*, Art, const QString& t, const QString& text) override {
        titel << t;
        texte << text;
    }
    bool fragen(QWidget*, const QString& t, const QString&) override {
        titel << t;
        return false;
    }
    QString datei_waehlen(QWidget*, const QString& t, const QString& start, const QString&) override {
        titel << t;
        startordner << start;
        return dateien.isEmpty() ? QString() : dateien.takeFirst();
    }
    QStringList dateien_waehlen(QWidget*, const QString& t, const QString& start, const QString&) override {
        titel << t;
        startordner << start;
        return mehrere.isEmpty() ? QStringList() : mehrere.takeFirst();
    }
    QString ordner_waehlen(QWidget*, const QString& t, const QString& start) override {
        titel << t;
        startordner << start;
        return ordner.isEmpty() ? QString() : ordner.takeFirst();
    }
    QString speichern_unter(QWidget*, const QString& t, const QString& vorschlag, const QString&) override {
        titel << t;
        vorschlaege << vorschlag;
        if (beim_speichern) beim_speichern();
        return speichern.isEmpty() ? QString() : speichern.takeFirst();
    }
    gui::Antwort auswaehlen(QWidget*, const gui::Auswahl& frage) override {
        titel << frage.titel;
        auswahlen << frage;
        return antworten.isEmpty() ? gui::Antwort{} : antworten.takeFirst();
    }
    bool bestaetigen(QDialog& dialog) override {
        titel << dialog.windowTitle();
        return beim_bestaetigen && beim_bestaetigen(dialog);
    }
};

}  // namespace quarvel::testing
