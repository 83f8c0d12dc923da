#ifndef TOLUMAR_TEST_SUPPORT_H
#define TOLUMAR_TEST_SUPPORT_H

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "rest_screen.h"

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

// Delivers a time-out through the timer's own signal, so the connection is
// exercised without waiting out the period.
inline void fire(QTimer *timer)
{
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

// A colour within a few steps of another, as a lossy format gives it back.
inline bool near(QColor a, QColor b, int tolerance = 24)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace test_support

#endif
