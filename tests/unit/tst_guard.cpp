// The guard's own decisions, through a window system that only says what it is
// told to and counts what it is asked: when it asks again, and how often.

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <memory>

#include "rest_screen.h"
#include "offscreen.h"
#include "window_system.h"

namespace {

class FakeWindowSystem : public WindowSystem
{
public:
    bool keyboard_here = true;
    bool full_screen_shown = true;
    int checks = 0;
    int activations = 0;
    int full_screen_requests = 0;
    bool covered_by_another = false;
    int fronts = 0;
    QElapsedTimer clock;
    qint64 last_activation_ms = -1;

    FakeWindowSystem() { clock.start(); }

    bool has_keyboard(QWidget *) override
    {
        ++checks;
        return keyboard_here;
    }
    void activate(QWidget *) override
    {
        ++activations;
        last_activation_ms = clock.elapsed();
    }
    bool shows_full_screen(QWidget *window) override
    {
        return full_screen_shown && WindowSystem::shows_full_screen(window);
    }
    void request_full_screen(QWidget *) override { ++full_screen_requests; }
    bool covered(const QList<QWidget *> &) override { return covered_by_another; }
    void bring_to_front(const QList<QWidget *> &) override { ++fronts; }
};

} // namespace

class TestGuard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void asks_only_for_what_the_window_system_lacks_data();
    void asks_only_for_what_the_window_system_lacks();
    void a_desktop_that_fights_back_slows_the_checks_without_stopping_them();
    void nothing_is_asked_once_the_rest_is_over();
    void nothing_is_asked_while_the_session_is_locked_data();
    void nothing_is_asked_while_the_session_is_locked();

private:
    FakeWindowSystem *fake = nullptr;
};

void TestGuard::init()
{
    auto backend = std::make_unique<FakeWindowSystem>();
    fake = backend.get();
    WindowSystem::replace(std::move(backend));
}

void TestGuard::cleanup()
{
    WindowSystem::replace(nullptr);
    fake = nullptr;
}

void TestGuard::asks_only_for_what_the_window_system_lacks_data()
{
    QTest::addColumn<bool>("keyboard_here");
    QTest::addColumn<bool>("full_screen_shown");
    QTest::newRow("all in place") << true << true;
    QTest::newRow("keyboard elsewhere") << false << true;
    QTest::newRow("full screen dropped by the window manager") << true << false;
}

void TestGuard::asks_only_for_what_the_window_system_lacks()
{
    QFETCH(bool, keyboard_here);
    QFETCH(bool, full_screen_shown);
    RestScreen screen(300);
    // Only the changes below are to bring checks.
    screen.findChild<QTimer *>(QStringLiteral("timer"))->stop();
    // The rest's start asks for the keyboard once, whatever the window system says.
    QTRY_COMPARE(fake->activations, 1);
    QTRY_VERIFY(fake->checks > 0);

    fake->keyboard_here = keyboard_here;
    fake->full_screen_shown = full_screen_shown;
    const int checked = fake->checks;
    for (int i = 0; i < 3; ++i)
        emit fake->changed();
    QTRY_VERIFY(fake->checks > checked);
    // Coalesced: one check for the burst.
    QCOMPARE(fake->checks, checked + 1);
    QCOMPARE(fake->activations, keyboard_here ? 1 : 2);
    QCOMPARE(fake->full_screen_requests, full_screen_shown ? 0 : 1);
}

// Something that takes the rest away again as soon as it is back must neither
// make the program spin nor leave the rest away until the second is over.
void TestGuard::a_desktop_that_fights_back_slows_the_checks_without_stopping_them()
{
    RestScreen screen(300);
    screen.findChild<QTimer *>(QStringLiteral("timer"))->stop();
    QTRY_COMPARE(fake->activations, 1);
    const qint64 started_ms = fake->last_activation_ms;

    // Twenty-five changes, each checked before the next: more than a second's worth.
    for (int i = 0; i < 25; ++i) {
        const int checked = fake->checks;
        emit fake->changed();
        if (!QTest::qWaitFor([&] { return fake->checks > checked; }, 100))
            break;
    }
    const int quick = fake->checks;
    QVERIFY2(quick <= 21, qPrintable(QStringLiteral("%1 checks at once").arg(quick)));

    // The keyboard taken away now comes back at the slowed pace, well within
    // the second in which the checks were spent.
    fake->keyboard_here = false;
    emit fake->changed();
    QTRY_VERIFY_WITH_TIMEOUT(fake->activations > 1, 2000);
    QVERIFY2(fake->last_activation_ms - started_ms < 800,
             qPrintable(QStringLiteral("back after %1 ms").arg(fake->last_activation_ms - started_ms)));
}

void TestGuard::nothing_is_asked_once_the_rest_is_over()
{
    RestScreen screen(5);
    QTRY_COMPARE(fake->activations, 1);
    for (int i = 0; i < 5; ++i)
        screen.tick();
    QVERIFY(!screen.isVisible());
    const int checked = fake->checks;
    fake->keyboard_here = false;
    emit fake->changed();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(fake->checks, checked);
    QCOMPARE(fake->activations, 1);
}

void TestGuard::nothing_is_asked_while_the_session_is_locked_data()
{
    QTest::addColumn<bool>("locked_at_start");
    QTest::newRow("locked during the rest") << false;
    QTest::newRow("rest starting under the lock") << true;
}

// Under the user's lock screen the rest asks the window system for nothing,
// whatever the desktop does, while the countdown goes on; unlocked, it takes
// back the top, the full screen and the keyboard.
void TestGuard::nothing_is_asked_while_the_session_is_locked()
{
    QFETCH(bool, locked_at_start);
    if (locked_at_start)
        emit fake->locked_changed(true);
    RestScreen screen(300);
    QTimer *second = screen.findChild<QTimer *>(QStringLiteral("timer"));
    second->stop();
    if (!locked_at_start) {
        QTRY_COMPARE(fake->activations, 1);
        emit fake->locked_changed(true);
    }
    const int activations = fake->activations;
    const int checks = fake->checks;

    fake->keyboard_here = false;
    fake->full_screen_shown = false;
    fake->covered_by_another = true;
    for (int i = 0; i < 3; ++i) {
        emit fake->changed();
        test_support::fire(second);
    }
    // The guard's start and its checks are all due at once (the window is
    // exposed, and the checks are too few to be slowed): let them run.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(fake->activations, activations);
    QCOMPARE(fake->checks, checks);
    QCOMPARE(fake->full_screen_requests, 0);
    QCOMPARE(fake->fronts, 0);
    QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("count_label"))->text(), expected::countdown(297));

    emit fake->locked_changed(false);
    QTRY_COMPARE(fake->activations, activations + 1);
    QVERIFY(fake->full_screen_requests > 0);
    QVERIFY(fake->fronts > 0);
}

QTEST_MAIN(TestGuard)
#include "tst_guard.moc"
