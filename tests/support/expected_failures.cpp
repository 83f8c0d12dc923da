// The one table of what a session cannot do, or is known to do wrong: every
// suite asks it through SESSION_SKIPS() and SESSION_EXPECTS() (session.h).

#include "session_kinds.h"

namespace desktop {

const std::vector<ExpectationRow> &expectation_rows()
{
    // {session, suite, function, data tag or nullptr for every row, Expectation::Skip or Fail, reason}
    static const std::vector<ExpectationRow> rows = {
        {"xfce", "tst_rest_enforcement", "escape_attempts", "a new window that stays above", Expectation::Fail,
         "xfwm4 keeps another program's keep-above window over the rest screen"},
        {"xfce", "tst_rest_enforcement", "monitors_come_and_go", "the rest screen's monitor", Expectation::Fail,
         "xfwm4 stacks its panel over the rest screen once the rest screen's monitor is back "
         "(its compositor still shows the rest: it draws a full-screen window unredirected)"},
        // Not a failure to expect but what the case can judge there: the screen
        // is judged before another window takes the focus.
        {"xfce", "tst_rest_enforcement", "rest_screen_covers_everything", nullptr, Expectation::Fail,
         "xfwm4 sets no _NET_WM_STATE_ABOVE on a full-screen window and keeps it above its panels and other windows "
         "only while it has the focus"},
    };
    return rows;
}

} // namespace desktop
