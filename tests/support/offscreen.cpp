/*
 * Helpers for driving an application's widgets and event loop from a test, and for asking the
 * platform about memory and blocking files. The widget helpers look at the running QApplication,
 * which must exist first. RestScreenWatch gathers its count from events as they pass, so it sees
 * only screens built after it.
 */
#include "offscreen.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

#include "rest_screen.h"

#ifdef Q_OS_WIN
#include <QUuid>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <psapi.h>
#else
#include <QByteArray>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace test_support {

QList<RestScreen *> rest_screens()
{
    QList<RestScreen *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *screen = qobject_cast<RestScreen *>(w))
            found.append(screen);
    return found;
}

QList<QWidget *> rest_covers()
{
    QList<QWidget *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("rest_cover"))
            found.append(w);
    return found;
}

RestScreenWatch::RestScreenWatch()
{
    qApp->installEventFilter(this);
}

bool RestScreenWatch::eventFilter(QObject *watched, QEvent *event)
{
    // A screen's constructor gives it its children; it is told of each.
    if (event->type() != QEvent::ChildAdded)
        return false;
    auto *screen = qobject_cast<RestScreen *>(watched);
    if (screen && !alive.contains(screen)) {
        // Destroyed screens are dropped before counting, so most is the peak of those alive
        // together: one replaced after its deletion leaves 1, one built beside it makes 2.
        alive.removeIf([](const QPointer<RestScreen> &p) { return p.isNull(); });
        alive.append(screen);
        most = qMax(most, int(alive.size()));
    }
    return false;
}

void fire(QTimer *timer)
{
    // Stopped before the signal, so that a slot which starts the timer again leaves it running.
    if (timer->isSingleShot())
        timer->stop();
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

int exec_with_watchdog()
{
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Exit code 99 marks a loop that was still running after ten seconds.
    watchdog.callOnTimeout([] { QCoreApplication::exit(99); });
    watchdog.start(10000);
    return QApplication::exec();
}

void answer_file_dialog(const QString &path, const std::function<void(QFileDialog *)> &check)
{
    // Call this before opening the dialog: the timer fires inside the modal dialog's own event
    // loop, while the caller is blocked. The arguments are captured by copy to last until then.
    QTimer::singleShot(0, [path, check] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            qFatal("no file dialog is open");
        if (check)
            check(dialog);
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(path);
            // Invoked by name because accept is protected in QFileDialog.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
}

} // namespace test_support

namespace platform_support {

qint64 resident_kib()
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return qint64(counters.WorkingSetSize / 1024);
#else
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field counts resident pages: 500 pages of 4096 bytes give 500 * 4 = 2000 KiB.
    return fields.value(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024);
#endif
}

QString null_device()
{
#ifdef Q_OS_WIN
    return QStringLiteral("NUL");
#else
    return QStringLiteral("/dev/null");
#endif
}

BlockingPipe::BlockingPipe(const QDir &dir)
{
#ifdef Q_OS_WIN
    Q_UNUSED(dir);
    path_ = QStringLiteral("\\\\.\\pipe\\tolumar-test-%1.jpg").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    for (int i = 0; i < 4; ++i) {
        HANDLE pipe = CreateNamedPipeW(reinterpret_cast<LPCWSTR>(path_.utf16()), PIPE_ACCESS_DUPLEX,
                                       PIPE_TYPE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
        // created_ is set only once all four instances exist; those made before a failure are
        // still closed by unblock.
        if (pipe == INVALID_HANDLE_VALUE)
            return;
        instances_.push_back(pipe);
    }
    created_ = true;
#else
    path_ = dir.filePath(QStringLiteral("fifo.jpg"));
    created_ = ::mkfifo(QFile::encodeName(path_).constData(), 0600) == 0;
#endif
}

BlockingPipe::~BlockingPipe()
{
    unblock();
}

void BlockingPipe::unblock()
{
#ifdef Q_OS_WIN
    for (void *pipe : instances_)
        CloseHandle(pipe);
    instances_.clear();
#else
    // Opening the write end releases a reader waiting in open, and closing it gives that reader
    // end of file. Without O_NONBLOCK this call, and so the destructor, would itself hang when
    // there is no reader; with it, open just fails.
    const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
#endif
}

} // namespace platform_support
