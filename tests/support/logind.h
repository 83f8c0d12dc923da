#ifndef TOLUMAR_LOGIND_H
#define TOLUMAR_LOGIND_H

// A stand-in for logind on the session's private system bus (scripts/session.sh
// --system-bus): the sleep it announces, the delay locks it hands out, and the
// lock state of the one session it knows.

#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

namespace logind {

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
    ~Manager() override;

    // Whether a delay lock was handed out and its holder has let it go since.
    bool lock_released() const;
    bool lock_held() const { return lock_read_end >= 0 && !lock_released(); }

public slots:
    QDBusObjectPath GetSession(const QString &);
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &, const QString &, const QString &mode);

signals:
    void PrepareForSleep(bool start);

private:
    void drop_lock();

    int lock_read_end = -1;
};

class StandIn
{
public:
    // False when the session has no private system bus, or logind's name is taken.
    bool start();
    void set_locked(bool locked);

    Manager manager;
    Session session;
};

} // namespace logind

#endif
