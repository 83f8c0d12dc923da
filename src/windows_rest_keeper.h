#ifndef TOLUMAR_WINDOWS_REST_KEEPER_H
#define TOLUMAR_WINDOWS_REST_KEEPER_H

#include <QList>
#include <QObject>

#include <windows.h>

class QWidget;

// What keeps a rest on Windows above every window, on the virtual desktop the
// user sees, out of the task bar and Alt+Tab, and with the keyboard.
namespace windows_rest {

// Before the window is first shown: out of the task bar and the window switcher.
void keep_out_of_task_bar(QWidget *window);

// Whether the window is the foreground window, which the keys go to. (Qt's
// focus window follows WM_SETFOCUS, which a window refused the foreground gets too.)
bool has_keyboard(QWidget *window);

// Whether another window is above any of them, or one of them is minimised, not
// topmost or on another virtual desktop; and, since the screen may not show what
// the z-order says, whether another program has the foreground or a second has
// passed since they were last brought to the front.
bool covered(const QList<QWidget *> &windows);

// Each window on the current virtual desktop and topmost again, none activated.
void bring_to_front(const QList<QWidget *> &windows);

// A key as the low-level keyboard hook sees it: the virtual-key code and the
// modifiers held with it.
struct KeyStroke
{
    DWORD key = 0;
    bool alt = false;
    bool ctrl = false;
    bool win = false;
};

// Whether a rest swallows the key: every key while the foreground window is
// another program's, and always those that would switch away from the rest (Alt+Tab,
// Alt+Esc, Ctrl+Esc, the Windows keys and what they start). Ctrl+Alt+Del never
// reaches a hook.
bool swallows(const KeyStroke &stroke, bool foreground_is_ours);

// For as long as it lives, which is a rest's: swallows the keys as above, and
// tells when the foreground changes or another window is shown, restacked or
// minimised.
class Keeper : public QObject
{
    Q_OBJECT

public:
    explicit Keeper(QObject *parent = nullptr);
    ~Keeper() override;

signals:
    void changed();

private:
    static LRESULT CALLBACK key_pressed(int code, WPARAM message, LPARAM data);
    static void CALLBACK desktop_changed(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child,
                                         DWORD thread, DWORD time);

    HHOOK keys = nullptr;
    QList<HWINEVENTHOOK> events;
};

} // namespace windows_rest

#endif
