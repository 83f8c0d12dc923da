#ifndef TOLUMAR_SETTINGS_WINDOW_H
#define TOLUMAR_SETTINGS_WINDOW_H

#include <QMainWindow>
#include <QString>

#include <memory>

class RestScreen;

class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class QSystemTrayIcon;
class QTimer;

// The one window that lives for the whole run: the settings form, the work–rest
// cycle with its two timers, the tray icon, and the rest screen of the current rest.
class MainSettingWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainSettingWindow();
    ~MainSettingWindow() override;

public slots:
    void safe_quit();
    void select_bg_image();
    void start_timer();
    void stop_timer();
    void next_work_cycle();
    void trigger_rest();
    void open_settings();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void hold_for_sleep();
    void resume_after_sleep(qint64 asleep_ms);

private:
    void create_cycle_timers();
    void follow_sleep();
    void create_tray_icon();
    void build_form();

    QString bg_image_path;

    // The cycle in force: copied from the form at each start.
    int interval_min = 20;
    int rest_sec = 10;
    int timer_ms = 20 * 60 * 1000;
    QTimer *work_timer = nullptr;
    QTimer *wait_rest_over_timer = nullptr;
    std::unique_ptr<RestScreen> rest_window;
    // What the timers had left as the machine went to sleep; -1 for a timer not running.
    int held_work_ms = -1;
    int held_rest_ms = -1;

    QSystemTrayIcon *tray = nullptr;
    std::unique_ptr<QMenu> tray_menu;

    QSpinBox *spin_interval = nullptr;
    QSpinBox *spin_rest = nullptr;
    QLabel *lbl_img = nullptr;
    QPushButton *btn_start = nullptr;
    QPushButton *btn_stop = nullptr;
    QPushButton *btn_quit = nullptr;
};

#endif
