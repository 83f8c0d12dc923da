#include <QApplication>

#include "qt_translation.h"
#include "settings_window.h"
#include "window_system.h"

int main(int argc, char *argv[])
{
    WindowSystem::prepare(argc, argv);
    QApplication app(argc, argv);
    install_qt_translation(app);
    // The title a StatusNotifierItem host gives the tray icon, and the X11 class.
    QApplication::setApplicationName(QStringLiteral("Tolumar"));
    // The Wayland app id: shells find the installed entry, and its icon, by it
    // (on X11 through WindowSystem::tie_to_entry).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tolumar.Tolumar"));
    // The settings window only minimises on close; the program ends through its exit command alone.
    QApplication::setQuitOnLastWindowClosed(false);
    WindowSystem::get().started();

    MainSettingWindow window;
    window.show();
    return WindowSystem::get().leave(QApplication::exec());
}
