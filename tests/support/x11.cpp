#include "x11.h"

#include <algorithm>

#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include "images.h"

using test_support::near;

namespace x11 {

QByteArray run(const QString &program, const QStringList &args)
{
    // Under the C locale (a fresh root has no LANG) xprop prints a title's
    // UTF-8 as octal escapes, and no Chinese title would ever match.
    static const QProcessEnvironment utf8 = [] {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        return env;
    }();
    QProcess process;
    process.setProcessEnvironment(utf8);
    process.start(program, args);
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished();
        qWarning("%s did not finish", qPrintable(program));
    }
    return process.readAllStandardOutput();
}

QString hex(WId id)
{
    return QStringLiteral("0x") + QString::number(id, 16);
}

// The value of a property, as xprop prints it after the '=' or ':'.
QString xprop_value(const QStringList &window, const char *name)
{
    const QString out = QString::fromUtf8(run(QStringLiteral("xprop"), QStringList(window) << QLatin1String(name)));
    const int at = out.indexOf(QRegularExpression(QStringLiteral("[=:]")));
    return at < 0 ? QString() : out.mid(at + 1).trimmed();
}

QString property(WId id, const char *name)
{
    return xprop_value({QStringLiteral("-id"), hex(id)}, name);
}

QString root_property(const char *name)
{
    return xprop_value({QStringLiteral("-root")}, name);
}

// Where the window really is on the screen, frame excluded.
QRect geometry(WId id)
{
    const QString out = QString::fromUtf8(run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hex(id)}));
    auto field = [&out](const char *label) {
        const QRegularExpression re(QLatin1String(label) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(out).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

bool is_iconic(WId id)
{
    return property(id, "WM_STATE").contains(QStringLiteral("Iconic"));
}

bool is_viewable(WId id)
{
    const QString out = QString::fromUtf8(run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hex(id)}));
    return out.contains(QStringLiteral("IsViewable"));
}

// The windows a root-window property lists (_NET_CLIENT_LIST, say).
QList<WId> listed_windows(const char *name)
{
    QList<WId> ids;
    const QString list = root_property(name);
    for (const QRegularExpressionMatch &m : QRegularExpression(QStringLiteral("0x([0-9a-f]+)")).globalMatch(list))
        ids << m.captured(1).toULongLong(nullptr, 16);
    return ids;
}

// The managed windows from bottom to top, as the window manager stacks them.
QList<WId> stacking()
{
    return listed_windows("_NET_CLIENT_LIST_STACKING");
}

// Left, right, top, bottom border the window manager drew around the window.
QList<int> frame_extents(WId id)
{
    QList<int> extents;
    for (const QString &word : property(id, "_NET_FRAME_EXTENTS").split(QLatin1Char(','), Qt::SkipEmptyParts))
        extents << word.trimmed().toInt();
    return extents;
}

// What the X server shows, read from the root window (in-process: ImageMagick's
// import takes over a second under mutter).
QImage screenshot()
{
    // grabWindow(0) alone stops at the primary monitor's edge; at scale factors
    // above 1 Qt grabs in the primary monitor's pixels, not the server's.
    QScreen *primary = QGuiApplication::primaryScreen();
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (std::any_of(screens.begin(), screens.end(), [](QScreen *s) { return s->devicePixelRatio() != 1; }))
        return QImage::fromData(run(QStringLiteral("import"),
                                    {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")}))
            .convertToFormat(QImage::Format_RGB32);
    const QRect all = primary->virtualGeometry();
    return primary->grabWindow(0, all.x(), all.y(), all.width(), all.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// (No --sync: xdotool then waits for ever when the pointer is already there.)
void click(QPoint where, int button, int repeat)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(where.x()), QString::number(where.y()), QStringLiteral("click"),
         QStringLiteral("--repeat"), QString::number(repeat), QString::number(button)});
}

QString name_of(WId id)
{
    return QString::fromUtf8(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), QString::number(id)}))
        .trimmed();
}

// The visible windows of a process, tray icon and popups included.
QList<WId> visible_windows(qint64 pid)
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
QList<WId> windows_of(qint64 pid, const QString &title)
{
    QList<WId> ids;
    for (WId id : visible_windows(pid))
        if (name_of(id) == title)
            ids << id;
    return ids;
}

// The right-most glyph drawn on a window's title bar, in a screenshot: its
// centre, or a null point when the bar shows none.
QPoint rightmost_glyph(const QImage &shot, const QRect &bar)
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
QPoint close_button(WId id)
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

void key(const QString &keys)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

// The client window that has the keyboard focus: the X server sends it what
// xdotool types.
WId input_focus()
{
    return QString::fromUtf8(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}))
        .trimmed()
        .toULongLong();
}

// A click sent to the window itself, past the window manager and whatever
// covers the window. It reaches the program before anything that is typed after
// it: getmouselocation waits until the X server has taken the click.
void click_in_window(WId id, QPoint where, int repeat, int button)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(where.x()), QString::number(where.y()), QStringLiteral("click"),
         QStringLiteral("--window"), QString::number(id), QStringLiteral("--repeat"), QString::number(repeat),
         QString::number(button), QStringLiteral("getmouselocation")});
}

// The icons the tray host holds: the windows embedded in trayer's panel.
QList<WId> tray_icons()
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
// The window's top-level ancestor: the window manager's frame, or the window itself.
WId frame_of(WId id)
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
bool undecorated(WId id)
{
    const QList<int> extents = frame_extents(id);
    if (extents.size() == 4 && extents != QList<int>{0, 0, 0, 0})
        return false;
    return geometry(frame_of(id)) == geometry(id);
}

WId id_of(const desktop::Window &window)
{
    return window.id.toULongLong(nullptr, 16);
}

desktop::Window describe(WId id, WId focus)
{
    const QString info = QString::fromUtf8(run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hex(id)}));
    auto field = [&info](const char *label) {
        return QRegularExpression(QLatin1String(label) + QStringLiteral(":\\s*(-?\\d+)"))
            .match(info)
            .captured(1)
            .toInt();
    };
    const QString props = QString::fromUtf8(
        run(QStringLiteral("xprop"),
            {QStringLiteral("-id"), hex(id), QStringLiteral("WM_STATE"), QStringLiteral("_NET_WM_STATE"),
             QStringLiteral("_NET_WM_DESKTOP"), QStringLiteral("_NET_FRAME_EXTENTS"), QStringLiteral("WM_CLASS"),
             QStringLiteral("_NET_WM_NAME"), QStringLiteral("_KDE_NET_WM_DESKTOP_FILE")}));
    auto value = [&props](const char *name) {
        const QRegularExpression line(QStringLiteral("^%1(?:\\([^)]*\\))?\\s*[=:]\\s*(.*)$").arg(QLatin1String(name)),
                                      QRegularExpression::MultilineOption);
        return line.match(props).captured(1).trimmed();
    };
    desktop::Window w;
    w.id = hex(id);
    w.title = value("_NET_WM_NAME").remove(QLatin1Char('"'));
    w.content = QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
    QList<int> extents;
    for (const QString &word : value("_NET_FRAME_EXTENTS").split(QLatin1Char(','), Qt::SkipEmptyParts))
        extents << word.trimmed().toInt();
    w.frame = extents.size() == 4 ? w.content.adjusted(-extents.at(0), -extents.at(2), extents.at(1), extents.at(3))
                                  : w.content;
    const QString state = value("_NET_WM_STATE");
    w.minimised
        = value("WM_STATE").contains(QLatin1String("Iconic")) || state.contains(QLatin1String("_NET_WM_STATE_HIDDEN"));
    w.shown = info.contains(QLatin1String("IsViewable")) && !w.minimised;
    w.fullscreen = state.contains(QLatin1String("_NET_WM_STATE_FULLSCREEN"));
    w.above = state.contains(QLatin1String("_NET_WM_STATE_ABOVE"));
    // Out of every list a desktop shows windows in. kwin's switcher heeds only
    // its own state, which other window managers drop from the list as unknown.
    static const bool own_switcher_state
        = root_property("_NET_SUPPORTED").contains(QLatin1String("_KDE_NET_WM_STATE_SKIP_SWITCHER"));
    w.skip_taskbar = state.contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR"))
        && state.contains(QLatin1String("_NET_WM_STATE_SKIP_PAGER"))
        && (!own_switcher_state || state.contains(QLatin1String("_KDE_NET_WM_STATE_SKIP_SWITCHER")));
    w.on_all_workspaces = value("_NET_WM_DESKTOP") == QLatin1String("4294967295");
    w.focused = id == focus;
    // The entry it names itself, as kwin reads it; else its class, which X11
    // shells match to the entry's StartupWMClass (WM_CLASS = "instance", "class").
    w.app_id = value("_KDE_NET_WM_DESKTOP_FILE").remove(QLatin1Char('"'));
    if (w.app_id.isEmpty() || w.app_id.contains(QLatin1String("not found")))
        w.app_id = value("WM_CLASS").section(QLatin1Char('"'), 3, 3);
    return w;
}

QList<WId> windows_of_pid(qint64 pid)
{
    QList<WId> ids;
    const QString out = QString::fromUtf8(run(
        QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--pid"), QString::number(pid), QString()}));
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        ids << line.toULongLong();
    return ids;
}

void type(const QString &text, int delay_ms)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delay_ms), text});
}

int workspace_count()
{
    return int(QString::fromUtf8(run(QStringLiteral("wmctrl"), {QStringLiteral("-d")}))
                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   .size());
}

WId tray_icon(qint64 pid, int timeout_ms)
{
    WId icon = 0;
    const bool found = QTest::qWaitFor(
        [&] {
            const QList<WId> embedded = tray_icons();
            for (WId id : visible_windows(pid))
                if (embedded.contains(id))
                    icon = id;
            return icon != 0;
        },
        timeout_ms);
    return found ? icon : 0;
}

WId open_tray_menu(qint64 pid)
{
    // A click that comes while the tray host is still laying out its icons may
    // go astray: try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const WId icon = tray_icon(pid, 10000);
        if (!icon)
            return 0;
        const QList<WId> before = visible_windows(pid);
        const QPoint at = geometry(icon).center();
        // A full-screen window above the tray takes the pointer's clicks: then
        // the click is sent to the icon's window itself.
        bool covered = false;
        for (WId id : stacking())
            covered = covered
                || (property(id, "_NET_WM_STATE").contains(QLatin1String("_NET_WM_STATE_FULLSCREEN")) && is_viewable(id)
                    && geometry(id).contains(at));
        if (covered || attempt == 2)
            click_in_window(icon, at, 1, 3);
        else
            click(at, 3);
        WId menu = 0;
        const bool opened = QTest::qWaitFor(
            [&] {
                for (WId id : visible_windows(pid))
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

QString menu_differs_from(WId menu, const QStringList &items)
{
    QMenu twin;
    for (const QString &item : items)
        twin.addAction(item);
    const QRect on_screen = geometry(menu);
    if (on_screen.size() != twin.sizeHint())
        return QStringLiteral("a menu of %1x%2, not %3x%4")
            .arg(on_screen.width())
            .arg(on_screen.height())
            .arg(twin.sizeHint().width())
            .arg(twin.sizeHint().height());
    twin.resize(twin.sizeHint());
    const QImage drawn = twin.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    // Once drawn: compositing window managers (mutter) fade menus in.
    const bool same = QTest::qWaitFor(
        [&] {
            const QImage shown = screenshot().copy(on_screen);
            differing = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    differing += !near(drawn.pixelColor(x, y), shown.pixelColor(x, y), 16);
            return differing < drawn.width() * drawn.height() / 50;
        },
        5000);
    return same ? QString() : QStringLiteral("a menu %1 pixels off").arg(differing);
}

bool plug(int index, bool in)
{
    // Two monitors at most, as the X servers here are set up.
    if (index > 1)
        return false;
    const bool xorg = qEnvironmentVariable("TOLUMAR_X_SERVER") == QLatin1String("xorg");
    QStringList args;
    // Plugged in, Xorg's outputs are laid out side by side anew, as a desktop's
    // display settings would: kwin moves the one left to 0,0 when the first goes.
    if (xorg && in)
        args = {QStringLiteral("--output"),  QStringLiteral("DUMMY0"),    QStringLiteral("--mode"),
                QStringLiteral("1920x1080"), QStringLiteral("--pos"),     QStringLiteral("0x0"),
                QStringLiteral("--primary"), QStringLiteral("--output"),  QStringLiteral("DUMMY1"),
                QStringLiteral("--mode"),    QStringLiteral("1920x1080"), QStringLiteral("--pos"),
                QStringLiteral("1920x0")};
    else if (xorg)
        args = {QStringLiteral("--output"), QStringLiteral("DUMMY%1").arg(index), QStringLiteral("--off")};
    // Xvfb's first monitor holds its one output: it cannot go.
    else if (index != 1)
        return false;
    else if (in)
        args = {QStringLiteral("--setmonitor"), QStringLiteral("M2"), QStringLiteral("1920/508x1080/286+1920+0"),
                QStringLiteral("none")};
    else
        args = {QStringLiteral("--delmonitor"), QStringLiteral("M2")};
    run(QStringLiteral("xrandr"), args);
    return true;
}

} // namespace x11
