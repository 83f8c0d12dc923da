// The rest's picture: read once at the size the screens need, and drawn on
// each screen as the centred cover-crop in device pixels, at every scale
// factor and as screens come, go and change, on Qt's offscreen platform.

#include <QGuiApplication>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <qpa/qplatformnativeinterface.h>

#include "rest_picture.h"
#include "rest_screen.h"
#include "offscreen.h"

using test_support::expected_crop;
using test_support::marked_picture;
using test_support::rest_covers;

namespace {

struct ScreenLayout
{
    int x = 0;
    QSize size; // in device pixels
    double factor = 1;
    QString name = {};
};

// (Qt 6.4's offscreen platform takes a screen whose name it knows for the one
// it has, whatever else changed: each test function's screens get new names.)
QJsonObject as_json(const ScreenLayout &screen, const QString &name)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("x"), screen.x},
            {QStringLiteral("y"), 0},
            {QStringLiteral("width"), screen.size.width()},
            {QStringLiteral("height"), screen.size.height()},
            {QStringLiteral("logicalDpi"), 96 * screen.factor},
            {QStringLiteral("logicalBaseDpi"), 96}};
}

// Plugs screens in and out, and sets their scale factors, as the offscreen
// platform allows.
int layout = 0;

bool set_screens(const QList<ScreenLayout> &layouts)
{
    QJsonArray screens;
    for (int i = 0; i < layouts.size(); ++i)
        screens << as_json(layouts.at(i),
                           QStringLiteral("layout %1, %2")
                               .arg(layout)
                               .arg(layouts.at(i).name.isEmpty() ? QString::number(i) : layouts.at(i).name));
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    using SetConfiguration = void (*)(const QJsonObject &, QPlatformNativeInterface *);
    auto set = reinterpret_cast<SetConfiguration>(native->nativeResourceForIntegration("setConfiguration"));
    if (!set)
        return false;
    set({{QStringLiteral("screens"), screens}}, native);
    return QGuiApplication::screens().size() == layouts.size();
}

// The upper area as painted, in device pixels.
QImage painted_area(QWidget *window)
{
    auto *label = window->findChild<QLabel *>(QStringLiteral("bg_label"));
    return label->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Whether the window shows the centred cover-crop of the picture for its screen.
bool shows_crop(QWidget *window, const QImage &picture, QSize screen)
{
    const QImage painted = painted_area(window);
    const int differing = test_support::differing_pixels(painted, expected_crop(picture, screen, painted.size()));
    // JPEG's own losses aside, nothing may differ.
    if (differing > painted.width() * painted.height() / 200) {
        qWarning("%d of %lld pixels differ from the centred crop (area %dx%d, screen %dx%d)", differing,
                 qint64(painted.width()) * painted.height(), painted.width(), painted.height(), screen.width(),
                 screen.height());
        return false;
    }
    return true;
}

// Whether the checkerboard at the picture's centre shows as single pixels.
bool checkerboard_sharp(QWidget *window)
{
    const QImage painted = painted_area(window);
    const QPoint centre(painted.width() / 2, painted.height() / 2);
    int alternating = 0;
    for (int y = centre.y() - 8; y < centre.y() + 8; ++y)
        for (int x = centre.x() - 8; x < centre.x() + 8; ++x)
            alternating += qAbs(qGray(painted.pixel(x, y)) - qGray(painted.pixel(x + 1, y))) > 128;
    return alternating >= 16 * 16 * 9 / 10;
}

QWidget *cover_on(const QScreen *screen)
{
    for (QWidget *cover : rest_covers())
        if (cover->screen() == screen)
            return cover;
    return nullptr;
}

} // namespace

class TestPicture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void read_covers_the_largest_screen_data();
    void read_covers_the_largest_screen();
    void centred_at_every_scale_factor_data();
    void centred_at_every_scale_factor();
    void made_anew_for_a_screen_that_changes_data();
    void made_anew_for_a_screen_that_changes();

private:
    QString save(const QImage &image, const char *name);
    QTemporaryDir dir;
};

void TestPicture::initTestCase()
{
    QVERIFY(dir.isValid());
}

void TestPicture::init()
{
    ++layout;
}

void TestPicture::cleanup()
{
    ++layout;
    QVERIFY(set_screens({{0, {800, 600}, 1}}));
}

QString TestPicture::save(const QImage &image, const char *name)
{
    const QString path = dir.filePath(QLatin1String(name));
    if (!QFileInfo::exists(path))
        image.save(path, nullptr, 100);
    return path;
}

void TestPicture::read_covers_the_largest_screen_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("full");
    QTest::addColumn<QSize>("expected");
    // The JPEG decoder scales on the way in: a 48-megapixel photo, whole, is past
    // Qt's 128 MB image limit and would read as nothing.
    QTest::newRow("48 MP JPEG") << "jpg" << QSize(8000, 6000) << QSize(2560, 1920);
    QTest::newRow("small JPEG") << "jpg" << QSize(640, 480) << QSize(2560, 1920);
    QTest::newRow("PNG, whole") << "png" << QSize(3000, 2000) << QSize(3000, 2000);
}

void TestPicture::read_covers_the_largest_screen()
{
    QFETCH(QString, format);
    QFETCH(QSize, full);
    QFETCH(QSize, expected);
    // Two colours and an indexed format keep the fixture small.
    QImage image(full, QImage::Format_Indexed8);
    image.setColorTable({qRgb(30, 30, 200), qRgb(220, 200, 40)});
    image.fill(0);
    for (int y = full.height() / 2; y < full.height(); ++y)
        std::fill_n(image.scanLine(y), full.width(), uchar(1));
    const QString path = dir.filePath(QStringLiteral("%1x%2.%3").arg(full.width()).arg(full.height()).arg(format));
    QVERIFY(image.save(path, nullptr, 90));

    const QImage read = rest_picture::read(path, {QSize(1920, 1080), QSize(2560, 1440), QSize(1024, 1280)});
    QCOMPARE(read.size(), expected);
    QVERIFY(test_support::near(read.pixelColor(read.width() / 2, read.height() / 4), QColor(30, 30, 200)));
    QVERIFY(test_support::near(read.pixelColor(read.width() / 2, read.height() * 3 / 4), QColor(220, 200, 40)));
}

void TestPicture::centred_at_every_scale_factor_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QSize>("picture");
    for (double factor : {1.0, 1.25, 1.5, 2.0}) {
        for (const QSize screen : {QSize(1600, 900), QSize(900, 1600)}) {
            const char *shape = screen.width() > screen.height() ? "landscape" : "portrait";
            QTest::addRow("%s at %.2f, picture wider", shape, factor) << screen << factor << QSize(2400, 1000);
            QTest::addRow("%s at %.2f, picture taller", shape, factor) << screen << factor << QSize(1000, 2400);
        }
    }
}

// A screen of each shape, at each scale factor, with pictures wider and taller
// than it: rest screen and cover alike show the centred crop.
void TestPicture::centred_at_every_scale_factor()
{
    QFETCH(QSize, screen);
    QFETCH(double, factor);
    QFETCH(QSize, picture);
    const ScreenLayout first{0, screen, factor, QStringLiteral("first")};
    QVERIFY(set_screens({first}));
    QVERIFY(set_screens({first, {screen.width(), screen, factor}}));
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), factor);
    const QImage marked = marked_picture(picture);
    RestScreen rest(
        10, save(marked, qPrintable(QStringLiteral("marked-%1x%2.png").arg(picture.width()).arg(picture.height()))));
    QTRY_COMPARE(rest_covers().size(), 1);
    QTRY_VERIFY(shows_crop(&rest, marked, screen));
    QTRY_VERIFY(shows_crop(rest_covers().first(), marked, screen));
}

void TestPicture::made_anew_for_a_screen_that_changes_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("format");
    for (const char *format : {"png", "jpg"}) {
        QTest::addRow("a larger screen plugged in, %s", format) << "plugged in" << format;
        QTest::addRow("the rest screen's screen unplugged, %s", format) << "unplugged" << format;
    }
}

// A 4K picture over a 1080p screen: whatever screen a window comes to show it
// on, it shows the centred crop for that screen, at 1:1 on a 4K screen.
void TestPicture::made_anew_for_a_screen_that_changes()
{
    QFETCH(QString, change);
    QFETCH(QString, format);
    const QSize hd(1920, 1080), uhd(3840, 2160);
    const QImage marked = marked_picture(uhd);
    const QString path = save(marked, qPrintable(QStringLiteral("uhd.") + format));
    const ScreenLayout primary{0, hd, 1, QStringLiteral("primary")};
    const ScreenLayout other{1920, change == QLatin1String("unplugged") ? uhd : QSize(1280, 1024), 1,
                             QStringLiteral("other")};
    // One at a time: the first is the primary screen.
    QVERIFY(set_screens({primary}));
    QVERIFY(set_screens({primary, other}));
    QCOMPARE(QGuiApplication::primaryScreen()->size(), hd);
    RestScreen rest(300, path);
    QTRY_COMPARE(rest_covers().size(), 1);

    if (change == QLatin1String("plugged in")) {
        QVERIFY(set_screens({primary, other, {3200, uhd, 1, QStringLiteral("added")}}));
        QScreen *added = QGuiApplication::screens().at(2);
        QTRY_VERIFY(cover_on(added));
        QTRY_VERIFY(shows_crop(cover_on(added), marked, uhd));
        QVERIFY(checkerboard_sharp(cover_on(added)));
    } else {
        QVERIFY(set_screens({other}));
        QTRY_VERIFY(rest.screen() == QGuiApplication::primaryScreen());
        QTRY_COMPARE(rest_covers().size(), 0);
        QTRY_COMPARE(rest.size(), uhd);
        QTRY_VERIFY(shows_crop(&rest, marked, uhd));
        QVERIFY(checkerboard_sharp(&rest));
    }
}

QTEST_MAIN(TestPicture)
#include "tst_picture.moc"
