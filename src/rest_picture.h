#ifndef TOLUMAR_REST_PICTURE_H
#define TOLUMAR_REST_PICTURE_H

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>

class QScreen;

// The rest's picture: read once for all the screens a rest covers, and scaled
// for each of them. Needs no window.
namespace rest_picture {

// The screen's size in its device pixels.
QSize device_size(const QScreen *screen);

// The picture at the size that covers the largest of these (device sizes), or
// null when the path holds no readable picture.
QImage read(const QString &path, const QList<QSize> &sizes);

// Whether the file holds the picture at a larger size than this one.
bool decodes_larger(const QString &path, QSize than);

// The picture scaled to cover a screen of that device size, cropped, not
// stretched; tagged with the screen's device pixel ratio.
QPixmap cover(QImage picture, QSize size, qreal device_pixel_ratio);
QPixmap cover(QImage picture, const QScreen *screen);

} // namespace rest_picture

#endif
