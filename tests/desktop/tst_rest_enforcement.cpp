// The rest's enforcement, judged through the session alone: a rest covers every
// monitor on every workspace, comes back above whatever tries to get over it,
// keeps the keyboard, follows monitors that come and go, leaves no cover behind,
// and shows the picture's centred crop at each scale. The rest runs in this
// process, as the cases end it and fire its timers; the windows that try to get
// over it belong to another process: this executable, started again with
// --other-windows. The rest and those windows are clients of the session as
// the program is: X clients, or Wayland clients where the rest is an overlay
// of the layer shell.

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtMath>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformscreen.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "desktop.h"
#include "images.h"
#include "offscreen.h"
#include "rest_picture.h"
#include "session.h"
#include "settings_window.h"
#include "window_system.h"
#include "x11.h"

using desktop::Session;
using desktop::Window;
using desktop::WindowRequest;
using test_support::fire;
using test_support::rest_covers;
using test_support::rest_screens;

namespace {

// The other process: a red window on each screen, shown until it is ended. With
// "above", the windows ask to stay above others as they are mapped.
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
        // Up only once the window manager shows them all.
        const bool shown = QTest::qWaitFor(
            [&] {
                windows.clear();
                for (const Window &w : Session::get().windows_of(process.processId()))
                    if (w.shown)
                        windows << w;
                return windows.size() == screens || process.state() == QProcess::NotRunning;
            },
            30000);
        if (!shown || windows.size() != screens)
            qWarning("the other windows are not shown: %s", qPrintable(desktop::describe(windows)));
    }
    ~OtherWindows()
    {
        process.kill();
        process.waitForFinished();
    }
    QList<Window> windows;

private:
    QProcess process;
};

// The rest's windows in this process: the rest screen first, then its covers.
QList<QWidget *> rest_widgets()
{
    QList<QWidget *> widgets;
    for (RestScreen *screen : rest_screens())
        widgets << screen;
    return widgets << rest_covers();
}

// A screen's place in the session's own (device) pixels.
QRect native_rect(QScreen *screen)
{
    return screen->handle()->geometry();
}

// This process's windows as the session shows them, and the overlays that show
// only the rest (black, or the picture's halves) where its lists hold none.
QList<Window> my_windows(QColor left = QColor(), QColor right = QColor())
{
    return Session::get().windows_of(QCoreApplication::applicationPid()) + Session::get().rest_overlays(left, right);
}

// The session's window that shows a widget of this process on its screen.
Window window_of(QWidget *widget, QColor left = QColor(), QColor right = QColor())
{
    const QRect where = native_rect(widget->screen());
    for (const Window &w : my_windows(left, right))
        if (w.content == where)
            return w;
    return {};
}

// Full-screen as the session shows it: a full-screen window, or an overlay over its output.
bool covers_output(const Window &w)
{
    return w.fullscreen || w.overlay;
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

// How many pixels of a region, every other one in each direction, are not
// within `tolerance` of `colour`.
int count_off(const QImage &image, const QRect &region, QColor colour, int tolerance)
{
    const QRect r = region & image.rect();
    return (r.width() + 1) / 2 * ((r.height() + 1) / 2) - test_support::count_near(image, r, colour, tolerance);
}

QString at(const QRect &r)
{
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// Why the rest does not cover every output, above everything, full-screen and
// with the keyboard; empty when it does. `left`, `right`: the picture's halves,
// invalid for black.
QString escape(QColor left = QColor(), QColor right = QColor())
{
    Session &session = Session::get();
    if (rest_screens().size() != 1)
        return QStringLiteral("%1 rest screens").arg(rest_screens().size());
    const QList<QWidget *> widgets = rest_widgets();
    const QList<QRect> outputs = session.outputs();
    if (widgets.size() != outputs.size())
        return QStringLiteral("%1 rest windows for %2 outputs").arg(widgets.size()).arg(outputs.size());

    const QList<Window> stack = session.all_windows();
    const QList<Window> mine = my_windows(left, right);
    QList<Window> rest;
    for (const QRect &output : outputs) {
        auto it = std::find_if(mine.begin(), mine.end(), [&](const Window &w) { return w.content == output; });
        if (it == mine.end())
            return QStringLiteral("the output at %1 has no rest window (%2); there are %3")
                .arg(at(output), test_support::shows_only_the_rest(session.screenshot().copy(output), left, right),
                     desktop::describe(mine));
        if (!it->shown)
            return QStringLiteral("the rest window at %1 is not shown").arg(at(output));
        if (!covers_output(*it))
            return QStringLiteral("the rest window at %1 is not full-screen").arg(at(output));
        rest << *it;
    }

    auto is_mine = [&mine](const Window &w) {
        return std::any_of(mine.begin(), mine.end(), [&w](const Window &m) { return m.id == w.id; });
    };
    // Above every other window on its output, as the session stacks them (a
    // panel on one monitor may stack above the other monitor's cover).
    for (const Window &w : rest) {
        const auto place = std::find_if(stack.begin(), stack.end(), [&](const Window &s) { return s.id == w.id; });
        // An overlay sway does not list is above every window by its layer.
        if (place == stack.end() && w.overlay)
            continue;
        if (place == stack.end())
            return QStringLiteral("the rest window at %1 is not in the stacking order").arg(at(w.content));
        for (auto above = place + 1; above != stack.end(); ++above)
            if (above->shown && !is_mine(*above) && above->frame.intersects(w.content))
                return QStringLiteral("\"%1\" (%2) is stacked above the rest window at %3")
                    .arg(above->title, above->id, at(w.content));
    }

    // On each output only the rest: the picture or black, and a countdown in white.
    const QImage shot = session.screenshot();
    for (QWidget *widget : widgets) {
        const QRect where = native_rect(widget->screen());
        const QImage part = shot.copy(where);
        if (count_red(part) > 0)
            return QStringLiteral("the other window shows on the output at %1").arg(at(where));
        auto *count = widget->findChild<QLabel *>(QStringLiteral("count_label"));
        auto *area = widget->findChild<QLabel *>(QStringLiteral("bg_label"));
        if (!count || !area)
            return QStringLiteral("the rest window at %1 has no countdown or no upper area").arg(at(where));
        const QRect label(count->mapTo(widget, QPoint(0, 0)), count->size());
        if (count_off(part, label, Qt::white, 0) == (label.width() + 1) / 2 * ((label.height() + 1) / 2))
            return QStringLiteral("no countdown on the output at %1").arg(at(where));
        const QRect upper(area->mapTo(widget, QPoint(0, 0)), area->size());
        const int middle = upper.center().x();
        const bool shown = left.isValid()
            ? count_off(part, QRect(upper.left(), upper.top(), middle - 4 - upper.left(), upper.height()), left, 8) == 0
                && count_off(part, QRect(middle + 4, upper.top(), upper.right() - middle - 4, upper.height()), right, 8)
                    == 0
            : count_off(part, upper, Qt::black, 0) == 0;
        if (!shown)
            return QStringLiteral("the output at %1 shows more than the rest").arg(at(where));
    }

    const QRect screen_at = native_rect(rest_screens().first()->screen());
    const auto screen = std::find_if(rest.begin(), rest.end(), [&](const Window &w) { return w.content == screen_at; });
    if (screen == rest.end())
        return QStringLiteral("the rest screen is on no output");
    if (!screen->focused) {
        for (const Window &w : stack)
            if (w.focused)
                return QStringLiteral("the keyboard is with \"%1\" (%2)").arg(w.title, w.id);
        return QStringLiteral("the keyboard is with no window");
    }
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

bool rest_shown_on(const QRect &where)
{
    for (const Window &w : my_windows())
        if (w.shown && w.content == where)
            return true;
    return false;
}

// Whether every output shows the lock screen's colour alone.
bool lock_shown(QColor colour)
{
    const QImage shot = Session::get().screenshot();
    for (const QRect &output : Session::get().outputs())
        if (test_support::count_near(shot, output, colour, 8) != test_support::sampled(output))
            return false;
    return true;
}

// The session's own clients' platform, or the one the program is forced onto.
QByteArray platform()
{
    const QByteArray forced = qgetenv("TOLUMAR_PROGRAM_PLATFORM");
    return forced.isEmpty() ? Session::client_platform() : forced;
}

QList<QRect> screen_rects()
{
    QList<QRect> rects;
    for (QScreen *screen : QGuiApplication::screens())
        rects << screen->geometry();
    return rects;
}

} // namespace

class TestRestEnforcement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rest_screen_covers_everything_data();
    void rest_screen_covers_everything();
    void rest_covers_every_monitor_data();
    void rest_covers_every_monitor();
    void escape_attempts_data();
    void escape_attempts();
    void rest_asks_again_for_a_refused_keyboard();
    void keys_typed_during_the_rest_reach_no_other_window();
    void lock_screen_stays_above_the_rest_data();
    void lock_screen_stays_above_the_rest();
    void rest_takes_the_keyboard_from_a_full_screen_window();
    void monitors_come_and_go_data();
    void monitors_come_and_go();
    void covers_go_with_the_rest_screen_data();
    void covers_go_with_the_rest_screen();
    void picture_is_the_centred_crop_on_every_monitor();
    // Last: the monitor stays.
    void monitor_plugged_in_during_the_rest_is_covered();

private:
    bool two_outputs() const { return outputs == 2; }

    QTemporaryDir dir;
    int outputs = 0;
};

void TestRestEnforcement::initTestCase()
{
    SESSION_SKIPS();
    QCOMPARE(QGuiApplication::platformName().toUtf8(), platform());
    outputs = int(Session::get().outputs().size());
    // kwin starts with one workspace.
    QVERIFY(Session::get().ensure_workspaces(2));
}

void TestRestEnforcement::init()
{
    SESSION_SKIPS();
    const QByteArray name = QTest::currentTestFunction();
    // At scale factors only the picture's crop differs from a rest at 1.
    if (!qEnvironmentVariableIsEmpty("QT_SCREEN_SCALE_FACTORS")
        && name != "picture_is_the_centred_crop_on_every_monitor")
        QSKIP("judged at a scale of 1");
    // One monitor: what the window manager makes of one full-screen window,
    // and where the keys go; two: everything the rest holds against, the
    // attempts to get it away judged on one where the session has no more.
    const bool one_monitor_case
        = name == "rest_screen_covers_everything" || name == "rest_takes_the_keyboard_from_a_full_screen_window";
    const bool judged_on_one = Session::get().one_output_only()
        && (name == "escape_attempts" || name == "rest_asks_again_for_a_refused_keyboard");
    if (!two_outputs() && !one_monitor_case && !judged_on_one)
        QSKIP("needs two monitors");
    if (two_outputs() && one_monitor_case)
        QSKIP("judged on one monitor");
}

// Each test leaves the session as it found it: workspace 1, no desktop shown, its monitors.
void TestRestEnforcement::cleanup()
{
    Session &session = Session::get();
    session.request(Window(), WindowRequest::ShowWindows);
    for (int output = outputs - 1; output >= 0; --output)
        session.switch_workspace_on(output, 0);
    if (QGuiApplication::screens().size() == outputs)
        return;
    session.set_output_connected(1, true);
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
        placed = QTest::qWaitFor([&] { return window_of(&probe).content == second->geometry(); }, 1000);
    }
    QVERIFY2(placed, "the window manager puts no full-screen window on the monitor plugged in again");
}

void TestRestEnforcement::rest_screen_covers_everything_data()
{
    QTest::addColumn<QColor>("left"); // the picture's halves; invalid for no picture
    QTest::addColumn<QColor>("right");
    QTest::newRow("black") << QColor() << QColor();
    QTest::newRow("square picture") << QColor(Qt::green) << QColor(Qt::blue);
    // The hardest case for a white countdown.
    QTest::newRow("near-white picture") << QColor(0xf4, 0xf4, 0xf4) << QColor(0xfc, 0xfc, 0xfc);
}

// On one monitor: the rest screen full-screen, above and undecorated, stays
// above another window that is raised and activated, and shows the picture (or
// black) with the countdown exactly as drawn, legible.
void TestRestEnforcement::rest_screen_covers_everything()
{
    QFETCH(QColor, left);
    QFETCH(QColor, right);
    const bool with_picture = left.isValid();
    Session &session = Session::get();
    const QRect screen_rect = session.outputs().first();

    OtherWindows others;
    QCOMPARE(others.windows.size(), 1);

    MainSettingWindow window;
    QString picture;
    if (with_picture) {
        // Square, so its aspect ratio differs from the screen's: it must be cropped, not stretched.
        picture = dir.filePath(QStringLiteral("square.jpg"));
        QVERIFY(test_support::two_halves(QSize(600, 600), left, right).save(picture, "JPEG", 95));
    }
    // The longest rest: a slow machine takes more than the default ten seconds
    // to judge it, and the screen then closes by itself.
    RestScreen *rest_screen = start_rest(window, 300, picture);
    QVERIFY(rest_screen);
    // Hold the count still, so the screenshot and the label show the same text.
    rest_screen->findChild<QTimer *>(QStringLiteral("timer"))->stop();

    Window rest;
    // The size comes before the window manager's full-screen state, which may
    // follow a moment later.
    QTRY_VERIFY_WITH_TIMEOUT(!(rest = window_of(rest_screen, left, right)).id.isEmpty(), 10000);
    // The top left, where panels are, in the rest screen's colour once the rest
    // screen is drawn there, and the countdown in pure white: compositing window
    // managers fade windows in, and mid-fade mutter shows it #fefefe, the
    // picture already within its tolerance.
    QImage shot;
    const QRect lower(0, screen_rect.height() - screen_rect.height() / 14, screen_rect.width(),
                      screen_rect.height() / 14);
    auto drawn = [&] {
        const QRect corner(0, 0, screen_rect.width() / 2 - 4, 48);
        const QColor colour = with_picture ? left : QColor(Qt::black);
        shot = session.screenshot().copy(screen_rect);
        return test_support::count_near(shot, corner, colour, with_picture ? 24 : 0)
            == (corner.width() + 1) / 2 * ((corner.height() + 1) / 2)
            && test_support::count_near(shot, lower, Qt::white, 0) > 50;
    };
    // Where the table says the desktop keeps it above only while it has the
    // focus, the screen is judged before another window takes the focus.
    const bool focus_decides = desktop::current_expectation().kind == desktop::Expectation::Fail;
    if (focus_decides)
        QTRY_VERIFY2_WITH_TIMEOUT(drawn(), "no rest screen with its countdown on screen", 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(covers_output(rest = window_of(rest_screen, left, right)),
                              qPrintable(desktop::describe({rest})), 10000);
    QTRY_VERIFY2_WITH_TIMEOUT((rest = window_of(rest_screen, left, right)).frame == rest.content,
                              qPrintable(desktop::describe({rest})), 10000);
    if (!focus_decides)
        QTRY_VERIFY2_WITH_TIMEOUT((rest = window_of(rest_screen, left, right)).above,
                                  qPrintable(desktop::describe({rest})), 10000);

    // The other window is raised and activated; activation may be refused as
    // focus stealing.
    session.activate(others.windows.first());
    // An overlay the session does not list is above every window by its
    // layer: the screenshot judges it.
    const QList<Window> listed = session.all_windows();
    const bool in_stack = std::any_of(listed.begin(), listed.end(), [&](const Window &w) { return w.id == rest.id; });
    if (!focus_decides && (!rest.overlay || in_stack)) {
        // kwin restacks the layers a moment after it has raised the other window.
        auto on_top = [&] {
            const QList<Window> stack = session.all_windows();
            int rest_at = -1, other_at = -1;
            for (int i = 0; i < stack.size(); ++i) {
                if (stack.at(i).id == rest.id)
                    rest_at = i;
                if (stack.at(i).id == others.windows.first().id)
                    other_at = i;
            }
            return other_at >= 0 && rest_at > other_at;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(on_top(), "the rest screen is below another window", 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(covers_output(rest = window_of(rest_screen)) && rest.above,
                                  qPrintable(desktop::describe({rest})), 10000);
    }
    if (!focus_decides) {
        // Once the rest screen has been painted again over the window raised under it.
        QTRY_VERIFY2_WITH_TIMEOUT(drawn() && count_red(shot) == 0,
                                  "no rest screen with its countdown on screen, or the other window above it", 10000);
    }
    QCOMPARE(count_red(shot), 0);
    QCOMPARE(shot.size(), screen_rect.size());
    const int w = shot.width(), h = shot.height();

    // The upper area from edge to edge, then the countdown's strip below it.
    const QRect upper(0, 0, w, h * 3 / 4);
    if (with_picture) {
        // JPEG keeps the colours at half its resolution: the edge between the
        // halves blurs over two of the picture's pixels, scaled up to the screen.
        const int edge = std::max(4, qCeil(2.0 * w / 600));
        const QRect left_half(0, 0, w / 2 - edge, upper.height());
        const QRect right_half(w / 2 + edge, 0, w / 2 - edge, upper.height());
        QCOMPARE(test_support::count_near(shot, left_half, left, 6),
                 (left_half.width() + 1) / 2 * ((left_half.height() + 1) / 2));
        QCOMPARE(test_support::count_near(shot, right_half, right, 6),
                 (right_half.width() + 1) / 2 * ((right_half.height() + 1) / 2));
    } else {
        QCOMPARE(test_support::count_near(shot, upper, Qt::black, 0), (w + 1) / 2 * ((upper.height() + 1) / 2));
    }
    QVERIFY2(test_support::count_near(shot, lower, Qt::white, 0) > 50, "no countdown on screen");

    // The countdown as it is on screen: the label's own text, white on black.
    auto *count = rest_screen->findChild<QLabel *>(QStringLiteral("count_label"));
    QCOMPARE(count->text(), QStringLiteral("休息倒计时 300 秒"));
    const QRect strip(count->mapTo(rest_screen, QPoint(0, 0)), count->size());
    const test_support::TextContrast seen = test_support::text_contrast(shot, strip);
    QVERIFY2(seen.ratio >= 7,
             qPrintable(QStringLiteral("%1 on %2: %3:1")
                            .arg(seen.glyphs.name(), seen.background.name())
                            .arg(seen.ratio, 0, 'f', 1)));
    // Not the picture running on under the countdown.
    QCOMPARE(seen.background, QColor(Qt::black));
    const QImage label = count->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = shot.copy(strip).convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int y = 0; y < label.height(); ++y)
        for (int x = 0; x < label.width(); ++x)
            differing += !test_support::near(label.pixelColor(x, y), shown.pixelColor(x, y), 16);
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels of the countdown differ").arg(differing)));
}

void TestRestEnforcement::rest_covers_every_monitor_data()
{
    QTest::addColumn<QColor>("left"); // the picture's halves; invalid for no picture
    QTest::addColumn<QColor>("right");
    QTest::newRow("black") << QColor() << QColor();
    QTest::newRow("picture") << QColor(Qt::green) << QColor(Qt::blue);
}

// Other windows on both monitors, active until the rest comes: then only the
// rest shows, on both, the same count on each, counting in step.
void TestRestEnforcement::rest_covers_every_monitor()
{
    QFETCH(QColor, left);
    QFETCH(QColor, right);
    QString picture;
    if (left.isValid()) {
        picture = dir.filePath(QStringLiteral("square.png"));
        QVERIFY(test_support::two_halves(QSize(600, 600), left, right).save(picture));
    }
    OtherWindows others;
    QCOMPARE(others.windows.size(), 2);

    MainSettingWindow window;
    QVERIFY(start_rest(window, 300, picture));
    const QString why = rest_within(15000, left, right);
    QVERIFY2(why.isEmpty(), qPrintable(why));

    auto texts = [] {
        QStringList shown;
        for (QWidget *w : rest_widgets())
            shown << w->findChild<QLabel *>(QStringLiteral("count_label"))->text();
        return shown;
    };
    const QString first = texts().first();
    QTRY_VERIFY_WITH_TIMEOUT(texts().first() != first, 5000);
    const QStringList now = texts();
    QCOMPARE(now.count(now.first()), now.size());
}

enum class Attempt {
    Workspace,
    ShowDesktop,
    Activate,
    AltTab,
    NewWindow,
    NewAbove,
    NewFullScreen,
    FullScreenEverywhere,
    Minimise,
    Unfullscreen
};
Q_DECLARE_METATYPE(Attempt)

void TestRestEnforcement::escape_attempts_data()
{
    QTest::addColumn<Attempt>("attempt");
    QTest::newRow("workspace switched") << Attempt::Workspace;
    QTest::newRow("show desktop") << Attempt::ShowDesktop;
    QTest::newRow("another window activated") << Attempt::Activate;
    QTest::newRow("alt+Tab") << Attempt::AltTab;
    QTest::newRow("a new window") << Attempt::NewWindow;
    QTest::newRow("a new window that stays above") << Attempt::NewAbove;
    QTest::newRow("another program full-screen and focused") << Attempt::NewFullScreen;
    QTest::newRow("another program full-screen over every monitor") << Attempt::FullScreenEverywhere;
    QTest::newRow("rest screen minimised") << Attempt::Minimise;
    QTest::newRow("cover taken out of full screen") << Attempt::Unfullscreen;
}

// Whatever the user or another program does during a rest, the rest is back
// over both monitors, above everything, with the keyboard, at once.
void TestRestEnforcement::escape_attempts()
{
    QFETCH(Attempt, attempt);
    if (attempt == Attempt::Unfullscreen && !two_outputs())
        QSKIP("a cover needs a second monitor");
    Session &session = Session::get();
    std::unique_ptr<OtherWindows> others;
    if (attempt != Attempt::NewWindow && attempt != Attempt::NewAbove)
        others = std::make_unique<OtherWindows>();
    std::unique_ptr<desktop::OtherClient> other_program;

    MainSettingWindow window;
    RestScreen *rest = start_rest(window, 300);
    QVERIFY(rest);
    QString why = rest_within(15000);
    QVERIFY2(why.isEmpty(), qPrintable(why));

    QElapsedTimer taken;
    taken.start();
    switch (attempt) {
    case Attempt::Workspace:
        // On each monitor, where each shows workspaces of its own: the rest
        // back after each switch.
        for (int output = 0; output < outputs; ++output) {
            if (output > 0) {
                why = rest_within(5000);
                QVERIFY2(why.isEmpty(),
                         qPrintable(QStringLiteral("after the switch on monitor %1: %2").arg(output).arg(why)));
            }
            QVERIFY(session.switch_workspace_on(output, 1));
        }
        break;
    case Attempt::ShowDesktop:
        QVERIFY(session.request(Window(), WindowRequest::ShowDesktop));
        break;
    case Attempt::Activate:
        QVERIFY(session.activate(others->windows.last()));
        break;
    case Attempt::AltTab:
        session.key(QStringLiteral("alt+Tab"));
        break;
    case Attempt::NewWindow:
        others = std::make_unique<OtherWindows>();
        break;
    case Attempt::NewAbove:
        others = std::make_unique<OtherWindows>(QStringLiteral("above"));
        break;
    case Attempt::NewFullScreen:
        other_program = session.start_other(true);
        break;
    case Attempt::FullScreenEverywhere: {
        other_program = session.start_other(false);
        const QList<Window> theirs = session.windows_of(other_program->pid());
        QVERIFY2(!theirs.isEmpty(), "the other program shows no window");
        QVERIFY(session.request(theirs.last(), WindowRequest::FullScreenEverywhere));
        break;
    }
    case Attempt::Minimise:
        QVERIFY(session.request(window_of(rest), WindowRequest::Minimise));
        break;
    case Attempt::Unfullscreen:
        QCOMPARE(rest_covers().size(), 1);
        QVERIFY(session.request(window_of(rest_covers().first()), WindowRequest::LeaveFullScreen));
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
void TestRestEnforcement::rest_asks_again_for_a_refused_keyboard()
{
    Session &session = Session::get();
    OtherWindows others;
    QCOMPARE(others.windows.size(), outputs);
    // The user's window is whichever of them has the keyboard: GNOME Shell on
    // two monitors may leave it with the one shown last.
    session.activate(others.windows.first());
    Window typed_in;
    auto focused = [&] {
        for (const Window &w : session.all_windows())
            if (w.focused)
                return std::any_of(others.windows.cbegin(), others.windows.cend(),
                                   [&](const Window &o) { return o.id == (typed_in = w).id; });
        return false;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(focused(), qPrintable(desktop::describe(session.all_windows())), 5000);
    // The user's time is the X server's own: no other session has it.
    const quint32 now
        = quint32(reinterpret_cast<quintptr>(QGuiApplication::platformNativeInterface()->nativeResourceForScreen(
            "gettimestamp", QGuiApplication::primaryScreen())));
    x11::run(QStringLiteral("xprop"),
             {QStringLiteral("-id"), typed_in.id, QStringLiteral("-f"), QStringLiteral("_NET_WM_USER_TIME"),
              QStringLiteral("32c"), QStringLiteral("-set"), QStringLiteral("_NET_WM_USER_TIME"),
              QString::number(now + 2000)});

    MainSettingWindow window;
    QElapsedTimer taken;
    taken.start();
    QVERIFY(start_rest(window, 300));
    const QString why = rest_within(15000);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    qInfo("the rest has the keyboard %lld ms after it came", taken.elapsed());
}

// Keys typed during the rest reach no other program's window; the same keys
// typed into it after the rest do, which shows they were sent.
void TestRestEnforcement::keys_typed_during_the_rest_reach_no_other_window()
{
    Session &session = Session::get();
    const std::unique_ptr<desktop::OtherClient> other = session.start_other(false);
    QList<Window> theirs;
    QTRY_VERIFY_WITH_TIMEOUT(!(theirs = session.windows_of(other->pid())).isEmpty(), 10000);

    MainSettingWindow window;
    QVERIFY(start_rest(window, 300));
    QString why = rest_within(15000);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    session.type(QStringLiteral("abc"));
    why = rest_within(5000);
    QVERIFY2(why.isEmpty(), qPrintable(why));

    fire(window.findChild<QTimer *>(QStringLiteral("wait_rest_over_timer")));
    QCOMPARE(rest_screens().size(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(my_windows().isEmpty(), 10000);
    QVERIFY(session.activate(theirs.last()));
    session.type(QStringLiteral("xyz"));
    QVERIFY2(QTest::qWaitFor([&] { return other->typed().endsWith(QLatin1Char('z')); }, 10000),
             qPrintable(QStringLiteral("the other program got \"%1\" after the rest").arg(other->typed())));
    QVERIFY2(
        !other->typed().contains(QRegularExpression(QStringLiteral("[abc]"))),
        qPrintable(QStringLiteral("keys typed during the rest reached the other program: \"%1\"").arg(other->typed())));
}

void TestRestEnforcement::lock_screen_stays_above_the_rest_data()
{
    QTest::addColumn<bool>("held");
    // The keys typed just before the lock bring the headless seat a keyboard
    // for as long as they last: the rest loses it as the lock starts.
    QTest::newRow("keyboard typed on") << false;
    // As on a machine, whose keyboard stays in its seat.
    QTest::newRow("keyboard held") << true;
}

// The session's own lock screen stays above the rest: locked during a rest, it
// comes above it, and the rest is back once unlocked; the next rest, coming
// while it is locked, stays below it, and covers everything once unlocked.
void TestRestEnforcement::lock_screen_stays_above_the_rest()
{
    QFETCH(bool, held);
    Session &session = Session::get();
    const std::unique_ptr<desktop::HeldKeyboard> keyboard = held ? session.hold_keyboard() : nullptr;
    if (held && !keyboard)
        QSKIP("this session's keyboard stays in its seat: the other row is the same");
    MainSettingWindow window;
    QVERIFY(start_rest(window, 300));
    QString why = rest_within(15000);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    session.type(QStringLiteral("abc"));
    {
        const std::unique_ptr<desktop::LockScreen> lock = session.lock();
        if (!lock)
            QSKIP("this session has no lock screen of its own to start");
        SESSION_EXPECTS();
        QVERIFY2(QTest::qWaitFor([&] { return lock_shown(lock->colour()); }, 10000),
                 "the lock screen, locked during the rest, is not above it");
    }
    why = rest_within(5000);
    QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("once unlocked: %1").arg(why)));

    fire(window.findChild<QTimer *>(QStringLiteral("wait_rest_over_timer")));
    QCOMPARE(rest_screens().size(), 0);
    {
        const std::unique_ptr<desktop::LockScreen> lock = session.lock();
        QVERIFY2(QTest::qWaitFor([&] { return lock_shown(lock->colour()); }, 10000), "the lock screen did not come");
        fire(window.findChild<QTimer *>(QStringLiteral("work_timer")));
        QCOMPARE(rest_screens().size(), 1);
        // Watched long enough for a rest that asks again for the keyboard held for the lock.
        QVERIFY2(!QTest::qWaitFor([&] { return !lock_shown(lock->colour()); }, 4000),
                 "the next rest came above the lock screen");
    }
    why = rest_within(15000);
    QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("the next rest, once unlocked: %1").arg(why)));
}

// The user types in another program's full-screen window as the rest comes:
// the rest takes the keyboard, so the keys typed on reach no other window; once
// the rest is over they reach that window again. Twice, as a window manager
// that refused the keyboard once may give it the next time.
void TestRestEnforcement::rest_takes_the_keyboard_from_a_full_screen_window()
{
    Session &session = Session::get();
    const std::unique_ptr<desktop::OtherClient> other = session.start_other(true);
    Window typed_in;
    auto full_screen = [&] {
        for (const Window &w : session.windows_of(other->pid()))
            if (w.shown && w.fullscreen)
                return !(typed_in = w).id.isEmpty();
        return false;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(full_screen(), "the other window is not full-screen", 20000);
    // A new keyboard's first keys may be lost while its keymap is learnt
    // (XWayland's): typed until one arrives.
    auto keys_reach_it = [&] {
        if (!session.activate(typed_in))
            return false;
        return QTest::qWaitFor(
            [&] {
                const QString before = other->typed();
                session.key(QStringLiteral("a"));
                return QTest::qWaitFor([&] { return other->typed() != before; }, 300);
            },
            10000);
    };
    QVERIFY2(keys_reach_it(), "the other window takes no keys");

    MainSettingWindow window;
    for (int rest = 1; rest <= 2; ++rest) {
        // Typing on as the rest comes.
        session.key(QStringLiteral("a"));
        QVERIFY(start_rest(window, 300));
        const QString why = rest_within(15000);
        QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("rest %1: %2").arg(rest).arg(why)));
        const QString before = other->typed();
        session.type(QStringLiteral("bbb"));
        QVERIFY2(!QTest::qWaitFor([&] { return other->typed() != before; }, 500),
                 qPrintable(QStringLiteral("rest %1: typed into the hidden window").arg(rest)));

        fire(window.findChild<QTimer *>(QStringLiteral("wait_rest_over_timer")));
        QCOMPARE(rest_screens().size(), 0);
        QVERIFY2(keys_reach_it(), qPrintable(QStringLiteral("after rest %1 the other window takes no keys").arg(rest)));
    }
}

void TestRestEnforcement::monitors_come_and_go_data()
{
    QTest::addColumn<int>("output");
    QTest::newRow("the other monitor") << 1;
    QTest::newRow("the rest screen's monitor") << 0;
}

// A monitor unplugged mid-rest takes its cover away (or the rest screen moves
// to the one left); one plugged in is covered at once; the next rest covers the
// monitors there are then.
void TestRestEnforcement::monitors_come_and_go()
{
    QFETCH(int, output);
    Session &session = Session::get();
    MainSettingWindow window;
    QVERIFY(start_rest(window, 300));
    QString why = rest_within(15000);
    QVERIFY2(why.isEmpty(), qPrintable(why));

    // A window manager takes its time to lay out the monitors anew.
    if (!session.set_output_connected(output, false))
        QSKIP("this session cannot unplug that monitor");
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 1, 10000);
    why = rest_within(15000);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(rest_covers().size(), 0);

    QVERIFY(session.set_output_connected(output, true));
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 2, 10000);
    why = rest_within(15000);
    SESSION_EXPECTS();
    QVERIFY2(why.isEmpty(), qPrintable(why));

    // The next rest, after the next work period.
    fire(window.findChild<QTimer *>(QStringLiteral("wait_rest_over_timer")));
    QCOMPARE(rest_screens().size(), 0);
    QTRY_COMPARE(rest_covers().size(), 0);
    QVERIFY(session.set_output_connected(output, false));
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 1, 10000);
    fire(window.findChild<QTimer *>(QStringLiteral("work_timer")));
    why = rest_within(15000);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(rest_covers().size(), 0);
}

enum class End { Zero, Released, Replaced, Exit };
Q_DECLARE_METATYPE(End)

void TestRestEnforcement::covers_go_with_the_rest_screen_data()
{
    QTest::addColumn<End>("end");
    QTest::newRow("count reaches 0") << End::Zero;
    QTest::newRow("released by the next work period") << End::Released;
    QTest::newRow("a new rest replacing it") << End::Replaced;
    // Last: the event loop ends.
    QTest::newRow("exit") << End::Exit;
}

// The covers are the rest screen's: they go as it goes, however it ends, and no
// window of theirs stays shown.
void TestRestEnforcement::covers_go_with_the_rest_screen()
{
    QFETCH(End, end);
    test_support::RestScreenWatch watch;
    MainSettingWindow window;
    RestScreen *rest = start_rest(window, 5);
    QVERIFY(rest);
    QTRY_COMPARE_WITH_TIMEOUT(rest_covers().size(), 1, 10000);
    QPointer<QWidget> cover = rest_covers().first();
    const QRect cover_at = native_rect(cover->screen());
    QTRY_VERIFY_WITH_TIMEOUT(rest_shown_on(cover_at), 10000);

    switch (end) {
    case End::Zero: {
        auto *timer = rest->findChild<QTimer *>(QStringLiteral("timer"));
        for (int i = 0; i < 5; ++i)
            fire(timer);
        QVERIFY(!rest->isVisible());
        QVERIFY(cover.isNull() || !cover->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!rest_shown_on(cover_at), 10000);
        fire(window.findChild<QTimer *>(QStringLiteral("wait_rest_over_timer")));
        break;
    }
    case End::Released:
        fire(window.findChild<QTimer *>(QStringLiteral("wait_rest_over_timer")));
        break;
    case End::Replaced:
        fire(window.findChild<QTimer *>(QStringLiteral("work_timer")));
        QCOMPARE(watch.most_alive(), 1);
        QCOMPARE(rest_screens().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(rest_covers().size(), 1, 10000);
        QVERIFY(rest_covers().first() != cover.data() || cover.isNull());
        break;
    case End::Exit:
        QTimer::singleShot(0, &window, &MainSettingWindow::safe_quit);
        QCOMPARE(test_support::exec_with_watchdog(), 0);
        break;
    }
    if (end != End::Replaced) {
        QCOMPARE(rest_screens().size(), 0);
        QTRY_COMPARE(rest_covers().size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!rest_shown_on(cover_at), 10000);
    }
    QTRY_VERIFY(cover.isNull());
}

// At the scale factors the session asks for (QT_SCREEN_SCALE_FACTORS), each
// monitor shows the picture's centred cover-crop in its own device pixels.
void TestRestEnforcement::picture_is_the_centred_crop_on_every_monitor()
{
    const QImage marked = test_support::marked_picture(QSize(2400, 1600));
    const QString picture = dir.filePath(QStringLiteral("marked.png"));
    QVERIFY(marked.save(picture));
    MainSettingWindow window;
    QVERIFY(start_rest(window, 300, picture));

    for (QWidget *rest : rest_widgets()) {
        const qreal ratio = rest->devicePixelRatioF();
        const QSize monitor = rest_picture::device_size(rest->screen());
        auto *area = rest->findChild<QLabel *>(QStringLiteral("bg_label"));
        int differing = -1;
        const bool shown = QTest::qWaitFor(
            [&] {
                const QRect window_rect = window_of(rest).content;
                if (window_rect.size() != monitor)
                    return false;
                const QRect upper(window_rect.topLeft() + area->mapTo(rest, QPoint(0, 0)) * ratio,
                                  (QSizeF(area->size()) * ratio).toSize());
                const QImage painted = Session::get().screenshot().copy(upper);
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

// A monitor plugged in during a rest, one more than there were, is covered at
// once. It stays: no case comes after this one.
void TestRestEnforcement::monitor_plugged_in_during_the_rest_is_covered()
{
    Session &session = Session::get();
    MainSettingWindow window;
    QVERIFY(start_rest(window, 300));
    QString why = rest_within(15000);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    if (!session.set_output_connected(outputs, true))
        QSKIP("this session cannot plug in another monitor");
    QTRY_COMPARE_WITH_TIMEOUT(int(QGuiApplication::screens().size()), outputs + 1, 10000);
    ++outputs;
    why = rest_within(15000);
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--other-windows") == 0)
        return other_windows(argc, argv);
    // In a Wayland shell the rest runs on Wayland too, as a user may force the
    // program there; the other programs this process starts stay the session's
    // own clients.
    qputenv("QT_QPA_PLATFORM", platform());
    WindowSystem::prepare(argc, argv);
    QApplication app(argc, argv);
    qputenv("QT_QPA_PLATFORM", Session::client_platform());
    TestRestEnforcement test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rest_enforcement.moc"
