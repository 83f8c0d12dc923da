#ifndef TOLUMAR_LAYER_SHELL_H
#define TOLUMAR_LAYER_SHELL_H

class QScreen;
class QWidget;

// Rest windows as overlays of the wlroots layer shell (sway and the other
// wlroots compositors, kwin_wayland): a surface of the overlay layer belongs to
// an output rather than to a workspace and is drawn above every window, full
// screen ones included. Where the compositor lacks the layer shell, or Qt is a
// version not tested with this, nothing here does anything and the rest windows
// stay ordinary full-screen toplevels.
namespace layer_shell {

// Before the application object: asks the compositor whether it offers the
// layer shell and, where it does, lets Qt give windows flagged
// Qt::BypassWindowManagerHint a bare surface with no role of its own.
void prepare();

// Whether the program runs on Qt's Wayland platform with the layer shell at hand.
bool available();

// Before the window is shown, the first time and each time again: makes it an
// overlay on the screen's output, anchored to its four edges, over every other
// surface's exclusive zone, and, with `keyboard`, the holder of the keyboard.
// Waits for the compositor's first configure, whose size the window takes.
// Returns whether the window is an overlay now.
bool make_overlay(QWidget *window, QScreen *screen, bool keyboard);

bool is_overlay(QWidget *window);

// The keyboard back to an overlay made with it, where another window took it
// (kwin gives it to a window newly mapped, or through alt+Tab).
void take_keyboard(QWidget *window);

// An ordinary window again, hidden: the overlay and the platform window go.
void take_down(QWidget *window);

} // namespace layer_shell

#endif
