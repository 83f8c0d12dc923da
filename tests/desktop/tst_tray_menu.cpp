// The real executable's tray icon as the session's tray host shows it: its
// title and drawn icon, its menu of two items, 打开设置 bringing the settings
// window back, and a click on the icon doing nothing. Its exits are tst_exits'.

#include <QTest>

#include <algorithm>

#include "desktop.h"
#include "expected.h"
#include "images.h"

using desktop::Program;
using desktop::Session;
using desktop::SettingsWindow;
using desktop::TrayClick;
using desktop::Window;
using test_support::near;

namespace {

QStringList ids(const QList<Window> &windows)
{
    QStringList found;
    for (const Window &w : windows)
        if (w.shown)
            found << w.id;
    std::sort(found.begin(), found.end());
    return found;
}

// Where a window is in the session's stacking, from the bottom; -1 when it is not there.
int stacked_at(const QString &id)
{
    const QList<Window> windows = Session::get().all_windows();
    for (int i = 0; i < windows.size(); ++i)
        if (windows.at(i).id == id)
            return i;
    return -1;
}

} // namespace

class TestTrayMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void icon_shows_the_title_and_the_drawn_icon();
    void menu_offers_its_two_items();
    void open_settings_brings_the_window_back_data();
    void open_settings_brings_the_window_back();
    void clicking_the_icon_does_nothing_data();
    void clicking_the_icon_does_nothing();
};

void TestTrayMenu::initTestCase()
{
    if (Session::get().tray_kind() == desktop::TrayKind::None)
        QSKIP("no tray host in this session");
}

void TestTrayMenu::icon_shows_the_title_and_the_drawn_icon()
{
    Program program(Program::Options{});
    Session &session = Session::get();
    QVERIFY2(session.tray_icon_shown(program.pid(), 10000), "no icon in the tray");
    QCOMPARE(session.tray_title(program.pid()), expected::title);

    // The 64-pixel design, as given or scaled to the slot: a blue square, a white disc.
    QImage icon;
    auto drawn = [&] {
        icon = session.tray_icon_image(program.pid());
        return !icon.isNull() && near(icon.pixelColor(icon.rect().center()), Qt::white, 8);
    };
    // Once drawn: compositing window managers fade the tray host in.
    QVERIFY2(QTest::qWaitFor(drawn, 5000), "no white disc in the middle of the icon");
    const QRect inside = icon.rect().adjusted(2, 2, -2, -2);
    for (QPoint p : {inside.topLeft(), inside.topRight(), inside.bottomLeft(), inside.bottomRight()})
        QVERIFY2(near(icon.pixelColor(p), expected::tray_blue, 8), qPrintable(icon.pixelColor(p).name()));
}

void TestTrayMenu::menu_offers_its_two_items()
{
    Program program(Program::Options{});
    SettingsWindow settings(program);
    QVERIFY(settings.wait_shown());
    QVERIFY(Session::get().tray_icon_shown(program.pid(), 10000));
    QCOMPARE(Session::get().tray_menu(program.pid()), expected::tray_items);
    QVERIFY(program.running());
}

enum class Before { Normal, Minimised, Buried };
Q_DECLARE_METATYPE(Before)

void TestTrayMenu::open_settings_brings_the_window_back_data()
{
    QTest::addColumn<Before>("before");
    QTest::newRow("already normal") << Before::Normal;
    QTest::newRow("minimised") << Before::Minimised;
    QTest::newRow("under another window") << Before::Buried;
}

void TestTrayMenu::open_settings_brings_the_window_back()
{
    QFETCH(Before, before);
    Session &session = Session::get();
    Program program(Program::Options{});
    SettingsWindow settings(program);
    QVERIFY(settings.wait_shown());
    const QSize size = settings.window().content.size();
    QCOMPARE(size, expected::settings_size);
    QVERIFY(session.tray_icon_shown(program.pid(), 10000));
    std::unique_ptr<desktop::OtherClient> other;
    Window buried_by;
    if (before == Before::Buried) {
        // Over the settings window, as when the user works in another program.
        other = session.start_other(false, settings.window().frame.adjusted(-20, -20, 20, 20));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         buried_by = session.windows_of(other->pid()).value(0);
                         return buried_by.focused && stacked_at(buried_by.id) > stacked_at(settings.window().id);
                     },
                     10000),
                 "the other window did not come above the settings window with the keyboard");
    } else if (before == Before::Minimised) {
        session.request_close(settings.window());
        QVERIFY2(QTest::qWaitFor([&] { return settings.window().minimised; }, 10000),
                 "the close request did not minimise the window");
    }

    QVERIFY(session.tray_choose(program.pid(), expected::tray_items.at(0)));
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const Window w = settings.window();
                     return w.shown && !w.minimised;
                 },
                 10000),
             qPrintable(desktop::describe(session.windows_of(program.pid()))));
    if (other) {
        // Where it is known not to come above, watched long enough to see that
        // it now does, not to the deadline of a window that comes.
        const bool known_to_fail = desktop::current_expectation().kind == desktop::Expectation::Fail;
        SESSION_EXPECTS();
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return settings.window().focused
                             && stacked_at(settings.window().id) > stacked_at(buried_by.id);
                     },
                     known_to_fail ? 3000 : 10000),
                 qPrintable(QStringLiteral("the settings window did not come above the other window with the "
                                           "keyboard: %1")
                                .arg(desktop::describe(session.all_windows()))));
    }
    // Back in full, at its size, and painted.
    QVERIFY2(QTest::qWaitFor([&] { return settings.shows_as_built("btn_quit"); }, 10000),
             "the settings window is not painted in full");
    QCOMPARE(settings.window().content.size(), size);
    QVERIFY(program.running());
}

void TestTrayMenu::clicking_the_icon_does_nothing_data()
{
    QTest::addColumn<TrayClick>("how");
    QTest::newRow("click") << TrayClick::Left;
    QTest::newRow("double click") << TrayClick::Double;
    QTest::newRow("middle click") << TrayClick::Middle;
}

void TestTrayMenu::clicking_the_icon_does_nothing()
{
    QFETCH(TrayClick, how);
    Session &session = Session::get();
    Program program(Program::Options{});
    SettingsWindow settings(program);
    QVERIFY(settings.wait_shown());
    QVERIFY(session.tray_icon_shown(program.pid(), 10000));
    session.request_close(settings.window());
    QVERIFY(QTest::qWaitFor([&] { return settings.window().minimised; }, 10000));
    const QStringList before = ids(session.windows_of(program.pid()));

    QVERIFY(session.tray_click(program.pid(), how));
    // Asked again once the clicks are handled: the menu's items come from the
    // program, after what the clicks started.
    QCOMPARE(session.tray_menu(program.pid()), expected::tray_items);
    // Watched for half a second more: what a click would show comes at once.
    QVERIFY(!QTest::qWaitFor([&] { return ids(session.windows_of(program.pid())) != before; }, 500));
    QVERIFY(settings.window().minimised);
    QVERIFY(program.running());
    QVERIFY(session.tray_icon_shown(program.pid(), 0));
}

QTEST_MAIN(TestTrayMenu)
#include "tst_tray_menu.moc"
