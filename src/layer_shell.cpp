#include "layer_shell.h"

#include <QApplication>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <cstring>

#include <wayland-client.h>

#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace {

constexpr char bare_surfaces[] = "QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT";

// Qt reads the variable as it makes each window (qwaylandwindow.cpp, from 5.7
// on). Should a later Qt stop reading it, it would give the surface a role of
// its own besides the layer surface, a protocol error that ends the program: the
// overlays are for the Qt versions they have been tested with.
bool qt_tested()
{
    return std::strncmp(qVersion(), "6.4.", 4) == 0;
}

void on_global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) != 0)
        return;
    auto **shell = static_cast<zwlr_layer_shell_v1 **>(data);
    if (!*shell)
        *shell = static_cast<zwlr_layer_shell_v1 *>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, qMin(version, 3u)));
}

void on_global_remove(void *, wl_registry *, uint32_t)
{ }

// Binds the layer shell on the display, through a queue of its own so that no
// event of Qt's is dispatched here. The registry goes again: what it would tell
// later is of no use here.
zwlr_layer_shell_v1 *bind_layer_shell(wl_display *display, wl_event_queue *queue)
{
    auto *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), queue);
    wl_registry *registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    zwlr_layer_shell_v1 *shell = nullptr;
    static const wl_registry_listener listener{on_global, on_global_remove};
    wl_registry_add_listener(registry, &listener, &shell);
    wl_display_roundtrip_queue(display, queue);
    wl_registry_destroy(registry);
    return shell;
}

struct Shell
{
    wl_display *display = nullptr;
    wl_event_queue *queue = nullptr;
    zwlr_layer_shell_v1 *layer_shell = nullptr;
};

// On Qt's own connection, once; it lasts as long as the program.
const Shell &shell()
{
    static const Shell shell = [] {
        Shell s;
        QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
        if (!native || !QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
            || !qEnvironmentVariableIsSet(bare_surfaces) || !qt_tested())
            return s;
        s.display = static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display"));
        if (!s.display)
            return s;
        s.queue = wl_display_create_queue(s.display);
        s.layer_shell = bind_layer_shell(s.display, s.queue);
        return s;
    }();
    return shell;
}

uint32_t keyboard_mode(bool keyboard)
{
    return keyboard ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                    : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
}

// A window's layer surface, held by the window.
class Overlay : public QObject
{
    Q_OBJECT

public:
    Overlay(QWidget *window, zwlr_layer_surface_v1 *surface, wl_surface *own_surface, bool keyboard)
        : QObject(window), window(window), surface(surface), own_surface(own_surface), keyboard(keyboard)
    {
        static const zwlr_layer_surface_v1_listener listener{on_configure, on_closed};
        zwlr_layer_surface_v1_add_listener(surface, &listener, this);
        window->installEventFilter(this);
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &Overlay::focus_changed);
    }

    ~Overlay() override
    {
        zwlr_layer_surface_v1_destroy(surface);
        wl_display_flush(shell().display);
    }

    // The first configure, before Qt draws: a buffer before it is a protocol
    // error. Its later ones come with Qt's events, on Qt's queue.
    bool wait_for_configure()
    {
        const QDeadlineTimer deadline(5000);
        while (!configured && !closed && !deadline.hasExpired())
            if (wl_display_roundtrip_queue(shell().display, shell().queue) < 0)
                break;
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(surface), nullptr);
        wl_display_dispatch_queue_pending(shell().display, shell().queue);
        return configured;
    }

    void take_keyboard()
    {
        if (!keyboard || closed)
            return;
        if (!missing.isValid())
            missing.start();
        // kwin hands the keyboard back only on a change of the interactivity.
        zwlr_layer_surface_v1_set_keyboard_interactivity(surface, keyboard_mode(false));
        wl_surface_commit(own_surface);
        zwlr_layer_surface_v1_set_keyboard_interactivity(surface, keyboard_mode(true));
        wl_surface_commit(own_surface);
        wl_display_flush(shell().display);
    }

    // Whether the keyboard has stayed elsewhere for a second, asked for all
    // the while, and the overlay has not been made anew since it left: then
    // another overlay holds it, sway 1.7's lock screen (swaylock on the layer
    // shell, with its input inhibitor), which sway draws below the overlays
    // older than it. Made anew, the rest is the younger one, below the lock.
    bool to_be_made_anew() const { return keyboard && !made_anew && missing.isValid() && missing.elapsed() > 1000; }

    bool made_anew = false;
    bool holds_keyboard() const { return keyboard; }

    bool shown() const { return configured && !closed; }

protected:
    // Qt takes the window's surface down as it hides it; its layer surface goes
    // with it, and a window shown again must be made an overlay anew.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            deleteLater();
        return false;
    }

private:
    void focus_changed(QWindow *focus)
    {
        if (focus && focus == window->windowHandle()) {
            missing.invalidate();
            made_anew = false;
        }
    }

    static void on_configure(void *data, zwlr_layer_surface_v1 *surface, uint32_t serial, uint32_t width,
                             uint32_t height)
    {
        auto *self = static_cast<Overlay *>(data);
        zwlr_layer_surface_v1_ack_configure(surface, serial);
        self->configured = true;
        QScreen *screen = self->window->screen();
        QSize size{int(width), int(height)};
        if (size.isEmpty() && screen)
            size = screen->geometry().size();
        self->window->setGeometry(QRect(screen ? screen->geometry().topLeft() : QPoint(), size));
    }

    static void on_closed(void *data, zwlr_layer_surface_v1 *) { static_cast<Overlay *>(data)->closed = true; }

    QWidget *window;
    zwlr_layer_surface_v1 *surface;
    wl_surface *own_surface;
    bool keyboard;
    bool configured = false;
    bool closed = false;
    QElapsedTimer missing;
};

// QWidget::destroy(), protected, is what takes the platform window away with
// the widget's own state; named through a class that makes it public.
struct Destroyable : QWidget
{
    using QWidget::destroy;
};

Overlay *overlay_of(QWidget *window)
{
    return window->findChild<Overlay *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

namespace layer_shell {

void prepare()
{
    if (!qt_tested() || qEnvironmentVariableIsSet(bare_surfaces))
        return;
    // (Without a compositor's socket named, libwayland would complain on X11
    // desktops of a runtime directory it looks for.)
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((!platform.isEmpty() && !platform.startsWith("wayland")) || qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return;
    wl_event_queue *queue = wl_display_create_queue(display);
    zwlr_layer_shell_v1 *found = bind_layer_shell(display, queue);
    if (found) {
        qputenv(bare_surfaces, QByteArrayLiteral("1"));
        wl_proxy_destroy(reinterpret_cast<wl_proxy *>(found));
    }
    wl_event_queue_destroy(queue);
    wl_display_disconnect(display);
}

bool available()
{
    return shell().layer_shell;
}

bool make_overlay(QWidget *window, QScreen *screen, bool keyboard)
{
    if (!available() || !screen)
        return false;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    auto *output = static_cast<wl_output *>(native->nativeResourceForScreen("output", screen));
    if (!output)
        return false;
    take_down(window);
    window->setWindowFlag(Qt::BypassWindowManagerHint);
    window->setScreen(screen);
    // Qt makes the window's surface with its platform window, before the first show.
    window->winId();
    auto *surface = static_cast<wl_surface *>(native->nativeResourceForWindow("surface", window->windowHandle()));
    if (!surface) {
        take_down(window);
        return false;
    }

    auto *wrapped = static_cast<zwlr_layer_shell_v1 *>(wl_proxy_create_wrapper(shell().layer_shell));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), shell().queue);
    zwlr_layer_surface_v1 *layer
        = zwlr_layer_shell_v1_get_layer_surface(wrapped, surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "rest");
    wl_proxy_wrapper_destroy(wrapped);
    zwlr_layer_surface_v1_set_anchor(layer,
                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM
                                         | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // Over the panels' zones rather than beside them.
    zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer, keyboard_mode(keyboard));
    wl_surface_commit(surface);

    auto *overlay = new Overlay(window, layer, surface, keyboard);
    if (!overlay->wait_for_configure()) {
        take_down(window);
        return false;
    }
    return true;
}

bool is_overlay(QWidget *window)
{
    const Overlay *overlay = overlay_of(window);
    return overlay && overlay->shown();
}

void take_keyboard(QWidget *window)
{
    Overlay *overlay = overlay_of(window);
    if (!overlay)
        return;
    if (!overlay->to_be_made_anew()) {
        overlay->take_keyboard();
        return;
    }
    // Every overlay of the rest, the covers' too, below the lock.
    for (QWidget *other : QApplication::topLevelWidgets()) {
        const Overlay *of_other = overlay_of(other);
        if (!of_other || !other->isVisible())
            continue;
        if (make_overlay(other, other->screen(), of_other->holds_keyboard()))
            other->showFullScreen();
    }
    if (Overlay *anew = overlay_of(window))
        anew->made_anew = true;
}

void take_down(QWidget *window)
{
    delete overlay_of(window);
    if (window->isVisible())
        window->hide();
    if (window->windowHandle()) {
        void (QWidget::*destroy)(bool, bool) = &Destroyable::destroy;
        (window->*destroy)(true, true);
    }
    window->setWindowFlag(Qt::BypassWindowManagerHint, false);
}

} // namespace layer_shell

#include "layer_shell.moc"
