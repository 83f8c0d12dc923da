#include "rest_picture.h"

#include <QFileInfo>
#include <QImageReader>
#include <QScreen>

namespace rest_picture {

QSize device_size(const QScreen *screen)
{
    return (QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize();
}

QImage read(const QString &path, const QList<QSize> &sizes)
{
    // Only a regular file may be opened: a named pipe would block the open until
    // something writes to it, and with it the whole program.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};

    QImageReader reader(path);
    // The JPEG decoder scales on the way in (by 1/2, 1/4 or 1/8, then filtering
    // line by line), so a photo far larger than the screen is never built at
    // full size. Other decoders only scale after a full decode, and more slowly
    // than a plain fast scale.
    const QSize full = reader.size();
    if (full.isValid() && reader.format() == "jpeg") {
        QSize largest;
        for (const QSize &size : sizes) {
            const QSize covering = full.scaled(size, Qt::KeepAspectRatioByExpanding);
            if (covering.width() > largest.width())
                largest = covering;
        }
        if (largest.isValid())
            reader.setScaledSize(largest);
    }
    return reader.read();
}

bool decodes_larger(const QString &path, QSize than)
{
    if (!QFileInfo(path).isFile())
        return false;
    const QSize full = QImageReader(path).size();
    return full.width() > than.width() || full.height() > than.height();
}

QPixmap cover(QImage picture, QSize size, qreal device_pixel_ratio)
{
    if (picture.isNull())
        return {};
    const QSize covering = picture.size().scaled(size, Qt::KeepAspectRatioByExpanding);
    if (picture.size() != covering)
        picture = picture.scaled(covering, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QPixmap pixmap = QPixmap::fromImage(std::move(picture));
    pixmap.setDevicePixelRatio(device_pixel_ratio);
    return pixmap;
}

QPixmap cover(QImage picture, const QScreen *screen)
{
    return cover(std::move(picture), device_size(screen), screen->devicePixelRatio());
}

} // namespace rest_picture
