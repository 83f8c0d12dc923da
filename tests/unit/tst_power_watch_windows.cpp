// The Windows power watch as Windows drives it: the power and session messages
// sent to its window, as the system sends them.

#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "power_watch.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <wtsapi32.h>

namespace {

// Sends power and session messages to the watch's own window and compares the signals PowerWatch
// emits with what each sequence should give. init() makes a fresh watch for every row and
// cleanup() destroys it, so no sleep or lock is carried over from one row to the next.
// SendMessageW returns only once the window has handled the message, so the spies and locked() can
// be read straight after send(), without running an event loop.
HWND watch_window()
{
    // A message-only window is not among the desktop's top-level windows; the search finds it only
    // with HWND_MESSAGE as the parent.
    return FindWindowExW(HWND_MESSAGE, nullptr, L"TolumarPowerWatch", nullptr);
}

void send(UINT message, WPARAM event)
{
    SendMessageW(watch_window(), message, event, 0);
}

} // namespace

class TestPowerWatchWindows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sleep_gives_one_wake_data();
    void sleep_gives_one_wake();
    void session_lock_and_unlock();

private:
    std::unique_ptr<PowerWatch> watch;
};

void TestPowerWatchWindows::init()
{
    watch.reset(make_system_power_watch(nullptr));
    QVERIFY(watch_window());
}

void TestPowerWatchWindows::cleanup()
{
    watch.reset();
    // The window has to go with its watch, or the next init() could find a stale one.
    QVERIFY(!watch_window());
}

void TestPowerWatchWindows::sleep_gives_one_wake_data()
{
    QTest::addColumn<QList<int>>("events");
    QTest::addColumn<int>("sleeps");
    QTest::addColumn<int>("wakes");
    QTest::newRow("woken by itself") << QList<int>{PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC} << 1 << 1;
    // A wake the user brings about comes twice.
    QTest::newRow("woken by the user") << QList<int>{PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND} << 1
                                       << 1;
    QTest::newRow("two sleeps") << QList<int>{PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC, PBT_APMSUSPEND,
                                              PBT_APMRESUMEAUTOMATIC}
                                << 2 << 2;
    // Nothing to measure from, and the cycle was never held.
    QTest::newRow("a wake with no suspend before") << QList<int>{PBT_APMRESUMEAUTOMATIC} << 0 << 0;
    QTest::newRow("power status") << QList<int>{PBT_APMPOWERSTATUSCHANGE} << 0 << 0;
}

void TestPowerWatchWindows::sleep_gives_one_wake()
{
    QFETCH(QList<int>, events);
    QFETCH(int, sleeps);
    QFETCH(int, wakes);
    QSignalSpy going(watch.get(), &PowerWatch::going_to_sleep);
    QSignalSpy woke(watch.get(), &PowerWatch::woke);
    for (int event : events) {
        // Gives the sleep a length to measure. The check below accepts 40 ms and up, leaving some
        // room for a coarse clock.
        if (event == PBT_APMRESUMEAUTOMATIC)
            Sleep(50);
        send(WM_POWERBROADCAST, WPARAM(event));
    }
    QCOMPARE(going.size(), sleeps);
    QCOMPARE(woke.size(), wakes);
    for (const QList<QVariant> &wake : woke) {
        const qint64 asleep = wake.at(0).toLongLong();
        QVERIFY2(asleep >= 40 && asleep < 10000, qPrintable(QString::number(asleep)));
    }
}

void TestPowerWatchWindows::session_lock_and_unlock()
{
    QSignalSpy changed(watch.get(), &PowerWatch::locked_changed);
    QVERIFY(!watch->locked());
    send(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK);
    QVERIFY(watch->locked());
    // A second lock and a console connect leave the state as it is and emit nothing, so the four
    // messages give two signals: true, then false.
    send(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK);
    send(WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT);
    QVERIFY(watch->locked());
    send(WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK);
    QVERIFY(!watch->locked());
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(0).at(0).toBool(), true);
    QCOMPARE(changed.at(1).at(0).toBool(), false);
}

QTEST_MAIN(TestPowerWatchWindows)
#include "tst_power_watch_windows.moc"
