// The whole cycle of the real executable at twenty times the clock, set up by
// keyboard and mouse: the settings window at its size with its form, a rest
// after the interval over everything on the output, counting down, gone after
// its length, and the next one after the next interval.

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include "desktop.h"
#include "expected.h"
#include "images.h"

using desktop::Program;
using desktop::Session;
using desktop::SettingsWindow;
using desktop::Window;

namespace {

// Why another window is stacked above the rest on its output; empty when none is.
QString above_the_rest(const Window &rest)
{
    // An overlay of the layer shell is above every window.
    for (const Window &overlay : Session::get().rest_overlays())
        if (overlay.id == rest.id)
            return QString();
    const QList<Window> stack = Session::get().all_windows();
    bool above = false;
    for (const Window &w : stack) {
        if (w.id == rest.id)
            above = true;
        else if (above && w.shown && w.frame.intersects(rest.content))
            return QStringLiteral("\"%1\" (%2) is above the rest").arg(w.title, w.id);
    }
    return above ? QString() : QStringLiteral("the rest is not in the stacking order");
}

} // namespace

class TestCycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void settings_window_starts_at_its_size_with_its_form();
    void rest_comes_counts_down_goes_and_comes_again_data();
    void rest_comes_counts_down_goes_and_comes_again();

private:
    QTemporaryDir dir;
};

void TestCycle::initTestCase()
{
    QVERIFY(dir.isValid());
}

void TestCycle::settings_window_starts_at_its_size_with_its_form()
{
    Program program(Program::Options{});
    SettingsWindow settings(program);
    QVERIFY(settings.wait_shown());
    QCOMPARE(settings.window().title, expected::title);
    QCOMPARE(settings.window().content.size(), expected::settings_size);
    // (The interval's spin box has the keyboard, and its caret blinks.)
    for (const char *widget : {"spin_rest", "btn_pick", "btn_start", "btn_stop", "btn_quit"})
        QVERIFY2(settings.shows_as_built(widget), widget);
}

void TestCycle::rest_comes_counts_down_goes_and_comes_again_data()
{
    QTest::addColumn<QColor>("left"); // the picture's halves; invalid for no picture
    QTest::addColumn<QColor>("right");
    QTest::newRow("black") << QColor() << QColor();
    // Square, so its aspect ratio differs from the output's: cropped, not
    // stretched. The window manager's part is the same over black.
    if (!desktop::window_manager_rows_only())
        QTest::newRow("square picture") << QColor(Qt::green) << QColor(Qt::blue);
}

void TestCycle::rest_comes_counts_down_goes_and_comes_again()
{
    QFETCH(QColor, left);
    QFETCH(QColor, right);
    SESSION_SKIPS();
    Session &session = Session::get();
    // One minute of work passes in three seconds, and 200 s of rest in ten,
    // time enough to judge it on a loaded machine.
    Program::Options options;
    options.clock_rate = 20;
    Program program(options);
    SettingsWindow settings(program);
    QVERIFY(settings.wait_shown());
    if (left.isValid()) {
        const QString picture = dir.filePath(QStringLiteral("square.jpg"));
        QVERIFY(test_support::two_halves(QSize(600, 600), left, right).save(picture, "JPEG", 95));
        QVERIFY(settings.choose_picture(picture));
    }
    QVERIFY(settings.type_into("spin_interval", 1));
    QVERIFY(settings.type_into("spin_rest", 200));
    settings.click("btn_start");

    const Window first = desktop::rest_screen(program.pid());
    QElapsedTimer resting;
    resting.start();
    QVERIFY2(!first.id.isEmpty(),
             qPrintable(QStringLiteral("no rest came; the program's windows: %1")
                            .arg(desktop::describe(session.windows_of(program.pid())))));
    QString why;
    SESSION_EXPECTS();
    QVERIFY2(QTest::qWaitFor([&] { return (why = above_the_rest(first)).isEmpty(); }, 5000), qPrintable(why));
    QVERIFY2(QTest::qWaitFor([&] { return (why = desktop::shows_only_the_rest(left, right)).isEmpty(); }, 5000),
             qPrintable(why));
    const QRect output = session.outputs().value(0);
    const QRect lower(output.left(), output.bottom() - output.height() / 14, output.width(), output.height() / 14);
    const QImage count = session.screenshot().copy(lower);
    QVERIFY2(QTest::qWaitFor([&] { return session.screenshot().copy(lower) != count; }, 5000),
             "the countdown does not count");

    // Gone after its 200 s, and one minute later the next rest comes.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     for (const Window &w : desktop::rest_windows(program.pid()))
                         if (w.id == first.id)
                             return false;
                     return true;
                 },
                 30000),
             "the rest did not go after its length");
    // 200 s at twenty times the clock are ten: seen late, gone at once, still more than seven.
    QVERIFY2(resting.elapsed() > 7000,
             qPrintable(QStringLiteral("the rest went after %1 ms of its 10 s").arg(resting.elapsed())));
    const Window second = desktop::rest_screen(program.pid());
    QVERIFY2(!second.id.isEmpty(), "no second rest came");
    QVERIFY(program.running());
}

QTEST_MAIN(TestCycle)
#include "tst_cycle.moc"
