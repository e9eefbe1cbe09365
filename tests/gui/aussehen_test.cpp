// The window's look: the palette names stand for their values, and a changed dynamic property
// takes effect at once.
#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QPushButton>

#include <gtest/gtest.h>

#include "quarvel/gui/aussehen.hpp"

namespace {

using namespace quarvel::gui;

TEST(Aussehen, ThePaletteNamesStandForTheirValues) {
    const QString blatt = STYLESHEET();
    EXPECT_FALSE(blatt.contains(QLatin1Char('@')));
    EXPECT_TRUE(blatt.contains(QStringLiteral("QPushButton#primary:hover { background: #16294A; }")));
    Palette anders;
    anders.gold = QStringLiteral("#123456");
    const QString neu = stylesheet_aus(anders);
    // the drag border, the tip bar and the progress bar follow GOLD together
    EXPECT_EQ(neu.count(QStringLiteral("#123456")), 3);
    EXPECT_EQ(blatt.count(QLatin1String(GOLD)), 3);
}

TEST(Aussehen, AChangedPropertyIsPolishedAtOnce) {
    qApp->setStyleSheet(STYLESHEET());
    QFrame feld;
    feld.setObjectName(QStringLiteral("dropzone"));
    feld.setProperty("filled", QStringLiteral("false"));
    feld.resize(120, 60);
    const auto rand = [&] { return feld.grab().toImage().pixelColor(1, 30).name(QColor::HexRgb).toUpper(); };
    EXPECT_NE(rand(), QLatin1String(NAVY));
    merkmal_setzen(&feld, "filled", true);
    // the solid navy border without any further event
    EXPECT_EQ(rand(), QLatin1String(NAVY));
}

// A link button that cannot be used looks so: "Ergebnis öffnen" before there is a result must not
// look like one that opens something.
TEST(Aussehen, ADisabledLinkButtonLooksDisabled) {
    qApp->setStyleSheet(STYLESHEET());
    QPushButton knopf(QStringLiteral("Ergebnis öffnen"));
    knopf.setProperty("class", QStringLiteral("linkbtn"));
    knopf.resize(160, 40);
    const QImage an = knopf.grab().toImage();
    knopf.setEnabled(false);
    const QImage aus = knopf.grab().toImage();
    EXPECT_NE(an, aus);
    // the frame is no longer navy
    EXPECT_EQ(an.pixelColor(0, 20).name(QColor::HexRgb).toUpper(), QLatin1String(NAVY));
    EXPECT_NE(aus.pixelColor(0, 20).name(QColor::HexRgb).toUpper(), QLatin1String(NAVY));
}

}  // namespace
