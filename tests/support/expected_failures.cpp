// The one table of what a session cannot do, or is known to do wrong: every
// suite asks it through SESSION_SKIPS() and SESSION_EXPECTS() (session.h).

#include "session_kinds.h"

namespace desktop {

const std::vector<ExpectationRow> &expectation_rows()
{
    // {session, suite, function, data tag or nullptr for every row, Expectation::Skip or Fail, reason}
    static const std::vector<ExpectationRow> rows = {
        // GNOME Shell and Plasma; "gnome-wayland:wayland" is the program forced onto Wayland there.
        {"gnome-wayland:wayland", "tst_tray_menu", "open_settings_brings_the_window_back", "under another window",
         Expectation::Fail,
         "a Wayland client that is not clicked may not take the focus, and Qt 6.4 asks for no attention there"},
        {"plasma:wayland", "tst_tray_menu", "open_settings_brings_the_window_back", "under another window",
         Expectation::Fail,
         "a Wayland client that is not clicked may not take the focus, and Qt 6.4 asks for no attention there"},
    };
    return rows;
}

} // namespace desktop
