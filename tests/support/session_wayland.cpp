#include "session_kinds.h"

namespace desktop {

std::unique_ptr<Session> make_wayland_session(const QString &)
{
    return nullptr;
}

} // namespace desktop
