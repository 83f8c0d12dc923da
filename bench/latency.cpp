// One rest start, measured inside one fresh process: from the work timer's
// time-out to the first frame painted at full-screen size (on every screen, for
// the program's own rest), and how far the peak resident memory rose above the
// Working state's. Built for Windows too, where it runs under Wine.
//
//   bench_latency tolumar|reference|bare [picture]
//
// prints "latency_ms peak_rise_kib".
//
//   bench_latency decode picture
//
// prints the best of five decodes of the picture, in ms: as the rest screen
// reads it for a 1920x1080 screen, and whole. The decoder alone, without the
// window system's part in a rest start.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#include <psapi.h>
#else
#include <xcb/xcb.h>
#endif

#include "rest_picture.h"
#include "rest_screen.h"
#include "settings_window.h"

namespace {

#ifdef Q_OS_WIN
// Under Wine, /proc/self on drive Z: is Wine's server, not the program: the
// counters come through Windows (Wine reads them from the program's own
// entry), and the driver, which knows the program's Linux process, resets its
// peak when asked on stdout and says when it is done on stdin.
qint64 resident_kib()
{
    PROCESS_MEMORY_COUNTERS counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)
        ? qint64(counters.WorkingSetSize / 1024)
        : -1;
}

qint64 peak_kib()
{
    PROCESS_MEMORY_COUNTERS counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)
        ? qint64(counters.PeakWorkingSetSize / 1024)
        : -1;
}

void reset_peak()
{
    std::printf("reset\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        std::fprintf(stderr, "bench_latency: no answer from the driver\n");
}
#else
qint64 status_kib(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

qint64 resident_kib()
{
    return status_kib("VmRSS:");
}

qint64 peak_kib()
{
    return status_kib("VmHWM:");
}

void reset_peak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}
#endif

#ifdef Q_OS_WIN
void wait_for_display()
{ }
#else
// A frame counts once the X server has taken it in: a round trip waits for
// every request before it, the frame's image among them.
void wait_for_display()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t *c = x11 ? x11->connection() : nullptr)
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}
#endif

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The plain way: the whole file into a pixmap, then scaled to the screen.
class ReferenceScreen : public QWidget
{
public:
    ReferenceScreen(const QString &path)
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        showFullScreen();
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *picture = new QLabel(this);
        picture->setAlignment(Qt::AlignCenter);
        picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        picture->setPixmap(QPixmap(path).scaled(screen()->geometry().size(), Qt::KeepAspectRatioByExpanding));
        auto *count = new QLabel(QStringLiteral("休息倒计时 10 秒"), this);
        count->setObjectName(QStringLiteral("count_label"));
        count->setStyleSheet(QStringLiteral("color:#ffffff;font-size:48pt;"));
        count->setAlignment(Qt::AlignCenter);
        layout->addWidget(picture, 10);
        layout->addWidget(count, 1);
    }
};

// A black full-screen window on one screen, placed there as the rest's are.
class BareScreen : public QWidget
{
public:
    explicit BareScreen(QScreen *where)
    {
        setObjectName(QStringLiteral("count_label"));
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setStyleSheet(QStringLiteral("background-color:#000000;"));
        setScreen(where);
        setGeometry(where->geometry());
        showFullScreen();
    }
};

// Notes the first paint, at full-screen size, of the widget painted last in a
// rest screen's frame, once every other screen the rest must cover has had a
// full-screen window painted too.
class FirstFrame : public QObject
{
public:
    explicit FirstFrame(bool every_screen)
    {
        if (every_screen)
            waiting = QGuiApplication::screens();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || done || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->window()->size() != widget->screen()->geometry().size())
            return false;
        if (watched->objectName() == QLatin1String("count_label"))
            counted = true;
        waiting.removeAll(widget->screen());
        if (counted && waiting.isEmpty()) {
            done = true;
            // Once this paint is through, the frame goes to the screen.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return false;
    }

    bool done = false;

private:
    QList<QScreen *> waiting;
    bool counted = false;
};

// As the rest screen reads a picture for a screen of that size, or whole for
// an invalid size.
double best_decode_ms(const QString &path, QSize screen)
{
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        const QImage read = screen.isValid() ? rest_picture::read(path, {screen}) : QImageReader(path).read();
        if (read.isNull())
            return -1;
        best = std::min(best, clock.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt's own file dialog on every platform, so that it can be answered here.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QString mode = QString::fromLocal8Bit(argc > 1 ? argv[1] : "tolumar");
    const QString picture = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (mode == QLatin1String("decode")) {
        std::printf("%.1f %.1f\n", best_decode_ms(picture, QSize(1920, 1080)), best_decode_ms(picture, QSize()));
        return 0;
    }

    // The Working state: the settings window minimised, the work timer pending.
    MainSettingWindow window;
    window.show();
    // Picked through the dialog in every mode: what the dialog leaves behind
    // (its file-system model and watcher thread) then weighs on all alike.
    if (!picture.isEmpty()) {
        QTimer::singleShot(0, [picture] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            dialog->selectFile(picture);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        window.findChild<QPushButton *>(QStringLiteral("btn_pick"))->click();
    }
    window.start_timer();
    window.showMinimized();
    settle(500);

    // The rest and the bare windows cover every screen, a bare window each.
    FirstFrame probe(mode != QLatin1String("reference"));
    app.installEventFilter(&probe);
    const qint64 working_kib = resident_kib();
    reset_peak();

    std::vector<std::unique_ptr<QWidget>> others;
    QElapsedTimer clock;
    clock.start();
    if (mode == QLatin1String("tolumar")) {
        auto *work_timer = window.findChild<QTimer *>(QStringLiteral("work_timer"));
        work_timer->stop();
        QMetaObject::invokeMethod(work_timer, "timeout");
    } else if (mode == QLatin1String("reference")) {
        others.push_back(std::make_unique<ReferenceScreen>(picture));
    } else {
        for (QScreen *screen : QGuiApplication::screens())
            others.push_back(std::make_unique<BareScreen>(screen));
    }
    QTimer::singleShot(20000, [] { QCoreApplication::exit(1); });
    const int status = QApplication::exec();
    wait_for_display();
    const double latency_ms = clock.nsecsElapsed() / 1e6;
    const qint64 rise_kib = peak_kib() - working_kib;
    std::printf("%.1f %lld\n", latency_ms, rise_kib);
    std::fflush(stdout);
    std::_Exit(status);
}
