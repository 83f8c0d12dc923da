/*
 * Answers on the system bus under logind's name, tracking a delay lock through a pipe. Inhibit
 * hands the write end to the caller and keeps the read end, whose hang-up later tells
 * lock_released that the holder let go. start must succeed before clients can reach any of it.
 */
#include "logind.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include <poll.h>
#include <unistd.h>

namespace logind {

namespace {

const QString service = QStringLiteral("org.freedesktop.login1");
const QString manager_path = QStringLiteral("/org/freedesktop/login1");
const QString session_path = QStringLiteral("/org/freedesktop/login1/session/tolumar");

} // namespace

Manager::~Manager()
{
    drop_lock();
}

bool Manager::lock_released() const
{
    if (lock_read_end < 0)
        return false;
    pollfd end{lock_read_end, POLLIN, 0};
    // Returns at once. Nobody needs to write: poll reports the hang-up of a closed write end even
    // though only POLLIN is asked for.
    return ::poll(&end, 1, 0) == 1;
}

QDBusObjectPath Manager::GetSession(const QString &)
{
    return QDBusObjectPath(session_path);
}

QDBusUnixFileDescriptor Manager::Inhibit(const QString &what, const QString &, const QString &, const QString &mode)
{
    if (what != QLatin1String("sleep") || mode != QLatin1String("delay"))
        return {};
    int ends[2];
    if (::pipe(ends) != 0)
        return {};
    // Only the newest lock is tracked. Dropping the old one after pipe has succeeded keeps it when
    // pipe fails.
    drop_lock();
    lock_read_end = ends[0];
    // Sent as a copy: only the holder's end is left open.
    const QDBusUnixFileDescriptor handed(ends[1]);
    ::close(ends[1]);
    return handed;
}

void Manager::drop_lock()
{
    if (lock_read_end >= 0)
        ::close(lock_read_end);
    lock_read_end = -1;
}

bool StandIn::start()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // The name comes last, so whoever sees it appear finds both objects in place.
    return bus.isConnected()
        && bus.registerObject(manager_path, &manager,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        && bus.registerObject(session_path, &session, QDBusConnection::ExportAllProperties)
        && bus.registerService(service);
}

void StandIn::set_locked(bool locked)
{
    // Set before the signal, so a client reading the property in response gets the new value.
    session.locked = locked;
    QDBusMessage changed = QDBusMessage::createSignal(session_path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("PropertiesChanged"));
    changed << QStringLiteral("org.freedesktop.login1.Session") << QVariantMap{{QStringLiteral("LockedHint"), locked}}
            << QStringList();
    QDBusConnection::systemBus().send(changed);
}

} // namespace logind
