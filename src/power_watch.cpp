#include "power_watch.h"

#include <QCoreApplication>
#include <QGuiApplication>

PowerWatch::PowerWatch(QObject *parent)
    : QObject(parent)
{
    // First of the receivers: whoever hears of the change reads it back.
    connect(this, &PowerWatch::locked_changed, this, [this](bool locked) { is_locked = locked; });
}

PowerWatch &power_watch()
{
    static PowerWatch *watch = [] {
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return new PowerWatch(QCoreApplication::instance());
        return make_system_power_watch(QCoreApplication::instance());
    }();
    return *watch;
}
