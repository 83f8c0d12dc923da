#include "rest_screen.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The picture scaled to cover `logical_size` on a screen of `dpr` device pixels per
// logical pixel, or a null pixmap when the path holds no readable picture.
QPixmap load_cover_picture(const QString &path, const QSize &logical_size, qreal dpr)
{
    // Only a regular file may be opened: a named pipe would block the open until
    // something writes to it, and with it the whole program.
    if (!QFileInfo(path).isFile())
        return {};

    const QSize target = (QSizeF(logical_size) * dpr).toSize();
    QImageReader reader(path);
    // The JPEG decoder scales on the way in (by 1/2, 1/4 or 1/8, then filtering
    // line by line), so a photo far larger than the screen is never built at
    // full size. Other decoders only scale after a full decode, and more slowly
    // than a plain fast scale.
    const QSize full = reader.size();
    if (full.isValid() && reader.format() == "jpeg")
        reader.setScaledSize(full.scaled(target, Qt::KeepAspectRatioByExpanding));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    const QSize cover = image.size().scaled(target, Qt::KeepAspectRatioByExpanding);
    if (image.size() != cover)
        image = image.scaled(cover, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

QString countdown_text(int left_sec)
{
    return QStringLiteral("休息倒计时 ") + QString::number(left_sec) + QStringLiteral(" 秒");
}

} // namespace

RestScreen::RestScreen(int rest_seconds, const QString &bg_img_path)
    : QMainWindow(nullptr), rest_seconds(rest_seconds), left_sec(rest_seconds),
      bg_img_path(bg_img_path)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    showFullScreen();
    build_content();

    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("timer"));
    connect(timer, &QTimer::timeout, this, &RestScreen::tick);
    timer->start(1000);
}

void RestScreen::build_content()
{
    auto *central = new QWidget(this);
    // Black behind everything, so the white countdown can be read over any
    // picture, and a picture that does not load leaves no glaring grey area.
    central->setStyleSheet(QStringLiteral("background-color:#000000;"));
    setCentralWidget(central);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);

    bg_label = new QLabel(central);
    bg_label->setObjectName(QStringLiteral("bg_label"));
    bg_label->setAlignment(Qt::AlignCenter);
    // A label holding a pixmap asks for the pixmap's size, which here is at least the
    // screen's: it would push the countdown off the screen. Let the stretch decide.
    bg_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    if (!bg_img_path.isEmpty()) {
        // The full-screen geometry may reach us from the window manager only after
        // showFullScreen() returns; the screen's geometry is the size it will have.
        const QScreen *where = screen();
        bg_label->setPixmap(load_cover_picture(bg_img_path, where->geometry().size(),
                                               where->devicePixelRatio()));
    } else {
        bg_label->setStyleSheet(QStringLiteral("background-color:#000000;"));
    }

    count_label = new QLabel(countdown_text(left_sec), central);
    count_label->setObjectName(QStringLiteral("count_label"));
    count_label->setStyleSheet(QStringLiteral("color:#ffffff;font-size:48pt;"));
    count_label->setAlignment(Qt::AlignCenter);

    layout->addWidget(bg_label, 10);
    layout->addWidget(count_label, 1);
}

void RestScreen::tick()
{
    --left_sec;
    count_label->setText(countdown_text(left_sec));
    if (left_sec <= 0) {
        timer->stop();
        close();
    }
}
