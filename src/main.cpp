#include <QApplication>
#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "desktop.h"
#include "qt_translation.h"
#include "settings_window.h"

namespace {

bool platform_chosen(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    return false;
}

// Under XWayland the X11 platform has what a Wayland client lacks: restoring a
// minimised window, staying on top and taking the focus. sway minimises no window
// on either platform, so there the Wayland platform, where a closed window is
// hidden, serves better. A platform the user names always wins.
void choose_platform(int argc, char *argv[])
{
    if (platform_chosen(argc, argv) || qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("SWAYSOCK"))
        return;
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
}

// Qt 6.4's Wayland client can deadlock taking down its two event threads (one
// left waiting on a read the other gave up), and the program then never ends.
// Past the event loop there is nothing to tidy that the system does not, the
// tray item and the windows being gone already.
int leave(int code)
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    choose_platform(argc, argv);
    desktop::prepare();
    QApplication app(argc, argv);
    install_qt_translation(app);
    // The title a StatusNotifierItem host gives the tray icon, and the X11 class.
    QApplication::setApplicationName(QStringLiteral("Tolumar"));
    // The Wayland app id: shells find the installed entry, and its icon, by it
    // (on X11 through desktop::tie_to_entry).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tolumar.Tolumar"));
    // The settings window only minimises on close; the program ends through its exit command alone.
    QApplication::setQuitOnLastWindowClosed(false);

    MainSettingWindow window;
    window.show();
    return leave(QApplication::exec());
}
