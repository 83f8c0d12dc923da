#include "program.h"

#include <QFile>
#include <QTest>

namespace desktop {

namespace {

// libfaketime unlinks its shared clock only on a clean exit: a killed or
// crashed program's stays in /dev/shm, for good, where the faketime tool then
// refuses any process that gets the same pid.
void remove_shared_clock(qint64 pid)
{
    QFile::remove(QStringLiteral("/dev/shm/faketime_shm_%1").arg(pid));
    QFile::remove(QStringLiteral("/dev/shm/sem.faketime_sem_%1").arg(pid));
}

} // namespace

void apply_settings(QProcessEnvironment &env, const QStringList &settings)
{
    for (const QString &setting : settings) {
        const QString name = setting.section(QLatin1Char('='), 0, 0);
        const QString value = setting.section(QLatin1Char('='), 1);
        if (value.isEmpty())
            env.remove(name);
        else
            env.insert(name, value);
    }
}

Program::Program() = default;

Program::Program(const Options &options)
{
    start(options);
}

Program::~Program()
{
    stop();
}

QString Program::executable()
{
    return qEnvironmentVariable("TOLUMAR_EXE", QStringLiteral(TOLUMAR_EXE));
}

QProcessEnvironment Program::environment(const Options &options)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tests' own platform (offscreen, say) is not the user's; a session that
    // runs its suites once more on another platform names it (run_suites.sh).
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!qEnvironmentVariableIsEmpty("TOLUMAR_PROGRAM_PLATFORM"))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), qEnvironmentVariable("TOLUMAR_PROGRAM_PLATFORM"));
    if (options.clock_rate != 1) {
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAKETIME_LIBRARY));
        env.insert(QStringLiteral("FAKETIME"), QStringLiteral("+0 x%1").arg(options.clock_rate));
    }
    apply_settings(env, options.settings);
    return env;
}

bool Program::start(const Options &options)
{
    // Without it the clock keeps its pace and every wait for a rest runs out.
    if (options.clock_rate != 1 && !QFile::exists(QStringLiteral(FAKETIME_LIBRARY))) {
        QTest::qFail("no libfaketime to speed up the clock: " FAKETIME_LIBRARY
                     " (configured before scripts/setup.sh test installed it?)",
                     __FILE__, __LINE__);
        return false;
    }
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setProcessEnvironment(environment(options));
    if (options.wrapper.isEmpty())
        process.start(executable(), options.arguments);
    else
        process.start(options.wrapper.first(), options.wrapper.mid(1) << executable() << options.arguments);
    // Otherwise every later step would wait its whole time for windows of no process.
    if (!process.waitForStarted()) {
        const QString why = QStringLiteral("could not start %1: %2").arg(process.program(), process.errorString());
        QTest::qFail(qPrintable(why), __FILE__, __LINE__);
        return false;
    }
    started_pid = process.processId();
    return true;
}

bool Program::running() const
{
    return process.state() != QProcess::NotRunning;
}

void Program::stop()
{
    if (running()) {
        process.kill();
        process.waitForFinished();
        remove_shared_clock(started_pid);
    }
}

Exit Program::wait_for_exit(int timeout_ms)
{
    (void)QTest::qWaitFor([this] { return !running(); }, timeout_ms);
    if (running()) {
        qWarning("the program hangs: still running %d ms after it was told to end; killed", timeout_ms);
        stop();
        return {Exit::Hung, -1};
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        remove_shared_clock(started_pid);
        qWarning("the program crashed (signal %d)", process.exitCode());
        return {Exit::Crashed, process.exitCode()};
    }
    if (process.exitCode() != 0)
        qWarning("the program ended with %d", process.exitCode());
    return {Exit::Exited, process.exitCode()};
}

} // namespace desktop
