// Scripted prompts that also keep what every box said and answer questions and button boxes from
// prepared lists (no: false, closed: -1 when the lists run out).
#pragma once

#include <QList>

#include "tests/gui/skript_rueckfragen.hpp"

namespace quarvel::testing {

class ProtokollRueckfragen : public SkriptRueckfragen {
public:
    struct Box {
        Art art;
        QString titel;
        QString text;
    };
    QList<bool> antworten;  // answers of yes/no questions, in order
    QList<int> wahlen;      // chosen buttons of button boxes, in order
    QList<Box> boxen;       // every box shown (questions as hinweis)
    QList<Auswahl> auswahlen;

    void melden(QWidget* w, Art art, const QString& t, const QString& text) override {
        SkriptRueckfragen::melden(w, art, t, text);
        boxen << Box{art, t, text};
    }
    bool fragen(QWidget*, const QString& t, const QString& text) override {
        titel << t;
        boxen << Box{Art::hinweis, t, text};
        return !antworten.isEmpty() && antworten.takeFirst();
    }
    int auswaehlen(QWidget*, const Auswahl& box) override {
        titel << box.titel;
        auswahlen << box;
        boxen << Box{box.art, box.titel, box.text};
        return wahlen.isEmpty() ? -1 : wahlen.takeFirst();
    }
};

}  // namespace quarvel::testing
