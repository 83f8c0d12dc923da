/*
 * Paints test pictures and judges screenshots against them or against plain colours. Comparisons
 * allow each colour channel a tolerance and end in a count or a verdict; shows_only_the_rest
 * answers with a reason instead, empty for success, and shows_a_rest calls it up to twice, first
 * for black, then with colours sampled from the output itself. No state is kept between calls.
 * Where scan lines are read as QRgb, the image must hold 32 bits a pixel.
 */
#include "images.h"

#include <QHash>
#include <QPainter>
#include <QTest>

#include <cmath>

namespace test_support {

// With an odd width the right half takes the extra column: 5 pixels split into 2 and 3.
QImage two_halves(QSize size, QColor left, QColor right)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width() / 2, size.height(), left);
    painter.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), right);
    return image;
}

// The checkerboard spans 32 pixels each way and is not clipped, so both sides should be at least
// 32. On a 100x100 picture it covers 34 to 65.
QImage marked_picture(QSize size)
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

QImage expected_crop(const QImage &picture, QSize screen, QSize area)
{
    // A 400x300 picture on a 1920x1080 screen grows to 1920x1440; an area of 1920x810 is then cut
    // from y = (1440 - 810) / 2 = 315.
    const QImage covering = picture.scaled(picture.size().scaled(screen, Qt::KeepAspectRatioByExpanding),
                                           Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return covering
        .copy((covering.width() - area.width()) / 2, (covering.height() - area.height()) / 2, area.width(),
              area.height())
        .convertToFormat(QImage::Format_RGB32);
}

int differing_pixels(const QImage &painted, const QImage &expected)
{
    // One more than the painted image has pixels, a count that comparing it can't reach, so a size
    // mismatch stays distinct from even a total difference.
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

bool near(QColor a, QColor b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// The region must lie within the image: unlike in count_off it is not clipped. An empty region
// gives 0.
int count_near(const QImage &image, const QRect &region, QColor colour, int tolerance)
{
    int n = 0;
    for (int y = region.top(); y <= region.bottom(); y += 2)
        for (int x = region.left(); x <= region.right(); x += 2)
            n += near(image.pixelColor(x, y), colour, tolerance);
    return n;
}

bool screen_shows(const QImage &drawn, const std::function<QImage()> &screenshot, const std::function<QRect()> &where,
                  int timeout_ms)
{
    int differing = 0;
    const bool shown = QTest::qWaitFor(
        [&] {
            const QImage on_screen = screenshot().copy(where());
            // Reset on each try, so the count judged, and the one in the warning, belong to the
            // latest screenshot alone.
            differing = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    differing += !near(drawn.pixelColor(x, y), on_screen.pixelColor(x, y), 16);
            // 200x100 pixels allow up to 399 misses. The division gives 0 for a drawing under 50
            // pixels, which then can't pass.
            return differing < drawn.width() * drawn.height() / 50;
        },
        timeout_ms);
    if (!shown)
        qWarning("%d pixels differ from what was drawn", differing);
    return shown;
}

double contrast_ratio(QColor a, QColor b)
{
    auto luminance = [](QColor c) {
        // Turns an sRGB channel of 0 to 255 into linear light, which the weights below apply to.
        auto channel = [](double v) {
            v /= 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// Meant for text lighter than its background. On a white ground the brightest colour is the
// background itself, and the ratio comes out as 1.
TextContrast text_contrast(const QImage &image, const QRect &region)
{
    QHash<QRgb, int> counts;
    QRgb brightest = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            // An opaque alpha keeps the key 0 out of the hash, so the search for the commonest
            // starts from a count of 0 and the first real colour beats it.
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

bool shows_at(const QImage &shot, const QRect &where, const QImage &expected)
{
    if (!shot.rect().contains(where) || where.size() != expected.size())
        return false;
    int first = -1, last = -1;
    for (int y = 0; y < where.height(); ++y)
        for (int x = 0; x < where.width(); ++x)
            if (!near(shot.pixelColor(where.topLeft() + QPoint(x, y)), expected.pixelColor(x, y), 40)) {
                first = first < 0 ? x : qMin(first, x);
                last = qMax(last, x);
            }
    // Differences in columns 12 and 13 pass, in 12 and 14 they fail. first is still negative when
    // nothing differs.
    return first < 0 || last - first <= 1;
}

int count_off(const QImage &image, const QRect &region, QColor colour, int tolerance)
{
    // Clipped because the scan lines are indexed directly. An empty intersection counts 0, just
    // like a region where every sample fits.
    const QRect r = region & image.rect();
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); x += 2)
            n += qAbs(qRed(line[x]) - colour.red()) > tolerance || qAbs(qGreen(line[x]) - colour.green()) > tolerance
                || qAbs(qBlue(line[x]) - colour.blue()) > tolerance;
    }
    return n;
}

QString shows_only_the_rest(const QImage &output, QColor left, QColor right)
{
    const QImage shot = output.convertToFormat(QImage::Format_RGB32);
    const int w = shot.width(), h = shot.height();
    if (w == 0 || h == 0)
        return QStringLiteral("no screenshot");
    int red = 0;
    for (int y = 0; y < h; y += 2) {
        const auto *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = 0; x < w; x += 2)
            red += qRed(line[x]) > 160 && qGreen(line[x]) < 90 && qBlue(line[x]) < 90;
    }
    if (red > 0)
        return QStringLiteral("another window shows (%1 red pixels)").arg(red);
    // Of 1080 lines these are the top 810, while the countdown's band starts at 1003. The lines
    // between are checked for red only.
    const QRect upper(0, 0, w, h * 3 / 4);
    // The seam between the halves is blurred by the JPEG's halved colour
    // resolution and by the scaling up: ten pixels wide on a 1920-pixel output.
    const int seam = qMax(4, w / 100);
    // left alone picks the case, so a valid left needs its right as well. The halves may be 8 off
    // per channel, black not at all.
    const bool upper_shown = left.isValid() ? count_off(shot, QRect(0, 0, w / 2 - seam, upper.height()), left, 8) == 0
            && count_off(shot, QRect(w / 2 + seam, 0, w - w / 2 - seam, upper.height()), right, 8) == 0
                                            : count_off(shot, upper, Qt::black, 0) == 0;
    if (!upper_shown)
        return QStringLiteral("it shows more than the rest");
    const QRect lower(0, h - h / 14, w, h / 14);
    if (count_near(shot, lower, Qt::white, 0) <= 50)
        return QStringLiteral("no countdown on it");
    // Around the countdown only its white and grey on black: no panel's coloured icons.
    for (int y = lower.top(); y < h; ++y) {
        // Neighbouring channels are compared: 100, 106, 112 passes with steps of 6, though its red
        // and blue lie 12 apart.
        const auto *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (qMax(qAbs(qRed(line[x]) - qGreen(line[x])), qAbs(qGreen(line[x]) - qBlue(line[x]))) > 8)
                return QStringLiteral("colour at %1,%2 beside the countdown").arg(x).arg(y);
    }
    return QString();
}

bool shows_a_rest(const QImage &output)
{
    if (shows_only_the_rest(output).isEmpty())
        return true;
    // Each half's colour taken from its middle.
    const int y = output.height() * 3 / 8;
    // The row is the middle of the upper three quarters, 405 of 1080; columns 480 and 1440 of 1920
    // keep well away from the seam.
    const QColor left = output.pixelColor(output.width() / 4, y);
    const QColor right = output.pixelColor(output.width() * 3 / 4, y);
    return shows_only_the_rest(output, left, right).isEmpty();
}

} // namespace test_support
