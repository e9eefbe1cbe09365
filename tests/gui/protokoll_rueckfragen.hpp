// Scripted prompts that also keep what every box said and answer yes/no questions and button
// boxes from prepared lists (no, and closed, when the lists run out).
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
    QList<bool> ja_nein;  // answers of yes/no questions, in order
    QList<int> wahlen;    // chosen buttons of button boxes, in order
    QList<Box> boxen;     // every box shown, questions included

    void melden(QWidget* w, Art art, const QString& t, const QString& text) override {
        SkriptRueckfragen::melden(w, art, t, text);
        boxen << Box{art, t, text};
    }
    bool fragen(QWidget*, const QString& t, const QString& text) override {
        titel << t;
        boxen << Box{Art::hinweis, t, text};
        return !ja_nein.isEmpty() && ja_nein.takeFirst();
    }
    gui::Antwort auswaehlen(QWidget* w, const gui::Auswahl& box) override {
        SkriptRueckfragen::auswaehlen(w, box);
        boxen << Box{box.zeichen == gui::Auswahl::Zeichen::warnung ? Art::warnung : Art::hinweis, box.titel, box.text};
        return {wahlen.isEmpty() ? -1 : wahlen.takeFirst(), false};
    }
};

}  // namespace quarvel::testing
