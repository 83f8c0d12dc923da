// The one table of what a session cannot do, or is known to do wrong: every
// suite asks it through SESSION_SKIPS() and SESSION_EXPECTS() (session.h).

#include "session_kinds.h"

namespace desktop {

const std::vector<ExpectationRow> &expectation_rows()
{
    // {session, suite, function, data tag or nullptr for every row, Expectation::Skip or Fail, reason}
    static const std::vector<ExpectationRow> rows = {
        // sway and weston
        {"weston", "tst_wayland_platform", "platform_choice", nullptr, Expectation::Skip,
         "weston runs no XWayland here: the choice needs sway with XWayland"},
    };
    return rows;
}

} // namespace desktop
