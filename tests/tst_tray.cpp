/*
 * Checks the tray icon that a MainSettingWindow brings with it: its picture, its menu, and what
 * the menu's two items do to the window and the program. Each test builds a window of its own,
 * reaches the icon through tray_of, and picks menu items by position, 0 to open the settings and 1
 * to quit. The slots ending in _data supply the rows for the test of the same name.
 */
#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include "settings_window.h"
#include "test_support.h"

class TestTray : public QObject
{
    Q_OBJECT

private slots:
    void icon_is_shown_before_the_window();
    void icon_is_drawn_in_memory();
    void menu_has_two_items();
    void open_settings_restores_the_window_data();
    void open_settings_restores_the_window();
    void open_settings_activates_only_a_window_away_data();
    void open_settings_activates_only_a_window_away();
    void quit_item_ends_the_event_loop_with_zero();
    void activating_the_icon_does_nothing();

private:
    // Found by type among the window's children, so it relies on the window being the icon's
    // parent; without such a child the result is null.
    static QSystemTrayIcon *tray_of(MainSettingWindow &window)
    {
        return window.findChild<QSystemTrayIcon *>();
    }
};

void TestTray::icon_is_shown_before_the_window()
{
    // Never shown in this test, so the icon has to be visible from construction alone.
    MainSettingWindow window;
    QSystemTrayIcon *tray = tray_of(window);
    QVERIFY(tray);
    QCOMPARE(tray->parent(), &window);
    QVERIFY(tray->isVisible());
    QVERIFY(!window.isVisible());
    QCOMPARE(tray->toolTip(), QStringLiteral("Tolumar"));
    QCOMPARE(tray->toolTip(), window.windowTitle());
}

void TestTray::icon_is_drawn_in_memory()
{
    MainSettingWindow window;
    const QIcon icon = tray_of(window)->icon();
    QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(64, 64)});
    const QImage image = icon.pixmap(64, 64).toImage();
    QCOMPARE(image.size(), QSize(64, 64));

    const QColor blue(QStringLiteral("#2277cc"));
    // The disc is centred on (32, 32) with radius 16: x = 15 and x = 49 lie 17 away, just outside
    // the outline, while the white points below are at most 12 away.
    for (QPoint corner : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 63), QPoint(63, 63), QPoint(15, 32), QPoint(49, 32)})
        QCOMPARE(image.pixelColor(corner), blue);
    for (QPoint inside : {QPoint(32, 32), QPoint(20, 32), QPoint(44, 32), QPoint(32, 20), QPoint(32, 44)})
        QCOMPARE(image.pixelColor(inside), QColor(Qt::white));
    // The default pen outlines the disc in black, without antialiasing.
    QCOMPARE(image.pixelColor(16, 32), QColor(Qt::black));
    QCOMPARE(image.pixelColor(32, 16), QColor(Qt::black));
    // A disc of diameter 32, not a square: the bounding box's corner stays blue.
    QCOMPARE(image.pixelColor(18, 18), blue);
}

void TestTray::menu_has_two_items()
{
    MainSettingWindow window;
    QMenu *menu = tray_of(window)->contextMenu();
    QVERIFY(menu);
    // With no parent, the menu is not deleted along with the window's children.
    QCOMPARE(menu->parent(), nullptr);
    QStringList texts;
    for (QAction *action : menu->actions()) {
        QVERIFY(!action->isSeparator());
        QVERIFY(action->icon().isNull());
        texts << action->text();
    }
    // The order matters as well: the other tests trigger these items by index.
    QCOMPARE(texts, (QStringList{QStringLiteral("打开设置"), QStringLiteral("退出程序")}));
}

void TestTray::open_settings_restores_the_window_data()
{
    QTest::addColumn<bool>("minimised");
    QTest::newRow("minimised") << true;
    QTest::newRow("already normal") << false;
}

void TestTray::open_settings_restores_the_window()
{
    QFETCH(bool, minimised);
    MainSettingWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect normal = window.geometry();
    if (minimised) {
        // A close request minimises this window instead of hiding it; the state may change a
        // moment later, hence the retry.
        window.close();
        QTRY_VERIFY(window.windowState() & Qt::WindowMinimized);
    }
    tray_of(window)->contextMenu()->actions().at(0)->trigger();
    QTRY_COMPARE(window.windowState(), Qt::WindowNoState);
    QVERIFY(window.isVisible());
    QCOMPARE(window.geometry(), normal);
}

void TestTray::open_settings_activates_only_a_window_away_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("activated");
    QTest::newRow("minimised") << "minimised" << true;
    QTest::newRow("hidden") << "hidden" << true;
    QTest::newRow("shown normally") << "normal" << false;
}

void TestTray::open_settings_activates_only_a_window_away()
{
    QFETCH(QString, state);
    QFETCH(bool, activated);
    MainSettingWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (state == QLatin1String("minimised"))
        window.showMinimized();
    else if (state == QLatin1String("hidden"))
        window.hide();
    // Another window has the focus, as when the user works in it.
    QWidget other;
    other.show();
    other.activateWindow();
    // Without this wait the settings window could still be active from its own show, and the
    // checks below would prove nothing.
    QTRY_COMPARE(QApplication::activeWindow(), &other);

    tray_of(window)->contextMenu()->actions().at(0)->trigger();
    QTRY_VERIFY(window.isVisible());
    QCOMPARE(window.windowState(), Qt::WindowNoState);
    if (activated) {
        QTRY_COMPARE(QApplication::activeWindow(), &window);
    } else {
        // A missing activation gives no event to wait for, so a late one gets 50 ms to appear.
        QTest::qWait(50);
        QCOMPARE(QApplication::activeWindow(), &other);
    }
}

void TestTray::quit_item_ends_the_event_loop_with_zero()
{
    MainSettingWindow window;
    window.show();
    window.start_timer();
    test_support::fire(window.findChild<QTimer *>(QStringLiteral("work_timer")));
    QCOMPARE(test_support::rest_screens().size(), 1);

    QAction *quit = tray_of(window)->contextMenu()->actions().at(1);
    // Queued so that it runs inside the event loop; a quit before the loop starts would have no
    // effect.
    QTimer::singleShot(0, quit, &QAction::trigger);
    QCOMPARE(test_support::exec_with_watchdog(), 0);
    QCOMPARE(test_support::rest_screens().size(), 0);
    // The window still exists here, so quitting itself must have hidden the icon.
    QVERIFY(!tray_of(window)->isVisible());
}

void TestTray::activating_the_icon_does_nothing()
{
    MainSettingWindow window;
    window.showMinimized();
    QSystemTrayIcon *tray = tray_of(window);
    const QList<QWidget *> before = QApplication::topLevelWidgets();
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick})
        emit tray->activated(reason);
    QTest::qWait(50);
    QVERIFY(window.windowState() & Qt::WindowMinimized);
    QCOMPARE(QApplication::topLevelWidgets(), before);
    // Nor may a click on the icon start the work or rest countdown.
    for (QTimer *timer : window.findChildren<QTimer *>())
        QVERIFY(!timer->isActive());
}

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
