// Runs on a real X server with two monitors and a real window manager
// (scripts/xsession.sh --monitors 2): a rest covers every monitor on every
// workspace, comes back above whatever tries to get over it, keeps the keyboard,
// follows monitors that come and go, and leaves no cover behind. The windows that
// try to get over it belong to another process: this executable, started again
// with --other-windows.

#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <qpa/qplatformnativeinterface.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "rest_picture.h"
#include "session.h"
#include "settings_window.h"
#include "test_support.h"
#include "x11_support.h"

using test_support::fire;
using test_support::rest_covers;
using test_support::rest_screens;

namespace {

// The other process: a red window on each screen, ids printed once they are
// shown. With "above", the windows ask to stay above others as they are mapped.
int other_windows(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const bool above = argc > 2 && std::strcmp(argv[2], "above") == 0;
    std::vector<std::unique_ptr<QWidget>> windows;
    for (QScreen *screen : QGuiApplication::screens()) {
        auto window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("other"));
        window->setStyleSheet(QStringLiteral("background-color:#ff0000;"));
        if (above)
            window->setWindowFlag(Qt::WindowStaysOnTopHint);
        window->setScreen(screen);
        window->setGeometry(screen->geometry().adjusted(150, 150, -150, -150));
        window->show();
        windows.push_back(std::move(window));
    }
    for (auto &window : windows)
        if (!QTest::qWaitForWindowExposed(window.get(), 20000))
            return 1;
    for (auto &window : windows)
        std::printf("%llu\n", static_cast<unsigned long long>(window->winId()));
    std::fflush(stdout);
    return QApplication::exec();
}

class OtherWindows
{
public:
    explicit OtherWindows(const QString &how = QString())
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--other-windows"), how});
        const int screens = int(QGuiApplication::screens().size());
        const bool shown = QTest::qWaitFor(
            [&] {
                while (process.canReadLine())
                    ids << process.readLine().trimmed().toULongLong();
                return ids.size() == screens || process.state() == QProcess::NotRunning;
            },
            30000);
        // Up only once the window manager lists them.
        const bool listed = shown
            && QTest::qWaitFor(
                                [&] {
                                    const QList<WId> stack = x11::stacking();
                                    for (WId id : ids)
                                        if (!stack.contains(id))
                                            return false;
                                    return true;
                                },
                                10000);
        if (!listed)
            qWarning("the other windows are %s", shown ? "not managed" : "not shown");
    }
    ~OtherWindows()
    {
        process.kill();
        process.waitForFinished();
    }
    QList<WId> ids;

private:
    QProcess process;
};

// The rest's windows: the rest screen first, then its covers.
QList<QWidget *> rest_windows()
{
    QList<QWidget *> windows;
    for (RestScreen *screen : rest_screens())
        windows << screen;
    return windows << rest_covers();
}

// Every screen's place on the X screen.
QList<QRect> screen_rects()
{
    QList<QRect> rects;
    for (QScreen *screen : QGuiApplication::screens())
        rects << screen->geometry();
    return rects;
}

QImage shot_of(const QRect &where)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, where.x(), where.y(), where.width(), where.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// What the X server and the window manager hold of a window, in two runs of
// the X tools: where it is, whether it shows, its window manager state.
struct Seen
{
    QRect geometry;
    bool shown = false;
    bool fullscreen = false;
};

Seen seen(WId id)
{
    const QString info = QString::fromUtf8(x11::run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), x11::hex(id)}));
    auto field = [&info](const char *label) {
        return QRegularExpression(QLatin1String(label) + QStringLiteral(":\\s*(-?\\d+)"))
            .match(info)
            .captured(1)
            .toInt();
    };
    const QString props = QString::fromUtf8(
        x11::run(QStringLiteral("xprop"),
                 {QStringLiteral("-id"), x11::hex(id), QStringLiteral("WM_STATE"), QStringLiteral("_NET_WM_STATE")}));
    Seen s;
    s.geometry = QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
    s.shown = info.contains(QLatin1String("IsViewable")) && !props.contains(QLatin1String("Iconic"));
    s.fullscreen = props.contains(QLatin1String("_NET_WM_STATE_FULLSCREEN"));
    return s;
}

// How many pixels of a region, every other one in each direction, are not
// within `tolerance` of `colour`.
int count_off(const QImage &image, const QRect &region, QColor colour, int tolerance)
{
    const QRect r = region & image.rect();
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); x += 2)
            n += qAbs(qRed(line[x]) - colour.red()) > tolerance || qAbs(qGreen(line[x]) - colour.green()) > tolerance
                || qAbs(qBlue(line[x]) - colour.blue()) > tolerance;
    }
    return n;
}

// The other windows' red, the one colour no rest shows.
int count_red(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); y += 2) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 2)
            n += qRed(line[x]) > 160 && qGreen(line[x]) < 90 && qBlue(line[x]) < 90;
    }
    return n;
}

QString at(const QRect &r)
{
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// Why the rest does not cover every monitor, above everything, full-screen and
// with the keyboard; empty when it does. `left`, `right`: the picture's halves,
// invalid for black.
QString escape(QColor left = QColor(), QColor right = QColor())
{
    const QList<QWidget *> windows = rest_windows();
    if (rest_screens().size() != 1)
        return QStringLiteral("%1 rest screens").arg(rest_screens().size());
    const QList<QRect> screens = screen_rects();
    if (windows.size() != screens.size())
        return QStringLiteral("%1 rest windows for %2 screens").arg(windows.size()).arg(screens.size());

    QList<WId> ids;
    QList<QRect> covered;
    for (QWidget *window : windows) {
        const WId id = window->winId();
        ids << id;
        const Seen it = seen(id);
        if (!screens.contains(it.geometry))
            return QStringLiteral("rest window %1 at %2, on no screen").arg(x11::hex(id), at(it.geometry));
        if (!it.shown)
            return QStringLiteral("rest window %1 is not shown").arg(x11::hex(id));
        if (!it.fullscreen)
            return QStringLiteral("rest window %1 is not full-screen").arg(x11::hex(id));
        covered << it.geometry;
    }
    for (const QRect &screen : screens)
        if (!covered.contains(screen)) {
            QStringList where;
            for (const QRect &r : covered)
                where << at(r);
            return QStringLiteral("the screen at %1 has no rest window; they are at %2")
                .arg(at(screen), where.join(QStringLiteral(", ")));
        }

    // Above every other window on its monitor, as the window manager stacks them
    // (a panel on one monitor may stack above the other monitor's cover).
    const QList<WId> stack = x11::stacking();
    for (int i = 0; i < ids.size(); ++i)
        if (!stack.contains(ids.at(i)))
            return QStringLiteral("rest window %1 is not in the stacking order").arg(x11::hex(ids.at(i)));
    QHash<WId, QRect> frames;
    for (int i = 0; i < ids.size(); ++i) {
        for (int above = int(stack.indexOf(ids.at(i))) + 1; above < stack.size(); ++above) {
            const WId other = stack.at(above);
            if (ids.contains(other))
                continue;
            if (!frames.contains(other))
                frames.insert(other, x11::is_viewable(other) ? x11::geometry(x11::frame_of(other)) : QRect());
            if (frames.value(other).intersects(covered.at(i)))
                return QStringLiteral("\"%1\" (%2) is stacked above the rest window at %3")
                    .arg(x11::name_of(other), x11::hex(other), at(covered.at(i)));
        }
    }

    // On each screen only the rest: the picture or black, and a countdown in white.
    for (int i = 0; i < windows.size(); ++i) {
        QWidget *window = windows.at(i);
        const QRect where = covered.at(i);
        const QImage shot = shot_of(where);
        if (shot.size() != where.size())
            return QStringLiteral("a screenshot of %1x%2").arg(shot.width()).arg(shot.height());
        if (count_red(shot) > 0)
            return QStringLiteral("the other window shows on the screen at %1").arg(at(where));
        auto *count = window->findChild<QLabel *>(QStringLiteral("count_label"));
        auto *area = window->findChild<QLabel *>(QStringLiteral("bg_label"));
        if (!count || !area)
            return QStringLiteral("rest window %1 has no countdown or no upper area").arg(x11::hex(window->winId()));
        const QRect label(count->mapTo(window, QPoint(0, 0)), count->size());
        if (count_off(shot, label, Qt::white, 0) == (label.width() + 1) / 2 * ((label.height() + 1) / 2))
            return QStringLiteral("no countdown on the screen at %1").arg(at(where));
        const QRect upper(area->mapTo(window, QPoint(0, 0)), area->size());
        const int middle = upper.center().x();
        const bool shown = left.isValid()
            ? count_off(shot, QRect(upper.left(), upper.top(), middle - 4 - upper.left(), upper.height()), left, 8) == 0
                && count_off(shot, QRect(middle + 4, upper.top(), upper.right() - middle - 4, upper.height()), right, 8)
                    == 0
            : count_off(shot, upper, Qt::black, 0) == 0;
        if (!shown)
            return QStringLiteral("the screen at %1 shows more than the rest").arg(at(where));
    }

    const WId focus = x11::input_focus();
    if (focus != rest_screens().first()->winId())
        return QStringLiteral("the keyboard focus is on \"%1\" (%2)").arg(x11::name_of(focus), x11::hex(focus));
    return QString();
}

// Waits, `timeout_ms` by the clock (QTRY_* counts its steps, and a judgement
// takes a while), until the rest covers everything; why it does not, if not.
QString rest_within(int timeout_ms, QColor left = QColor(), QColor right = QColor())
{
    QString why;
    (void)QTest::qWaitFor([&] { return (why = escape(left, right)).isEmpty(); }, timeout_ms);
    return why;
}

// A rest of `seconds`, black or with the picture at `picture`.
RestScreen *start_rest(MainSettingWindow &window, int seconds, const QString &picture = QString())
{
    if (!picture.isEmpty()) {
        test_support::answer_file_dialog(picture);
        window.findChild<QPushButton *>(QStringLiteral("btn_pick"))->click();
    }
    window.findChild<QSpinBox *>(QStringLiteral("spin_rest"))->setValue(seconds);
    window.start_timer();
    fire(window.findChild<QTimer *>(QStringLiteral("work_timer")));
    return rest_screens().value(0);
}

bool on_xorg()
{
    return qEnvironmentVariable("TOLUMAR_X_SERVER") == QLatin1String("xorg");
}

// A monitor unplugged or plugged in, as the session made it (xsession.sh):
// Xorg's second (or first) dummy output, or Xvfb's second RandR monitor. Plugged
// in, Xorg's outputs are laid out side by side anew, as a desktop's display
// settings would: kwin moves the one left to 0,0 when the first goes.
void plug(bool in, bool first = false)
{
    QStringList args;
    if (on_xorg() && in)
        args = {QStringLiteral("--output"),  QStringLiteral("DUMMY0"),    QStringLiteral("--mode"),
                QStringLiteral("1920x1080"), QStringLiteral("--pos"),     QStringLiteral("0x0"),
                QStringLiteral("--primary"), QStringLiteral("--output"),  QStringLiteral("DUMMY1"),
                QStringLiteral("--mode"),    QStringLiteral("1920x1080"), QStringLiteral("--pos"),
                QStringLiteral("1920x0")};
    else if (on_xorg())
        args = {QStringLiteral("--output"), first ? QStringLiteral("DUMMY0") : QStringLiteral("DUMMY1"),
                QStringLiteral("--off")};
    else if (in)
        args = {QStringLiteral("--setmonitor"), QStringLiteral("M2"), QStringLiteral("1920/508x1080/286+1920+0"),
                QStringLiteral("none")};
    else
        args = {QStringLiteral("--delmonitor"), QStringLiteral("M2")};
    x11::run(QStringLiteral("xrandr"), args);
}

// The X server's time now.
quint32 server_time()
{
    return quint32(reinterpret_cast<quintptr>(QGuiApplication::platformNativeInterface()->nativeResourceForScreen(
        "gettimestamp", QGuiApplication::primaryScreen())));
}

int desktops()
{
    return int(QString::fromUtf8(x11::run(QStringLiteral("wmctrl"), {QStringLiteral("-d")}))
                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   .size());
}

} // namespace

class TestEscape : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void rest_covers_every_monitor_data();
    void rest_covers_every_monitor();
    void escape_attempts_data();
    void escape_attempts();
    void rest_asks_again_for_a_refused_keyboard();
    void monitors_come_and_go_data();
    void monitors_come_and_go();
    void covers_go_with_the_rest_screen_data();
    void covers_go_with_the_rest_screen();
    void picture_is_the_centred_crop_on_every_monitor();

private:
    QTemporaryDir dir;
};

void TestEscape::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY2(!x11::root_property("_NET_SUPPORTING_WM_CHECK").isEmpty(), "no window manager is running");
    QCOMPARE(QGuiApplication::screens().size(), 2);
    // kwin starts with one workspace.
    if (desktops() < 2)
        x11::run(QStringLiteral("wmctrl"), {QStringLiteral("-n"), QStringLiteral("2")});
    QTRY_VERIFY_WITH_TIMEOUT(desktops() >= 2, 10000);
}

// Each test leaves the session as it found it: workspace 1, no desktop shown, two monitors.
void TestEscape::cleanup()
{
    x11::run(QStringLiteral("wmctrl"), {QStringLiteral("-k"), QStringLiteral("off")});
    x11::run(QStringLiteral("wmctrl"), {QStringLiteral("-s"), QStringLiteral("0")});
    if (QGuiApplication::screens().size() == 2)
        return;
    plug(true);
    const QList<QRect> side_by_side{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)};
    QTRY_VERIFY_WITH_TIMEOUT(screen_rects().size() == 2 && screen_rects().contains(side_by_side.at(0))
                                 && screen_rects().contains(side_by_side.at(1)),
                             10000);
    // Qt may learn of a monitor before the window manager does, which then puts
    // a full-screen window on the other one: back once one goes where it should.
    QScreen *second = QGuiApplication::screenAt(side_by_side.at(1).center());
    bool placed = false;
    for (int attempt = 0; attempt < 15 && !placed; ++attempt) {
        QWidget probe;
        probe.setScreen(second);
        probe.setGeometry(second->geometry());
        probe.showFullScreen();
        placed = QTest::qWaitFor([&] { return x11::geometry(probe.winId()) == second->geometry(); }, 1000);
    }
    QVERIFY2(placed, "the window manager puts no full-screen window on the monitor plugged in again");
}

void TestEscape::rest_covers_every_monitor_data()
{
    QTest::addColumn<QColor>("left"); // the picture's halves; invalid for no picture
    QTest::addColumn<QColor>("right");
    QTest::newRow("black") << QColor() << QColor();
    QTest::newRow("picture") << QColor(Qt::green) << QColor(Qt::blue);
}

// Other windows on both monitors, active until the rest comes: then only the
// rest shows, on both, the same count on each, counting in step.
void TestEscape::rest_covers_every_monitor()
{
    QFETCH(QColor, left);
    QFETCH(QColor, right);
    QString picture;
    if (left.isValid()) {
        picture = dir.filePath(QStringLiteral("square.png"));
        QVERIFY(test_support::two_halves(QSize(600, 600), left, right).save(picture));
    }
    OtherWindows others;
    QCOMPARE(others.ids.size(), 2);

    MainSettingWindow window;
    RestScreen *rest = start_rest(window, 300, picture);
    QVERIFY(rest);
    const QString why = rest_within(15000, left, right);
    QVERIFY2(why.isEmpty(), qPrintable(why));

    auto texts = [] {
        QStringList shown;
        for (QWidget *w : rest_windows())
            shown << w->findChild<QLabel *>(QStringLiteral("count_label"))->text();
        return shown;
    };
    const QString first = texts().first();
    QTRY_VERIFY_WITH_TIMEOUT(texts().first() != first, 5000);
    const QStringList now = texts();
    QCOMPARE(now.count(now.first()), now.size());
}

enum class Attempt { Workspace, ShowDesktop, Activate, AltTab, NewWindow, NewAbove, Minimise, Unfullscreen };
Q_DECLARE_METATYPE(Attempt)

void TestEscape::escape_attempts_data()
{
    QTest::addColumn<Attempt>("attempt");
    QTest::newRow("workspace switched") << Attempt::Workspace;
    QTest::newRow("show desktop") << Attempt::ShowDesktop;
    QTest::newRow("another window activated") << Attempt::Activate;
    QTest::newRow("alt+Tab") << Attempt::AltTab;
    QTest::newRow("a new window") << Attempt::NewWindow;
    QTest::newRow("a new window that stays above") << Attempt::NewAbove;
    QTest::newRow("rest screen minimised") << Attempt::Minimise;
    QTest::newRow("cover taken out of full screen") << Attempt::Unfullscreen;
}

// Whatever the user or another program does during a rest, the rest is back
// over both monitors, above everything, with the keyboard, at once.
void TestEscape::escape_attempts()
{
    QFETCH(Attempt, attempt);
    std::unique_ptr<OtherWindows> others;
    if (attempt != Attempt::NewWindow && attempt != Attempt::NewAbove)
        others = std::make_unique<OtherWindows>();

    MainSettingWindow window;
    RestScreen *rest = start_rest(window, 300);
    QVERIFY(rest);
    QString why = rest_within(15000);
    QVERIFY2(why.isEmpty(), qPrintable(why));

    QElapsedTimer taken;
    taken.start();
    switch (attempt) {
    case Attempt::Workspace:
        x11::run(QStringLiteral("wmctrl"), {QStringLiteral("-s"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(x11::root_property("_NET_CURRENT_DESKTOP") == QLatin1String("1"), 5000);
        break;
    case Attempt::ShowDesktop:
        x11::run(QStringLiteral("wmctrl"), {QStringLiteral("-k"), QStringLiteral("on")});
        break;
    case Attempt::Activate:
        x11::run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(others->ids.last())});
        break;
    case Attempt::AltTab:
        x11::key(QStringLiteral("alt+Tab"));
        break;
    case Attempt::NewWindow:
        others = std::make_unique<OtherWindows>();
        break;
    case Attempt::NewAbove:
        others = std::make_unique<OtherWindows>(QStringLiteral("above"));
        break;
    case Attempt::Minimise:
        x11::run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(rest->winId())});
        break;
    case Attempt::Unfullscreen:
        QCOMPARE(rest_covers().size(), 1);
        x11::run(QStringLiteral("wmctrl"),
                 {QStringLiteral("-i"), QStringLiteral("-r"), x11::hex(rest_covers().first()->winId()),
                  QStringLiteral("-b"), QStringLiteral("remove,fullscreen")});
        break;
    }
    const qint64 attempted = taken.elapsed();
    why = rest_within(5000);
    SESSION_EXPECTS();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    qInfo("%s: the rest is back %lld ms after the attempt (which took %lld ms)", QTest::currentDataTag(),
          taken.elapsed() - attempted, attempted);
}

// The user types on in another window as the rest comes, and a key reaches the
// window manager between the stamp on the rest screen's request for the keyboard
// and its handling: the window manager refuses the request as older than the
// user's last key. Here it refuses for two seconds, the other window's user
// time set that far ahead. The rest screen must ask again.
void TestEscape::rest_asks_again_for_a_refused_keyboard()
{
    OtherWindows others;
    QCOMPARE(others.ids.size(), 2);
    const WId typed_in = others.ids.first();
    x11::run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(typed_in)});
    QTRY_COMPARE_WITH_TIMEOUT(x11::input_focus(), typed_in, 5000);
    x11::run(QStringLiteral("xprop"),
             {QStringLiteral("-id"), x11::hex(typed_in), QStringLiteral("-f"), QStringLiteral("_NET_WM_USER_TIME"),
              QStringLiteral("32c"), QStringLiteral("-set"), QStringLiteral("_NET_WM_USER_TIME"),
              QString::number(server_time() + 2000)});

    MainSettingWindow window;
    QElapsedTimer taken;
    taken.start();
    QVERIFY(start_rest(window, 300));
    const QString why = rest_within(15000);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    qInfo("the rest has the keyboard %lld ms after it came", taken.elapsed());
}

void TestEscape::monitors_come_and_go_data()
{
    QTest::addColumn<bool>("first");
    QTest::newRow("the other monitor") << false;
    QTest::newRow("the rest screen's monitor") << true;
}

// A monitor unplugged mid-rest takes its cover away (or the rest screen moves
// to the one left); one plugged in is covered at once; the next rest covers the
// monitors there are then.
void TestEscape::monitors_come_and_go()
{
    QFETCH(bool, first);
    if (first && !on_xorg())
        QSKIP("Xvfb's first monitor holds its one output: without it the server shows one of the whole screen");
    MainSettingWindow window;
    RestScreen *rest = start_rest(window, 300);
    QVERIFY(rest);
    QString why = rest_within(15000);
    QVERIFY2(why.isEmpty(), qPrintable(why));

    // A window manager takes its time to lay out the monitors anew.
    plug(false, first);
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 1, 10000);
    why = rest_within(15000);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(rest_covers().size(), 0);

    plug(true, first);
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 2, 10000);
    why = rest_within(15000);
    SESSION_EXPECTS();
    QVERIFY2(why.isEmpty(), qPrintable(why));

    // The next rest, after the next work period.
    fire(window.findChild<QTimer *>(QStringLiteral("wait_rest_over_timer")));
    QCOMPARE(rest_screens().size(), 0);
    QTRY_COMPARE(rest_covers().size(), 0);
    plug(false, first);
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 1, 10000);
    fire(window.findChild<QTimer *>(QStringLiteral("work_timer")));
    why = rest_within(15000);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(rest_covers().size(), 0);
}

void TestEscape::covers_go_with_the_rest_screen_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("count reaches 0") << "zero";
    QTest::newRow("released by the next work period") << "released";
    QTest::newRow("a new rest replacing it") << "replaced";
    // Last: the event loop ends.
    QTest::newRow("exit") << "exit";
}

// The covers are the rest screen's: they go as it goes, however it ends, and no
// window of theirs stays on the X server.
void TestEscape::covers_go_with_the_rest_screen()
{
    QFETCH(QString, end);
    test_support::RestScreenWatch watch;
    MainSettingWindow window;
    RestScreen *rest = start_rest(window, 5);
    QVERIFY(rest);
    QTRY_COMPARE_WITH_TIMEOUT(rest_covers().size(), 1, 10000);
    QPointer<QWidget> cover = rest_covers().first();
    const WId cover_id = cover->winId();
    QTRY_VERIFY_WITH_TIMEOUT(x11::is_viewable(cover_id), 10000);
    auto shown = [cover_id] { return x11::visible_windows(QCoreApplication::applicationPid()).contains(cover_id); };

    if (end == QLatin1String("zero")) {
        auto *timer = rest->findChild<QTimer *>(QStringLiteral("timer"));
        for (int i = 0; i < 5; ++i)
            fire(timer);
        QVERIFY(!rest->isVisible());
        QVERIFY(cover.isNull() || !cover->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!shown(), 10000);
        fire(window.findChild<QTimer *>(QStringLiteral("wait_rest_over_timer")));
    } else if (end == QLatin1String("released")) {
        fire(window.findChild<QTimer *>(QStringLiteral("wait_rest_over_timer")));
    } else if (end == QLatin1String("replaced")) {
        fire(window.findChild<QTimer *>(QStringLiteral("work_timer")));
        QCOMPARE(watch.most_alive(), 1);
        QCOMPARE(rest_screens().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(rest_covers().size(), 1, 10000);
        QVERIFY(rest_covers().first() != cover.data() || cover.isNull());
    } else {
        QTimer::singleShot(0, &window, &MainSettingWindow::safe_quit);
        QCOMPARE(test_support::exec_with_watchdog(), 0);
    }
    if (end != QLatin1String("replaced")) {
        QCOMPARE(rest_screens().size(), 0);
        QTRY_COMPARE(rest_covers().size(), 0);
    }
    QTRY_VERIFY(cover.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(!shown(), 10000);
}

// At the scale factors the session asks for (QT_SCREEN_SCALE_FACTORS), each
// monitor shows the picture's centred cover-crop in its own device pixels.
void TestEscape::picture_is_the_centred_crop_on_every_monitor()
{
    const QImage marked = test_support::marked_picture(QSize(2400, 1600));
    const QString picture = dir.filePath(QStringLiteral("marked.png"));
    QVERIFY(marked.save(picture));
    MainSettingWindow window;
    QVERIFY(start_rest(window, 300, picture));

    for (QWidget *rest : rest_windows()) {
        const qreal ratio = rest->devicePixelRatioF();
        const QSize monitor = rest_picture::device_size(rest->screen());
        auto *area = rest->findChild<QLabel *>(QStringLiteral("bg_label"));
        int differing = -1;
        const bool shown = QTest::qWaitFor(
            [&] {
                const QRect window_rect = x11::geometry(rest->winId());
                if (window_rect.size() != monitor)
                    return false;
                const QRect upper(window_rect.topLeft() + area->mapTo(rest, QPoint(0, 0)) * ratio,
                                  (QSizeF(area->size()) * ratio).toSize());
                const QImage painted = QImage::fromData(x11::run(QStringLiteral("import"),
                                                                 {QStringLiteral("-window"), QStringLiteral("root"),
                                                                  QStringLiteral("png:-")}))
                                           .convertToFormat(QImage::Format_RGB32)
                                           .copy(upper);
                differing = test_support::differing_pixels(painted,
                                                           test_support::expected_crop(marked, monitor, upper.size()));
                return differing <= painted.width() * painted.height() / 200;
            },
            15000);
        QVERIFY2(
            shown,
            qPrintable(
                QStringLiteral("at a factor of %1: %2 pixels differ from the centred crop").arg(ratio).arg(differing)));
    }
}

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--other-windows") == 0)
        return other_windows(argc, argv);
    QApplication app(argc, argv);
    TestEscape test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_escape.moc"
