// sway and weston, asked of the compositor itself: sway through its IPC (swaymsg),
// weston through its scene graph (weston-debug). sway's keys come from a virtual
// keyboard (wtype), its pointer from its seat, its pixels from grim; weston draws
// into an X server (SESSION_X11_DISPLAY) whose input and pixels stand for a
// hardware keyboard, pointer and screen, and which the program must not see. The
// tray is a StatusNotifierItem host: waybar on sway, the test itself on weston.

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSystemTrayIcon>

#include <algorithm>

#include "images.h"
#include "session_kinds.h"
#include "sni.h"

namespace desktop {

namespace {

QByteArray run(const QString &program, const QStringList &args,
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForFinished(20000))
        qWarning("%s %s did not finish", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))));
    return process.readAllStandardOutput();
}

QRect rect_of(const QJsonObject &o)
{
    return QRect(o.value(QLatin1String("x")).toInt(), o.value(QLatin1String("y")).toInt(),
                 o.value(QLatin1String("width")).toInt(), o.value(QLatin1String("height")).toInt());
}

// other_client on the Wayland platform, the compositor's own client.
class WaylandClient : public OtherClient
{
public:
    WaylandClient(bool fullscreen, const QRect &where)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.remove(QStringLiteral("DISPLAY"));
        process.setProcessEnvironment(env);
        QStringList args;
        if (fullscreen)
            args << QStringLiteral("--fullscreen");
        // A Wayland client chooses its size, not its place.
        if (!where.isNull())
            args << QStringLiteral("--geometry")
                 << QStringLiteral("%1,%2,%3,%4").arg(where.x()).arg(where.y()).arg(where.width()).arg(where.height());
        process.start(QStringLiteral(OTHER_CLIENT), args);
        process.waitForStarted();
    }

    ~WaylandClient() override
    {
        process.kill();
        process.waitForFinished();
    }

    qint64 pid() const override { return process.processId(); }

    QString typed() override
    {
        lines += QString::fromUtf8(process.readAllStandardOutput());
        return lines.trimmed().section(QLatin1Char('\n'), -1);
    }

private:
    QProcess process;
    QString lines;
};

// What sway and weston share: the windows of a process as the compositor lists
// them, kept under ids of their own, and the tray through a StatusNotifierItem
// host on D-Bus.
class WaylandSession : public Session
{
public:
    // A window a Wayland client hides or has minimised leaves the compositor's
    // lists, and one shown again is a new toplevel there: a window of the
    // process that left them is listed as out of view (minimised, which a
    // compositor does not tell from hidden) while the process runs, and one
    // that comes back with its title keeps its id. A full-screen window that
    // goes is gone.
    QList<Window> windows_of(qint64 pid) override
    {
        QList<Window> listed;
        for (const Window &w : all_windows())
            if (owners.value(w.id) == pid)
                listed << w;
        return listed;
    }

    QList<Window> all_windows() override
    {
        const QList<Listed> now = listed();
        QList<Window> found;
        QSet<QString> seen;
        for (const Listed &l : now) {
            Window w = l.window;
            w.id = stable_id(l.pid, l.window, now);
            // weston gives no opaque part of a window shown again: its content
            // sits in its frame where it did before.
            const auto before = last.constFind(w.id);
            if (w.content == w.frame && before != last.cend() && before->content != before->frame
                && before->frame.size() == w.frame.size())
                w.content = QRect(w.frame.topLeft() + (before->content.topLeft() - before->frame.topLeft()),
                                  before->content.size());
            native.insert(w.id, l.window.id);
            owners.insert(w.id, l.pid);
            last.insert(w.id, w);
            seen.insert(w.id);
            found << w;
        }
        QList<Window> out_of_view;
        for (auto it = last.begin(); it != last.end();) {
            if (seen.contains(it.key())) {
                ++it;
            } else if (it->fullscreen || !QFile::exists(QStringLiteral("/proc/%1").arg(owners.value(it.key())))) {
                native.remove(it.key());
                owners.remove(it.key());
                it = last.erase(it);
            } else {
                it->shown = false;
                it->minimised = true;
                it->focused = false;
                out_of_view << *it++;
            }
        }
        return out_of_view + found;
    }

    TrayKind tray_kind() const override { return sni::watcher_running() ? TrayKind::StatusNotifier : TrayKind::None; }

    bool tray_icon_shown(qint64 pid, int timeout_ms) override { return item(pid, timeout_ms).valid(); }

    QStringList tray_menu(qint64 pid) override
    {
        QStringList labels;
        for (const sni::MenuEntry &entry : sni::menu(item(pid)))
            labels << entry.label;
        return labels;
    }

    bool tray_choose(qint64 pid, const QString &entry) override { return sni::choose(item(pid), entry); }

    // As waybar sends a click.
    bool tray_click(qint64 pid, TrayClick how) override { return sni::click(item(pid), how); }

    QImage tray_icon_image(qint64 pid) override { return sni::icon_pixmap(item(pid)); }

    QString tray_title(qint64 pid) override
    {
        const sni::Item found = item(pid);
        const QString title = sni::item_property(found, "Title").toString();
        const QString tip = sni::tooltip(found).value(0);
        return title == tip ? title : QStringLiteral("%1 (tooltip %2)").arg(title, tip);
    }

    bool tray_empty() override { return sni::registered_items().isEmpty(); }

    // Waits for the client's window, then gives it the keyboard.
    std::unique_ptr<OtherClient> start_other(bool fullscreen, const QRect &where) override
    {
        auto client = std::make_unique<WaylandClient>(fullscreen, where);
        Window shown;
        if (!QTest::qWaitFor(
                [&] {
                    const QList<Window> found = windows_of(client->pid());
                    if (found.isEmpty() || found.last().content.isEmpty() || (fullscreen && !found.last().fullscreen))
                        return false;
                    shown = found.last();
                    return true;
                },
                15000)) {
            qWarning("the other client's window did not appear");
            return client;
        }
        activate(shown);
        return client;
    }

protected:
    // A window as the compositor lists it, under the compositor's own id.
    struct Listed
    {
        qint64 pid = 0;
        Window window;
    };
    // Every toplevel, bottom to top.
    virtual QList<Listed> listed() = 0;

    // The compositor's id for a window of all_windows().
    QString native_id(const Window &window) const { return native.value(window.id, window.id); }

private:
    QString stable_id(qint64 pid, const Window &w, const QList<Listed> &now) const
    {
        for (auto it = native.cbegin(); it != native.cend(); ++it)
            if (it.value() == w.id && owners.value(it.key()) == pid)
                return it.key();
        // Shown again: the window of the same title the compositor no longer lists.
        for (auto it = last.cbegin(); it != last.cend(); ++it) {
            if (owners.value(it.key()) != pid || it->title != w.title || it->fullscreen)
                continue;
            const QString old = native.value(it.key());
            if (std::none_of(now.cbegin(), now.cend(), [&](const Listed &l) { return l.window.id == old; }))
                return it.key();
        }
        return w.id;
    }

    // The item a process registered, found again once it is gone.
    sni::Item item(qint64 pid, int timeout_ms = 10000)
    {
        const sni::Item known = items.value(pid);
        if (known.valid() && sni::is_registered(known))
            return known;
        return items[pid] = sni::find_item(pid, timeout_ms);
    }

    QHash<QString, QString> native; // our id -> the compositor's
    QHash<QString, qint64> owners;
    QHash<QString, Window> last;
    QHash<qint64, sni::Item> items;
};

// The pointer sway, headless and without input devices, is clicked with
// (tests/tools/virtual_pointer.c): made once, before the program binds its seat.
class VirtualPointer
{
public:
    VirtualPointer()
    {
        process.start(QStringLiteral(VIRTUAL_POINTER), {});
        if (!answered())
            qWarning("no virtual pointer: %s", qPrintable(process.readAllStandardError()));
    }

    ~VirtualPointer()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(2000))
            process.kill();
        process.waitForFinished();
    }

    void send(const QString &command)
    {
        process.write(command.toLatin1() + '\n');
        if (!answered())
            qWarning("the virtual pointer did not do \"%s\"", qPrintable(command));
    }

private:
    bool answered()
    {
        while (!process.canReadLine())
            if (!process.waitForReadyRead(5000))
                return false;
        return process.readLine().trimmed() == "ok";
    }

    QProcess process;
};

// swaylock in a colour of its own; killed, it leaves the session unlocked.
class SwayLock : public LockScreen
{
public:
    SwayLock()
    {
        process.start(QStringLiteral("swaylock"), {QStringLiteral("--color"), QStringLiteral("00ff00")});
        if (!process.waitForStarted())
            qWarning("swaylock did not start");
    }

    ~SwayLock() override
    {
        process.kill();
        process.waitForFinished();
    }

    QColor colour() const override { return QColor(0x00, 0xff, 0x00); }

private:
    QProcess process;
};

// wtype's virtual keyboard, there while wtype sleeps.
class Wtype : public HeldKeyboard
{
public:
    Wtype()
    {
        process.start(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("3600000")});
        if (!process.waitForStarted())
            qWarning("wtype did not start");
    }

    ~Wtype() override
    {
        process.kill();
        process.waitForFinished();
    }

private:
    QProcess process;
};

class Sway : public WaylandSession
{
public:
    Sway() { park_pointer(); }

    QString name() const override { return QStringLiteral("sway"); }

    // The program's rest is a layer surface, which sway's tree does not hold;
    // with the keyboard when no window of the tree has it.
    QList<Window> rest_overlays(QColor left, QColor right) override
    {
        const QImage shot = screenshot();
        bool window_focused = false;
        for (const Listed &l : listed())
            window_focused = window_focused || l.window.focused;
        QList<Window> found;
        for (const QRect &output : outputs()) {
            // Without the picture's colours, any rest: black or a picture's two halves.
            if (left.isValid() ? !test_support::shows_only_the_rest(shot.copy(output), left, right).isEmpty()
                               : !test_support::shows_a_rest(shot.copy(output)))
                continue;
            Window overlay;
            overlay.id = QStringLiteral("overlay at %1,%2").arg(output.x()).arg(output.y());
            overlay.frame = overlay.content = output;
            overlay.shown = overlay.above = overlay.overlay = true;
            overlay.focused = !window_focused;
            found << overlay;
        }
        return found;
    }

    // The tree in sway's stacking: tiled below floating, full-screen above all.
    QList<Listed> listed() override
    {
        QList<Listed> found;
        collect(ipc("get_tree").object(), found);
        std::stable_partition(found.begin(), found.end(), [](const Listed &l) { return !l.window.fullscreen; });
        return found;
    }

    QList<QRect> outputs() override
    {
        QList<QRect> rects;
        for (const QJsonValue &output : ipc("get_outputs").array())
            if (output.toObject().value(QLatin1String("active")).toBool())
                rects << rect_of(output.toObject().value(QLatin1String("rect")).toObject());
        return rects;
    }

    // Headless outputs are made (HEADLESS-1, -2, …) and switched off and on again.
    bool set_output_connected(int index, bool connected) override
    {
        const QString output = QStringLiteral("HEADLESS-%1").arg(index + 1);
        if (connected && !ipc("get_outputs").toJson().contains(output.toUtf8()))
            return msg(QStringLiteral("create_output"));
        return msg(QStringLiteral("output %1 %2")
                       .arg(output, connected ? QStringLiteral("enable") : QStringLiteral("disable")));
    }

    QImage screenshot() override
    {
        return QImage::fromData(run(QStringLiteral("grim"), {QStringLiteral("-")}), "PNG")
            .convertToFormat(QImage::Format_RGB32);
    }

    // wtype loses the first key of each call: the pause before it gives the new
    // virtual keyboard time to reach the focused window.
    void key(const QString &keys) override
    {
        QStringList modifiers = keys.split(QLatin1Char('+'));
        const QString last = modifiers.takeLast();
        QStringList args{QStringLiteral("-s"), QStringLiteral("300")};
        for (const QString &modifier : modifiers)
            args << QStringLiteral("-M") << modifier;
        args << QStringLiteral("-k") << last;
        for (const QString &modifier : modifiers)
            args << QStringLiteral("-m") << modifier;
        run(QStringLiteral("wtype"), args);
    }

    void type(const QString &text) override
    {
        run(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("300"), text});
    }

    // Linux's codes for the left, middle and right buttons.
    void click(QPoint at, int button) override
    {
        QRect layout;
        for (const QRect &output : outputs())
            layout |= output;
        const int code = button == 2 ? 274 : button == 3 ? 273 : 272;
        pointer.send(QStringLiteral("move %1 %2 %3 %4")
                         .arg(at.x())
                         .arg(at.y())
                         .arg(layout.right() + 1)
                         .arg(layout.bottom() + 1));
        pointer.send(QStringLiteral("press %1").arg(code));
        pointer.send(QStringLiteral("release %1").arg(code));
        park_pointer();
    }

    bool activate(const Window &window) override
    {
        return msg(QStringLiteral("[con_id=%1] focus").arg(native_id(window)));
    }

    // What sway's close binding runs.
    bool request_close(const Window &window) override
    {
        return msg(QStringLiteral("[con_id=%1] kill").arg(native_id(window)));
    }

    bool request(const Window &window, WindowRequest what) override
    {
        // sway has no minimising, lowering or showing the desktop.
        if (what == WindowRequest::FullScreenEverywhere)
            return msg(QStringLiteral("[con_id=%1] fullscreen enable global, focus").arg(native_id(window)));
        return what == WindowRequest::LeaveFullScreen
            && msg(QStringLiteral("[con_id=%1] fullscreen disable").arg(native_id(window)));
    }

    // sway makes a workspace when it is switched to; ten have key bindings.
    int workspace_count() override { return 10; }

    bool switch_workspace(int index) override { return msg(QStringLiteral("workspace %1").arg(index + 1)); }

    // Each output has workspaces of its own, and a name is the output's that
    // holds it: the first is the one sway gave the output (1, 2, ...), the
    // others are named for the output (12, 13, ... on the first).
    bool switch_workspace_on(int output, int index) override
    {
        const int name = index == 0 ? output + 1 : (output + 1) * 10 + index + 1;
        return msg(QStringLiteral("focus output HEADLESS-%1, workspace %2").arg(output + 1).arg(name));
    }

    std::unique_ptr<LockScreen> lock() override { return std::make_unique<SwayLock>(); }

    std::unique_ptr<HeldKeyboard> hold_keyboard() override { return std::make_unique<Wtype>(); }

    // Full-screen over its output from sway's own command; otherwise floating
    // as the settings window does, which a tiled window could never be above.
    std::unique_ptr<OtherClient> start_other(bool fullscreen, const QRect &where) override
    {
        std::unique_ptr<OtherClient> client = WaylandSession::start_other(false, where);
        const QString criteria = QStringLiteral("[pid=%1] ").arg(client->pid());
        if (fullscreen)
            msg(criteria + QStringLiteral("fullscreen enable, focus"));
        else if (where.isNull())
            msg(criteria + QStringLiteral("floating enable, focus"));
        else
            msg(criteria
                + QStringLiteral("floating enable, resize set %1 %2, move position %3 %4, focus")
                      .arg(where.width())
                      .arg(where.height())
                      .arg(where.x())
                      .arg(where.y()));
        return client;
    }

private:
    // Off the windows, whose buttons would otherwise show hovered in the
    // screenshots, and between the rest's picture area and its countdown: sway
    // draws the pointer into what grim takes.
    void park_pointer()
    {
        QRect layout;
        for (const QRect &output : outputs())
            layout |= output;
        pointer.send(QStringLiteral("move 0 %1 %2 %3")
                         .arg(layout.height() * 5 / 6)
                         .arg(layout.right() + 1)
                         .arg(layout.bottom() + 1));
    }

    static QJsonDocument ipc(const char *type)
    {
        return QJsonDocument::fromJson(
            run(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QString::fromLatin1(type)}));
    }

    static bool msg(const QString &command)
    {
        const QJsonDocument reply
            = QJsonDocument::fromJson(run(QStringLiteral("swaymsg"), {QStringLiteral("-r"), command}));
        for (const QJsonValue &result : reply.array())
            if (!result.toObject().value(QLatin1String("success")).toBool()) {
                qWarning("swaymsg %s: %s", qPrintable(command),
                         qPrintable(result.toObject().value(QLatin1String("error")).toString()));
                return false;
            }
        return !reply.isNull();
    }

    static void collect(const QJsonObject &node, QList<Listed> &found)
    {
        if (node.contains(QLatin1String("pid"))) {
            Window w;
            w.id = QString::number(node.value(QLatin1String("id")).toInteger());
            w.title = node.value(QLatin1String("name")).toString();
            const QRect rect = rect_of(node.value(QLatin1String("rect")).toObject());
            w.frame = rect;
            w.content = rect_of(node.value(QLatin1String("window_rect")).toObject()).translated(rect.topLeft());
            w.shown = node.value(QLatin1String("visible")).toBool();
            w.fullscreen = node.value(QLatin1String("fullscreen_mode")).toInt() != 0;
            // sway draws a full-screen view above the panels' top layer.
            w.above = w.fullscreen;
            w.focused = node.value(QLatin1String("focused")).toBool();
            w.on_all_workspaces = node.value(QLatin1String("sticky")).toBool();
            w.app_id = node.value(QLatin1String("app_id")).toString();
            if (w.app_id.isEmpty())
                w.app_id = node.value(QLatin1String("window_properties"))
                               .toObject()
                               .value(QLatin1String("class"))
                               .toString();
            found << Listed{node.value(QLatin1String("pid")).toInteger(), w};
        }
        for (const char *key : {"nodes", "floating_nodes"})
            for (const QJsonValue &child : node.value(QLatin1String(key)).toArray())
                collect(child.toObject(), found);
    }

    VirtualPointer pointer;
};

class Weston : public WaylandSession
{
public:
    Weston() : x11(QProcessEnvironment::systemEnvironment())
    {
        x11.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("SESSION_X11_DISPLAY"));
        play_the_tray_host();
    }

    QString name() const override { return QStringLiteral("weston"); }

    // The scene graph lists layers top to bottom, each with its views; a view of
    // a layer before the panel's is above the panel.
    QList<Listed> listed() override
    {
        static const QRegularExpression view(
            QStringLiteral("\\(role xdg_toplevel, PID (\\d+),[^']*'([^']*)'(?: of ([^,]*))?, (0x[0-9a-f]+)\\):\\n"
                           "\\s*position: \\((-?\\d+), (-?\\d+)\\) -> \\((-?\\d+), (-?\\d+)\\)\\n"
                           "\\s*(?:\\[opaque: \\((-?\\d+), (-?\\d+)\\) -> \\((-?\\d+), (-?\\d+)\\)\\])?"));
        const QString graph = scene_graph();
        const QRect screen = output(graph);
        QList<Listed> found;
        bool panel_seen = false;
        for (const QString &layer : graph.split(QStringLiteral("\nLayer "))) {
            for (const QRegularExpressionMatch &m : view.globalMatch(layer)) {
                Window w;
                w.id = m.captured(4);
                w.title = m.captured(2);
                w.app_id = m.captured(3);
                w.frame = QRect(QPoint(m.captured(5).toInt(), m.captured(6).toInt()),
                                QPoint(m.captured(7).toInt() - 1, m.captured(8).toInt() - 1));
                // A window shown again has no opaque part in the graph: its
                // content is then the whole view.
                const int first = m.captured(9).isEmpty() ? 5 : 9;
                w.content = QRect(QPoint(m.captured(first).toInt(), m.captured(first + 1).toInt()),
                                  QPoint(m.captured(first + 2).toInt() - 1, m.captured(first + 3).toInt() - 1));
                // A minimised view leaves the graph.
                w.shown = true;
                w.fullscreen = w.content == screen;
                w.above = !panel_seen;
                // The desktop shell raises the window it activates: the topmost has the keyboard.
                w.focused = found.isEmpty();
                found.prepend(Listed{m.captured(1).toLongLong(), w});
            }
            panel_seen = panel_seen || layer.contains(QLatin1String("panel for output"));
        }
        return found;
    }

    QList<QRect> outputs() override { return {output(scene_graph())}; }

    QImage screenshot() override
    {
        return QImage::fromData(run(QStringLiteral("import"),
                                    {QStringLiteral("-display"), x11.value(QStringLiteral("DISPLAY")),
                                     QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")}),
                                "PNG")
            .convertToFormat(QImage::Format_RGB32);
    }

    void key(const QString &keys) override { xdotool({QStringLiteral("key"), keys}); }

    // One call: xdotool's type takes all the words after it as text.
    void type(const QString &text) override { xdotool({QStringLiteral("type"), text}); }

    // A click must not come before the window knows the pointer is over it, which
    // shows by the window setting its own cursor; the pointer comes from
    // elsewhere, so that the window is entered even where it is already. Then it
    // goes to the left edge, between the rest screen's picture area and its
    // countdown, as weston draws it into the screenshots.
    void click(QPoint at, int button) override
    {
        const qint64 under = pid_at(at);
        xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        const QString cursor = QStringLiteral("wl_pointer-cursor, PID %1,").arg(under);
        if (under && !stopped(under) && !QTest::qWaitFor([&] { return scene_graph().contains(cursor); }, 10000))
            qWarning("the pointer did not enter the window at (%d, %d)", at.x(), at.y());
        xdotool({QStringLiteral("click"), QString::number(button)});
        xdotool({QStringLiteral("mousemove"), QStringLiteral("0"),
                 QString::number(output(scene_graph()).height() * 5 / 6)});
    }

    // weston's desktop shell focuses and raises what is clicked.
    bool activate(const Window &window) override
    {
        click(window.content.topLeft() + QPoint(2, 2), 1);
        return true;
    }

    // The close button of the title bar Qt draws, in the frame's strip above the content.
    QPoint close_button(const Window &window) override
    {
        if (window.content.top() == window.frame.top())
            return {};
        return QPoint(window.content.right() - 14, (window.frame.top() + window.content.top()) / 2);
    }

    bool request_close(const Window &window) override
    {
        const QPoint button = close_button(window);
        if (button.isNull()) {
            qWarning("no title bar over window %s", qPrintable(window.id));
            return false;
        }
        click(button, 1);
        return true;
    }

    // weston's desktop shell has a single workspace.
    int workspace_count() override { return 1; }

    bool switch_workspace(int index) override { return index == 0; }

private:
    // Without a host of its own, the test plays one, its watcher included, unless
    // the session is meant to have none. Qt asks once per process whether there
    // is a host: asked before the watcher is there, the twin of the settings
    // window built in this process has no tray icon calling that watcher, which
    // cannot answer while the test waits.
    void play_the_tray_host()
    {
        (void)QSystemTrayIcon::isSystemTrayAvailable();
        if (qEnvironmentVariable("TOLUMAR_TEST_TRAY") == QLatin1String("none") || sni::watcher_running())
            return;
        if (!watcher.start())
            qWarning("could not take the StatusNotifierWatcher's name");
    }

    QString scene_graph() const
    {
        return QString::fromUtf8(run(QStringLiteral("weston-debug"), {QStringLiteral("scene-graph")}));
    }

    static QRect output(const QString &graph)
    {
        static const QRegularExpression first(QStringLiteral("position: \\(0, 0\\) -> \\((\\d+), (\\d+)\\)"));
        const QRegularExpressionMatch m = first.match(graph);
        return QRect(0, 0, m.captured(1).toInt(), m.captured(2).toInt());
    }

    // A stopped process sets no cursor until it runs again.
    static bool stopped(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) == "T";
    }

    // The process of the topmost toplevel at the point, or 0.
    qint64 pid_at(QPoint at) const
    {
        static const QRegularExpression view(
            QStringLiteral("role xdg_toplevel, PID (\\d+),.*\\n\\s*position: \\((-?\\d+), (-?\\d+)\\) -> "
                           "\\((-?\\d+), (-?\\d+)\\)"));
        for (const QRegularExpressionMatch &m : view.globalMatch(scene_graph()))
            if (QRect(QPoint(m.captured(2).toInt(), m.captured(3).toInt()),
                      QPoint(m.captured(4).toInt() - 1, m.captured(5).toInt() - 1))
                    .contains(at))
                return m.captured(1).toLongLong();
        return 0;
    }

    void xdotool(const QStringList &args) const { run(QStringLiteral("xdotool"), args, x11); }

    QProcessEnvironment x11;
    sni::Watcher watcher;
};

} // namespace

bool is_wayland_kind(const QString &kind)
{
    return kind == QLatin1String("sway") || kind == QLatin1String("weston");
}

std::unique_ptr<Session> make_wayland_session(const QString &kind)
{
    if (kind == QLatin1String("sway"))
        return std::make_unique<Sway>();
    if (kind == QLatin1String("weston"))
        return std::make_unique<Weston>();
    return nullptr;
}

} // namespace desktop
