#ifndef TOLUMAR_REST_SCREEN_H
#define TOLUMAR_REST_SCREEN_H

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QString>

#include <memory>
#include <vector>

class QLabel;
class QTimer;

namespace desktop {
class Watch;
}

class RestCover;

// A frameless, always-on-top, full-screen window that counts a rest down once a
// second over black or over a picture, and closes itself at 0. Every other
// screen gets a cover of its own for as long as the rest lasts, and while it
// lasts the rest comes back above everything, on every workspace, with the
// keyboard, whatever the desktop or the user does to it.
class RestScreen : public QMainWindow
{
    Q_OBJECT

public:
    explicit RestScreen(int rest_seconds, const QString &bg_img_path = QString());
    ~RestScreen() override;

public slots:
    void tick();

private:
    void place_on(QScreen *where);
    void build_content(const QPixmap &picture);
    void cover_added_screen(QScreen *added);
    void uncover_removed_screen(QScreen *removed);
    void keep_watch();
    void stop_watch();
    void schedule_keeping();
    void keep_in_front();
    QList<QWidget *> rest_windows() const;

    int rest_seconds;
    int left_sec;
    QString bg_img_path;

    QLabel *bg_label = nullptr;
    QLabel *count_label = nullptr;
    QTimer *timer = nullptr;

    QPointer<QScreen> own_screen;
    std::vector<std::unique_ptr<RestCover>> covers;
    desktop::Watch *watch = nullptr;
    QTimer *keep_timer = nullptr;
    QElapsedTimer keep_clock;
    int keeps = 0;
};

#endif
