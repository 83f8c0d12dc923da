// Window systems without requests of their own for these (Windows): what Qt does.

#include "desktop.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace desktop {

void prepare()
{
}

void tie_to_entry(QWidget *)
{
}

void keep_on_every_workspace(QWidget *)
{
}

void keep_full_screen(QWidget *)
{
}

void activate(QWidget *window)
{
    window->raise();
    window->activateWindow();
}

bool has_keyboard(QWidget *window)
{
    return QGuiApplication::focusWindow() == window->windowHandle();
}

void bring_to_front(const QList<QWidget *> &windows)
{
    for (QWidget *window : windows)
        window->raise();
}

bool covered(const QList<QWidget *> &)
{
    return false;
}

class Watch::Filter
{
};

Watch::Watch(QObject *parent)
    : QObject(parent)
{
}

Watch::~Watch() = default;

} // namespace desktop
