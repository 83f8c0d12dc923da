#ifndef TOLUMAR_REST_GUARD_H
#define TOLUMAR_REST_GUARD_H

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QScreen>

#include <vector>

class QTimer;
class QWidget;

// Places a rest window on its screen before it is made full-screen: the window
// manager makes a window full-screen on the monitor it is on, and a geometry
// asked for later would race the full-screen state.
void place_rest_window(QWidget *window, QScreen *where, bool keyboard);

// While a rest shows: whatever the desktop or the user does to a rest window
// brings the rest back, full-screen on its screen, above everything, on every
// workspace, with the keyboard. Made with the rest and gone with it; nothing
// of it runs outside a rest.
class RestGuard : public QObject
{
    Q_OBJECT

public:
    // `rest_screen` takes the keyboard; `second` ticks once a second while the
    // rest counts.
    RestGuard(QWidget *rest_screen, QScreen *where, QTimer *second);
    ~RestGuard() override;

    // Keeps another window of the rest (a cover), or a kept one on a new screen.
    void keep(QWidget *window, QScreen *where);

signals:
    // Screens plugged in and out during the rest. The removal is told while the
    // screen still exists, before Qt moves the windows left on it elsewhere.
    void screen_added(QScreen *screen);
    void screen_removed(QScreen *screen);
    // A screen's size or scale factor changed.
    void screen_changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Kept
    {
        QPointer<QWidget> window;
        QPointer<QScreen> where;
    };

    void start();
    void watch_screen(QScreen *screen);
    void schedule();
    void keep_in_front();
    void back_in_place(const Kept &kept, bool keyboard);
    QList<QWidget *> windows() const;

    std::vector<Kept> kept;
    QTimer *keep_timer = nullptr;
    QElapsedTimer keep_clock;
    int keeps = 0;
    bool started = false;
};

#endif
