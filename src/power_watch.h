#ifndef TOLUMAR_POWER_WATCH_H
#define TOLUMAR_POWER_WATCH_H

#include <QObject>

// Tells when the machine goes to sleep and wakes again, and when the user's
// session is locked and unlocked, as the system reports them; a window-system
// backend passes it on (WindowSystem::follow).
class PowerWatch : public QObject
{
    Q_OBJECT

public:
    explicit PowerWatch(QObject *parent = nullptr);

    bool locked() const { return is_locked; }

signals:
    // Just before the sleep, while the program still runs.
    void going_to_sleep();
    // On waking: how long the program was held, the sleep included, from the
    // going_to_sleep before (0 when there was none to measure from).
    void woke(qint64 asleep_ms);
    void locked_changed(bool locked);

private:
    bool is_locked = false;
};

// The watch of the system the program was built for: logind on Linux, the
// power and session messages on Windows.
PowerWatch *make_system_power_watch(QObject *parent);

#endif
