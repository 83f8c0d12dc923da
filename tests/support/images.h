#ifndef TOLUMAR_IMAGES_H
#define TOLUMAR_IMAGES_H

// Judging what is on screen, and the pictures made to judge it by.

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

namespace test_support {

// A picture in two halves, left and right, so that a crop shows which part of it
// is on screen.
QImage two_halves(QSize size, QColor left, QColor right);
// Four quadrants of their own colours and a checkerboard of single pixels at
// the centre: an off-centre crop moves the quadrants' edges, a picture scaled
// up blurs or blocks the checkerboard.
QImage marked_picture(QSize size);
// What the upper area of a window on a screen of that device size must show:
// the picture scaled to cover the screen, centred on the area, cropped to it.
QImage expected_crop(const QImage &picture, QSize screen, QSize area);
// How many pixels differ from what is expected; the areas' sizes must agree.
int differing_pixels(const QImage &painted, const QImage &expected);

// A colour within a few steps of another, as a lossy format gives it back.
bool near(QColor a, QColor b, int tolerance = 24);
// How many pixels of a region, every other one in each direction, are close to a colour.
int count_near(const QImage &image, const QRect &region, QColor colour, int tolerance = 24);
// The same, of those not within `tolerance` of it.
int count_off(const QImage &image, const QRect &region, QColor colour, int tolerance);
// A region's pixels, every other one in each direction.
inline int sampled(const QRect &region)
{
    return (region.width() + 1) / 2 * ((region.height() + 1) / 2);
}

// Whether a screenshot shows, at `where`, what was drawn, all but 2% of its
// pixels near. Both are asked again until the deadline: a desktop may place the
// window once more, and show its first frame a moment later.
bool screen_shows(const QImage &drawn, const std::function<QImage()> &screenshot, const std::function<QRect()> &where,
                  int timeout_ms);

// Whether a screenshot shows `expected` at `where`, a text cursor apart: all
// the pixels that differ lie within two adjacent columns.
bool shows_at(const QImage &shot, const QRect &where, const QImage &expected);

// WCAG's contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrast_ratio(QColor a, QColor b);

// The colour behind a line of text, the commonest in its region, and the
// contrast the brightest colour there (the glyphs' core) has against it.
struct TextContrast
{
    QColor background;
    QColor glyphs;
    double ratio = 1;
};

TextContrast text_contrast(const QImage &image, const QRect &region);

// Why the output shows more than a rest, in a screenshot of the output alone:
// the upper three quarters black or the picture's halves (`left`, `right`;
// invalid for black), a white countdown in the lower part with nothing but
// grey beside it, and nothing of the other windows' red. Empty when it shows
// only the rest.
QString shows_only_the_rest(const QImage &output, QColor left = QColor(), QColor right = QColor());
// Whether it shows only a rest over black or over any picture of two halves,
// for finding a rest by its pixels before judging what it shows.
bool shows_a_rest(const QImage &output);

} // namespace test_support

#endif
