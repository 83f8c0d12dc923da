#ifndef TOLUMAR_X11_SUPPORT_H
#define TOLUMAR_X11_SUPPORT_H

// Asks the X server and its window manager, through the standard X tools, what
// they make of our windows; the tests judge by that, not by what Qt believes.

#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

#include <utility>

#include "program_support.h"
#include "qt_translation.h"
#include "settings_window.h"
#include "test_support.h"
#include "x11.h"

namespace x11 {

// The named widgets of the settings window, where they sit in it and how they
// look at start: found on a twin built here as the program builds it, with the
// same code, style and fonts. The twin is never mapped, so that it cannot take
// the focus from a program under test; its tray icon is gone at once. Learn
// them before starting programs.
struct Widget
{
    QRect rect;
    QImage look;
};

inline Widget widget_in_settings_window(const char *name)
{
    static const QHash<QString, Widget> known = [] {
        QHash<QString, Widget> widgets;
        MainSettingWindow twin;
        twin.findChild<QSystemTrayIcon *>()->hide();
        twin.setAttribute(Qt::WA_DontShowOnScreen);
        twin.show();
        for (QWidget *widget : twin.findChildren<QWidget *>())
            if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(QLatin1String("qt_")))
                widgets.insert(widget->objectName(),
                               {QRect(widget->mapTo(&twin, QPoint(0, 0)), widget->size()),
                                widget->grab().toImage().convertToFormat(QImage::Format_RGB32)});
        return widgets;
    }();
    if (!known.contains(QLatin1String(name)))
        qFatal("no widget %s", name);
    return known.value(QLatin1String(name));
}

inline QRect rect_in_settings_window(const char *name)
{
    return widget_in_settings_window(name).rect;
}

inline QPoint offset_in_settings_window(const char *name)
{
    return rect_in_settings_window(name).center();
}

// The text field of a spin box showing `value` as the settings window shows it
// (but for focus): where it sits in the window, and its picture.
inline std::pair<QRect, QImage> spin_text(const char *name, int value)
{
    const QRect spin_rect = rect_in_settings_window(name);
    QSpinBox spin;
    spin.setAttribute(Qt::WA_DontShowOnScreen);
    spin.setRange(value, value);
    spin.resize(spin_rect.size());
    spin.show();
    auto *field = spin.findChild<QLineEdit *>();
    return {field->geometry().translated(spin_rect.topLeft()),
            field->grab().toImage().convertToFormat(QImage::Format_RGB32)};
}

// The real executable, started as a user starts it, driven by mouse and keyboard.
class Program
{
public:
    // With a fast clock, libfaketime runs the program's clock `clock_rate` times
    // faster, so a one-minute work interval passes in seconds.
    // A wrapper (strace -D, say) must exec the program in the process it was
    // started as, so that the pid is the program's. `settings` are NAME=VALUE
    // for its environment, an empty VALUE taking NAME away.
    explicit Program(int clock_rate = 1, const QStringList &wrapper = {}, const QStringList &settings = {})
    {
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        if (clock_rate != 1) {
            // Without it the clock keeps its pace and every wait for a rest runs out.
            if (!QFile::exists(QStringLiteral(FAKETIME_LIBRARY))) {
                QTest::qFail("no libfaketime to speed up the clock: " FAKETIME_LIBRARY
                             " (configured before scripts/setup.sh test installed it?)",
                             __FILE__, __LINE__);
                return;
            }
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAKETIME_LIBRARY));
            env.insert(QStringLiteral("FAKETIME"), QStringLiteral("+0 x%1").arg(clock_rate));
            process.setProcessEnvironment(env);
        }
        if (!settings.isEmpty()) {
            QProcessEnvironment env = process.processEnvironment().isEmpty() ? QProcessEnvironment::systemEnvironment()
                                                                             : process.processEnvironment();
            program_support::apply_settings(env, settings);
            process.setProcessEnvironment(env);
        }
        // The package test points this at the installed binary.
        const QString executable = qEnvironmentVariable("TOLUMAR_EXE", QStringLiteral(TOLUMAR_EXE));
        if (wrapper.isEmpty()) {
            process.start(executable, {});
        } else {
            process.start(wrapper.first(), wrapper.mid(1) << executable);
        }
        // Otherwise every later step would wait its whole time for windows of no process.
        if (!process.waitForStarted()) {
            const QString why = QStringLiteral("could not start %1: %2").arg(process.program(), process.errorString());
            QTest::qFail(qPrintable(why), __FILE__, __LINE__);
            return;
        }
        started_pid = process.processId();
    }

    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // The settings window once the window manager has framed it, or 0.
    WId settings_window()
    {
        if (window || !started_pid)
            return window;
        // Untitled windows (the tray icon's, say) carry the application's name too.
        WId framed_window = 0;
        const bool framed = QTest::qWaitFor(
            [&] {
                // Framed, and mapped where the window manager placed it: some set the
                // frame extents before.
                for (WId id : windows_of(started_pid, QStringLiteral("Tolumar")))
                    if (frame_extents(id).size() == 4 && is_viewable(id) && !is_iconic(id))
                        framed_window = id;
                return framed_window != 0;
            },
            60000); // generous: under strace, or on a loaded machine, the start-up is slow
        window = framed ? framed_window : 0;
        if (window) {
            // Compositing window managers animate the map, and a click then may go
            // astray: wait until the window holds still and shows a button as
            // built (two frames of a fade-in can match).
            QImage before;
            const bool still = QTest::qWaitFor(
                [&] {
                    const QImage shot = screenshot();
                    const QRect where = geometry(window);
                    const QImage now = shot.copy(where);
                    const bool same = !now.isNull() && now == before && shows_as_built("btn_quit", shot, where);
                    before = now;
                    return same;
                },
                10000);
            if (!still)
                qWarning("the settings window did not hold still");
        }
        if (!window) {
            QStringList seen;
            for (WId id : visible_windows(started_pid))
                seen << name_of(id);
            qWarning("no framed settings window of process %lld; its windows: %s", started_pid,
                     qPrintable(seen.join(QStringLiteral(", "))));
        }
        return window;
    }

    // With the settings window under a rest screen, the click is sent to the
    // window itself, as the pointer cannot reach it.
    void click(const char *widget_name, bool covered = false)
    {
        const QPoint at = geometry(settings_window()).topLeft() + offset_in_settings_window(widget_name);
        if (covered)
            click_in_window(settings_window(), at);
        else
            x11::click(at);
    }

    // Waits until the settings window has the keyboard focus, asking the window
    // manager for it should it not come by itself.
    bool focus_settings_window()
    {
        const WId id = settings_window();
        if (QTest::qWaitFor([&] { return input_focus() == id; }, 5000))
            return true;
        run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(id)});
        if (QTest::qWaitFor([&] { return input_focus() == id; }, 10000))
            return true;
        qWarning("the settings window does not get the focus; %s has it", qPrintable(name_of(input_focus())));
        return false;
    }

    // Whether the widget is on the screen as it looks at start: the window is
    // mapped in full, where the window manager put it, and painted.
    bool shows_as_built(const char *widget_name)
    {
        return shows_as_built(widget_name, screenshot(), geometry(settings_window()));
    }

    static bool shows_as_built(const char *widget_name, const QImage &shot, const QRect &window_geometry)
    {
        const Widget widget = widget_in_settings_window(widget_name);
        return shows(shot, widget.rect.translated(window_geometry.topLeft()), widget.look);
    }

    // Whether the spin box shows `value`, typing done and nothing selected.
    bool spin_shows(const char *spin_name, int value)
    {
        const auto [where, text] = spin_text(spin_name, value);
        return shows(screenshot(), where.translated(geometry(settings_window()).topLeft()), text);
    }

    // Types a value into a spin box as a user does: click into it, select all,
    // type. Done once it shows the value, and the spin boxes typed into before
    // still show theirs. A click that comes just after the window got the
    // focus back may be lost, and the keys go to the widget that had the focus:
    // then whatever shows wrong is typed again.
    bool type_into(const char *spin_name, int value)
    {
        typed.insert(QByteArray(spin_name), value);
        auto all_shown = [this] {
            for (auto it = typed.cbegin(); it != typed.cend(); ++it)
                if (!spin_shows(it.key().constData(), it.value()))
                    return false;
            return true;
        };
        // Sent to the window, so that the keys cannot overtake the click.
        auto select_all_in = [this](const char *spin) {
            click_in_window(settings_window(), geometry(settings_window()).topLeft() + offset_in_settings_window(spin));
            key(QStringLiteral("ctrl+a"));
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!focus_settings_window())
                return false;
            for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
                if (spin_shows(it.key().constData(), it.value()))
                    continue;
                select_all_in(it.key().constData());
                // Slower after a miss: a busy machine may have dropped or doubled keys.
                run(QStringLiteral("xdotool"),
                    {QStringLiteral("type"), QStringLiteral("--delay"), QString::number(attempt == 0 ? 12 : 100),
                     QString::number(it.value())});
            }
            if (QTest::qWaitFor(all_shown, 7000))
                return true;
        }
        // What the fields hold, read back through the clipboard, says which step went wrong.
        QStringList wrong;
        for (auto it = typed.cbegin(); it != typed.cend(); ++it)
            if (!spin_shows(it.key().constData(), it.value())) {
                select_all_in(it.key().constData());
                key(QStringLiteral("ctrl+c"));
                const QString held = QString::fromUtf8(
                    run(QStringLiteral("xclip"),
                        {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}));
                wrong << QStringLiteral("%1 (%2, holds \"%3\")").arg(QLatin1String(it.key())).arg(it.value()).arg(held);
            }
        qWarning("typing %d into %s: still not shown by %s; the focus is on %s", value, spin_name,
                 qPrintable(wrong.join(QStringLiteral(", "))), qPrintable(name_of(input_focus())));
        return false;
    }

    // Whether the open-file dialog's file-name field shows `text`: found on a
    // twin dialog of the same size, drawn without its focus frame.
    bool dialog_field_shows(WId dialog, const QString &text)
    {
        const QRect on_screen = geometry(dialog);
        // The program's dialog speaks Qt's Chinese, whose labels set the field's place.
        static const bool translated = (install_qt_translation(*QCoreApplication::instance()), true);
        Q_UNUSED(translated);
        QFileDialog twin(nullptr, expected::picture_caption, QString(), expected::picture_filter);
        twin.setAttribute(Qt::WA_DontShowOnScreen);
        twin.resize(on_screen.size());
        twin.show();
        auto *twin_field = twin.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!twin_field)
            return false;
        const QRect where(twin_field->mapTo(&twin, QPoint(0, 0)), twin_field->size());
        QLineEdit field;
        field.setAttribute(Qt::WA_DontShowOnScreen);
        field.resize(where.size());
        field.setText(text);
        field.setCursorPosition(text.size());
        field.show();
        // The inside only: the frame shows the focus.
        const QRect inside = field.rect().adjusted(3, 3, -3, -3);
        return shows(screenshot(), inside.translated(where.topLeft() + on_screen.topLeft()),
                     field.grab(inside).toImage().convertToFormat(QImage::Format_RGB32));
    }

    // Picks a picture through the open-file dialog, typing its path as a user
    // would once the dialog has the keyboard focus; true once the dialog is gone.
    bool choose_picture(const QString &path)
    {
        WId dialog = 0;
        auto dialog_up = [&] {
            const QList<WId> found = windows_of(pid(), expected::picture_caption);
            dialog = found.isEmpty() ? 0 : found.first();
            return dialog != 0;
        };
        // Pressed again should the click be lost; once the dialog is up, it is
        // modal and takes no second press.
        for (int attempt = 0; attempt < 3; ++attempt) {
            click("btn_pick");
            if (QTest::qWaitFor(dialog_up, 7000))
                break;
        }
        const bool focused = dialog && QTest::qWaitFor([&] { return dialog_up() && input_focus() == dialog; }, 20000);
        if (!focused) {
            qWarning("the picture dialog %s", dialog ? "did not get the focus" : "did not appear");
            return false;
        }
        // Return only once the field shows the whole path: on a busy machine
        // what is typed does not always arrive as typed; then it is typed again.
        bool typed_in = false;
        for (int attempt = 0; attempt < 3 && !typed_in; ++attempt) {
            if (attempt > 0)
                key(QStringLiteral("ctrl+a"));
            run(QStringLiteral("xdotool"),
                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), path});
            typed_in = QTest::qWaitFor([&] { return dialog_field_shows(dialog, path); }, 10000);
        }
        if (!typed_in) {
            qWarning("the picture dialog's field does not show %s", qPrintable(path));
            return false;
        }
        if (input_focus() != dialog) {
            qWarning("the picture dialog lost the focus while the path was typed");
            return false;
        }
        key(QStringLiteral("Return"));
        // A path it cannot open leaves it open, with a message of the same title.
        if (QTest::qWaitFor([&] { return windows_of(pid(), expected::picture_caption).isEmpty(); }, 20000))
            return true;
        qWarning("the picture dialog did not close");
        return false;
    }

    // Through the window manager's close command, which the program answers by minimising.
    bool minimise()
    {
        run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), hex(settings_window())});
        return QTest::qWaitFor([this] { return is_iconic(settings_window()); }, 5000);
    }

    // The full-screen rest screen once it is up, or 0.
    WId rest_screen(int timeout_ms = 15000)
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        WId rest = 0;
        const bool up = QTest::qWaitFor(
            [&] {
                for (WId id : visible_windows(pid()))
                    if (geometry(id) == screen)
                        rest = id;
                return rest != 0;
            },
            timeout_ms);
        return up ? rest : 0;
    }

    // Picks an item of the tray menu by keyboard: 1 for "打开设置", 2 for "退出程序".
    bool choose_from_tray_menu(int item, bool tray_covered = false)
    {
        if (!open_tray_menu(tray_covered))
            return false;
        for (int i = 0; i < item; ++i)
            key(QStringLiteral("Down"));
        key(QStringLiteral("Return"));
        return true;
    }

    // The program's icon, once the tray host has embedded it, or 0.
    WId tray_icon(int timeout_ms = 10000)
    {
        WId icon = 0;
        const bool found = QTest::qWaitFor(
            [&] {
                const QList<WId> embedded = tray_icons();
                for (WId id : visible_windows(pid()))
                    if (embedded.contains(id))
                        icon = id;
                return icon != 0;
            },
            timeout_ms);
        return found ? icon : 0;
    }

    // Opens the icon's context menu with a right click; the menu's window, or 0.
    // A full-screen window above the tray takes the pointer's clicks, so then the
    // click is sent to the icon's window itself.
    WId open_tray_menu(bool tray_covered = false)
    {
        // A click that comes while the tray host is still laying out its icons
        // may go astray: try again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const WId icon = tray_icon();
            const QList<WId> before = visible_windows(pid());
            const QPoint at = geometry(icon).center();
            if (tray_covered) {
                run(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                     QStringLiteral("click"), QStringLiteral("--window"), QString::number(icon), QStringLiteral("3")});
            } else {
                x11::click(at, 3);
            }
            WId menu = 0;
            const bool opened = QTest::qWaitFor(
                [&] {
                    for (WId id : visible_windows(pid()))
                        if (!before.contains(id))
                            menu = id;
                    return menu != 0;
                },
                3000);
            if (opened)
                return menu;
        }
        return 0;
    }

    bool running() const { return process.state() == QProcess::Running; }
    // Kept from the start: QProcess forgets it once the process has ended.
    qint64 pid() const { return started_pid; }

    int wait_for_exit(int timeout_ms = 10000) { return program_support::wait_for_exit(process, timeout_ms); }

private:
    QProcess process;
    qint64 started_pid = 0;
    WId window = 0;
    QMap<QByteArray, int> typed;
};

} // namespace x11

#endif
