#ifndef TOLUMAR_PROGRAM_H
#define TOLUMAR_PROGRAM_H

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace desktop {

// How a run of the program ended, or that it did not.
struct Exit
{
    enum Kind { Exited, Crashed, Hung };
    Kind kind = Hung;
    int code = -1; // the exit code, or the signal that ended it

    bool ok() const { return kind == Exited && code == 0; }
};

// The real executable, started as a user starts it. TOLUMAR_EXE points it at
// another build (the package test's installed one).
class Program
{
public:
    struct Options
    {
        // libfaketime runs the program's clock this many times faster.
        int clock_rate = 1;
        // NAME=VALUE for its environment; NAME= takes NAME away.
        QStringList settings;
        QStringList arguments;
        // Runs the program (strace -D, wine): it must exec the program in the
        // process it was started as, so that the pid is the program's.
        QStringList wrapper;
    };

    Program();
    explicit Program(const Options &options);
    // Kills the program should it still run.
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // QFAILs (and leaves pid() 0) should it not start.
    bool start(const Options &options);
    // Kept from the start: QProcess forgets it once the process has ended.
    qint64 pid() const { return started_pid; }
    bool running() const;
    void stop();
    // Waits with the event loop running (the program may call back into the
    // test on its way out). A program still running at the deadline is killed
    // and reported Hung; each outcome but a clean exit is told in a warning.
    Exit wait_for_exit(int timeout_ms = 10000);

    static QString executable();
    // The environment the program would be started in.
    static QProcessEnvironment environment(const Options &options);

private:
    QProcess process;
    qint64 started_pid = 0;
};

// NAME=VALUE settings into an environment; NAME= takes NAME out.
void apply_settings(QProcessEnvironment &env, const QStringList &settings);

} // namespace desktop

#endif
