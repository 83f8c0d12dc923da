// The real executable's windows tied to its desktop entry, without installing
// it: a private XDG_DATA_HOME holds the entry and the icons as built, where the
// session's shell looks them up. The rest stays out of the task bar, the pager
// and the window switcher.

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "desktop.h"
#include "expected.h"

using desktop::Program;
using desktop::Session;
using desktop::SettingsWindow;
using desktop::Window;

namespace {

const QString entry_name = QStringLiteral("org.tolumar.Tolumar");

// Copies a file into a folder made as needed.
bool place(const QString &file, const QString &folder)
{
    return QDir().mkpath(folder) && QFile::copy(file, folder + QLatin1Char('/') + QFileInfo(file).fileName());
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

} // namespace

class TestEntry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windows_belong_to_the_entry();

private:
    QTemporaryDir data;
    QString wm_class;
};

void TestEntry::initTestCase()
{
    QVERIFY(data.isValid());
    const QString entry = QStringLiteral(TOLUMAR_BUILT_DATA "/") + entry_name + QStringLiteral(".desktop");
    QVERIFY2(place(entry, data.filePath(QStringLiteral("applications"))), qPrintable(entry));
    QVERIFY(place(QStringLiteral(TOLUMAR_SOURCE_DATA "/") + entry_name + QStringLiteral(".svg"),
                  data.filePath(QStringLiteral("icons/hicolor/scalable/apps"))));
    for (int size : {48, 128, 256})
        QVERIFY(place(QStringLiteral(TOLUMAR_BUILT_DATA "/icons/%1/").arg(size) + entry_name + QStringLiteral(".png"),
                      data.filePath(QStringLiteral("icons/hicolor/%1x%1/apps").arg(size))));
    QSettings read(entry, QSettings::IniFormat);
    read.beginGroup(QStringLiteral("Desktop Entry"));
    wm_class = read.value(QStringLiteral("StartupWMClass")).toString();
    QCOMPARE(read.value(QStringLiteral("Icon")).toString(), entry_name);
    QVERIFY(!wm_class.isEmpty());
}

void TestEntry::windows_belong_to_the_entry()
{
    SESSION_SKIPS();
    Session &session = Session::get();
    Program::Options options;
    options.clock_rate = 20;
    options.settings << QStringLiteral("XDG_DATA_HOME=") + data.path();
    Program program(options);
    SettingsWindow settings(program);
    QVERIFY(settings.wait_shown());
    QString why = untied(settings.window(), wm_class);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(!settings.window().skip_taskbar);

    QVERIFY(settings.type_into("spin_interval", 1));
    QVERIFY(settings.type_into("spin_rest", 300));
    settings.click("btn_start", true);
    QVERIFY2(!desktop::rest_screen(program.pid()).id.isEmpty(), "no rest came");
    for (const Window &rest : desktop::rest_windows(program.pid())) {
        why = untied(rest, wm_class);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        SESSION_EXPECTS();
        QVERIFY2(rest.skip_taskbar,
                 qPrintable(QStringLiteral("the rest is in the task bar, the pager or the window switcher: %1")
                                .arg(desktop::describe({rest}))));
    }
    // The settings window, still there behind it, is still the entry's.
    why = untied(settings.window(), wm_class);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(session.windows_of(program.pid()).size() >= 2);
}

QTEST_MAIN(TestEntry)
#include "tst_entry.moc"
