#include "rest_screen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <functional>

#include "desktop.h"
#include "power_watch.h"

namespace {

QSize device_size(const QScreen *screen)
{
    return (QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize();
}

// The picture, read once for all the screens it must cover: at the size that
// covers the largest of them, or null when the path holds no readable picture.
QImage read_picture(const QString &path, const QList<QScreen *> &screens)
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
        for (const QScreen *screen : screens) {
            const QSize cover = full.scaled(device_size(screen), Qt::KeepAspectRatioByExpanding);
            if (cover.width() > largest.width())
                largest = cover;
        }
        reader.setScaledSize(largest);
    }
    return reader.read();
}

// The picture scaled to cover the screen, in its device pixels.
QPixmap fit(QImage image, const QScreen *screen)
{
    if (image.isNull())
        return {};
    const QSize cover = image.size().scaled(device_size(screen), Qt::KeepAspectRatioByExpanding);
    if (image.size() != cover)
        image = image.scaled(cover, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(screen->devicePixelRatio());
    return pixmap;
}

// One picture for each screen, the picture read once; the last one takes the
// decoded picture itself rather than a copy.
QList<QPixmap> pictures_for(const QString &path, const QList<QScreen *> &screens)
{
    QImage picture = read_picture(path, screens);
    QList<QPixmap> pictures;
    for (int i = 0; i < screens.size(); ++i)
        pictures << (i + 1 < screens.size() ? fit(picture, screens.at(i)) : fit(std::move(picture), screens.at(i)));
    return pictures;
}

QString countdown_text(int left_sec)
{
    return QStringLiteral("休息倒计时 ") + QString::number(left_sec) + QStringLiteral(" 秒");
}

struct RestLabels
{
    QLabel *bg = nullptr;
    QLabel *count = nullptr;
};

// The upper area with the picture (or black) over the countdown's strip.
RestLabels build_rest_area(QWidget *area, bool with_picture, const QPixmap &picture, int left_sec)
{
    // Black behind everything, so the white countdown can be read over any
    // picture, and a picture that does not load leaves no glaring grey area.
    area->setStyleSheet(QStringLiteral("background-color:#000000;"));
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);

    RestLabels labels;
    labels.bg = new QLabel(area);
    labels.bg->setObjectName(QStringLiteral("bg_label"));
    labels.bg->setAlignment(Qt::AlignCenter);
    // A label holding a pixmap asks for the pixmap's size, which here is at least the
    // screen's: it would push the countdown off the screen. Let the stretch decide.
    labels.bg->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    if (with_picture)
        labels.bg->setPixmap(picture);
    else
        labels.bg->setStyleSheet(QStringLiteral("background-color:#000000;"));

    labels.count = new QLabel(countdown_text(left_sec), area);
    labels.count->setObjectName(QStringLiteral("count_label"));
    labels.count->setStyleSheet(QStringLiteral("color:#ffffff;font-size:48pt;"));
    labels.count->setAlignment(Qt::AlignCenter);

    layout->addWidget(labels.bg, 10);
    layout->addWidget(labels.count, 1);
    return labels;
}

// Placed on its screen before it is made full-screen: the window manager makes a
// window full-screen on the monitor it is on, and a geometry asked for later
// would race the full-screen state.
void place(QWidget *window, QScreen *where)
{
    window->setScreen(where);
    window->setGeometry(where->geometry());
    desktop::tie_to_entry(window);
    desktop::keep_on_every_workspace(window);
}

// Full-screen on its screen again. A window manager that has not yet taken in a
// monitor just plugged in puts a window meant for it on another one; placed
// again, it is mapped anew, full-screen where it belongs.
void back_in_place(QWidget *window, QScreen *where)
{
    const Qt::WindowStates state = window->windowState();
    if (!window->isVisible() || !(state & Qt::WindowFullScreen) || (state & Qt::WindowMinimized)) {
        window->showFullScreen();
    } else if (where && window->screen() != where) {
        window->hide();
        place(window, where);
        window->showFullScreen();
    }
    desktop::keep_on_every_workspace(window);
    desktop::keep_full_screen(window);
}

// Tells of what the desktop does to a rest window; refuses the window manager's
// close requests, which would end the rest early.
class RestWindowEvents : public QObject
{
public:
    RestWindowEvents(QWidget *window, QObject *owner, std::function<void()> changed)
        : QObject(owner), changed(std::move(changed))
    {
        window->installEventFilter(this);
        // Moved to another screen by the window manager, or by Qt as a screen goes.
        connect(window->windowHandle(), &QWindow::screenChanged, this, [this] { this->changed(); });
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Close:
            if (event->spontaneous()) {
                event->ignore();
                return true;
            }
            break;
        case QEvent::WindowStateChange:
        case QEvent::Hide:
            changed();
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<void()> changed;
};

} // namespace

// The rest over a screen other than the rest screen's: the same picture and the
// same countdown.
class RestCover : public QWidget
{
public:
    RestCover(QScreen *where, bool with_picture, const QPixmap &picture, int left_sec)
        : QWidget(nullptr), where(where)
    {
        setObjectName(QStringLiteral("rest_cover"));
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        // The keyboard stays with the rest screen.
        setAttribute(Qt::WA_ShowWithoutActivating);
        place(this, where);
        showFullScreen();
        count = build_rest_area(this, with_picture, picture, left_sec).count;
    }

    QPointer<QScreen> where;
    QLabel *count = nullptr;
};

RestScreen::RestScreen(int rest_seconds, const QString &bg_img_path)
    : QMainWindow(nullptr), rest_seconds(rest_seconds), left_sec(rest_seconds),
      bg_img_path(bg_img_path)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QScreen *own = QGuiApplication::primaryScreen();
    QList<QScreen *> screens{own};
    for (QScreen *other : QGuiApplication::screens())
        if (other != own)
            screens << other;
    place_on(own);
    showFullScreen();
    const QList<QPixmap> pictures = pictures_for(bg_img_path, screens);
    build_content(pictures.first());
    for (int i = 1; i < screens.size(); ++i)
        covers.push_back(std::make_unique<RestCover>(screens.at(i), !bg_img_path.isEmpty(), pictures.at(i), left_sec));

    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("timer"));
    connect(timer, &QTimer::timeout, this, &RestScreen::tick);
    timer->start(1000);

    keep_watch();
}

RestScreen::~RestScreen()
{
    // Before the windows go: their going must not call back into a screen half destroyed.
    stop_watch();
}

void RestScreen::place_on(QScreen *where)
{
    own_screen = where;
    place(this, where);
}

void RestScreen::build_content(const QPixmap &picture)
{
    auto *central = new QWidget(this);
    setCentralWidget(central);
    const RestLabels labels = build_rest_area(central, !bg_img_path.isEmpty(), picture, left_sec);
    bg_label = labels.bg;
    count_label = labels.count;
}

void RestScreen::tick()
{
    --left_sec;
    count_label->setText(countdown_text(left_sec));
    for (const auto &cover : covers)
        cover->count->setText(count_label->text());
    if (left_sec <= 0) {
        timer->stop();
        stop_watch();
        close();
        for (const auto &cover : covers)
            cover->close();
    }
}

// From here to the end of the rest: whatever the desktop or the user does to a
// rest window brings the rest back, and screens that come and go are covered.
void RestScreen::keep_watch()
{
    keep_timer = new QTimer(this);
    keep_timer->setSingleShot(true);
    connect(keep_timer, &QTimer::timeout, this, &RestScreen::keep_in_front);
    keep_clock.start();

    watch = new desktop::Watch(this);
    connect(watch, &desktop::Watch::changed, this, &RestScreen::schedule_keeping);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &RestScreen::schedule_keeping);
    // With each second of the countdown too: a desktop may neither give the focus
    // nor say it will not (XWayland under GNOME's Wayland shell), and then no
    // event comes to tell.
    connect(timer, &QTimer::timeout, this, &RestScreen::schedule_keeping);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &RestScreen::cover_added_screen);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &RestScreen::uncover_removed_screen);
    for (QWidget *window : rest_windows())
        new RestWindowEvents(window, watch, [this] { schedule_keeping(); });
    connect(&power_watch(), &PowerWatch::locked_changed, this, &RestScreen::schedule_keeping);
    if (!power_watch().locked())
        desktop::activate(this);
}

// The window events' filters go with the watch.
void RestScreen::stop_watch()
{
    if (!watch)
        return;
    disconnect(qGuiApp, nullptr, this, nullptr);
    delete watch;
    watch = nullptr;
    keep_timer->stop();
}

void RestScreen::cover_added_screen(QScreen *added)
{
    // Scaled from the picture on show: the file is read once a rest.
    const QPixmap shown = bg_label->pixmap();
    covers.push_back(std::make_unique<RestCover>(added, !bg_img_path.isEmpty(), fit(shown.toImage(), added),
                                                 left_sec));
    new RestWindowEvents(covers.back().get(), watch, [this] { schedule_keeping(); });
    schedule_keeping();
}

// Called while the screen is still there, before Qt moves the windows left on it
// to another screen.
void RestScreen::uncover_removed_screen(QScreen *removed)
{
    covers.erase(std::remove_if(covers.begin(), covers.end(),
                                [removed](const auto &cover) { return cover->where == removed; }),
                 covers.end());
    if (screen() == removed && QGuiApplication::primaryScreen()) {
        // The rest screen takes the place of the cover of the screen it moves to,
        // mapped there anew so that it is made full-screen there.
        QScreen *to = QGuiApplication::primaryScreen();
        covers.erase(std::remove_if(covers.begin(), covers.end(),
                                    [to](const auto &cover) { return cover->where == to; }),
                     covers.end());
        hide();
        place_on(to);
        showFullScreen();
    }
    schedule_keeping();
}

void RestScreen::schedule_keeping()
{
    if (!watch || keep_timer->isActive())
        return;
    if (keep_clock.elapsed() > 1000) {
        keep_clock.restart();
        keeps = 0;
    }
    // Coalesced, and slowed down should something fight back without end.
    keep_timer->start(++keeps > 20 ? 200 : 0);
}

void RestScreen::keep_in_front()
{
    // The lock screen is the user's: nothing is asked of the window manager
    // under it, so that the rest never fights it for the top or the keyboard.
    if (!isVisible() || power_watch().locked())
        return;
    const QList<QWidget *> windows = rest_windows();
    back_in_place(this, own_screen);
    for (const auto &cover : covers)
        back_in_place(cover.get(), cover->where);
    if (desktop::covered(windows))
        desktop::bring_to_front(windows);
    // (The program's own menus, the tray's among them, keep the keyboard while they are open.)
    if (!desktop::has_keyboard(this) && !QApplication::activePopupWidget())
        desktop::activate(this);
}

QList<QWidget *> RestScreen::rest_windows() const
{
    QList<QWidget *> windows{const_cast<RestScreen *>(this)};
    for (const auto &cover : covers)
        windows << cover.get();
    return windows;
}
