// Every message box, question and file dialog of the window goes through this one interface, so
// that tests answer them with a script and nothing waits for a user.
#pragma once

#include <memory>

#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

namespace quarvel::gui {

// A question with buttons of its own: the index of the button clicked, -1 when the box was
// closed; the reject button (also Escape and closing) answers its own index. An optional
// informative text (rich text with links where it holds markup), default button and remember
// box; the question icon, or an information or warning icon, or a picture (scaled to 72 x 72).
struct Auswahl {
    QString titel;
    QString text;
    QString info;
    QStringList knoepfe;
    int ablehnen = -1;
    int standard = -1;
    QString merken;  // the remember box's text; none when empty
    enum class Zeichen { frage, hinweis, warnung };
    Zeichen zeichen = Zeichen::frage;
    QString bild;  // a picture file shown in place of the icon when it can be read
};
struct Antwort {
    int knopf = -1;
    bool gemerkt = false;
};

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
    // A file to save, proposed as vorschlag; empty when cancelled.
    virtual QString speichern_unter(QWidget* eltern, const QString& titel, const QString& vorschlag,
                                    const QString& filter) = 0;
    virtual Antwort auswaehlen(QWidget* eltern, const Auswahl& frage) = 0;
    // A confirmation dialog of the window's own (the pairs of a batch, the order of a chain),
    // shown modally; true when it was accepted. The system's prompts run the dialog itself.
    virtual bool bestaetigen(QDialog& dialog);
};

// The system's message boxes and file dialogs.
std::unique_ptr<Rueckfragen> system_rueckfragen();
// One process-wide instance of the system's prompts, for widgets built without a window.
Rueckfragen& standard_rueckfragen();

}  // namespace quarvel::gui
