#include "windows_session.h"

#include <QApplication>
#include <QFont>
#include <QStringList>
#include <qpa/qplatformtheme.h>
#include <QtGui/private/qguiapplication_p.h>

#include <windows.h>

namespace windows_session {

const wchar_t running_mutex[] = L"Local\\org.tolumar.Tolumar";

namespace {

// Never closed: Windows releases it as the process ends, however it ends.
void hold_running_mutex()
{
    CreateMutexW(nullptr, FALSE, running_mutex);
}

// Windows refuses SetForegroundWindow to a program in the background while the
// user works in another one, and only flashes its task-bar button; the rest
// would show on top while the keys go on into the window beneath. Qt then
// attaches to the foreground thread's input before asking (QTBUG-14062).
void activate_even_from_background()
{
    using QNativeInterface::Private::QWindowsApplication;
    if (auto *windows = qGuiApp->nativeInterface<QWindowsApplication>())
        windows->setWindowActivationBehavior(QWindowsApplication::AlwaysActivateWindow);
}

// Latin in Segoe UI and Chinese in Microsoft YaHei UI, whatever the system's
// language. Qt's own fallback for Chinese on a Windows in another language tries
// Arial, MS UI Gothic, Gulim and SimSun in turn, the Japanese face first. The
// fonts the system gives menus and message boxes fall back to YaHei UI too, also
// after the theme changes and Qt takes them anew.
void use_windows_fonts()
{
    const QString latin = QStringLiteral("Segoe UI");
    const QString chinese = QStringLiteral("Microsoft YaHei UI");
    QFont::insertSubstitution(latin, chinese);
    if (const QPlatformTheme *theme = QGuiApplicationPrivate::platformTheme()) {
        for (int type = 0; type < QPlatformTheme::NFonts; ++type)
            if (const QFont *font = theme->font(QPlatformTheme::Font(type)))
                if (font->family() != chinese)
                    QFont::insertSubstitution(font->family(), chinese);
    }
    QFont font = QApplication::font();
    font.setFamilies({latin, chinese});
    QApplication::setFont(font);
}

} // namespace

void start()
{
    hold_running_mutex();
    activate_even_from_background();
    use_windows_fonts();
}

} // namespace windows_session
