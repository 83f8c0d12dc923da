#ifndef TOLUMAR_REST_COVER_H
#define TOLUMAR_REST_COVER_H

#include <QPointer>
#include <QScreen>

#include "rest_area.h"

// The rest over a screen other than the rest screen's: the same picture, made
// for its screen, and the same countdown. It leaves the keyboard to the rest
// screen.
class RestCover : public RestArea
{
    Q_OBJECT

public:
    RestCover(QScreen *where, bool with_picture, const QPixmap &picture, int left_sec);

    QScreen *where() const { return on; }

private:
    QPointer<QScreen> on;
};

#endif
