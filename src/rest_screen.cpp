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
    : QMainWindow(nullptr), rest_seconds(rest_seconds), left_sec(rest_seconds), bg_img_path(bg_img_path)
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
    QImage picture = rest_picture::read(bg_img_path, sizes);

    // The last screen takes the decoded picture itself rather than a copy.
    const QPixmap own_picture = rest_picture::cover(others.isEmpty() ? std::move(picture) : picture, own_screen);
    auto *central = new RestArea(with_picture, own_picture, left_sec, this);
    setCentralWidget(central);
    bg_label = central->picture_label();
    count_label = central->count_label();
    for (int i = 0; i < others.size(); ++i)
        covers.push_back(std::make_unique<RestCover>(
            others.at(i), with_picture,
            rest_picture::cover(i + 1 < others.size() ? picture : std::move(picture), others.at(i)), left_sec));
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
// has the pixels: scaled from the largest one shown, or read again when a
// screen needs more than that. Nothing more of the picture is kept meanwhile.
void RestScreen::fit_pictures()
{
    if (bg_img_path.isEmpty())
        return;
    const QList<RestArea *> shown = areas();
    const QList<QScreen *> screens = area_screens();
    QImage source;
    for (const RestArea *area : shown)
        if (area->picture_label()->pixmap().width() > source.width())
            source = area->picture_label()->pixmap().toImage();
    QList<QSize> sizes;
    bool needs_more = source.isNull();
    for (const QScreen *on : screens) {
        sizes << (on ? rest_picture::device_size(on) : QSize());
        needs_more = needs_more
            || (on && source.size().scaled(sizes.last(), Qt::KeepAspectRatioByExpanding).width() > source.width());
    }
    if (needs_more && (source.isNull() || rest_picture::decodes_larger(bg_img_path, source.size()))) {
        QImage read = rest_picture::read(bg_img_path, sizes);
        if (!read.isNull())
            source = std::move(read);
    }
    if (source.isNull())
        return;
    for (int i = 0; i < shown.size(); ++i) {
        if (!screens.at(i))
            continue;
        const QPixmap now = shown.at(i)->picture_label()->pixmap();
        const QSize wanted = source.size().scaled(sizes.at(i), Qt::KeepAspectRatioByExpanding);
        if (now.isNull() || now.size() != wanted || now.devicePixelRatio() != screens.at(i)->devicePixelRatio())
            shown.at(i)->set_picture(rest_picture::cover(source, screens.at(i)));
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
