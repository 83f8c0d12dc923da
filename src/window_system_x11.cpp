// The desktop's requests on X11, through the window manager's EWMH properties.

#include "window_system.h"
#include "window_system_backends.h"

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
#include <cstring>
#include <iterator>
#include <initializer_list>
#include <memory>

namespace {

constexpr quint32 every_workspace = 0xFFFFFFFF;

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t root(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Every atom the backend speaks, asked for at once: one round trip, not one each.
void intern_atoms(xcb_connection_t *c, QHash<QByteArray, xcb_atom_t> &known)
{
    static const char *const names[] = {"_KDE_NET_WM_DESKTOP_FILE",  "UTF8_STRING",
                                        "_NET_WM_DESKTOP",           "_NET_WM_STATE",
                                        "_NET_WM_STATE_STICKY",      "_NET_WM_STATE_SKIP_TASKBAR",
                                        "_NET_WM_STATE_SKIP_PAGER",  "_KDE_NET_WM_STATE_SKIP_SWITCHER",
                                        "_NET_WM_STATE_FULLSCREEN",  "_NET_SHOWING_DESKTOP",
                                        "_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW",
                                        "_NET_CURRENT_DESKTOP",      "_NET_WORKAREA",
                                        "_NET_RESTACK_WINDOW"};
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (size_t i = 0; i < std::size(names); ++i)
        cookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(names[i])), names[i]);
    for (size_t i = 0; i < std::size(names); ++i) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, cookies[i], nullptr), &std::free);
        known.insert(QByteArray(names[i]), reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE));
    }
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    static QHash<QByteArray, xcb_atom_t> known;
    if (known.isEmpty())
        intern_atoms(c, known);
    const QByteArray key(name);
    if (!known.contains(key)) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, key.size(), name), nullptr), &std::free);
        known.insert(key, reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE));
    }
    return known.value(key);
}

QList<quint32> read_property(xcb_connection_t *c, xcb_window_t window, const char *name)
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

// Where each window is shown on the screen, or an empty rectangle where it is
// not: all asked at once, so that a long stack costs one round trip.
QList<QRect> shown_areas(xcb_connection_t *c, const QList<quint32> &windows)
{
    struct Cookies
    {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
    };
    QList<Cookies> cookies;
    for (quint32 window : windows)
        cookies << Cookies{xcb_get_window_attributes(c, window), xcb_get_geometry(c, window),
                           xcb_translate_coordinates(c, window, root(c), 0, 0)};
    QList<QRect> areas;
    for (const Cookies &cookie : cookies) {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(c, cookie.attributes, nullptr), &std::free);
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(c, cookie.geometry, nullptr), &std::free);
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
            xcb_translate_coordinates_reply(c, cookie.origin, nullptr), &std::free);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry || !origin)
            areas << QRect();
        else
            areas << QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    }
    return areas;
}

// Tells of the root window's properties that change as the window manager
// restacks, activates another window, shows the desktop, switches workspace or
// takes in a monitor plugged in (the work area).
class RootWatch : public QAbstractNativeEventFilter
{
public:
    RootWatch(WindowSystem *backend, xcb_connection_t *c) : backend(backend), root_window(root(c))
    {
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
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~RootWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (notify->window == root_window && watched.contains(notify->atom))
            emit backend->changed();
        return false;
    }

private:
    WindowSystem *backend;
    xcb_window_t root_window;
    QList<xcb_atom_t> watched;
};

class X11WindowSystem : public WindowSystem
{
public:
    explicit X11WindowSystem(xcb_connection_t *c) : c(c) { }

    // kwin finds an X client's entry by this alone; its class names no entry there.
    void tie_to_entry(QWidget *window) override
    {
        const QByteArray entry = QGuiApplication::desktopFileName().toUtf8();
        if (entry.isEmpty())
            return;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window->winId(), atom(c, "_KDE_NET_WM_DESKTOP_FILE"),
                            atom(c, "UTF8_STRING"), 8, entry.size(), entry.constData());
        xcb_flush(c);
    }

    void activate(QWidget *window) override
    {
        stamp_with_current_time(window);
        WindowSystem::activate(window);
    }

    // By the X server's focus, not Qt's: Qt 6.4's X11 platform selects
    // StructureNotify on the root window, takes the echo of its own
    // _NET_ACTIVE_WINDOW request for the focus, and so believes the window has
    // it also when the window manager refused.
    bool has_keyboard(QWidget *window) override
    {
        std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
        return focus && focus->focus == window->winId();
    }

    // Read by the window manager as it maps the window; Qt keeps the states it
    // does not set itself.
    void prepare_rest_window(QWidget *window, bool) override
    {
        tie_to_entry(window);
        const xcb_window_t id = window->winId();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                            &every_workspace);
        QList<quint32> states = read_property(c, id, "_NET_WM_STATE");
        // kwin's switcher heeds only its own state.
        for (const char *name : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                                 "_KDE_NET_WM_STATE_SKIP_SWITCHER"})
            if (!states.contains(atom(c, name)))
                states << atom(c, name);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, states.size(),
                            states.constData());
        xcb_flush(c);
    }

    void keep_on_every_workspace(QWidget *window) override
    {
        if (!mapped(window))
            return;
        const xcb_window_t id = window->winId();
        if (read_property(c, id, "_NET_WM_DESKTOP") != QList<quint32>{every_workspace}) {
            send(c, id, "_NET_WM_DESKTOP", {every_workspace, from_application});
            send(c, id, "_NET_WM_STATE", {1, atom(c, "_NET_WM_STATE_STICKY"), 0, from_application});
            xcb_flush(c);
        }
    }

    // kwin sometimes restores a minimised window without its full-screen state
    // while Qt believes it has it: the window manager's own state tells.
    bool shows_full_screen(QWidget *window) override
    {
        if (!WindowSystem::shows_full_screen(window))
            return false;
        return !mapped(window)
            || read_property(c, window->winId(), "_NET_WM_STATE").contains(atom(c, "_NET_WM_STATE_FULLSCREEN"));
    }

    void request_full_screen(QWidget *window) override
    {
        if (!(window->windowState() & Qt::WindowFullScreen)) {
            window->showFullScreen();
            return;
        }
        send(c, window->winId(), "_NET_WM_STATE", {1, atom(c, "_NET_WM_STATE_FULLSCREEN"), 0, from_application});
        xcb_flush(c);
    }

    bool covered(const QList<QWidget *> &windows) override
    {
        if (read_property(c, root(c), "_NET_SHOWING_DESKTOP").value(0) == 1)
            return true;
        QList<quint32> ours;
        for (QWidget *window : windows)
            ours << quint32(window->winId());
        // A window above one of ours counts where it overlaps it: a panel on one
        // monitor may well be stacked above the rest on another.
        const QList<quint32> stack = read_property(c, root(c), "_NET_CLIENT_LIST_STACKING");
        const QList<QRect> areas = shown_areas(c, stack);
        QList<QRect> below;
        for (int i = 0; i < stack.size(); ++i) {
            if (ours.contains(stack.at(i))) {
                below << areas.at(i);
                continue;
            }
            for (const QRect &rest : below)
                if (areas.at(i).intersects(rest))
                    return true;
        }
        return false;
    }

    void bring_to_front(const QList<QWidget *> &windows) override
    {
        if (read_property(c, root(c), "_NET_SHOWING_DESKTOP").value(0) == 1)
            send(c, root(c), "_NET_SHOWING_DESKTOP", {0});
        for (QWidget *window : windows) {
            window->raise();
            // Asked again as a pager asks: kwin and xfwm4 keep an application's
            // raise below another program's keep-above window.
            send(c, window->winId(), "_NET_RESTACK_WINDOW", {from_pager, XCB_NONE, XCB_STACK_MODE_ABOVE});
        }
        xcb_flush(c);
    }

    void begin_rest() override
    {
        if (!watch)
            watch = std::make_unique<RootWatch>(this, c);
    }

    void end_rest() override { watch.reset(); }

private:
    xcb_connection_t *c;
    std::unique_ptr<RootWatch> watch;
};

} // namespace

std::unique_ptr<WindowSystem> make_x11_window_system()
{
    if (xcb_connection_t *c = connection())
        return std::make_unique<X11WindowSystem>(c);
    return std::make_unique<WindowSystem>();
}
