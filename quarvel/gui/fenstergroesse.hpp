// The window's size before it is shown.
#pragma once

#include <QRect>
#include <QSize>

namespace quarvel::gui {

// 920 px wide and the content's height plus 48 px, within the available area less 24 x 64 px,
// but never below the minimum size.
QSize fenstergroesse(const QRect& verfuegbar, int inhaltshoehe, const QSize& minimum);

}  // namespace quarvel::gui
