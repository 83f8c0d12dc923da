#ifndef TOLUMAR_SNI_H
#define TOLUMAR_SNI_H

// Looks at a tray icon as a StatusNotifierItem host sees it: through the
// session bus, by the org.kde.StatusNotifierWatcher, org.kde.StatusNotifierItem
// and com.canonical.dbusmenu interfaces. Needs nothing but the bus.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariant>
#include <QVariantMap>

namespace sni {

inline const QString watcher_service = QStringLiteral("org.kde.StatusNotifierWatcher");
inline const QString item_interface = QStringLiteral("org.kde.StatusNotifierItem");
inline const QString menu_interface = QStringLiteral("com.canonical.dbusmenu");

// One registered item: the bus name that serves it and its object path.
struct Item
{
    QString service;
    QString path;
    bool valid() const { return !service.isEmpty(); }
};

// One entry of a menu, as GetLayout gives it.
struct MenuEntry
{
    int id = 0;
    QString label;
    QVariantMap properties;
};

inline QDBusConnection bus()
{
    return QDBusConnection::sessionBus();
}

inline bool watcher_running()
{
    return bus().interface() && bus().interface()->isServiceRegistered(watcher_service).value();
}

inline QDBusMessage call(QDBusMessage message, int timeout_ms = 5000)
{
    const QDBusMessage reply = bus().call(message, QDBus::Block, timeout_ms);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qWarning("%s.%s: %s", qPrintable(message.interface()), qPrintable(message.member()),
                 qPrintable(reply.errorMessage()));
    return reply;
}

inline QVariant get_property(const QString &service, const QString &path, const QString &interface, const QString &name)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << interface << name;
    const QDBusMessage reply = call(message);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// The items the watcher holds, as it lists them: "service/path", "service@/path" or a bare service.
inline QStringList registered_items()
{
    return get_property(watcher_service, QStringLiteral("/StatusNotifierWatcher"), watcher_service,
                        QStringLiteral("RegisteredStatusNotifierItems"))
        .toStringList();
}

inline Item parse_item(const QString &entry)
{
    // GNOME's AppIndicator extension lists "service@/path".
    const int at = entry.indexOf(QLatin1String("@/"));
    if (at > 0)
        return {entry.left(at), entry.mid(at + 1)};
    const int slash = entry.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {entry, QStringLiteral("/StatusNotifierItem")};
    return {entry.left(slash), entry.mid(slash)};
}

// The registered item of a process, found by the bus connection's process id; an
// invalid Item when there is none within the time.
inline Item find_item(qint64 pid, int timeout_ms = 10000)
{
    Item found;
    const bool registered = QTest::qWaitFor(
        [&] {
            for (const QString &entry : registered_items()) {
                const Item item = parse_item(entry);
                if (bus().interface()->servicePid(item.service).value() == pid) {
                    found = item;
                    return true;
                }
            }
            return false;
        },
        timeout_ms);
    return registered ? found : Item();
}

inline bool is_registered(const Item &item)
{
    for (const QString &entry : registered_items()) {
        const Item other = parse_item(entry);
        if (other.service == item.service && other.path == item.path)
            return true;
    }
    return false;
}

inline QVariant item_property(const Item &item, const char *name)
{
    return get_property(item.service, item.path, item_interface, QLatin1String(name));
}

// An icon pixmap list, a(iiay): width, height, ARGB32 in network byte order.
inline QList<QImage> read_pixmaps(const QDBusArgument &argument)
{
    QList<QImage> images;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0, height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
        if (width <= 0 || height <= 0 || bytes.size() != width * height * 4)
            continue;
        QImage image(width, height, QImage::Format_ARGB32);
        const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x, data += 4)
                line[x] = qRgba(data[1], data[2], data[3], data[0]);
        }
        images << image;
    }
    argument.endArray();
    return images;
}

// The largest of the item's IconPixmap images, or a null image.
inline QImage icon_pixmap(const Item &item)
{
    const QVariant value = item_property(item, "IconPixmap");
    if (!value.canConvert<QDBusArgument>())
        return {};
    QImage largest;
    for (const QImage &image : read_pixmaps(value.value<QDBusArgument>()))
        if (image.width() > largest.width())
            largest = image;
    return largest;
}

// The ToolTip property, (sa(iiay)ss): its title and its description.
inline QStringList tooltip(const Item &item)
{
    const QVariant value = item_property(item, "ToolTip");
    if (!value.canConvert<QDBusArgument>())
        return {};
    const QDBusArgument argument = value.value<QDBusArgument>();
    QString icon_name, title, description;
    argument.beginStructure();
    argument >> icon_name;
    read_pixmaps(argument);
    argument >> title >> description;
    argument.endStructure();
    return {title, description};
}

inline MenuEntry read_entry(const QDBusArgument &argument, QList<MenuEntry> *children)
{
    MenuEntry entry;
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        if (children)
            children->append(read_entry(child.variant().value<QDBusArgument>(), nullptr));
    }
    argument.endArray();
    argument.endStructure();
    entry.label = entry.properties.value(QStringLiteral("label")).toString();
    return entry;
}

inline QString menu_path(const Item &item)
{
    return item_property(item, "Menu").value<QDBusObjectPath>().path();
}

// The entries of the item's menu, top level only, in their order; separators
// and hidden entries included, as the host receives them.
inline QList<MenuEntry> menu(const Item &item)
{
    QDBusMessage message
        = QDBusMessage::createMethodCall(item.service, menu_path(item), menu_interface, QStringLiteral("GetLayout"));
    message << 0 << -1 << QStringList();
    const QDBusMessage reply = call(message);
    QList<MenuEntry> entries;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return entries;
    read_entry(reply.arguments().at(1).value<QDBusArgument>(), &entries);
    return entries;
}

// Sends an event to a menu entry, as a host does when the user picks it.
inline bool menu_event(const Item &item, int id, const QString &event = QStringLiteral("clicked"))
{
    QDBusMessage message
        = QDBusMessage::createMethodCall(item.service, menu_path(item), menu_interface, QStringLiteral("Event"));
    message << id << event << QVariant::fromValue(QDBusVariant(0)) << uint(QDateTime::currentSecsSinceEpoch());
    return call(message).type() == QDBusMessage::ReplyMessage;
}

// Picks the top-level entry with this label; false when there is none.
inline bool choose(const Item &item, const QString &label)
{
    for (const MenuEntry &entry : menu(item))
        if (entry.label == label)
            return menu_event(item, entry.id);
    return false;
}

// Activate, SecondaryActivate or ContextMenu at a point, as a host does on a
// click, a middle click or a right click.
inline bool activate(const Item &item, const QString &method = QStringLiteral("Activate"), int x = 0, int y = 0)
{
    QDBusMessage message = QDBusMessage::createMethodCall(item.service, item.path, item_interface, method);
    message << x << y;
    return call(message).type() == QDBusMessage::ReplyMessage;
}

// The top-level entries as a host shows them: separators as "-", hidden and
// disabled entries marked so, an icon noted.
inline QStringList menu_as_shown(const Item &item)
{
    QStringList shown;
    for (const MenuEntry &entry : menu(item)) {
        if (entry.properties.value(QStringLiteral("type")).toString() == QLatin1String("separator")) {
            shown << QStringLiteral("-");
            continue;
        }
        QString label = entry.label;
        if (!entry.properties.value(QStringLiteral("visible"), true).toBool())
            label += QStringLiteral(" (hidden)");
        if (!entry.properties.value(QStringLiteral("enabled"), true).toBool())
            label += QStringLiteral(" (disabled)");
        if (entry.properties.contains(QStringLiteral("icon-data")))
            label += QStringLiteral(" (with an icon)");
        shown << label;
    }
    return shown;
}

// A host's click on the item: Activate, twice for a double click, SecondaryActivate for the middle button.
template<typename How> bool click(const Item &item, How how)
{
    if (how == How::Middle)
        return activate(item, QStringLiteral("SecondaryActivate"), 10, 10);
    const bool once = activate(item, QStringLiteral("Activate"), 10, 10);
    return how == How::Double ? once && activate(item, QStringLiteral("Activate"), 10, 10) : once;
}

// A StatusNotifierWatcher of the test's own, for a session without a tray host
// (weston's): it says a host is there, so that Qt registers its item over D-Bus,
// and keeps the list of items as a host's watcher does, dropping an item when
// its bus name goes. The test then plays the host. It answers only while the
// test's event loop runs, as QTest's waits do.
class Watcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ host_registered)
    Q_PROPERTY(int ProtocolVersion READ protocol_version)

public:
    // Takes the watcher's name on the session bus; false when that fails.
    bool start()
    {
        owners.setConnection(bus());
        owners.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(&owners, &QDBusServiceWatcher::serviceUnregistered, this, &Watcher::drop);
        return bus().registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                        | QDBusConnection::ExportAllProperties)
            && bus().registerService(watcher_service);
    }

    QStringList items() const { return registered; }
    bool host_registered() const { return true; }
    int protocol_version() const { return 0; }

public slots:
    // Qt passes its item's bus name; others pass the object path, served by the caller.
    void RegisterStatusNotifierItem(const QString &service_or_path, const QDBusMessage &message)
    {
        const bool path = service_or_path.startsWith(QLatin1Char('/'));
        const QString service = path ? message.service() : service_or_path;
        const QString entry = service + (path ? service_or_path : QStringLiteral("/StatusNotifierItem"));
        if (registered.contains(entry))
            return;
        registered << entry;
        owners.addWatchedService(service);
        emit StatusNotifierItemRegistered(entry);
    }

    void RegisterStatusNotifierHost(const QString &) { }

signals:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierItemUnregistered(const QString &item);
    void StatusNotifierHostRegistered();

private:
    void drop(const QString &service)
    {
        owners.removeWatchedService(service);
        for (const QString &entry : QStringList(registered))
            if (parse_item(entry).service == service) {
                registered.removeAll(entry);
                emit StatusNotifierItemUnregistered(entry);
            }
    }

    QStringList registered;
    QDBusServiceWatcher owners;
};

} // namespace sni

#endif
