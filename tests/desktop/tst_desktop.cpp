// Runs on a real X server with a real window manager (see scripts/xsession.sh):
// what the window manager makes of a rest screen built in this process, judged
// from its own properties and from screenshots. The real executable's cycle is
// tst_cycle's.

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

using test_support::count_near;
using test_support::fire;
using test_support::near;
using test_support::rest_screens;

class TestDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rest_screen_covers_everything_data();
    void rest_screen_covers_everything();

private:
    QTemporaryDir dir;
    QRect screen_rect;
};

void TestDesktop::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY2(!x11::root_property("_NET_SUPPORTING_WM_CHECK").isEmpty(), "no window manager is running");
    screen_rect = QGuiApplication::primaryScreen()->geometry();
    // Learn where the button sits before any program is started: the twin that
    // tells it would come and go over the program's window.
    x11::offset_in_settings_window("btn_quit");
}

void TestDesktop::rest_screen_covers_everything_data()
{
    QTest::addColumn<QColor>("left"); // the picture's halves; invalid for no picture
    QTest::addColumn<QColor>("right");
    QTest::newRow("black") << QColor() << QColor();
    QTest::newRow("square picture") << QColor(Qt::green) << QColor(Qt::blue);
    // The hardest case for a white countdown.
    QTest::newRow("near-white picture") << QColor(0xf4, 0xf4, 0xf4) << QColor(0xfc, 0xfc, 0xfc);
}

void TestDesktop::rest_screen_covers_everything()
{
    QFETCH(QColor, left);
    QFETCH(QColor, right);
    const bool with_picture = left.isValid();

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
        QVERIFY(test_support::two_halves(QSize(600, 600), left, right).save(path, "JPEG", 95));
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
    RestScreen *rest_screen = rest_screens().first();
    const WId rest = rest_screen->winId();
    // Hold the count still, so the screenshot and the label show the same text.
    rest_screen->findChild<QTimer *>(QStringLiteral("timer"))->stop();

    // The size comes before the window manager's full-screen state, which may
    // follow a moment later.
    QTRY_COMPARE_WITH_TIMEOUT(x11::geometry(rest), screen_rect, 10000);
    // xfwm4 sets no _NET_WM_STATE_ABOVE on a full-screen window and keeps it above
    // its panels and other windows only while it has the focus (a known limit):
    // there the screen is judged before another window takes the focus.
    const bool focus_decides = qEnvironmentVariable("TOLUMAR_DESKTOP") == QLatin1String("xfce");
    // The top left, where panels are, in the rest screen's colour once the rest
    // screen is drawn there, and the countdown in pure white: compositing window
    // managers fade windows in, and mid-fade mutter shows it #fefefe, the
    // picture already within its tolerance.
    QImage shot;
    const QRect lower(0, screen_rect.height() - screen_rect.height() / 14, screen_rect.width(),
                      screen_rect.height() / 14);
    auto drawn = [&] {
        const QRect corner(0, 0, screen_rect.width() / 2 - 4, 48);
        const QColor colour = with_picture ? left : QColor(Qt::black);
        shot = x11::screenshot();
        return count_near(shot, corner, colour, with_picture ? 24 : 0)
            == (corner.width() + 1) / 2 * ((corner.height() + 1) / 2)
            && count_near(shot, lower, Qt::white, 0) > 50;
    };
    if (focus_decides)
        QTRY_VERIFY2_WITH_TIMEOUT(drawn(), "no rest screen with its countdown on screen", 10000);
    QString state;
    auto state_has = [&](const char *atom) {
        state = x11::property(rest, "_NET_WM_STATE");
        return state.contains(QLatin1String(atom));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(state_has("_NET_WM_STATE_FULLSCREEN"), qPrintable(state), 10000);
    if (!focus_decides)
        QTRY_VERIFY2_WITH_TIMEOUT(state_has("_NET_WM_STATE_ABOVE"), qPrintable(state), 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(x11::undecorated(rest), qPrintable(x11::property(rest, "_NET_FRAME_EXTENTS")), 10000);

    // The other window asks to be raised and activated; activation may be
    // refused as focus stealing. The window manager handles requests in turn:
    // once it has taken the window off the task bar, asked for afterwards, it
    // has handled the raise too.
    other.raise();
    other.activateWindow();
    QCoreApplication::processEvents();
    x11::run(QStringLiteral("wmctrl"),
             {QStringLiteral("-i"), QStringLiteral("-r"), x11::hex(other.winId()), QStringLiteral("-b"),
              QStringLiteral("add,skip_taskbar")});
    QTRY_VERIFY_WITH_TIMEOUT(
        x11::property(other.winId(), "_NET_WM_STATE").contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR")), 10000);
    if (!focus_decides)
        QTRY_VERIFY2_WITH_TIMEOUT(state_has("_NET_WM_STATE_FULLSCREEN")
                                      && state.contains(QLatin1String("_NET_WM_STATE_ABOVE")),
                                  qPrintable(state), 10000);
    QVERIFY(x11::stacking().contains(other.winId()));
    // kwin restacks the layers a moment after it has raised the other window.
    if (!focus_decides)
        QTRY_VERIFY2_WITH_TIMEOUT(x11::stacking().indexOf(rest) > x11::stacking().indexOf(other.winId()),
                                  "the rest screen is below another window", 10000);

    // Once the rest screen has been painted again over the window raised under it.
    if (!focus_decides)
        QTRY_VERIFY2_WITH_TIMEOUT(drawn() && count_near(shot, screen_rect, Qt::red, 40) == 0,
                                  "no rest screen with its countdown on screen, or the other window above it", 10000);
    QCOMPARE(count_near(shot, screen_rect, Qt::red, 40), 0);
    QCOMPARE(shot.size(), screen_rect.size());
    const int w = shot.width(), h = shot.height();

    // The upper area from edge to edge, then the countdown's strip below it.
    const QRect upper(0, 0, w, h * 3 / 4);
    if (with_picture) {
        const QRect left_half(0, 0, w / 2 - 4, upper.height());
        const QRect right_half(w / 2 + 4, 0, w / 2 - 4, upper.height());
        QCOMPARE(count_near(shot, left_half, left, 6), (left_half.width() + 1) / 2 * ((left_half.height() + 1) / 2));
        QCOMPARE(count_near(shot, right_half, right, 6),
                 (right_half.width() + 1) / 2 * ((right_half.height() + 1) / 2));
    } else {
        QCOMPARE(count_near(shot, upper, Qt::black, 0), (w + 1) / 2 * ((upper.height() + 1) / 2));
    }
    QVERIFY2(count_near(shot, lower, Qt::white, 0) > 50, "no countdown on screen");

    // The countdown as it is on screen: the label's own text, white on black.
    auto *count = rest_screen->findChild<QLabel *>(QStringLiteral("count_label"));
    QCOMPARE(count->text(), QStringLiteral("休息倒计时 300 秒"));
    const QRect strip(count->mapTo(rest_screen, QPoint(0, 0)), count->size());
    const test_support::TextContrast seen = test_support::text_contrast(shot, strip);
    QVERIFY2(seen.ratio >= 7,
             qPrintable(QStringLiteral("%1 on %2: %3:1")
                            .arg(seen.glyphs.name(), seen.background.name())
                            .arg(seen.ratio, 0, 'f', 1)));
    // Not the picture running on under the countdown.
    QCOMPARE(seen.background, QColor(Qt::black));
    const QImage label = count->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = shot.copy(strip).convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int y = 0; y < label.height(); ++y)
        for (int x = 0; x < label.width(); ++x)
            differing += !near(label.pixelColor(x, y), shown.pixelColor(x, y), 16);
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels of the countdown differ").arg(differing)));
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
