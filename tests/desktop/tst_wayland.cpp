// The real executable in a Wayland session (scripts/session.sh): sway with
// Xwayland and waybar's tray, or weston, which has no tray host: there the test
// plays one over D-Bus (TOLUMAR_TEST_TRAY=none: not). What the compositor shows
// is asked of the compositor; the tests themselves run offscreen.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <functional>

#include "settings_window.h"
#include "sni.h"
#include "test_support.h"
#include "wayland_support.h"

using test_support::count_near;
using test_support::near;
using wayland::Program;

namespace {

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
    void rest_covers_every_output_against_the_desktop();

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

// With two outputs (session.sh --session sway --outputs 2): one long rest over both,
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

QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
