#ifndef TOLUMAR_OFFSCREEN_H
#define TOLUMAR_OFFSCREEN_H

// What the suites that build the program's widgets in their own process need:
// its windows as they are now, its timers fired, its dialogs answered, and the
// little they ask of the operating system, for POSIX and for Windows.

#include <QDir>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

#include "expected.h"
#include "images.h"
#include "rest_screen.h"

class QFileDialog;
class QTimer;
class QWidget;

namespace test_support {

// The rest screens alive right now, shown or not.
QList<RestScreen *> rest_screens();
// The covers of the other screens alive right now, shown or not.
QList<QWidget *> rest_covers();

// Sees every rest screen as it is being built and counts the rest screens
// alive at that moment, itself included: two means the previous screen was
// still there when the next rest began. Make it before the first screen.
class RestScreenWatch : public QObject
{
public:
    RestScreenWatch();

    // The most rest screens alive while one was being built; 0 when none was.
    int most_alive() const { return most; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QPointer<RestScreen>> alive;
    int most = 0;
};

// Delivers a time-out through the timer's own signal, so the connection is
// exercised without waiting out the period. A single-shot timer has stopped by
// the time it signals, as it would have on its own.
void fire(QTimer *timer);

// Runs the application's event loop as main() does, ended with 99 should
// nothing end it within ten seconds.
int exec_with_watchdog();

// Answers the next open-file dialog from the event loop it runs: picks `path`,
// or cancels when it is empty. `check` may look at the dialog first.
void answer_file_dialog(const QString &path, const std::function<void(QFileDialog *)> &check = {});

} // namespace test_support

namespace platform_support {

// This process's resident memory in KiB, or -1 if unknown.
qint64 resident_kib();

// How far resident memory may grow over a long run that allocates and frees
// the same again and again. Wine's heap grows the working set in steps of a
// megabyte as it fragments: up to four such steps were seen over ten thousand
// work-rest cycles, while a leak of a kilobyte a cycle would take ten.
#ifdef Q_OS_WIN
constexpr qint64 resident_growth_allowance_kib = 8192;
#else
constexpr qint64 resident_growth_allowance_kib = 2048;
#endif

// The device that reads as empty: not a picture, and nothing to wait for.
QString null_device();

// A pipe with a picture's name that nobody ever writes to: whoever opens and
// reads it waits until unblock(). A FIFO in `dir` on POSIX; on Windows a named
// pipe, whose instances each take one client.
class BlockingPipe
{
public:
    explicit BlockingPipe(const QDir &dir);
    ~BlockingPipe();
    BlockingPipe(const BlockingPipe &) = delete;
    BlockingPipe &operator=(const BlockingPipe &) = delete;

    bool created() const { return created_; }
    QString path() const { return path_; }

    // Ends any wait on the pipe: a writer that comes and goes on POSIX, the
    // server gone on Windows. Safe from another thread.
    void unblock();

private:
    QString path_;
    bool created_ = false;
    std::vector<void *> instances_; // the named pipe's handles, on Windows
};

} // namespace platform_support

#endif
