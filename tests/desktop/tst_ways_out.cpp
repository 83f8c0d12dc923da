// A flood of presses, and what the real executable touches on the system while
// it runs. Its ways out are tst_exits'.

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include "desktop.h"
#include "images.h"
#include "program.h"
#include "settings_twin.h"
#include "x11.h"

using desktop::Program;

class TestWaysOut : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void flood_of_starts_gives_one_rest_from_the_last_press();
    void writes_no_files_and_opens_no_network();

private:
    QTemporaryDir dir;
};

void TestWaysOut::initTestCase()
{
    QVERIFY(dir.isValid());
    // Learn where the buttons sit before any program is started.
    twin::widget("btn_quit");
}

void TestWaysOut::flood_of_starts_gives_one_rest_from_the_last_press()
{
    // At twenty times the clock one minute of work is three seconds.
    Program::Options options;
    options.clock_rate = 20;
    Program program(options);
    desktop::SettingsWindow window(program);
    QVERIFY(window.wait_shown());
    QVERIFY(window.type_into("spin_interval", 1));
    QVERIFY(window.type_into("spin_rest", 300));
    const QPoint start = window.centre_of("btn_start");

    // 1,000 presses over about two seconds, that is 40 s of the program's clock.
    x11::run(QStringLiteral("xdotool"),
             {QStringLiteral("mousemove"), QString::number(start.x()), QString::number(start.y()),
              QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("1000"), QStringLiteral("--delay"),
              QStringLiteral("2"), QStringLiteral("1")});
    QElapsedTimer since_last;
    since_last.start();
    QVERIFY2(!desktop::rest_screen(program.pid()).id.isEmpty(), "no rest screen came");
    const qint64 waited_ms = since_last.elapsed();
    qInfo("rest screen %lld ms after the last of 1,000 presses", waited_ms);
    // Counted from the first press it would come within a second of the last.
    QVERIFY2(waited_ms > 2000, qPrintable(QStringLiteral("%1 ms").arg(waited_ms)));
    // Counted once the program has handled all that came before its tray menu.
    QVERIFY(x11::open_tray_menu(program.pid()));
    QCOMPARE(desktop::rest_windows(program.pid()).size(), 1);
    x11::key(QStringLiteral("Down"));
    x11::key(QStringLiteral("Down"));
    x11::key(QStringLiteral("Return"));
    QVERIFY(program.wait_for_exit().ok());
}

void TestWaysOut::writes_no_files_and_opens_no_network()
{
    const QString picture = dir.filePath(QStringLiteral("rest.jpg"));
    QVERIFY(test_support::two_halves(QSize(800, 600), Qt::green, Qt::blue).save(picture));
    const QString log = dir.filePath(QStringLiteral("strace.log"));
    qint64 pid = 0;
    {
        // -D: the tracer runs aside, the program keeps the pid it was started with.
        // -q, not -qq: the tracer notes the program's exit, its last line.
        Program::Options options;
        options.clock_rate = 20;
        options.wrapper = QStringList{QStringLiteral("strace"), QStringLiteral("-D"),
                                      QStringLiteral("-f"),     QStringLiteral("-q"),
                                      QStringLiteral("-o"),     log,
                                      QStringLiteral("-e"),     QStringLiteral("trace=%file,%network")};
        Program program(options);
        pid = program.pid();
        desktop::SettingsWindow window(program);
        QVERIFY(window.wait_shown());
        QVERIFY(window.choose_picture(picture));
        QVERIFY(window.type_into("spin_interval", 1));
        QVERIFY(window.type_into("spin_rest", 300));
        window.click("btn_start", true);
        QVERIFY2(!desktop::rest_screen(pid, 30000).id.isEmpty(), "no rest screen came");
        // The picture the dialog was given, green and blue halves over the screen.
        const QSize screen = desktop::Session::get().outputs().value(0).size();
        auto picture_shown = [&screen] {
            const QImage shot = desktop::Session::get().screenshot();
            return !shot.isNull()
                && test_support::near(shot.pixelColor(screen.width() / 4, screen.height() / 3), Qt::green)
                && test_support::near(shot.pixelColor(screen.width() * 3 / 4, screen.height() / 3), Qt::blue);
        };
        QTRY_VERIFY_WITH_TIMEOUT(picture_shown(), 10000);
        window.click("btn_quit", true);
        QVERIFY(program.wait_for_exit(30000).ok());
    }

    // The tracer, running aside, writes its last lines after the program has gone.
    QStringList lines;
    const QRegularExpression exited(QStringLiteral("^%1\\s+\\+\\+\\+ exited with 0 \\+\\+\\+$").arg(pid));
    auto traced_to_the_end = [&] {
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        return lines.indexOf(exited) >= 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(traced_to_the_end(), 20000);
    QVERIFY(lines.size() > 10);

    // Written by the toolkit, not by the program: Qt's file dialog keeps its last
    // folder and history, fontconfig its font cache.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QRegularExpression writes(
        QStringLiteral("^\\d+\\s+(?:(?:open|openat)\\(.*(?:O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_TMPFILE)"
                       "|(?:creat|mkdir|rename|unlink|truncate|link|symlink)(?:at2?)?\\()"));
    const QRegularExpression sockets(QStringLiteral("^\\d+\\s+(socket|connect|bind)\\((.*)"));
    // The test's own clock keeps a semaphore, made as a file of a random name
    // that is then linked to its own.
    QStringList clock_files;
    const QRegularExpression clock_link(
        QStringLiteral("^\\d+\\s+link(?:at)?\\((?:AT_FDCWD, )?\"([^\"]+)\", (?:AT_FDCWD, )?\"[^\"]*faketime"));
    for (const QString &line : lines)
        if (const auto m = clock_link.match(line); m.hasMatch())
            clock_files << QLatin1Char('"') + m.captured(1) + QLatin1Char('"');
    QStringList toolkit, unexpected;
    for (const QString &line : lines) {
        if (line.contains(QLatin1String("= -1 E")))
            continue; // a failed call touched nothing
        if (writes.match(line).hasMatch()) {
            // The test's own clock; its semaphores are first made under a random name.
            if (line.contains(QLatin1String("faketime")) || line.contains(QLatin1String("\"/dev/shm/sem."))
                || std::any_of(clock_files.cbegin(), clock_files.cend(),
                               [&line](const QString &f) { return line.contains(f); }))
                continue;
            if (line.contains(QLatin1String("\"/dev/null\"")) || line.contains(QLatin1String("/fontconfig/"))
                || (!config.isEmpty() && line.contains(config + QLatin1String("/QtProject.conf")))
                || (!config.isEmpty() && line.contains(QLatin1Char('"') + config + QLatin1Char('"')))) {
                const QString path = line.section(QLatin1Char('"'), 1, 1);
                toolkit << path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
            } else if (!line.contains(QLatin1String("mkdir(\"")) || !line.contains(QLatin1String("EEXIST")))
                unexpected << line;
        } else if (const auto m = sockets.match(line); m.hasMatch()) {
            const QString call = m.captured(2);
            const bool local = call.startsWith(QLatin1String("AF_UNIX"))
                || call.contains(QLatin1String("sa_family=AF_UNIX"))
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
