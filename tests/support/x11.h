#ifndef TOLUMAR_X11_H
#define TOLUMAR_X11_H

// Asks the X server and its window manager, through the standard X tools, what
// they make of the windows; the tests judge by that, not by what Qt believes.

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWindow>

#include "session.h"

namespace x11 {

QByteArray run(const QString &program, const QStringList &args);
QString hex(WId id);
WId id_of(const desktop::Window &window);
// A window's state as the session interface has it; `focus` the window with the keyboard.
desktop::Window describe(WId id, WId focus);

// The value of a property, as xprop prints it after the '=' or ':'.
QString property(WId id, const char *name);
QString root_property(const char *name);
// Where the window really is on the screen, frame excluded.
QRect geometry(WId id);
bool is_iconic(WId id);
bool is_viewable(WId id);
// The windows a root-window property lists (_NET_CLIENT_LIST, say).
QList<WId> listed_windows(const char *name);
// The managed windows from bottom to top, as the window manager stacks them.
QList<WId> stacking();
// Left, right, top, bottom border the window manager drew around the window.
QList<int> frame_extents(WId id);
// The window's top-level ancestor: the window manager's frame, or the window itself.
WId frame_of(WId id);
// Drawn without decorations: no frame reported, and no frame window larger than the window.
bool undecorated(WId id);
QString name_of(WId id);
// The visible windows of a process, tray icon and popups included.
QList<WId> visible_windows(qint64 pid);
// All windows of a process, mapped or not.
QList<WId> windows_of_pid(qint64 pid);
// The visible windows of a process of one exact title (xdotool's own match ignores case).
QList<WId> windows_of(qint64 pid, const QString &title);
// The client window that has the keyboard focus: the X server sends it what xdotool types.
WId input_focus();
int workspace_count();

// What the X server shows, read from the root window (in-process: ImageMagick's
// import takes over a second under mutter).
QImage screenshot();
// The right-most glyph drawn on a window's title bar, in a screenshot: its
// centre, or a null point when the bar shows none.
QPoint rightmost_glyph(const QImage &shot, const QRect &bar);
// The centre of the title bar's close button: the square at the right end of the
// bar in the default layouts of openbox, mutter, kwin and xfwm4.
QPoint close_button(WId id);

void click(QPoint where, int button = 1, int repeat = 1);
// A click sent to the window itself, past the window manager and whatever covers it.
void click_in_window(WId id, QPoint where, int repeat = 1, int button = 1);
void key(const QString &keys);
void type(const QString &text, int delay_ms = 12);

// The icons the tray host holds: the windows embedded in trayer's panel.
QList<WId> tray_icons();
// The process's icon, once trayer has embedded it, or 0.
WId tray_icon(qint64 pid, int timeout_ms);
// Opens the icon's context menu with a right click; the menu's window, or 0.
WId open_tray_menu(qint64 pid);
// Why the menu on screen is not one of these items drawn in the same style; empty when it is.
QString menu_differs_from(WId menu, const QStringList &items);

// Unplugs or plugs in a monitor as the session made them (scripts/session.sh):
// Xorg's dummy outputs, or Xvfb's second RandR monitor.
bool plug(int index, bool in);

// Clicks until what the click should bring has come. The first click on a window
// just mapped now and then goes astray under mutter, with the window drawn, still
// and active; a user clicks again.
template<typename Done> bool click_until(QPoint where, Done done, int attempts = 3)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        click(where);
        if (QTest::qWaitFor(done, 3000))
            return true;
    }
    return false;
}

} // namespace x11

#endif
