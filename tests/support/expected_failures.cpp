// The one table of what a session cannot do, or is known to do wrong: every
// suite asks it through SESSION_SKIPS() and SESSION_EXPECTS() (session.h).

#include "session_kinds.h"

namespace desktop {

const std::vector<ExpectationRow> &expectation_rows()
{
    // {session, suite, function, data tag or nullptr for every row, Expectation::Skip or Fail, reason}
    static const std::vector<ExpectationRow> rows = {
        {"xfce", "tst_escape", "escape_attempts", "a new window that stays above", Expectation::Fail,
         "xfwm4 keeps another program's keep-above window over the rest screen"},
        {"xfce", "tst_escape", "monitors_come_and_go", "the rest screen's monitor", Expectation::Fail,
         "xfwm4 stacks its panel over the rest screen once the rest screen's monitor is back "
         "(its compositor still shows the rest: it draws a full-screen window unredirected)"},
        // GNOME Shell and Plasma; "gnome-wayland:wayland" is the program forced onto Wayland there.
        {"gnome-wayland:wayland", "tst_tray_menu", "open_settings_brings_the_window_back", "under another window",
         Expectation::Fail,
         "a Wayland client that is not clicked may not take the focus, and Qt 6.4 asks for no attention there"},
        {"plasma:wayland", "tst_tray_menu", "open_settings_brings_the_window_back", "under another window",
         Expectation::Fail,
         "a Wayland client that is not clicked may not take the focus, and Qt 6.4 asks for no attention there"},
        {"gnome-wayland:wayland", "tst_exits", "exit_ends_with_zero", "exit button, normal, resting", Expectation::Skip,
         "no click reaches a Wayland client's window past the rest that covers it"},
        {"gnome-wayland:wayland", "tst_exits", "exit_ends_with_zero", "exit button, normal, stopped rest counting",
         Expectation::Skip, "no click reaches a Wayland client's window past the rest that covers it"},
        {"gnome-wayland:wayland", "tst_exits", "exit_ends_with_zero", "exit button, minimised, resting",
         Expectation::Skip, "no click reaches a Wayland client's window past the rest that covers it"},
        {"gnome-wayland:wayland", "tst_exits", "exit_ends_with_zero", "exit button, minimised, stopped rest counting",
         Expectation::Skip, "no click reaches a Wayland client's window past the rest that covers it"},
        {"gnome-wayland:wayland", "tst_exits", "exit_ends_with_zero", "exit button, closed and restored, idle",
         Expectation::Skip, "with a tray, a closed window is hidden on Wayland, where only the tray brings it back"},
        {"plasma:wayland", "tst_exits", "exit_ends_with_zero", "exit button, normal, resting", Expectation::Skip,
         "no click reaches a Wayland client's window past the rest that covers it"},
        {"plasma:wayland", "tst_exits", "exit_ends_with_zero", "exit button, normal, stopped rest counting",
         Expectation::Skip, "no click reaches a Wayland client's window past the rest that covers it"},
        {"plasma:wayland", "tst_exits", "exit_ends_with_zero", "exit button, minimised, resting", Expectation::Skip,
         "no click reaches a Wayland client's window past the rest that covers it"},
        {"plasma:wayland", "tst_exits", "exit_ends_with_zero", "exit button, minimised, stopped rest counting",
         Expectation::Skip, "no click reaches a Wayland client's window past the rest that covers it"},
        {"plasma:wayland", "tst_exits", "exit_ends_with_zero", "exit button, closed and restored, idle",
         Expectation::Skip, "with a tray, a closed window is hidden on Wayland, where only the tray brings it back"},
        {"gnome-wayland-without-tray:wayland", "tst_exits", "exit_ends_with_zero", "exit button, normal, resting",
         Expectation::Skip, "no click reaches a Wayland client's window past the rest that covers it"},
        {"gnome-wayland-without-tray:wayland", "tst_exits", "exit_ends_with_zero",
         "exit button, normal, stopped rest counting", Expectation::Skip,
         "no click reaches a Wayland client's window past the rest that covers it"},
        {"gnome-wayland:wayland", "tst_close", "rest_cannot_be_closed", nullptr, Expectation::Fail,
         "the program's fault: on Qt's Wayland platform the shell's close (Alt+F4, its close request) ends the rest"},
        {"gnome-wayland-without-tray:wayland", "tst_close", "rest_cannot_be_closed", nullptr, Expectation::Fail,
         "the program's fault: on Qt's Wayland platform the shell's close (Alt+F4, its close request) ends the rest"},
        {"plasma:wayland", "tst_exits", "exit_ends_with_zero", nullptr, Expectation::Skip,
         "the rest is an overlay of the layer shell there, which KWin 5.27 shows no script, and KWin's fake pointer "
         "loses clicks on Qt 6.4's Wayland windows: tst_shells judges it on screen"},
        {"plasma:wayland", "tst_close", "close_gets_the_settings_window_out_of_the_way", nullptr, Expectation::Skip,
         "the rest is an overlay of the layer shell there, which KWin 5.27 shows no script, and KWin's fake pointer "
         "loses clicks on Qt 6.4's Wayland windows: tst_shells judges it on screen"},
        {"plasma:wayland", "tst_close", "rest_cannot_be_closed", nullptr, Expectation::Skip,
         "the rest is an overlay of the layer shell there, which KWin 5.27 shows no script, and KWin's fake pointer "
         "loses clicks on Qt 6.4's Wayland windows: tst_shells judges it on screen"},
        {"plasma:wayland", "tst_cycle", "rest_comes_counts_down_goes_and_comes_again", nullptr, Expectation::Skip,
         "the rest is an overlay of the layer shell there, which KWin 5.27 shows no script, and KWin's fake pointer "
         "loses clicks on Qt 6.4's Wayland windows: tst_shells judges it on screen"},
    };
    return rows;
}

} // namespace desktop
