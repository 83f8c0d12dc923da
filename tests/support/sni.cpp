/*
 * Reads and drives tray items over the session bus, and can also act as the registry that lists
 * them. Property reads, menu requests and clicks build a message and pass it to call(), which
 * blocks for the reply; a failure comes back as an empty value or false. An Item found through the
 * watcher's list supplies the service and path for later requests, and its Menu property leads to
 * the menu object. Watcher is the other side: it stores entries as service followed by path, the
 * form parse_item() splits again.
 */
#include "sni.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>
#include <QTest>

namespace sni {

const QString watcher_service = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString item_interface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menu_interface = QStringLiteral("com.canonical.dbusmenu");

QDBusConnection bus()
{
    return QDBusConnection::sessionBus();
}

bool watcher_running()
{
    // The interface pointer is null without a bus connection, so it is tested before use.
    return bus().interface() && bus().interface()->isServiceRegistered(watcher_service).value();
}

QDBusMessage call(QDBusMessage message, int timeout_ms)
{
    const QDBusMessage reply = bus().call(message, QDBus::Block, timeout_ms);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qWarning("%s.%s: %s", qPrintable(message.interface()), qPrintable(message.member()),
                 qPrintable(reply.errorMessage()));
    return reply;
}

QVariant get_property(const QString &service, const QString &path, const QString &interface, const QString &name)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << interface << name;
    const QDBusMessage reply = call(message);
    // A failed read gives an invalid QVariant, which callers turn into an empty list, path or
    // image.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

QStringList registered_items()
{
    return get_property(watcher_service, QStringLiteral("/StatusNotifierWatcher"), watcher_service,
                        QStringLiteral("RegisteredStatusNotifierItems"))
        .toStringList();
}

Item parse_item(const QString &entry)
{
    // GNOME's AppIndicator extension lists "service@/path".
    const int at = entry.indexOf(QLatin1String("@/"));
    // This form is tested first, since splitting at the slash alone would leave the "@" on the
    // service name. ":1.52@/org/x" has its match at 5 and gives ":1.52" and "/org/x".
    if (at > 0)
        return {entry.left(at), entry.mid(at + 1)};
    const int slash = entry.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {entry, QStringLiteral("/StatusNotifierItem")};
    return {entry.left(slash), entry.mid(slash)};
}

Item find_item(qint64 pid, int timeout_ms)
{
    Item found;
    // qWaitFor runs the event loop between attempts, so a Watcher in this same process can take
    // the registration being waited for.
    const bool registered = QTest::qWaitFor(
        [&] {
            for (const QString &entry : registered_items()) {
                const Item item = parse_item(entry);
                // A name that has already left the bus gives an error reply, whose value is 0 and
                // so matches no real process.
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

bool is_registered(const Item &item)
{
    // Entries are compared after parsing, so that both ways of writing service and path count as
    // equal.
    for (const QString &entry : registered_items()) {
        const Item other = parse_item(entry);
        if (other.service == item.service && other.path == item.path)
            return true;
    }
    return false;
}

QVariant item_property(const Item &item, const char *name)
{
    return get_property(item.service, item.path, item_interface, QLatin1String(name));
}

QList<QImage> read_pixmaps(const QDBusArgument &argument)
{
    QList<QImage> images;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0, height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
        // A pixel takes four bytes, so a 22 by 22 image needs 1936. The structure is already
        // closed here, so skipping a bad image leaves the argument at the next one.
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

QImage icon_pixmap(const Item &item)
{
    const QVariant value = item_property(item, "IconPixmap");
    if (!value.canConvert<QDBusArgument>())
        return {};
    QImage largest;
    // A null image has width 0, so the first decoded one replaces it; at equal widths the earlier
    // one stays.
    for (const QImage &image : read_pixmaps(value.value<QDBusArgument>()))
        if (image.width() > largest.width())
            largest = image;
    return largest;
}

QStringList tooltip(const Item &item)
{
    const QVariant value = item_property(item, "ToolTip");
    if (!value.canConvert<QDBusArgument>())
        return {};
    const QDBusArgument argument = value.value<QDBusArgument>();
    QString icon_name, title, description;
    argument.beginStructure();
    argument >> icon_name;
    // Called only to move the argument past the icon list; without it the title would be read from
    // the wrong place.
    read_pixmaps(argument);
    argument >> title >> description;
    argument.endStructure();
    return {title, description};
}

MenuEntry read_entry(const QDBusArgument &argument, QList<MenuEntry> *children)
{
    MenuEntry entry;
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        // The child is extracted even when children is null, because only extraction moves the
        // argument towards the end of the array.
        argument >> child;
        // Passing null down keeps deeper levels out of the list, so submenu entries are not mixed
        // with their parents.
        if (children)
            children->append(read_entry(child.variant().value<QDBusArgument>(), nullptr));
    }
    argument.endArray();
    argument.endStructure();
    entry.label = entry.properties.value(QStringLiteral("label")).toString();
    return entry;
}

QString menu_path(const Item &item)
{
    return item_property(item, "Menu").value<QDBusObjectPath>().path();
}

QList<MenuEntry> menu(const Item &item)
{
    QDBusMessage message
        = QDBusMessage::createMethodCall(item.service, menu_path(item), menu_interface, QStringLiteral("GetLayout"));
    // Asks for the tree from the root entry 0, to any depth, with all properties.
    message << 0 << -1 << QStringList();
    const QDBusMessage reply = call(message);
    QList<MenuEntry> entries;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return entries;
    // The layout is the second value, after the revision number. The root entry itself is dropped
    // and only its children are kept.
    read_entry(reply.arguments().at(1).value<QDBusArgument>(), &entries);
    return entries;
}

bool menu_event(const Item &item, int id, const QString &event)
{
    QDBusMessage message
        = QDBusMessage::createMethodCall(item.service, menu_path(item), menu_interface, QStringLiteral("Event"));
    message << id << event << QVariant::fromValue(QDBusVariant(0)) << uint(QDateTime::currentSecsSinceEpoch());
    // True means that the item answered, not that the chosen action has finished.
    return call(message).type() == QDBusMessage::ReplyMessage;
}

bool choose(const Item &item, const QString &label)
{
    // The layout is fetched anew, so the id is current. The label must match exactly, and the
    // first match is taken, even if hidden or disabled.
    for (const MenuEntry &entry : menu(item))
        if (entry.label == label)
            return menu_event(item, entry.id);
    return false;
}

bool activate(const Item &item, const QString &method, int x, int y)
{
    QDBusMessage message = QDBusMessage::createMethodCall(item.service, item.path, item_interface, method);
    message << x << y;
    return call(message).type() == QDBusMessage::ReplyMessage;
}

QStringList menu_as_shown(const Item &item)
{
    QStringList shown;
    for (const MenuEntry &entry : menu(item)) {
        if (entry.properties.value(QStringLiteral("type")).toString() == QLatin1String("separator")) {
            shown << QStringLiteral("-");
            continue;
        }
        QString label = entry.label;
        // A menu leaves out properties that have their default value, so a missing "visible" or
        // "enabled" counts as true.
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

bool Watcher::start()
{
    owners.setConnection(bus());
    owners.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&owners, &QDBusServiceWatcher::serviceUnregistered, this, &Watcher::drop);
    // The object is registered before the name, so a client that reacts to the name's appearance
    // finds the object there.
    return bus().registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                    | QDBusConnection::ExportAllProperties)
        && bus().registerService(watcher_service);
}

void Watcher::RegisterStatusNotifierItem(const QString &service_or_path, const QDBusMessage &message)
{
    const bool path = service_or_path.startsWith(QLatin1Char('/'));
    // QtDBus fills in the message itself, and its service() is the caller's bus name. "/org/x"
    // from ":1.7" is stored as ":1.7/org/x", while "org.a" becomes "org.a/StatusNotifierItem".
    const QString service = path ? message.service() : service_or_path;
    const QString entry = service + (path ? service_or_path : QStringLiteral("/StatusNotifierItem"));
    // Registering again neither repeats the entry nor emits the signal.
    if (registered.contains(entry))
        return;
    registered << entry;
    owners.addWatchedService(service);
    emit StatusNotifierItemRegistered(entry);
}

void Watcher::drop(const QString &service)
{
    owners.removeWatchedService(service);
    // Loops over a copy because the body removes from registered. One service may hold several
    // entries, and they all go here.
    for (const QString &entry : QStringList(registered))
        if (parse_item(entry).service == service) {
            registered.removeAll(entry);
            emit StatusNotifierItemUnregistered(entry);
        }
}

} // namespace sni
