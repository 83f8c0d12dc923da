#ifndef TOLUMAR_SNI_H
#define TOLUMAR_SNI_H

// Looks at a tray icon as a StatusNotifierItem host sees it: through the
// session bus, by the org.kde.StatusNotifierWatcher, org.kde.StatusNotifierItem
// and com.canonical.dbusmenu interfaces. Needs nothing but the bus.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace sni {

extern const QString watcher_service;
extern const QString item_interface;
extern const QString menu_interface;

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

QDBusConnection bus();

bool watcher_running();

QDBusMessage call(QDBusMessage message, int timeout_ms = 5000);

QVariant get_property(const QString &service, const QString &path, const QString &interface, const QString &name);

// The items the watcher holds, as it lists them: "service/path", "service@/path" or a bare service.
QStringList registered_items();

Item parse_item(const QString &entry);

// The registered item of a process, found by the bus connection's process id; an
// invalid Item when there is none within the time.
Item find_item(qint64 pid, int timeout_ms = 10000);

bool is_registered(const Item &item);

QVariant item_property(const Item &item, const char *name);

// An icon pixmap list, a(iiay): width, height, ARGB32 in network byte order.
QList<QImage> read_pixmaps(const QDBusArgument &argument);

// The largest of the item's IconPixmap images, or a null image.
QImage icon_pixmap(const Item &item);

// The ToolTip property, (sa(iiay)ss): its title and its description.
QStringList tooltip(const Item &item);

MenuEntry read_entry(const QDBusArgument &argument, QList<MenuEntry> *children);

QString menu_path(const Item &item);

// The entries of the item's menu, top level only, in their order; separators
// and hidden entries included, as the host receives them.
QList<MenuEntry> menu(const Item &item);

// Sends an event to a menu entry, as a host does when the user picks it.
bool menu_event(const Item &item, int id, const QString &event = QStringLiteral("clicked"));

// Picks the top-level entry with this label; false when there is none.
bool choose(const Item &item, const QString &label);

// Activate, SecondaryActivate or ContextMenu at a point, as a host does on a
// click, a middle click or a right click.
bool activate(const Item &item, const QString &method = QStringLiteral("Activate"), int x = 0, int y = 0);

// The top-level entries as a host shows them: separators as "-", hidden and
// disabled entries marked so, an icon noted.
QStringList menu_as_shown(const Item &item);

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
    bool start();

    QStringList items() const { return registered; }
    bool host_registered() const { return true; }
    int protocol_version() const { return 0; }

public slots:
    // Qt passes its item's bus name; others pass the object path, served by the caller.
    void RegisterStatusNotifierItem(const QString &service_or_path, const QDBusMessage &message);

    void RegisterStatusNotifierHost(const QString &) { }

signals:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierItemUnregistered(const QString &item);
    void StatusNotifierHostRegistered();

private:
    void drop(const QString &service);

    QStringList registered;
    QDBusServiceWatcher owners;
};

} // namespace sni

#endif
