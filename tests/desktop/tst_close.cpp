// The window manager's close, on the real executable's windows: the settings
// window steps out of the way while the cycle runs on, and a rest cannot be
// closed at all. Every wait has its own deadline and says what it waited for.

#include <QTest>

#include "desktop.h"
#include "expected.h"

using desktop::Program;
using desktop::Session;
using desktop::SettingsWindow;
using desktop::Window;

namespace {

enum class Close { TitleBarButton, CloseRequest, AltF4 };

// The program at twenty times the clock, working a one-minute interval (three
// seconds) towards a rest of 300 s (fifteen).
bool start_working(SettingsWindow &settings)
{
    if (!settings.wait_shown() || !settings.type_into("spin_interval", 1) || !settings.type_into("spin_rest", 300))
        return false;
    settings.click("btn_start", true);
    return true;
}

Program::Options fast_clock()
{
    Program::Options options;
    options.clock_rate = 20;
    return options;
}

} // namespace

Q_DECLARE_METATYPE(Close)

class TestClose : public QObject
{
    Q_OBJECT

private slots:
    void close_gets_the_settings_window_out_of_the_way_data();
    void close_gets_the_settings_window_out_of_the_way();
    void rest_cannot_be_closed_data();
    void rest_cannot_be_closed();
};

void TestClose::close_gets_the_settings_window_out_of_the_way_data()
{
    QTest::addColumn<Close>("how");
    QTest::newRow("title-bar close button") << Close::TitleBarButton;
    QTest::newRow("window manager's close request") << Close::CloseRequest;
}

void TestClose::close_gets_the_settings_window_out_of_the_way()
{
    QFETCH(Close, how);
    SESSION_SKIPS();
    Session &session = Session::get();
    Program program(fast_clock());
    SettingsWindow settings(program);
    QVERIFY(start_working(settings));

    if (how == Close::TitleBarButton) {
        const QPoint button = session.close_button(settings.window());
        if (button.isNull())
            QSKIP("no close button found on a title bar here");
        // The first click on a window just mapped now and then goes astray
        // (mutter, with the window drawn, still and active); a user clicks again.
        for (int attempt = 0; attempt < 3 && settings.window().shown; ++attempt) {
            session.click(button);
            (void)QTest::qWaitFor([&] { return !settings.window().shown; }, 3000);
        }
    } else {
        QVERIFY(session.request_close(settings.window()));
    }
    SESSION_EXPECTS();
    QVERIFY2(QTest::qWaitFor([&] { return !settings.window().shown; }, 5000),
             qPrintable(QStringLiteral("the settings window is still in the way 5 s after the close: %1")
                            .arg(desktop::describe(session.windows_of(program.pid())))));
    // Minimised, or hidden to the tray: the program and its cycle run on.
    QVERIFY(program.running());
    QVERIFY2(!desktop::rest_screen(program.pid()).id.isEmpty(), "no rest came after the close");
}

void TestClose::rest_cannot_be_closed_data()
{
    QTest::addColumn<Close>("how");
    QTest::newRow("alt+F4") << Close::AltF4;
    QTest::newRow("window manager's close request") << Close::CloseRequest;
}

void TestClose::rest_cannot_be_closed()
{
    QFETCH(Close, how);
    SESSION_SKIPS();
    Session &session = Session::get();
    Program program(fast_clock());
    SettingsWindow settings(program);
    QVERIFY(start_working(settings));
    const Window rest = desktop::rest_screen(program.pid());
    QVERIFY2(!rest.id.isEmpty(), "no rest came");
    // The keys go to the window with the keyboard: the rest, once it has it.
    QVERIFY2(
        QTest::qWaitFor([&] { return desktop::rest_screen(program.pid(), 0).focused; }, 10000),
        qPrintable(
            QStringLiteral("the rest does not get the keyboard: %1").arg(desktop::describe(session.all_windows()))));

    if (how == Close::AltF4)
        session.key(QStringLiteral("alt+F4"));
    else
        QVERIFY(session.request_close(rest));
    // Watched for two seconds: a close that is obeyed takes the window at once.
    SESSION_EXPECTS();
    QVERIFY2(!QTest::qWaitFor(
                 [&] {
                     for (const Window &w : session.windows_of(program.pid()))
                         if (w.id == rest.id)
                             return !w.shown;
                     return true;
                 },
                 2000),
             "the rest went at the window manager's close");
    QVERIFY(program.running());
    QString why;
    QVERIFY2(QTest::qWaitFor([&] { return (why = desktop::shows_only_the_rest()).isEmpty(); }, 5000), qPrintable(why));
}

QTEST_MAIN(TestClose)
#include "tst_close.moc"
