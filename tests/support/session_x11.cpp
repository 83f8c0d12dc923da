#include "session_kinds.h"

namespace desktop {

std::unique_ptr<Session> make_x11_session(const QString &)
{
    return nullptr;
}

} // namespace desktop
