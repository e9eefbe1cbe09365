#include "quarvel/gui/qtsprache.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace quarvel::gui {

bool qt_sprache_setzen(const std::string& lang) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    // One catalogue at a time, owned by the application, so that it goes with it.
    static QPointer<QTranslator> installiert;
    static std::string sprache;
    static bool geladen = false;
    if (installiert && sprache == lang) return geladen;
    if (installiert) {
        QCoreApplication::removeTranslator(installiert);
        delete installiert;
    }
    sprache = lang;
    auto* katalog = new QTranslator(app);
    const QString ordner = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale ort(QString::fromStdString(lang));
    // "qtbase" holds the texts of the widgets; "qt" names it for most languages and is a whole
    // catalogue of its own for some (European Portuguese).
    geladen = katalog->load(ort, QStringLiteral("qtbase"), QStringLiteral("_"), ordner) ||
              katalog->load(ort, QStringLiteral("qt"), QStringLiteral("_"), ordner);
    if (geladen) geladen = QCoreApplication::installTranslator(katalog);
    installiert = katalog;
    return geladen;
}

}  // namespace quarvel::gui
