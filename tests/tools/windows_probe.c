/* What the test of the installed Windows program asks of Wine's windows from
 * inside: the styles of a program's windows, and a program that keeps taking the
 * foreground and counts the keys it gets.
 *
 *   windows_probe styles EXE        one line per shown top-level window of EXE
 *                                   (* for every program), from the top down:
 *                                   "toolwindow|appwindow topmost|normal WxH+X+Y EXE title"
 *   windows_probe take-foreground FILE [once]
 *                                   a magenta window that takes the foreground
 *                                   every 20 ms (once: as it opens) and writes the
 *                                   number of keys it got, and of the times it
 *                                   found itself the foreground window, to FILE;
 *                                   once FILE.type exists it also types a key
 *                                   each time it has the foreground, as the user
 *                                   would into the window they work in
 *   windows_probe stay-on-top FILE  the same window, topmost and shown without
 *                                   taking the foreground, once
 */
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

static const wchar_t *wanted_exe;

static BOOL CALLBACK print_style(HWND window, LPARAM unused)
{
    (void)unused;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (!IsWindowVisible(window))
        return TRUE;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return TRUE;
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    BOOL named = QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    const wchar_t *name = named ? wcsrchr(path, L'\\') : NULL;
    if (!name || (wcscmp(wanted_exe, L"*") != 0 && _wcsicmp(name + 1, wanted_exe) != 0))
        return TRUE;
    char exe[MAX_PATH * 3];
    WideCharToMultiByte(CP_UTF8, 0, name + 1, -1, exe, sizeof exe, NULL, NULL);
    RECT area;
    GetWindowRect(window, &area);
    wchar_t title[256] = L"";
    GetWindowTextW(window, title, 256);
    char utf8[1024];
    WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8, sizeof utf8, NULL, NULL);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    printf("%s %s %ldx%ld+%ld+%ld %s %s\n", (style & WS_EX_TOOLWINDOW) ? "toolwindow" : "appwindow",
           (style & WS_EX_TOPMOST) ? "topmost" : "normal", area.right - area.left, area.bottom - area.top, area.left,
           area.top, exe, utf8);
    return TRUE;
}

static const wchar_t *count_file;
static wchar_t type_file[MAX_PATH];
static int keys;
static int foreground_ticks;

static void write_count(void)
{
    FILE *file = _wfopen(count_file, L"w");
    if (file) {
        fprintf(file, "%d %d\n", keys, foreground_ticks);
        fclose(file);
    }
}

static LRESULT CALLBACK taker(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_TIMER:
        if (GetForegroundWindow() == window) {
            ++foreground_ticks;
            write_count();
            if (GetFileAttributesW(type_file) != INVALID_FILE_ATTRIBUTES) {
                INPUT key[2] = {0};
                key[0].type = key[1].type = INPUT_KEYBOARD;
                key[0].ki.wVk = key[1].ki.wVk = 'X';
                key[1].ki.dwFlags = KEYEVENTF_KEYUP;
                SendInput(2, key, sizeof key[0]);
            }
        }
        SetForegroundWindow(window);
        BringWindowToTop(window);
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        ++keys;
        write_count();
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

enum mode { again, once, on_top };

static int take_foreground(enum mode mode)
{
    WNDCLASSW kind = {0};
    kind.lpfnWndProc = taker;
    kind.hInstance = GetModuleHandleW(NULL);
    kind.hbrBackground = CreateSolidBrush(RGB(255, 0, 255));
    kind.lpszClassName = L"windows_probe";
    RegisterClassW(&kind);
    HWND window = CreateWindowExW(mode == on_top ? WS_EX_TOPMOST : 0, L"windows_probe", L"windows_probe",
                                  WS_OVERLAPPEDWINDOW, 100, 100, 640, 400, NULL, NULL, kind.hInstance, NULL);
    if (!window)
        return 1;
    write_count();
    if (mode == on_top) {
        ShowWindow(window, SW_SHOWNOACTIVATE);
    } else {
        ShowWindow(window, SW_SHOW);
        SetForegroundWindow(window);
    }
    if (mode == again)
        SetTimer(window, 1, 20, NULL);
    MSG message;
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

int wmain(int argc, wchar_t **argv)
{
    if (argc == 3 && wcscmp(argv[1], L"styles") == 0) {
        wanted_exe = argv[2];
        EnumWindows(print_style, 0);
        return 0;
    }
    if ((argc == 3 || (argc == 4 && wcscmp(argv[3], L"once") == 0)) && wcscmp(argv[1], L"take-foreground") == 0) {
        count_file = argv[2];
        _snwprintf(type_file, MAX_PATH, L"%ls.type", count_file);
        return take_foreground(argc == 3 ? again : once);
    }
    if (argc == 3 && wcscmp(argv[1], L"stay-on-top") == 0) {
        count_file = argv[2];
        _snwprintf(type_file, MAX_PATH, L"%ls.type", count_file);
        return take_foreground(on_top);
    }
    fprintf(stderr, "usage: windows_probe styles EXE | take-foreground FILE [once] | stay-on-top FILE\n");
    return 2;
}
