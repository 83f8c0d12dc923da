// Sleep and lock on Linux, from logind (or elogind) on the system bus. Without
// a system bus, or without logind on it, nothing is ever reported.

#include "power_watch.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QStringList>
#include <QVariantMap>

#include <time.h>

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString manager_path = QStringLiteral("/org/freedesktop/login1");
const QString manager_interface = QStringLiteral("org.freedesktop.login1.Manager");
const QString session_interface = QStringLiteral("org.freedesktop.login1.Session");
const QString properties_interface = QStringLiteral("org.freedesktop.DBus.Properties");

// The clock that goes on during a sleep; Qt's timers run on one that stops.
qint64 boot_clock_ms()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

class LogindWatch : public PowerWatch
{
    Q_OBJECT

public:
    explicit LogindWatch(QObject *parent) : PowerWatch(parent), bus(QDBusConnection::systemBus())
    {
        if (!bus.isConnected())
            return;
        bus.connect(login1, manager_path, manager_interface, QStringLiteral("PrepareForSleep"), this,
                    SLOT(prepare_for_sleep(bool)));
        take_delay_lock();
        find_session();
    }

private slots:
    void prepare_for_sleep(bool sleeping)
    {
        if (sleeping) {
            asleep_since = boot_clock_ms();
            emit going_to_sleep();
            // The cycle has noted what it had left: the machine may sleep now.
            delay_lock = QDBusUnixFileDescriptor();
        } else {
            emit woke(asleep_since < 0 ? 0 : boot_clock_ms() - asleep_since);
            asleep_since = -1;
            take_delay_lock();
        }
    }

    void delay_lock_taken(QDBusPendingCallWatcher *call)
    {
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
        if (reply.isValid())
            delay_lock = reply.value();
        call->deleteLater();
    }

    void session_found(QDBusPendingCallWatcher *call)
    {
        const QDBusPendingReply<QDBusObjectPath> reply = *call;
        call->deleteLater();
        if (!reply.isValid())
            return;
        const QString session = reply.value().path();
        bus.connect(login1, session, properties_interface, QStringLiteral("PropertiesChanged"), this,
                    SLOT(session_changed(QString, QVariantMap, QStringList)));
        QDBusMessage get = QDBusMessage::createMethodCall(login1, session, properties_interface, QStringLiteral("Get"));
        get << session_interface << QStringLiteral("LockedHint");
        watch_reply(bus.asyncCall(get), &LogindWatch::locked_hint_read);
    }

    void locked_hint_read(QDBusPendingCallWatcher *call)
    {
        const QDBusPendingReply<QDBusVariant> reply = *call;
        call->deleteLater();
        if (reply.isValid())
            set_locked(reply.value().variant().toBool());
    }

    void session_changed(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        if (interface == session_interface && changed.contains(QStringLiteral("LockedHint")))
            set_locked(changed.value(QStringLiteral("LockedHint")).toBool());
    }

private:
    // logind waits for it to go (up to its InhibitDelayMaxSec) before the
    // machine sleeps, so that the cycle is held before the program is frozen.
    void take_delay_lock()
    {
        QDBusMessage inhibit
            = QDBusMessage::createMethodCall(login1, manager_path, manager_interface, QStringLiteral("Inhibit"));
        inhibit << QStringLiteral("sleep") << QStringLiteral("Tolumar")
                << QStringLiteral("The break cycle notes the time it has left") << QStringLiteral("delay");
        watch_reply(bus.asyncCall(inhibit), &LogindWatch::delay_lock_taken);
    }

    // The session the program runs in, or ("auto") the user's graphical one.
    void find_session()
    {
        const QString id = qEnvironmentVariableIsEmpty("XDG_SESSION_ID") ? QStringLiteral("auto")
                                                                         : qEnvironmentVariable("XDG_SESSION_ID");
        QDBusMessage get
            = QDBusMessage::createMethodCall(login1, manager_path, manager_interface, QStringLiteral("GetSession"));
        get << id;
        watch_reply(bus.asyncCall(get), &LogindWatch::session_found);
    }

    void watch_reply(const QDBusPendingCall &call, void (LogindWatch::*answered)(QDBusPendingCallWatcher *))
    {
        auto *watcher = new QDBusPendingCallWatcher(call, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, answered);
    }

    void set_locked(bool now_locked)
    {
        if (now_locked != locked())
            emit locked_changed(now_locked);
    }

    QDBusConnection bus;
    QDBusUnixFileDescriptor delay_lock;
    qint64 asleep_since = -1;
};

} // namespace

PowerWatch *make_system_power_watch(QObject *parent)
{
    return new LogindWatch(parent);
}

#include "power_watch_linux.moc"
