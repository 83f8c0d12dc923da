#ifndef TOLUMAR_WAYLAND_SUPPORT_H
#define TOLUMAR_WAYLAND_SUPPORT_H

// Drives the real executable in a Wayland session (scripts/session.sh) and
// asks the compositor what it made of the windows: sway through its IPC, weston
// through its scene graph. Keys come from a virtual keyboard (wtype) on sway and
// from the X server weston draws into on weston; screenshots from grim or from
// that X server. The tray is read over D-Bus with sni.h.

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include "program_support.h"
#include "test_support.h"
#include "x11_support.h"

namespace wayland {

using x11::run;

inline bool on_sway()
{
    return !qEnvironmentVariableIsEmpty("SWAYSOCK");
}
inline QString session_x11_display()
{
    return qEnvironmentVariable("SESSION_X11_DISPLAY");
}

struct Window
{
    QString title;
    QString shell; // xdg_shell or xwayland (sway only)
    QRect content; // the client's own area, decorations excluded
    QRect frame; // the whole of it, decorations (sway's or the toolkit's) included
    bool fullscreen = false;
    bool above_panel = false;
};

inline QRect rect_of(const QJsonObject &o)
{
    return QRect(o.value(QLatin1String("x")).toInt(), o.value(QLatin1String("y")).toInt(),
                 o.value(QLatin1String("width")).toInt(), o.value(QLatin1String("height")).toInt());
}

inline void sway_windows(const QJsonObject &node, qint64 pid, QList<Window> &found)
{
    if (node.value(QLatin1String("pid")).toInteger() == pid) {
        Window w;
        w.title = node.value(QLatin1String("name")).toString();
        w.shell = node.value(QLatin1String("shell")).toString();
        const QRect rect = rect_of(node.value(QLatin1String("rect")).toObject());
        const QRect inner = rect_of(node.value(QLatin1String("window_rect")).toObject());
        w.content = inner.translated(rect.topLeft());
        w.frame = rect;
        w.fullscreen = node.value(QLatin1String("fullscreen_mode")).toInt() != 0;
        // sway draws a full-screen view above the panels' top layer.
        w.above_panel = w.fullscreen;
        found << w;
    }
    for (const char *key : {"nodes", "floating_nodes"})
        for (const QJsonValue &child : node.value(QLatin1String(key)).toArray())
            sway_windows(child.toObject(), pid, found);
}

// weston's scene graph: layers from top to bottom, each with its views.
inline QList<Window> weston_windows(qint64 pid)
{
    const QString graph = QString::fromUtf8(run(QStringLiteral("weston-debug"), {QStringLiteral("scene-graph")}));
    QList<Window> found;
    bool panel_seen = false;
    static const QRegularExpression view(
        QStringLiteral("View \\d+ \\(role xdg_toplevel, PID (\\d+),[^']*'([^']*)'.*\\n\\s*position: \\((-?\\d+), "
                       "(-?\\d+)\\) -> \\((-?\\d+), (-?\\d+)\\)\\n"
                       "\\s*(?:\\[opaque: \\((-?\\d+), (-?\\d+)\\) -> \\((-?\\d+), (-?\\d+)\\)\\])?"));
    static const QRegularExpression output(QStringLiteral("position: \\(0, 0\\) -> \\((\\d+), (\\d+)\\)"));
    const QRegularExpressionMatch out = output.match(graph);
    const QRect screen(0, 0, out.captured(1).toInt(), out.captured(2).toInt());
    for (const QString &layer : graph.split(QStringLiteral("\nLayer "))) {
        for (const QRegularExpressionMatch &m : view.globalMatch(layer)) {
            if (m.captured(1).toLongLong() != pid)
                continue;
            Window w;
            w.title = m.captured(2);
            w.shell = QStringLiteral("xdg_shell");
            const int first = m.captured(7).isEmpty() ? 3 : 7;
            w.content = QRect(QPoint(m.captured(first).toInt(), m.captured(first + 1).toInt()),
                              QPoint(m.captured(first + 2).toInt() - 1, m.captured(first + 3).toInt() - 1));
            w.frame = QRect(QPoint(m.captured(3).toInt(), m.captured(4).toInt()),
                            QPoint(m.captured(5).toInt() - 1, m.captured(6).toInt() - 1));
            w.fullscreen = w.content == screen;
            w.above_panel = !panel_seen;
            found << w;
        }
        panel_seen = panel_seen || layer.contains(QLatin1String("panel for output"));
    }
    return found;
}

// The windows of a process that the compositor shows.
inline QList<Window> windows(qint64 pid)
{
    if (!on_sway())
        return weston_windows(pid);
    QList<Window> found;
    const QJsonDocument tree = QJsonDocument::fromJson(
        run(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")}));
    sway_windows(tree.object(), pid, found);
    return found;
}

inline QRect output_rect()
{
    if (on_sway()) {
        const QJsonDocument outputs = QJsonDocument::fromJson(run(
            QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_outputs")}));
        return rect_of(outputs.array().first().toObject().value(QLatin1String("rect")).toObject());
    }
    const QString graph = QString::fromUtf8(run(QStringLiteral("weston-debug"), {QStringLiteral("scene-graph")}));
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("Output 0 .*\\n\\s*position: \\(0, 0\\) -> \\((\\d+), (\\d+)\\)"))
              .match(graph);
    return QRect(0, 0, m.captured(1).toInt(), m.captured(2).toInt());
}

// Every output's place in the layout (sway).
inline QList<QRect> output_rects()
{
    QList<QRect> rects;
    const QJsonDocument outputs = QJsonDocument::fromJson(
        run(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_outputs")}));
    for (const QJsonValue &output : outputs.array())
        if (output.toObject().value(QLatin1String("active")).toBool())
            rects << rect_of(output.toObject().value(QLatin1String("rect")).toObject());
    return rects;
}

// Whether the screenshot shows a rest on the output: black above, the
// countdown's white on black below, and black left of it.
inline bool shows_rest(const QImage &shot, const QRect &output)
{
    const QRect upper(output.x(), output.y(), output.width(), output.height() * 3 / 4);
    const QRect lower(output.x(), output.bottom() - output.height() / 14, output.width(), output.height() / 14);
    const QRect lower_left(output.x(), lower.y(), output.width() / 10, lower.height());
    const auto all_black = [&](const QRect &r) {
        return test_support::count_near(shot, r, Qt::black, 0) == (r.width() + 1) / 2 * ((r.height() + 1) / 2);
    };
    return all_black(upper) && all_black(lower_left) && test_support::count_near(shot, lower, Qt::white, 0) > 50;
}

inline QImage screenshot()
{
    const QByteArray png = on_sway()
        ? run(QStringLiteral("grim"), {QStringLiteral("-")})
        : run(QStringLiteral("import"),
              {QStringLiteral("-display"), session_x11_display(), QStringLiteral("-window"), QStringLiteral("root"),
               QStringLiteral("png:-")});
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
}

// Keys as a user types them into the focused window: "ctrl+a", "Tab", "space", or
// text after "text:".
inline void type_keys(const QStringList &keys)
{
    QStringList args;
    for (const QString &key : keys) {
        const bool text = key.startsWith(QLatin1String("text:"));
        if (on_sway()) {
            if (text)
                args << key.mid(5);
            else if (key.startsWith(QLatin1String("ctrl+")))
                args << QStringLiteral("-M") << QStringLiteral("ctrl") << key.mid(5) << QStringLiteral("-m")
                     << QStringLiteral("ctrl");
            else
                args << QStringLiteral("-k") << key;
            // A short pause between keys, as a hand gives them.
            args << QStringLiteral("-s") << QStringLiteral("50");
        } else {
            // One call a key: xdotool's type takes all the words after it as text.
            run(QStringLiteral("xdotool"),
                {text ? QStringLiteral("type") : QStringLiteral("key"), text ? key.mid(5) : key});
        }
    }
    if (on_sway())
        // The new virtual keyboard is given a moment to reach the focused window.
        run(QStringLiteral("wtype"), QStringList{QStringLiteral("-s"), QStringLiteral("300")} + args);
}

struct Options
{
    int clock_rate = 1;
    QStringList env; // NAME=value, or NAME= to remove
    QStringList arguments;
};

// The real executable, started with the session's environment and without the
// tests' own platform.
class Program
{
public:
    explicit Program(const Options &options = Options())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!on_sway())
            env.remove(QStringLiteral("DISPLAY"));
        program_support::start(process, env, options.clock_rate, options.env, options.arguments);
        started_pid = process.processId();
    }

    ~Program() { program_support::stop(process); }

    qint64 pid() const { return started_pid; }
    bool running() const { return process.state() == QProcess::Running; }

    QList<Window> windows_titled(const QString &title) const
    {
        QList<Window> found;
        for (const Window &w : windows(started_pid))
            if (w.title == title)
                found << w;
        return found;
    }

    // The settings window once the compositor shows it at its size, or a null one.
    Window settings_window(int timeout_ms = 15000)
    {
        Window shown;
        (void)QTest::qWaitFor(
            [&] {
                const QList<Window> found = windows_titled(QStringLiteral("Tolumar"));
                if (found.isEmpty() || found.first().content.isEmpty())
                    return false;
                shown = found.first();
                return true;
            },
            timeout_ms);
        return shown;
    }

    bool settings_window_gone(int timeout_ms = 5000)
    {
        return QTest::qWaitFor([&] { return windows_titled(QStringLiteral("Tolumar")).isEmpty(); }, timeout_ms);
    }

    // A close request, as the user gives it: sway's kill command (what its
    // keyboard binding runs), or the close button of the title bar Qt draws on weston.
    void request_close()
    {
        if (on_sway()) {
            run(QStringLiteral("swaymsg"), {QStringLiteral("[pid=%1 title=\"^Tolumar$\"] kill").arg(started_pid)});
            return;
        }
        const QRect content = settings_window().content;
        const Window frame = weston_frame();
        click_in_window(QPoint(content.right() - 14, (frame.content.top() + content.top()) / 2));
    }

    // Keys to the settings window, which the compositor focuses first.
    void type_into_settings_window(const QStringList &keys)
    {
        if (on_sway())
            run(QStringLiteral("swaymsg"), {QStringLiteral("[pid=%1 title=\"^Tolumar$\"] focus").arg(started_pid)});
        else
            click_in_window(settings_window().content.topLeft() + QPoint(2, 2));
        type_keys(keys);
        if (!on_sway()) {
            // weston draws the pointer into the screenshots: off to the left edge,
            // between the rest screen's picture area and its countdown.
            const QRect output = output_rect();
            run(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QStringLiteral("0"), QString::number(output.height() * 5 / 6)});
        }
    }

    // The full-screen rest screen once it is up, or a null one.
    Window rest_screen(int timeout_ms = 20000)
    {
        Window rest;
        (void)QTest::qWaitFor(
            [&] {
                for (const Window &w : windows(started_pid))
                    if (w.fullscreen)
                        rest = w;
                return rest.fullscreen;
            },
            timeout_ms);
        return rest;
    }

    // With the test's event loop running: the program may call the tray's
    // watcher on its way out, and the test may be that watcher.
    int wait_for_exit(int timeout_ms = 10000) { return program_support::wait_for_exit(process, timeout_ms); }

private:
    // A click on weston must not come before the window knows the pointer is over
    // it, which shows by the window setting its own cursor. The pointer comes from
    // elsewhere, so that the window is entered even where it is already.
    void click_in_window(QPoint at)
    {
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        const QString cursor = QStringLiteral("wl_pointer-cursor, PID %1,").arg(started_pid);
        if (!QTest::qWaitFor(
                [&] {
                    return QString::fromUtf8(run(QStringLiteral("weston-debug"), {QStringLiteral("scene-graph")}))
                        .contains(cursor);
                },
                10000))
            qWarning("the pointer did not enter the settings window");
        run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    }

    // On weston the view with Qt's title bar, whose bounds are the frame's.
    Window weston_frame()
    {
        const QString graph = QString::fromUtf8(run(QStringLiteral("weston-debug"), {QStringLiteral("scene-graph")}));
        const QRegularExpressionMatch m
            = QRegularExpression(
                  QStringLiteral(
                      "PID %1,[^']*'Tolumar'.*\\n\\s*position: \\((-?\\d+), (-?\\d+)\\) -> \\((-?\\d+), (-?\\d+)\\)")
                      .arg(started_pid))
                  .match(graph);
        Window frame;
        frame.content = QRect(QPoint(m.captured(1).toInt(), m.captured(2).toInt()),
                              QPoint(m.captured(3).toInt() - 1, m.captured(4).toInt() - 1));
        return frame;
    }

    QProcess process;
    qint64 started_pid = 0;
};

} // namespace wayland

#endif
