#ifndef TOLUMAR_REST_AREA_H
#define TOLUMAR_REST_AREA_H

#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;

// What a rest shows on a screen: the picture (or black) above, the countdown's
// strip below. The rest screen's central widget, and each cover.
class RestArea : public QWidget
{
    Q_OBJECT

public:
    RestArea(bool with_picture, const QPixmap &picture, int left_sec, QWidget *parent = nullptr);

    static QString countdown_text(int left_sec);

    QLabel *picture_label() const { return bg_label; }
    QLabel *count_label() const { return count; }
    void show_left(int left_sec);
    // A picture made anew for the screen the area is now on.
    void set_picture(const QPixmap &picture);

private:
    QLabel *bg_label = nullptr;
    QLabel *count = nullptr;
};

#endif
