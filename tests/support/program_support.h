#ifndef TOLUMAR_PROGRAM_SUPPORT_H
#define TOLUMAR_PROGRAM_SUPPORT_H

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>

namespace program_support {

// NAME=VALUE settings into an environment; NAME= takes NAME out.
inline void apply_settings(QProcessEnvironment &env, const QStringList &settings)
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

// Starts the real executable (TOLUMAR_EXE, which the package test points at the
// installed one) in `env` without the tests' own platform: with a clock
// `clock_rate` times faster through libfaketime, and `settings` of NAME=VALUE,
// an empty VALUE taking NAME away.
inline void start(QProcess &process, QProcessEnvironment env, int clock_rate, const QStringList &settings,
                  const QStringList &arguments = {})
{
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (clock_rate != 1) {
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAKETIME_LIBRARY));
        env.insert(QStringLiteral("FAKETIME"), QStringLiteral("+0 x%1").arg(clock_rate));
    }
    apply_settings(env, settings);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(qEnvironmentVariable("TOLUMAR_EXE", QStringLiteral(TOLUMAR_EXE)), arguments);
    process.waitForStarted();
}

// What a test leaves running is killed as it ends.
inline void stop(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
}

// Waits for the process to end with the event loop running (the program may call
// back into the test on its way out); its exit code, or -1 when it did not end
// normally within the time.
inline int wait_for_exit(QProcess &process, int timeout_ms)
{
    (void)QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, timeout_ms);
    if (process.state() != QProcess::NotRunning) {
        qWarning("the program is still running after %d ms", timeout_ms);
        return -1;
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        qWarning("the program crashed (signal %d)", process.exitCode());
        return -1;
    }
    return process.exitCode();
}

} // namespace program_support

#endif
