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
        {"sway", "tst_tray_menu", "open_settings_brings_the_window_back", "under another window", Expectation::Fail,
         "a Wayland client cannot raise its own window: sway grants xdg-activation only with a token from the "
         "user's input to the client, and a tray menu chosen in waybar gives it none"},
        {"weston", "tst_tray_menu", "open_settings_brings_the_window_back", "under another window", Expectation::Fail,
         "a Wayland client cannot raise its own window: weston 10 has no xdg-activation"},
    };
    return rows;
}

} // namespace desktop
