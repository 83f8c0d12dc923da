// Windows: the rest's requests through the system's own calls (windows_rest_keeper.h),
// and the program's set-up for its session (windows_session.h).

#include "desktop.h"

#include <QWidget>
#include <QWindow>

#include "windows_rest_keeper.h"
#include "windows_session.h"

namespace desktop {

void started()
{
    windows_session::start();
}

void tie_to_entry(QWidget *)
{
}

void keep_on_every_workspace(QWidget *window)
{
    windows_rest::keep_out_of_task_bar(window);
}

void keep_full_screen(QWidget *)
{
}

void activate(QWidget *window)
{
    window->raise();
    // Not activateWindow(), which asks nothing for a window Qt believes active.
    if (QWindow *handle = window->windowHandle())
        handle->requestActivate();
}

bool has_keyboard(QWidget *window)
{
    return windows_rest::has_keyboard(window);
}

void bring_to_front(const QList<QWidget *> &windows)
{
    windows_rest::bring_to_front(windows);
}

bool covered(const QList<QWidget *> &windows)
{
    return windows_rest::covered(windows);
}

class Watch::Filter : public windows_rest::Keeper
{
public:
    explicit Filter(Watch *watch) : windows_rest::Keeper(watch) {}
};

Watch::Watch(QObject *parent)
    : QObject(parent)
{
    filter = new Filter(this);
    connect(filter, &windows_rest::Keeper::changed, this, &Watch::changed);
}

Watch::~Watch() = default;

} // namespace desktop
