#include "rest_guard.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "window_system.h"

namespace {

// Checks within a second beyond which something fights back without end, and
// how often they come then.
constexpr int checks_before_slowing = 20;
constexpr int slowed_check_ms = 200;
// Should the window system never say the rest screen is shown.
constexpr int start_at_latest_ms = 250;

} // namespace

void place_rest_window(QWidget *window, QScreen *where, bool keyboard)
{
    window->setScreen(where);
    window->setGeometry(where->geometry());
    WindowSystem::get().prepare_rest_window(window, keyboard);
}

RestGuard::RestGuard(QWidget *rest_screen, QScreen *where, QTimer *second) : QObject(nullptr)
{
    keep_timer = new QTimer(this);
    keep_timer->setSingleShot(true);
    connect(keep_timer, &QTimer::timeout, this, &RestGuard::keep_in_front);

    connect(qGuiApp, &QGuiApplication::screenAdded, this, &RestGuard::screen_added);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &RestGuard::screen_removed);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &RestGuard::watch_screen);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &RestGuard::schedule);
    for (QScreen *screen : QGuiApplication::screens())
        watch_screen(screen);
    // With each second of the countdown too: a desktop may neither give the focus
    // nor say it will not (XWayland under GNOME's Wayland shell), and then no
    // event comes to tell.
    connect(second, &QTimer::timeout, this, &RestGuard::schedule);
    keep(rest_screen, where);

    // The first frame goes to the screen before anything is asked of the window
    // system: the rest shows as fast as a bare window does.
    QWindow *handle = rest_screen->windowHandle();
    if (handle->isExposed()) {
        QTimer::singleShot(0, this, &RestGuard::start);
    } else {
        handle->installEventFilter(this);
        QTimer::singleShot(start_at_latest_ms, this, &RestGuard::start);
    }
}

RestGuard::~RestGuard()
{
    if (started)
        WindowSystem::get().end_rest();
}

void RestGuard::keep(QWidget *window, QScreen *where)
{
    const auto known = std::find_if(kept.begin(), kept.end(), [window](const Kept &k) { return k.window == window; });
    if (known != kept.end()) {
        known->where = where;
    } else {
        kept.push_back({window, where});
        window->installEventFilter(this);
        // Moved to another screen by the window manager, or by Qt as a screen goes.
        connect(window->windowHandle(), &QWindow::screenChanged, this, &RestGuard::schedule);
    }
    schedule();
}

void RestGuard::watch_screen(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &RestGuard::screen_changed);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &RestGuard::screen_changed);
    connect(screen, &QScreen::physicalDotsPerInchChanged, this, &RestGuard::screen_changed);
    connect(screen, &QScreen::geometryChanged, this, &RestGuard::schedule);
    schedule();
}

void RestGuard::start()
{
    if (started)
        return;
    started = true;
    keep_clock.start();
    WindowSystem &window_system = WindowSystem::get();
    window_system.begin_rest();
    connect(&window_system, &WindowSystem::changed, this, &RestGuard::schedule);
    connect(&window_system, &WindowSystem::locked_changed, this, &RestGuard::schedule);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &RestGuard::schedule);
    if (QWidget *rest_screen = kept.front().window; rest_screen && !window_system.locked())
        window_system.activate(rest_screen);
    schedule();
}

bool RestGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType()) {
        // The rest screen's window: its first frame is painted as this is handled.
        if (event->type() == QEvent::Expose && !started && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, &RestGuard::start);
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::Close:
        // The window manager's close would end the rest early. Not only the
        // spontaneous ones: Qt's Wayland plugin passes the compositor's close on
        // as QWindow::close(). The rest's own close comes after the guard is gone.
        event->ignore();
        return true;
    case QEvent::WindowStateChange:
    case QEvent::Hide:
        schedule();
        break;
    default:
        break;
    }
    return false;
}

void RestGuard::schedule()
{
    if (!started || keep_timer->isActive())
        return;
    if (keep_clock.elapsed() > 1000) {
        keep_clock.restart();
        keeps = 0;
    }
    // Coalesced, and slowed down should something fight back without end.
    keep_timer->start(++keeps > checks_before_slowing ? slowed_check_ms : 0);
}

void RestGuard::keep_in_front()
{
    kept.erase(std::remove_if(kept.begin() + 1, kept.end(), [](const Kept &k) { return k.window.isNull(); }),
               kept.end());
    QWidget *rest_screen = kept.front().window;
    WindowSystem &window_system = WindowSystem::get();
    // The lock screen is the user's: nothing is asked of the window manager
    // under it, so that the rest never fights it for the top or the keyboard.
    if (!rest_screen || !rest_screen->isVisible() || window_system.locked())
        return;
    for (const Kept &k : kept)
        back_in_place(k, k.window == rest_screen);
    const QList<QWidget *> rest_windows = windows();
    if (window_system.covered(rest_windows))
        window_system.bring_to_front(rest_windows);
    // (The program's own menus, the tray's among them, keep the keyboard while they are open.)
    if (!window_system.has_keyboard(rest_screen) && !QApplication::activePopupWidget())
        window_system.activate(rest_screen);
}

// Full-screen on its screen again. A window manager that has not yet taken in a
// monitor just plugged in puts a window meant for it on another one; placed
// again, it is mapped anew, full-screen where it belongs.
void RestGuard::back_in_place(const Kept &k, bool keyboard)
{
    QWidget *window = k.window;
    WindowSystem &window_system = WindowSystem::get();
    const Qt::WindowStates state = window->windowState();
    if (!window->isVisible() || !(state & Qt::WindowFullScreen) || (state & Qt::WindowMinimized)) {
        window->showFullScreen();
    } else if (k.where && window->screen() != k.where) {
        window->hide();
        place_rest_window(window, k.where, keyboard);
        window->showFullScreen();
    } else if (!window_system.shows_full_screen(window)) {
        window_system.request_full_screen(window);
    }
    window_system.keep_on_every_workspace(window);
}

QList<QWidget *> RestGuard::windows() const
{
    QList<QWidget *> found;
    for (const Kept &k : kept)
        if (k.window)
            found << k.window;
    return found;
}
