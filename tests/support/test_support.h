#ifndef TOLUMAR_TEST_SUPPORT_H
#define TOLUMAR_TEST_SUPPORT_H

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QFileDialog>
#include <QHash>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <functional>

#include "rest_screen.h"

// What the user is promised to see, in one place for every test.
namespace expected {

inline const QString title = QStringLiteral("Tolumar");
inline constexpr QSize settings_size(420, 260);
inline const QString picture_caption = QStringLiteral("选择休息背景图片");
inline const QString picture_filter = QStringLiteral("图片(*.jpg *.png *.jpeg *.bmp)");
inline const QStringList tray_items = {QStringLiteral("打开设置"), QStringLiteral("退出程序")};
inline const QColor tray_blue(0x22, 0x77, 0xcc);

inline QString countdown(int left_sec)
{
    return QStringLiteral("休息倒计时 %1 秒").arg(left_sec);
}

} // namespace expected

namespace test_support {

// The rest screens alive right now, shown or not.
inline QList<RestScreen *> rest_screens()
{
    QList<RestScreen *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *screen = qobject_cast<RestScreen *>(w))
            found.append(screen);
    return found;
}

// The covers of the other screens alive right now, shown or not.
inline QList<QWidget *> rest_covers()
{
    QList<QWidget *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("rest_cover"))
            found.append(w);
    return found;
}

// Sees every rest screen as it is being built and counts the rest screens
// alive at that moment, itself included: two means the previous screen was
// still there when the next rest began. Make it before the first screen.
class RestScreenWatch : public QObject
{
public:
    RestScreenWatch() { qApp->installEventFilter(this); }

    // The most rest screens alive while one was being built; 0 when none was.
    int most_alive() const { return most; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A screen's constructor gives it its children; it is told of each.
        if (event->type() != QEvent::ChildAdded)
            return false;
        auto *screen = qobject_cast<RestScreen *>(watched);
        if (screen && !alive.contains(screen)) {
            alive.removeIf([](const QPointer<RestScreen> &p) { return p.isNull(); });
            alive.append(screen);
            most = qMax(most, int(alive.size()));
        }
        return false;
    }

private:
    QList<QPointer<RestScreen>> alive;
    int most = 0;
};

// Delivers a time-out through the timer's own signal, so the connection is
// exercised without waiting out the period. A single-shot timer has stopped by
// the time it signals, as it would have on its own.
inline void fire(QTimer *timer)
{
    if (timer->isSingleShot())
        timer->stop();
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

// A picture in two halves, left and right, so that a crop shows which part of it
// is on screen.
inline QImage two_halves(QSize size, QColor left, QColor right)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width() / 2, size.height(), left);
    painter.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), right);
    return image;
}

// Four quadrants of their own colours and a checkerboard of single pixels at
// the centre: an off-centre crop moves the quadrants' edges, a picture scaled
// up blurs or blocks the checkerboard.
inline QImage marked_picture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = size.width(), h = size.height();
    painter.fillRect(0, 0, w / 2, h / 2, QColor(220, 40, 40));
    painter.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(40, 200, 40));
    painter.fillRect(0, h / 2, w / 2, h - h / 2, QColor(40, 60, 220));
    painter.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(230, 220, 40));
    painter.end();
    for (int y = h / 2 - 16; y < h / 2 + 16; ++y)
        for (int x = w / 2 - 16; x < w / 2 + 16; ++x)
            image.setPixel(x, y, (x + y) % 2 ? 0xffffffffu : 0xff000000u);
    return image;
}

// What the upper area of a window on a screen of that device size must show:
// the picture scaled to cover the screen, centred on the area, cropped to it.
inline QImage expected_crop(const QImage &picture, QSize screen, QSize area)
{
    const QImage covering = picture.scaled(picture.size().scaled(screen, Qt::KeepAspectRatioByExpanding),
                                           Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return covering
        .copy((covering.width() - area.width()) / 2, (covering.height() - area.height()) / 2, area.width(),
              area.height())
        .convertToFormat(QImage::Format_RGB32);
}

// How many pixels differ from what is expected; the areas' sizes must agree.
inline int differing_pixels(const QImage &painted, const QImage &expected)
{
    if (painted.size() != expected.size())
        return painted.width() * painted.height() + 1;
    auto near = [](QRgb a, QRgb b) {
        return qAbs(qRed(a) - qRed(b)) <= 40 && qAbs(qGreen(a) - qGreen(b)) <= 40 && qAbs(qBlue(a) - qBlue(b)) <= 40;
    };
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(painted.constScanLine(y));
        const auto *e = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        for (int x = 0; x < expected.width(); ++x)
            differing += !near(p[x], e[x]);
    }
    return differing;
}

// A colour within a few steps of another, as a lossy format gives it back.
inline bool near(QColor a, QColor b, int tolerance = 24)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// How many pixels of a region, every other one in each direction, are close to a colour.
inline int count_near(const QImage &image, const QRect &region, QColor colour, int tolerance = 24)
{
    int n = 0;
    for (int y = region.top(); y <= region.bottom(); y += 2)
        for (int x = region.left(); x <= region.right(); x += 2)
            n += near(image.pixelColor(x, y), colour, tolerance);
    return n;
}

// Whether a screenshot shows, at `where`, what was drawn, all but 2% of its
// pixels near. Both are asked again until the deadline: a desktop may place the
// window once more, and show its first frame a moment later.
inline bool screen_shows(const QImage &drawn, const std::function<QImage()> &screenshot,
                         const std::function<QRect()> &where, int timeout_ms)
{
    int differing = 0;
    const bool shown = QTest::qWaitFor(
        [&] {
            const QImage on_screen = screenshot().copy(where());
            differing = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    differing += !near(drawn.pixelColor(x, y), on_screen.pixelColor(x, y), 16);
            return differing < drawn.width() * drawn.height() / 50;
        },
        timeout_ms);
    if (!shown)
        qWarning("%d pixels differ from what was drawn", differing);
    return shown;
}

// WCAG's contrast ratio of two colours, from 1 (the same) to 21 (black on white).
inline double contrast_ratio(QColor a, QColor b)
{
    auto luminance = [](QColor c) {
        auto channel = [](double v) {
            v /= 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The colour behind a line of text, the commonest in its region, and the
// contrast the brightest colour there (the glyphs' core) has against it.
struct TextContrast
{
    QColor background;
    QColor glyphs;
    double ratio = 1;
};

inline TextContrast text_contrast(const QImage &image, const QRect &region)
{
    QHash<QRgb, int> counts;
    QRgb brightest = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            const QRgb pixel = image.pixel(x, y) | 0xff000000u;
            ++counts[pixel];
            if (qGray(pixel) > qGray(brightest))
                brightest = pixel;
        }
    QRgb commonest = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(commonest))
            commonest = it.key();
    return {QColor(commonest), QColor(brightest), contrast_ratio(QColor(commonest), QColor(brightest))};
}

// Runs the application's event loop as main() does, ended with 99 should
// nothing end it within ten seconds.
inline int exec_with_watchdog()
{
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.callOnTimeout([] { QCoreApplication::exit(99); });
    watchdog.start(10000);
    return QApplication::exec();
}

// Answers the next open-file dialog from the event loop it runs: picks `path`,
// or cancels when it is empty. `check` may look at the dialog first.
template<typename Check> void answer_file_dialog(const QString &path, Check check)
{
    QTimer::singleShot(0, [path, check] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            qFatal("no file dialog is open");
        check(dialog);
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
}

inline void answer_file_dialog(const QString &path)
{
    answer_file_dialog(path, [](QFileDialog *) {});
}

} // namespace test_support

#endif
