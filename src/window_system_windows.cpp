// Windows: for now what Qt does.

#include "window_system.h"
#include "window_system_backends.h"

#include <QWidget>

namespace {

class WindowsWindowSystem : public WindowSystem
{
public:
    void activate(QWidget *window) override
    {
        window->raise();
        window->activateWindow();
    }
};

} // namespace

std::unique_ptr<WindowSystem> make_windows_window_system()
{
    return std::make_unique<WindowsWindowSystem>();
}
