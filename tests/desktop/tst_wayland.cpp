// The real executable in a Wayland session (scripts/wayland-session.sh): sway with
// Xwayland and waybar's tray, or weston, which has no tray host: there the test
// plays one over D-Bus (TOLUMAR_TEST_TRAY=none: not). What the compositor shows
// is asked of the compositor; the tests themselves run offscreen.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <functional>
#include <thread>

#include <sched.h>

#include "settings_window.h"
#include "sni.h"
#include "test_support.h"
#include "wayland_support.h"

using test_support::count_near;
using test_support::near;
using wayland::Program;

namespace {

// Whether the screen shows, at `where`, the settings window as a twin drawn here
// with the same code, style and fonts looks.
bool shows_the_form(const std::function<QRect()> &where)
{
    MainSettingWindow twin;
    twin.show();
    if (!QTest::qWaitForWindowExposed(&twin))
        return false;
    return test_support::screen_shows(twin.grab().toImage().convertToFormat(QImage::Format_RGB32), wayland::screenshot,
                                      where, 5000);
}

// Holds one processor busy and lets the program's Wayland event threads run
// there only when nothing else wants it: Qt's teardown then meets them in the
// order that a loaded machine now and then gives, the one that can deadlock.
class LateWaylandThreads
{
public:
    // As soon as the program has made both threads, before its window is up.
    explicit LateWaylandThreads(qint64 pid)
    {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        (void)QTest::qWaitFor([&] { return event_threads(tasks).size() == 2; }, 10000);
        cpu_set_t own;
        CPU_ZERO(&own);
        sched_getaffinity(0, sizeof own, &own);
        int cpu = CPU_SETSIZE - 1;
        while (cpu > 0 && !CPU_ISSET(cpu, &own))
            --cpu;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            sched_setaffinity(tid.toInt(), sizeof one, &one);
        const sched_param idle{};
        for (int tid : event_threads(tasks))
            if (sched_setscheduler(tid, SCHED_IDLE, &idle) == 0)
                ++late;
        hog = std::thread(&LateWaylandThreads::spin, this);
    }

    ~LateWaylandThreads()
    {
        done = true;
        hog.join();
    }

    int threads() const { return late; }

private:
    static QList<int> event_threads(const QDir &tasks)
    {
        QList<int> found;
        for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("WaylandEventThr"))
                found << tid.toInt();
        }
        return found;
    }

    void spin()
    {
        sched_setaffinity(0, sizeof one, &one);
        while (!done.load(std::memory_order_relaxed)) { }
    }

    cpu_set_t one;
    int late = 0;
    std::atomic<bool> done{false};
    std::thread hog;
};

// Starts the cycle from the settings window, whose first field has the focus:
// one minute of work, then rests of `rest_seconds`.
void start_rests(Program &program, int rest_seconds)
{
    program.type_into_settings_window({QStringLiteral("ctrl+a"), QStringLiteral("text:1"), QStringLiteral("Tab"),
                                       QStringLiteral("ctrl+a"), QStringLiteral("text:%1").arg(rest_seconds),
                                       QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
}

bool shows_rest_on(const QList<QRect> &outputs)
{
    const QImage shot = wayland::screenshot();
    for (const QRect &output : outputs)
        if (!wayland::shows_rest(shot, output))
            return false;
    return true;
}

// Another program's window on the Wayland platform (other_client.cpp), and the
// text typed into it so far.
class OtherClient
{
public:
    OtherClient()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.remove(QStringLiteral("DISPLAY"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(OTHER_CLIENT), {});
        process.waitForStarted();
    }

    ~OtherClient() { program_support::stop(process); }

    bool shown()
    {
        return QTest::qWaitFor(
            [this] {
                const QByteArray tree
                    = wayland::run(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
                return tree.contains("\"tolumar-test-other\"");
            },
            15000);
    }

    QString text()
    {
        lines += QString::fromUtf8(process.readAllStandardOutput());
        return lines.trimmed().section(QLatin1Char('\n'), -1);
    }

private:
    QProcess process;
    QString lines;
};

// sway's lock screen (swaylock), in a colour of its own, until it is ended.
class LockScreen
{
public:
    static inline const QColor colour{0x00, 0xff, 0x00};

    LockScreen()
    {
        process.start(QStringLiteral("swaylock"), {QStringLiteral("--color"), QStringLiteral("00ff00")});
        process.waitForStarted();
    }

    ~LockScreen() { program_support::stop(process); }

    static bool shown_on(const QList<QRect> &outputs)
    {
        const QImage shot = wayland::screenshot();
        for (const QRect &output : outputs)
            if (count_near(shot, output, colour, 8) != (output.width() + 1) / 2 * ((output.height() + 1) / 2))
                return false;
        return true;
    }

private:
    QProcess process;
};

} // namespace

class TestWayland : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void platform_choice_data();
    void platform_choice();
    void settings_window_starts_at_its_size_with_its_form();
    void close_request_gets_the_window_out_of_the_way();
    void tray_item_shows_the_title_the_icon_and_two_items();
    void activating_the_tray_item_runs_nothing();
    void rest_screen_covers_the_output_counts_down_closes_and_comes_again();
    void rest_covers_every_output_against_the_desktop();
    void exit_ends_with_zero_data();
    void exit_ends_with_zero();
    void exit_ends_while_the_wayland_threads_run_late();

private:
    sni::Watcher watcher;
    bool tray = false;
};

void TestWayland::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), "not in a Wayland session");
    if (!wayland::on_sway()) {
        // weston's input and pixels go through the X server it draws into; the
        // program itself must not see that server.
        QVERIFY(!wayland::session_x11_display().isEmpty());
        qputenv("DISPLAY", wayland::session_x11_display().toUtf8());
    }
    // Builds the test's own settings window first: Qt asks once per process
    // whether a tray host is there, and the tray icon of the test's own windows
    // must not call the test's watcher, which cannot answer while they wait.
    x11::offset_in_settings_window("spin_interval");
    // weston has no tray host: the test plays one, its watcher included, unless
    // the session is meant to have none.
    if (!wayland::on_sway() && !sni::watcher_running()
        && qEnvironmentVariable("TOLUMAR_TEST_TRAY") != QLatin1String("none"))
        QVERIFY2(watcher.start(), "could not take the StatusNotifierWatcher's name");
    tray = sni::watcher_running();
}

void TestWayland::platform_choice_data()
{
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("shell");
    // Without sway's socket in its environment the program stands for one started
    // under any other compositor with Xwayland.
    const QStringList not_sway{QStringLiteral("SWAYSOCK=")};
    QTest::newRow("no choice, under XWayland") << not_sway << QStringList() << "xwayland";
    QTest::newRow("no choice, under sway") << QStringList() << QStringList() << "xdg_shell";
    QTest::newRow("QT_QPA_PLATFORM=wayland")
        << (not_sway + QStringList{QStringLiteral("QT_QPA_PLATFORM=wayland")}) << QStringList() << "xdg_shell";
    QTest::newRow("-platform wayland") << not_sway
                                       << QStringList{QStringLiteral("-platform"), QStringLiteral("wayland")}
                                       << "xdg_shell";
    QTest::newRow("QT_QPA_PLATFORM=xcb under sway")
        << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb")} << QStringList() << "xwayland";
    QTest::newRow("-platform xcb under sway")
        << QStringList() << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb")} << "xwayland";
}

// Which platform the program took shows in how the compositor holds its window.
void TestWayland::platform_choice()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !wayland::on_sway())
        QSKIP("needs sway with Xwayland");
    QFETCH(QStringList, env);
    QFETCH(QStringList, arguments);
    QFETCH(QString, shell);
    Program program({1, env, arguments});
    const wayland::Window window = program.settings_window();
    QVERIFY2(!window.content.isEmpty(), "the settings window did not appear");
    QCOMPARE(window.shell, shell);
    QCOMPARE(window.content.size(), QSize(420, 260));
}

void TestWayland::settings_window_starts_at_its_size_with_its_form()
{
    Program program;
    const wayland::Window window = program.settings_window();
    QCOMPARE(window.content.size(), QSize(420, 260));
    QCOMPARE(window.shell, QStringLiteral("xdg_shell"));

    QVERIFY(shows_the_form([&program] { return program.settings_window().content; }));
}

void TestWayland::close_request_gets_the_window_out_of_the_way()
{
    Program program;
    const wayland::Window before = program.settings_window();
    QVERIFY(!before.content.isEmpty());

    program.request_close();
    QVERIFY2(program.settings_window_gone(), "the settings window is still shown");
    // Watched for half a second: a program that ends on close ends at once.
    QVERIFY(!QTest::qWaitFor([&program] { return !program.running(); }, 500));
    QVERIFY(program.windows_titled(QStringLiteral("Tolumar")).isEmpty());
    if (!tray)
        return; // a minimised window has no way back on Wayland but the tray

    const sni::Item item = sni::find_item(program.pid());
    QVERIFY(item.valid());
    QVERIFY(sni::choose(item, QStringLiteral("打开设置")));
    // Back at its size, with its form.
    if (wayland::on_sway()) {
        QTRY_COMPARE_WITH_TIMEOUT(program.settings_window(5000).content.size(), QSize(420, 260), 10000);
        QVERIFY(shows_the_form([&program] { return program.settings_window().content; }));
    } else {
        // weston reports no opaque part of a window shown again: the whole window,
        // Qt's title bar included, is as large as before, and the content is where
        // it sat in it.
        QTRY_COMPARE_WITH_TIMEOUT(program.settings_window(5000).frame.size(), before.frame.size(), 10000);
        QVERIFY(shows_the_form([&] {
            const wayland::Window now = program.settings_window();
            return QRect(now.frame.topLeft() + (before.content.topLeft() - before.frame.topLeft()),
                         before.content.size());
        }));
    }
    QVERIFY(program.running());
}

void TestWayland::tray_item_shows_the_title_the_icon_and_two_items()
{
    if (!tray)
        QSKIP("no tray host in this session");
    Program program;
    QVERIFY(!program.settings_window().content.isEmpty());
    const sni::Item item = sni::find_item(program.pid());
    QVERIFY2(item.valid(), "no item registered with the tray host");

    QCOMPARE(sni::item_property(item, "Title").toString(), QStringLiteral("Tolumar"));
    QCOMPARE(sni::tooltip(item).value(0), QStringLiteral("Tolumar"));
    const QImage icon = sni::icon_pixmap(item);
    QCOMPARE(icon.size(), QSize(64, 64));
    QVERIFY(near(icon.pixelColor(2, 2), QColor(QStringLiteral("#2277cc")), 0));
    QVERIFY(near(icon.pixelColor(32, 32), Qt::white, 0));

    QStringList labels;
    for (const sni::MenuEntry &entry : sni::menu(item))
        labels << entry.label;
    QCOMPARE(labels, (QStringList{QStringLiteral("打开设置"), QStringLiteral("退出程序")}));
}

// A click on the item, as waybar sends it, brings nothing back.
void TestWayland::activating_the_tray_item_runs_nothing()
{
    if (!tray)
        QSKIP("no tray host in this session");
    Program program;
    QVERIFY(!program.settings_window().content.isEmpty());
    const sni::Item item = sni::find_item(program.pid());
    QVERIFY(item.valid());
    program.request_close();
    QVERIFY(program.settings_window_gone());

    QVERIFY(sni::activate(item, QStringLiteral("Activate"), 10, 10));
    QVERIFY(sni::item_property(item, "Title").isValid());
    // Watched for half a second: what a click would show comes at once.
    QVERIFY(!QTest::qWaitFor([&program] { return !wayland::windows(program.pid()).isEmpty(); }, 500));
    QVERIFY(program.running());
}

void TestWayland::rest_screen_covers_the_output_counts_down_closes_and_comes_again()
{
    // Twenty times the clock: the one-minute work interval passes in three seconds.
    Program program({20, {}, {}});
    QVERIFY(!program.settings_window().content.isEmpty());
    // The first field has the focus: 1 minute of work, 100 seconds of rest (five
    // at this clock), start.
    program.type_into_settings_window({QStringLiteral("ctrl+a"), QStringLiteral("text:1"), QStringLiteral("Tab"),
                                       QStringLiteral("ctrl+a"), QStringLiteral("text:100"), QStringLiteral("Tab"),
                                       QStringLiteral("Tab"), QStringLiteral("space")});

    const QRect output = wayland::output_rect();
    if (wayland::on_sway()) {
        // An overlay of the layer shell, which sway's tree of windows does not hold.
        QVERIFY2(QTest::qWaitFor([&] { return wayland::shows_rest(wayland::screenshot(), output); }, 20000),
                 "no rest came");
        QVERIFY2(!program.rest_screen(0).fullscreen, "the rest is a window of the workspace, not an overlay");
    } else {
        QVERIFY2(program.rest_screen().fullscreen, "no rest screen came");
        // Full screen first, at the full size when the program has drawn it so.
        QTRY_COMPARE_WITH_TIMEOUT(program.rest_screen().content, output, 5000);
        QVERIFY2(program.rest_screen().above_panel, "the rest screen is below the panel");
    }

    // Black from edge to edge, the panel's strip included, and a countdown.
    QImage shot;
    const QRect upper(0, 0, output.width(), output.height() * 3 / 4);
    const QRect lower(0, output.height() - output.height() / 14, output.width(), output.height() / 14);
    const bool black = QTest::qWaitFor(
        [&] {
            shot = wayland::screenshot();
            return count_near(shot, upper, Qt::black, 0) == (upper.width() + 1) / 2 * ((upper.height() + 1) / 2);
        },
        5000);
    QVERIFY2(black, "the rest screen is not black from edge to edge");
    QVERIFY2(count_near(shot, lower, Qt::white, 0) > 50, "no countdown on screen");
    const QImage first_count = shot.copy(lower);
    QVERIFY2(QTest::qWaitFor([&] { return wayland::screenshot().copy(lower) != first_count; }, 5000),
             "the countdown does not count");

    // Then the screen is gone and the program waits for the next rest.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     for (const wayland::Window &w : wayland::windows(program.pid()))
                         if (w.fullscreen)
                             return false;
                     return !wayland::shows_rest(wayland::screenshot(), output);
                 },
                 20000),
             "the rest screen did not close");
    QVERIFY(program.running());

    // The cycle goes on: a work interval later the next rest comes.
    if (wayland::on_sway())
        QVERIFY2(QTest::qWaitFor([&] { return wayland::shows_rest(wayland::screenshot(), output); }, 20000),
                 "no next rest came");
    else
        QVERIFY2(program.rest_screen().fullscreen, "no next rest came");
}

// With two outputs (wayland-session.sh --outputs 2): one long rest over both,
// as overlays of the layer shell rather than windows of a workspace, and what a
// user or another program does to the desktop meanwhile; each output is judged
// by its pixels after each step, black above and counting below.
// Keys typed into another client during the rest, before and after a lock
// screen came and went, must not reach it: the same keys typed after the rest
// do, which shows they were sent. (wtype loses the
// first key of each call.) The new output stays: this comes last in its session.
void TestWayland::rest_covers_every_output_against_the_desktop()
{
    if (qEnvironmentVariable("TOLUMAR_OUTPUTS") != QLatin1String("2"))
        QSKIP("a session of one output");
    QList<QRect> outputs = wayland::output_rects();
    QCOMPARE(outputs.size(), 2);
    OtherClient other;
    QVERIFY2(other.shown(), "the other client did not appear");

    // Ten times the clock: one minute of work in six seconds, 200 seconds of rest in twenty.
    Program program({10, {}, {}});
    QVERIFY(!program.settings_window().content.isEmpty());
    start_rests(program, 200);
    QVERIFY2(QTest::qWaitFor([&] { return shows_rest_on(outputs); }, 30000), "no rest came over both outputs");
    QVERIFY2(!program.rest_screen(0).fullscreen, "the rest is a window of the workspace, not an overlay");

    const auto sway = [](const QString &command) { wayland::run(QStringLiteral("swaymsg"), {command}); };
    const auto holds = [&] { return QTest::qWaitFor([&] { return shows_rest_on(outputs); }, 3000); };
    sway(QStringLiteral("focus output HEADLESS-1, workspace 11"));
    QVERIFY2(holds(), "a workspace switch on the first output shows it");
    sway(QStringLiteral("focus output HEADLESS-2, workspace 12"));
    QVERIFY2(holds(), "a workspace switch on the second output shows it");
    sway(QStringLiteral("[app_id=\"^tolumar-test-other$\"] fullscreen enable, focus"));
    QVERIFY2(holds(), "another client full-screen and focused shows");
    wayland::type_keys({QStringLiteral("text:abc")});
    sway(QStringLiteral("[app_id=\"^tolumar-test-other$\"] fullscreen enable global, focus"));
    QVERIFY2(holds(), "another client full-screen over every output shows");
    wayland::type_keys({QStringLiteral("text:def")});
    QVERIFY(program.running());
    {
        const LockScreen lock;
        QVERIFY2(QTest::qWaitFor([&] { return LockScreen::shown_on(outputs); }, 10000),
                 "the lock screen, locked during the rest, is not above it");
    }
    QVERIFY2(QTest::qWaitFor([&] { return shows_rest_on(outputs); }, 5000), "the rest is not back after the lock");
    wayland::type_keys({QStringLiteral("text:ghi")});

    sway(QStringLiteral("create_output"));
    QVERIFY(QTest::qWaitFor([&] { return wayland::output_rects().size() == 3; }, 10000));
    outputs = wayland::output_rects();
    QVERIFY2(QTest::qWaitFor([&] { return shows_rest_on(outputs); }, 10000),
             "the output created during the rest is not covered");

    QVERIFY2(QTest::qWaitFor([&] { return !shows_rest_on(outputs); }, 40000), "the rest did not end");
    QVERIFY(program.running());
    sway(QStringLiteral("[app_id=\"^tolumar-test-other$\"] focus"));
    wayland::type_keys({QStringLiteral("text:xyz")});
    QVERIFY2(QTest::qWaitFor([&] { return other.text().endsWith(QLatin1Char('z')); }, 10000),
             qPrintable(QStringLiteral("the other client got \"%1\" after the rest").arg(other.text())));
    QVERIFY2(
        !other.text().contains(QRegularExpression(QStringLiteral("[a-i]"))),
        qPrintable(QStringLiteral("keys typed during the rest reached the other client: \"%1\"").arg(other.text())));

    // The next rest comes while the screen is locked, a work interval of six
    // seconds later: watched for ten, the lock screen stays above it. Once
    // unlocked the rest covers the three outputs over the other client,
    // full-screen over all of them: the cycle goes on.
    {
        const LockScreen lock;
        QVERIFY2(QTest::qWaitFor([&] { return LockScreen::shown_on(outputs); }, 10000), "the lock screen did not come");
        const QDeadlineTimer watched(10000);
        while (!watched.hasExpired())
            QVERIFY2(LockScreen::shown_on(outputs), "the next rest came above the lock screen");
    }
    QVERIFY2(QTest::qWaitFor([&] { return shows_rest_on(outputs); }, 30000),
             "the next rest did not cover every output");
}

void TestWayland::exit_ends_with_zero_data()
{
    QTest::addColumn<bool>("from_tray");
    QTest::newRow("exit button") << false;
    QTest::newRow("tray item") << true;
}

void TestWayland::exit_ends_with_zero()
{
    QFETCH(bool, from_tray);
    if (from_tray && !tray)
        QSKIP("no tray host in this session");
    Program program;
    QVERIFY(!program.settings_window().content.isEmpty());
    const sni::Item item = tray ? sni::find_item(program.pid()) : sni::Item();
    QVERIFY(!tray || item.valid());
    if (from_tray) {
        QVERIFY(sni::choose(item, QStringLiteral("退出程序")));
    } else {
        // From the first field on, the exit button is the fifth stop of the focus chain.
        program.type_into_settings_window({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
                                           QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    }
    QCOMPARE(program.wait_for_exit(), 0);
    if (tray)
        QTRY_VERIFY(!sni::is_registered(item));
}

// Were the program to go through Qt's Wayland teardown, about half of these
// exits would deadlock; a few in a row leave that almost no chance to pass.
void TestWayland::exit_ends_while_the_wayland_threads_run_late()
{
    if (!tray)
        QSKIP("no tray host in this session");
    for (int exit = 1; exit <= 5; ++exit) {
        Program program;
        const LateWaylandThreads late(program.pid());
        QVERIFY2(late.threads() == 2, "the program has not Qt's two Wayland event threads");
        QVERIFY(!program.settings_window().content.isEmpty());
        const sni::Item item = sni::find_item(program.pid());
        QVERIFY(item.valid());
        QVERIFY(sni::choose(item, QStringLiteral("退出程序")));
        QVERIFY2(program.wait_for_exit() == 0, qPrintable(QStringLiteral("exit %1 did not end with 0").arg(exit)));
    }
}

QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
