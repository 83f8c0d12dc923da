// Takes the README's screenshots from a real run of the program on a private
// X server with a window manager and a tray host (scripts/screenshots.sh).
//
//   make_screenshots OUTPUT_DIR

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "desktop.h"
#include "program.h"
#include "settings_twin.h"
#include "x11.h"

using desktop::Program;
using desktop::SettingsWindow;

namespace {

// A calm landscape: sky, sun, two hills.
QImage landscape(QSize size)
{
    // Created without initial contents; the sky gradient filled over the whole rectangle below is
    // what gives every pixel a defined colour.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x3a, 0x7b, 0xd5));
    // Past the last stop the gradient keeps its colour, so at a height of 1000 everything below
    // row 700 is plain yellow.
    sky.setColorAt(0.7, QColor(0xf6, 0xd3, 0x65));
    p.fillRect(image.rect(), sky);
    // Same centre and radius as the ellipse drawn with it: the alpha reaches 0 exactly at the rim,
    // so the sun fades into the sky without an edge.
    QRadialGradient sun(size.width() * 0.7, size.height() * 0.45, size.height() * 0.12);
    sun.setColorAt(0, QColor(0xff, 0xf5, 0xd0));
    sun.setColorAt(1, QColor(0xff, 0xf5, 0xd0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawEllipse(QPointF(size.width() * 0.7, size.height() * 0.45), size.height() * 0.12, size.height() * 0.12);
    p.setBrush(QColor(0x4e, 0x8a, 0x4a));
    // Both hills reach past the bottom edge (0.6 + 0.8 = 1.4 heights here), so only their upper
    // arcs show. The second is painted later and covers the first where they overlap.
    p.drawEllipse(QRectF(-size.width() * 0.2, size.height() * 0.6, size.width() * 0.9, size.height() * 0.8));
    p.setBrush(QColor(0x2f, 0x6b, 0x3a));
    p.drawEllipse(QRectF(size.width() * 0.35, size.height() * 0.65, size.width() * 0.9, size.height() * 0.8));
    return image;
}

// A null image, such as one made from unreadable data, fails here too and is reported like an
// unwritable path.
bool save(const QImage &image, const QString &path)
{
    const bool ok = image.save(path);
    qInfo("%s %s", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

QRect with_frame(WId id)
{
    const QRect client = x11::geometry(id);
    const QList<int> f = x11::frame_extents(id);
    // The extents come as left, right, top, bottom, but adjusted() takes left, top, right, bottom,
    // hence the order 0, 2, 1, 3. With extents 1, 1, 20, 5 a client of 400x300 at (100, 100)
    // becomes 402x325 at (99, 80). Without four extents the client area alone is used.
    return f.size() == 4 ? client.adjusted(-f[0], -f[2], f[1], f[3]) : client;
}

// A rest of five minutes after a one-minute work interval, on a fast clock.
bool start_a_rest(const Program &program, SettingsWindow &window)
{
    window.type_into("spin_interval", 1);
    window.type_into("spin_rest", 300);
    window.click("btn_start");
    const bool up = !desktop::rest_screen(program.pid()).id.isEmpty();
    QTest::qWait(1500);
    return up;
}

Program::Options fast()
{
    Program::Options options;
    // At this rate the one-minute interval passes in 15 real seconds and the 300-second rest lasts
    // 75, which leaves time to take the picture.
    options.clock_rate = 4;
    return options;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("landscape.jpg"));
    // Written before any program starts; the temporary directory lives until main returns, so the
    // path stays valid for every run below.
    landscape(QGuiApplication::primaryScreen()->geometry().size()).save(picture, "JPEG", 92);
    for (const char *name : {"btn_start", "btn_quit", "btn_pick", "spin_interval", "spin_rest"})
        twin::widget(name);

    bool ok = true;
    // On two monitors (session.sh --monitors 2): a rest over both, and nothing else.
    if (qEnvironmentVariable("TOLUMAR_MONITORS") == QLatin1String("2")) {
        Program program(fast());
        SettingsWindow window(program);
        if (!window.wait_shown() || !window.choose_picture(picture))
            return 1;
        // Both monitors: the root window whole, not the primary screen's part of it.
        if (start_a_rest(program, window))
            ok &= save(
                QImage::fromData(x11::run(QStringLiteral("import"),
                                          {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")}))
                    .scaledToWidth(1920, Qt::SmoothTransformation),
                out + QStringLiteral("/rest-two-monitors.png"));
        window.click("btn_quit", true);
        return ok && program.wait_for_exit().ok() ? 0 : 1;
    }
    {
        // No picture is chosen in this run, which is why its rest is saved as the black one.
        Program program(fast());
        SettingsWindow window(program);
        if (!window.wait_shown())
            return 1;
        QTest::qWait(500);
        ok &= save(x11::screenshot().copy(with_frame(x11::id_of(window.window()))),
                   out + QStringLiteral("/settings-window.png"));

        const WId menu = x11::open_tray_menu(program.pid());
        QTest::qWait(300);
        const QRect at = x11::geometry(menu);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // From 160 pixels left of the menu to the screen's right edge, and from the top row down
        // past the menu. right() is the last column, not the width, so one is added: with columns
        // 0 to 1919 and a menu at 1700, the width is 1919 - 1700 + 161 = 380, covering 1540 to
        // 1919.
        const QRect region(at.left() - 160, 0, screen.right() - at.left() + 161, at.bottom() + 40);
        ok &= save(x11::screenshot().copy(region), out + QStringLiteral("/tray-menu.png"));
        // An open popup menu grabs the mouse, so it has to go before the settings window is
        // clicked again.
        x11::key(QStringLiteral("Escape"));

        if (start_a_rest(program, window))
            ok &= save(x11::screenshot(), out + QStringLiteral("/rest-black.png"));
        window.click("btn_quit", true);
        ok &= program.wait_for_exit().ok();
    }
    {
        Program program(fast());
        SettingsWindow window(program);
        if (!window.wait_shown() || !window.choose_picture(picture))
            return 1;
        if (start_a_rest(program, window))
            ok &= save(x11::screenshot(), out + QStringLiteral("/rest-picture.png"));
        window.click("btn_quit", true);
        ok &= program.wait_for_exit().ok();
    }
    return ok ? 0 : 1;
}
