#include "rest_screen.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <algorithm>

#include "rest_area.h"
#include "rest_cover.h"
#include "rest_guard.h"
#include "rest_picture.h"

RestScreen::RestScreen(int rest_seconds, const QString &bg_img_path)
    : QMainWindow(nullptr), rest_seconds(rest_seconds), left_sec(rest_seconds),
      bg_img_path(bg_img_path)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    place_on(QGuiApplication::primaryScreen());
    showFullScreen();
    build_content();

    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("timer"));
    connect(timer, &QTimer::timeout, this, &RestScreen::tick);
    timer->start(1000);

    guard = std::make_unique<RestGuard>(this, own_screen, timer);
    for (const auto &cover : covers)
        guard->keep(cover.get(), cover->where());
    connect(guard.get(), &RestGuard::screen_added, this, &RestScreen::cover_added_screen);
    connect(guard.get(), &RestGuard::screen_removed, this, &RestScreen::uncover_removed_screen);
    connect(guard.get(), &RestGuard::screen_changed, this, &RestScreen::fit_pictures);
}

RestScreen::~RestScreen()
{
    // Before the windows go: their going must not call back into a rest half destroyed.
    end_guard();
}

void RestScreen::place_on(QScreen *where)
{
    own_screen = where;
    place_rest_window(this, where, true);
}

// The picture is read once for every screen there is, at the size that covers
// the largest of them.
void RestScreen::build_content()
{
    const bool with_picture = !bg_img_path.isEmpty();
    QList<QScreen *> others = QGuiApplication::screens();
    others.removeAll(own_screen.data());
    QList<QSize> sizes{rest_picture::device_size(own_screen)};
    for (const QScreen *other : others)
        sizes << rest_picture::device_size(other);
    picture = rest_picture::read(bg_img_path, sizes);

    auto *central = new RestArea(with_picture, rest_picture::cover(picture, own_screen), left_sec, this);
    setCentralWidget(central);
    bg_label = central->picture_label();
    count_label = central->count_label();
    for (QScreen *other : others)
        covers.push_back(
            std::make_unique<RestCover>(other, with_picture, rest_picture::cover(picture, other), left_sec));
}

void RestScreen::tick()
{
    --left_sec;
    for (RestArea *area : areas())
        area->show_left(left_sec);
    if (left_sec <= 0) {
        timer->stop();
        end_guard();
        close();
        for (const auto &cover : covers)
            cover->close();
    }
}

void RestScreen::end_guard()
{
    guard.reset();
    picture = QImage();
}

void RestScreen::cover_added_screen(QScreen *added)
{
    // With every screen gone before this one came, the rest screen goes there.
    if (!own_screen) {
        move_to(added);
        return;
    }
    covers.push_back(std::make_unique<RestCover>(added, !bg_img_path.isEmpty(), QPixmap(), left_sec));
    guard->keep(covers.back().get(), added);
    fit_pictures();
}

void RestScreen::uncover_removed_screen(QScreen *removed)
{
    covers.erase(std::remove_if(covers.begin(), covers.end(),
                                [removed](const auto &cover) { return cover->where() == removed; }),
                 covers.end());
    if (own_screen != removed)
        return;
    QList<QScreen *> left = QGuiApplication::screens();
    left.removeAll(removed);
    if (left.isEmpty()) {
        own_screen = nullptr;
        return;
    }
    move_to(left.contains(QGuiApplication::primaryScreen()) ? QGuiApplication::primaryScreen() : left.first());
}

// The rest screen takes the place of the cover of the screen it moves to,
// mapped there anew so that it is made full-screen there.
void RestScreen::move_to(QScreen *to)
{
    covers.erase(std::remove_if(covers.begin(), covers.end(), [to](const auto &cover) { return cover->where() == to; }),
                 covers.end());
    hide();
    place_on(to);
    showFullScreen();
    guard->keep(this, to);
    fit_pictures();
}

// Each window's picture made for the screen it is on now, 1:1 where the picture
// has the pixels: read again when a screen needs more than was decoded.
void RestScreen::fit_pictures()
{
    if (picture.isNull())
        return;
    const QList<QScreen *> screens = area_screens();
    QList<QSize> sizes;
    bool needs_more = false;
    for (const QScreen *on : screens) {
        sizes << (on ? rest_picture::device_size(on) : QSize());
        needs_more = needs_more || picture.size().scaled(sizes.last(), Qt::KeepAspectRatioByExpanding).width() > picture.width();
    }
    if (needs_more && rest_picture::decodes_larger(bg_img_path, picture.size())) {
        QImage larger = rest_picture::read(bg_img_path, sizes);
        if (!larger.isNull())
            picture = std::move(larger);
    }
    const QList<RestArea *> shown = areas();
    for (int i = 0; i < shown.size(); ++i) {
        if (!screens.at(i))
            continue;
        const QPixmap now = shown.at(i)->picture_label()->pixmap();
        const QSize wanted = picture.size().scaled(sizes.at(i), Qt::KeepAspectRatioByExpanding);
        if (now.isNull() || now.size() != wanted || now.devicePixelRatio() != screens.at(i)->devicePixelRatio())
            shown.at(i)->set_picture(rest_picture::cover(picture, screens.at(i)));
    }
}

QList<QScreen *> RestScreen::area_screens() const
{
    QList<QScreen *> found{own_screen.data()};
    for (const auto &cover : covers)
        found << cover->where();
    return found;
}

QList<RestArea *> RestScreen::areas() const
{
    QList<RestArea *> found{static_cast<RestArea *>(centralWidget())};
    for (const auto &cover : covers)
        found << cover.get();
    return found;
}
