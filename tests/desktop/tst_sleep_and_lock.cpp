// The real executable through a sleep and under a lock screen, with a stand-in
// logind on the session's private system bus announcing both, as logind does.

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <memory>

#include "desktop.h"
#include "images.h"
#include "logind.h"
#include "program.h"
#include "settings_twin.h"
#include "x11.h"

using desktop::Program;

namespace {

// The program's clock, which the test moves on while the program is frozen:
// libfaketime reads it from a file at every call. Ten times faster, so that a
// one-minute work interval passes in six seconds and a 100-s rest in ten.
class Clock
{
public:
    static constexpr int rate = 10;

    Clock() : file(dir.filePath(QStringLiteral("faketime"))) { write(); }

    QStringList settings() const
    {
        return {QStringLiteral("LD_PRELOAD=" FAKETIME_LIBRARY), QStringLiteral("FAKETIME="),
                QStringLiteral("FAKETIME_TIMESTAMP_FILE=") + file, QStringLiteral("FAKETIME_NO_CACHE=1")};
    }

    void move_on(int seconds)
    {
        offset += seconds;
        write();
    }

private:
    void write()
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(file));
        out.write(QStringLiteral("+%1 x%2\n").arg(offset).arg(rate).toLatin1());
    }

    QTemporaryDir dir;
    QString file;
    int offset = 0;
};

bool stopped(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "T";
}

// The client messages sent to the root window, as window managers take
// requests: of which process's window each was, and its type.
class RootMessages : public QAbstractNativeEventFilter
{
public:
    RootMessages()
    {
        c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr), &std::free);
        const quint32 mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        pid_atom = atom("_NET_WM_PID");
        qApp->installNativeEventFilter(this);
    }

    ~RootMessages() override { qApp->removeNativeEventFilter(this); }

    void clear() { seen.clear(); }

    // Those about a window of the process, by type.
    QStringList of(qint64 pid) const
    {
        QStringList found;
        for (const Message &message : seen)
            if (message.pid == pid)
                found << message.type;
        return found;
    }

    bool about(WId window, const QString &type) const
    {
        for (const Message &message : seen)
            if (message.window == window && message.type == type)
                return true;
        return false;
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = reinterpret_cast<const xcb_client_message_event_t *>(event);
        // Asked now: the window may be gone by the time the test looks.
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> pid(
            xcb_get_property_reply(c, xcb_get_property(c, 0, client->window, pid_atom, XCB_ATOM_CARDINAL, 0, 1),
                                   nullptr),
            &std::free);
        std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> name(
            xcb_get_atom_name_reply(c, xcb_get_atom_name(c, client->type), nullptr), &std::free);
        Message seen_now;
        seen_now.window = client->window;
        if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4)
            seen_now.pid = *static_cast<const quint32 *>(xcb_get_property_value(pid.get()));
        if (name)
            seen_now.type
                = QString::fromLatin1(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
        seen << seen_now;
        return false;
    }

private:
    xcb_atom_t atom(const char *name) const
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, qstrlen(name), name), nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    struct Message
    {
        WId window = 0;
        qint64 pid = 0;
        QString type;
    };

    xcb_connection_t *c = nullptr;
    xcb_atom_t pid_atom = XCB_ATOM_NONE;
    QList<Message> seen;
};

// i3lock over the whole screen in a colour no rest shows.
class LockScreen
{
public:
    static constexpr QRgb colour = 0xffff00ff;

    LockScreen()
    {
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral("i3lock"), {QStringLiteral("--nofork"), QStringLiteral("--color=ff00ff")});
    }

    ~LockScreen()
    {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }

    // Whether the screen shows the lock and nothing but the lock.
    static bool on_top()
    {
        const QImage shot = x11::screenshot();
        const QRect all = shot.rect();
        return test_support::count_near(shot, all, QColor(colour), 8) >= all.width() * all.height() / 4 * 99 / 100;
    }

private:
    QProcess process;
};

} // namespace

class TestSleepAndLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sleep_as_long_as_the_rest_counts_as_the_rest_data();
    void sleep_as_long_as_the_rest_counts_as_the_rest();
    void rest_leaves_the_lock_screen_alone();

private:
    bool rest_up(const Program &program);
    // Sleeps the program as logind does: announced, its delay lock let go,
    // frozen, its clock moved on by `seconds` (Qt's timers then find the time
    // gone by, as on Windows), thawed, woken; done once it has taken a new lock.
    bool sleep(const Program &program, Clock &clock, int seconds);

    logind::StandIn logind;
    QRect screen_rect;
};

void TestSleepAndLock::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY2(QFile::exists(QStringLiteral(FAKETIME_LIBRARY)), "no libfaketime: " FAKETIME_LIBRARY);
    QVERIFY2(logind.start(), "no private system bus to play logind on (session.sh --system-bus)");
    screen_rect = QGuiApplication::primaryScreen()->geometry();
    twin::widget("btn_start");
}

bool TestSleepAndLock::rest_up(const Program &program)
{
    for (WId id : x11::visible_windows(program.pid()))
        if (x11::geometry(id) == screen_rect)
            return true;
    return false;
}

bool TestSleepAndLock::sleep(const Program &program, Clock &clock, int seconds)
{
    if (!QTest::qWaitFor([this] { return logind.manager.lock_held(); }, 10000)) {
        qWarning("the program holds no delay lock");
        return false;
    }
    emit logind.manager.PrepareForSleep(true);
    if (!QTest::qWaitFor([this] { return logind.manager.lock_released(); }, 10000)) {
        qWarning("the program did not let its delay lock go");
        return false;
    }
    ::kill(pid_t(program.pid()), SIGSTOP);
    if (!QTest::qWaitFor([&] { return stopped(program.pid()); }, 10000)) {
        qWarning("the program did not stop");
        return false;
    }
    clock.move_on(seconds);
    ::kill(pid_t(program.pid()), SIGCONT);
    emit logind.manager.PrepareForSleep(false);
    if (!QTest::qWaitFor([this] { return logind.manager.lock_held(); }, 10000)) {
        qWarning("the program did not take a new delay lock on waking");
        return false;
    }
    return true;
}

// One minute of work and 100 s of rest, typed into the form and started.
static bool start_cycle(const Program &program)
{
    desktop::SettingsWindow window(program);
    if (!window.wait_shown() || !window.type_into("spin_interval", 1) || !window.type_into("spin_rest", 100))
        return false;
    window.click("btn_start");
    return true;
}

static Program::Options on(const Clock &clock)
{
    Program::Options options;
    options.settings = clock.settings();
    return options;
}

// The rest screen's X window once it is up, or 0.
static WId rest_screen(const Program &program, int timeout_ms)
{
    const desktop::Window rest = desktop::rest_screen(program.pid(), timeout_ms);
    return rest.id.isEmpty() ? 0 : x11::id_of(rest);
}

void TestSleepAndLock::sleep_as_long_as_the_rest_counts_as_the_rest_data()
{
    QTest::addColumn<bool>("in_rest"); // asleep in the rest, or in the work interval
    QTest::addColumn<int>("into_ms"); // how far into it, in real time
    QTest::addColumn<int>("asleep_sec"); // on the program's clock

    // A work interval of 60 s and a rest of 100 s. Times below are real ones,
    // a tenth of the program's.
    // Held 3 s before the rest: a full six after waking, not at once.
    QTest::newRow("work: a night") << false << 3000 << 8 * 3600;
    // Held 5 s before the rest, and still so after waking.
    QTest::newRow("work: shorter than the rest") << false << 1000 << 40;
    // The rest goes at once, and a full work interval follows.
    QTest::newRow("rest: as long as the rest") << true << 1000 << 100;
    // Some 9 s of the rest left, and still so after waking.
    QTest::newRow("rest: shorter than the rest") << true << 1000 << 60;
}

void TestSleepAndLock::sleep_as_long_as_the_rest_counts_as_the_rest()
{
    QFETCH(bool, in_rest);
    QFETCH(int, into_ms);
    QFETCH(int, asleep_sec);
    const bool long_sleep = asleep_sec >= 100;

    Clock clock;
    Program program(on(clock));
    QVERIFY2(start_cycle(program), "the cycle could not be set and started");
    QElapsedTimer since;
    since.start();
    if (in_rest) {
        QVERIFY2(rest_screen(program, 20000), "no rest screen came");
        since.restart();
    }
    QTest::qWait(qMax(0, into_ms - int(since.elapsed())));
    QVERIFY(sleep(program, clock, asleep_sec));
    QElapsedTimer awake;
    awake.start();
    auto up = [&] { return rest_up(program); };
    auto gone = [&] { return !rest_up(program); };

    if (in_rest && long_sleep) {
        QVERIFY2(QTest::qWaitFor(gone, 3000), "the rest screen stayed after a sleep as long as the rest");
    } else if (in_rest) {
        QVERIFY2(
            !QTest::qWaitFor(gone, 6000 - int(awake.elapsed())),
            qPrintable(QStringLiteral("the rest ended %1 ms after waking, with some 9 s left").arg(awake.elapsed())));
        QVERIFY2(QTest::qWaitFor(gone, 15000), "the rest did not end");
        return;
    }
    // The work interval: a full one after the long sleep, what was left of it after a short one.
    const int earliest_ms = long_sleep ? 4500 : 3000;
    QVERIFY2(!QTest::qWaitFor(up, earliest_ms - int(awake.elapsed())),
             qPrintable(QStringLiteral("a rest came %1 ms after waking").arg(awake.elapsed())));
    QVERIFY2(QTest::qWaitFor(up, 20000), "no rest came after waking");
}

// The lock screen stays above the rest, and the program asks nothing of the
// window manager while the session is locked, whether the rest starts under
// the lock or the lock comes during a rest; unlocked, the rest takes the screen
// and the keyboard back, and the cycle goes on.
void TestSleepAndLock::rest_leaves_the_lock_screen_alone()
{
    QProcess other;
    other.start(QStringLiteral("xmessage"),
                {QStringLiteral("-name"), QStringLiteral("tolumar-other"), QStringLiteral("another program")});
    WId other_window = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QList<QByteArray> found = x11::run(QStringLiteral("xdotool"),
                                                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                      QStringLiteral("--classname"), QStringLiteral("tolumar-other")})
                                                .split('\n');
            other_window = found.value(0).toULongLong();
            return other_window != 0;
        },
        10000));

    Clock clock;
    Program program(on(clock));
    QVERIFY2(start_cycle(program), "the cycle could not be set and started");
    RootMessages messages;
    auto rest_in_front = [&] {
        const WId rest = rest_screen(program, 0);
        return rest && x11::input_focus() == rest && x11::stacking().endsWith(rest);
    };

    // What the session shows and asks for while locked; unlocked again, the rest
    // is back above the other program, with the keyboard.
    auto under_the_lock = [&](const char *when, bool rest_starts_under_lock) {
        {
            logind.set_locked(true);
            LockScreen lock;
            QVERIFY2(QTest::qWaitFor(LockScreen::on_top, 10000), "the lock screen did not come up");
            const WId rest = rest_screen(program, rest_starts_under_lock ? 20000 : 0);
            QVERIFY2(rest, "no rest screen came");
            if (rest_starts_under_lock) {
                // Shown as Qt shows a window full-screen, which asks for its
                // activation once it is mapped (QWidget::showFullScreen); what
                // counts is what comes after.
                QVERIFY2(
                    QTest::qWaitFor([&] { return messages.about(rest, QStringLiteral("_NET_ACTIVE_WINDOW")); }, 10000),
                    "the rest screen was never shown");
            }
            // (A rest that came before the lock has asked for the keyboard as it started,
            // maybe after it had it already.)
            messages.clear();
            // Another program takes the keyboard and the top under the lock.
            x11::run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(other_window)});
            x11::run(QStringLiteral("xdotool"), {QStringLiteral("windowraise"), QString::number(other_window)});
            (void)QTest::qWaitFor([&] { return x11::input_focus() == other_window; }, 5000);
            // Fifteen seconds of the countdown, each with its checks.
            QTest::qWait(1500);
            const QStringList asked = messages.of(program.pid());
            QVERIFY2(
                asked.isEmpty(),
                qPrintable(
                    QStringLiteral("%1: asked for %2").arg(QLatin1String(when), asked.join(QStringLiteral(", ")))));
            QVERIFY2(x11::input_focus() == other_window,
                     qPrintable(QStringLiteral("%1: the keyboard is with %2, not the other program")
                                    .arg(QLatin1String(when), x11::name_of(x11::input_focus()))));
            QVERIFY2(LockScreen::on_top(), when);
            logind.set_locked(false);
        }
        QVERIFY2(QTest::qWaitFor(rest_in_front, 10000),
                 qPrintable(QStringLiteral("%1: the rest did not come back after unlocking").arg(QLatin1String(when))));
    };

    under_the_lock("a rest that starts under the lock", true);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(QTest::qWaitFor([&] { return !rest_up(program); }, 15000), "the rest did not end");
    QVERIFY2(rest_screen(program, 20000), "no next rest came");
    QVERIFY2(QTest::qWaitFor(rest_in_front, 10000), "the next rest did not come to the front");
    under_the_lock("a lock during a rest", false);

    other.kill();
    other.waitForFinished();
}

QTEST_MAIN(TestSleepAndLock)
#include "tst_sleep_and_lock.moc"
