// Runs the measurements side by side and prints them.
//
//   bench_driver measure LABEL OUT.tsv [--idle] [--runs N] [--programs DIR]
//                [--launcher COMMAND] [--no-simd]
//       on the current X display: start-up and, with --idle, the idle cost
//       (60 s); rest-screen latency and peak memory for each picture. The
//       subjects are this build's, or those of the build in DIR (a Windows
//       one: tolumar.exe, bench_*.exe), each started through COMMAND
//       (Wine). --no-simd adds the JPEG rests with libjpeg-turbo's SIMD off.
//   bench_driver report OUT.tsv...
//       one table of all measurements and the ratios the figures ask for
//
// Every row of OUT.tsv: screen, measure, subject, value per run...

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "settings_window.h"

namespace {

QString bench_dir;
QString programs_dir;
QStringList launcher;

QByteArray run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

// tolumar, bench_floor or bench_latency of the build measured: a Windows build
// has all its programs side by side, next to the DLLs.
QString subject_program(const QString &name)
{
    const QString windows = programs_dir + QLatin1Char('/') + name + QStringLiteral(".exe");
    if (QFile::exists(windows))
        return windows;
    return programs_dir + (name == QLatin1String("tolumar") ? QString() : QStringLiteral("/bench")) + QLatin1Char('/')
        + name;
}

bool windows_build()
{
    return subject_program(QStringLiteral("tolumar")).endsWith(QLatin1String(".exe"));
}

void start_subject(QProcess &process, const QString &program, const QStringList &args = {})
{
    if (launcher.isEmpty())
        process.start(program, args);
    else
        process.start(launcher.first(), launcher.mid(1) + QStringList{program} + args);
}

QSet<qint64> running_pids()
{
    QSet<qint64> pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (const qint64 pid = entry.toLongLong())
            pids.insert(pid);
    return pids;
}

// Under Wine the started process only waits: the program runs in a process of
// its own, which has the program's path as its name. 0 while it is not there yet.
qint64 program_pid(const QProcess &process, const QString &program, const QSet<qint64> &before)
{
    if (launcher.isEmpty())
        return process.processId();
    const QByteArray name = QFileInfo(program).fileName().toUtf8().toLower();
    for (qint64 pid : running_pids() - before) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray path = cmdline.readAll().split('\0').value(0).toLower();
        if (path.endsWith('/' + name) || path.endsWith('\\' + name))
            return pid;
    }
    return 0;
}

qint64 wait_for_program_pid(const QProcess &process, const QString &program, const QSet<qint64> &before)
{
    for (int i = 0; i < 400; ++i) {
        if (const qint64 pid = program_pid(process, program, before))
            return pid;
        QThread::msleep(50);
    }
    return 0;
}

// One bench_latency run. A Windows one cannot reset its own peak memory under
// Wine: it asks, and the peak is reset here, through its Linux process.
QByteArray run_latency(const QString &program, const QStringList &args, bool no_simd)
{
    QProcess p;
    if (no_simd) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("JSIMD_FORCENONE"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
    }
    const QSet<qint64> before = launcher.isEmpty() ? QSet<qint64>() : running_pids();
    start_subject(p, program, args);
    QByteArray first;
    if (!launcher.isEmpty()) {
        while (!p.canReadLine() && p.waitForReadyRead(30000)) { }
        first = p.readLine();
        if (first.trimmed() == "reset") {
            QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(wait_for_program_pid(p, program, before)));
            if (clear.open(QIODevice::WriteOnly))
                clear.write("5");
            p.write("go\n");
            first.clear();
        }
    }
    p.waitForFinished(60000);
    return first + p.readAllStandardOutput();
}

void stop_subject(QProcess &process, qint64 pid)
{
    if (pid > 0 && pid != process.processId())
        ::kill(pid_t(pid), SIGKILL);
    process.kill();
    process.waitForFinished();
}

// --- X: when a process's window is mapped --------------------------------

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    auto *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, qstrlen(name), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : 0;
    free(reply);
    return a;
}

QList<xcb_window_t> client_list(xcb_connection_t *c, xcb_window_t root, xcb_atom_t list)
{
    QList<xcb_window_t> ids;
    auto *reply = xcb_get_property_reply(c, xcb_get_property(c, 0, root, list, XCB_ATOM_WINDOW, 0, 1024), nullptr);
    if (reply) {
        auto *w = static_cast<xcb_window_t *>(xcb_get_property_value(reply));
        ids = QList<xcb_window_t>(w, w + xcb_get_property_value_length(reply) / 4);
        free(reply);
    }
    return ids;
}

quint32 cardinal(xcb_connection_t *c, xcb_window_t w, xcb_atom_t property)
{
    quint32 value = 0;
    auto *reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    if (reply && xcb_get_property_value_length(reply) == 4)
        value = *static_cast<quint32 *>(xcb_get_property_value(reply));
    free(reply);
    return value;
}

bool viewable(xcb_connection_t *c, xcb_window_t w)
{
    auto *reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool yes = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return yes;
}

// Milliseconds from launch until the process has a viewable, managed window.
double startup_ms(const QString &program)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t list = atom(c, "_NET_CLIENT_LIST"), pid_atom = atom(c, "_NET_WM_PID");

    QProcess process;
    const QSet<qint64> before = launcher.isEmpty() ? QSet<qint64>() : running_pids();
    QElapsedTimer clock;
    clock.start();
    start_subject(process, program);
    process.waitForStarted();
    qint64 pid = 0;
    double ms = -1;
    while (clock.elapsed() < 20000 && ms < 0) {
        if (!pid)
            pid = program_pid(process, program, before);
        // By process, not by window id: a new client may get the ids of one just ended.
        for (xcb_window_t w : client_list(c, root, list))
            if (pid && cardinal(c, w, pid_atom) == quint32(pid) && viewable(c, w))
                ms = clock.nsecsElapsed() / 1e6;
        if (ms < 0)
            usleep(500);
    }
    stop_subject(process, pid);
    xcb_disconnect(c);
    return ms;
}

// --- /proc: what an idle process costs ----------------------------------

// Every thread's wakeups, and the main thread's alone: under Wine the others
// include Wine's own, which a Windows program does not have on Windows.
struct Cost
{
    qint64 switches = 0;
    qint64 main_switches = 0;
    double cpu_s = 0;
    qint64 rss_kib = 0;
    qint64 pss_kib = 0;
};

Cost cost_of(qint64 pid)
{
    Cost cost;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:")) {
                    const qint64 n = line.split(':').value(1).trimmed().toLongLong();
                    cost.switches += n;
                    if (task == QString::number(pid))
                        cost.main_switches += n;
                }
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = stat.readAll().split(')').value(1).trimmed().split(' ');
        cost.cpu_s = (fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (rollup.open(QIODevice::ReadOnly))
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            if (line.startsWith("Rss:"))
                cost.rss_kib = line.mid(4).trimmed().split(' ').value(0).toLongLong();
            if (line.startsWith("Pss:"))
                cost.pss_kib = line.mid(4).trimmed().split(' ').value(0).toLongLong();
        }
    return cost;
}

struct Subject
{
    QString name;
    QString program;
    bool minimised;
    std::unique_ptr<QProcess> process;
    Cost at_start;
    qint64 pid = 0;
};

// Where the start button sits in the settings window, found on a twin built here.
QPoint start_button_offset()
{
    MainSettingWindow twin;
    twin.show();
    if (!QTest::qWaitForWindowExposed(&twin))
        qWarning("twin not exposed");
    auto *button = twin.findChild<QWidget *>(QStringLiteral("btn_start"));
    return button->mapTo(&twin, button->rect().center());
}

QString window_of(qint64 pid, const QString &title)
{
    for (int i = 0; i < 200; ++i) {
        for (const QByteArray &id : run(QStringLiteral("xdotool"),
                                        {QStringLiteral("search"), QStringLiteral("--all"),
                                         QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid),
                                         QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')})
                                        .split('\n'))
            // Managed by the window manager: not the tray icon, which has the same name.
            if (!id.isEmpty()
                && run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), QString::fromLatin1(id)}).trimmed()
                    == title.toUtf8()
                && run(QStringLiteral("xprop"),
                       {QStringLiteral("-id"), QString::fromLatin1(id), QStringLiteral("WM_STATE")})
                       .contains("window state"))
                return QString::fromLatin1(id);
        QThread::msleep(50);
    }
    return {};
}

QMap<QString, QList<double>> measure_idle(int runs, int seconds)
{
    const QPoint start_at = start_button_offset();
    std::vector<Subject> subjects;
    for (int i = 0; i < runs; ++i)
        for (bool minimised : {false, true}) {
            subjects.push_back(
                {QStringLiteral("tolumar"), subject_program(QStringLiteral("tolumar")), minimised, nullptr, {}});
            subjects.push_back(
                {QStringLiteral("floor"), subject_program(QStringLiteral("bench_floor")), minimised, nullptr, {}});
        }
    for (Subject &s : subjects) {
        s.process = std::make_unique<QProcess>();
        const QSet<qint64> before = launcher.isEmpty() ? QSet<qint64>() : running_pids();
        start_subject(*s.process, s.program);
        s.process->waitForStarted();
        s.pid = wait_for_program_pid(*s.process, s.program, before);
        const QString id = window_of(
            s.pid, s.name == QLatin1String("tolumar") ? QStringLiteral("Tolumar") : QStringLiteral("floor"));
        if (s.name == QLatin1String("tolumar") && windows_build()) {
            // Another style and other fonts place the button elsewhere than on
            // the twin: by keys, from the first spin box to the start button.
            run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
            run(QStringLiteral("xdotool"),
                {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"), QStringLiteral("Tab"),
                 QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
        } else if (s.name == QLatin1String("tolumar")) {
            // Into Working: press start as a user does.
            run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
            const QList<QByteArray> geometry
                = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id})
                      .split('\n');
            int x = 0, y = 0;
            for (const QByteArray &line : geometry) {
                if (line.startsWith("X="))
                    x = line.mid(2).toInt();
                if (line.startsWith("Y="))
                    y = line.mid(2).toInt();
            }
            run(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(x + start_at.x()), QString::number(y + start_at.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        }
        if (s.minimised)
            run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), id});
    }
    // While people work, another program has the focus.
    QProcess focus;
    focus.start(QStringLiteral("xmessage"),
                {QStringLiteral("-geometry"), QStringLiteral("200x50+0+0"), QStringLiteral("working")});
    // By its class: xmessage sets no _NET_WM_PID, so window_of() would never find it.
    QString focus_id;
    for (int i = 0; i < 200 && focus_id.isEmpty(); ++i) {
        focus_id = QString::fromLatin1(run(QStringLiteral("xdotool"),
                                           {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--classname"), QStringLiteral("xmessage")})
                                           .split('\n')
                                           .value(0));
        if (focus_id.isEmpty())
            QThread::msleep(50);
    }
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), focus_id});
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5")});
    // Let the start-up of the last ones die down: the steady state is what is measured.
    QThread::sleep(10);

    for (Subject &s : subjects)
        s.at_start = cost_of(s.pid);
    QThread::sleep(seconds);
    // All read before any is ended: an icon leaving the tray wakes the others.
    std::vector<Cost> ends;
    for (Subject &s : subjects)
        ends.push_back(cost_of(s.pid));
    QMap<QString, QList<double>> rows;
    for (size_t i = 0; i < subjects.size(); ++i) {
        Subject &s = subjects[i];
        const Cost &end = ends[i];
        const QString state = s.minimised ? QStringLiteral("minimised") : QStringLiteral("shown");
        rows[QStringLiteral("idle %1 wakeups/s\t%2").arg(state, s.name)]
            << (end.switches - s.at_start.switches) / double(seconds);
        rows[QStringLiteral("idle %1 main thread wakeups/s\t%2").arg(state, s.name)]
            << (end.main_switches - s.at_start.main_switches) / double(seconds);
        rows[QStringLiteral("idle %1 CPU s/min\t%2").arg(state, s.name)]
            << (end.cpu_s - s.at_start.cpu_s) * 60.0 / seconds;
        rows[QStringLiteral("idle %1 RSS MiB\t%2").arg(state, s.name)] << end.rss_kib / 1024.0;
        rows[QStringLiteral("idle %1 PSS MiB\t%2").arg(state, s.name)] << end.pss_kib / 1024.0;
        stop_subject(*s.process, s.pid);
    }
    focus.kill();
    focus.waitForFinished();
    return rows;
}

// --- pictures the bench makes itself -------------------------------------

QString make_picture(const QString &dir, const QString &name, QSize size, const char *format)
{
    const QString path = dir + QLatin1Char('/') + name;
    if (QFile::exists(path))
        return path;
    // A photo-like picture: smooth gradients with fine noise, so it neither
    // compresses to nothing nor decodes faster than a real photo would.
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator rng(42);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(rng.bounded(24));
            line[x] = qRgb((x * 255 / size.width() + n) & 255, (y * 255 / size.height() + n) & 255,
                           ((x + y) * 127 / (size.width() + size.height()) + 64 + n) & 255);
        }
    }
    image.save(path, format, 90);
    return path;
}

// Rest-screen latency and peak memory, each measurement in a fresh process.
QMap<QString, QList<double>> measure_latency(int runs, bool no_simd)
{
    QMap<QString, QList<double>> rows;
    const QString pictures = bench_dir + QStringLiteral("/pictures");
    QDir().mkpath(pictures);
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("no picture"), QString()},
        {QStringLiteral("1920x1080 JPEG"), make_picture(pictures, QStringLiteral("hd.jpg"), QSize(1920, 1080), "JPEG")},
        {QStringLiteral("6000x4000 JPEG"),
         make_picture(pictures, QStringLiteral("24mp.jpg"), QSize(6000, 4000), "JPEG")},
        {QStringLiteral("4000x4000 PNG"), make_picture(pictures, QStringLiteral("16mp.png"), QSize(4000, 4000), "PNG")},
    };
    const QString latency = subject_program(QStringLiteral("bench_latency"));
    for (const auto &[name, path] : cases) {
        // The decoder alone, in the same build: what of a rest start is the picture's.
        for (int i = 0; path.endsWith(QLatin1String(".jpg")) && i < runs; ++i)
            for (const QString &subject : no_simd ? QStringList{QStringLiteral("tolumar"), QStringLiteral("no-simd")}
                                                  : QStringList{QStringLiteral("tolumar")}) {
                const QString file = windows_build() ? QStringLiteral("Z:") + path : path;
                const QList<QByteArray> out
                    = run_latency(latency, {QStringLiteral("decode"), file}, subject == QLatin1String("no-simd"))
                          .trimmed()
                          .split(' ');
                rows[QStringLiteral("decode ms, %1, scaled\t%2").arg(name, subject)] << out.value(0).toDouble();
                rows[QStringLiteral("decode ms, %1, whole\t%2").arg(name, subject)] << out.value(1).toDouble();
            }
        for (int i = 0; i < runs; ++i) {
            // Alternate the subjects so that drift on a shared machine hits both alike.
            QStringList subjects = path.isEmpty() ? QStringList{QStringLiteral("tolumar"), QStringLiteral("bare")}
                                                  : QStringList{QStringLiteral("tolumar"), QStringLiteral("reference")};
            if (no_simd && path.endsWith(QLatin1String(".jpg")))
                subjects << QStringLiteral("no-simd");
            for (const QString &subject : subjects) {
                const bool plain = subject == QLatin1String("no-simd");
                const QString mode = plain ? QStringLiteral("tolumar") : subject;
                // Wine's drive Z: is the Linux root.
                const QString file = windows_build() && !path.isEmpty() ? QStringLiteral("Z:") + path : path;
                const QList<QByteArray> out
                    = run_latency(latency, path.isEmpty() ? QStringList{mode} : QStringList{mode, file}, plain)
                          .trimmed()
                          .split(' ');
                rows[QStringLiteral("rest start ms, %1\t%2").arg(name, subject)] << out.value(0).toDouble();
                rows[QStringLiteral("peak RSS rise MiB, %1\t%2").arg(name, subject)]
                    << out.value(1).toDouble() / 1024.0;
            }
        }
    }
    return rows;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    bench_dir = QCoreApplication::applicationDirPath();
    const QStringList args = QCoreApplication::arguments().mid(1);

    if (args.value(0) == QLatin1String("report")) {
        extern int report(const QStringList &files);
        return report(args.mid(1));
    }
    if (args.value(0) != QLatin1String("measure") || args.size() < 3) {
        std::fprintf(stderr, "usage: bench_driver measure LABEL OUT.tsv [--idle] [--runs N] | report OUT.tsv...\n");
        return 2;
    }
    const QString label = args.at(1);
    auto option = [&args](const char *name) {
        const int at = args.indexOf(QLatin1String(name));
        return at < 0 ? QString() : args.value(at + 1);
    };
    const int runs = args.contains(QStringLiteral("--runs")) ? option("--runs").toInt() : 5;
    programs_dir
        = args.contains(QStringLiteral("--programs")) ? option("--programs") : bench_dir + QStringLiteral("/..");
    launcher = QProcess::splitCommand(option("--launcher"));
    QMap<QString, QList<double>> rows;

    if (args.contains(QStringLiteral("--idle"))) {
        // Wine's desktop and services start with its first program: not in a figure.
        if (!launcher.isEmpty())
            startup_ms(subject_program(QStringLiteral("bench_floor")));
        for (int i = 0; i < runs; ++i)
            for (const char *subject : {"tolumar", "floor"}) {
                const QString program = subject_program(
                    qstrcmp(subject, "tolumar") == 0 ? QStringLiteral("tolumar") : QStringLiteral("bench_floor"));
                rows[QStringLiteral("start-up ms\t%1").arg(QLatin1String(subject))] << startup_ms(program);
            }
        const int seconds = qEnvironmentVariableIntValue("BENCH_IDLE_SECONDS") > 0
            ? qEnvironmentVariableIntValue("BENCH_IDLE_SECONDS")
            : 60;
        const auto idle = measure_idle(runs, seconds);
        for (auto it = idle.begin(); it != idle.end(); ++it)
            rows[it.key()] = it.value();
    }

    const auto latency = measure_latency(runs, args.contains(QStringLiteral("--no-simd")));
    for (auto it = latency.begin(); it != latency.end(); ++it)
        rows[it.key()] = it.value();

    QFile file(args.at(2));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QTextStream out(&file);
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        out << label << '\t' << it.key();
        for (double v : it.value())
            out << '\t' << v;
        out << '\n';
    }
    return 0;
}
