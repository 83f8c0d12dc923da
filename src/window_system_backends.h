#ifndef TOLUMAR_WINDOW_SYSTEM_BACKENDS_H
#define TOLUMAR_WINDOW_SYSTEM_BACKENDS_H

#include <memory>

class WindowSystem;

// Each made only where it is built (CMakeLists.txt chooses the files).
std::unique_ptr<WindowSystem> make_x11_window_system();
std::unique_ptr<WindowSystem> make_wayland_window_system();
// Before the application object: what Qt's Wayland platform must be told by then.
void prepare_wayland_window_system();
std::unique_ptr<WindowSystem> make_windows_window_system();

#endif
