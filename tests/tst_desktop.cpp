// Runs on a real X server with a real window manager (see scripts/xsession.sh):
// what the window manager makes of the windows, judged from its own properties
// and from screenshots. The real executable's ways out are in tst_ways_out.

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "settings_window.h"
#include "test_support.h"
#include "x11_support.h"

using test_support::fire;
using test_support::near;
using test_support::rest_screens;

namespace {

// Counts the pixels of a region that are close to a colour.
int count_near(const QImage &image, const QRect &region, QColor colour, int tolerance = 24)
{
    int n = 0;
    for (int y = region.top(); y <= region.bottom(); y += 2)
        for (int x = region.left(); x <= region.right(); x += 2)
            n += near(image.pixelColor(x, y), colour, tolerance);
    return n;
}

} // namespace

class TestDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rest_screen_covers_everything_data();
    void rest_screen_covers_everything();
    void close_request_minimises_data();
    void close_request_minimises();

private:
    QTemporaryDir dir;
    QRect screen_rect;
};

void TestDesktop::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY2(!x11::root_property("_NET_SUPPORTING_WM_CHECK").isEmpty(), "no window manager is running");
    screen_rect = QGuiApplication::primaryScreen()->geometry();
}

void TestDesktop::rest_screen_covers_everything_data()
{
    QTest::addColumn<bool>("with_picture");
    QTest::newRow("black") << false;
    QTest::newRow("square picture") << true;
}

void TestDesktop::rest_screen_covers_everything()
{
    QFETCH(bool, with_picture);

    // Another window, active and on top until the rest comes.
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.setStyleSheet(QStringLiteral("background-color:#ff0000;"));
    other.setGeometry(100, 100, 600, 500);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));

    MainSettingWindow window;
    if (with_picture) {
        // Square, so its aspect ratio differs from the screen's: it must be cropped, not stretched.
        const QString path = dir.filePath(QStringLiteral("square.jpg"));
        QVERIFY(test_support::two_halves(QSize(600, 600), Qt::green, Qt::blue).save(path));
        // The picture as the dialog would have set it.
        test_support::answer_file_dialog(path);
        window.findChild<QPushButton *>(QStringLiteral("btn_pick"))->click();
    }
    // The longest rest: a slow machine takes more than the default ten seconds
    // to judge it, and the screen then closes by itself.
    window.findChild<QSpinBox *>(QStringLiteral("spin_rest"))->setValue(300);
    window.start_timer();
    fire(window.findChild<QTimer *>(QStringLiteral("work_timer")));
    QCOMPARE(rest_screens().size(), 1);
    const WId rest = rest_screens().first()->winId();

    // The size comes before the window manager's full-screen state, which may
    // follow a moment later.
    QTRY_COMPARE_WITH_TIMEOUT(x11::geometry(rest), screen_rect, 10000);
    QString state;
    auto state_has = [&](const char *atom) {
        state = x11::property(rest, "_NET_WM_STATE");
        return state.contains(QLatin1String(atom));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(state_has("_NET_WM_STATE_FULLSCREEN"), qPrintable(state), 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(state_has("_NET_WM_STATE_ABOVE"), qPrintable(state), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(x11::frame_extents(rest), (QList<int>{0, 0, 0, 0}), 10000);

    // The other window asks to be raised and activated; activation may be
    // refused as focus stealing. The window manager handles requests in turn:
    // once it has taken the window off the task bar, asked for afterwards, it
    // has handled the raise too.
    other.activateWindow();
    QCoreApplication::processEvents();
    x11::run(QStringLiteral("xdotool"), {QStringLiteral("windowraise"), QString::number(other.winId())});
    x11::run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), x11::hex(other.winId()),
                                        QStringLiteral("-b"), QStringLiteral("add,skip_taskbar")});
    QTRY_VERIFY_WITH_TIMEOUT(x11::property(other.winId(), "_NET_WM_STATE").contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR")), 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(state_has("_NET_WM_STATE_FULLSCREEN") && state.contains(QLatin1String("_NET_WM_STATE_ABOVE")),
                              qPrintable(state), 10000);
    const QList<WId> stack = x11::stacking();
    QVERIFY(stack.contains(other.winId()));
    QVERIFY2(stack.indexOf(rest) > stack.indexOf(other.winId()), "the rest screen is below another window");

    // Once the rest screen has been painted again over the window raised under it.
    QImage shot;
    QTRY_COMPARE_WITH_TIMEOUT(count_near(shot = x11::screenshot(), screen_rect, Qt::red, 40), 0, 10000);
    QCOMPARE(shot.size(), screen_rect.size());
    const int w = shot.width(), h = shot.height();

    // The upper area from edge to edge, then the countdown's strip below it.
    const QRect upper(0, 0, w, h * 3 / 4);
    const QRect lower(0, h - h / 14, w, h / 14);
    if (with_picture) {
        const QRect left_half(0, 0, w / 2 - 4, upper.height());
        const QRect right_half(w / 2 + 4, 0, w / 2 - 4, upper.height());
        QCOMPARE(count_near(shot, left_half, Qt::green), (left_half.width() + 1) / 2 * ((left_half.height() + 1) / 2));
        QCOMPARE(count_near(shot, right_half, Qt::blue), (right_half.width() + 1) / 2 * ((right_half.height() + 1) / 2));
    } else {
        QCOMPARE(count_near(shot, upper, Qt::black, 0), (w + 1) / 2 * ((upper.height() + 1) / 2));
    }
    QVERIFY2(count_near(shot, lower, Qt::white, 0) > 50, "no countdown on screen");
    QCOMPARE(count_near(shot, lower, Qt::green), 0);
    QCOMPARE(count_near(shot, lower, Qt::blue), 0);
}

void TestDesktop::close_request_minimises_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("title-bar close button") << "button";
    QTest::newRow("window manager's close command") << "wmctrl";
}

void TestDesktop::close_request_minimises()
{
    QFETCH(QString, how);
    MainSettingWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const WId id = window.winId();
    QTRY_COMPARE(x11::frame_extents(id).size(), 4);
    window.start_timer();

    if (how == QLatin1String("button"))
        x11::click(x11::close_button(id));
    else
        x11::run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), x11::hex(id)});

    QTRY_VERIFY_WITH_TIMEOUT(x11::is_iconic(id), 5000);
    QVERIFY(window.windowState() & Qt::WindowMinimized);
    QVERIFY(window.findChild<QTimer *>(QStringLiteral("work_timer"))->isActive());
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
