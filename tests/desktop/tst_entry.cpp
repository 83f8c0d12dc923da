// The real executable's windows tied to its desktop entry, which the shell
// looks up: the entry and icons as built, placed in the desktop's private data
// home (TOLUMAR_DATA_HOME, from scripts/session.sh) and given to the program as
// its XDG_DATA_HOME, found there without an install; the installed ones when the
// installed program is under test (TOLUMAR_EXE, the package step). The rest
// stays out of the task bar, the pager and the window switcher.

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include "desktop.h"
#include "expected.h"

using desktop::Program;
using desktop::Session;
using desktop::SettingsWindow;
using desktop::Window;

namespace {

const QString entry_name = QStringLiteral("org.tolumar.Tolumar");

// Copies a file into a folder made as needed, over the copy an earlier run left.
bool place(const QString &file, const QString &folder)
{
    const QString copy = folder + QLatin1Char('/') + QFileInfo(file).fileName();
    QFile::remove(copy);
    return QDir().mkpath(folder) && QFile::copy(file, copy);
}

// The entry as built, but for its program: GLib (and with it GNOME Shell)
// ignores an entry whose program is missing, and the built one is not installed.
bool place_built_entry(const QString &folder)
{
    QFile built(QStringLiteral(TOLUMAR_BUILT_DATA "/") + entry_name + QStringLiteral(".desktop"));
    if (!built.open(QIODevice::ReadOnly) || !QDir().mkpath(folder))
        return false;
    QString text = QString::fromUtf8(built.readAll());
    text.replace(QRegularExpression(QStringLiteral("^Exec=.*$"), QRegularExpression::MultilineOption),
                 QStringLiteral("Exec=") + Program::executable());
    QFile placed(folder + QLatin1Char('/') + entry_name + QStringLiteral(".desktop"));
    return placed.open(QIODevice::WriteOnly | QIODevice::Truncate) && placed.write(text.toUtf8()) > 0;
}

// The entry and icons as built, where the session's shell and the program look them up.
bool place_built_data(const QString &data)
{
    if (!place_built_entry(data + QStringLiteral("/applications"))
        || !place(QStringLiteral(TOLUMAR_SOURCE_DATA "/") + entry_name + QStringLiteral(".svg"),
                  data + QStringLiteral("/icons/hicolor/scalable/apps")))
        return false;
    for (int size : {48, 128, 256})
        if (!place(QStringLiteral(TOLUMAR_BUILT_DATA "/icons/%1/").arg(size) + entry_name + QStringLiteral(".png"),
                   data + QStringLiteral("/icons/hicolor/%1x%1/apps").arg(size)))
            return false;
    return true;
}

// Why the window is not tied to the entry; empty when it is.
QString untied(const Window &w, const QString &wm_class)
{
    if (w.app_id != entry_name)
        return QStringLiteral("\"%1\" has the app id \"%2\"").arg(w.title, w.app_id);
    // X11 shells match the class to the entry's StartupWMClass.
    const QString x_class = Session::get().property(w, QStringLiteral("WM_CLASS")).section(QLatin1Char('"'), 3, 3);
    if (!x_class.isEmpty() && x_class != wm_class)
        return QStringLiteral("\"%1\" has the X class \"%2\", not \"%3\"").arg(w.title, x_class, wm_class);
    return QString();
}

// A minute of work and 300 seconds of rest, started from the keyboard alone,
// as KWin's fake pointer loses clicks on Qt 6.4's Wayland windows. The first
// keys of a new keyboard may be lost while its keymap is learnt: typed again.
bool start_by_keyboard(SettingsWindow &settings)
{
    Session &session = Session::get();
    auto typed = [&](const char *spin, int value) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            session.key(QStringLiteral("ctrl+a"));
            session.type(QString::number(value));
            if (QTest::qWaitFor([&] { return settings.spin_shows(spin, value); }, 5000))
                return true;
        }
        qWarning("%s does not show %d", spin, value);
        return false;
    };
    // The first field has the keyboard as the window gets it.
    if (!settings.focus() || !typed("spin_interval", 1))
        return false;
    session.key(QStringLiteral("Tab"));
    if (!typed("spin_rest", 300))
        return false;
    // Past the picture's button to the start.
    session.key(QStringLiteral("Tab"));
    session.key(QStringLiteral("Tab"));
    session.key(QStringLiteral("space"));
    return true;
}

// Just before a check the table names apart, as a data tag of this case (which
// has no rows of its own): expects its failure where it is known to fail.
void expect_failure_of(const char *check)
{
    const QByteArray suite = QCoreApplication::applicationName().toUtf8();
    const desktop::Expectation e = Session::get().expectation(suite.constData(), QTest::currentTestFunction(), check);
    if (e.kind == desktop::Expectation::Fail)
        QEXPECT_FAIL("", qPrintable(e.reason), Abort);
}

} // namespace

class TestEntry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windows_belong_to_the_entry();

private:
    QString data_home; // empty for the installed entry
    QString wm_class;
};

void TestEntry::initTestCase()
{
    QString entry;
    if (qEnvironmentVariableIsEmpty("TOLUMAR_EXE")) {
        data_home = qEnvironmentVariable("TOLUMAR_DATA_HOME");
        QVERIFY2(!data_home.isEmpty(), "no data home of the desktop's: run the suite through scripts/session.sh");
        QVERIFY(place_built_data(data_home));
        entry = data_home + QStringLiteral("/applications/") + entry_name + QStringLiteral(".desktop");
    } else {
        entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry_name + QStringLiteral(".desktop"));
        QVERIFY2(!entry.isEmpty(), "no installed desktop entry");
    }
    QSettings read(entry, QSettings::IniFormat);
    read.beginGroup(QStringLiteral("Desktop Entry"));
    wm_class = read.value(QStringLiteral("StartupWMClass")).toString();
    QCOMPARE(read.value(QStringLiteral("Icon")).toString(), entry_name);
    QVERIFY(!wm_class.isEmpty());
    QVERIFY2(Session::get().entry_read(entry_name + QStringLiteral(".desktop"), 30000),
             "the desktop does not read the entry");
}

void TestEntry::windows_belong_to_the_entry()
{
    SESSION_SKIPS();
    Session &session = Session::get();
    Program::Options options;
    options.clock_rate = 20;
    if (!data_home.isEmpty())
        options.settings << QStringLiteral("XDG_DATA_HOME=") + data_home;
    Program program(options);
    SettingsWindow settings(program);
    QVERIFY(settings.wait_shown());
    QString why = untied(settings.window(), wm_class);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(!settings.window().skip_taskbar);

    QVERIFY(start_by_keyboard(settings));
    QVERIFY2(!desktop::rest_screen(program.pid()).id.isEmpty(), "no rest came");
    for (const Window &rest : desktop::rest_windows(program.pid())) {
        expect_failure_of("rest out of the task bar");
        QVERIFY2(rest.skip_taskbar,
                 qPrintable(QStringLiteral("the rest is in the task bar, the pager or the window switcher: %1")
                                .arg(desktop::describe({rest}))));
        why = untied(rest, wm_class);
        expect_failure_of("rest tied to the entry");
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
    // The settings window, still there behind it, is still the entry's.
    why = untied(settings.window(), wm_class);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(session.windows_of(program.pid()).size() >= 2);
}

QTEST_MAIN(TestEntry)
#include "tst_entry.moc"
