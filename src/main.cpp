#include <QApplication>

#include "qt_translation.h"
#include "settings_window.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    install_qt_translation(app);
    // The settings window only minimises on close; the program ends through its exit command alone.
    QApplication::setQuitOnLastWindowClosed(false);

    MainSettingWindow window;
    window.show();
    return QApplication::exec();
}
