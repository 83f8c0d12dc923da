#include "windows_rest_keeper.h"

#include <QElapsedTimer>
#include <QWidget>

#include <dwmapi.h>

#include "windows_virtual_desktops.h"

namespace windows_rest {

namespace {

HWND handle(QWidget *window)
{
    return reinterpret_cast<HWND>(window->winId());
}

bool ours(HWND window)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId();
}

// Shown to the user: visible and not cloaked (a suspended Store app's window, or
// one on another virtual desktop, is visible yet cloaked).
bool shown(HWND window)
{
    if (!IsWindowVisible(window) || IsIconic(window))
        return false;
    DWORD cloaked = 0;
    return FAILED(DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof cloaked)) || !cloaked;
}

// A window of another program above this one where it overlaps it.
bool covered_by_another(HWND window)
{
    RECT area;
    GetWindowRect(window, &area);
    for (HWND above = GetWindow(window, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV)) {
        RECT other, overlap;
        if (!ours(above) && shown(above) && GetWindowRect(above, &other) && IntersectRect(&overlap, &area, &other))
            return true;
    }
    return false;
}

QList<HWND> handles(const QList<QWidget *> &windows)
{
    QList<HWND> list;
    for (QWidget *window : windows)
        list << handle(window);
    return list;
}

// A hidden window of the program's own, first in the z-order before the rest
// windows are lifted above it: Windows (and Wine) skip a SetWindowPos that leaves
// the order as it is, and Wine's screen may show another window above one that
// is first in its z-order (its X11 driver raises whichever window gets the focus).
HWND step_below()
{
    static HWND step = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1,
                                       nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    return step;
}

QElapsedTimer asserted;

Keeper *active = nullptr;

} // namespace

void keep_out_of_task_bar(QWidget *window)
{
    const HWND id = handle(window);
    const LONG_PTR style = GetWindowLongPtrW(id, GWL_EXSTYLE);
    if (!(style & WS_EX_TOOLWINDOW))
        SetWindowLongPtrW(id, GWL_EXSTYLE, (style | WS_EX_TOOLWINDOW) & ~WS_EX_APPWINDOW);
}

bool has_keyboard(QWidget *window)
{
    return GetForegroundWindow() == handle(window);
}

bool covered(const QList<QWidget *> &windows)
{
    // Asserted again once a second and whenever another program has the
    // foreground, whatever the z-order says.
    if (!asserted.isValid() || asserted.elapsed() >= 1000)
        return true;
    const HWND foreground = GetForegroundWindow();
    if (!foreground || !ours(foreground))
        return true;
    for (QWidget *window : windows) {
        const HWND id = handle(window);
        if (!IsWindowVisible(id) || IsIconic(id) || !(GetWindowLongPtrW(id, GWL_EXSTYLE) & WS_EX_TOPMOST))
            return true;
        if (!VirtualDesktops::system().on_current(id).value_or(true))
            return true;
        if (covered_by_another(id))
            return true;
    }
    return false;
}

void bring_to_front(const QList<QWidget *> &windows)
{
    gather_on_current_desktop(handles(windows), VirtualDesktops::system());
    const UINT only_order = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    if (HWND step = step_below())
        SetWindowPos(step, HWND_TOPMOST, 0, 0, 0, 0, only_order);
    for (QWidget *window : windows)
        SetWindowPos(handle(window), HWND_TOPMOST, 0, 0, 0, 0, only_order);
    asserted.start();
}

bool swallows(const KeyStroke &stroke, bool foreground_is_ours)
{
    if (!foreground_is_ours || stroke.win)
        return true;
    switch (stroke.key) {
    case VK_LWIN:
    case VK_RWIN:
        return true;
    case VK_TAB:
        return stroke.alt;
    case VK_ESCAPE:
        return stroke.alt || stroke.ctrl;
    default:
        return false;
    }
}

Keeper::Keeper(QObject *parent) : QObject(parent)
{
    active = this;
    keys = SetWindowsHookExW(WH_KEYBOARD_LL, &Keeper::key_pressed, GetModuleHandleW(nullptr), 0);
    // Called on this thread from its message loop; not for the program's own windows,
    // which tell through Qt.
    const DWORD flags = WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS;
    for (const DWORD event :
         {EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_MINIMIZESTART, EVENT_OBJECT_SHOW, EVENT_OBJECT_REORDER})
        if (HWINEVENTHOOK hook = SetWinEventHook(event, event, nullptr, &Keeper::desktop_changed, 0, 0, flags))
            events << hook;
}

Keeper::~Keeper()
{
    for (HWINEVENTHOOK hook : events)
        UnhookWinEvent(hook);
    if (keys)
        UnhookWindowsHookEx(keys);
    if (active == this)
        active = nullptr;
}

LRESULT CALLBACK Keeper::key_pressed(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION && active) {
        const auto *key = reinterpret_cast<const KBDLLHOOKSTRUCT *>(data);
        KeyStroke stroke;
        stroke.key = key->vkCode;
        stroke.alt = key->flags & LLKHF_ALTDOWN;
        stroke.ctrl = GetAsyncKeyState(VK_CONTROL) < 0;
        stroke.win = GetAsyncKeyState(VK_LWIN) < 0 || GetAsyncKeyState(VK_RWIN) < 0;
        const HWND foreground = GetForegroundWindow();
        if (swallows(stroke, foreground && ours(foreground)))
            return 1;
    }
    return CallNextHookEx(nullptr, code, message, data);
}

void CALLBACK Keeper::desktop_changed(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    if (!active)
        return;
    // Shown or restacked: only top-level windows count, not carets, cursors and controls.
    if (event == EVENT_OBJECT_SHOW && (object != OBJID_WINDOW || child != CHILDID_SELF))
        return;
    if ((event == EVENT_OBJECT_SHOW || event == EVENT_OBJECT_REORDER) && window && window != GetDesktopWindow()
        && GetAncestor(window, GA_ROOT) != window)
        return;
    emit active->changed();
}

} // namespace windows_rest
