#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <memory>

#include "settings_window.h"
#include "offscreen.h"

class TestTray : public QObject
{
    Q_OBJECT

private slots:
    void icon_is_shown_before_the_window();
    void icon_is_drawn_in_memory();
    void menu_has_two_items();
    void open_settings_restores_the_window_data();
    void open_settings_restores_the_window();
    void open_settings_brings_the_window_to_the_front_data();
    void open_settings_brings_the_window_to_the_front();
    void activating_the_icon_does_nothing();

private:
    static QSystemTrayIcon *tray_of(MainSettingWindow &window) { return window.findChild<QSystemTrayIcon *>(); }
};

void TestTray::icon_is_shown_before_the_window()
{
    auto window = std::make_unique<MainSettingWindow>();
    QPointer<QSystemTrayIcon> tray = tray_of(*window);
    QVERIFY(tray);
    QVERIFY(tray->isVisible());
    QVERIFY(!window->isVisible());
    // The same text as the window's title.
    QCOMPARE(tray->toolTip(), expected::title);
    window.reset();
    QVERIFY2(tray.isNull(), "the tray icon outlives the settings window");
}

void TestTray::icon_is_drawn_in_memory()
{
    MainSettingWindow window;
    const QIcon icon = tray_of(window)->icon();
    QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(64, 64)});
    const QImage image = icon.pixmap(64, 64).toImage();

    // The rectangle 16, 16, 32, 32 outlined with the default one-pixel pen covers
    // 33 x 33 pixels; all the rest is the blue ground.
    QRect disc;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour == expected::tray_blue)
                continue;
            // Neither antialiasing nor any colour but the brush's and the pen's.
            QVERIFY2(colour == Qt::white || colour == Qt::black,
                     qPrintable(QStringLiteral("%1 at %2,%3").arg(colour.name()).arg(x).arg(y)));
            disc |= QRect(x, y, 1, 1);
        }
    QCOMPARE(disc, QRect(16, 16, 33, 33));
    // A white disc centred at 32, 32 whose black outline meets each side of the
    // rectangle at its middle.
    QCOMPARE(image.pixelColor(32, 32), QColor(Qt::white));
    for (QPoint edge : {QPoint(16, 32), QPoint(48, 32), QPoint(32, 16), QPoint(32, 48)})
        QCOMPARE(image.pixelColor(edge), QColor(Qt::black));
    for (QPoint inside : {QPoint(17, 32), QPoint(47, 32), QPoint(32, 17), QPoint(32, 47)})
        QCOMPARE(image.pixelColor(inside), QColor(Qt::white));
    // Round, not square: the rectangle's corners stay blue.
    for (QPoint corner : {QPoint(18, 18), QPoint(46, 18), QPoint(18, 46), QPoint(46, 46)})
        QCOMPARE(image.pixelColor(corner), expected::tray_blue);
}

void TestTray::menu_has_two_items()
{
    MainSettingWindow window;
    QMenu *menu = tray_of(window)->contextMenu();
    QVERIFY(menu);
    // A separator would show up here as an item without text.
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << action->text();
    QCOMPARE(texts, expected::tray_items);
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
        window.close();
        QTRY_VERIFY(window.windowState() & Qt::WindowMinimized);
    }
    tray_of(window)->contextMenu()->actions().at(0)->trigger();
    QTRY_COMPARE(window.windowState(), Qt::WindowNoState);
    QVERIFY(window.isVisible());
    QCOMPARE(window.geometry(), normal);
}

void TestTray::open_settings_brings_the_window_to_the_front_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("minimised") << "minimised";
    QTest::newRow("hidden") << "hidden";
    // Shown, but buried under the window the user works in.
    QTest::newRow("shown normally, under another window") << "normal";
}

void TestTray::open_settings_brings_the_window_to_the_front()
{
    QFETCH(QString, state);
    MainSettingWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect normal = window.geometry();
    if (state == QLatin1String("minimised"))
        window.showMinimized();
    else if (state == QLatin1String("hidden"))
        window.hide();
    // Another window has the focus, as when the user works in it.
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &other);

    tray_of(window)->contextMenu()->actions().at(0)->trigger();
    QTRY_VERIFY(window.isVisible());
    QCOMPARE(window.windowState(), Qt::WindowNoState);
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    QCOMPARE(window.geometry(), normal);
}

void TestTray::activating_the_icon_does_nothing()
{
    MainSettingWindow window;
    window.showMinimized();
    QSystemTrayIcon *tray = tray_of(window);
    const QList<QWidget *> before = QApplication::topLevelWidgets();
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick})
        emit tray->activated(reason);
    // Whatever a handler might have queued.
    QCoreApplication::processEvents();
    QVERIFY(window.windowState() & Qt::WindowMinimized);
    QCOMPARE(QApplication::topLevelWidgets(), before);
    for (QTimer *timer : window.findChildren<QTimer *>())
        QVERIFY(!timer->isActive());
}

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
