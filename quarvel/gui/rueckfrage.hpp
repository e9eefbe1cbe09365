// Every message box, question and file dialog of the window goes through this one interface, so
// that tests answer them with a script and nothing waits for a user.
#pragma once

#include <memory>

#include <QString>
#include <QStringList>

class QWidget;

namespace quarvel::gui {

class Rueckfragen {
public:
    enum class Art { hinweis, warnung, fehler };
    virtual ~Rueckfragen() = default;
    virtual void melden(QWidget* eltern, Art art, const QString& titel, const QString& text) = 0;
    // A yes/no question; true for yes.
    virtual bool fragen(QWidget* eltern, const QString& titel, const QString& text) = 0;
    // One file to open; empty when cancelled.
    virtual QString datei_waehlen(QWidget* eltern, const QString& titel, const QString& start,
                                  const QString& filter) = 0;
    // Several files to open; empty when cancelled.
    virtual QStringList dateien_waehlen(QWidget* eltern, const QString& titel, const QString& start,
                                        const QString& filter) = 0;
    // A folder; empty when cancelled.
    virtual QString ordner_waehlen(QWidget* eltern, const QString& titel, const QString& start) = 0;

    // A box with buttons of its own: plain text, rich text with links below it, an optional
    // picture in place of the icon. Returns the index of the chosen button, or -1 when the box
    // was closed otherwise. The default shows the system's message box.
    struct Auswahl {
        Art art = Art::hinweis;
        QString titel;
        QString text;
        QString verweise;
        QString bild;
        QStringList knoepfe;
        int standard = 0;
    };
    virtual int auswaehlen(QWidget* eltern, const Auswahl& box);
};

// The system's message boxes and file dialogs.
std::unique_ptr<Rueckfragen> system_rueckfragen();
// One process-wide instance of the system's prompts, for widgets built without a window.
Rueckfragen& standard_rueckfragen();

}  // namespace quarvel::gui
