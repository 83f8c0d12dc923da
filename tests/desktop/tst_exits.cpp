// Every way out of the real executable ends it with 0, promptly, in every
// state it can be in, and leaves no window and no tray icon behind; a hang
// and a crash are told apart.

#include <QTest>

#include <signal.h>

#include "desktop.h"
#include "expected.h"

using desktop::Program;
using desktop::Session;
using desktop::SettingsWindow;
using desktop::Window;

namespace {

enum class Press { ExitButton, TrayItem, ExitButtonTwice };
enum class Before { Normal, Minimised, ClosedAndRestored };
enum class State { Idle, Working, Resting, StoppedRestCounting };

const char *name(Press press)
{
    switch (press) {
    case Press::ExitButton:
        return "exit button";
    case Press::TrayItem:
        return "tray item";
    case Press::ExitButtonTwice:
        return "exit button twice";
    }
    return "";
}

const char *name(Before before)
{
    switch (before) {
    case Before::Normal:
        return "normal";
    case Before::Minimised:
        return "minimised";
    case Before::ClosedAndRestored:
        return "closed and restored";
    }
    return "";
}

const char *name(State state)
{
    switch (state) {
    case State::Idle:
        return "idle";
    case State::Working:
        return "working";
    case State::Resting:
        return "resting";
    case State::StoppedRestCounting:
        return "stopped rest counting";
    }
    return "";
}

void add_row(Press press, Before before, State state)
{
    QTest::addRow("%s, %s, %s", name(press), name(before), name(state)) << press << before << state;
}

} // namespace

Q_DECLARE_METATYPE(Press)
Q_DECLARE_METATYPE(Before)
Q_DECLARE_METATYPE(State)

class TestExits : public QObject
{
    Q_OBJECT

private slots:
    void exit_ends_with_zero_data();
    void exit_ends_with_zero();
};

void TestExits::exit_ends_with_zero_data()
{
    QTest::addColumn<Press>("press");
    QTest::addColumn<Before>("before");
    QTest::addColumn<State>("state");
    // The window manager sees a rest or none: working is idle to it, a rest
    // whose count stopped a rest.
    const bool window_manager_only = desktop::window_manager_rows_only();
    for (Press press : {Press::ExitButton, Press::TrayItem})
        for (Before before : {Before::Normal, Before::Minimised})
            for (State state : {State::Idle, State::Working, State::Resting, State::StoppedRestCounting})
                if (!window_manager_only || state == State::Idle || state == State::Resting)
                    add_row(press, before, state);
    // Closed from its title bar and brought back by the window manager, as a
    // task bar does: no tray needed.
    add_row(Press::ExitButton, Before::ClosedAndRestored, State::Idle);
    // Both presses wait in the program's queue before it handles the first.
    if (!window_manager_only)
        add_row(Press::ExitButtonTwice, Before::Normal, State::Working);
}

void TestExits::exit_ends_with_zero()
{
    QFETCH(Press, press);
    QFETCH(Before, before);
    QFETCH(State, state);
    Session &session = Session::get();
    const bool tray = session.tray_kind() != desktop::TrayKind::None;
    // Without a tray a minimised window has no way back but the task bar.
    if (!tray && (press == Press::TrayItem || before == Before::Minimised))
        QSKIP("no tray host in this session");
    SESSION_SKIPS();
    const bool resting = state == State::Resting || state == State::StoppedRestCounting;

    // Twenty times the clock: the one-minute work interval passes in three seconds.
    Program::Options options;
    options.clock_rate = resting ? 20 : 1;
    Program program(options);
    SettingsWindow settings(program);
    QVERIFY(settings.wait_shown());
    if (tray)
        QVERIFY2(session.tray_icon_shown(program.pid(), 10000), "no icon in the tray");
    if (state != State::Idle) {
        if (resting) {
            QVERIFY(settings.type_into("spin_interval", 1));
            QVERIFY(settings.type_into("spin_rest", 300));
        }
        // Sent to the window, so that it comes before what follows.
        settings.click("btn_start", true);
    }
    if (resting)
        QVERIFY2(!desktop::rest_screen(program.pid()).id.isEmpty(), "no rest screen came");
    if (state == State::StoppedRestCounting)
        settings.click("btn_stop", true);
    if (before == Before::Minimised) {
        session.request_close(settings.window());
        QVERIFY2(QTest::qWaitFor([&] { return settings.window().minimised; }, 10000),
                 "the close request did not minimise the window");
    } else if (before == Before::ClosedAndRestored) {
        const QPoint button = session.close_button(settings.window());
        if (button.isNull())
            session.request_close(settings.window());
        else
            session.click(button);
        QVERIFY2(QTest::qWaitFor([&] { return settings.window().minimised; }, 10000),
                 "the close button did not minimise the window");
        session.activate(settings.window());
        // Only a running program has its window to bring back.
        QVERIFY2(QTest::qWaitFor([&] { return settings.window().shown; }, 10000),
                 "the window manager did not bring the window back");
    }

    if (press == Press::TrayItem) {
        QVERIFY(session.tray_choose(program.pid(), expected::tray_items.at(1)));
    } else if (press == Press::ExitButtonTwice) {
        ::kill(pid_t(program.pid()), SIGSTOP);
        settings.click("btn_quit", true);
        settings.click("btn_quit", true);
        ::kill(pid_t(program.pid()), SIGCONT);
    } else {
        if (before == Before::Minimised) {
            // The button is reached again through the tray, as a user would.
            QVERIFY(session.tray_choose(program.pid(), expected::tray_items.at(0)));
            QVERIFY2(QTest::qWaitFor([&] { return settings.window().shown; }, 10000),
                     "打开设置 did not bring the window back");
        }
        if (!resting)
            QVERIFY2(QTest::qWaitFor([&] { return settings.shows_as_built("btn_quit"); }, 10000),
                     "the exit button is not on screen");
        settings.click("btn_quit", resting);
        // A click in the first tenth of a second after the window is back may be
        // lost, sent to the window or not; a user would press again. So may one
        // sent to the window under a rest (under xfwm4 on a loaded machine about
        // one exit in ten: the program idle, the click never seen).
        const bool may_be_lost = resting || before != Before::Normal;
        for (int again = 0; may_be_lost && again < 2 && !QTest::qWaitFor([&] { return !program.running(); }, 3000);
             ++again) {
            qInfo("the exit button pressed again");
            settings.click("btn_quit", resting);
        }
    }
    const desktop::Exit exit = program.wait_for_exit(10000);
    QCOMPARE(exit.kind, desktop::Exit::Exited);
    QCOMPARE(exit.code, 0);
    QVERIFY2(desktop::windows_gone(program.pid()), "a window of the program is left");
    if (tray)
        QVERIFY2(QTest::qWaitFor([&] { return session.tray_empty(); }, 10000), "an icon is left in the tray");
}

QTEST_MAIN(TestExits)
#include "tst_exits.moc"
