/*
 * Turns a palette of colours into a Qt style sheet and keeps widgets in step with its property
 * rules. The template carries @ marks that stylesheet_aus replaces with the palette's values;
 * STYLESHEET builds the default sheet once and hands out that copy. merkmal_setzen changes a
 * property and then calls neu_polieren, because Qt matches such rules when a widget is polished,
 * not when the property changes.
 */
#include "quarvel/gui/aussehen.hpp"

#include <QStyle>
#include <QWidget>

namespace quarvel::gui {

QString stylesheet_aus(const Palette& p) {
    // With active and filled both "true", the later filled rule wins the border while the active
    // rule still sets the background: a filled field under a drag keeps its solid navy edge and
    // turns #FFFDF6.
    QString s = QStringLiteral(R"(
QMainWindow, QWidget#root, QScrollArea#rootscroll, QScrollArea#rootscroll > QWidget > QWidget { background: @CREAM; }
QWidget { font-size: 15px; }
QLabel#subtitle { color: @GREY; font-size: 16px; }
QFrame#dropzone { background: #FFFFFF; border: 2px dashed #B9C4D8; border-radius: 10px; }
QFrame#dropzone[active="true"] { border: 2px dashed @GOLD; background: #FFFDF6; }
QFrame#dropzone[filled="true"] { border: 2px solid @NAVY; }
QLabel.dropTitle { color: @NAVY; font-weight: 600; font-size: 17px; }
QLabel.dropInfo { color: @GREY; font-size: 15px; }
QLabel#dropLink { color: #5A6C86; font-size: 12px; }
QFrame#tipbar { background: #FFFDF6; border: 1px solid @GOLD; border-radius: 8px; }
QLabel.tiptext { color: @GREY; font-size: 14px; }
QPushButton#primary { background: @NAVY; color: #FFFFFF; border: none; border-radius: 6px; padding: 12px 30px; font-weight: 600; font-size: 17px; }
QPushButton#primary:hover { background: @NAVY_DARK; }
QPushButton#primary:disabled { background: #A9B4C6; }
QPushButton.linkbtn { background: transparent; color: @NAVY; border: 1px solid @NAVY; border-radius: 5px; padding: 6px 14px; }
QPushButton.linkbtn:hover { background: #EDF1F8; }
QPushButton.linkbtn:disabled { color: #A9B4C6; border-color: #C9D1DE; background: transparent; }
QCheckBox, QRadioButton { color: #222222; }
QTextEdit#log { background: #FFFFFF; border: 1px solid #D8DEE9; border-radius: 6px; color: #333333; font-family: Consolas, monospace; font-size: 14px; }
QProgressBar { border: 1px solid #D8DEE9; border-radius: 5px; background: #FFFFFF; height: 10px; }
QProgressBar::chunk { background: @GOLD; border-radius: 5px; }
QLineEdit { background: #FFFFFF; border: 1px solid #D8DEE9; border-radius: 5px; padding: 6px 10px; color: #222222; }
QLineEdit:focus { border: 1px solid @NAVY; }
)");
    // NAVY_DARK first, so that NAVY does not take its prefix.
    s.replace(QStringLiteral("@NAVY_DARK"), p.navy_dark);
    s.replace(QStringLiteral("@NAVY"), p.navy);
    s.replace(QStringLiteral("@GOLD"), p.gold);
    s.replace(QStringLiteral("@CREAM"), p.cream);
    s.replace(QStringLiteral("@GREY"), p.grey);
    return s;
}

const QString& STYLESHEET() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QString blatt = stylesheet_aus(Palette{});
    return blatt;
}

void neu_polieren(QWidget* widget) {
    if (!widget) return;
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void merkmal_setzen(QWidget* widget, const char* name, bool wert) {
    // Stored as text to match selectors such as [active="true"]; widget must not be null here,
    // unlike in neu_polieren.
    widget->setProperty(name, wert ? QStringLiteral("true") : QStringLiteral("false"));
    neu_polieren(widget);
}

}  // namespace quarvel::gui
