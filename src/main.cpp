#include <QApplication>

#include "qt_translation.h"
#include "settings_window.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    install_qt_translation(app);
    // The title a StatusNotifierItem host gives the tray icon.
    QApplication::setApplicationName(QStringLiteral("Tolumar"));
    // The settings window only minimises on close; the program ends through its exit command alone.
    QApplication::setQuitOnLastWindowClosed(false);

    MainSettingWindow window;
    window.show();
    return QApplication::exec();
}
