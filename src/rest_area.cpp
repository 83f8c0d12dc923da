#include "rest_area.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Draws its picture centred, in device pixels. QLabel hands a pixmap larger
// than itself to QStyle::drawItemPixmap, which (Qt 6.4.2) crops it from a
// source origin in device-independent pixels: above a device pixel ratio of 1
// the picture lands off centre.
class PictureLabel : public QLabel
{
public:
    explicit PictureLabel(QWidget *parent) : QLabel(parent) { }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const QPixmap shown = pixmap();
        if (shown.isNull()) {
            QLabel::paintEvent(event);
            return;
        }
        // The frame and the style sheet's background, without QLabel's placing.
        QFrame::paintEvent(event);
        const qreal ratio = devicePixelRatioF();
        const QSize area = (QSizeF(size()) * ratio).toSize();
        const QPoint offset((area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2);
        QPainter painter(this);
        painter.drawPixmap(QPointF(offset) / ratio, shown);
    }
};

} // namespace

RestArea::RestArea(bool with_picture, const QPixmap &picture, int left_sec, QWidget *parent) : QWidget(parent)
{
    // Black behind everything, so the white countdown can be read over any
    // picture, and a picture that does not load leaves no glaring grey area.
    // (Qt paints a style sheet's background on a plain QWidget only, not on a
    // class derived from it, unless asked to.)
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background-color:#000000;"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    bg_label = new PictureLabel(this);
    bg_label->setObjectName(QStringLiteral("bg_label"));
    bg_label->setAlignment(Qt::AlignCenter);
    // A label holding a pixmap asks for the pixmap's size, which here is at least the
    // screen's: it would push the countdown off the screen. Let the stretch decide.
    bg_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    if (with_picture)
        bg_label->setPixmap(picture);
    else
        bg_label->setStyleSheet(QStringLiteral("background-color:#000000;"));

    count = new QLabel(countdown_text(left_sec), this);
    count->setObjectName(QStringLiteral("count_label"));
    count->setStyleSheet(QStringLiteral("color:#ffffff;font-size:48pt;"));
    count->setAlignment(Qt::AlignCenter);

    layout->addWidget(bg_label, 10);
    layout->addWidget(count, 1);
}

QString RestArea::countdown_text(int left_sec)
{
    return QStringLiteral("休息倒计时 ") + QString::number(left_sec) + QStringLiteral(" 秒");
}

void RestArea::show_left(int left_sec)
{
    count->setText(countdown_text(left_sec));
}

void RestArea::set_picture(const QPixmap &picture)
{
    bg_label->setPixmap(picture);
}
