/*
 * Runs the work–rest cycle behind the settings form on two single-shot timers that hand over to
 * each other. The work timer's timeout opens a RestScreen and starts the second timer, whose
 * timeout drops that screen and starts the work timer again; neither runs until start_timer()
 * copies the form's values into the cycle. Going to sleep parks the time both had left in
 * held_work_ms and held_rest_ms, and waking either restores it or begins a full work interval.
 * Closing the window only hides or minimises it, so the user ends the program through safe_quit().
 */
#include "settings_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include "rest_screen.h"
#include "window_system.h"

namespace {

QIcon draw_tray_icon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(QColor(QStringLiteral("#2277cc")));
    QPainter painter(&pixmap);
    painter.setBrush(QColor(QStringLiteral("#ffffff")));
    painter.drawEllipse(16, 16, 32, 32);
    // The painter has to let go of the pixmap before the icon is made from it.
    painter.end();
    return QIcon(pixmap);
}

// Single-shot, because each timeout is one step of the cycle: a repeating timer would fire again
// during the other phase. The parent deletes the timer.
QTimer *make_single_shot_timer(const char *name, QObject *parent)
{
    auto *timer = new QTimer(parent);
    timer->setObjectName(QLatin1String(name));
    timer->setSingleShot(true);
    return timer;
}

} // namespace

MainSettingWindow::MainSettingWindow() : QMainWindow(nullptr)
{
    setWindowTitle(QStringLiteral("Tolumar"));
    resize(420, 260);

    // The timers come before the sleep signals, whose slots use both pointers without a null
    // check.
    create_cycle_timers();
    follow_sleep();
    create_tray_icon();
    build_form();
    WindowSystem::get().tie_to_entry(this);
}

// Defined here, where RestScreen and QMenu are complete types: the header only declares them, and
// the unique_ptr members need the full types to delete them.
MainSettingWindow::~MainSettingWindow() = default;

void MainSettingWindow::create_cycle_timers()
{
    work_timer = make_single_shot_timer("work_timer", this);
    connect(work_timer, &QTimer::timeout, this, &MainSettingWindow::trigger_rest);
    wait_rest_over_timer = make_single_shot_timer("wait_rest_over_timer", this);
    connect(wait_rest_over_timer, &QTimer::timeout, this, &MainSettingWindow::next_work_cycle);
}

void MainSettingWindow::follow_sleep()
{
    // These connections belong to the backend in place now. WindowSystem::replace() destroys that
    // backend and them with it, so a replacement has to be put in before this window is made.
    connect(&WindowSystem::get(), &WindowSystem::going_to_sleep, this, &MainSettingWindow::hold_for_sleep);
    connect(&WindowSystem::get(), &WindowSystem::woke, this, &MainSettingWindow::resume_after_sleep);
}

void MainSettingWindow::create_tray_icon()
{
    tray = new QSystemTrayIcon(this);
    tray->setIcon(draw_tray_icon());
    tray->setToolTip(QStringLiteral("Tolumar"));

    // The tray icon takes no ownership of its context menu, so the window holds it.
    tray_menu = std::make_unique<QMenu>();
    connect(tray_menu->addAction(QStringLiteral("打开设置")), &QAction::triggered, this,
            &MainSettingWindow::open_settings);
    connect(tray_menu->addAction(QStringLiteral("退出程序")), &QAction::triggered, this, &MainSettingWindow::safe_quit);
    tray->setContextMenu(tray_menu.get());
    tray->show();
}

void MainSettingWindow::build_form()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setSpacing(14);
    layout->setContentsMargins(20, 18, 20, 8);

    spin_interval = new QSpinBox(central);
    spin_interval->setObjectName(QStringLiteral("spin_interval"));
    // The bounds keep the milliseconds well within an int: 180 * 60 * 1000 = 10,800,000. The range
    // is set before the value, which a spin box clamps to the range in force.
    spin_interval->setRange(1, 180);
    spin_interval->setValue(interval_min);
    // Each row's label names its spin box to a screen reader.
    auto *interval_label = new QLabel(QStringLiteral("工作间隔(分钟):"), central);
    interval_label->setBuddy(spin_interval);
    auto *interval_row = new QHBoxLayout;
    interval_row->addWidget(interval_label);
    interval_row->addWidget(spin_interval);
    layout->addLayout(interval_row);

    spin_rest = new QSpinBox(central);
    spin_rest->setObjectName(QStringLiteral("spin_rest"));
    spin_rest->setRange(5, 300);
    spin_rest->setValue(rest_sec);
    auto *rest_label = new QLabel(QStringLiteral("休息时长(秒):"), central);
    rest_label->setBuddy(spin_rest);
    auto *rest_row = new QHBoxLayout;
    rest_row->addWidget(rest_label);
    rest_row->addWidget(spin_rest);
    layout->addLayout(rest_row);

    lbl_img = new QLabel(QStringLiteral("未选择图片(默认黑屏)"), central);
    lbl_img->setObjectName(QStringLiteral("lbl_img"));
    auto *btn_pick = new QPushButton(QStringLiteral("选择休息背景图"), central);
    btn_pick->setObjectName(QStringLiteral("btn_pick"));
    connect(btn_pick, &QPushButton::clicked, this, &MainSettingWindow::select_bg_image);
    auto *picture_row = new QHBoxLayout;
    picture_row->addWidget(lbl_img);
    picture_row->addWidget(btn_pick);
    layout->addLayout(picture_row);

    btn_start = new QPushButton(QStringLiteral("启动后台计时"), central);
    btn_start->setObjectName(QStringLiteral("btn_start"));
    connect(btn_start, &QPushButton::clicked, this, &MainSettingWindow::start_timer);
    btn_stop = new QPushButton(QStringLiteral("停止计时"), central);
    btn_stop->setObjectName(QStringLiteral("btn_stop"));
    connect(btn_stop, &QPushButton::clicked, this, &MainSettingWindow::stop_timer);
    btn_quit = new QPushButton(QStringLiteral("彻底退出软件"), central);
    btn_quit->setObjectName(QStringLiteral("btn_quit"));
    connect(btn_quit, &QPushButton::clicked, this, &MainSettingWindow::safe_quit);
    auto *button_row = new QHBoxLayout;
    button_row->addWidget(btn_start);
    button_row->addWidget(btn_stop);
    button_row->addWidget(btn_quit);
    layout->addLayout(button_row);

    auto *credit = new QLabel(QStringLiteral("由 Tolumar 团队制作 · 护眼休息提醒"), central);
    credit->setObjectName(QStringLiteral("lbl_credit"));
    credit->setWordWrap(true);
    layout->addWidget(credit);

    setCentralWidget(central);
}

void MainSettingWindow::safe_quit()
{
    // Stopped first, so that neither timer can open a rest or begin another interval while the
    // windows go down.
    work_timer->stop();
    wait_rest_over_timer->stop();
    if (rest_window) {
        rest_window->close();
        rest_window.reset();
    }
    tray->hide();
    QApplication::closeAllWindows();
    // Not quit(): in Qt 6 it asks the windows to close once more and gives up when
    // one refuses, as this window always does.
    QCoreApplication::exit(0);
}

void MainSettingWindow::select_bg_image()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("选择休息背景图片"), QString(),
                                                      QStringLiteral("图片(*.jpg *.png *.jpeg *.bmp)"));
    // A cancelled dialog gives an empty path; the picture chosen before then stays.
    if (path.isEmpty())
        return;
    bg_image_path = path;
    lbl_img->setText(path);
}

void MainSettingWindow::start_timer()
{
    // Edits in the form count only from here on. Starting again while the work timer runs begins
    // its interval anew.
    interval_min = spin_interval->value();
    rest_sec = spin_rest->value();
    // Kept for next_work_cycle(), which repeats the same interval: 20 minutes give 1,200,000 ms.
    timer_ms = interval_min * 60 * 1000;
    work_timer->start(timer_ms);
}

void MainSettingWindow::stop_timer()
{
    // A rest already on screen is not closed: it counts down by itself, and its object stays in
    // rest_window for a later trigger_rest() or safe_quit() to drop.
    work_timer->stop();
    wait_rest_over_timer->stop();
}

void MainSettingWindow::trigger_rest()
{
    if (rest_window) {
        // Closing a screen that is already hidden is harmless; whatever happens,
        // the new rest must still start.
        try {
            rest_window->close();
        } catch (...) { }
        rest_window.reset();
    }
    rest_window = std::make_unique<RestScreen>(rest_sec, bg_image_path);
    // The rest screen closes itself after rest_sec one-second ticks of its own. This timer runs
    // beside it, 10,000 ms for a rest of 10 s, and tells the cycle that the rest is over.
    wait_rest_over_timer->start(rest_sec * 1000);
}

void MainSettingWindow::next_work_cycle()
{
    // Does nothing when no rest is on, so resume_after_sleep() can come here from the work phase
    // too.
    rest_window.reset();
    work_timer->start(timer_ms);
}

// Held through the sleep, so that a timer due during it cannot fire the moment
// the machine wakes, before the cycle has heard how long it slept.
void MainSettingWindow::hold_for_sleep()
{
    // A second sleep signal before the wake would find both timers stopped and overwrite the held
    // times with -1, losing the cycle.
    if (held_work_ms >= 0 || held_rest_ms >= 0)
        return;
    // An overdue timer has 0 left, which still counts as held; hence the tests for >= 0 rather
    // than > 0.
    held_work_ms = work_timer->isActive() ? work_timer->remainingTime() : -1;
    held_rest_ms = wait_rest_over_timer->isActive() ? wait_rest_over_timer->remainingTime() : -1;
    work_timer->stop();
    wait_rest_over_timer->stop();
}

// A sleep as long as the rest counts as the rest: whatever the cycle was in, a
// full work interval starts. After a shorter one the cycle goes on with what it
// had left.
void MainSettingWindow::resume_after_sleep(qint64 asleep_ms)
{
    // Timers may also be active here with nothing held, when a wake comes without a sleep signal
    // before it. A cycle that was stopped stays stopped, however long the sleep.
    const bool held = held_work_ms >= 0 || held_rest_ms >= 0;
    const bool running = held || work_timer->isActive() || wait_rest_over_timer->isActive();
    // With a rest of 10 s and 7 minutes of work left, a sleep of 10,000 ms starts a full interval,
    // while one of 9,999 ms goes on with the 420,000 ms left.
    if (running && asleep_ms >= qint64(rest_sec) * 1000) {
        // next_work_cycle() leaves this timer alone; still running, it would fire later and start
        // the work interval over.
        wait_rest_over_timer->stop();
        next_work_cycle();
    } else {
        if (held_work_ms >= 0)
            work_timer->start(held_work_ms);
        if (held_rest_ms >= 0)
            wait_rest_over_timer->start(held_rest_ms);
    }
    // Cleared on both paths, or hold_for_sleep() would take the next sleep for one already held.
    held_work_ms = -1;
    held_rest_ms = -1;
}

void MainSettingWindow::open_settings()
{
    showNormal();
    // To the front with the focus, also when it was only buried under other
    // windows; a desktop that refuses the focus is at least asked to mark it.
    WindowSystem::get().activate(this);
    QApplication::alert(this);
}

void MainSettingWindow::closeEvent(QCloseEvent *event)
{
    // An accepted close would let Qt close the window; ignoring it leaves the choice between
    // hiding and minimising to the lines below.
    event->ignore();
    if (WindowSystem::get().close_hides_window())
        hide();
    else
        showMinimized();
}
