// X11 window managers (openbox, mutter, kwin_x11, xfwm4) on a private X server
// (scripts/session.sh): asked through the standard X tools what they made of
// the windows, never Qt in the program. The tray is trayer's XEmbed panel, or a
// StatusNotifierItem host on the session bus (xfce4-panel).

#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include "expected.h"
#include "images.h"
#include "session_kinds.h"
#include "sni.h"
#include "x11.h"

namespace desktop {

namespace {

// Drives and questions windows on an X server by running xdotool and wmctrl and reading the result
// back through the x11 helpers. make_x11_session builds the session for a window manager's name.
// Requests go out as commands, and callers see their effect by asking for the windows again. Tray
// calls first ask tray_kind, then go either to sni over D-Bus or to the XEmbed icon, which can
// only be looked at, clicked and sent keys. start_other launches a second program that lives as
// long as the object returned.
class X11Client : public OtherClient
{
public:
    X11Client(bool fullscreen, const QRect &where)
    {
        QStringList arguments;
        if (fullscreen)
            arguments << QStringLiteral("--fullscreen");
        // A default QRect is not valid, so no geometry is passed and the program places itself.
        // QRect(10, 20, 300, 200) becomes "10,20,300,200".
        if (where.isValid())
            arguments
                << QStringLiteral("--geometry")
                << QStringLiteral("%1,%2,%3,%4").arg(where.x()).arg(where.y()).arg(where.width()).arg(where.height());
        // Only the error output joins the test's own; standard output stays piped, as typed()
        // reads it.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(OTHER_CLIENT), arguments);
        // pid() has a process to name only once the start has gone through.
        process.waitForStarted();
    }
    ~X11Client() override
    {
        // The wait after the kill reaps the process, so that it is gone before the QProcess member
        // is destroyed.
        process.kill();
        process.waitForFinished();
    }
    qint64 pid() const override { return process.processId(); }
    QString typed() override
    {
        // Drains the whole lines that have arrived and keeps the newest; a half-written line stays
        // buffered for a later call. Without a new line the previous answer stands, empty at
        // first. QProcess takes in output while events are processed, so a caller that polls must
        // let the event loop run.
        while (process.canReadLine())
            last = QString::fromUtf8(process.readLine()).trimmed();
        return last;
    }

private:
    QProcess process;
    QString last;
};

class X11Session : public Session
{
public:
    explicit X11Session(const QString &kind) : kind(kind) { }

    QString name() const override { return kind; }

    QList<Window> windows_of(qint64 pid) override
    {
        const QList<WId> mine = x11::windows_of_pid(pid);
        // Asked once, so that all windows in the list are described against the same focus.
        const WId focus = x11::input_focus();
        QList<Window> found;
        // Walking the stacking list, not the pid's own list, keeps the result in stacking order.
        for (WId id : x11::stacking())
            if (mine.contains(id))
                found << x11::describe(id, focus);
        return found;
    }

    QList<Window> all_windows() override
    {
        const WId focus = x11::input_focus();
        QList<Window> found;
        for (WId id : x11::stacking())
            found << x11::describe(id, focus);
        return found;
    }

    QList<QRect> outputs() override
    {
        QList<QRect> rects;
        for (QScreen *screen : QGuiApplication::screens())
            rects << screen->geometry();
        return rects;
    }

    bool set_output_connected(int index, bool connected) override { return x11::plug(index, connected); }

    QImage screenshot() override { return x11::screenshot(); }

    void key(const QString &keys) override { x11::key(keys); }
    void type(const QString &text) override { x11::type(text); }
    void click(QPoint at, int button) override { x11::click(at, button); }
    void click_in(const Window &window, QPoint at, int button) override
    {
        x11::click_in_window(x11::id_of(window), at, button);
    }

    bool activate(const Window &window) override
    {
        // True says only that the request was sent; whether the window manager obeyed must be read
        // from the windows.
        x11::run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(x11::id_of(window))});
        return true;
    }

    bool request_close(const Window &window) override
    {
        // With -i the argument is taken as a window id, not as a title to match. The close goes
        // through the window manager as a request, so the program may still keep its window.
        x11::run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window.id});
        return true;
    }

    bool request(const Window &window, WindowRequest what) override
    {
        switch (what) {
        case WindowRequest::Minimise:
            x11::run(QStringLiteral("xdotool"),
                     {QStringLiteral("windowminimize"), QString::number(x11::id_of(window))});
            return true;
        case WindowRequest::LeaveFullScreen:
            x11::run(QStringLiteral("wmctrl"),
                     {QStringLiteral("-i"), QStringLiteral("-r"), window.id, QStringLiteral("-b"),
                      QStringLiteral("remove,fullscreen")});
            return true;
        case WindowRequest::Lower:
            x11::run(QStringLiteral("xdotool"), {QStringLiteral("windowlower"), QString::number(x11::id_of(window))});
            return true;
        // This and ShowWindows act on the whole desktop; the window passed in is not used.
        case WindowRequest::ShowDesktop:
            x11::run(QStringLiteral("wmctrl"), {QStringLiteral("-k"), QStringLiteral("on")});
            return true;
        case WindowRequest::ShowWindows:
            x11::run(QStringLiteral("wmctrl"), {QStringLiteral("-k"), QStringLiteral("off")});
            return true;
        // No tool here sets _NET_WM_FULLSCREEN_MONITORS.
        case WindowRequest::FullScreenEverywhere:
            return false;
        }
        return false;
    }

    QString property(const Window &window, const QString &name) override
    {
        return x11::property(x11::id_of(window), qPrintable(name));
    }

    int workspace_count() override { return x11::workspace_count(); }

    bool ensure_workspaces(int count) override
    {
        // Workspaces are only ever added: with four present and two asked for, nothing is sent and
        // the wait succeeds at once.
        if (x11::workspace_count() < count)
            x11::run(QStringLiteral("wmctrl"), {QStringLiteral("-n"), QString::number(count)});
        return QTest::qWaitFor([count] { return x11::workspace_count() >= count; }, 10000);
    }

    bool switch_workspace(int index) override
    {
        x11::run(QStringLiteral("wmctrl"), {QStringLiteral("-s"), QString::number(index)});
        // Workspaces count from 0, and the property is compared as decimal text, so index 1 waits
        // for "1".
        return QTest::qWaitFor([index] { return x11::root_property("_NET_CURRENT_DESKTOP") == QString::number(index); },
                               5000);
    }

    std::unique_ptr<OtherClient> start_other(bool fullscreen, const QRect &where) override
    {
        return std::make_unique<X11Client>(fullscreen, where);
    }

    TrayKind tray_kind() const override
    {
        // Decided at the first call and kept for the process, shared by all sessions of this
        // class: a tray started later goes unnoticed. A StatusNotifier watcher wins over trayer
        // when both run.
        static const TrayKind tray = [] {
            if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && sni::watcher_running())
                return TrayKind::StatusNotifier;
            // The search prints the ids of matching windows, so empty output means no trayer.
            const bool trayer
                = !x11::run(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")})
                       .isEmpty();
            return trayer ? TrayKind::XEmbed : TrayKind::None;
        }();
        return tray;
    }

    bool tray_icon_shown(qint64 pid, int timeout_ms) override
    {
        // A passive item is one the host hides.
        if (tray_kind() == TrayKind::StatusNotifier)
            return QTest::qWaitFor(
                [&] {
                    // Looked up afresh each round, so an item that registers or turns active
                    // during the wait still counts.
                    const sni::Item item = sni::find_item(pid, 0);
                    return item.valid() && sni::item_property(item, "Status").toString() == QLatin1String("Active");
                },
                timeout_ms);
        return x11::tray_icon(pid, timeout_ms) != 0;
    }

    QStringList tray_menu(qint64 pid) override
    {
        if (tray_kind() == TrayKind::StatusNotifier)
            return sni::menu_as_shown(sni::find_item(pid));
        const WId menu = x11::open_tray_menu(pid);
        if (!menu)
            return {};
        // An XEmbed menu is only pixels: it reads as the items it is drawn with.
        const QString differs = x11::menu_differs_from(menu, expected::tray_items);
        // The menu must be compared before Escape closes it; the wait then keeps it from still
        // covering the screen at the next step.
        x11::key(QStringLiteral("Escape"));
        (void)QTest::qWaitFor([&] { return !x11::is_viewable(menu); }, 5000);
        if (differs.isEmpty())
            return expected::tray_items;
        // A mismatch comes back as a single entry telling the difference, so a comparison with the
        // expected items fails with the reason in it.
        return {differs};
    }

    bool tray_choose(qint64 pid, const QString &item) override
    {
        if (tray_kind() == TrayKind::StatusNotifier)
            return sni::choose(sni::find_item(pid), item);
        const int index = int(expected::tray_items.indexOf(item));
        // An unknown item returns before any menu is opened.
        if (index < 0 || !x11::open_tray_menu(pid))
            return false;
        // A freshly opened menu has no entry selected, so the first Down reaches index 0 and index
        // 2 takes three.
        for (int i = 0; i <= index; ++i)
            x11::key(QStringLiteral("Down"));
        x11::key(QStringLiteral("Return"));
        return true;
    }

    bool tray_click(qint64 pid, TrayClick how) override
    {
        if (tray_kind() == TrayKind::StatusNotifier)
            return sni::click(sni::find_item(pid), how);
        const WId icon = x11::tray_icon(pid, 10000);
        if (!icon)
            return false;
        // Double is the left button clicked twice, Middle is button 2 once, and any other kind a
        // single left click.
        x11::click(x11::geometry(icon).center(), how == TrayClick::Middle ? 2 : 1, how == TrayClick::Double ? 2 : 1);
        return true;
    }

    QImage tray_icon_image(qint64 pid) override
    {
        if (tray_kind() == TrayKind::StatusNotifier)
            return sni::icon_pixmap(sni::find_item(pid));
        const WId icon = x11::tray_icon(pid, 10000);
        if (!icon)
            return {};
        // The tray scales the design to the square in the middle of its slot.
        const QRect slot = x11::geometry(icon);
        const int side = qMin(slot.width(), slot.height());
        // center() rounds down on even sizes, which the + 1 makes up for. A 24 by 30 slot at (100,
        // 0) has its centre at (111, 14) and side 24, so the copy starts at (100, 3), leaving
        // three rows above and three below.
        return x11::screenshot().copy(slot.center().x() - side / 2 + 1, slot.center().y() - side / 2 + 1, side, side);
    }

    QString tray_title(qint64 pid) override
    {
        if (tray_kind() == TrayKind::StatusNotifier) {
            const sni::Item item = sni::find_item(pid);
            const QString title = sni::item_property(item, "Title").toString();
            const QString tip = sni::tooltip(item).value(0);
            // Title and tooltip are folded into one string, so a test for the title also catches a
            // differing tooltip: "A" and "B" give "A (tooltip B)".
            return title == tip ? title : QStringLiteral("%1 (tooltip %2)").arg(title, tip);
        }
        return x11::name_of(x11::tray_icon(pid, 10000));
    }

    QPoint close_button(const Window &window) override { return x11::close_button(x11::id_of(window)); }

    bool tray_empty() override
    {
        // This asks about the whole tray, not one program, and does not look at an item's Status.
        if (tray_kind() == TrayKind::StatusNotifier)
            return sni::registered_items().isEmpty();
        return x11::tray_icons().isEmpty();
    }

private:
    QString kind;
};

} // namespace

std::unique_ptr<Session> make_x11_session(const QString &kind)
{
    // Names must match exactly; others give a null pointer. "openbox" must stay in the list, as
    // WineSession calls through the session it gets for that name without checking it.
    static const QStringList kinds
        = {QStringLiteral("openbox"), QStringLiteral("mutter"), QStringLiteral("kwin"), QStringLiteral("xfce")};
    if (!kinds.contains(kind))
        return nullptr;
    return std::make_unique<X11Session>(kind);
}

} // namespace desktop
