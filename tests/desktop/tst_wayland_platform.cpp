// What only Wayland sessions have: the platform the program takes under sway,
// with XWayland there too, and its exit while Qt's Wayland event threads run late.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <thread>

#include <sched.h>

#include "desktop.h"
#include "images.h"
#include "offscreen.h"
#include "program.h"
#include "session.h"

using desktop::Program;
using desktop::Session;

namespace {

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

void find_shells(const QJsonObject &node, qint64 pid, QStringList &shells)
{
    if (node.value(QLatin1String("pid")).toInteger() == pid)
        shells << node.value(QLatin1String("shell")).toString();
    for (const char *key : {"nodes", "floating_nodes"})
        for (const QJsonValue &child : node.value(QLatin1String(key)).toArray())
            find_shells(child.toObject(), pid, shells);
}

// How sway holds the process's window: xdg_shell for a Wayland client, xwayland for an X one.
QString sway_shell(qint64 pid)
{
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    swaymsg.waitForFinished();
    QStringList shells;
    find_shells(QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).object(), pid, shells);
    return shells.value(0);
}

// The settings window at its size, or a null one at the deadline.
desktop::Window settings_window(const Program &program)
{
    desktop::Window shown;
    (void)QTest::qWaitFor(
        [&] {
            for (const desktop::Window &w : Session::get().windows_of(program.pid()))
                if (w.title == expected::title && w.content.size() == expected::settings_size)
                    shown = w;
            return !shown.id.isEmpty();
        },
        15000);
    return shown;
}

} // namespace

class TestWaylandPlatform : public QObject
{
    Q_OBJECT

private slots:
    void platform_choice_data();
    void platform_choice();
    void exit_ends_while_the_wayland_threads_run_late();
    void rest_is_an_overlay_under_sway();
};

void TestWaylandPlatform::platform_choice_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("shell");
    // Without sway's socket in its environment the program stands for one started
    // under any other compositor with XWayland.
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
void TestWaylandPlatform::platform_choice()
{
    SESSION_SKIPS();
    QFETCH(QStringList, settings);
    QFETCH(QStringList, arguments);
    QFETCH(QString, shell);
    Program::Options options;
    options.settings = settings;
    options.arguments = arguments;
    Program program(options);
    QVERIFY2(!settings_window(program).id.isEmpty(), "the settings window did not appear at its size");
    QCOMPARE(sway_shell(program.pid()), shell);
}

// Were the program to go through Qt's Wayland teardown, about half of these
// exits would deadlock; a few in a row leave that almost no chance to pass.
void TestWaylandPlatform::exit_ends_while_the_wayland_threads_run_late()
{
    SESSION_SKIPS();
    if (Session::get().tray_kind() == desktop::TrayKind::None)
        QSKIP("no tray host in this session");
    for (int exit = 1; exit <= 5; ++exit) {
        Program program{Program::Options()};
        const LateWaylandThreads late(program.pid());
        QVERIFY2(late.threads() == 2, "the program has not Qt's two Wayland event threads");
        QVERIFY(!settings_window(program).id.isEmpty());
        QVERIFY(Session::get().tray_choose(program.pid(), expected::tray_items.value(1)));
        QVERIFY2(program.wait_for_exit().ok(), qPrintable(QStringLiteral("exit %1 did not end with 0").arg(exit)));
    }
}

// An overlay of the layer shell, not a full-screen window of the workspace,
// which a full-screen window on another workspace or a panel could be above.
void TestWaylandPlatform::rest_is_an_overlay_under_sway()
{
    SESSION_SKIPS();
    Program::Options options;
    options.clock_rate = 20;
    Program program(options);
    desktop::SettingsWindow settings(program);
    QVERIFY(settings.wait_shown());
    QVERIFY(settings.type_into("spin_interval", 1));
    QVERIFY(settings.type_into("spin_rest", 200));
    settings.click("btn_start");
    QString why = QStringLiteral("no rest came");
    QVERIFY2(QTest::qWaitFor([&] { return (why = desktop::shows_only_the_rest()).isEmpty(); }, 20000), qPrintable(why));
    for (const desktop::Window &w : Session::get().windows_of(program.pid()))
        QVERIFY2(!w.fullscreen, "the rest is a window of the workspace, not an overlay");
}

QTEST_MAIN(TestWaylandPlatform)
#include "tst_wayland_platform.moc"
