// The desktop's requests on X11, through the window manager's EWMH properties.
// On another Qt platform of the same build (Wayland), only what Qt does, but for
// the rest windows, overlays of the layer shell where the compositor has one.

#include "desktop.h"
#include "layer_shell.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <memory>

namespace {

constexpr quint32 every_workspace = 0xFFFFFFFF;

xcb_connection_t *connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t root(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    static QHash<QByteArray, xcb_atom_t> known;
    const QByteArray key(name);
    if (!known.contains(key)) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, key.size(), name), nullptr), &std::free);
        known.insert(key, reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE));
    }
    return known.value(key);
}

QList<quint32> property(xcb_connection_t *c, xcb_window_t window, const char *name)
{
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom(c, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
                               nullptr),
        &std::free);
    QList<quint32> values;
    if (!reply || reply->format != 32)
        return values;
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
        values << data[i];
    return values;
}

// A request to the window manager, as EWMH has clients send them.
void send(xcb_connection_t *c, xcb_window_t window, const char *message, std::initializer_list<quint32> data)
{
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(c, message);
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(c, 0, root(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

// Who asks, as EWMH's requests say it.
constexpr quint32 from_application = 1;
constexpr quint32 from_pager = 2;

bool mapped(QWidget *window)
{
    return window->windowHandle() && window->windowHandle()->isExposed();
}

// The server's time now. Qt stamps its activation requests with the time of the
// last event it saw; a program that waits in the background has seen none for
// long, and window managers refuse the focus to requests older than the user's
// last key press.
void stamp_with_current_time(QWidget *window)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    QScreen *screen = window->screen();
    if (!native || !screen)
        return;
    const auto now = reinterpret_cast<quintptr>(native->nativeResourceForScreen("gettimestamp", screen));
    using SetTime = void (*)(QScreen *, xcb_timestamp_t);
    // Qt hands its functions out under a common type.
    const auto set_time = reinterpret_cast<SetTime>(
        reinterpret_cast<void (*)()>(native->nativeResourceFunctionForScreen("setapptime")));
    if (now && set_time)
        set_time(screen, xcb_timestamp_t(now));
}

} // namespace

namespace desktop {

void prepare()
{
    layer_shell::prepare();
}

// kwin finds an X client's entry by this alone; its class names no entry there.
void tie_to_entry(QWidget *window)
{
    xcb_connection_t *c = connection();
    const QByteArray entry = QGuiApplication::desktopFileName().toUtf8();
    if (!c || entry.isEmpty())
        return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window->winId(), atom(c, "_KDE_NET_WM_DESKTOP_FILE"),
                        atom(c, "UTF8_STRING"), 8, entry.size(), entry.constData());
    xcb_flush(c);
}

void keep_on_every_workspace(QWidget *window)
{
    xcb_connection_t *c = connection();
    // (Until the Wayland backend has a call of its own before each show: the
    // covers, which leave the keyboard to the rest screen, show without activating.)
    if (!c && !window->isVisible() && layer_shell::available())
        layer_shell::make_overlay(window, window->screen(), !window->testAttribute(Qt::WA_ShowWithoutActivating));
    if (!c)
        return;
    const xcb_window_t id = window->winId();
    if (!mapped(window)) {
        // Read by the window manager as it maps the window; Qt keeps states it does not set itself.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                            &every_workspace);
        QList<quint32> states = property(c, id, "_NET_WM_STATE");
        // kwin's switcher heeds only its own state.
        for (const char *name : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                                 "_KDE_NET_WM_STATE_SKIP_SWITCHER"})
            if (!states.contains(atom(c, name)))
                states << atom(c, name);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                            states.size(), states.constData());
    } else if (property(c, id, "_NET_WM_DESKTOP") != QList<quint32>{every_workspace}) {
        send(c, id, "_NET_WM_DESKTOP", {every_workspace, from_application});
        send(c, id, "_NET_WM_STATE", {1, atom(c, "_NET_WM_STATE_STICKY"), 0, from_application});
    }
    xcb_flush(c);
}

void keep_full_screen(QWidget *window)
{
    xcb_connection_t *c = connection();
    if (!c || !mapped(window) || !(window->windowState() & Qt::WindowFullScreen))
        return;
    const xcb_window_t id = window->winId();
    const xcb_atom_t full_screen = atom(c, "_NET_WM_STATE_FULLSCREEN");
    if (!property(c, id, "_NET_WM_STATE").contains(full_screen)) {
        send(c, id, "_NET_WM_STATE", {1, full_screen, 0, from_application});
        xcb_flush(c);
    }
}

void activate(QWidget *window)
{
    if (layer_shell::is_overlay(window)) {
        layer_shell::take_keyboard(window);
        return;
    }
    if (connection())
        stamp_with_current_time(window);
    window->raise();
    // Not activateWindow(), which asks nothing for a window Qt believes active.
    if (QWindow *handle = window->windowHandle())
        handle->requestActivate();
}

bool has_keyboard(QWidget *window)
{
    xcb_connection_t *c = connection();
    if (!c)
        return QGuiApplication::focusWindow() == window->windowHandle();
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
    return focus && focus->focus == window->winId();
}

void bring_to_front(const QList<QWidget *> &windows)
{
    if (xcb_connection_t *c = connection()) {
        if (property(c, root(c), "_NET_SHOWING_DESKTOP").value(0) == 1) {
            send(c, root(c), "_NET_SHOWING_DESKTOP", {0});
            xcb_flush(c);
        }
    }
    for (QWidget *window : windows) {
        window->raise();
        // Asked again as a pager asks: kwin and xfwm4 keep an application's
        // raise below another program's keep-above window.
        if (xcb_connection_t *c = connection())
            send(c, window->winId(), "_NET_RESTACK_WINDOW", {from_pager, XCB_NONE, XCB_STACK_MODE_ABOVE});
    }
    if (xcb_connection_t *c = connection())
        xcb_flush(c);
}

// Where the window is shown on the screen, or an empty rectangle when it is not.
QRect shown_area(xcb_connection_t *c, xcb_window_t window)
{
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return {};
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root(c), 0, 0), nullptr), &std::free);
    if (!geometry || !origin)
        return {};
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

bool covered(const QList<QWidget *> &windows)
{
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    if (property(c, root(c), "_NET_SHOWING_DESKTOP").value(0) == 1)
        return true;
    QList<quint32> ours;
    for (QWidget *window : windows)
        ours << quint32(window->winId());
    // A window above one of ours counts where it overlaps it: a panel on one
    // monitor may well be stacked above the rest on another.
    const QList<quint32> stack = property(c, root(c), "_NET_CLIENT_LIST_STACKING");
    QList<QRect> below;
    for (quint32 id : stack) {
        if (ours.contains(id)) {
            below << shown_area(c, id);
            continue;
        }
        if (below.isEmpty())
            continue;
        const QRect area = shown_area(c, id);
        for (const QRect &rest : below)
            if (area.intersects(rest))
                return true;
    }
    return false;
}

class Watch::Filter : public QAbstractNativeEventFilter
{
public:
    explicit Filter(Watch *watch, xcb_connection_t *c) : watch(watch), root_window(root(c))
    {
        // (The work area changes as the window manager takes in a monitor plugged in.)
        for (const char *name : {"_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW", "_NET_SHOWING_DESKTOP",
                                 "_NET_CURRENT_DESKTOP", "_NET_WORKAREA"})
            watched << atom(c, name);
        // Qt listens to the root window's properties already; make sure of it
        // without dropping what it listens to.
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root_window), nullptr), &std::free);
        if (attributes && !(attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
            const quint32 mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c, root_window, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(c);
        }
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (notify->window == root_window && watched.contains(notify->atom))
            emit watch->changed();
        return false;
    }

private:
    Watch *watch;
    xcb_window_t root_window;
    QList<xcb_atom_t> watched;
};

Watch::Watch(QObject *parent)
    : QObject(parent)
{
    if (xcb_connection_t *c = connection()) {
        filter = new Filter(this, c);
        QCoreApplication::instance()->installNativeEventFilter(filter);
    }
}

Watch::~Watch()
{
    if (filter) {
        QCoreApplication::instance()->removeNativeEventFilter(filter);
        delete filter;
    }
}

} // namespace desktop
