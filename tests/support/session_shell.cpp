// The whole desktop shells (scripts/session.sh), asked what they made of
// the windows, X11 and Wayland clients alike: GNOME Shell through its Eval
// (JavaScript run in the shell, which also gives the shell's own virtual
// keyboard and pointer) and its screenshot interface; KWin through a script it
// runs, which reports back over D-Bus, its ScreenShot2 interface and its fake
// input (tests/tools/kwin_keys). The tray is the shell's own StatusNotifierItem
// host.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <utility>

#include "session_kinds.h"
#include "sni.h"
#include "x11.h"

namespace desktop {

namespace {

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// A string as a JavaScript literal.
QString literal(const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

QRect rect_of(const QJsonValue &value)
{
    const QJsonArray a = value.toArray();
    return QRect(a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt());
}

// A character as the key xdotool names for it.
QString key_of(QChar c)
{
    static const QHash<QChar, QString> names{
        {QLatin1Char(' '), QStringLiteral("space")},      {QLatin1Char('/'), QStringLiteral("slash")},
        {QLatin1Char('.'), QStringLiteral("period")},     {QLatin1Char('-'), QStringLiteral("minus")},
        {QLatin1Char('_'), QStringLiteral("underscore")}, {QLatin1Char(':'), QStringLiteral("colon")},
        {QLatin1Char(','), QStringLiteral("comma")},
    };
    return names.value(c, QString(c));
}

// Where the X server (XWayland's, under a Wayland shell) has the pointer.
QPoint x11_pointer()
{
    const QString where = QString::fromUtf8(
        x11::run(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")}));
    const QRegularExpression x(QStringLiteral("X=(-?\\d+)")), y(QStringLiteral("Y=(-?\\d+)"));
    return QPoint(x.match(where).captured(1).toInt(), y.match(where).captured(1).toInt());
}

// A window as the shell lists it, with what the interface leaves out.
struct Listed
{
    qint64 pid = 0;
    Window window;
    bool x11 = false; // an X client, of XWayland or the X server
    qint64 x11_id = 0;
};

// Another program's window, an X client of the session (tests/tools/other_client).
class ShellOtherClient : public OtherClient
{
public:
    ShellOtherClient()
    {
        process.start(QStringLiteral(OTHER_CLIENT), {});
        process.waitForStarted();
    }
    ~ShellOtherClient() override
    {
        process.kill();
        process.waitForFinished();
    }

    qint64 pid() const override { return process.processId(); }
    QString typed() override
    {
        output += process.readAllStandardOutput();
        const QList<QByteArray> lines = output.split('\n');
        return lines.size() < 2 ? QString() : QString::fromUtf8(lines.at(lines.size() - 2));
    }

private:
    QProcess process;
    QByteArray output;
};

// What GNOME Shell and Plasma share: the tray as the shell's host holds it,
// activation until the shell says so, and another program's window.
class ShellSession : public Session
{
public:
    explicit ShellSession(const QString &kind) : kind(kind) { }

    // As the session word has it ("gnome-wayland-without-tray"); with the
    // program forced onto another platform, a session of its own to the table
    // of expectations ("gnome-wayland:wayland").
    QString name() const override
    {
        QString word = tray ? kind : kind + QStringLiteral("-without-tray");
        if (!one_output_only())
            word += QStringLiteral("-2-monitors");
        const QString platform = qEnvironmentVariable("TOLUMAR_PROGRAM_PLATFORM");
        return platform.isEmpty() ? word : word + QLatin1Char(':') + platform;
    }

    // As the session scripts start them: one but GNOME Shell's on Wayland with --monitors 2.
    bool one_output_only() const override
    {
        return qEnvironmentVariable("TOLUMAR_MONITORS", QStringLiteral("1")) == u'1';
    }

    QList<Window> windows_of(qint64 pid) override
    {
        QList<Window> found;
        for (const Listed &listed : list())
            if (listed.pid == pid)
                found << listed.window;
        return found;
    }

    QList<Window> all_windows() override
    {
        QList<Window> found;
        for (const Listed &listed : list())
            found << listed.window;
        return found;
    }

    bool activate(const Window &window) override
    {
        // Asked again until the shell says so, as a loaded shell may drop a request.
        auto focused = [&] {
            for (const Listed &listed : list())
                if (listed.window.id == window.id)
                    return listed.window.focused;
            return false;
        };
        return QTest::qWaitFor(
            [&] {
                ask(window, Ask::Activate);
                return QTest::qWaitFor(focused, 1000);
            },
            15000);
    }

    bool request_close(const Window &window) override { return ask(window, Ask::Close); }

    // An X client's window gets the click past what covers it, as the X server
    // hands it the event; a Wayland client's only the plain click.
    void click_in(const Window &window, QPoint at, int button) override
    {
        const qint64 id = kept.value(window.id).listed.x11_id;
        if (!id) {
            click(at, button);
            return;
        }
        x11::click_in_window(WId(id), at, 1, button);
    }

    void type(const QString &text) override
    {
        QStringList keys;
        for (const QChar c : text)
            keys << key_of(c);
        press(keys);
    }

    void key(const QString &keys) override { press({keys}); }

    void click(QPoint at, int button) override
    {
        const QList<Listed> now = list();
        const auto under = std::find_if(now.crbegin(), now.crend(),
                                        [&](const Listed &l) { return l.window.shown && l.window.frame.contains(at); });
        click_at(at, button, under != now.crend() && under->x11);
    }

    // The shells place a new window where they see fit: `where` is not asked for.
    std::unique_ptr<OtherClient> start_other(bool fullscreen, const QRect &) override
    {
        auto other = std::make_unique<ShellOtherClient>();
        Window shown;
        auto found = [&](bool full) {
            const QList<Window> windows = windows_of(other->pid());
            if (windows.isEmpty() || !windows.last().shown)
                return false;
            shown = windows.last();
            return !full || shown.fullscreen;
        };
        if (!QTest::qWaitFor([&] { return found(false); }, 20000)) {
            qWarning("the other program's window did not appear");
            return other;
        }
        if (fullscreen) {
            ask(shown, Ask::FullScreen);
            if (!QTest::qWaitFor([&] { return found(true); }, 10000))
                qWarning("the other program's window did not go full-screen");
        }
        if (!activate(shown))
            qWarning("the other program's window did not take the focus");
        return other;
    }

    TrayKind tray_kind() const override { return tray ? TrayKind::ShellHost : TrayKind::None; }

    bool tray_icon_shown(qint64 pid, int timeout_ms) override
    {
        const sni::Item item = sni::find_item(pid, timeout_ms);
        return item.valid() && QTest::qWaitFor([&] { return host_shows(item); }, timeout_ms);
    }

    QStringList tray_menu(qint64 pid) override
    {
        const sni::Item item = sni::find_item(pid);
        return item.valid() ? sni::menu_as_shown(item) : QStringList();
    }

    bool tray_choose(qint64 pid, const QString &entry) override
    {
        const sni::Item item = sni::find_item(pid);
        return item.valid() && sni::choose(item, entry);
    }

    bool tray_click(qint64 pid, TrayClick how) override
    {
        const sni::Item item = sni::find_item(pid);
        return item.valid() && sni::click(item, how);
    }

    // The pixmap the host was given, which the shells scale into their bars.
    QImage tray_icon_image(qint64 pid) override { return sni::icon_pixmap(sni::find_item(pid)); }

    QString tray_title(qint64 pid) override
    {
        const sni::Item item = sni::find_item(pid);
        const QString title = sni::item_property(item, "Title").toString();
        const QString tip = sni::tooltip(item).value(0);
        return title == tip ? title : QStringLiteral("%1 (tooltip %2)").arg(title, tip);
    }

    bool tray_empty() override { return sni::registered_items().isEmpty(); }

protected:
    enum class Ask { Activate, Close, FullScreen, Minimise, LeaveFullScreen };

    // Every window the shell manages, bottom to top, under the shell's own ids.
    virtual QList<Listed> shell_list() = 0;
    virtual bool shell_ask(const QString &id, Ask what) = 0;

    // A window a Wayland client hides leaves the shell's lists, and one shown
    // again is a new window there: a window of the process that left them is
    // listed as out of view (minimised, which the shell does not tell from
    // hidden) while the process runs, and one that comes back with its title
    // keeps its id. A full-screen window that goes is gone.
    QList<Listed> list()
    {
        const QList<Listed> now = shell_list();
        QList<Listed> found;
        QSet<QString> seen;
        for (Listed listed : now) {
            const QString native = listed.window.id;
            listed.window.id = kept_id(listed, now);
            kept.insert(listed.window.id, {listed, native});
            seen.insert(listed.window.id);
            found << listed;
        }
        QList<Listed> out_of_view;
        for (auto it = kept.begin(); it != kept.end();) {
            if (seen.contains(it.key())) {
                ++it;
            } else if (it->listed.window.fullscreen || !QFile::exists(QStringLiteral("/proc/%1").arg(it->listed.pid))) {
                it = kept.erase(it);
            } else {
                Window &w = it->listed.window;
                w.shown = w.focused = false;
                w.minimised = true;
                out_of_view << it->listed;
                ++it;
            }
        }
        return out_of_view + found;
    }

    bool ask(const Window &window, Ask what) { return shell_ask(kept.value(window.id).native, what); }
    // Keys as xdotool names them, each pressed and released in turn.
    virtual void press(const QStringList &keys) = 0;
    // A click as the user's: an X client hears of the pointer from XWayland,
    // which may hear of it after the button, so the button waits until the X
    // server has it there.
    virtual void click_at(QPoint at, int button, bool x_client) = 0;
    // Whether the shell's own host shows the item, beyond its being on the bus.
    virtual bool host_shows(const sni::Item &item) = 0;

    const QString kind;
    const bool tray = sni::watcher_running();

private:
    struct Kept
    {
        Listed listed;
        QString native;
    };

    QString kept_id(const Listed &listed, const QList<Listed> &now) const
    {
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            if (it->native == listed.window.id && it->listed.pid == listed.pid)
                return it.key();
        // Shown again: the window of that title the shell no longer lists.
        for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
            if (it->listed.pid != listed.pid || it->listed.window.title != listed.window.title
                || it->listed.window.fullscreen)
                continue;
            if (std::none_of(now.cbegin(), now.cend(), [&](const Listed &l) { return l.window.id == it->native; }))
                return it.key();
        }
        return listed.window.id;
    }

    QHash<QString, Kept> kept;
};

// --- GNOME Shell -------------------------------------------------------------

// Runs JavaScript in GNOME Shell; its value as JSON (wrapped in an array, as
// Eval's JSON may be a bare value), or a null document.
QJsonDocument gnome_eval(const QString &code)
{
    QDBusMessage message
        = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                         QStringLiteral("org.gnome.Shell"), QStringLiteral("Eval"));
    message << code;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2
        || !reply.arguments().at(0).toBool()) {
        qWarning("Eval failed: %s", qPrintable(reply.arguments().value(1).toString() + reply.errorMessage()));
        return {};
    }
    return QJsonDocument::fromJson("[" + reply.arguments().at(1).toString().toUtf8() + "]");
}

class GnomeSession : public ShellSession
{
public:
    using ShellSession::ShellSession;

    QList<QRect> outputs() override
    {
        QList<QRect> found;
        const QJsonDocument d = gnome_eval(QStringLiteral(
            "[...Array(global.display.get_n_monitors()).keys()].map(i => {"
            " const r = global.display.get_monitor_geometry(i); return [r.x, r.y, r.width, r.height]; })"));
        for (const QJsonValue &value : d.array().at(0).toArray())
            found << rect_of(value);
        return found;
    }

    QImage screenshot() override
    {
        static int count = 0;
        const QString path = scratch().filePath(QStringLiteral("shot%1.png").arg(++count));
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("/org/gnome/Shell/Screenshot"),
            QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("Screenshot"));
        message << false << false << path;
        const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 15000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            qWarning("no screenshot: %s", qPrintable(reply.errorMessage()));
        const QImage shot(path);
        QFile::remove(path);
        return shot.convertToFormat(QImage::Format_RGB32);
    }

    void click_at(QPoint at, int button, bool x_client) override
    {
        // A move to where the pointer is already is none, which a window mapped under it since would not hear of.
        pointer(QStringLiteral("p.notify_absolute_motion(GLib.get_monotonic_time(), %1 + 1, %2 + 1);"
                               " p.notify_absolute_motion(GLib.get_monotonic_time(), %1, %2);")
                    .arg(at.x())
                    .arg(at.y()));
        if (x_client && !QTest::qWaitFor([&] { return x11_pointer() == at; }, 2000))
            qWarning("the X server's pointer did not come to %d,%d", at.x(), at.y());
        pointer(QStringLiteral("p.notify_button(GLib.get_monotonic_time(), %1, Clutter.ButtonState.PRESSED);"
                               " p.notify_button(GLib.get_monotonic_time(), %1, Clutter.ButtonState.RELEASED);")
                    .arg(button));
    }

    bool request(const Window &window, WindowRequest what) override
    {
        switch (what) {
        case WindowRequest::Minimise:
            return ask(window, Ask::Minimise);
        case WindowRequest::LeaveFullScreen:
            return ask(window, Ask::LeaveFullScreen);
        default:
            return false;
        }
    }

    int workspace_count() override
    {
        return gnome_eval(QStringLiteral("global.workspace_manager.n_workspaces")).array().at(0).toInt();
    }

    // The shell reads new entries some seconds after they appear.
    bool entry_read(const QString &id, int timeout_ms) override
    {
        const QString code
            = QStringLiteral("imports.gi.Shell.AppSystem.get_default().lookup_app(%1) != null").arg(literal(id));
        return QTest::qWaitFor([&] { return gnome_eval(code).array().at(0).toBool(); }, timeout_ms);
    }

    // The shell drops empty workspaces again but for the last; switch_workspace makes them anew.
    bool ensure_workspaces(int count) override
    {
        return gnome_eval(QStringLiteral("(() => { const m = global.workspace_manager;"
                                         " const t = global.display.get_current_time_roundtrip();"
                                         " while (m.n_workspaces < %1) m.append_new_workspace(false, t);"
                                         " return m.n_workspaces >= %1; })()")
                              .arg(count))
            .array()
            .at(0)
            .toBool();
    }

    bool switch_workspace(int index) override
    {
        // Workspaces come and go as windows need them: one more is made when asked for.
        return gnome_eval(QStringLiteral("(() => { const m = global.workspace_manager;"
                                         " const t = global.display.get_current_time_roundtrip();"
                                         " while (m.n_workspaces <= %1) m.append_new_workspace(false, t);"
                                         " m.get_workspace_by_index(%1).activate(t);"
                                         " return m.get_active_workspace_index() == %1; })()")
                              .arg(index))
            .array()
            .at(0)
            .toBool();
    }

protected:
    QList<Listed> shell_list() override
    {
        // The content is the client's own area; a Wayland client's includes the
        // title bar and borders Qt draws itself, as the shell draws none for it.
        const QJsonDocument found = gnome_eval(QStringLiteral(
            "(() => { const ws = global.workspace_manager.get_active_workspace();"
            " const tabs = global.display.get_tab_list(imports.gi.Meta.TabList.NORMAL, null);"
            " const tracker = imports.gi.Shell.WindowTracker.get_default();"
            " return global.display.sort_windows_by_stacking(global.display.list_all_windows()).map(w => {"
            "  const r = w.get_frame_rect(), c = w.frame_rect_to_client_rect(r), a = tracker.get_window_app(w);"
            "  return [w.get_pid(), String(w.get_id()), w.get_title(), [r.x, r.y, r.width, r.height],"
            "   [c.x, c.y, c.width, c.height], !w.minimized && !w.is_hidden() && r.width > 0 && "
            "w.located_on_workspace(ws),"
            "   w.minimized,"
            "   w.is_fullscreen(), w.is_above(), w.has_focus(), w.is_on_all_workspaces(),"
            "   w.is_skip_taskbar() && !tabs.includes(w), a && !a.is_window_backed() ? a.get_id() : '',"
            "   w.get_client_type() == 1, w.get_description()]; }); })()"));
        QList<Listed> list;
        for (const QJsonValue &value : found.array().at(0).toArray()) {
            const QJsonArray a = value.toArray();
            Listed listed;
            listed.pid = a.at(0).toInteger();
            Window &w = listed.window;
            w.id = a.at(1).toString();
            w.title = a.at(2).toString();
            w.frame = rect_of(a.at(3));
            w.content = rect_of(a.at(4));
            w.shown = a.at(5).toBool();
            w.minimised = a.at(6).toBool();
            w.fullscreen = a.at(7).toBool();
            w.above = a.at(8).toBool();
            w.focused = a.at(9).toBool();
            w.on_all_workspaces = a.at(10).toBool();
            w.skip_taskbar = a.at(11).toBool();
            w.app_id = a.at(12).toString().remove(QRegularExpression(QStringLiteral("\\.desktop$")));
            listed.x11 = a.at(13).toBool();
            // An X client's description starts with its window's id.
            if (listed.x11)
                listed.x11_id = a.at(14).toString().section(QLatin1Char(' '), 0, 0).toLongLong(nullptr, 16);
            if (!listed.x11 && !w.fullscreen && !w.content.isEmpty())
                w.content.adjust(3, 30, -3, -3);
            list << listed;
        }
        return list;
    }

    bool shell_ask(const QString &id, Ask what) override
    {
        static const QHash<Ask, QString> calls{
            {Ask::Activate, QStringLiteral("w.activate(t)")},
            {Ask::Close, QStringLiteral("w.delete(t)")},
            {Ask::FullScreen, QStringLiteral("w.make_fullscreen()")},
            {Ask::LeaveFullScreen, QStringLiteral("w.unmake_fullscreen()")},
            {Ask::Minimise, QStringLiteral("w.minimize()")},
        };
        // A time the shell's focus rules take for the user's.
        return gnome_eval(QStringLiteral("(() => { const t = global.display.get_current_time_roundtrip();"
                                         " const found = global.display.list_all_windows()"
                                         "  .filter(w => String(w.get_id()) == %1);"
                                         " found.forEach(w => %2); return found.length > 0; })()")
                              .arg(literal(id), calls.value(what)))
            .array()
            .at(0)
            .toBool();
    }

    // On the shell's own virtual keyboard, into whatever has the focus.
    void press(const QStringList &keys) override
    {
        QStringList events;
        auto sym = [](const QString &name) {
            static const QHash<QString, QString> names{{QStringLiteral("ctrl"), QStringLiteral("Control_L")},
                                                       {QStringLiteral("alt"), QStringLiteral("Alt_L")},
                                                       {QStringLiteral("shift"), QStringLiteral("Shift_L")},
                                                       {QStringLiteral("super"), QStringLiteral("Super_L")}};
            return QStringLiteral("Clutter.KEY_%1").arg(names.value(name, name));
        };
        for (const QString &key : keys) {
            const QStringList parts = key.split(QLatin1Char('+'));
            for (const QString &part : parts)
                events << QStringLiteral("[%1, 1]").arg(sym(part));
            for (auto it = parts.crbegin(); it != parts.crend(); ++it)
                events << QStringLiteral("[%1, 0]").arg(sym(*it));
        }
        gnome_eval(QStringLiteral("(() => { const Clutter = imports.gi.Clutter, GLib = imports.gi.GLib;"
                                  " if (!global._tolumar_keyboard) global._tolumar_keyboard = "
                                  "Clutter.get_default_backend().get_default_seat()"
                                  "  .create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);"
                                  " for (const [sym, pressed] of [%1])"
                                  "  global._tolumar_keyboard.notify_keyval(GLib.get_monotonic_time(), sym,"
                                  "   pressed ? Clutter.KeyState.PRESSED : Clutter.KeyState.RELEASED); })()")
                       .arg(events.join(QLatin1Char(','))));
    }

private:
    // The shell's own virtual pointer, as `p`.
    static void pointer(const QString &code)
    {
        gnome_eval(QStringLiteral("(() => { const Clutter = imports.gi.Clutter, GLib = imports.gi.GLib;"
                                  " if (!global._tolumar_pointer) global._tolumar_pointer = "
                                  "Clutter.get_default_backend().get_default_seat()"
                                  "  .create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);"
                                  " const p = global._tolumar_pointer; %1 })()")
                       .arg(code));
    }

protected:
    // In the top bar, as one of the AppIndicator extension's indicators.
    bool host_shows(const sni::Item &item) override
    {
        const QString key = QStringLiteral("appindicator-%1@%2").arg(item.service, item.path);
        return gnome_eval(QStringLiteral("Object.keys(Main.panel.statusArea)")).array().at(0).toArray().contains(key);
    }
};

// --- KDE Plasma --------------------------------------------------------------

// KWin runs a script that calls back a D-Bus object of the test's with what it
// found; the test waits for the call.
class KWinReply : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tolumar.TestReply")

public:
    KWinReply()
    {
        QDBusConnection::sessionBus().registerObject(QStringLiteral("/TestReply"), this,
                                                     QDBusConnection::ExportAllSlots);
    }
    QString received;

public slots:
    void reply(const QString &json) { received = json; }
};

QDBusMessage kwin_call(const QString &object, const QString &method, const QVariantList &args = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), object,
                                                          object == QLatin1String("/Scripting")
                                                              ? QStringLiteral("org.kde.kwin.Scripting")
                                                              : QStringLiteral("org.kde.kwin.Script"),
                                                          method);
    message.setArguments(args);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
}

// The value the body returns, as JSON wrapped in an array, or a null document.
QJsonDocument kwin_script(const QString &body)
{
    static KWinReply receiver;
    static int count = 0;
    receiver.received.clear();
    const QString path = scratch().filePath(QStringLiteral("script%1.js").arg(++count));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QStringLiteral("callDBus(\"%1\", \"/TestReply\", \"org.tolumar.TestReply\", \"reply\", "
                              "JSON.stringify((function () { %2 })()));")
                   .arg(QDBusConnection::sessionBus().baseService(), body)
                   .toUtf8());
    file.close();
    const QString plugin = QStringLiteral("tolumar-test-%1").arg(count);
    const QDBusMessage loaded = kwin_call(QStringLiteral("/Scripting"), QStringLiteral("loadScript"), {path, plugin});
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty()) {
        qWarning("KWin loads no script: %s", qPrintable(loaded.errorMessage()));
        return {};
    }
    const QString object = QStringLiteral("/%1").arg(loaded.arguments().first().toInt());
    kwin_call(object, QStringLiteral("run"));
    const bool answered = QTest::qWaitFor([] { return !receiver.received.isEmpty(); }, 10000);
    kwin_call(object, QStringLiteral("stop"));
    if (!answered) {
        qWarning("KWin's script did not answer");
        return {};
    }
    return QJsonDocument::fromJson("[" + receiver.received.toUtf8() + "]");
}

// Linux key codes, as KWin's fake input takes them.
int linux_key_code(const QString &name)
{
    static const QHash<QString, int> named{
        {QStringLiteral("ctrl"), 29},   {QStringLiteral("alt"), 56},    {QStringLiteral("shift"), 42},
        {QStringLiteral("super"), 125}, {QStringLiteral("Tab"), 15},    {QStringLiteral("space"), 57},
        {QStringLiteral("Return"), 28}, {QStringLiteral("Escape"), 1},  {QStringLiteral("BackSpace"), 14},
        {QStringLiteral("0"), 11},      {QStringLiteral("F11"), 87},    {QStringLiteral("F12"), 88},
        {QStringLiteral("Left"), 105},  {QStringLiteral("Right"), 106}, {QStringLiteral("Up"), 103},
        {QStringLiteral("Down"), 108},  {QStringLiteral("slash"), 53},  {QStringLiteral("period"), 52},
        {QStringLiteral("minus"), 12},  {QStringLiteral("comma"), 51},  {QStringLiteral(";"), 39},
    };
    if (named.contains(name))
        return named.value(name);
    if (name.size() >= 2 && name.at(0) == QLatin1Char('F')) {
        const int n = name.mid(1).toInt();
        if (n >= 1 && n <= 10)
            return 58 + n;
    }
    if (name.size() != 1)
        return 0;
    const QChar c = name.at(0).toLower();
    if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
        return 2 + (c.unicode() - '1');
    for (const auto &[row, first] : {std::pair{"qwertyuiop", 16}, std::pair{"asdfghjkl", 30}, std::pair{"zxcvbnm", 44}})
        if (const char *at = std::strchr(row, c.toLatin1()))
            return first + int(at - row);
    return 0;
}

// KWin's Layer (kwin/src/utils/common.h), as its scripts give it.
constexpr int kwin_overlay_layer = 10;

class PlasmaSession : public ShellSession
{
public:
    using ShellSession::ShellSession;

    QList<QRect> outputs() override
    {
        QList<QRect> found;
        const QJsonDocument d = kwin_script(QStringLiteral("const r = workspace.virtualScreenGeometry; return "
                                                           "[workspace.numScreens, [r.x, r.y, r.width, r.height]];"));
        const QJsonArray a = d.array().at(0).toArray();
        // One virtual output, as the session script starts kwin_wayland.
        if (a.at(0).toInt() == 1)
            found << rect_of(a.at(1));
        else
            qWarning("KWin has %d outputs, the session one", a.at(0).toInt());
        return found;
    }

    // KWin writes the raw pixels into a file it is handed, after it has answered.
    QImage screenshot() override
    {
        static int count = 0;
        const QString path = scratch().filePath(QStringLiteral("shot%1.raw").arg(++count));
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
            return {};
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
            QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureWorkspace"));
        message << QVariantMap{{QStringLiteral("native-resolution"), true}}
                << QVariant::fromValue(QDBusUnixFileDescriptor(file.handle()));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 15000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            qWarning("no screenshot: %s", qPrintable(reply.errorMessage()));
            return {};
        }
        const QVariantMap results = qdbus_cast<QVariantMap>(reply.arguments().first());
        const int width = results.value(QStringLiteral("width")).toInt();
        const int height = results.value(QStringLiteral("height")).toInt();
        const int stride = results.value(QStringLiteral("stride")).toInt();
        const qint64 size = qint64(stride) * height;
        if (!QTest::qWaitFor([&] { return file.size() >= size; }, 10000) || width <= 0) {
            qWarning("the screenshot did not come");
            return {};
        }
        file.seek(0);
        const QByteArray bytes = file.readAll();
        const QImage shot(reinterpret_cast<const uchar *>(bytes.constData()), width, height, stride,
                          QImage::Format(results.value(QStringLiteral("format")).toInt()));
        QFile::remove(path);
        return shot.convertToFormat(QImage::Format_RGB32);
    }

    // One connection for the moves and the button: a button from a later one is
    // lost. The pointer comes from outside, as a hand brings it: a window
    // restored under a pointer that stays within it gets no pointer from KWin.
    void click_at(QPoint at, int button, bool x_client) override
    {
        const QPoint from = outside_of(at);
        QStringList args{QStringLiteral("move:%1,%2").arg(from.x()).arg(from.y())};
        for (const QPoint p : {at + QPoint(1, 1), at}) {
            args << QStringLiteral("move:%1,%2").arg(p.x()).arg(p.y());
            if (x_client)
                args << QStringLiteral("xwait:%1,%2").arg(p.x()).arg(p.y());
        }
        kwin_keys(args << QStringLiteral("button:%1").arg(button));
    }

    bool request(const Window &window, WindowRequest what) override
    {
        switch (what) {
        case WindowRequest::Minimise:
            return ask(window, Ask::Minimise);
        case WindowRequest::LeaveFullScreen:
            return ask(window, Ask::LeaveFullScreen);
        case WindowRequest::ShowDesktop:
        case WindowRequest::ShowWindows:
            return show_desktop(what == WindowRequest::ShowDesktop);
        default:
            return false;
        }
    }

    int workspace_count() override
    {
        return kwin_script(QStringLiteral("return workspace.desktops;")).array().at(0).toInt();
    }

    bool ensure_workspaces(int count) override
    {
        return kwin_script(QStringLiteral("if (workspace.desktops < %1) workspace.desktops = %1;"
                                          " return workspace.desktops >= %1;")
                               .arg(count))
            .array()
            .at(0)
            .toBool();
    }

    bool switch_workspace(int index) override
    {
        return kwin_script(QStringLiteral("if (workspace.desktops <= %1) workspace.desktops = %1 + 1;"
                                          " workspace.currentDesktop = %1 + 1;"
                                          " return workspace.currentDesktop == %1 + 1;")
                               .arg(index))
            .array()
            .at(0)
            .toBool();
    }

protected:
    QList<Listed> shell_list() override
    {
        const QJsonDocument found = kwin_script(
            QStringLiteral("return workspace.clientList().sort((a, b) => a.stackingOrder - b.stackingOrder).map(w => {"
                           " const r = w.frameGeometry, c = w.bufferGeometry;"
                           " return [w.pid, String(w.internalId), w.caption, [r.x, r.y, r.width, r.height],"
                           "  [c.x, c.y, c.width, c.height], !w.minimized && (w.onAllDesktops || w.desktop == "
                           "workspace.currentDesktop),"
                           "  w.minimized, w.fullScreen, w.keepAbove, w == workspace.activeClient, w.onAllDesktops,"
                           "  w.skipTaskbar && w.skipSwitcher, w.desktopFileName, w.windowId || 0, w.layer]; });"));
        QList<Listed> list;
        for (const QJsonValue &value : found.array().at(0).toArray()) {
            const QJsonArray a = value.toArray();
            Listed listed;
            listed.pid = a.at(0).toInteger();
            Window &w = listed.window;
            w.id = a.at(1).toString();
            w.title = a.at(2).toString();
            w.frame = rect_of(a.at(3));
            w.content = rect_of(a.at(4));
            w.shown = a.at(5).toBool();
            w.minimised = a.at(6).toBool();
            w.fullscreen = a.at(7).toBool();
            // A layer surface of the overlay layer, above full-screen windows.
            w.overlay = a.at(14).toInt() == kwin_overlay_layer;
            w.above = a.at(8).toBool() || w.overlay;
            w.focused = a.at(9).toBool();
            w.on_all_workspaces = a.at(10).toBool();
            w.skip_taskbar = a.at(11).toBool();
            w.app_id = a.at(12).toString();
            listed.x11_id = a.at(13).toInteger();
            listed.x11 = listed.x11_id != 0;
            if (listed.x11)
                w.content = x11::geometry(WId(listed.x11_id)); // KWin tells it to no script
            list << listed;
        }
        return list;
    }

    bool shell_ask(const QString &id, Ask what) override
    {
        static const QHash<Ask, QString> calls{
            {Ask::Activate, QStringLiteral("workspace.activeClient = w")},
            {Ask::Close, QStringLiteral("w.closeWindow()")},
            {Ask::FullScreen, QStringLiteral("w.fullScreen = true")},
            {Ask::LeaveFullScreen, QStringLiteral("w.fullScreen = false")},
            {Ask::Minimise, QStringLiteral("w.minimized = true")},
        };
        return kwin_script(
                   QStringLiteral("const found = workspace.clientList().filter(w => String(w.internalId) == %1);"
                                  " found.forEach(w => { %2; }); return found.length > 0;")
                       .arg(literal(id), calls.value(what)))
            .array()
            .at(0)
            .toBool();
    }

    void press(const QStringList &keys) override
    {
        QStringList args;
        for (const QString &key : keys) {
            QStringList codes;
            for (const QString &part : key.split(QLatin1Char('+'))) {
                // Typed with shift, as on a US keyboard.
                static const QHash<QString, QString> shifted{{QStringLiteral("underscore"), QStringLiteral("minus")},
                                                             {QStringLiteral("colon"), QStringLiteral(";")}};
                const bool upper = part.size() == 1 && part.at(0).isUpper();
                if (upper || shifted.contains(part))
                    codes << QString::number(linux_key_code(QStringLiteral("shift")));
                codes << QString::number(linux_key_code(upper ? part.toLower() : shifted.value(part, part)));
            }
            args << codes.join(QLatin1Char('+'));
        }
        kwin_keys(args);
    }

    // Plasma's system tray registers itself as the watcher's host.
    bool host_shows(const sni::Item &) override
    {
        return sni::get_property(sni::watcher_service, QStringLiteral("/StatusNotifierWatcher"), sni::watcher_service,
                                 QStringLiteral("IsStatusNotifierHostRegistered"))
            .toBool();
    }

private:
    // A point beside the window under `at`, clear of the screen's edges: Plasma's
    // top-left corner opens Window View, which then takes every click.
    QPoint outside_of(QPoint at)
    {
        if (screen.isNull())
            screen = outputs().value(0);
        const QRect inner = screen.adjusted(margin, margin, -margin, -margin);
        QRect frame(at, QSize(1, 1));
        const QList<Listed> now = list();
        for (auto it = now.crbegin(); it != now.crend(); ++it)
            if (it->window.shown && it->window.frame.contains(at)) {
                frame = it->window.frame;
                break;
            }
        const int x = std::clamp(at.x(), inner.left(), inner.right());
        const int y = std::clamp(at.y(), inner.top(), inner.bottom());
        for (const QPoint p : {QPoint(frame.left() - margin, y), QPoint(frame.right() + margin, y),
                               QPoint(x, frame.top() - margin), QPoint(x, frame.bottom() + margin)})
            if (inner.contains(p))
                return p;
        // Nothing beside a window over the whole screen: no way in from outside.
        return inner.topLeft();
    }

    // Wider than a corner's reach (four grid units).
    static constexpr int margin = 48;
    QRect screen;

    // As the task bar's "show desktop" asks, until KWin says so.
    static bool show_desktop(bool showing)
    {
        auto kwin = [](const QString &interface, const QString &method) {
            return QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/KWin"), interface,
                                                  method);
        };
        QDBusMessage ask = kwin(QStringLiteral("org.kde.KWin"), QStringLiteral("showDesktop"));
        ask << showing;
        QDBusConnection::sessionBus().call(ask, QDBus::NoBlock);
        return QTest::qWaitFor(
            [&] {
                QDBusMessage get = kwin(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
                get << QStringLiteral("org.kde.KWin") << QStringLiteral("showingDesktop");
                const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
                return !reply.arguments().isEmpty()
                    && qdbus_cast<QDBusVariant>(reply.arguments().first()).variant().toBool() == showing;
            },
            2000);
    }

    // Without its protocol at build time there is no kwin_keys, and nothing reaches KWin.
    static void kwin_keys(const QStringList &args)
    {
#ifdef KWIN_KEYS
        QProcess keys;
        keys.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        keys.start(QStringLiteral(KWIN_KEYS), args);
        if (!keys.waitForFinished(10000) || keys.exitCode() != 0)
            qWarning("kwin_keys %s failed", qPrintable(args.join(QLatin1Char(' '))));
#else
        qWarning("no kwin_keys built (the fake input protocol was missing): %s",
                 qPrintable(args.join(QLatin1Char(' '))));
#endif
    }
};

} // namespace

std::unique_ptr<Session> make_shell_session(const QString &kind)
{
    if (kind.startsWith(QLatin1String("gnome-")))
        return std::make_unique<GnomeSession>(kind);
    if (kind == QLatin1String("plasma"))
        return std::make_unique<PlasmaSession>(kind);
    return nullptr;
}

} // namespace desktop

#include "session_shell.moc"
