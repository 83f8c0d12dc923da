#ifndef TOLUMAR_DESKTOP_H
#define TOLUMAR_DESKTOP_H

#include <QList>
#include <QObject>

class QWidget;

// What a window must ask of the desktop beyond Qt's window flags and states: the
// one place where window systems differ. Where a window system has no such
// request, the call does what Qt alone can do.
namespace desktop {

// Before the application object: what the window system must know by then.
void prepare();

// Before the window is first shown: ties it to the installed desktop entry
// (QGuiApplication::desktopFileName), whose icon and name the desktop then shows
// for it, where the platform's own window class does not.
void tie_to_entry(QWidget *window);

// Before the window is first shown: on every workspace, and out of the task bar
// and the window switcher.
void keep_on_every_workspace(QWidget *window);

// Asks again for the full-screen state where the window manager shows the
// window without it while Qt believes it has it (kwin, restoring a minimised
// window).
void keep_full_screen(QWidget *window);

// Raises the window and asks for the keyboard focus on the user's behalf, so that
// focus-stealing prevention lets it through.
void activate(QWidget *window);

// Whether the window has the keyboard, as the window system routes it. (Qt 6.4's
// X11 platform takes the echo of its own activation request for the focus, so
// that Qt believes the window has it also when the window manager refused.)
bool has_keyboard(QWidget *window);

// Brings the windows above all others, the desktop's own "show desktop" undone.
void bring_to_front(const QList<QWidget *> &windows);

// Whether a window other than these is stacked above any of them, or the desktop
// shows none of them.
bool covered(const QList<QWidget *> &windows);

// Tells when the window manager has restacked, activated another window, shown
// the desktop, switched workspace or laid out its monitors anew. Alive only
// while something is watched.
class Watch : public QObject
{
    Q_OBJECT

public:
    explicit Watch(QObject *parent = nullptr);
    ~Watch() override;

signals:
    void changed();

private:
    class Filter;
    Filter *filter = nullptr;
};

} // namespace desktop

#endif
