// Qt's Wayland platform: a client may ask for little beyond what Qt does, but
// where the compositor has the layer shell the rest windows are its overlays.

#include "window_system.h"
#include "window_system_backends.h"

#include <QSystemTrayIcon>
#include <QWidget>

#include "layer_shell.h"

#include <cstdio>
#include <cstdlib>

namespace {

class WaylandWindowSystem : public WindowSystem
{
public:
    // Qt 6.4.2's Wayland client can deadlock taking down its two event threads:
    // QWaylandDisplay's destructor waits on one left in wl_display_read_events
    // for a read the other prepared and gave up, and the program never ends.
    // Past the event loop there is nothing to tidy that the compositor and the
    // bus do not, the tray item and the windows being gone already.
    int leave(int code) override
    {
        std::fflush(nullptr);
        std::_Exit(code);
    }

    // A Wayland client can only ask to be minimised: sway drops the request, and
    // where a compositor grants it no request brings the window back. With a
    // tray to reopen it from, the window is hidden there instead.
    bool close_hides_window() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

    // Above every window, full-screen ones included, and on its output whatever
    // workspace it shows; elsewhere a full-screen window like any other.
    void prepare_rest_window(QWidget *window, bool keyboard) override
    {
        layer_shell::make_overlay(window, window->screen(), keyboard);
    }

    void activate(QWidget *window) override
    {
        if (layer_shell::is_overlay(window))
            layer_shell::take_keyboard(window);
        else
            WindowSystem::activate(window);
    }
};

} // namespace

void prepare_wayland_window_system()
{
    layer_shell::prepare();
}

std::unique_ptr<WindowSystem> make_wayland_window_system()
{
    return std::make_unique<WaylandWindowSystem>();
}
