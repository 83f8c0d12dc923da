#ifndef TOLUMAR_SESSION_H
#define TOLUMAR_SESSION_H

// The desktop session a behaviour suite runs in, as the suite sees it: the one
// interface the desktop suites talk to. The session script names the kind in
// TOLUMAR_SESSION; each kind of desktop has an implementation that asks the
// window manager, compositor or shell itself, never Qt in the program.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>

class QProcess;

namespace desktop {

// A window as the session shows it.
struct Window
{
    QString id; // the session's own handle: an X window id, a sway container id, a shell's window id
    QString title;
    QRect frame; // with the window manager's decorations
    QRect content;
    bool shown = false; // mapped, on the current workspace
    bool minimised = false;
    bool fullscreen = false;
    bool above = false; // kept above normal windows
    bool focused = false; // has the keyboard
    bool on_all_workspaces = false;
    bool skip_taskbar = false; // out of the taskbar and the window switchers
    QString app_id; // what ties it to a desktop entry (Wayland app id, WM_CLASS, GTK application id)
    // An overlay of the layer shell over its whole output: above every window
    // by its layer. KWin lists it; sway does not (rest_overlays()).
    bool overlay = false;
};

enum class TrayKind {
    None,
    XEmbed, // an icon window embedded in a panel (trayer)
    StatusNotifier, // an item on D-Bus, driven as the host would (xfce4-panel, waybar)
    ShellHost, // the shell's own host, asked through the shell (GNOME's AppIndicator, Plasma)
};

// What the window manager is asked to do to a window.
enum class WindowRequest {
    Minimise,
    LeaveFullScreen,
    Lower,
    ShowDesktop, // every window out of the way
    ShowWindows, // the desktop shown no longer
    FullScreenEverywhere, // full-screen over every output at once, focused
};

// How the tray icon is clicked.
enum class TrayClick {
    Left, // Activate, for a host on D-Bus
    Double,
    Middle, // SecondaryActivate
};

// Whether a case can run here, and whether it is known to go wrong here.
struct Expectation
{
    enum Kind { Runs, Skip, Fail };
    Kind kind = Runs;
    QString reason;
};

// Another program's window (tests/tools/other_client), a line of text that prints
// what is typed into it; ended with the object.
class OtherClient
{
public:
    virtual ~OtherClient() = default;
    virtual qint64 pid() const = 0;
    // What has been typed into it so far.
    virtual QString typed() = 0;
};

// The session's own lock screen, locked until the object is destroyed.
class LockScreen
{
public:
    virtual ~LockScreen() = default;
    // The one colour it shows on every output.
    virtual QColor colour() const = 0;
};

// A keyboard kept in the seat until the object is destroyed, as a machine's
// own stays; a session's typing otherwise brings one only for its keys.
class HeldKeyboard
{
public:
    virtual ~HeldKeyboard() = default;
};

class Session
{
public:
    // The implementation named by TOLUMAR_SESSION, made on first use.
    static Session &get();
    // The Qt platform the session's own clients take, known before any
    // application object: for a suite whose windows are clients of the session.
    static QByteArray client_platform();

    virtual ~Session() = default;

    virtual QString name() const = 0;

    // The windows of a process as the session stacks them, bottom to top;
    // tray icons and menus are not among them.
    virtual QList<Window> windows_of(qint64 pid) = 0;
    // Every window of every process, bottom to top.
    virtual QList<Window> all_windows() = 0;
    // The monitors or outputs, in the session's coordinates.
    virtual QList<QRect> outputs() = 0;
    // Whether the session only ever has one output (the shells' here): what a
    // suite judges on two is then judged on the one.
    virtual bool one_output_only() const;
    // The overlays of the layer shell that show only the rest, where the
    // session's lists of windows hold no layer surfaces (sway's): found by
    // their pixels (black, or the picture's halves `left` and `right`), one per
    // output, whoever made them.
    virtual QList<Window> rest_overlays(QColor left = QColor(), QColor right = QColor());
    // Unplugs or plugs in the output at `index`; false where the session cannot.
    virtual bool set_output_connected(int index, bool connected);
    // The whole session as it is shown, in the coordinates outputs() gives.
    virtual QImage screenshot() = 0;

    // Keys as xdotool names them ("ctrl+a", "Return", "alt+F4"), to whatever has the keyboard.
    virtual void key(const QString &keys) = 0;
    virtual void type(const QString &text) = 0;
    virtual void click(QPoint at, int button = 1) = 0;
    // A click delivered to the window itself, past whatever covers it; a plain
    // click where the session cannot.
    virtual void click_in(const Window &window, QPoint at, int button = 1);
    // Where the title bar's close button is on screen; a null point where the
    // session draws none or cannot find it.
    virtual QPoint close_button(const Window &window);
    // Brings the window to the front with the keyboard as a user would.
    virtual bool activate(const Window &window) = 0;
    // The window manager's close (the title bar's button, WM_DELETE_WINDOW, xdg_toplevel.close).
    virtual bool request_close(const Window &window) = 0;
    // Asks the window manager as its own key bindings or a pager would; false where it has no such request.
    virtual bool request(const Window &window, WindowRequest what);
    // A property of the window by the session's own name (an X atom, say);
    // empty where the session has none.
    virtual QString property(const Window &window, const QString &name);

    // Whether the program draws as the settings twin in the test process does
    // (the same Qt, style and fonts). Where not (the Windows build), a widget is
    // told by its place and by being drawn, a spin box by its text.
    virtual bool draws_like_the_twin() const;
    // The text of the field at a point, as a user copies it; empty where the session cannot.
    virtual QString field_text(QPoint at);
    // Whether the desktop has read the desktop entry of that id (as newly
    // placed in XDG_DATA_HOME), waiting for it up to the time; true where
    // nothing of the session looks entries up.
    virtual bool entry_read(const QString &id, int timeout_ms);

    virtual int workspace_count() = 0;
    // At least that many workspaces, as a pager would add them; false where the session cannot.
    virtual bool ensure_workspaces(int count);
    virtual bool switch_workspace(int index) = 0;
    // Switches the workspace one output shows; where workspaces span every
    // output, switch_workspace().
    virtual bool switch_workspace_on(int output, int index);

    // Another program's window, focused; full-screen on the first output when
    // asked, or asking for the place `where` (which a session may not grant).
    virtual std::unique_ptr<OtherClient> start_other(bool fullscreen, const QRect &where = QRect()) = 0;
    // Locks the session with its own lock screen; null where it has none to start.
    virtual std::unique_ptr<LockScreen> lock();
    // Null where the session's keyboard stays in its seat anyway.
    virtual std::unique_ptr<HeldKeyboard> hold_keyboard();

    virtual TrayKind tray_kind() const = 0;
    // Whether the tray host holds an icon of the process, waiting for it up to the time.
    virtual bool tray_icon_shown(qint64 pid, int timeout_ms) = 0;
    // The items of the icon's menu as the host shows them: separators as "-",
    // hidden or disabled items marked so.
    virtual QStringList tray_menu(qint64 pid) = 0;
    virtual bool tray_choose(qint64 pid, const QString &item) = 0;
    virtual bool tray_click(qint64 pid, TrayClick how = TrayClick::Left) = 0;
    // The icon as the host shows it: its slot on screen, or the pixmap it was given.
    virtual QImage tray_icon_image(qint64 pid) = 0;
    // The icon's title (or tooltip) as the host has it.
    virtual QString tray_title(qint64 pid) = 0;
    // No icon of any program left in the tray.
    virtual bool tray_empty() = 0;

    // What the one table (expected_failures.cpp) says of a case of a suite in
    // this session; an empty tag stands for every row of the case.
    Expectation expectation(const char *suite, const char *function, const char *tag) const;
    // The reason a case is known to go wrong here, or an empty string.
    QString expected_failure(const char *suite, const char *case_or_data_tag) const;
};

// The same for the running case of the running suite.
Expectation current_expectation();

} // namespace desktop

// At the start of a case: skips it where the table says it cannot be done here.
#define SESSION_SKIPS()                                                                                                \
    do {                                                                                                               \
        const desktop::Expectation e_ = desktop::current_expectation();                                                \
        if (e_.kind == desktop::Expectation::Skip)                                                                     \
            QSKIP(qPrintable(e_.reason));                                                                              \
    } while (false)

// Just before the check a desktop is known to fail: expects that failure, with its reason.
#define SESSION_EXPECTS()                                                                                              \
    do {                                                                                                               \
        const desktop::Expectation e_ = desktop::current_expectation();                                                \
        if (e_.kind == desktop::Expectation::Fail)                                                                     \
            QEXPECT_FAIL(QTest::currentDataTag(), qPrintable(e_.reason), Abort);                                       \
    } while (false)

#endif
