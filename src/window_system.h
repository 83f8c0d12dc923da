#ifndef TOLUMAR_WINDOW_SYSTEM_H
#define TOLUMAR_WINDOW_SYSTEM_H

#include <QList>
#include <QObject>

#include <memory>

class PowerWatch;
class QWidget;

// What the program asks of the desktop beyond Qt's window flags and states, and
// where the platforms' policies differ: one backend per Qt platform (X11,
// Wayland, Windows), chosen once at start from the platform's name. This class
// itself is the plain-Qt backend (offscreen, and any platform without one of
// its own): where a window system has no such request, a call does what Qt
// alone can do.
class WindowSystem : public QObject
{
    Q_OBJECT

public:
    // Before the application object exists: the platform to prefer where the
    // user named none.
    static void prepare(int argc, char *argv[]);
    // The backend of the running platform, made on first use.
    static WindowSystem &get();
    // Puts another backend in place (a fake, for tests).
    static void replace(std::unique_ptr<WindowSystem> backend);

    WindowSystem();
    ~WindowSystem() override;

    // Whether the user's session is locked: nothing may then be asked of the
    // window manager on the rest's behalf.
    bool locked() const { return is_locked; }

    // Once, after the application object is made.
    virtual void started();
    // The end of the process past the event loop, with the loop's status.
    virtual int leave(int code);
    // Whether a closed settings window is hidden (reached again through the
    // tray) rather than minimised.
    virtual bool close_hides_window() const;

    // Before the window is first shown: ties it to the installed desktop entry
    // (QGuiApplication::desktopFileName), whose icon and name the desktop then
    // shows for it, where the platform's own window class does not.
    virtual void tie_to_entry(QWidget *window);
    // Raises the window and asks for the keyboard on the user's behalf, so that
    // focus-stealing prevention lets it through.
    virtual void activate(QWidget *window);
    // Whether the window has the keyboard, as the window system routes it.
    virtual bool has_keyboard(QWidget *window);

    // Before a rest window is first shown: on every workspace, out of the task
    // bar and the window switcher. `keyboard` for the one window that takes it.
    virtual void prepare_rest_window(QWidget *window, bool keyboard);
    // A shown rest window kept on every workspace, should the window manager
    // have dropped that.
    virtual void keep_on_every_workspace(QWidget *window);
    // Whether the window manager shows the window full-screen, which Qt may
    // believe while it does not (kwin, restoring a minimised window).
    virtual bool shows_full_screen(QWidget *window);
    virtual void request_full_screen(QWidget *window);
    // Whether a window other than these is stacked above any of them, or the
    // desktop shows none of them.
    virtual bool covered(const QList<QWidget *> &windows);
    // Brings the windows above all others, the desktop's "show desktop" undone.
    virtual void bring_to_front(const QList<QWidget *> &windows);

    // From a rest's start to its end: changed() tells what the desktop does
    // meanwhile. Nothing is watched outside a rest.
    virtual void begin_rest();
    virtual void end_rest();

signals:
    // During a rest: the desktop restacked, activated another window, showed
    // the desktop, switched workspace or laid out its monitors anew.
    void changed();
    // The machine is about to sleep; the program still runs.
    void going_to_sleep();
    // The machine woke from a sleep of that many milliseconds (counted from
    // going_to_sleep, or 0 when there was none to count from).
    void woke(qint64 asleep_ms);
    void locked_changed(bool locked);

protected:
    // Sleeps and locks as the system's watch tells of them.
    void follow(PowerWatch *watch);

private:
    bool is_locked = false;
};

#endif
