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

namespace x11 {

inline QByteArray run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished();
        qWarning("%s did not finish", qPrintable(program));
    }
    return process.readAllStandardOutput();
}

inline QString hex(WId id)
{
    return QStringLiteral("0x") + QString::number(id, 16);
}

// The value of a property, as xprop prints it after the '=' or ':'.
inline QString xprop_value(const QStringList &window, const char *name)
{
    const QString out = QString::fromUtf8(run(QStringLiteral("xprop"), QStringList(window) << QLatin1String(name)));
    const int at = out.indexOf(QRegularExpression(QStringLiteral("[=:]")));
    return at < 0 ? QString() : out.mid(at + 1).trimmed();
}

inline QString property(WId id, const char *name)
{
    return xprop_value({QStringLiteral("-id"), hex(id)}, name);
}

inline QString root_property(const char *name)
{
    return xprop_value({QStringLiteral("-root")}, name);
}

// Where the window really is on the screen, frame excluded.
inline QRect geometry(WId id)
{
    const QString out = QString::fromUtf8(run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hex(id)}));
    auto field = [&out](const char *label) {
        const QRegularExpression re(QLatin1String(label) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(out).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

inline bool is_iconic(WId id)
{
    return property(id, "WM_STATE").contains(QStringLiteral("Iconic"));
}

inline bool is_viewable(WId id)
{
    const QString out = QString::fromUtf8(run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hex(id)}));
    return out.contains(QStringLiteral("IsViewable"));
}

// The windows a root-window property lists (_NET_CLIENT_LIST, say).
inline QList<WId> listed_windows(const char *name)
{
    QList<WId> ids;
    const QString list = root_property(name);
    for (const QRegularExpressionMatch &m : QRegularExpression(QStringLiteral("0x([0-9a-f]+)")).globalMatch(list))
        ids << m.captured(1).toULongLong(nullptr, 16);
    return ids;
}

// The managed windows from bottom to top, as the window manager stacks them.
inline QList<WId> stacking()
{
    return listed_windows("_NET_CLIENT_LIST_STACKING");
}

// Left, right, top, bottom border the window manager drew around the window.
inline QList<int> frame_extents(WId id)
{
    QList<int> extents;
    for (const QString &word : property(id, "_NET_FRAME_EXTENTS").split(QLatin1Char(','), Qt::SkipEmptyParts))
        extents << word.trimmed().toInt();
    return extents;
}

// What the X server shows, read from the root window (in-process: ImageMagick's
// import takes over a second under mutter).
inline QImage screenshot()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// (No --sync: xdotool then waits for ever when the pointer is already there.)
inline void click(QPoint where, int button = 1, int repeat = 1)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(where.x()), QString::number(where.y()), QStringLiteral("click"),
         QStringLiteral("--repeat"), QString::number(repeat), QString::number(button)});
}

inline QString name_of(WId id)
{
    return QString::fromUtf8(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), QString::number(id)}))
        .trimmed();
}

// The visible windows of a process, tray icon and popups included.
inline QList<WId> visible_windows(qint64 pid)
{
    QList<WId> ids;
    const QString out
        = QString::fromUtf8(run(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--pid"), QString::number(pid), QString()}));
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        ids << line.toULongLong();
    return ids;
}

// The same, of one exact title (xdotool's own match ignores case).
inline QList<WId> windows_of(qint64 pid, const QString &title)
{
    QList<WId> ids;
    for (WId id : visible_windows(pid))
        if (name_of(id) == title)
            ids << id;
    return ids;
}

// The right-most glyph drawn on a window's title bar, in a screenshot: its
// centre, or a null point when the bar shows none.
inline QPoint rightmost_glyph(const QImage &shot, const QRect &bar)
{
    // Rows clear of rounded corners and of the border below the bar.
    const int top = bar.top() + bar.height() / 4, bottom = bar.bottom() - bar.height() / 6;
    // The bar's own colour, left of the middle, where no window manager draws buttons.
    const QColor background = shot.pixelColor(bar.left() + bar.width() / 3, bar.top() + bar.height() / 2 + 1);
    auto differs = [&](int x, int y) {
        const QColor c = shot.pixelColor(x, y);
        return qAbs(c.red() - background.red()) + qAbs(c.green() - background.green())
            + qAbs(c.blue() - background.blue())
            > 90;
    };
    int right = -1, left = -1, ink_top = bottom, ink_bottom = top;
    for (int x = bar.right(); x > bar.left() + bar.width() / 2; --x) {
        int ink = 0, first = -1, last = -1;
        for (int y = top; y <= bottom; ++y)
            if (differs(x, y)) {
                ++ink;
                last = y;
                if (first < 0)
                    first = y;
            }
        // A column inked from top to bottom is a border, or outside the frame.
        if (ink > 0 && ink < (bottom - top + 1) * 7 / 10) {
            if (right < 0)
                right = x;
            left = x;
            ink_top = qMin(ink_top, first);
            ink_bottom = qMax(ink_bottom, last);
        } else if (right >= 0 && left - x > 2) {
            break;
        }
    }
    return right < 0 ? QPoint() : QPoint((left + right) / 2, (ink_top + ink_bottom) / 2);
}

// The centre of the title bar's close button: the square at the right end of the
// bar in the default layouts of openbox, mutter, kwin and xfwm4. Found once the
// window manager has drawn the frame it reports (some report it before they map
// it) and holds it still (mutter animates the map).
inline QPoint close_button(WId id)
{
    QPoint glyph, before;
    QRect bar;
    const bool drawn = QTest::qWaitFor(
        [&] {
            before = glyph;
            const QList<int> frame = frame_extents(id);
            if (frame.size() != 4 || frame.at(2) <= 0 || !is_viewable(id))
                return false;
            const QRect client = geometry(id);
            bar = QRect(client.left() - frame.at(0), client.top() - frame.at(2),
                        client.width() + frame.at(0) + frame.at(1), frame.at(2));
            glyph = rightmost_glyph(screenshot(), bar);
            return !glyph.isNull() && glyph == before;
        },
        5000);
    if (!drawn)
        qWarning("no button drawn on the title bar %d,%d %dx%d", bar.x(), bar.y(), bar.width(), bar.height());
    return QPoint(bar.right() - bar.height() / 2, bar.center().y());
}

inline void key(const QString &keys)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

// The client window that has the keyboard focus: the X server sends it what
// xdotool types.
inline WId input_focus()
{
    return QString::fromUtf8(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}))
        .trimmed()
        .toULongLong();
}

// A click sent to the window itself, past the window manager and whatever
// covers the window. It reaches the program before anything that is typed after
// it: getmouselocation waits until the X server has taken the click.
inline void click_in_window(WId id, QPoint where, int repeat = 1)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(where.x()), QString::number(where.y()), QStringLiteral("click"),
         QStringLiteral("--window"), QString::number(id), QStringLiteral("--repeat"), QString::number(repeat),
         QStringLiteral("1"), QStringLiteral("getmouselocation")});
}

// Whether the screen shows `expected` at `where`, a text cursor apart: all the
// pixels that differ lie within two adjacent columns.
inline bool shows(const QImage &shot, const QRect &where, const QImage &expected)
{
    if (!shot.rect().contains(where) || where.size() != expected.size())
        return false;
    int first = -1, last = -1;
    for (int y = 0; y < where.height(); ++y)
        for (int x = 0; x < where.width(); ++x)
            if (!test_support::near(shot.pixelColor(where.topLeft() + QPoint(x, y)), expected.pixelColor(x, y), 40)) {
                first = first < 0 ? x : qMin(first, x);
                last = qMax(last, x);
            }
    return first < 0 || last - first <= 1;
}

// The icons the tray host holds: the windows embedded in trayer's panel.
inline QList<WId> tray_icons()
{
    const QStringList lines
        = QString::fromUtf8(run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}))
              .split(QLatin1Char('\n'));
    QList<WId> icons;
    int panel_indent = -1;
    static const QRegularExpression window_line(
        QStringLiteral("^(\\s*)0x([0-9a-f]+) .*\\(\"([^\"]*)\" \"([^\"]*)\"\\)"));
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = window_line.match(line);
        if (!m.hasMatch())
            continue;
        const int indent = m.capturedLength(1);
        if (m.captured(3) == QLatin1String("panel") && m.captured(4) == QLatin1String("trayer")) {
            panel_indent = indent;
        } else if (panel_indent >= 0 && indent <= panel_indent) {
            panel_indent = -1;
        } else if (panel_indent >= 0) {
            icons << m.captured(2).toULongLong(nullptr, 16);
        }
    }
    return icons;
}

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

// The window's top-level ancestor: the window manager's frame, or the window itself.
inline WId frame_of(WId id)
{
    static const QRegularExpression parent_line(
        QStringLiteral("Parent window id: (0x[0-9a-f]+)( \\(the root window\\))?"));
    for (int depth = 0; depth < 8; ++depth) {
        const QRegularExpressionMatch m = parent_line.match(QString::fromUtf8(
            run(QStringLiteral("xwininfo"), {QStringLiteral("-children"), QStringLiteral("-id"), hex(id)})));
        if (!m.hasMatch() || !m.captured(2).isEmpty())
            return id;
        id = m.captured(1).toULongLong(nullptr, 16);
    }
    return id;
}

// Drawn without decorations: the window manager reports no frame around the
// window (some leave _NET_FRAME_EXTENTS unset then), and its frame window, if
// any, is no larger than the window.
inline bool undecorated(WId id)
{
    const QList<int> extents = frame_extents(id);
    if (extents.size() == 4 && extents != QList<int>{0, 0, 0, 0})
        return false;
    return geometry(frame_of(id)) == geometry(id);
}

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
