#ifndef TOLUMAR_DESKTOP_H
#define TOLUMAR_DESKTOP_H

// What the behaviour suites do with the real program, built on the session
// interface alone, so that every session runs the same cases.

#include <QColor>
#include <QMap>

#include "program.h"
#include "session.h"
#include "settings_twin.h"

namespace desktop {

// The program's settings window, driven by mouse and keyboard as a user drives it.
class SettingsWindow
{
public:
    explicit SettingsWindow(const Program &program);

    // Waits until the window is shown where the window manager put it, holding
    // still and painted as built; false, with a warning saying what there is, if not.
    bool wait_shown(int timeout_ms = 60000);
    // Its state now.
    Window window();
    // Where a widget's centre is on screen.
    QPoint centre_of(const char *widget);
    // With the window under a rest, the click goes to the window itself, as the pointer cannot reach it.
    void click(const char *widget, bool covered = false);
    // Whether the widget is on the screen as it looks at start.
    bool shows_as_built(const char *widget);
    bool spin_shows(const char *spin, int value);
    // Types into a spin box as a user does: click into it, select all, type.
    // Done once it shows the value and the spin boxes typed into before still
    // show theirs; what shows wrong is typed again.
    bool type_into(const char *spin, int value);
    // Until it has the keyboard, asking the window manager should it not come by itself.
    bool focus();
    // Picks a picture through the open-file dialog, typing its path; true once the dialog is gone.
    bool choose_picture(const QString &path);

private:
    // Where the widget is in the window as it is now, and how it looks there.
    twin::Widget in_window(const char *widget);
    // Kept beside the test's output, for a look at what the field showed instead.
    void keep_shown(const char *spin, int value);

    qint64 pid;
    QString id;
    QString picture;
    QMap<QByteArray, int> typed;
};

// The program's windows that cover a whole output: the rest screen and its covers.
QList<Window> rest_windows(qint64 pid);
// The rest once it covers the first output, or a Window with an empty id.
Window rest_screen(qint64 pid, int timeout_ms = 20000);
// Why the outputs show more than the rest (black, or the picture's halves);
// empty when every output shows only the rest.
QString shows_only_the_rest(QColor left = QColor(), QColor right = QColor());
// Waits until the process has no window left.
bool windows_gone(qint64 pid, int timeout_ms = 10000);
// A window's place and state, for messages.
QString describe(const QList<Window> &windows);
// Whether this session runs only a suite's rows in which the window manager,
// compositor or tray host has a part, another session of its kind running them
// all (TOLUMAR_ROWS, from the suite's registration). So does the program forced
// onto a platform not its own choice here (TOLUMAR_PROGRAM_PLATFORM): sway and
// weston, where Wayland is its choice, run every row on it.
bool window_manager_rows_only();

} // namespace desktop

#endif
