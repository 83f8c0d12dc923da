/*
 * Loads a compiled-in Qt catalogue into an application-owned translator, installing it only if
 * loading succeeds.
 */
#include "qt_translation.h"

#include <QCoreApplication>
#include <QTranslator>

void install_qt_translation(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (translator->load(QStringLiteral(":/i18n/qtbase_zh_CN.qm")))
        QCoreApplication::installTranslator(translator);
}
