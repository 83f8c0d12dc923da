// The rest over several screens, and what a rest does when the desktop takes
// its windows away, on Qt's offscreen platform with screens that come and go.

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qwindowsysteminterface.h>

#include "rest_screen.h"
#include "settings_window.h"
#include "offscreen.h"

using test_support::fire;
using test_support::rest_screens;

namespace {

// Drives rest windows on made-up screens and checks that each screen but the rest's own carries
// one top-level widget named rest_cover. init() plugs in a left and a right screen before each
// data row, and cleanup() waits until covers and rest screens are gone, so rows do not affect each
// other. The tests find windows by object name, move time on with tick() or by firing timers, and
// disturb the desktop through set_screens() or injected window-system events. What follows such a
// disturbance may need the event loop, hence the polling QTRY_ checks.
QJsonObject screen_at(const char *name, int x, int width, int height)
{
    return {{QStringLiteral("name"), QLatin1String(name)},
            {QStringLiteral("x"), x},
            {QStringLiteral("y"), 0},
            {QStringLiteral("width"), width},
            {QStringLiteral("height"), height}};
}

// Plugs screens in and out, as the offscreen platform allows.
void set_screens(const QJsonArray &screens)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    using SetConfiguration = void (*)(const QJsonObject &, QPlatformNativeInterface *);
    // The platform hands out an untyped pointer, so the compiler cannot check this cast:
    // SetConfiguration has to match the plugin's own function signature.
    auto set = reinterpret_cast<SetConfiguration>(native->nativeResourceForIntegration("setConfiguration"));
    QVERIFY(set);
    set({{QStringLiteral("screens"), screens}}, native);
}

// The screens touch without overlapping: left spans x 0 to 799, right 800 to 1823, so a third one
// starts at 1824. Their sizes differ, so a window with the wrong screen's geometry is noticed.
const QJsonArray two_screens{screen_at("left", 0, 800, 600), screen_at("right", 800, 1024, 768)};

QList<QWidget *> covers()
{
    QList<QWidget *> found;
    // Hidden windows are listed here too, so an empty result means the covers are destroyed, not
    // merely out of sight.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("rest_cover"))
            found << w;
    return found;
}

QWidget *cover_on(const QScreen *screen)
{
    for (QWidget *cover : covers())
        if (cover->screen() == screen)
            return cover;
    // Null until a newly plugged screen has its cover; callers poll for that before using the
    // result.
    return nullptr;
}

QString count_text(QWidget *window)
{
    return window->findChild<QLabel *>(QStringLiteral("count_label"))->text();
}

// Whether the window is up as a rest window: shown full-screen over its screen.
bool covers_its_screen(QWidget *window, const QScreen *screen)
{
    // Window states are flags that can be set together: a minimised window may still carry the
    // full-screen flag, so minimised is ruled out separately.
    return window->isVisible() && (window->windowState() & Qt::WindowFullScreen)
        && !(window->windowState() & Qt::WindowMinimized) && window->screen() == screen
        && window->geometry() == screen->geometry();
}

} // namespace

class TestCovers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void every_other_screen_gets_a_cover_data();
    void every_other_screen_gets_a_cover();
    void covers_go_with_the_rest_data();
    void covers_go_with_the_rest();
    void screens_that_come_and_go_are_covered();
    void rest_comes_back_whatever_the_desktop_does_data();
    void rest_comes_back_whatever_the_desktop_does();

private:
    QString picture_path;
};

void TestCovers::init()
{
    set_screens(two_screens);
    QCOMPARE(QGuiApplication::screens().size(), 2);
    // Static, so one directory serves every row and lasts until the program ends; each init()
    // writes the same file again.
    static QTemporaryDir dir;
    picture_path = dir.filePath(QStringLiteral("halves.png"));
    QVERIFY(test_support::two_halves(QSize(600, 600), Qt::green, Qt::blue).save(picture_path));
}

void TestCovers::cleanup()
{
    QTRY_VERIFY(covers().isEmpty());
    QCOMPARE(rest_screens().size(), 0);
}

void TestCovers::every_other_screen_gets_a_cover_data()
{
    QTest::addColumn<bool>("with_picture");
    QTest::newRow("black") << false;
    QTest::newRow("picture") << true;
}

void TestCovers::every_other_screen_gets_a_cover()
{
    QFETCH(bool, with_picture);
    QScreen *left = QGuiApplication::screens().at(0);
    QScreen *right = QGuiApplication::screens().at(1);
    RestScreen screen(10, with_picture ? picture_path : QString());

    QCOMPARE(covers().size(), 1);
    QWidget *cover = covers().first();
    QCOMPARE(screen.screen(), QGuiApplication::primaryScreen());
    QVERIFY(covers_its_screen(&screen, left));
    QVERIFY(covers_its_screen(cover, right));
    // Masking out the window type leaves only the hints, which must be exactly these two: a
    // further hint fails as much as a lacking one.
    QCOMPARE(cover->windowFlags() & ~Qt::WindowType_Mask, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    // Each screen's picture covers that screen, cropped, not stretched.
    auto *picture = cover->findChild<QLabel *>(QStringLiteral("bg_label"));
    if (with_picture) {
        const QSize size = picture->pixmap().size();
        // The 600x600 picture is scaled by the larger of the two ratios. For 1024x768 that is
        // 1024/600, giving 1024x1024, and for 800x600 it is 800/600, giving 800x800. Stretching
        // would have given the screen's own size.
        QCOMPARE(size, QSize(1024, 1024));
        QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("bg_label"))->pixmap().size(), QSize(800, 800));
    } else {
        QVERIFY(picture->pixmap().isNull());
        QCOMPARE(picture->styleSheet(), QStringLiteral("background-color:#000000;"));
    }

    // The countdowns count in step, and close together at 0.
    QCOMPARE(count_text(cover), expected::countdown(10));
    // Ten ticks take the count from 10 to 0. The last one closes both windows, yet the cover's
    // label is still read after it, so closing may hide the cover but must not delete it within
    // tick().
    for (int left_sec = 9; left_sec >= 0; --left_sec) {
        screen.tick();
        QCOMPARE(count_text(cover), expected::countdown(left_sec));
        QCOMPARE(count_text(&screen), count_text(cover));
    }
    QVERIFY(!screen.isVisible());
    QVERIFY(!cover->isVisible());
}

void TestCovers::covers_go_with_the_rest_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("next work period") << "next work";
    QTest::newRow("a new rest replacing it") << "new rest";
    QTest::newRow("exit") << "exit";
}

// However the rest ends, its covers go with it, and the next rest has covers of its own.
void TestCovers::covers_go_with_the_rest()
{
    QFETCH(QString, how);
    MainSettingWindow window;
    window.start_timer();
    auto *work_timer = window.findChild<QTimer *>(QStringLiteral("work_timer"));
    fire(work_timer);
    QCOMPARE(covers().size(), 1);
    // The QPointer turns null when this very cover is destroyed, which tells it apart from a later
    // cover with the same object name.
    QPointer<QWidget> first = covers().first();

    if (how == QLatin1String("next work")) {
        fire(window.findChild<QTimer *>(QStringLiteral("wait_rest_over_timer")));
        QVERIFY(first.isNull());
        QVERIFY(covers().isEmpty());
        fire(work_timer);
        QCOMPARE(covers().size(), 1);
        window.safe_quit();
    } else if (how == QLatin1String("new rest")) {
        // The work timer fires while the first rest is still up. The old cover must be gone by the
        // time this returns, leaving one cover and not two.
        fire(work_timer);
        QVERIFY(first.isNull());
        QCOMPARE(covers().size(), 1);
        window.safe_quit();
    } else {
        window.safe_quit();
    }
    // For exit this is the first check of the cover. The other two branches have already seen it
    // go, and here the empty list shows that quitting took the second rest's cover too.
    QVERIFY(first.isNull());
    QVERIFY(covers().isEmpty());
}

void TestCovers::screens_that_come_and_go_are_covered()
{
    MainSettingWindow window;
    window.findChild<QSpinBox *>(QStringLiteral("spin_rest"))->setValue(300);
    window.start_timer();
    fire(window.findChild<QTimer *>(QStringLiteral("work_timer")));
    RestScreen *screen = rest_screens().first();
    screen->tick();

    // A third screen plugged in mid-rest is covered at once, at the count of the others.
    set_screens({two_screens.at(0), two_screens.at(1), screen_at("third", 1824, 640, 480)});
    QScreen *third = QGuiApplication::screens().at(2);
    // Waits for the cover to exist first, because covers_its_screen() dereferences the window it
    // is given.
    QTRY_VERIFY(cover_on(third));
    QTRY_VERIFY(covers_its_screen(cover_on(third), third));
    QCOMPARE(count_text(cover_on(third)), expected::countdown(299));
    // Three screens, two covers: the rest screen itself takes the left one.
    QCOMPARE(covers().size(), 2);

    // One unplugged takes its cover with it.
    set_screens({two_screens.at(0), screen_at("third", 1824, 640, 480)});
    QTRY_COMPARE(covers().size(), 1);
    // With the right screen gone, the third has moved up to index 1.
    QVERIFY(covers_its_screen(covers().first(), QGuiApplication::screens().at(1)));

    // The rest screen's own screen unplugged: it moves to the one left, whose
    // cover it replaces.
    set_screens({screen_at("third", 1824, 640, 480)});
    QScreen *left_over = QGuiApplication::screens().first();
    QTRY_VERIFY(covers_its_screen(screen, left_over));
    QTRY_VERIFY(covers().isEmpty());
    QCOMPARE(count_text(screen), expected::countdown(299));

    // The cycle goes on: the next rest covers the screens there are then.
    set_screens(two_screens);
    // Ends the rest that lost its screens, then starts another, which must find the two screens
    // plugged in just before.
    fire(window.findChild<QTimer *>(QStringLiteral("wait_rest_over_timer")));
    fire(window.findChild<QTimer *>(QStringLiteral("work_timer")));
    QCOMPARE(rest_screens().size(), 1);
    QCOMPARE(covers().size(), 1);
    window.safe_quit();
}

void TestCovers::rest_comes_back_whatever_the_desktop_does_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("on_cover");
    // Four ways of losing a window, each tried on the rest screen and on a cover. Activating
    // another window has a single row, below, since the keyboard belongs to the rest screen alone.
    for (bool on_cover : {false, true}) {
        const char *where = on_cover ? "cover" : "rest screen";
        QTest::addRow("%s minimised", where) << "minimised" << on_cover;
        QTest::addRow("%s out of full screen", where) << "normal" << on_cover;
        QTest::addRow("%s closed by the window manager", where) << "close" << on_cover;
        // Qt's Wayland plugin passes the compositor's close on as QWindow::close(),
        // not as a spontaneous event (GNOME Shell's Alt+F4).
        QTest::addRow("%s closed through its QWindow", where) << "window close" << on_cover;
    }
    QTest::newRow("another window activated") << "other" << false;
}

// As a window manager or another program would take a rest window away: the
// rest comes back, full-screen, with the keyboard.
void TestCovers::rest_comes_back_whatever_the_desktop_does()
{
    QFETCH(QString, what);
    QFETCH(bool, on_cover);
    RestScreen screen(300);
    // The rest must hold the keyboard before it is disturbed, or the test could not tell getting
    // it back from getting it for the first time.
    QTRY_COMPARE(QApplication::activeWindow(), &screen);
    QWidget *window = on_cover ? covers().first() : &screen;
    // Noted before the disturbance, so that the window has to return to the same screen.
    QScreen *where = window->screen();
    bool taken = false;
    QWidget other;

    // Synchronous delivery has the event handled before the call returns. Queued, it could still
    // be waiting when the checks below look at an undisturbed window and pass.
    if (what == QLatin1String("minimised"))
        QWindowSystemInterface::handleWindowStateChanged<QWindowSystemInterface::SynchronousDelivery>(
            window->windowHandle(), Qt::WindowMinimized);
    else if (what == QLatin1String("normal"))
        QWindowSystemInterface::handleWindowStateChanged<QWindowSystemInterface::SynchronousDelivery>(
            window->windowHandle(), Qt::WindowNoState);
    else if (what == QLatin1String("close"))
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(window->windowHandle());
    else if (what == QLatin1String("window close"))
        window->windowHandle()->close();
    else {
        // Remembers that the other window had the focus at some moment, as the rest may take it
        // back before a poll could see it. Using other as the context ends the connection along
        // with the locals it captures.
        connect(qApp, &QGuiApplication::focusWindowChanged, &other,
                [&](QWindow *focus) { taken = taken || focus == other.windowHandle(); });
        other.show();
        other.activateWindow();
        QTRY_VERIFY(taken);
    }

    QTRY_VERIFY(covers_its_screen(window, where));
    // The rest screen is to be active even when a cover was the window taken away.
    QTRY_COMPARE(QApplication::activeWindow(), &screen);
    QCOMPARE(count_text(window), expected::countdown(300));
}

QTEST_MAIN(TestCovers)
#include "tst_covers.moc"
