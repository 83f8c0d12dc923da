#include "power_watch.h"

PowerWatch::PowerWatch(QObject *parent) : QObject(parent)
{
    // First of the receivers: whoever hears of the change reads it back.
    connect(this, &PowerWatch::locked_changed, this, [this](bool locked) { is_locked = locked; });
}
