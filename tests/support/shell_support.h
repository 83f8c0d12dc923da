#ifndef TOLUMAR_SHELL_SUPPORT_H
#define TOLUMAR_SHELL_SUPPORT_H

// Drives the real executable in a whole desktop shell (scripts/session.sh)
// and asks the shell itself what it made of the windows, X11 and Wayland clients
// alike: GNOME Shell through its Eval (JavaScript run in the shell, which also
// gives the shell's own virtual keyboard) and its screenshot interface; KWin
// through a script it runs, which reports back over D-Bus, and its ScreenShot2
// interface. The tray is read over D-Bus with sni.h.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <utility>

#include "program_support.h"
#include "x11_support.h"

namespace shell {

inline QString name()
{
    return qEnvironmentVariable("TOLUMAR_SHELL");
}
inline bool on_gnome()
{
    return name().startsWith(QLatin1String("gnome"));
}
inline bool on_plasma()
{
    return name() == QLatin1String("plasma");
}
inline bool on_wayland()
{
    return name() != QLatin1String("gnome-x11");
}
// Under Plasma keys go through KWin's fake input (kwin_keys), built where its
// protocol is installed.
#ifdef KWIN_KEYS
inline bool can_type()
{
    return true;
}
#else
inline bool can_type()
{
    return on_gnome();
}
#endif

inline QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// Runs JavaScript in GNOME Shell; its value as JSON, or a null document.
inline QJsonDocument gnome_eval(const QString &code)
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
    // Wrapped: Eval's JSON may be a bare value.
    return QJsonDocument::fromJson("[" + reply.arguments().at(1).toString().toUtf8() + "]");
}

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

inline QJsonDocument kwin_script(const QString &body)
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
    auto call = [](const QString &object, const QString &method, const QVariantList &args = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), object,
                                                              object == QLatin1String("/Scripting")
                                                                  ? QStringLiteral("org.kde.kwin.Scripting")
                                                                  : QStringLiteral("org.kde.kwin.Script"),
                                                              method);
        message.setArguments(args);
        return QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
    };
    const QString plugin = QStringLiteral("tolumar-test-%1").arg(count);
    const QDBusMessage loaded = call(QStringLiteral("/Scripting"), QStringLiteral("loadScript"), {path, plugin});
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty()) {
        qWarning("KWin loads no script: %s", qPrintable(loaded.errorMessage()));
        return {};
    }
    const QString object = QStringLiteral("/%1").arg(loaded.arguments().first().toInt());
    call(object, QStringLiteral("run"));
    const bool answered = QTest::qWaitFor([] { return !receiver.received.isEmpty(); }, 10000);
    call(object, QStringLiteral("stop"));
    if (!answered) {
        qWarning("KWin's script did not answer");
        return {};
    }
    return QJsonDocument::fromJson("[" + receiver.received.toUtf8() + "]");
}

struct Window
{
    qint64 pid = 0;
    QString title;
    QString wm_class;
    bool x11 = false; // an X client (XWayland or the X server), else a Wayland one
    QRect frame; // as the shell holds it, title bar included
    QRect client; // the client's own area, as the shell sees it
    bool fullscreen = false;
    bool focused = false;
    bool minimized = false;
    bool skip_taskbar = false;
    bool demands_attention = false; // marked in the task bar, the dash
    bool in_switcher = false; // among the windows alt+Tab switches to
    QString app; // the desktop entry the shell ties it to, without ".desktop"
    int stacking = -1; // from the bottom
};

inline QRect rect_of(const QJsonArray &a)
{
    return QRect(a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt());
}

// Every window the shell manages, from the bottom of the stacking order to the top.
inline QList<Window> windows()
{
    QJsonDocument found;
    if (on_gnome()) {
        found = gnome_eval(QStringLiteral(
            "global.display.sort_windows_by_stacking(global.display.list_all_windows()).map(w => {"
            " const r = w.get_frame_rect(), c = w.frame_rect_to_client_rect(r);"
            " return [w.get_pid(), w.get_title(), w.get_wm_class(), w.get_client_type() == 1,"
            "  [r.x, r.y, r.width, r.height], [c.x, c.y, c.width, c.height],"
            "  w.is_fullscreen(), w.has_focus(), w.minimized, w.is_skip_taskbar(), w.demands_attention || w.urgent,"
            "  global.display.get_tab_list(imports.gi.Meta.TabList.NORMAL, null).includes(w),"
            "  (a => a ? a.get_id().replace(/\\.desktop$/, '') : "
            "'')(imports.gi.Shell.WindowTracker.get_default().get_window_app(w))]; })"));
    } else {
        found = kwin_script(QStringLiteral(
            "return workspace.clientList().sort((a, b) => a.stackingOrder - b.stackingOrder).map(w => {"
            " const r = w.frameGeometry, c = w.bufferGeometry;"
            " return [w.pid, w.caption, w.resourceClass, w.windowId || 0,"
            "  [r.x, r.y, r.width, r.height], [c.x, c.y, c.width, c.height],"
            "  w.fullScreen, w == workspace.activeClient, w.minimized, w.skipTaskbar, w.demandsAttention,"
            "  !w.skipSwitcher, w.desktopFileName]; });"));
    }
    QList<Window> list;
    for (const QJsonValue &value : found.array().at(0).toArray()) {
        const QJsonArray a = value.toArray();
        Window w;
        w.pid = a.at(0).toInteger();
        w.title = a.at(1).toString();
        w.wm_class = a.at(2).toString();
        w.x11 = a.at(3).isBool() ? a.at(3).toBool() : a.at(3).toInteger() != 0;
        w.frame = rect_of(a.at(4).toArray());
        w.client = rect_of(a.at(5).toArray());
        // KWin tells an X client's own area to the X server only.
        if (on_plasma() && w.x11)
            w.client = x11::geometry(WId(a.at(3).toInteger()));
        w.fullscreen = a.at(6).toBool();
        w.focused = a.at(7).toBool();
        w.minimized = a.at(8).toBool();
        w.skip_taskbar = a.at(9).toBool();
        w.demands_attention = a.at(10).toBool();
        w.in_switcher = a.at(11).toBool();
        w.app = a.at(12).toString();
        w.stacking = int(list.size());
        list << w;
    }
    return list;
}

inline QList<Window> windows_of(qint64 pid)
{
    QList<Window> found;
    for (const Window &w : windows())
        if (w.pid == pid)
            found << w;
    return found;
}

// The output, and the part of it below GNOME's top bar or above Plasma's panel.
inline QRect output()
{
    return QRect(0, 0, 1920, 1080);
}

// What the shell shows, from its own screenshot: the root window of XWayland
// does not show Wayland clients.
inline QImage screenshot()
{
    static int count = 0;
    const QString path = scratch().filePath(QStringLiteral("shot%1.png").arg(++count));
    if (on_gnome()) {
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
    // KWin writes the raw pixels into a file it is handed, after it has answered.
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
    QImage shot(reinterpret_cast<const uchar *>(bytes.constData()), width, height, stride,
                QImage::Format(results.value(QStringLiteral("format")).toInt()));
    QFile::remove(path);
    return shot.convertToFormat(QImage::Format_RGB32);
}

// Keys typed on the shell's own virtual keyboard, into whatever has the focus:
// X keysym names ("Tab", "space", "a"), with modifiers ("ctrl+a"), or text
// after "text:".
inline void type_keys(const QStringList &keys)
{
#ifdef KWIN_KEYS
    if (on_plasma()) {
        // Linux key codes, as KWin's fake input takes them.
        auto code = [](const QString &name) {
            static const QHash<QString, int> named{{QStringLiteral("ctrl"), 29},  {QStringLiteral("alt"), 56},
                                                   {QStringLiteral("shift"), 42}, {QStringLiteral("Tab"), 15},
                                                   {QStringLiteral("space"), 57}, {QStringLiteral("Return"), 28},
                                                   {QStringLiteral("0"), 11}};
            if (named.contains(name))
                return named.value(name);
            const QChar c = name.at(0);
            if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
                return 2 + (c.unicode() - '1');
            for (const auto &[row, first] :
                 {std::pair{"qwertyuiop", 16}, std::pair{"asdfghjkl", 30}, std::pair{"zxcvbnm", 44}})
                if (const char *at = std::strchr(row, c.toLatin1()))
                    return first + int(at - row);
            return 0;
        };
        QStringList args;
        for (const QString &key : keys) {
            if (key.startsWith(QLatin1String("text:"))) {
                for (const QChar c : key.mid(5))
                    args << QString::number(code(QString(c)));
                continue;
            }
            QStringList codes;
            for (const QString &part : key.split(QLatin1Char('+')))
                codes << QString::number(code(part));
            args << codes.join(QLatin1Char('+'));
        }
        x11::run(QStringLiteral(KWIN_KEYS), args);
        return;
    }
#endif
    // Presses and releases, as [keysym, pressed] pairs.
    QStringList events;
    auto sym = [](const QString &name) {
        static const QHash<QString, QString> names{{QStringLiteral("ctrl"), QStringLiteral("Control_L")},
                                                   {QStringLiteral("alt"), QStringLiteral("Alt_L")},
                                                   {QStringLiteral("shift"), QStringLiteral("Shift_L")}};
        return QStringLiteral("Clutter.KEY_%1").arg(names.value(name, name));
    };
    for (const QString &key : keys) {
        if (key.startsWith(QLatin1String("text:"))) {
            for (const QChar c : key.mid(5))
                events << QStringLiteral("[%1, 1], [%1, 0]").arg(sym(QString(c)));
            continue;
        }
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

// What the shell does when the user clicks a window, in its title bar or in the
// window switcher: activates it, restoring it when minimised.
inline void activate(qint64 pid, const QString &title)
{
    if (on_gnome()) {
        gnome_eval(
            QStringLiteral("global.display.list_all_windows().filter(w => w.get_pid() == %1 && w.get_title() == %2)"
                           ".forEach(w => w.activate(global.get_current_time()))")
                .arg(pid)
                .arg(QString::fromUtf8(QJsonDocument(QJsonArray{title}).toJson(QJsonDocument::Compact))
                         .mid(1)
                         .chopped(1)));
    } else {
        kwin_script(QStringLiteral("workspace.clientList().filter(w => w.pid == %1 && w.caption == %2)"
                                   ".forEach(w => { workspace.activeClient = w; }); return 0;")
                        .arg(pid)
                        .arg(QString::fromUtf8(QJsonDocument(QJsonArray{title}).toJson(QJsonDocument::Compact))
                                 .mid(1)
                                 .chopped(1)));
    }
}

// The close request the title bar's close button gives.
inline void request_close(qint64 pid, const QString &title)
{
    const QString quoted
        = QString::fromUtf8(QJsonDocument(QJsonArray{title}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    if (on_gnome())
        gnome_eval(
            QStringLiteral("global.display.list_all_windows().filter(w => w.get_pid() == %1 && w.get_title() == %2)"
                           ".forEach(w => w.delete(global.get_current_time()))")
                .arg(pid)
                .arg(quoted));
    else
        kwin_script(QStringLiteral("workspace.clientList().filter(w => w.pid == %1 && w.caption == %2)"
                                   ".forEach(w => w.closeWindow()); return 0;")
                        .arg(pid)
                        .arg(quoted));
}

// The notifications GNOME Shell shows, source title and notification title.
inline QStringList notifications()
{
    QStringList found;
    if (!on_gnome())
        return found;
    const QJsonDocument d = gnome_eval(QStringLiteral(
        "Main.messageTray.getSources().map(s => s.notifications.map(n => s.title + ': ' + n.title)).flat()"));
    for (const QJsonValue &v : d.array().at(0).toArray())
        found << v.toString();
    return found;
}

// The real executable, started with the session's environment and without the
// tests' own platform.
class Program
{
public:
    explicit Program(const QStringList &env_settings = {}, int clock_rate = 1)
    {
        program_support::start(process, QProcessEnvironment::systemEnvironment(), clock_rate, env_settings);
        started_pid = process.processId();
    }

    ~Program() { program_support::stop(process); }

    qint64 pid() const { return started_pid; }
    bool running() const { return process.state() == QProcess::Running; }

    // The settings window as the shell holds it now; a null one when it has none.
    Window settings_window_now() const
    {
        for (const Window &w : windows_of(started_pid))
            if (w.title == QLatin1String("Tolumar") && !w.fullscreen)
                return w;
        return {};
    }

    // The settings window once the shell shows it, not minimised, or a null one.
    Window settings_window(int timeout_ms = 20000) const
    {
        Window shown;
        (void)QTest::qWaitFor(
            [&] {
                shown = settings_window_now();
                return shown.pid && !shown.minimized && !shown.client.isEmpty();
            },
            timeout_ms);
        return shown.pid && !shown.minimized ? shown : Window();
    }

    // The client area of the form: under GNOME on Wayland, inside the title bar
    // and borders Qt draws itself (the shell draws none for Wayland clients).
    static QRect form_area(const Window &w)
    {
        return w.x11 || on_plasma() ? w.client : w.client.adjusted(3, 30, -3, -3);
    }

    // The full-screen rest screen once it is up, or a null one.
    Window rest_screen(int timeout_ms = 20000) const
    {
        Window rest;
        (void)QTest::qWaitFor(
            [&] {
                for (const Window &w : windows_of(started_pid))
                    if (w.fullscreen)
                        rest = w;
                return rest.fullscreen;
            },
            timeout_ms);
        return rest;
    }

    bool rest_screen_gone(int timeout_ms = 30000) const
    {
        return QTest::qWaitFor(
            [&] {
                for (const Window &w : windows_of(started_pid))
                    if (w.fullscreen)
                        return false;
                return true;
            },
            timeout_ms);
    }

    int wait_for_exit(int timeout_ms = 10000) { return program_support::wait_for_exit(process, timeout_ms); }

private:
    QProcess process;
    qint64 started_pid = 0;
};

} // namespace shell

#endif
