#ifndef TOLUMAR_SESSION_KINDS_H
#define TOLUMAR_SESSION_KINDS_H

// The implementations of Session, one file per kind of session; each makes the
// kinds it knows, and nullptr for any other.

#include <memory>
#include <vector>

#include "session.h"

namespace desktop {

std::unique_ptr<Session> make_x11_session(const QString &kind); // session_x11.cpp
std::unique_ptr<Session> make_wayland_session(const QString &kind); // session_wayland.cpp
std::unique_ptr<Session> make_shell_session(const QString &kind); // session_shell.cpp
std::unique_ptr<Session> make_wine_session(const QString &kind); // session_wine.cpp
// Whether the kind's own clients are Wayland clients (session_wayland.cpp).
bool is_wayland_kind(const QString &kind);

// One row of the table in expected_failures.cpp.
struct ExpectationRow
{
    const char *session; // a kind, or "*" for every session
    const char *suite;
    const char *function;
    const char *tag; // nullptr for every row of the function
    Expectation::Kind kind;
    const char *reason;
};

const std::vector<ExpectationRow> &expectation_rows();

} // namespace desktop

#endif
