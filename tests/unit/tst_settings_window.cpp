/*
 * Drives the settings window through its cycle of work and rest, and checks the form, the two
 * timers, the rest screens, the picture dialog, closing and quitting. Scripts such as "start,
 * work-over" are turned by run() into clicks, time-outs and sleep or wake signals, so a cycle of
 * minutes passes at once. Every test and data row gets a new window from init(), and cleanup()
 * destroys it and checks that no rest screen is left and that two were never alive together. Sleep
 * and wake are announced through the shared WindowSystem object, not through the window itself.
 */
#include <QAccessible>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <utility>

#include "window_system.h"
#include "settings_window.h"
#include "offscreen.h"

using test_support::fire;
using test_support::rest_screens;

namespace {

// Callers use the result without a null check: a missing child ends the whole run through
// qFatal(), with its name in the message.
template<typename T> T *child(QObject &parent, const char *name)
{
    T *found = parent.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// Gives a form item as comparable text: a label or button by what it shows, another widget, such
// as a spin box, by its object name. An item without a widget, such as a stretch or a nested
// layout, gives "?", so an unexpected one makes the row comparison fail.
QString text_of(QLayoutItem *item)
{
    if (auto *label = qobject_cast<QLabel *>(item->widget()))
        return label->text();
    if (auto *button = qobject_cast<QPushButton *>(item->widget()))
        return button->text();
    return item->widget() ? item->widget()->objectName() : QStringLiteral("?");
}

} // namespace

class TestSettingsWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form_at_start();
    void spin_boxes_are_named_by_their_labels();
    void cycle_follows_its_state_table_data();
    void cycle_follows_its_state_table();
    void later_rests_keep_the_values_of_the_last_start();
    void stopped_rest_screen_is_replaced_at_the_next_rest();
    void sleep_as_long_as_the_rest_counts_as_the_rest_data();
    void sleep_as_long_as_the_rest_counts_as_the_rest();
    void picture_dialog_data();
    void picture_dialog();
    void close_request_minimises_and_the_cycle_goes_on();
    void safe_quit_ends_the_event_loop_with_zero_data();
    void safe_quit_ends_the_event_loop_with_zero();

private:
    // Runs a comma-separated script of user actions and time-outs.
    void run(const QString &script);
    // Looked up on each call, since init() builds a new window for every test and a kept pointer
    // would go stale.
    QTimer *work_timer() { return child<QTimer>(*window, "work_timer"); }
    QTimer *rest_over_timer() { return child<QTimer>(*window, "wait_rest_over_timer"); }

    // Declared before the window and therefore destroyed after it, so that it is still there while
    // the window takes its rest screens down.
    std::unique_ptr<test_support::RestScreenWatch> watch;
    std::unique_ptr<MainSettingWindow> window;
};

void TestSettingsWindow::init()
{
    // The watch comes first, so that it is in place before the window can build a rest screen.
    watch = std::make_unique<test_support::RestScreenWatch>();
    window = std::make_unique<MainSettingWindow>();
    window->show();
}

void TestSettingsWindow::cleanup()
{
    // The window goes first, because the checks below are about what it leaves behind. The watch
    // is read after that and released last.
    window.reset();
    QCOMPARE(rest_screens().size(), 0);
    QVERIFY2(watch->most_alive() <= 1, "a rest screen was built while the previous one was alive");
    watch.reset();
}

// Steps are separated by commas and words by single spaces; an empty script does nothing. A check
// that fails in here marks the test as failed but returns only from run(), so the calling test
// goes on with its next line.
void TestSettingsWindow::run(const QString &script)
{
    for (const QString &step : script.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList words = step.trimmed().split(QLatin1Char(' '));
        const QString &action = words.first();
        // Takes minutes of work, then seconds of rest. It only fills in the form; the values take
        // effect with a later start.
        if (action == QLatin1String("set")) {
            child<QSpinBox>(*window, "spin_interval")->setValue(words.at(1).toInt());
            child<QSpinBox>(*window, "spin_rest")->setValue(words.at(2).toInt());
        } else if (action == QLatin1String("start")) {
            // A real click on the button, so the path from the button to the cycle is tested too.
            QTest::mouseClick(child<QPushButton>(*window, "btn_start"), Qt::LeftButton);
        } else if (action == QLatin1String("stop")) {
            QTest::mouseClick(child<QPushButton>(*window, "btn_stop"), Qt::LeftButton);
        } else if (action == QLatin1String("work-over")) {
            // Brings the time-out about at once; waiting for it would take between 1 and 180
            // minutes.
            fire(work_timer());
        } else if (action == QLatin1String("rest-over")) {
            fire(rest_over_timer());
        } else if (action == QLatin1String("work-left")) {
            // As if the running period had gone on until only this much was left.
            QVERIFY(work_timer()->isActive());
            // start() with a number also replaces the timer's interval. After "set 1 30, start,
            // work-left 5000" the timer no longer knows of 60000, so a full period later on has to
            // come from the window's own values.
            work_timer()->start(words.at(1).toInt());
        } else if (action == QLatin1String("rest-left")) {
            QVERIFY(rest_over_timer()->isActive());
            rest_over_timer()->start(words.at(1).toInt());
        } else if (action == QLatin1String("sleep")) {
            // The timers are checked directly after the signal, so the window has to stop them
            // while handling it and not in a later turn of the event loop.
            emit WindowSystem::get().going_to_sleep();
            // Nothing may fire as the machine wakes, before the cycle has heard how long it slept.
            QVERIFY(!work_timer()->isActive());
            QVERIFY(!rest_over_timer()->isActive());
            // The argument is the length of the sleep in milliseconds; it is parsed as a 64-bit
            // number.
            emit WindowSystem::get().woke(words.at(1).toLongLong());
        } else if (action == QLatin1String("woke")) {
            // A wake with no sleep announced before it.
            emit WindowSystem::get().woke(words.at(1).toLongLong());
        } else if (action == QLatin1String("count-out")) {
            // The rest screen's own countdown runs to its end.
            RestScreen *screen = rest_screens().value(0);
            // value(0) gives null on an empty list, so a script that counts out without a rest
            // fails here and does not crash in the loop.
            QVERIFY(screen);
            // Ends because the screen closes itself on reaching zero.
            while (screen->isVisible())
                screen->tick();
        } else {
            // A misspelt step fails the test; skipped silently, it would leave the script testing
            // something else.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
}

// As a screen reader asks: each spin box's name is its row's label, which it
// is labelled by.
void TestSettingsWindow::spin_boxes_are_named_by_their_labels()
{
    for (const auto &[name, label] : {std::pair{"spin_interval", QStringLiteral("工作间隔(分钟):")},
                                      std::pair{"spin_rest", QStringLiteral("休息时长(秒):")}}) {
        QAccessibleInterface *spin = QAccessible::queryAccessibleInterface(child<QSpinBox>(*window, name));
        QVERIFY(spin);
        // A name could also be set by hand on the spin box. The relation checked below shows that
        // it belongs to the visible label.
        QCOMPARE(spin->text(QAccessible::Name), label);
        // (Qt names the relation from the other side: these are its labels.)
        const auto labelled_by = spin->relations(QAccessible::Label);
        QCOMPARE(labelled_by.size(), 1);
        QCOMPARE(labelled_by.first().first->text(QAccessible::Name), label);
    }
}

void TestSettingsWindow::form_at_start()
{
    QCOMPARE(window->windowTitle(), expected::title);
    QCOMPARE(window->size(), expected::settings_size);
    // The form alone fills the window: no menu, tool or status bar takes a share.
    QTRY_COMPARE(window->centralWidget()->geometry(), window->rect());

    auto *form = qobject_cast<QVBoxLayout *>(window->centralWidget()->layout());
    QVERIFY(form);
    QCOMPARE(form->spacing(), 14);
    QCOMPARE(form->contentsMargins(), QMargins(20, 18, 20, 8));
    // Four rows and, at index 4, the credit label, which sits in the form directly and not in a
    // row.
    QCOMPARE(form->count(), 5);

    // Each row from left to right as text_of() gives it, so the spin boxes appear by object name
    // and the order of the buttons counts.
    const QList<QStringList> rows = {
        {QStringLiteral("工作间隔(分钟):"), QStringLiteral("spin_interval")},
        {QStringLiteral("休息时长(秒):"), QStringLiteral("spin_rest")},
        {QStringLiteral("未选择图片(默认黑屏)"), QStringLiteral("选择休息背景图")},
        {QStringLiteral("启动后台计时"), QStringLiteral("停止计时"), QStringLiteral("彻底退出软件")},
    };
    for (int r = 0; r < rows.size(); ++r) {
        auto *row = qobject_cast<QHBoxLayout *>(form->itemAt(r)->layout());
        QVERIFY2(row, qPrintable(QStringLiteral("row %1 is not a horizontal row").arg(r)));
        QStringList texts;
        for (int i = 0; i < row->count(); ++i)
            texts << text_of(row->itemAt(i));
        QCOMPARE(texts, rows.at(r));
    }
    auto *credit = qobject_cast<QLabel *>(form->itemAt(4)->widget());
    QVERIFY(credit);
    QVERIFY(credit->wordWrap());
    QVERIFY(credit->text().contains(QStringLiteral("Tolumar 团队")));

    struct Range
    {
        const char *name;
        int min, max, value;
    };
    // Minimum, maximum and starting value. The value is compared as shown text, so a prefix or
    // suffix in the box would fail as well.
    for (const Range &r : {Range{"spin_interval", 1, 180, 20}, Range{"spin_rest", 5, 300, 10}}) {
        auto *spin = child<QSpinBox>(*window, r.name);
        QCOMPARE(spin->minimum(), r.min);
        QCOMPARE(spin->maximum(), r.max);
        QCOMPARE(spin->text(), QString::number(r.value));
    }

    // Covers every timer below the window, whatever its name: nothing may run before the first
    // start.
    for (QTimer *timer : window->findChildren<QTimer *>())
        QVERIFY2(!timer->isActive(), qPrintable(timer->objectName()));
    QCOMPARE(rest_screens().size(), 0);
}

// Each row begins with a new window, whose form says 20 minutes and 10 seconds. The expected timer
// values are periods in milliseconds: 20 minutes are 20 * 60 * 1000 = 1200000, and the longest,
// 180 minutes, are 10800000, which still fits an int.
void TestSettingsWindow::cycle_follows_its_state_table_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("work_ms"); // period of a running work timer, 0 when stopped
    QTest::addColumn<int>("rest_ms"); // the same for the rest-over timer
    QTest::addColumn<int>("screen_sec"); // count on the rest screen held, -1 for none
    QTest::addColumn<bool>("screen_shown");

    QTest::newRow("idle: stop") << "stop" << 0 << 0 << -1 << false;
    QTest::newRow("idle: start") << "start" << 1200000 << 0 << -1 << false;
    QTest::newRow("idle: start, shortest") << "set 1 5, start" << 60000 << 0 << -1 << false;
    QTest::newRow("idle: start, longest") << "set 180 300, start" << 10800000 << 0 << -1 << false;
    // A second start takes the form's new values and begins a new period: 7 minutes are 420000 ms.
    QTest::newRow("working: start again reads the form") << "start, set 7 30, start" << 420000 << 0 << -1 << false;
    QTest::newRow("working: stop") << "start, stop" << 0 << 0 << -1 << false;
    QTest::newRow("working: work over") << "start, work-over" << 0 << 10000 << 10 << true;
    QTest::newRow("working: work over, longest") << "set 180 300, start, work-over" << 0 << 300000 << 300 << true;
    QTest::newRow("resting: rest over") << "set 1 5, start, work-over, rest-over" << 60000 << 0 << -1 << false;
    // A start during a rest sets the work timer going with the new 3 minutes, but the rest under
    // way keeps its 10 seconds and its screen. From here both timers run, the state the rows named
    // "both" begin with.
    QTest::newRow("resting: start") << "start, work-over, set 3 20, start" << 180000 << 10000 << 10 << true;
    // Stop halts the two timers only; the rest screen stays up and runs on its own timer.
    QTest::newRow("resting: stop keeps the screen counting") << "start, work-over, stop" << 0 << 0 << 10 << true;
    // A count of 0 is not the same as -1: the screen has closed but the window still holds it.
    QTest::newRow("resting: stop, then the count runs out")
        << "start, work-over, stop, count-out" << 0 << 0 << 0 << false;
    // The screen closing by itself does not begin the next work period; that waits for the
    // rest-over timer, which is still running.
    QTest::newRow("resting: count runs out before the time-out")
        << "start, work-over, count-out" << 0 << 10000 << 0 << false;
    // The work timer is already running when the rest ends, and is started again from zero with
    // the 2 minutes of the last start.
    QTest::newRow("both: rest over restarts work")
        << "start, work-over, set 2 30, start, rest-over" << 120000 << 0 << -1 << false;
    // The work period ends during a rest of 300 seconds. The old screen goes, and a new one with
    // the 5 seconds of the second start takes its place.
    QTest::newRow("both: work over replaces the rest")
        << "set 1 300, start, work-over, set 1 5, start, work-over" << 0 << 5000 << 5 << true;
    QTest::newRow("both: stop") << "start, work-over, start, stop" << 0 << 0 << 10 << true;
}

void TestSettingsWindow::cycle_follows_its_state_table()
{
    QFETCH(QString, script);
    QFETCH(int, work_ms);
    QFETCH(int, rest_ms);
    QFETCH(int, screen_sec);
    QFETCH(bool, screen_shown);

    run(script);

    struct Expect
    {
        QTimer *timer;
        int period;
    };
    for (const Expect &e : {Expect{work_timer(), work_ms}, Expect{rest_over_timer(), rest_ms}}) {
        // A period of 0 stands for a stopped timer, whose interval is then not looked at.
        QCOMPARE(e.timer->isActive(), e.period != 0);
        if (e.period) {
            QCOMPARE(e.timer->interval(), e.period);
            // Started (or restarted) just now, from zero.
            QVERIFY(e.timer->remainingTime() > e.period - 1000);
        }
    }
    const QList<RestScreen *> screens = rest_screens();
    // At most one screen is ever held, visible or not.
    QCOMPARE(screens.size(), screen_sec < 0 ? 0 : 1);
    if (screen_sec >= 0) {
        QCOMPARE(screens.first()->isVisible(), screen_shown);
        QCOMPARE(screens.first()->findChild<QLabel *>(QStringLiteral("count_label"))->text(),
                 expected::countdown(screen_sec));
    }
    // Every rest released the previous screen before it built its own.
    QCOMPARE(watch->most_alive(), script.contains(QLatin1String("work-over")) ? 1 : 0);
}

void TestSettingsWindow::later_rests_keep_the_values_of_the_last_start()
{
    // The 9 and 99 are typed in after the start and must have no effect: rests stay at 15 seconds
    // and work at 2 minutes until the next start. A whole cycle is run to see that the values also
    // hold the second time.
    run(QStringLiteral("set 2 15, start, set 9 99, work-over"));
    QCOMPARE(rest_over_timer()->interval(), 15000);
    run(QStringLiteral("rest-over"));
    QCOMPARE(work_timer()->interval(), 120000);
    run(QStringLiteral("work-over"));
    QCOMPARE(rest_over_timer()->interval(), 15000);
    QCOMPARE(rest_screens().first()->findChild<QLabel *>(QStringLiteral("count_label"))->text(),
             expected::countdown(15));
}

void TestSettingsWindow::stopped_rest_screen_is_replaced_at_the_next_rest()
{
    run(QStringLiteral("start, work-over, stop, count-out"));
    // A QPointer turns null when its object is destroyed, which is how the test can tell that the
    // old screen was deleted and not merely hidden. After the count-out it is closed but still
    // held, so first() is valid.
    QPointer<RestScreen> old_screen = rest_screens().first();
    run(QStringLiteral("start, work-over"));
    QVERIFY(old_screen.isNull());
    QCOMPARE(rest_screens().size(), 1);
    QVERIFY(rest_screens().first()->isVisible());
}

void TestSettingsWindow::sleep_as_long_as_the_rest_counts_as_the_rest_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("work_left"); // what a running work timer has left, -1 when stopped
    QTest::addColumn<int>("rest_left"); // the same for the rest-over timer
    QTest::addColumn<int>("screen_sec"); // count on the rest screen held, -1 for none
    QTest::addColumn<bool>("screen_shown");

    // A work period with 5 seconds left and a rest of 30 seconds, so 30000 ms is the length at
    // which a sleep begins to count as a rest.
    const QString working = QStringLiteral("set 1 30, start, work-left 5000, ");
    // Ten seconds into a rest of 30 the timer has 20 left, so a sleep can outlast the remainder
    // and still be shorter than a whole rest.
    const QString resting = QStringLiteral("set 1 30, start, work-over, rest-left 20000, ");
    // One millisecond short of the rest: the timer goes on with the 5000 it had. At exactly 30000,
    // in the next row, a full period of 60000 begins.
    QTest::newRow("work: shorter than the rest") << working + "sleep 29999" << 5000 << -1 << -1 << false;
    QTest::newRow("work: as long as the rest") << working + "sleep 30000" << 60000 << -1 << -1 << false;
    QTest::newRow("work: a night") << working + "sleep 28800000" << 60000 << -1 << -1 << false;
    // The time asleep is not taken off the rest: 20000 ms are still left, and the screen still
    // shows 30 because it has not ticked.
    QTest::newRow("rest: shorter than its remainder") << resting + "sleep 10000" << -1 << 20000 << 30 << true;
    // Only a sleep as long as a whole rest counts as one.
    QTest::newRow("rest: past its remainder, shorter than the rest")
        << resting + "sleep 25000" << -1 << 20000 << 30 << true;
    // The rest ends early, its screen is removed and a new work period begins.
    QTest::newRow("rest: as long as the rest") << resting + "sleep 30000" << 60000 << -1 << -1 << false;
    // Both timers were running. The values of the last start decide: a rest of 10 seconds to
    // compare the sleep with, and 2 minutes of work afterwards.
    QTest::newRow("rest with work timer: a night")
        << "set 1 30, start, work-over, set 2 10, start, sleep 28800000" << 120000 << -1 << -1 << false;
    // A stopped cycle stays stopped, however long the sleep.
    QTest::newRow("stopped") << "set 1 30, start, stop, sleep 28800000" << -1 << -1 << -1 << false;
    QTest::newRow("stopped in a rest: the screen counts on")
        << "set 1 30, start, work-over, stop, sleep 28800000" << -1 << -1 << 30 << true;
    // A wake on its own finds the timers still running. A short one leaves them alone, while a
    // long one, in the next row, starts a work period as usual.
    QTest::newRow("no sleep announced: short") << working + "woke 1000" << 5000 << -1 << -1 << false;
    QTest::newRow("no sleep announced: a night") << resting + "woke 28800000" << 60000 << -1 << -1 << false;
}

// The same on every system: on Linux Qt's timers stand still through a sleep,
// on Windows one due during it fires on waking.
void TestSettingsWindow::sleep_as_long_as_the_rest_counts_as_the_rest()
{
    QFETCH(QString, script);
    QFETCH(int, work_left);
    QFETCH(int, rest_left);
    QFETCH(int, screen_sec);
    QFETCH(bool, screen_shown);

    run(script);

    struct Expect
    {
        QTimer *timer;
        int left;
    };
    // -1 stands for a stopped timer here, since 0 would be a possible time left.
    for (const Expect &e : {Expect{work_timer(), work_left}, Expect{rest_over_timer(), rest_left}}) {
        QCOMPARE(e.timer->isActive(), e.left >= 0);
        // For 60000 the accepted range is 59000 to 66100: a second for the test itself to run, and
        // above that the 5% taken twice, with a little to spare.
        if (e.left >= 0) {
            // (A coarse timer may fire up to 5% late, and be held and restarted as such.)
            QVERIFY2(e.timer->remainingTime() > e.left - 1000 && e.timer->remainingTime() < e.left * 11 / 10 + 100,
                     qPrintable(
                         QStringLiteral("%1 has %2 ms left").arg(e.timer->objectName()).arg(e.timer->remainingTime())));
        }
    }
    const QList<RestScreen *> screens = rest_screens();
    QCOMPARE(screens.size(), screen_sec < 0 ? 0 : 1);
    if (screen_sec >= 0) {
        QCOMPARE(screens.first()->isVisible(), screen_shown);
        QCOMPARE(screens.first()->findChild<QLabel *>(QStringLiteral("count_label"))->text(),
                 expected::countdown(screen_sec));
    }
    // The next sleep starts from a clean slate: a short one now changes nothing.
    const int work_before = work_timer()->isActive() ? work_timer()->remainingTime() : -1;
    // One second is shorter than either rest used in the table, 10 or 30 seconds. Time left over
    // from the first sleep would show here as a rest that was never taken.
    run(QStringLiteral("sleep 1000"));
    // Only whether the timers run is compared, not what they have left.
    QCOMPARE(work_timer()->isActive(), work_before >= 0);
    QCOMPARE(rest_over_timer()->isActive(), rest_left >= 0);
}

void TestSettingsWindow::picture_dialog_data()
{
    QTest::addColumn<bool>("cancel_second");
    QTest::newRow("pick, then pick another") << false;
    QTest::newRow("pick, then cancel") << true;
}

void TestSettingsWindow::picture_dialog()
{
    QFETCH(bool, cancel_second);
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.png"));
    const QString second = dir.filePath(QStringLiteral("second.jpg"));
    // Plain pictures in two colours, so any single pixel tells which file a rest screen shows.
    QVERIFY(test_support::two_halves(QSize(64, 48), Qt::green, Qt::green).save(first));
    QVERIFY(test_support::two_halves(QSize(64, 48), Qt::red, Qt::red).save(second));

    QWidget *parent = window.get();
    // Has to be called before each click on the pick button, because the label is checked as soon
    // as the click returns. An empty path stands for cancelling. The dialog's title, filter and
    // parent are checked on both occasions.
    auto answer = [parent](const QString &path) {
        test_support::answer_file_dialog(path, [parent](QFileDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), expected::picture_caption);
            QCOMPARE(dialog->nameFilters(), QStringList{expected::picture_filter});
            QCOMPARE(dialog->parentWidget(), parent);
        });
    };

    // Picked while the cycle runs: the next rest shows it without a new start.
    run(QStringLiteral("start"));
    answer(first);
    QTest::mouseClick(child<QPushButton>(*window, "btn_pick"), Qt::LeftButton);
    QCOMPARE(child<QLabel>(*window, "lbl_img")->text(), first);
    run(QStringLiteral("work-over"));
    // Asks for the current rest screen at every call, since each rest builds a new one.
    auto picture_of
        = [] { return rest_screens().first()->findChild<QLabel *>(QStringLiteral("bg_label"))->pixmap().toImage(); };
    QVERIFY(test_support::near(picture_of().pixelColor(0, 0), Qt::green));

    // The second pick is made while a rest screen is up; the test then looks at the screen of the
    // rest after it.
    answer(cancel_second ? QString() : second);
    QTest::mouseClick(child<QPushButton>(*window, "btn_pick"), Qt::LeftButton);
    const QString expected = cancel_second ? first : second;
    QCOMPARE(child<QLabel>(*window, "lbl_img")->text(), expected);
    run(QStringLiteral("rest-over, work-over"));
    // Cancelling must keep the first picture and not clear the choice.
    QVERIFY(test_support::near(picture_of().pixelColor(0, 0), cancel_second ? Qt::green : Qt::red));
}

void TestSettingsWindow::close_request_minimises_and_the_cycle_goes_on()
{
    run(QStringLiteral("start"));
    // close() returns false when the window refuses the request. Qt still counts a minimised
    // window as visible, so isVisible() in the next line holds as well.
    QVERIFY(!window->close());
    QVERIFY(window->isVisible());
    // The window system may report the new state a little later, so it is awaited.
    QTRY_VERIFY(window->windowState() & Qt::WindowMinimized);
    QVERIFY(work_timer()->isActive());
    run(QStringLiteral("work-over"));
    QCOMPARE(rest_screens().size(), 1);
}

void TestSettingsWindow::safe_quit_ends_the_event_loop_with_zero_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("minimised");
    // What is pressed, all of it within one turn of the event loop.
    QTest::addColumn<QStringList>("presses");

    struct State
    {
        const char *name;
        const char *script;
        bool minimised;
    };
    const State states[] = {
        {"idle, normal", "", false},
        {"idle, minimised", "", true},
        {"working, minimised", "start", true},
        {"resting, normal", "start, work-over", false},
        {"resting, minimised", "start, work-over", true},
        {"stopped rest still counting", "start, work-over, stop", false},
    };
    // Two ways to quit in six states give twelve rows, with names such as "button, resting,
    // minimised". The two rows after them press twice.
    for (const char *press : {"button", "tray item"})
        for (const State &state : states)
            QTest::addRow("%s, %s", press, state.name)
                << QString::fromLatin1(state.script) << state.minimised << QStringList{QLatin1String(press)};
    // The second press arrives when quitting has already begun, and must do no harm.
    QTest::newRow("button twice, resting")
        << "start, work-over" << false << QStringList{QStringLiteral("button"), QStringLiteral("button")};
    QTest::newRow("tray item and button, resting")
        << "start, work-over" << false << QStringList{QStringLiteral("tray item"), QStringLiteral("button")};
}

void TestSettingsWindow::safe_quit_ends_the_event_loop_with_zero()
{
    QFETCH(QString, script);
    QFETCH(bool, minimised);
    QFETCH(QStringList, presses);
    run(script);
    if (minimised)
        window->showMinimized();

    auto *button = child<QPushButton>(*window, "btn_quit");
    QAction *item = nullptr;
    // The tray item has no name to look for, so it is found by its text, the second in the
    // expected list.
    for (QAction *action : window->findChild<QSystemTrayIcon *>()->contextMenu()->actions())
        if (action->text() == expected::tray_items.at(1))
            item = action;
    QVERIFY(item);
    // Runs once the event loop below has started; a quit asked for before that would have no
    // effect. The captured locals stay valid because exec_with_watchdog() returns within this
    // function.
    QTimer::singleShot(0, window.get(), [&] {
        for (const QString &press : presses) {
            if (press == QLatin1String("button"))
                button->click();
            else
                item->trigger();
        }
    });
    QCOMPARE(test_support::exec_with_watchdog(), 0);

    // The window object still exists at this point, so the screens, timers and tray icon must have
    // been dealt with by quitting itself and not by the destructor.
    QCOMPARE(rest_screens().size(), 0);
    QVERIFY(!work_timer()->isActive());
    QVERIFY(!rest_over_timer()->isActive());
    QVERIFY(!window->findChild<QSystemTrayIcon *>()->isVisible());
}

QTEST_MAIN(TestSettingsWindow)
#include "tst_settings_window.moc"
