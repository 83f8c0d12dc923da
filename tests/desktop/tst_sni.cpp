// The real executable's tray icon where a StatusNotifierWatcher is on the
// session bus (xfce4-panel's tray, say): Qt registers it over D-Bus, and the
// host reads and drives it through the bus alone, as this test does.

#include <QRegularExpression>
#include <QTest>

#include "sni.h"
#include "test_support.h"
#include "x11_support.h"

using test_support::near;

namespace {

const QString open_item = QStringLiteral("打开设置");
const QString quit_item = QStringLiteral("退出程序");

WId active_window()
{
    // xfwm4 lists a second window after it.
    const QString value = x11::root_property("_NET_ACTIVE_WINDOW");
    return QRegularExpression(QStringLiteral("0x[0-9a-f]+")).match(value).captured().toULongLong(nullptr, 0);
}

} // namespace

class TestSni : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void item_shows_the_title_and_the_drawn_icon();
    void menu_holds_the_two_items();
    void open_settings_restores_the_window_data();
    void open_settings_restores_the_window();
    void quit_item_ends_the_program_data();
    void quit_item_ends_the_program();
    void activating_the_item_runs_nothing_data();
    void activating_the_item_runs_nothing();
};

void TestSni::initTestCase()
{
    QVERIFY2(sni::watcher_running(), "no StatusNotifierWatcher on the session bus");
}

void TestSni::item_shows_the_title_and_the_drawn_icon()
{
    x11::Program program;
    const sni::Item item = sni::find_item(program.pid());
    QVERIFY2(item.valid(), qPrintable(sni::registered_items().join(QStringLiteral(", "))));

    QCOMPARE(sni::item_property(item, "Title").toString(), QStringLiteral("Tolumar"));
    QCOMPARE(sni::tooltip(item).value(0), QStringLiteral("Tolumar"));
    QCOMPARE(sni::item_property(item, "Status").toString(), QStringLiteral("Active"));

    // The 64-pixel design itself: a blue square with a white disc.
    const QImage icon = sni::icon_pixmap(item);
    QCOMPARE(icon.size(), QSize(64, 64));
    const QColor blue(QStringLiteral("#2277cc"));
    for (QPoint p : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 63), QPoint(63, 63), QPoint(18, 18)})
        QVERIFY2(near(icon.pixelColor(p), blue, 0), qPrintable(icon.pixelColor(p).name()));
    for (QPoint p : {QPoint(32, 32), QPoint(20, 32), QPoint(44, 32), QPoint(32, 44)})
        QVERIFY2(near(icon.pixelColor(p), Qt::white, 0), qPrintable(icon.pixelColor(p).name()));
    QCOMPARE(icon.pixelColor(0, 0).alpha(), 255);
}

void TestSni::menu_holds_the_two_items()
{
    x11::Program program;
    const sni::Item item = sni::find_item(program.pid());
    QVERIFY(item.valid());

    // Exactly two entries, no separators, each shown and enabled.
    QStringList labels;
    const QList<sni::MenuEntry> entries = sni::menu(item);
    for (const sni::MenuEntry &entry : entries) {
        labels << entry.label;
        QVERIFY(entry.properties.value(QStringLiteral("type"), QStringLiteral("standard")).toString()
                != QLatin1String("separator"));
        QVERIFY(entry.properties.value(QStringLiteral("visible"), true).toBool());
        QVERIFY(entry.properties.value(QStringLiteral("enabled"), true).toBool());
        QVERIFY(!entry.properties.contains(QStringLiteral("icon-data")));
    }
    QCOMPARE(labels, (QStringList{open_item, quit_item}));
}

void TestSni::open_settings_restores_the_window_data()
{
    QTest::addColumn<bool>("minimised");
    QTest::newRow("minimised") << true;
    QTest::newRow("already normal") << false;
}

void TestSni::open_settings_restores_the_window()
{
    QFETCH(bool, minimised);
    x11::Program program;
    const WId window = program.settings_window();
    QVERIFY(window);
    QCOMPARE(x11::geometry(window).size(), QSize(420, 260));
    const sni::Item item = sni::find_item(program.pid());
    QVERIFY(item.valid());
    // Another window over it, with the focus, as when the user works in it.
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.setGeometry(x11::geometry(window).adjusted(-20, -20, 20, 20));
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    QTRY_COMPARE(active_window(), other.winId());
    if (minimised)
        QVERIFY(program.minimise());

    QVERIFY(sni::choose(item, open_item));
    QTRY_VERIFY_WITH_TIMEOUT(!x11::is_iconic(window) && x11::is_viewable(window), 5000);
    QCOMPARE(x11::geometry(window).size(), QSize(420, 260));
    auto above_other = [&] {
        const QList<WId> stack = x11::stacking();
        return stack.indexOf(window) > stack.indexOf(other.winId());
    };
    if (minimised)
        QTRY_VERIFY_WITH_TIMEOUT(above_other(), 5000);
    QVERIFY(program.running());
}

void TestSni::quit_item_ends_the_program_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("window normal") << "normal";
    QTest::newRow("window minimised") << "minimised";
    QTest::newRow("rest screen showing") << "resting";
}

void TestSni::quit_item_ends_the_program()
{
    QFETCH(QString, state);
    // Twenty times the clock: a one-minute work interval passes in three seconds.
    x11::Program program(state == QLatin1String("resting") ? 20 : 1);
    QVERIFY(program.settings_window());
    const sni::Item item = sni::find_item(program.pid());
    QVERIFY(item.valid());
    if (state == QLatin1String("minimised")) {
        QVERIFY(program.minimise());
    } else if (state == QLatin1String("resting")) {
        program.type_into("spin_interval", 1);
        program.type_into("spin_rest", 300);
        program.click("btn_start");
        QVERIFY2(program.rest_screen(), "no rest screen came");
    }

    QVERIFY(sni::choose(item, quit_item));
    QCOMPARE(program.wait_for_exit(), 0);
    QTRY_VERIFY(!sni::is_registered(item));
    QTRY_VERIFY(x11::visible_windows(program.pid()).isEmpty());
}

void TestSni::activating_the_item_runs_nothing_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("click") << "Activate";
    QTest::newRow("middle click") << "SecondaryActivate";
}

void TestSni::activating_the_item_runs_nothing()
{
    QFETCH(QString, method);
    x11::Program program;
    const WId window = program.settings_window();
    QVERIFY(window);
    const sni::Item item = sni::find_item(program.pid());
    QVERIFY(item.valid());
    QVERIFY(program.minimise());
    const QList<WId> before = x11::visible_windows(program.pid());

    QVERIFY(sni::activate(item, method, 10, 10));
    // The call has been answered; what it started has had its round trip too
    // once a second call comes back.
    QVERIFY(sni::item_property(item, "Title").isValid());
    // Watched for half a second: what a click would show comes at once.
    QVERIFY(!QTest::qWaitFor([&] { return x11::visible_windows(program.pid()) != before; }, 500));
    QVERIFY(x11::is_iconic(window));
    QVERIFY(program.running());
    QVERIFY(sni::is_registered(item));
}

QTEST_MAIN(TestSni)
#include "tst_sni.moc"
