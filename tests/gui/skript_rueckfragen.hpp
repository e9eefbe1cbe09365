// Scripted answers for the window's prompts: each dialog takes the next prepared answer and
// records its title.
#pragma once

#include <QStringList>

#include "quarvel/gui/rueckfrage.hpp"

namespace quarvel::testing {

class SkriptRueckfragen : public gui::Rueckfragen {
public:
    QStringList ordner;   // answers of folder dialogs, in order
    QStringList dateien;  // answers of single-file dialogs
    QList<QStringList> mehrere;
    QStringList titel;    // titles of every prompt shown
    QStringList startordner;

    void melden(QWidget*, Art, const QString& t, const QString&) override { titel << t; }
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
};

}  // namespace quarvel::testing
