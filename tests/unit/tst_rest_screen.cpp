/*
 * Checks the full-screen window that shows a picture or a black area above a countdown and closes
 * itself at zero. The tests reach its two labels and its timer by object name, and step the
 * countdown by calling tick() where waiting for the clock would take too long. Sizes and layout
 * settle only as events are processed, so geometry is awaited before pixels are compared. Picture
 * files go into one temporary directory that lasts for the whole run, which is why their names
 * differ from test to test.
 */
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "rest_screen.h"
#include "offscreen.h"

using expected::countdown;
using test_support::near;
using test_support::two_halves;

// Qt Test pairs a slot with the one of the same name ending in _data: that one fills a table, and
// the test runs once for each row, reading its columns with QFETCH. A column's name and type must
// therefore match in both places.
class TestRestScreen : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void window_is_frameless_on_top_and_full_screen();
    void counts_down_and_closes_at_zero_data();
    void counts_down_and_closes_at_zero();
    void no_picture_gives_black_area_data();
    void no_picture_gives_black_area();
    void picture_covers_the_screen_data();
    void picture_covers_the_screen();
    void unreadable_picture_gives_no_picture_data();
    void unreadable_picture_gives_no_picture();
    void countdown_keeps_its_share_over_a_picture();
    void countdown_is_white_on_black_data();
    void countdown_is_white_on_black();
    void picture_has_the_screens_device_size();

private:
    // The three finders depend on the object names given to the window's children. findChild()
    // returns null for a name it does not find, so renaming a child there means renaming it here.
    static QLabel *bg_label(RestScreen &screen);
    static QLabel *count_label(RestScreen &screen);
    static QTimer *tick_timer(RestScreen &screen);

    // Made with the test object and deleted with its contents when that is destroyed, so files of
    // earlier tests are still there in later ones.
    QTemporaryDir dir;
};

QLabel *TestRestScreen::bg_label(RestScreen &screen)
{
    return screen.findChild<QLabel *>(QStringLiteral("bg_label"));
}

QLabel *TestRestScreen::count_label(RestScreen &screen)
{
    return screen.findChild<QLabel *>(QStringLiteral("count_label"));
}

QTimer *TestRestScreen::tick_timer(RestScreen &screen)
{
    return screen.findChild<QTimer *>(QStringLiteral("timer"));
}

void TestRestScreen::init()
{
    // Runs before each test and each data row; a failure here keeps the test itself from running.
    QVERIFY(dir.isValid());
}

void TestRestScreen::window_is_frameless_on_top_and_full_screen()
{
    RestScreen screen(10);
    // The type bits are masked out, since a top-level window has them whatever its hints. What is
    // left must be exactly the two hints, so a further one fails as well.
    const Qt::WindowFlags hints = screen.windowFlags() & ~Qt::WindowType_Mask;
    QCOMPARE(hints, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Nothing here calls show(): the constructor has to put the window up by itself.
    QVERIFY(screen.isVisible());
    QVERIFY(screen.windowState() & Qt::WindowFullScreen);
    // The two labels alone fill it: no menu, tool or status bar takes a share.
    QTRY_COMPARE(screen.size(), screen.screen()->geometry().size());
    QTRY_COMPARE(screen.centralWidget()->geometry(), screen.rect());

    QLabel *count = count_label(screen);
    QCOMPARE(count->styleSheet(), QStringLiteral("color:#ffffff;font-size:48pt;"));
    QCOMPARE(count->alignment(), Qt::AlignCenter);
    QCOMPARE(bg_label(screen)->alignment(), Qt::AlignCenter);

    // The real clock: once it has counted, it goes on counting.
    QTimer *timer = tick_timer(screen);
    QCOMPARE(timer->interval(), 1000);
    // The first change is due after one second; five leave room for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(count->text() != countdown(10), 5000);
    QVERIFY(timer->isActive());
}

void TestRestScreen::counts_down_and_closes_at_zero_data()
{
    QTest::addColumn<int>("rest_seconds");
    QTest::newRow("default 10") << 10;
    QTest::newRow("shortest 5") << 5;
    QTest::newRow("longest 300") << 300;
}

void TestRestScreen::counts_down_and_closes_at_zero()
{
    QFETCH(int, rest_seconds);
    RestScreen screen(rest_seconds);
    QLabel *count = count_label(screen);
    QCOMPARE(count->text(), countdown(rest_seconds));

    // With 5 seconds the loop checks 4, 3, 2 and 1, and the fifth tick comes after it. No events
    // are processed between the ticks, so the window's own timer cannot add one and upset the
    // count.
    for (int left = rest_seconds - 1; left > 0; --left) {
        screen.tick();
        QCOMPARE(count->text(), countdown(left));
        QVERIFY(screen.isVisible());
        QVERIFY(tick_timer(screen)->isActive());
    }
    screen.tick();
    // The last tick shows 0 and closes the window in the same step.
    QCOMPARE(count->text(), countdown(0));
    QVERIFY(!screen.isVisible());
    QVERIFY(!tick_timer(screen)->isActive());
}

void TestRestScreen::no_picture_gives_black_area_data()
{
    QTest::addColumn<bool>("given");
    QTest::newRow("absent") << false;
    QTest::newRow("empty") << true;
}

void TestRestScreen::no_picture_gives_black_area()
{
    QFETCH(bool, given);
    // Leaving the path out and passing an empty one must give the same window.
    std::unique_ptr<RestScreen> screen(given ? new RestScreen(10, QString()) : new RestScreen(10));
    QLabel *bg = bg_label(*screen);
    QCOMPARE(bg->styleSheet(), QStringLiteral("background-color:#000000;"));
    QVERIFY(bg->pixmap().isNull());
    // Waits until the label has been laid out, so that the pixel at (5, 5) lies well inside it.
    QTRY_VERIFY(bg->height() > 100);
    QCOMPARE(bg->grab().toImage().pixelColor(5, 5), QColor(Qt::black));
}

void TestRestScreen::picture_covers_the_screen_data()
{
    QTest::addColumn<QString>("file_name");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("picture_size");
    QTest::newRow("wide JPEG") << "wide.jpg" << QByteArray("JPEG") << QSize(400, 100);
    QTest::newRow("tall PNG") << "tall.png" << QByteArray("PNG") << QSize(150, 600);
    QTest::newRow("large BMP") << "large.bmp" << QByteArray("BMP") << QSize(2400, 1200);
    QTest::newRow("JPEG as .jpeg") << "photo.jpeg" << QByteArray("JPEG") << QSize(640, 480);
    // Contents and suffix disagree here, so a loader that trusts the suffix alone would fail on
    // this row.
    QTest::newRow("PNG named .jpg") << "really-png.jpg" << QByteArray("PNG") << QSize(300, 300);
    QTest::newRow("spaces and Chinese") << "我的 休息 图片.png" << QByteArray("PNG") << QSize(500, 200);
}

void TestRestScreen::picture_covers_the_screen()
{
    QFETCH(QString, file_name);
    QFETCH(QByteArray, format);
    QFETCH(QSize, picture_size);
    const QString path = dir.filePath(file_name);
    // The format is passed explicitly, since save() would otherwise choose it by the suffix and
    // write a real JPEG for the row of the PNG named .jpg.
    QVERIFY(two_halves(picture_size, Qt::red, Qt::blue).save(path, format.constData()));

    RestScreen screen(10, path);
    QLabel *bg = bg_label(screen);
    QVERIFY(bg->styleSheet().isEmpty());
    const QPixmap shown = bg->pixmap();
    QVERIFY(!shown.isNull());

    // Covering: scaled by the larger of the two ratios, never stretched.
    const QSize screen_size = screen.screen()->geometry().size();
    // For a 400x100 picture on an 800x600 screen the ratios are 2 and 6. The larger gives
    // 2400x600, which covers the screen; the smaller would give 800x200 and leave bars.
    const double ratio = qMax(double(screen_size.width()) / picture_size.width(),
                              double(screen_size.height()) / picture_size.height());
    const QSize expected(qRound(picture_size.width() * ratio), qRound(picture_size.height() * ratio));
    // One pixel either way is allowed, as the size may be rounded differently when the picture is
    // scaled.
    QVERIFY2(qAbs(shown.width() - expected.width()) <= 1 && qAbs(shown.height() - expected.height()) <= 1,
             qPrintable(QStringLiteral("%1x%2, expected %3x%4")
                            .arg(shown.width())
                            .arg(shown.height())
                            .arg(expected.width())
                            .arg(expected.height())));
    const QImage image = shown.toImage();
    // Red at the far left and blue at the far right show that the pixmap still holds the picture's
    // full width. JPEG does not keep colours exactly, hence near() and not equality.
    QVERIFY(near(image.pixelColor(2, image.height() / 2), Qt::red));
    QVERIFY(near(image.pixelColor(image.width() - 3, image.height() / 2), Qt::blue));
}

void TestRestScreen::unreadable_picture_gives_no_picture_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << "missing";
    QTest::newRow("zero-byte .jpg") << "empty";
    QTest::newRow("text named .png") << "text";
    QTest::newRow("truncated JPEG header") << "truncated";
    QTest::newRow("directory named x.jpg") << "directory";
    QTest::newRow("named pipe named x.jpg") << "fifo";
    QTest::newRow("null device") << "null";
}

void TestRestScreen::unreadable_picture_gives_no_picture()
{
    QFETCH(QString, kind);
    // The kind is also the file name. For "missing" no branch below creates anything, so the path
    // leads nowhere.
    QString path = dir.filePath(kind + (kind == QLatin1String("text") ? ".png" : ".jpg"));
    // Filled only for the pipe row. It is declared before the screen and the thread, and so
    // outlives both.
    std::optional<platform_support::BlockingPipe> pipe;
    if (kind == QLatin1String("empty")) {
        // Opening for writing is enough to create the file with zero bytes; it is closed at the
        // end of the block, before the screen reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("text")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all\n");
    } else if (kind == QLatin1String("truncated")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The length is given because the data holds a zero byte, where a write of a plain C
        // string would stop.
        file.write("\xff\xd8\xff\xe0\x00\x10JFIF", 10);
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("fifo")) {
        pipe.emplace(QDir(dir.path()));
        QVERIFY(pipe->created());
        path = pipe->path();
    } else if (kind == QLatin1String("null")) {
        path = platform_support::null_device();
    }

    // Should the screen open the pipe and block, the watchdog unblocks it, and
    // the test fails on the time taken instead of hanging.
    std::atomic<bool> constructed{false};
    // Looks every 100 ms, 50 times at most, so a blocked constructor is released after about 5
    // seconds, far beyond the 1000 ms allowed below. Once the flag is set the thread ends within
    // one more sleep. The flag is atomic because two threads use it.
    std::thread watchdog([&] {
        for (int i = 0; i < 50 && !constructed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!constructed && pipe)
            pipe->unblock();
    });
    QElapsedTimer clock;
    clock.start();
    RestScreen screen(10, path);
    const qint64 took_ms = clock.elapsed();
    constructed = true;
    // Joined before the next check: a failing QVERIFY2 returns from the function, and destroying a
    // std::thread that is still joinable terminates the whole program.
    watchdog.join();
    QVERIFY2(took_ms < 1000, qPrintable(QStringLiteral("construction took %1 ms").arg(took_ms)));

    // No picture; the label itself gets no style, and the black behind it shows.
    QLabel *bg = bg_label(screen);
    QVERIFY(bg->pixmap().isNull());
    QVERIFY(bg->styleSheet().isEmpty());
    QTRY_VERIFY(bg->height() > 100);
    // Grabbed from the window over the label's area, not from the label, because here the black
    // belongs to what lies behind it.
    QCOMPARE(screen.grab(bg->geometry()).toImage().pixelColor(5, 5), QColor(Qt::black));
    QVERIFY(screen.isVisible());
    QVERIFY(tick_timer(screen)->isActive());
    // A picture that fails to load must not disturb the countdown, which goes from 10 to 9 as
    // usual.
    screen.tick();
    QCOMPARE(count_label(screen)->text(), countdown(9));
}

void TestRestScreen::countdown_keeps_its_share_over_a_picture()
{
    const QString path = dir.filePath(QStringLiteral("square.png"));
    // Scaled to cover a landscape screen, a square is taller than the screen: on 800x600 it
    // becomes 800x800. A label that asked for its pixmap's full height would leave the countdown
    // no room.
    QVERIFY(two_halves(QSize(900, 900), Qt::red, Qt::blue).save(path));

    // The window without a picture is the measure for the one with it.
    RestScreen black(10);
    RestScreen pictured(10, path);
    // Sized to the screen from the start, and laid out once the events are through.
    for (RestScreen *screen : {&black, &pictured}) {
        QTRY_COMPARE(screen->size(), screen->screen()->geometry().size());
        QTRY_COMPARE(screen->centralWidget()->geometry(), screen->rect());
    }

    // The picture must not claim more room than the black area does, so the
    // countdown stays on screen under it, in the 10 : 1 split.
    QCOMPARE(bg_label(pictured)->geometry(), bg_label(black)->geometry());
    QCOMPARE(count_label(pictured)->geometry(), count_label(black)->geometry());
    const int height = pictured.height();
    // A window that asks for more than the screen is pushed past its bottom edge
    // by the window manager, countdown and all.
    QVERIFY(pictured.minimumSizeHint().height() <= height);
    // QRect::bottom() is the last row inside the rectangle, so it has to stay below the height and
    // may not equal it.
    QVERIFY(count_label(pictured)->geometry().bottom() < height);
    QVERIFY(count_label(pictured)->height() >= count_label(pictured)->sizeHint().height());
    // A 10 : 1 split gives the upper area about 91% of the height. Three quarters is a looser
    // bound, for a low screen where the countdown's text needs more than its eleventh.
    QVERIFY2(bg_label(pictured)->height() >= height * 3 / 4,
             qPrintable(QStringLiteral("upper area %1 of %2").arg(bg_label(pictured)->height()).arg(height)));
}

void TestRestScreen::countdown_is_white_on_black_data()
{
    QTest::addColumn<QString>("picture"); // none, bright or broken
    QTest::newRow("no picture") << "none";
    QTest::newRow("near-white picture") << "bright";
    QTest::newRow("picture that does not load") << "broken";
}

void TestRestScreen::countdown_is_white_on_black()
{
    QFETCH(QString, picture);
    QString path;
    if (picture != QLatin1String("none")) {
        path = dir.filePath(picture + QStringLiteral(".png"));
        if (picture == QLatin1String("bright")) {
            // Both halves have the same colour, so it does not matter where the picture is
            // sampled. 0xfa also differs from the pure white expected of the digits.
            QVERIFY(two_halves(QSize(800, 600), QColor(0xfa, 0xfa, 0xfa), QColor(0xfa, 0xfa, 0xfa)).save(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("no picture here\n");
        }
    }
    RestScreen screen(10, path);
    QTRY_COMPARE(screen.size(), screen.screen()->geometry().size());
    QTRY_COMPARE(screen.centralWidget()->geometry(), screen.rect());
    const QImage shot = screen.grab().toImage();

    QLabel *count = count_label(screen);
    QCOMPARE(count->styleSheet(), QStringLiteral("color:#ffffff;font-size:48pt;"));
    // Measured on a shot of the whole window, not read from the style sheet, so a picture that
    // spilled under the countdown would show up as a wrong background.
    const test_support::TextContrast strip = test_support::text_contrast(shot, count->geometry());
    QCOMPARE(strip.background, QColor(Qt::black));
    QCOMPARE(strip.glyphs, QColor(Qt::white));
    QVERIFY2(strip.ratio >= 7, qPrintable(QString::number(strip.ratio)));

    const QColor upper = shot.pixelColor(bg_label(screen)->geometry().center());
    // A file that does not load has to look the same as no picture at all.
    QCOMPARE(upper, picture == QLatin1String("bright") ? QColor(0xfa, 0xfa, 0xfa) : QColor(Qt::black));

    // Nor a line of the window's own colour between the two.
    const int gap_top = bg_label(screen)->geometry().bottom() + 1;
    // With the label on rows 0 to 499 the gap would begin at row 500. If the countdown starts
    // there too, the loop has nothing to check.
    for (int y = gap_top; y < count->geometry().top(); ++y)
        QCOMPARE(shot.pixelColor(shot.width() / 2, y), QColor(Qt::black));
}

void TestRestScreen::picture_has_the_screens_device_size()
{
    // Run at QT_SCALE_FACTOR=2 as well: scaled to device pixels, not to logical
    // ones and then stretched, the picture stays as sharp as at 1x.
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(two_halves(QSize(3000, 2000), Qt::red, Qt::blue).save(path));
    RestScreen screen(10, path);
    const QPixmap shown = bg_label(screen)->pixmap();
    const qreal dpr = screen.screen()->devicePixelRatio();
    // A logical 800x600 screen at a ratio of 2 has 1600x1200 device pixels.
    const QSize device = (QSizeF(screen.screen()->geometry().size()) * dpr).toSize();
    // The pixmap has to carry the screen's ratio itself, or its device pixels would be taken for
    // logical ones and it would be drawn too large.
    QCOMPARE(shown.devicePixelRatio(), dpr);
    // Covers both sides and fits one of them exactly. For 1600x1200 the 3000x2000 picture is
    // scaled by 0.6 to 1800x1200: the height matches and the width runs over.
    QVERIFY2(shown.width() >= device.width() && shown.height() >= device.height()
                 && (shown.width() == device.width() || shown.height() == device.height()),
             qPrintable(QStringLiteral("%1x%2 for a %3x%4 screen")
                            .arg(shown.width())
                            .arg(shown.height())
                            .arg(device.width())
                            .arg(device.height())));
}

// The class is declared in this source file and not in a header, so the code moc generates for it
// has to be included after it.
QTEST_MAIN(TestRestScreen)
#include "tst_rest_screen.moc"
