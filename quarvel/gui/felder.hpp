// The drop fields of the window and two small layout helpers: a label that stays one line high
// (ElidedLabel) and a row layout that wraps its items into further rows (FlussLayout).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QString>
#include <QStringList>

#include "quarvel/frame/i18n.hpp"

class QMimeData;

namespace quarvel::gui {

class DropZone;
class Rueckfragen;

// The text of a key of the translation table in the language, as a window text.
QString tr_q(std::string_view key, const std::string& lang, std::initializer_list<TrArg> werte = {});

// A path of the file system from a window text and back (UTF-8 on every system).
std::filesystem::path zu_pfad(const QString& text);
QString aus_pfad(const std::filesystem::path& pfad);

// Drag formats of a mail attachment dragged out of a mail program.
inline constexpr const char* MIME_DESKRIPTOR_W = "application/x-qt-windows-mime;value=\"FileGroupDescriptorW\"";
inline constexpr const char* MIME_DESKRIPTOR_A = "application/x-qt-windows-mime;value=\"FileGroupDescriptor\"";
inline constexpr const char* MIME_INHALT = "application/x-qt-windows-mime;value=\"FileContents\"";

// What a field needs of the window it sits in.
class Feldfenster {
public:
    virtual ~Feldfenster() = default;
    virtual std::string lang() const = 0;
    // Start folder of the field's pick dialogs; empty for the dialog's own default.
    virtual QString dialog_start_dir(const DropZone* zone) const = 0;
    // The folder of a choice made through a dialog.
    virtual void letzter_ordner_setzen(const QString& ordner) = 0;
    virtual Rueckfragen& rueckfragen() = 0;
};

// The file names of a drag's file group descriptor (wide form preferred), each reduced to its
// last path component; empty names skipped.
QStringList _descriptor_names(const QMimeData& mime);
// The name under which a dragged attachment may be written, or nothing: the last component (split
// on "\" and "/"), refused when it is empty, "." or "..", holds control characters, ends in a dot
// or blank, or is a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension).
std::optional<QString> anhangname_pruefen(const QString& name);
// The first dragged attachment written into a new work folder "sv_mail_"; empty on any failure.
QStringList _mail_attachment_paths(const QMimeData& mime);
// The folders and supported documents a drop delivers.
QStringList dropped_document_paths(const QMimeData& mime);
// Whether a drag carries a folder or a supported document; writes nothing.
bool mime_has_documents(const QMimeData& mime);

class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* eltern = nullptr);
    void setText(const QString& text);
    QString volltext() const { return volltext_; }

protected:
    void resizeEvent(QResizeEvent* ereignis) override;

private:
    void kuerzen();
    QString volltext_;
};

class FlussLayout : public QLayout {
public:
    explicit FlussLayout(QWidget* eltern = nullptr, int abstand = 10, int zeilenabstand = 6);
    ~FlussLayout() override;
    void setAusrichtung(const QString& ausrichtung) { mitte_ = ausrichtung == QLatin1String("mitte"); }
    void addItem(QLayoutItem* item) override;
    void addWidget(QWidget* widget, int stretch = 0, Qt::Alignment alignment = {});
    void addStretch(int stretch = 0);
    void addSpacing(int breite);
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int breite) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;

private:
    int anordnen(const QRect& rect, bool setzen) const;
    QList<QLayoutItem*> items_;
    int abstand_;
    int zeilenabstand_;
    bool mitte_ = false;
};

class DropZone : public QFrame {
    Q_OBJECT
public:
    explicit DropZone(const QString& titel, Feldfenster* fenster = nullptr, QWidget* eltern = nullptr);

    QString modus = QStringLiteral("einzel");

    QString path() const { return path_; }
    QString art() const { return art_; }
    QStringList pfade() const { return pfade_; }
    double gewaehlt_um() const { return gewaehlt_um_; }
    QString hint_text() const { return hint_; }

    void setze_titel(const QString& titel);
    void setze_ordnerlink(const std::string& lang);
    void set_hint(const QString& text);
    void set_path(const QString& pfad);
    void set_pfade(const QStringList& pfade);
    // The text the info label shows (the full text before the label elides nothing more).
    QString info_text() const;
    QLabel* titel_label() const { return titel_; }
    QLabel* info_label() const { return info_; }
    QLabel* ordner_link() const { return link_; }

    // The pick dialogs: what a click opens, and the folder dialog of the menu and the link.
    void waehlen();
    void ordner_waehlen();
    // What a drop does with the drag's data (the drop handler's work).
    void aufnehmen(const QMimeData& mime);

signals:
    void fileChanged(const QString& pfad);

protected:
    void mousePressEvent(QMouseEvent* ereignis) override;
    void contextMenuEvent(QContextMenuEvent* ereignis) override;
    void dragEnterEvent(QDragEnterEvent* ereignis) override;
    void dragLeaveEvent(QDragLeaveEvent* ereignis) override;
    void dropEvent(QDropEvent* ereignis) override;
    void resizeEvent(QResizeEvent* ereignis) override;

private:
    std::string sprache() const;
    Rueckfragen& rueckfragen() const;
    QString startordner() const;
    void abschliessen();
    void info_auffrischen();

    Feldfenster* fenster_;
    QLabel* titel_;
    QLabel* info_;
    QLabel* link_;
    QString path_;
    QStringList pfade_;
    QString art_ = QStringLiteral("leer");
    QString hint_;
    double gewaehlt_um_ = 0;
};

}  // namespace quarvel::gui
