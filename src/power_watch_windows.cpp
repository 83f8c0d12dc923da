// Sleep and lock on Windows, from the power and session-change messages sent to
// a message-only window of our own. Such a window gets no broadcasts, so it asks
// for the suspend and resume messages itself.

#include "power_watch.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <wtsapi32.h>

namespace {

const wchar_t window_class[] = L"TolumarPowerWatch";

class WindowsPowerWatch : public PowerWatch
{
public:
    explicit WindowsPowerWatch(QObject *parent) : PowerWatch(parent)
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &WindowsPowerWatch::procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = window_class;
        RegisterClassW(&wc);
        window = CreateWindowExW(0, window_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        if (!window)
            return;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // Windows 8 and later; looked up, so that the program still starts without it.
        using Register = HPOWERNOTIFY(WINAPI *)(HANDLE, DWORD);
        if (const auto register_for = reinterpret_cast<Register>(reinterpret_cast<void (*)()>(
                GetProcAddress(GetModuleHandleW(L"user32.dll"), "RegisterSuspendResumeNotification"))))
            suspend_resume = register_for(window, DEVICE_NOTIFY_WINDOW_HANDLE);
        // (A program started at log-in comes after the lock screen has gone.)
        WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION);
    }

    ~WindowsPowerWatch() override
    {
        if (!window)
            return;
        using Unregister = BOOL(WINAPI *)(HPOWERNOTIFY);
        if (const auto unregister = reinterpret_cast<Unregister>(reinterpret_cast<void (*)()>(
                GetProcAddress(GetModuleHandleW(L"user32.dll"), "UnregisterSuspendResumeNotification")));
            unregister && suspend_resume)
            unregister(suspend_resume);
        WTSUnRegisterSessionNotification(window);
        DestroyWindow(window);
    }

private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
    {
        auto *watch = reinterpret_cast<WindowsPowerWatch *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (watch && message == WM_POWERBROADCAST)
            watch->power_changed(wparam);
        else if (watch && message == WM_WTSSESSION_CHANGE)
            watch->session_changed(wparam);
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }

    // A resume the user brings about comes twice (automatic, then suspend);
    // one woke for each sleep. Qt's timers run on, on the tick count: one due
    // during the sleep fires as soon as the machine wakes, unless the cycle
    // holds it at the suspend.
    void power_changed(WPARAM event)
    {
        if (event == PBT_APMSUSPEND) {
            asleep_since = qint64(GetTickCount64());
            emit going_to_sleep();
        } else if ((event == PBT_APMRESUMEAUTOMATIC || event == PBT_APMRESUMESUSPEND) && asleep_since >= 0) {
            const qint64 asleep = qint64(GetTickCount64()) - asleep_since;
            asleep_since = -1;
            emit woke(asleep);
        }
    }

    void session_changed(WPARAM event)
    {
        if (event == WTS_SESSION_LOCK && !locked())
            emit locked_changed(true);
        else if (event == WTS_SESSION_UNLOCK && locked())
            emit locked_changed(false);
    }

    HWND window = nullptr;
    HPOWERNOTIFY suspend_resume = nullptr;
    qint64 asleep_since = -1;
};

} // namespace

PowerWatch *make_system_power_watch(QObject *parent)
{
    return new WindowsPowerWatch(parent);
}
