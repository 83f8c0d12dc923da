#include "windows_virtual_desktops.h"

#include <shobjidl.h>

namespace {

// As in shobjidl.h, defined here so that nothing depends on the import library having them.
constexpr CLSID clsid_virtual_desktop_manager
    = {0xaa509086, 0x5ca9, 0x4c25, {0x8f, 0x95, 0x58, 0x9d, 0x3c, 0x07, 0xb4, 0x8a}};
constexpr IID iid_virtual_desktop_manager
    = {0xa5cd92ff, 0x29be, 0x454c, {0x8d, 0x04, 0xd8, 0x28, 0x79, 0xfb, 0x3f, 0x1b}};

class SystemVirtualDesktops : public VirtualDesktops
{
public:
    SystemVirtualDesktops()
    {
        void *manager = nullptr;
        if (SUCCEEDED(CoCreateInstance(clsid_virtual_desktop_manager, nullptr, CLSCTX_ALL, iid_virtual_desktop_manager,
                                       &manager)))
            this->manager = static_cast<IVirtualDesktopManager *>(manager);
    }

    std::optional<bool> on_current(HWND window) override
    {
        BOOL on = TRUE;
        if (!manager || FAILED(manager->IsWindowOnCurrentVirtualDesktop(window, &on)))
            return std::nullopt;
        return on != FALSE;
    }

    // The interface tells no desktop by itself: a window of our own, shown for
    // the moment without taking anything from the user, lands on the current one.
    std::optional<GUID> current() override
    {
        if (!manager)
            return std::nullopt;
        HWND probe = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT, L"STATIC",
                                     L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!probe)
            return std::nullopt;
        SetLayeredWindowAttributes(probe, 0, 0, LWA_ALPHA);
        ShowWindow(probe, SW_SHOWNOACTIVATE);
        GUID id = {};
        const bool found = SUCCEEDED(manager->GetWindowDesktopId(probe, &id)) && id != GUID{};
        DestroyWindow(probe);
        if (!found)
            return std::nullopt;
        return id;
    }

    bool move(HWND window, const GUID &desktop) override
    {
        return manager && SUCCEEDED(manager->MoveWindowToDesktop(window, desktop));
    }

private:
    IVirtualDesktopManager *manager = nullptr;
};

} // namespace

// Never released: by the time statics go, Qt has closed COM under it.
VirtualDesktops &VirtualDesktops::system()
{
    static auto *desktops = new SystemVirtualDesktops;
    return *desktops;
}

int gather_on_current_desktop(const QList<HWND> &windows, VirtualDesktops &desktops)
{
    std::optional<GUID> here;
    int moved = 0;
    for (HWND window : windows) {
        if (desktops.on_current(window).value_or(true))
            continue;
        if (!here)
            here = desktops.current();
        if (!here)
            break;
        if (desktops.move(window, *here))
            ++moved;
    }
    return moved;
}
