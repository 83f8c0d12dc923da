// The real executable with a real tray host (trayer) under openbox on Xvfb. Its
// ways out, the tray item among them, are in tst_ways_out.

#include <QMenu>
#include <QScreen>
#include <QTest>

#include <algorithm>

#include "test_support.h"
#include "x11_support.h"

using test_support::near;

class TestTrayDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void icon_is_embedded_at_start_up();
    void menu_offers_two_items();
    void open_settings_restores_the_window_data();
    void open_settings_restores_the_window();
    void clicking_the_icon_does_nothing_data();
    void clicking_the_icon_does_nothing();
};

void TestTrayDesktop::initTestCase()
{
    // Learn where the buttons sit before any program is started.
    x11::offset_in_settings_window("btn_quit");
}

void TestTrayDesktop::icon_is_embedded_at_start_up()
{
    x11::Program program;
    const WId icon = program.tray_icon(5000);
    QVERIFY2(icon, "no icon in the tray");
    QVERIFY(program.settings_window());

    // The tray scales the 64-pixel design to its slot: a blue square, a white disc.
    const QRect slot = x11::geometry(icon);
    const int side = qMin(slot.width(), slot.height());
    const QRect square(slot.center().x() - side / 2 + 1, slot.center().y() - side / 2 + 1, side, side);
    const QColor blue = expected::tray_blue;
    // Once drawn: compositing window managers (mutter) fade the tray host in.
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT(near((shot = x11::screenshot()).pixelColor(square.center()), Qt::white, 8), 5000);
    for (QPoint p : {square.topLeft() + QPoint(2, 2), square.topRight() + QPoint(-2, 2),
                     square.bottomLeft() + QPoint(2, -2), square.bottomRight() + QPoint(-2, -2)})
        QVERIFY2(near(shot.pixelColor(p), blue, 8), qPrintable(shot.pixelColor(p).name()));
}

void TestTrayDesktop::menu_offers_two_items()
{
    x11::Program program;
    QVERIFY(program.settings_window());
    const WId menu = program.open_tray_menu();
    QVERIFY2(menu, "no menu came up");

    // The menu on screen matches one with exactly these two items, drawn here in the same style.
    QMenu twin;
    for (const QString &item : expected::tray_items)
        twin.addAction(item);
    const QRect on_screen = x11::geometry(menu);
    QCOMPARE(on_screen.size(), twin.sizeHint());
    twin.resize(twin.sizeHint());
    const QImage drawn = twin.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    auto matches = [&] {
        const QImage shown = x11::screenshot().copy(on_screen).convertToFormat(QImage::Format_RGB32);
        differing = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                differing += !near(drawn.pixelColor(x, y), shown.pixelColor(x, y), 16);
        return differing < drawn.width() * drawn.height() / 50;
    };
    // Once drawn: compositing window managers (mutter) fade menus in.
    if (!QTest::qWaitFor(matches, 5000))
        QFAIL(qPrintable(QStringLiteral("%1 pixels differ").arg(differing)));

    // And in this order: the second item is the exit.
    x11::key(QStringLiteral("Down"));
    x11::key(QStringLiteral("Down"));
    x11::key(QStringLiteral("Return"));
    QCOMPARE(program.wait_for_exit(), 0);
}

void TestTrayDesktop::open_settings_restores_the_window_data()
{
    QTest::addColumn<bool>("minimised");
    QTest::newRow("minimised") << true;
    QTest::newRow("already normal") << false;
}

void TestTrayDesktop::open_settings_restores_the_window()
{
    QFETCH(bool, minimised);
    x11::Program program;
    const WId window = program.settings_window();
    QVERIFY(window);
    const QRect normal = x11::geometry(window);
    QCOMPARE(normal.size(), expected::settings_size);
    if (minimised) {
        QVERIFY(x11::click_until(x11::close_button(window), [window] { return x11::is_iconic(window); }));
    }

    QVERIFY(program.choose_from_tray_menu(1));
    QTRY_VERIFY_WITH_TIMEOUT(!x11::is_iconic(window) && x11::is_viewable(window), 10000);
    // Back in full, at its size, and painted.
    QTRY_VERIFY_WITH_TIMEOUT(program.shows_as_built("btn_quit"), 10000);
    QCOMPARE(x11::geometry(window).size(), normal.size());
    QVERIFY(!x11::is_iconic(window));
    QVERIFY(program.running());
}

void TestTrayDesktop::clicking_the_icon_does_nothing_data()
{
    QTest::addColumn<bool>("double_click");
    QTest::newRow("click") << false;
    QTest::newRow("double click") << true;
}

void TestTrayDesktop::clicking_the_icon_does_nothing()
{
    QFETCH(bool, double_click);
    x11::Program program;
    const WId window = program.settings_window();
    QVERIFY(window);
    QVERIFY(x11::click_until(x11::close_button(window), [window] { return x11::is_iconic(window); }));
    auto windows = [&program] {
        QList<WId> ids = x11::visible_windows(program.pid());
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const QList<WId> before = windows();

    const QPoint at = x11::geometry(program.tray_icon()).center();
    x11::click(at, 1, double_click ? 2 : 1);
    // The menu's coming up shows that the program has handled the clicks before it.
    const WId menu = program.open_tray_menu();
    QVERIFY2(menu, "no menu came up");
    QList<WId> with_menu = before + QList<WId>{menu};
    std::sort(with_menu.begin(), with_menu.end());
    QCOMPARE(windows(), with_menu);
    QVERIFY(x11::is_iconic(window));
    x11::key(QStringLiteral("Escape"));
    QTRY_COMPARE(windows(), before);
    QVERIFY(program.running());
}

QTEST_MAIN(TestTrayDesktop)
#include "tst_tray_desktop.moc"
