#ifndef TOLUMAR_TRAY_SUPPORT_H
#define TOLUMAR_TRAY_SUPPORT_H

// The real executable's tray icon, reached the way the session's tray host
// reaches it: where a StatusNotifierWatcher is on the session bus (xfce4-panel),
// Qt registers a StatusNotifierItem and the host drives it over D-Bus; elsewhere
// the icon is an XEmbed window in trayer's panel, clicked with the pointer. One
// table of cases then runs on every desktop.

#include <QTest>

#include "sni.h"
#include "test_support.h"
#include "x11_support.h"

namespace tray {

class Tray
{
public:
    explicit Tray(x11::Program &program)
        : program(program),
          over_dbus(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && sni::watcher_running())
    { }

    // Whether the host holds the program's icon, waiting for it up to the time.
    bool shows_icon(int timeout_ms = 10000)
    {
        if (!over_dbus)
            return program.tray_icon(timeout_ms) != 0;
        if (!item.valid())
            item = sni::find_item(program.pid(), timeout_ms);
        return item.valid();
    }

    // Picks an entry of the icon's menu: 1 for "打开设置", 2 for "退出程序". With
    // a full-screen window over the tray, trayer's icon is clicked past it; a
    // host on D-Bus needs no pointer.
    bool choose(int entry, bool tray_covered = false)
    {
        if (!over_dbus)
            return program.choose_from_tray_menu(entry, tray_covered);
        if (!shows_icon())
            return false;
        return sni::choose(item, expected::tray_items.value(entry - 1));
    }

    // No icon of any program left: none embedded in trayer, none the watcher lists.
    bool empty() const { return over_dbus ? sni::registered_items().isEmpty() : x11::tray_icons().isEmpty(); }

private:
    x11::Program &program;
    const bool over_dbus;
    sni::Item item;
};

} // namespace tray

#endif
