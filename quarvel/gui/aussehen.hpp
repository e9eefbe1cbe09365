// The window's look in one place: the palette, the style sheet built from it, and the re-polish
// that makes attribute rules take effect when a dynamic property changes.
#pragma once

#include <QString>

class QWidget;

namespace quarvel::gui {

inline constexpr const char* NAVY = "#1F3864";
inline constexpr const char* NAVY_DARK = "#16294A";
inline constexpr const char* GOLD = "#B8963E";
inline constexpr const char* CREAM = "#FAF7F0";
inline constexpr const char* GREY = "#595959";
inline constexpr const char* ORSAVIK_BLUE = "#0080FF";
inline constexpr const char* ORSAVIK_ORANGE = "#FF8033";
inline constexpr const char* INK = "#10233D";

// The colours the style sheet is written in.
struct Palette {
    QString navy = NAVY;
    QString navy_dark = NAVY_DARK;
    QString gold = GOLD;
    QString cream = CREAM;
    QString grey = GREY;
};

// The application's style sheet in the given colours.
QString stylesheet_aus(const Palette& palette);
// The style sheet of the program's palette.
const QString& STYLESHEET();

// Unpolishes and polishes the widget's style, so rules on its properties apply at once.
void neu_polieren(QWidget* widget);
// Sets the dynamic property to "true" or "false" and re-polishes the widget.
void merkmal_setzen(QWidget* widget, const char* name, bool wert);

}  // namespace quarvel::gui
