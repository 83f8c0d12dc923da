#ifndef TOLUMAR_REST_SCREEN_H
#define TOLUMAR_REST_SCREEN_H

#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QString>

#include <memory>
#include <vector>

class QLabel;
class QTimer;
class RestArea;
class RestCover;
class RestGuard;

// A frameless, always-on-top, full-screen window that counts a rest down once a
// second over black or over a picture, and closes itself at 0. Every other
// screen gets a cover of its own for as long as the rest lasts, and a guard
// keeps the rest above everything meanwhile.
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
    void build_content();
    void cover_added_screen(QScreen *added);
    void uncover_removed_screen(QScreen *removed);
    void move_to(QScreen *to);
    void fit_pictures();
    void end_guard();
    QList<RestArea *> areas() const;
    QList<QScreen *> area_screens() const;

    int rest_seconds;
    int left_sec;
    QString bg_img_path;

    QLabel *bg_label = nullptr;
    QLabel *count_label = nullptr;
    QTimer *timer = nullptr;

    QPointer<QScreen> own_screen;
    std::vector<std::unique_ptr<RestCover>> covers;
    std::unique_ptr<RestGuard> guard;
};

#endif
