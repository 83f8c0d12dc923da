// Windows: through the system's own calls (windows_rest_keeper.h) and the
// program's set-up for its session (windows_session.h).

#include "window_system.h"
#include "window_system_backends.h"

#include <QWidget>

#include <memory>

#include "windows_rest_keeper.h"
#include "windows_session.h"

namespace {

// What is not overridden keeps the plain-Qt behaviour: close_hides_window() stays false, for one,
// so a closed settings window is minimised here.
class WindowsWindowSystem : public WindowSystem
{
public:
    void started() override
    {
        windows_session::start();
        // The base call is still needed: it attaches the power watch that the sleep, wake and lock
        // signals come from.
        WindowSystem::started();
    }

    bool has_keyboard(QWidget *window) override { return windows_rest::has_keyboard(window); }

    void prepare_rest_window(QWidget *window, bool) override { windows_rest::keep_out_of_task_bar(window); }

    bool covered(const QList<QWidget *> &windows) override { return windows_rest::covered(windows); }

    void bring_to_front(const QList<QWidget *> &windows) override { windows_rest::bring_to_front(windows); }

    void begin_rest() override
    {
        // The keeper exists only from begin_rest() to end_rest(), and its connection goes with it,
        // so changed() is not passed on from it outside a rest.
        keeper = std::make_unique<windows_rest::Keeper>();
        connect(keeper.get(), &windows_rest::Keeper::changed, this, &WindowSystem::changed);
    }

    void end_rest() override { keeper.reset(); }

private:
    std::unique_ptr<windows_rest::Keeper> keeper;
};

} // namespace

std::unique_ptr<WindowSystem> make_windows_window_system()
{
    return std::make_unique<WindowsWindowSystem>();
}
