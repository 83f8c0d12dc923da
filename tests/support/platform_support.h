#ifndef TOLUMAR_PLATFORM_SUPPORT_H
#define TOLUMAR_PLATFORM_SUPPORT_H

// What the tests need from the operating system, for POSIX and for Windows.

#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QUuid>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <psapi.h>
#include <vector>
// Old 16-bit pointer qualifiers, in the way of ordinary names.
#undef near
#undef far
#else
#include <QByteArray>
#include <QList>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform_support {

// This process's resident memory in KiB, or -1 if unknown.
inline qint64 resident_kib()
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
    return fields.value(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024);
#endif
}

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
inline QString null_device()
{
#ifdef Q_OS_WIN
    return QStringLiteral("NUL");
#else
    return QStringLiteral("/dev/null");
#endif
}

// A pipe with a picture's name that nobody ever writes to: whoever opens and
// reads it waits until unblock(). A FIFO in `dir` on POSIX; on Windows a named
// pipe, whose instances each take one client.
class BlockingPipe
{
public:
    explicit BlockingPipe(const QDir &dir)
    {
#ifdef Q_OS_WIN
        Q_UNUSED(dir);
        path_ = QStringLiteral("\\\\.\\pipe\\tolumar-test-%1.jpg")
                    .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        for (int i = 0; i < 4; ++i) {
            HANDLE pipe
                = CreateNamedPipeW(reinterpret_cast<LPCWSTR>(path_.utf16()), PIPE_ACCESS_DUPLEX,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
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

    ~BlockingPipe()
    {
        unblock();
    }
    BlockingPipe(const BlockingPipe &) = delete;
    BlockingPipe &operator=(const BlockingPipe &) = delete;

    bool created() const
    {
        return created_;
    }
    QString path() const
    {
        return path_;
    }

    // Ends any wait on the pipe: a writer that comes and goes on POSIX, the
    // server gone on Windows. Safe from another thread.
    void unblock()
    {
#ifdef Q_OS_WIN
        for (HANDLE pipe : instances_)
            CloseHandle(pipe);
        instances_.clear();
#else
        const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
#endif
    }

private:
    QString path_;
    bool created_ = false;
#ifdef Q_OS_WIN
    std::vector<HANDLE> instances_;
#endif
};

} // namespace platform_support

#endif
