#ifndef TOLUMAR_WINDOWS_SESSION_H
#define TOLUMAR_WINDOWS_SESSION_H

// What the program sets up once on Windows, after the application object exists.
namespace windows_session {

// The name of the mutex that tells the installer a Tolumar runs in this session
// (data/tolumar.nsi checks it).
extern const wchar_t running_mutex[];

// Holds the running mutex, lets the rest take the foreground from a program the
// user works in, and draws the texts in Windows' own Chinese UI font.
void start();

} // namespace windows_session

#endif
