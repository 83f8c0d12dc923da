#ifndef TOLUMAR_REST_SCREEN_H
#define TOLUMAR_REST_SCREEN_H

#include <QMainWindow>
#include <QString>

class QLabel;
class QTimer;

// A frameless, always-on-top, full-screen window that counts a rest down once a
// second over black or over a picture, and closes itself at 0.
class RestScreen : public QMainWindow
{
    Q_OBJECT

public:
    explicit RestScreen(int rest_seconds, const QString &bg_img_path = QString());

public slots:
    void tick();

private:
    void build_content();

    int rest_seconds;
    int left_sec;
    QString bg_img_path;

    QLabel *bg_label = nullptr;
    QLabel *count_label = nullptr;
    QTimer *timer = nullptr;
};

#endif
