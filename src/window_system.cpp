#include "window_system.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstring>

#include "power_watch.h"
#include "window_system_backends.h"

namespace {

std::unique_ptr<WindowSystem> &backend()
{
    static std::unique_ptr<WindowSystem> chosen;
    return chosen;
}

std::unique_ptr<WindowSystem> make_backend(const QString &platform)
{
#if TOLUMAR_WITH_X11
    if (platform == QLatin1String("xcb"))
        return make_x11_window_system();
#endif
#if TOLUMAR_WITH_WAYLAND
    if (platform.startsWith(QLatin1String("wayland")))
        return make_wayland_window_system();
#endif
#if TOLUMAR_WITH_WINDOWS
    if (platform == QLatin1String("windows"))
        return make_windows_window_system();
#endif
    Q_UNUSED(platform);
    return std::make_unique<WindowSystem>();
}

bool platform_named(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    return false;
}

} // namespace

// Under XWayland the X11 platform has what a Wayland client lacks: restoring a
// minimised window, staying on top and taking the focus. sway minimises no window
// on either platform, so there the Wayland platform, where a closed window is
// hidden, serves better. A platform the user names always wins.
void WindowSystem::prepare(int argc, char *argv[])
{
    if (!platform_named(argc, argv) && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("SWAYSOCK"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
#if TOLUMAR_WITH_WAYLAND
    prepare_wayland_window_system();
#endif
}

WindowSystem &WindowSystem::get()
{
    if (!backend())
        backend() = make_backend(QGuiApplication::platformName());
    return *backend();
}

void WindowSystem::replace(std::unique_ptr<WindowSystem> replacement)
{
    backend() = std::move(replacement);
}

WindowSystem::WindowSystem()
{
    // First of the receivers: whoever hears of the change reads it back.
    connect(this, &WindowSystem::locked_changed, this, [this](bool locked) { is_locked = locked; });
}

WindowSystem::~WindowSystem() = default;

void WindowSystem::follow(PowerWatch *watch)
{
    connect(watch, &PowerWatch::going_to_sleep, this, &WindowSystem::going_to_sleep);
    connect(watch, &PowerWatch::woke, this, &WindowSystem::woke);
    connect(watch, &PowerWatch::locked_changed, this, &WindowSystem::locked_changed);
    if (watch->locked())
        emit locked_changed(true);
}

// Sleeps and locks as the system tells of them (logind, or Windows' messages).
void WindowSystem::started()
{
    follow(make_system_power_watch(this));
}

int WindowSystem::leave(int code)
{
    return code;
}

bool WindowSystem::close_hides_window() const
{
    return false;
}

void WindowSystem::tie_to_entry(QWidget *)
{ }

void WindowSystem::activate(QWidget *window)
{
    window->raise();
    // Not activateWindow(), which asks nothing for a window Qt believes active.
    if (QWindow *handle = window->windowHandle())
        handle->requestActivate();
}

bool WindowSystem::has_keyboard(QWidget *window)
{
    return QGuiApplication::focusWindow() == window->windowHandle();
}

void WindowSystem::prepare_rest_window(QWidget *, bool)
{ }

void WindowSystem::keep_on_every_workspace(QWidget *)
{ }

bool WindowSystem::shows_full_screen(QWidget *window)
{
    return window->windowState() & Qt::WindowFullScreen;
}

void WindowSystem::request_full_screen(QWidget *window)
{
    window->showFullScreen();
}

bool WindowSystem::covered(const QList<QWidget *> &)
{
    return false;
}

void WindowSystem::bring_to_front(const QList<QWidget *> &windows)
{
    for (QWidget *window : windows)
        window->raise();
}

void WindowSystem::begin_rest()
{ }

void WindowSystem::end_rest()
{ }
