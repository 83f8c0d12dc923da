#ifndef TOLUMAR_LOGIND_SUPPORT_H
#define TOLUMAR_LOGIND_SUPPORT_H

// A stand-in for logind on the session's private system bus (xsession.sh
// --system-bus): the sleep it announces, the delay locks it hands out, and the
// lock state of the one session it knows.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <poll.h>
#include <unistd.h>

namespace logind {

inline const QString service = QStringLiteral("org.freedesktop.login1");
inline const QString manager_path = QStringLiteral("/org/freedesktop/login1");
inline const QString session_path = QStringLiteral("/org/freedesktop/login1/session/tolumar");

class Session : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ locked_hint)

public:
    bool locked_hint() const { return locked; }
    bool locked = false;
};

class Manager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    ~Manager() override { drop_lock(); }

    // Whether a delay lock was handed out and its holder has let it go since.
    bool lock_released() const
    {
        if (lock_read_end < 0)
            return false;
        pollfd end{lock_read_end, POLLIN, 0};
        return ::poll(&end, 1, 0) == 1;
    }

    bool lock_held() const { return lock_read_end >= 0 && !lock_released(); }

public slots:
    QDBusObjectPath GetSession(const QString &) { return QDBusObjectPath(session_path); }

    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &, const QString &, const QString &mode)
    {
        if (what != QLatin1String("sleep") || mode != QLatin1String("delay"))
            return {};
        int ends[2];
        if (::pipe(ends) != 0)
            return {};
        drop_lock();
        lock_read_end = ends[0];
        // Sent as a copy: only the holder's end is left open.
        const QDBusUnixFileDescriptor handed(ends[1]);
        ::close(ends[1]);
        return handed;
    }

signals:
    void PrepareForSleep(bool start);

private:
    void drop_lock()
    {
        if (lock_read_end >= 0)
            ::close(lock_read_end);
        lock_read_end = -1;
    }

    int lock_read_end = -1;
};

class StandIn
{
public:
    // False when the session has no private system bus, or logind's name is taken.
    bool start()
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        return bus.isConnected()
            && bus.registerObject(manager_path, &manager,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
            && bus.registerObject(session_path, &session, QDBusConnection::ExportAllProperties)
            && bus.registerService(service);
    }

    void set_locked(bool locked)
    {
        session.locked = locked;
        QDBusMessage changed = QDBusMessage::createSignal(
            session_path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        changed << QStringLiteral("org.freedesktop.login1.Session")
                << QVariantMap{{QStringLiteral("LockedHint"), locked}} << QStringList();
        QDBusConnection::systemBus().send(changed);
    }

    Manager manager;
    Session session;
};

} // namespace logind

#endif
