// Every way out of the real executable, a flood of presses, and what the program
// touches on the system while it runs.

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "test_support.h"
#include "x11_support.h"

class TestWaysOut : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exit_ends_with_zero_data();
    void exit_ends_with_zero();
    void exit_pressed_twice_is_harmless();
    void flood_of_starts_gives_one_rest_from_the_last_press();
    void writes_no_files_and_opens_no_network();

private:
    QTemporaryDir dir;
};

void TestWaysOut::initTestCase()
{
    QVERIFY(dir.isValid());
    // Learn where the buttons sit before any program is started.
    for (const char *name : {"btn_start", "btn_stop", "btn_quit", "btn_pick", "spin_interval", "spin_rest"})
        x11::offset_in_settings_window(name);
}

void TestWaysOut::exit_ends_with_zero_data()
{
    QTest::addColumn<bool>("from_tray");
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<QString>("state");
    for (bool from_tray : {false, true})
        for (bool minimised : {false, true})
            for (const char *state : {"idle", "working", "resting", "stopped rest counting"})
                QTest::addRow("%s, %s, %s", from_tray ? "tray item" : "exit button",
                              minimised ? "minimised" : "normal", state)
                    << from_tray << minimised << QString::fromLatin1(state);
}

void TestWaysOut::exit_ends_with_zero()
{
    QFETCH(bool, from_tray);
    QFETCH(bool, minimised);
    QFETCH(QString, state);
    const bool resting = state.contains(QLatin1String("rest"));

    // Twenty times the clock: the one-minute work interval passes in three seconds.
    x11::Program program(resting ? 20 : 1);
    QVERIFY(program.settings_window());
    QVERIFY(program.tray_icon());
    if (state != QLatin1String("idle")) {
        if (resting) {
            program.type_into("spin_interval", 1);
            program.type_into("spin_rest", 300);
        }
        program.click("btn_start");
    }
    if (resting)
        QVERIFY2(program.rest_screen(), "no rest screen came");
    if (state == QLatin1String("stopped rest counting"))
        program.click("btn_stop", true);
    if (minimised)
        QVERIFY(program.minimise());

    if (from_tray) {
        QVERIFY(program.choose_from_tray_menu(2, resting));
    } else {
        if (minimised) {
            // The button is reached again through the tray, as a user would.
            QVERIFY(program.choose_from_tray_menu(1, resting));
            QTRY_VERIFY_WITH_TIMEOUT(!x11::is_iconic(program.settings_window()), 5000);
            QTest::qWait(300);
        }
        program.click("btn_quit", resting);
    }
    QCOMPARE(program.wait_for_exit(), 0);
    QTRY_VERIFY(x11::visible_windows(program.pid()).isEmpty());
    QTRY_VERIFY(x11::tray_icons().isEmpty());
}

void TestWaysOut::exit_pressed_twice_is_harmless()
{
    x11::Program program;
    QVERIFY(program.settings_window());
    program.click("btn_start");
    const QPoint at = x11::geometry(program.settings_window()).topLeft()
        + x11::offset_in_settings_window("btn_quit");
    x11::click(at, 1, 2);
    QCOMPARE(program.wait_for_exit(), 0);
}

void TestWaysOut::flood_of_starts_gives_one_rest_from_the_last_press()
{
    // At twenty times the clock one minute of work is three seconds.
    x11::Program program(20);
    QVERIFY(program.settings_window());
    program.type_into("spin_interval", 1);
    program.type_into("spin_rest", 300);
    const QPoint start = x11::geometry(program.settings_window()).topLeft()
        + x11::offset_in_settings_window("btn_start");

    // 1,000 presses over about two seconds, that is 40 s of the program's clock.
    x11::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(start.x()),
                                         QString::number(start.y()), QStringLiteral("click"),
                                         QStringLiteral("--repeat"), QStringLiteral("1000"),
                                         QStringLiteral("--delay"), QStringLiteral("2"), QStringLiteral("1")});
    QElapsedTimer since_last;
    since_last.start();
    QVERIFY2(program.rest_screen(), "no rest screen came");
    const qint64 waited_ms = since_last.elapsed();
    qInfo("rest screen %lld ms after the last of 1,000 presses", waited_ms);
    // Counted from the first press it would come within a second of the last.
    QVERIFY2(waited_ms > 2000, qPrintable(QStringLiteral("%1 ms").arg(waited_ms)));
    QTest::qWait(500);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    int full_screen = 0;
    for (WId id : x11::visible_windows(program.pid()))
        full_screen += x11::geometry(id) == screen;
    QCOMPARE(full_screen, 1);
    QVERIFY(program.choose_from_tray_menu(2, true));
    QCOMPARE(program.wait_for_exit(), 0);
}

void TestWaysOut::writes_no_files_and_opens_no_network()
{
    const QString picture = dir.filePath(QStringLiteral("rest.jpg"));
    QVERIFY(test_support::two_halves(QSize(800, 600), Qt::green, Qt::blue).save(picture));
    const QString log = dir.filePath(QStringLiteral("strace.log"));
    {
        // -D: the tracer runs aside, the program keeps the pid it was started with.
        x11::Program program(20, {QStringLiteral("strace"), QStringLiteral("-D"), QStringLiteral("-f"), QStringLiteral("-qq"),
                                  QStringLiteral("-o"), log, QStringLiteral("-e"),
                                  QStringLiteral("trace=%file,%network")});
        QVERIFY(program.settings_window());
        QVERIFY(program.choose_picture(picture));
        program.type_into("spin_interval", 1);
        program.type_into("spin_rest", 5);
        program.click("btn_start");
        QVERIFY2(program.rest_screen(), "no rest screen came");
        program.click("btn_quit", true);
        QCOMPARE(program.wait_for_exit(), 0);
    }
    // The tracer, running aside, writes its last lines after the program has gone.
    QTest::qWait(500);

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QVERIFY(lines.size() > 10);

    // Written by the toolkit, not by the program: Qt's file dialog keeps its last
    // folder and history, fontconfig its font cache.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QRegularExpression writes(QStringLiteral("^\\d+\\s+(open|openat|creat|mkdir|rename|unlink|truncate)\\(.*"
                                                   "(O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_TMPFILE|mkdir|rename|unlink|truncate)"));
    const QRegularExpression sockets(QStringLiteral("^\\d+\\s+(socket|connect|bind)\\((.*)"));
    QStringList toolkit, unexpected;
    for (const QString &line : lines) {
        if (line.contains(QLatin1String("= -1 E")))
            continue; // a failed call touched nothing
        if (writes.match(line).hasMatch()) {
            // The test's own clock; its semaphores, too, are first made under a random name.
            if (line.contains(QLatin1String("faketime")) || line.contains(QLatin1String("\"/dev/shm/sem.")))
                continue;
            if (line.contains(QLatin1String("\"/dev/null\"")) || line.contains(QLatin1String("/fontconfig/"))
                || (!config.isEmpty() && line.contains(config + QLatin1String("/QtProject.conf")))
                || (!config.isEmpty() && line.contains(QLatin1Char('"') + config + QLatin1Char('"'))))
            {
                const QString path = line.section(QLatin1Char('"'), 1, 1);
                toolkit << path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
            }
            else if (!line.contains(QLatin1String("mkdir(\"")) || !line.contains(QLatin1String("EEXIST")))
                unexpected << line;
        } else if (const auto m = sockets.match(line); m.hasMatch()) {
            const QString call = m.captured(2);
            const bool local = call.startsWith(QLatin1String("AF_UNIX")) || call.contains(QLatin1String("sa_family=AF_UNIX"))
                || (!call.contains(QLatin1String("sa_family")) && m.captured(1) == QLatin1String("connect"));
            const bool display_or_bus = call.contains(QLatin1String("/tmp/.X11-unix/X"))
                || call.contains(QLatin1String("bus")) || m.captured(1) == QLatin1String("socket");
            if (!local || !display_or_bus)
                unexpected << line;
        }
    }
    toolkit.removeDuplicates();
    qInfo("written by the toolkit, in: %s", qPrintable(toolkit.join(QStringLiteral(", "))));
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestWaysOut)
#include "tst_ways_out.moc"
