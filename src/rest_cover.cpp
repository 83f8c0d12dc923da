#include "rest_cover.h"

#include "rest_guard.h"

RestCover::RestCover(QScreen *where, bool with_picture, const QPixmap &picture, int left_sec)
    : RestArea(with_picture, picture, left_sec), on(where)
{
    setObjectName(QStringLiteral("rest_cover"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    place_rest_window(this, where, false);
    showFullScreen();
}
