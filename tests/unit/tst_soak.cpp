// Ten thousand work-rest cycles through the operations the time-outs call, mixed
// with starts and stops at every point. Built with sanitizers as well.

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "settings_window.h"
#include "offscreen.h"

using test_support::fire;
using test_support::rest_screens;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

} // namespace

using platform_support::resident_kib;

class TestSoak : public QObject
{
    Q_OBJECT

private slots:
    void ten_thousand_cycles();
};

void TestSoak::ten_thousand_cycles()
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("rest.jpg"));
    QVERIFY(test_support::two_halves(QSize(1024, 768), Qt::green, Qt::blue).save(picture));

    // Built before the window, so that it sees every rest screen.
    test_support::RestScreenWatch watch;
    MainSettingWindow window;
    window.show();
    auto *work_timer = window.findChild<QTimer *>(QStringLiteral("work_timer"));
    auto *rest_over_timer = window.findChild<QTimer *>(QStringLiteral("wait_rest_over_timer"));
    auto *btn_start = window.findChild<QPushButton *>(QStringLiteral("btn_start"));
    auto *btn_stop = window.findChild<QPushButton *>(QStringLiteral("btn_stop"));
    // Never two at once, not even while the next one is being built.
    auto one_screen_at_most = [&watch] { return rest_screens().size() <= 1 && watch.most_alive() <= 1; };

    test_support::answer_file_dialog(picture);
    window.findChild<QPushButton *>(QStringLiteral("btn_pick"))->click();
    const QString away = picture + QStringLiteral(".away");

    btn_start->click();
    qint64 after_100 = 0;
    constexpr int cycles = 10000;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        // The path is read afresh at every rest: a picture on every other one.
        QVERIFY(cycle % 2 ? QFile::rename(away, picture) || cycle == 1 : QFile::rename(picture, away));

        fire(work_timer);
        QVERIFY(one_screen_at_most());
        const bool pictured
            = !rest_screens().first()->findChild<QLabel *>(QStringLiteral("bg_label"))->pixmap().isNull();
        QCOMPARE(pictured, cycle % 2 == 1);
        switch (cycle % 7) {
        case 1: // start during the rest, then the new work period ends first
            btn_start->click();
            fire(work_timer);
            break;
        case 2: // stop during the rest; the screen counts out and is replaced later
            btn_stop->click();
            rest_screens().first()->tick();
            btn_start->click();
            fire(work_timer);
            break;
        case 3: // the countdown runs out before the rest-over time-out
            while (rest_screens().first()->isVisible())
                rest_screens().first()->tick();
            break;
        case 4: // stop during the work period that follows
            fire(rest_over_timer);
            btn_stop->click();
            btn_start->click();
            fire(work_timer);
            break;
        default:
            rest_screens().first()->tick();
            break;
        }
        QVERIFY(one_screen_at_most());
        if (!rest_over_timer->isActive())
            fire(work_timer);
        fire(rest_over_timer);
        QCOMPARE(rest_screens().size(), 0);
        QVERIFY(work_timer->isActive());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (cycle == 100)
            after_100 = resident_kib();
    }
    QCOMPARE(watch.most_alive(), 1);
    const qint64 after_all = resident_kib();
    QVERIFY2(after_100 > 0, "resident memory is unknown");
    qInfo("resident memory after 100 cycles: %lld KiB, after %d: %lld KiB", after_100, cycles, after_all);
    if (!sanitized)
        QVERIFY2(after_all - after_100 <= platform_support::resident_growth_allowance_kib,
                 "resident memory grew by more than its allowance");
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
