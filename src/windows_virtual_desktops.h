#ifndef TOLUMAR_WINDOWS_VIRTUAL_DESKTOPS_H
#define TOLUMAR_WINDOWS_VIRTUAL_DESKTOPS_H

#include <QList>

#include <memory>
#include <optional>

#include <windows.h>

// Windows' virtual desktops, as IVirtualDesktopManager lets a program see and
// move its own windows. Where the interface is missing (before Windows 10,
// Wine) nothing can be told and nothing is moved.
class VirtualDesktops
{
public:
    virtual ~VirtualDesktops() = default;

    // Whether the window is on the virtual desktop the user sees; nothing when
    // that cannot be told.
    virtual std::optional<bool> on_current(HWND window) = 0;
    // The id of the virtual desktop the user sees.
    virtual std::optional<GUID> current() = 0;
    virtual bool move(HWND window, const GUID &desktop) = 0;

    // The system's, made once on the GUI thread, which Qt has made a COM apartment.
    static VirtualDesktops &system();
};

// Moves those of the windows that are on another virtual desktop to the one the
// user sees; returns how many it moved.
int gather_on_current_desktop(const QList<HWND> &windows, VirtualDesktops &desktops);

#endif
