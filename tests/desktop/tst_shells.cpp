// The real executable in whole desktop shells (scripts/session.sh): GNOME
// Shell on Wayland with and without its AppIndicator tray, GNOME Shell on X11,
// and KDE Plasma on Wayland. Each test runs with the program on its default
// platform and, in a Wayland shell, forced onto Wayland. What the shell shows
// is asked of the shell; the test's own windows (the one the user works in)
// are X clients of the session.

#include <QLineEdit>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QVBoxLayout>

#include "settings_window.h"
#include "shell_support.h"
#include "sni.h"
#include "test_support.h"

using shell::Program;
using test_support::count_near;
using test_support::near;

namespace {

const QString title = QStringLiteral("Tolumar");

// Whether the screen shows, at `where`, the settings window as a twin drawn here
// with the same code, style and fonts looks.
bool shows_the_form(const std::function<QRect()> &where)
{
    MainSettingWindow twin;
    twin.findChild<QSystemTrayIcon *>()->hide();
    twin.setAttribute(Qt::WA_DontShowOnScreen);
    twin.show();
    return test_support::screen_shows(twin.grab().toImage().convertToFormat(QImage::Format_RGB32), shell::screenshot,
                                      where, 10000);
}

// The window the user works in: another process's, as far as the program is
// concerned; it keeps what is typed into it.
class WorkWindow : public QWidget
{
public:
    WorkWindow()
    {
        setWindowTitle(QStringLiteral("work"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(&field);
        resize(900, 700);
    }

    QLineEdit field;
};

QString describe(qint64 pid)
{
    QStringList found;
    for (const shell::Window &w : shell::windows_of(pid))
        found << QStringLiteral("\"%1\" %2x%3+%4+%5%6%7")
                     .arg(w.title)
                     .arg(w.frame.width())
                     .arg(w.frame.height())
                     .arg(w.frame.x())
                     .arg(w.frame.y())
                     .arg(w.fullscreen ? QStringLiteral(" full-screen") : QString())
                     .arg(w.focused ? QStringLiteral(" focused") : QString());
    return found.join(QStringLiteral(", "));
}

// The user clicks the window of that title: it comes to the front with the
// focus. Asked again until the shell says so, as a loaded shell may drop a request.
bool bring_up(qint64 pid, const QString &title)
{
    auto focused = [&] {
        for (const shell::Window &w : shell::windows_of(pid))
            if (w.title == title && w.focused)
                return true;
        return false;
    };
    return QTest::qWaitFor(
        [&] {
            if (shell::windows_of(pid).isEmpty())
                return false;
            shell::activate(pid, title);
            return QTest::qWaitFor(focused, 1000);
        },
        15000);
}

bool bring_up(const QWidget &window)
{
    return bring_up(QCoreApplication::applicationPid(), window.windowTitle());
}

} // namespace

class TestShells : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void initTestCase();
    void settings_window_starts_at_its_size_with_its_form();
    void tray_item_shows_its_two_items_in_the_shells_tray();
    void closed_window_comes_back();
    void open_settings_raises_a_buried_window();
    void rest_covers_the_output_above_another_window_and_closes();
    void rest_takes_the_keyboard_from_a_full_screen_window();
    void windows_belong_to_the_installed_entry();
    void exit_ends_with_zero_data();
    void exit_ends_with_zero();

private:
    QStringList platform_env() const;
    bool tray = false;
};

void TestShells::initTestCase_data()
{
    QTest::addColumn<QString>("platform");
    QTest::newRow("default platform") << QString();
    if (shell::on_wayland())
        QTest::newRow("wayland") << QStringLiteral("wayland");
}

void TestShells::initTestCase()
{
    QVERIFY2(!shell::name().isEmpty(), "not in a shell session (scripts/session.sh)");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "the session has no X display");
    tray = sni::watcher_running();
    if (!shell::can_type())
        return;
    // The first keys of a new virtual keyboard may be lost while XWayland learns
    // its keymap: typed into a window of the test's until they arrive.
    WorkWindow work;
    work.show();
    QVERIFY(bring_up(work));
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     shell::type_keys({QStringLiteral("a")});
                     return QTest::qWaitFor([&] { return !work.field.text().isEmpty(); }, 200);
                 },
                 20000),
             "the shell's keyboard does not type");
}

QStringList TestShells::platform_env() const
{
    QFETCH_GLOBAL(QString, platform);
    return platform.isEmpty() ? QStringList() : QStringList{QStringLiteral("QT_QPA_PLATFORM=") + platform};
}

void TestShells::settings_window_starts_at_its_size_with_its_form()
{
    QFETCH_GLOBAL(QString, platform);
    Program program(platform_env());
    const shell::Window window = program.settings_window();
    QVERIFY2(window.pid, "the settings window did not appear");
    // By default an X client, XWayland's under a Wayland shell.
    QCOMPARE(window.x11, platform.isEmpty());
    QCOMPARE(Program::form_area(window).size(), QSize(420, 260));
    // Tied to the installed desktop entry, whose icon the shell shows for it: by
    // its X class (StartupWMClass) or its Wayland app id (the entry's name).
    // (KWin reports the X class in lower case.)
    QCOMPARE(window.wm_class.toLower(),
             platform.isEmpty() ? QStringLiteral("tolumar") : QStringLiteral("org.tolumar.tolumar"));
    QVERIFY(shows_the_form([&program] { return Program::form_area(program.settings_window()); }));
}

void TestShells::tray_item_shows_its_two_items_in_the_shells_tray()
{
    if (!tray)
        QSKIP("no tray in this shell");
    Program program(platform_env());
    QVERIFY(program.settings_window().pid);
    const sni::Item item = sni::find_item(program.pid());
    QVERIFY2(item.valid(), "no item registered with the shell's tray");
    QStringList labels;
    for (const sni::MenuEntry &entry : sni::menu(item))
        labels << entry.label;
    QCOMPARE(labels, (QStringList{QStringLiteral("打开设置"), QStringLiteral("退出程序")}));
    QCOMPARE(sni::tooltip(item).value(0), title);
    if (shell::on_gnome()) {
        // In the top bar, as one of the extension's indicators.
        const QString key = QStringLiteral("appindicator-%1@%2").arg(item.service, item.path);
        QTRY_VERIFY_WITH_TIMEOUT(shell::gnome_eval(QStringLiteral("Object.keys(Main.panel.statusArea)"))
                                     .array()
                                     .at(0)
                                     .toArray()
                                     .contains(key),
                                 10000);
    } else {
        QVERIFY(sni::get_property(sni::watcher_service, QStringLiteral("/StatusNotifierWatcher"), sni::watcher_service,
                                  QStringLiteral("IsStatusNotifierHostRegistered"))
                    .toBool());
    }
}

// Closed, the window goes out of the way; it comes back through the tray's
// 打开设置, or, in a shell without a tray, through the shell's own activation
// (its window switcher, its dash).
void TestShells::closed_window_comes_back()
{
    Program program(platform_env());
    const shell::Window before = program.settings_window();
    QVERIFY(before.pid);
    shell::request_close(program.pid(), title);
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const shell::Window w = program.settings_window_now();
                     return !w.pid || w.minimized;
                 },
                 10000),
             "the settings window is still shown");
    // Watched for half a second: a program that ends on close ends at once.
    QVERIFY(!QTest::qWaitFor([&program] { return !program.running(); }, 500));

    if (tray) {
        const sni::Item item = sni::find_item(program.pid());
        QVERIFY(item.valid());
        QVERIFY(sni::choose(item, QStringLiteral("打开设置")));
    } else {
        shell::activate(program.pid(), title);
    }
    const shell::Window after = program.settings_window();
    QVERIFY2(after.pid, "the settings window did not come back");
    QCOMPARE(Program::form_area(after).size(), QSize(420, 260));
    QVERIFY(shows_the_form([&program] { return Program::form_area(program.settings_window()); }));
    QVERIFY(program.running());
}

// The user works in another window that covers the settings window, and picks
// 打开设置 in the tray's menu: the settings window comes to the front, with the
// keyboard.
void TestShells::open_settings_raises_a_buried_window()
{
    if (!tray)
        QSKIP("no tray in this shell");
    Program program(platform_env());
    const shell::Window settings = program.settings_window();
    QVERIFY(settings.pid);
    const sni::Item item = sni::find_item(program.pid());
    QVERIFY(item.valid());
    // The shell lists a new window before it shows it and gives it the focus
    // (mutter, loaded: after the other window had been activated, which then
    // lost the focus to it). The user opens the other window once it is there.
    QVERIFY(bring_up(program.pid(), title));

    WorkWindow work;
    work.move(settings.frame.topLeft());
    work.show();
    QVERIFY(bring_up(work));
    const qint64 own = QCoreApplication::applicationPid();
    struct Order
    {
        int tolumar = -1, other = -1;
        bool focused = false, demands_attention = false;
    };
    auto order = [&] {
        Order now;
        for (const shell::Window &w : shell::windows()) {
            if (w.pid == program.pid() && w.title == title) {
                now.tolumar = w.stacking;
                now.focused = w.focused;
                now.demands_attention = w.demands_attention;
            } else if (w.pid == own && w.title == QLatin1String("work")) {
                now.other = w.stacking;
            }
        }
        return now;
    };
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const Order now = order();
                     return now.other > now.tolumar && now.tolumar >= 0 && !now.focused;
                 },
                 10000),
             qPrintable(QStringLiteral("the other window did not come above the settings window: %1 and %2")
                            .arg(describe(program.pid()), describe(own))));

    QVERIFY(sni::choose(item, QStringLiteral("打开设置")));
    const bool front = QTest::qWaitFor(
        [&] {
            const Order now = order();
            return now.tolumar > now.other && now.focused;
        },
        5000);
    const Order now = order();
    const QString where = QStringLiteral("the settings window is %1 the other window, %2%3")
                              .arg(now.tolumar > now.other ? QStringLiteral("above") : QStringLiteral("below"),
                                   now.focused ? QStringLiteral("focused") : QStringLiteral("without the focus"),
                                   now.demands_attention ? QStringLiteral(", asking for attention") : QString());
    QFETCH_GLOBAL(QString, platform);
    if (!platform.isEmpty())
        QEXPECT_FAIL(
            "", "a Wayland client that is not clicked may not take the focus, and Qt 6.4 asks for no attention there",
            Abort);
    QVERIFY2(front || now.demands_attention, qPrintable(where));
    QVERIFY2(front, qPrintable(where));
    QCOMPARE(Program::form_area(program.settings_window()).size(), QSize(420, 260));
}

namespace {

// Whether the settings window shows this value in the field.
bool field_shows(const Program &program, const char *name, int value)
{
    const QPoint origin = Program::form_area(program.settings_window_now()).topLeft();
    const auto [at, look] = x11::spin_text(name, value);
    return x11::shows(shell::screenshot(), at.translated(origin), look);
}

// The settings window focused, and the keyboard reaching it: the first keys
// into a newly focused window may be lost on a loaded session, so 1 minute is
// typed into the first field until it shows. The focus stays there.
bool type_into_first_field(Program &program)
{
    if (!bring_up(program.pid(), title))
        return false;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        shell::type_keys({QStringLiteral("ctrl+a"), QStringLiteral("text:1")});
        if (QTest::qWaitFor([&] { return field_shows(program, "spin_interval", 1); }, 3000))
            return true;
        qInfo("the first field does not show what was typed (attempt %d)", attempt);
    }
    return false;
}

// The user's keys into the settings window: 1 minute of work, `rest_sec`
// seconds of rest, start.
void start_cycle(Program &program, int rest_sec)
{
    QVERIFY2(type_into_first_field(program), "the settings window takes no keys");
    shell::type_keys({QStringLiteral("Tab"), QStringLiteral("ctrl+a"), QStringLiteral("text:%1").arg(rest_sec)});
    QVERIFY2(QTest::qWaitFor([&] { return field_shows(program, "spin_rest", rest_sec); }, 5000),
             "the second field does not show what was typed");
    shell::type_keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
}

// The rest screen is the shell's topmost window, full-screen over the output.
bool rest_on_top(const Program &program, QString *why)
{
    const QList<shell::Window> all = shell::windows();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (it->minimized || it->title == QLatin1String("gnome-shell"))
            continue;
        if (it->pid == program.pid() && it->fullscreen && it->frame == shell::output())
            return true;
        *why = QStringLiteral("on top: \"%1\" of pid %2 at %3,%4 %5x%6%7")
                   .arg(it->title)
                   .arg(it->pid)
                   .arg(it->frame.x())
                   .arg(it->frame.y())
                   .arg(it->frame.width())
                   .arg(it->frame.height())
                   .arg(it->fullscreen ? QStringLiteral(", full-screen") : QString());
        return false;
    }
    *why = QStringLiteral("no window");
    return false;
}

// Black from edge to edge above the countdown, the top bar's or panel's strip
// included, as the shell's screenshot shows it; else `why` says where it is not.
bool shows_black_rest(QImage *shot, QString *why = nullptr)
{
    const QRect output = shell::output();
    const QRect upper(0, 0, output.width(), output.height() * 3 / 4);
    const bool black = QTest::qWaitFor(
        [&] {
            *shot = shell::screenshot();
            return !shot->isNull()
                && count_near(*shot, upper, Qt::black, 8) == (upper.width() + 1) / 2 * ((upper.height() + 1) / 2);
        },
        5000);
    if (!black && why && !shot->isNull()) {
        QRect other;
        for (int y = upper.top(); y <= upper.bottom(); y += 2)
            for (int x = upper.left(); x <= upper.right(); x += 2)
                if (!near(shot->pixelColor(x, y), Qt::black, 8))
                    other |= QRect(x, y, 1, 1);
        *why = QStringLiteral("not black within %1x%2+%3+%4")
                   .arg(other.width())
                   .arg(other.height())
                   .arg(other.x())
                   .arg(other.y());
    }
    return black;
}

// Under Plasma on Qt's Wayland platform the rest is an overlay of the layer
// shell, which KWin's scripts see, if at all, as no full-screen window: the
// screen shows it.
bool rest_is_overlay(const QString &platform)
{
    return shell::on_plasma() && !platform.isEmpty();
}

// Black above and the countdown below, in one screenshot; the countdown's
// strip black left of the text, where Plasma's panel has its launcher.
bool screen_shows_rest()
{
    const QRect output = shell::output();
    const QRect upper(0, 0, output.width(), output.height() * 3 / 4);
    const QRect lower(0, output.height() - output.height() / 14, output.width(), output.height() / 14);
    const QRect lower_left(0, lower.y(), output.width() / 10, lower.height());
    const QImage shot = shell::screenshot();
    const auto all_black = [&](const QRect &r) {
        return count_near(shot, r, Qt::black, 8) == (r.width() + 1) / 2 * ((r.height() + 1) / 2);
    };
    return !shot.isNull() && all_black(upper) && all_black(lower_left) && count_near(shot, lower, Qt::white, 0) > 50;
}

// The rest is up: its window full-screen, or the overlay on the screen.
bool rest_came(const Program &program, bool overlay)
{
    if (overlay)
        return screen_shows_rest();
    for (const shell::Window &w : shell::windows_of(program.pid()))
        if (w.fullscreen)
            return true;
    return false;
}

// Whether a key typed now reaches the window's field.
bool keys_reach(WorkWindow &window)
{
    QCoreApplication::processEvents();
    const QString before = window.field.text();
    shell::type_keys({QStringLiteral("b")});
    return QTest::qWaitFor([&] { return window.field.text() != before; }, 300);
}

bool rest_gone(const Program &program, bool overlay)
{
    if (!overlay)
        return program.rest_screen_gone();
    return QTest::qWaitFor([] { return !screen_shows_rest(); }, 30000);
}

} // namespace

// A whole cycle at twenty times the clock: a minute of work, a rest over the
// whole output, the top bar or panel included, that stays above a window the
// user activates, counts down and closes.
void TestShells::rest_covers_the_output_above_another_window_and_closes()
{
    if (!shell::can_type())
        QSKIP("nothing can be typed into the settings window here");
    Program program(platform_env(), 20);
    QVERIFY(program.settings_window().pid);
    // The user's other window is open, and has been used, before the rest: one
    // denied the focus as it is shown has GNOME Shell put its "is ready" banner
    // above every window, full-screen ones too.
    WorkWindow work;
    work.show();
    QVERIFY(bring_up(work));
    // 300 seconds of rest: fifteen at this clock, time enough to judge it on a
    // loaded machine before it ends.
    start_cycle(program, 300);
    QFETCH_GLOBAL(QString, platform);
    const bool overlay = rest_is_overlay(platform);
    QString why;
    if (overlay) {
        QVERIFY2(QTest::qWaitFor([&] { return rest_came(program, overlay); }, 20000),
                 qPrintable(QStringLiteral("no rest came; the program's windows: %1").arg(describe(program.pid()))));
        QVERIFY2(!program.rest_screen(0).fullscreen, "the rest is a window, not an overlay");
    } else {
        QVERIFY2(
            program.rest_screen().fullscreen,
            qPrintable(QStringLiteral("no rest screen came; the program's windows: %1").arg(describe(program.pid()))));
        QVERIFY2(QTest::qWaitFor([&] { return rest_on_top(program, &why); }, 5000), qPrintable(why));
    }
    QImage shot;
    QVERIFY2(shows_black_rest(&shot), "the rest screen is not black from edge to edge");
    // Not a task to switch to, where the platform lets a window say so.
    if (platform.isEmpty())
        QVERIFY(program.rest_screen().skip_taskbar);

    // A countdown at the bottom, that counts.
    const QRect output = shell::output();
    const QRect lower(0, output.height() - output.height() / 14, output.width(), output.height() / 14);
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     shot = shell::screenshot();
                     return count_near(shot, lower, Qt::white, 0) > 50;
                 },
                 5000),
             "no countdown on screen");
    const QImage first_count = shot.copy(lower);
    QVERIFY2(QTest::qWaitFor([&] { return shell::screenshot().copy(lower) != first_count; }, 5000),
             "the countdown does not count");

    // The user activates the other window, as from the dash or the task bar.
    shell::activate(QCoreApplication::applicationPid(), QStringLiteral("work"));
    if (overlay) {
        // Given a moment to activate it; the overlay stays above it all the same.
        (void)QTest::qWaitFor(
            [] {
                for (const shell::Window &w : shell::windows_of(QCoreApplication::applicationPid()))
                    if (w.title == QLatin1String("work"))
                        return w.focused;
                return false;
            },
            2000);
        QVERIFY2(QTest::qWaitFor(screen_shows_rest, 2000), "the other window shows through the overlay");
        // kwin hands the keyboard to a window it activates or newly maps, over
        // the overlay's exclusive hold; the rest takes it back.
        QVERIFY2(QTest::qWaitFor([&] { return !keys_reach(work); }, 5000), "the keys go to the window activated");
        WorkWindow late;
        late.show();
        QVERIFY(QTest::qWaitForWindowExposed(&late));
        QVERIFY2(QTest::qWaitFor([&] { return !keys_reach(late); }, 5000),
                 "the keys go to a window mapped during the rest");
        QVERIFY2(screen_shows_rest(), "a window mapped during the rest shows through the overlay");
    } else if (!platform.isEmpty()) {
        // A Wayland client has no way to hold itself above a window the shell
        // activates: told, not judged.
        qInfo("the other window activated: %s", rest_on_top(program, &why) ? "the rest stays on top" : qPrintable(why));
    } else {
        // Given a moment to restack; then on top, and the screen shows the rest.
        QVERIFY2(QTest::qWaitFor([&] { return rest_on_top(program, &why); }, 2000), qPrintable(why));
        QString where;
        QVERIFY2(
            shows_black_rest(&shot, &where),
            qPrintable(QStringLiteral(
                           "the other window shows through the rest (%1); the program's windows: %2; notifications: %3")
                           .arg(where, describe(program.pid()), shell::notifications().join(QStringLiteral("; ")))));
    }

    QVERIFY2(rest_gone(program, overlay), "the rest screen did not close");
    QVERIFY(program.running());
}

// The user types in a full-screen window when the rest comes: the rest comes
// full-screen above it and takes the keyboard, so that the keys typed on go to
// the rest screen and none to the hidden window, and GNOME Shell posts no
// notification that the program "is ready" instead. Three rests in a row, each
// long enough to outlast a shell that a loaded machine stalls for seconds.
void TestShells::rest_takes_the_keyboard_from_a_full_screen_window()
{
    QFETCH_GLOBAL(QString, platform);
    const bool overlay = rest_is_overlay(platform);
    if (!platform.isEmpty() && !overlay)
        QSKIP("on X11 and XWayland, and as an overlay of the layer shell");
    if (!shell::can_type())
        QSKIP("nothing can be typed here");
    // At twenty times the clock: three seconds of work, fifteen of rest.
    Program program(platform_env(), 20);
    QVERIFY(program.settings_window().pid);
    start_cycle(program, 300);

    WorkWindow work;
    work.showFullScreen();
    for (int rest = 1; rest <= 3; ++rest) {
        // Back at work: the user's window has the keyboard again.
        QVERIFY2(rest_gone(program, overlay), qPrintable(QStringLiteral("rest %1 did not close").arg(rest - 1)));
        QVERIFY(bring_up(work));
        work.field.clear();
        // Typing on until the rest comes.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         shell::type_keys({QStringLiteral("a")});
                         return QTest::qWaitFor([&] { return rest_came(program, overlay); }, 100);
                     },
                     20000),
                 qPrintable(QStringLiteral("rest %1 did not come full-screen; the program's windows: %2")
                                .arg(rest)
                                .arg(describe(program.pid()))));
        QString why;
        QVERIFY2(overlay || QTest::qWaitFor([&] { return rest_on_top(program, &why); }, 2000),
                 qPrintable(QStringLiteral("rest %1: %2").arg(rest).arg(why)));
        // (An overlay's focus is not told as a window's: where the keys go tells.)
        QVERIFY2(
            overlay || QTest::qWaitFor([&] { return program.rest_screen(0).focused; }, 2000),
            qPrintable(QStringLiteral(
                           "rest %1 has not the keyboard; the program's windows: %2; the test's: %3; notifications: %4")
                           .arg(rest)
                           .arg(describe(program.pid()), describe(QCoreApplication::applicationPid()),
                                shell::notifications().join(QStringLiteral("; ")))));
        // The keys typed on reach the rest screen, not the hidden window.
        QCoreApplication::processEvents();
        const QString before = work.field.text();
        shell::type_keys({QStringLiteral("b"), QStringLiteral("b"), QStringLiteral("b")});
        QVERIFY2(!QTest::qWaitFor([&] { return work.field.text().contains(QLatin1Char('b')); }, 500),
                 qPrintable(QStringLiteral("rest %1: typed into the hidden window").arg(rest)));
        QVERIFY(work.field.text() == before);
        QVERIFY2(shell::notifications().filter(title).isEmpty(),
                 qPrintable(shell::notifications().join(QStringLiteral("; "))));
    }
    QVERIFY(program.running());
}

// Installed, the program's windows are the installed entry's to the shell,
// which shows its icon and name for them in the dash, the task bar and the
// switcher; the rest screen is no task to switch to.
void TestShells::windows_belong_to_the_installed_entry()
{
    const QString entry = QStringLiteral("org.tolumar.Tolumar");
    if (QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry + QStringLiteral(".desktop")).isEmpty())
        QSKIP("the package is not installed: the package_entry entries run this on it");
    if (!shell::can_type())
        QSKIP("nothing can be typed into the settings window here");
    Program program(platform_env(), 20);
    const shell::Window window = program.settings_window();
    QVERIFY2(window.pid, "the settings window did not appear");
    QCOMPARE(window.app, entry);
    QVERIFY(window.in_switcher);

    start_cycle(program, 300);
    QFETCH_GLOBAL(QString, platform);
    const bool overlay = rest_is_overlay(platform);
    // An overlay, which kwin may list among the windows, over the whole output.
    const auto is_rest
        = [&](const shell::Window &w) { return w.fullscreen || (overlay && w.frame == shell::output()); };
    if (overlay) {
        QVERIFY2(QTest::qWaitFor([&] { return rest_came(program, true); }, 20000), "no rest came");
        QVERIFY2(!program.rest_screen(0).fullscreen, "the rest is a window, not an overlay");
        for (const shell::Window &w : shell::windows_of(program.pid()))
            if (is_rest(w))
                QVERIFY2(w.skip_taskbar && !w.in_switcher,
                         qPrintable(QStringLiteral("the overlay is a task: %1").arg(describe(program.pid()))));
    } else {
        const shell::Window rest = program.rest_screen();
        QVERIFY2(
            rest.fullscreen,
            qPrintable(QStringLiteral("no rest screen came; the program's windows: %1").arg(describe(program.pid()))));
        // A Wayland client has no way to say so.
        if (platform.isEmpty()) {
            QVERIFY(rest.skip_taskbar);
            QVERIFY(!rest.in_switcher);
        }
    }
    // The settings window, still there behind it, is still the entry's.
    for (const shell::Window &w : shell::windows_of(program.pid()))
        if (!is_rest(w))
            QVERIFY2(w.app == entry,
                     qPrintable(QStringLiteral("\"%1\" of the program is the entry \"%2\"'s; its windows: %3")
                                    .arg(w.title, w.app, describe(program.pid()))));
}

void TestShells::exit_ends_with_zero_data()
{
    QTest::addColumn<bool>("from_tray");
    QTest::newRow("exit button") << false;
    QTest::newRow("tray item") << true;
}

void TestShells::exit_ends_with_zero()
{
    QFETCH(bool, from_tray);
    if (from_tray && !tray)
        QSKIP("no tray in this shell");
    if (!from_tray && !shell::can_type())
        QSKIP("nothing can be typed into the settings window here");
    Program program(platform_env());
    QVERIFY(program.settings_window().pid);
    const sni::Item item = tray ? sni::find_item(program.pid()) : sni::Item();
    QVERIFY(!tray || item.valid());
    if (from_tray) {
        QVERIFY(sni::choose(item, QStringLiteral("退出程序")));
    } else {
        QVERIFY2(type_into_first_field(program), "the settings window takes no keys");
        // From the first field on, the exit button is the fifth stop of the focus chain.
        shell::type_keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
                          QStringLiteral("Tab"), QStringLiteral("space")});
    }
    QCOMPARE(program.wait_for_exit(), 0);
    if (tray)
        QTRY_VERIFY(!sni::is_registered(item));
}

QTEST_MAIN(TestShells)
#include "tst_shells.moc"
