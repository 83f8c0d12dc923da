// The one table of what a session cannot do, or is known to do wrong: every
// suite asks it through SESSION_SKIPS() and SESSION_EXPECTS() (session.h).

#include "session_kinds.h"

namespace desktop {

namespace {
// Shared by ten rows, all skips in exit_ends_with_zero of tst_exits: four for
// gnome-wayland:wayland, four for plasma:wayland and two for gnome-wayland-without-tray:wayland,
// which lists only the two tags with a normal window. SettingsWindow::click with covered set hands
// its click to the window itself through Session::click_in, because the pointer cannot reach a
// button under the rest; the text says that this way is closed too for a Wayland client. The rows
// are skips because the press itself cannot be made, so nothing is left to judge. The tray item's
// tags have no row with this reason, as they do not press the covered button.
const char no_click_past_the_rest[] = "no click reaches a Wayland client's window past the rest that covers it";
// The obstacle is told here by where the compositor sends a pointer click: the topmost surface
// gets it, so the button stays out of reach for as long as the rest lies over it. Eight skips
// share the text, four for sway and four for weston: a normal and a minimised window, each with
// "resting" and with "stopped rest counting". The tag "exit button, closed and restored, idle" is
// skipped on both for another cause, the missing task bar, and has its own words. A further exit
// button case under a rest meets the same obstacle and takes one row for each compositor, since a
// row names a single session.
const char exit_button_under_the_rest[]
    = "a Wayland compositor sends a click to the surface under the pointer, the rest: the exit button under it "
      "cannot be pressed";
// Two lacks stand in one text: the rest cannot be found, and clicks on the program's windows may
// be lost. The first matters because rest_screen in desktop.cpp knows a rest only by what the
// session reports, its windows and its overlays. Four rows of plasma:wayland use it, each with
// nullptr as tag, so whole functions of tst_exits, tst_close and tst_cycle are skipped. The one
// for exit_ends_with_zero overlaps five earlier rows for single tags; all six are skips, so only
// the reason given can differ. tst_rest_enforcement does not use this text, and its rows for
// plasma:wayland name their own causes.
const char kwin_overlay_unseen[]
    = "the rest is an overlay of the layer shell there, which KWin 5.27 shows no script, and KWin's fake pointer "
      "loses clicks on Qt 6.4's Wayland windows";
// Used for the tag "show desktop" of escape_attempts in three sessions: gnome-wayland,
// gnome-wayland-2-monitors and gnome-x11. The lack is the shell's and not the display protocol's,
// which is why the X11 session stands beside the Wayland ones. It is a skip and not an expected
// failure, because the escape cannot even be tried and the rest is never put to the test.
// gnome-wayland:wayland needs no such row, as its escape_attempts is skipped for every tag, and
// the forced session with two monitors is skipped at initTestCase. sway lacks the same thing but
// has its own sentence in the table.
const char gnome_no_show_desktop[]
    = "GNOME Shell has no \"show desktop\": mutter's binding for it is unbound, and no script reaches it";
// Three skips of the wine session use it: two exit button tags of tst_exits and the whole of
// close_gets_the_settings_window_out_of_the_way. At twenty times the clock a minute of the
// program's time passes in 60 / 20 = 3 seconds. The trouble came in one run of five, so a single
// good run says little about whether a row can go: if runs are independent, one passes by luck
// four times in five, and five in a row still do so about one time in three (0.8 to the fifth is
// 0.33). rest_cannot_be_closed is skipped under wine for another cause, the keyboard focus.
const char wine_fast_clock[]
    = "not yet reliable: at twenty times the clock on two busy cores, Windows programs on the Wine server's shared "
      "libfaketime clock showed no window within 60 s (every one, in one run of five), where those on the real "
      "clock did";
// The most widely shared reason: nine rows, all skips for the same tag of escape_attempts, from
// openbox, mutter, kwin, xfce, gnome-x11 and plasma to gnome-wayland, its session with two
// monitors, and plasma:wayland. What is missing is a tool on the test's side, so the rows say
// nothing about how the rest or the window manager would behave, and none of them is an expected
// failure. The Wayland sessions are listed because the test's own windows are X11 windows there as
// well. Should a tool come to set the property, all nine rows lose their ground together and the
// case has to be judged in each session.
const char x11_no_fullscreen_monitors[]
    = "a window is full-screen over every monitor on X11 (the test's own windows, in the shells too) through "
      "_NET_WM_FULLSCREEN_MONITORS, which no tool here sets";
// Used twice for gnome-wayland:wayland, with different kinds: escape_attempts is skipped for every
// tag, while rest_screen_covers_everything is a Fail row, whose note in the table tells what can
// still be judged. The plain gnome-wayland session takes neither row, since the program left to
// its own choice runs through XWayland there and has the X11 window states. The same limits of
// mutter 43 are told in other words by the initTestCase row of the session with two monitors and
// by the tst_entry row on the task bar. With a newer mutter these places need looking at together,
// or the table contradicts itself.
const char gnome_wayland_rest[]
    = "a Wayland client's window cannot stay above others under GNOME Shell, nor on every workspace, nor come back "
      "from minimised by itself: xdg-shell has no such state and mutter 43 no layer shell for an overlay; mutter keeps "
      "a full-screen window above only while it has the focus (the program's own choice there is XWayland)";
} // namespace

// The static table is filled at the first call, once even if threads meet there, and callers share
// it by reference until the program exits. Each row names one session, so a lack common to several
// is written once for each: "plasma" and "plasma:wayland" both carry the row on every monitor. A
// tag such as "exit button, normal, resting" is one string, commas included. Rows may overlap, a
// nullptr tag beside single tags of the same function, and the vector keeps them in the order
// written. Long reasons are neighbouring literals joined by the compiler: a comma between two
// pieces would begin another field.
const std::vector<ExpectationRow> &expectation_rows()
{
    // {session, suite, function, data tag or nullptr for every row, Expectation::Skip or Fail, reason}
    static const std::vector<ExpectationRow> rows = {
        {"openbox", "tst_rest_enforcement", "escape_attempts", "another program full-screen over every monitor",
         Expectation::Skip, x11_no_fullscreen_monitors},
        {"mutter", "tst_rest_enforcement", "escape_attempts", "another program full-screen over every monitor",
         Expectation::Skip, x11_no_fullscreen_monitors},
        {"kwin", "tst_rest_enforcement", "escape_attempts", "another program full-screen over every monitor",
         Expectation::Skip, x11_no_fullscreen_monitors},
        {"xfce", "tst_rest_enforcement", "escape_attempts", "another program full-screen over every monitor",
         Expectation::Skip, x11_no_fullscreen_monitors},
        {"gnome-wayland", "tst_rest_enforcement", "escape_attempts", "another program full-screen over every monitor",
         Expectation::Skip, x11_no_fullscreen_monitors},
        {"gnome-wayland-2-monitors", "tst_rest_enforcement", "escape_attempts",
         "another program full-screen over every monitor", Expectation::Skip, x11_no_fullscreen_monitors},
        {"gnome-x11", "tst_rest_enforcement", "escape_attempts", "another program full-screen over every monitor",
         Expectation::Skip, x11_no_fullscreen_monitors},
        {"plasma", "tst_rest_enforcement", "escape_attempts", "another program full-screen over every monitor",
         Expectation::Skip, x11_no_fullscreen_monitors},
        // GNOME Shell with the rest forced onto Wayland: mutter 43 has no layer
        // shell, and the rest is a full-screen xdg toplevel.
        {"gnome-wayland-2-monitors:wayland", "tst_rest_enforcement", "initTestCase", nullptr, Expectation::Skip,
         "judged on one monitor (gnome-wayland): mutter 43 keeps a Wayland client's full-screen window above others "
         "only while it has the focus, which a second monitor's cover never has"},
        {"gnome-wayland:wayland", "tst_rest_enforcement", "escape_attempts", nullptr, Expectation::Skip,
         gnome_wayland_rest},
        {"gnome-wayland:wayland", "tst_rest_enforcement", "rest_asks_again_for_a_refused_keyboard", nullptr,
         Expectation::Skip,
         "the refusal is X11 focus-stealing prevention, by the user's time on the X server, which a rest on Wayland "
         "does not meet"},
        // Not a failure to expect but what the case can judge there: the screen
        // is judged before another window takes the focus.
        {"gnome-wayland:wayland", "tst_rest_enforcement", "rest_screen_covers_everything", nullptr, Expectation::Fail,
         gnome_wayland_rest},
        {"plasma:wayland", "tst_rest_enforcement", "escape_attempts", "another program full-screen over every monitor",
         Expectation::Skip, x11_no_fullscreen_monitors},
        {"plasma:wayland", "tst_rest_enforcement", "escape_attempts", "another program full-screen and focused",
         Expectation::Skip,
         "not yet reliable: once in about seventeen runs KWin's active window stayed another window of the test's "
         "for 5 s, not the rest's overlay; whether the overlay lost the keys or KWin only reports so is not known"},
        {"plasma:wayland", "tst_rest_enforcement", "rest_asks_again_for_a_refused_keyboard", nullptr, Expectation::Skip,
         "the refusal is X11 focus-stealing prevention, by the user's time on the X server; a rest on Wayland is an "
         "overlay that KWin hands the keyboard as it asks for it exclusively"},
        {"xfce", "tst_rest_enforcement", "escape_attempts", "a new window that stays above", Expectation::Fail,
         "xfwm4 keeps another program's keep-above window over the rest screen"},
        {"xfce", "tst_rest_enforcement", "monitors_come_and_go", "the rest screen's monitor", Expectation::Fail,
         "xfwm4 stacks its panel over the rest screen once the rest screen's monitor is back "
         "(its compositor still shows the rest: it draws a full-screen window unredirected)"},
        // The Windows build under Wine on openbox
        {"wine", "tst_exits", "exit_ends_with_zero", "exit button, normal, resting", Expectation::Skip,
         wine_fast_clock},
        {"wine", "tst_exits", "exit_ends_with_zero", "exit button, normal, stopped rest counting", Expectation::Skip,
         wine_fast_clock},
        {"wine", "tst_close", "close_gets_the_settings_window_out_of_the_way", nullptr, Expectation::Skip,
         wine_fast_clock},
        {"wine", "tst_close", "rest_cannot_be_closed", nullptr, Expectation::Skip,
         "under Wine on openbox the X keyboard focus stays on the settings window: Wine does not move it to the "
         "rest it makes the foreground window (on Windows the rest's keyboard hook holds the keys, tst_windows_rest)"},
        // sway and weston
        {"sway", "tst_rest_enforcement", "escape_attempts", "show desktop", Expectation::Skip,
         "sway has no showing the desktop"},
        {"sway", "tst_rest_enforcement", "escape_attempts", "rest screen minimised", Expectation::Skip,
         "sway has no minimising"},
        {"sway", "tst_rest_enforcement", "escape_attempts", "cover taken out of full screen", Expectation::Skip,
         "the covers are overlays of the layer shell, which have no full-screen state to leave"},
        {"sway", "tst_rest_enforcement", "rest_asks_again_for_a_refused_keyboard", nullptr, Expectation::Skip,
         "the refusal is X11 focus-stealing prevention, by the user's time on the X server; sway hands the "
         "keyboard to an overlay that asks for it exclusively"},
        {"sway", "tst_rest_enforcement", "lock_screen_stays_above_the_rest", "keyboard held", Expectation::Fail,
         "sway 1.7 gives the keyboard back to the rest: as swaylock's input inhibitor starts, "
         "seat_set_exclusive_client (sway/input/seat.c) takes it from the rest's overlay, and as the lock maps, "
         "arrange_layers (sway/desktop/layer_shell.c) hands it to the oldest overlay that asks for it, the "
         "rest's, and draws the lock below that one. The rest gets a keyboard leave and enter in one go and holds "
         "the keyboard and keys; nothing a client is sent tells it of the lock, which stays under the rest until "
         "the rest ends"},
        {"sway", "tst_rest_enforcement", "monitors_come_and_go", nullptr, Expectation::Skip,
         "sway 1.7 cannot take a headless output away, and one disabled keeps its Wayland output: Qt keeps the "
         "screen (monitor_plugged_in_during_the_rest_is_covered plugs one in)"},
        {"sway", "tst_rest_enforcement", "picture_is_the_centred_crop_on_every_monitor", nullptr, Expectation::Skip,
         "the rest's overlays are in no list of sway's and are found by their pixels, black or a picture's "
         "halves, which the marked picture is not; sway's outputs are at a scale of 1, where the crop is "
         "judged under X11"},
        {"weston", "tst_wayland_platform", "platform_choice", nullptr, Expectation::Skip,
         "weston runs no XWayland here: the choice needs sway with XWayland"},
        {"weston", "tst_wayland_platform", "rest_is_an_overlay_under_sway", nullptr, Expectation::Skip,
         "weston 10 has no layer shell: its rest is a full-screen window"},
        {"sway", "tst_tray_menu", "open_settings_brings_the_window_back", "under another window", Expectation::Fail,
         "a Wayland client cannot raise its own window: sway grants xdg-activation only with a token from the "
         "user's input to the client, and a tray menu chosen in waybar gives it none"},
        {"weston", "tst_tray_menu", "open_settings_brings_the_window_back", "under another window", Expectation::Fail,
         "a Wayland client cannot raise its own window: weston 10 has no xdg-activation"},
        {"sway", "tst_exits", "exit_ends_with_zero", "exit button, normal, resting", Expectation::Skip,
         exit_button_under_the_rest},
        {"sway", "tst_exits", "exit_ends_with_zero", "exit button, normal, stopped rest counting", Expectation::Skip,
         exit_button_under_the_rest},
        {"sway", "tst_exits", "exit_ends_with_zero", "exit button, minimised, resting", Expectation::Skip,
         exit_button_under_the_rest},
        {"sway", "tst_exits", "exit_ends_with_zero", "exit button, minimised, stopped rest counting", Expectation::Skip,
         exit_button_under_the_rest},
        {"sway", "tst_exits", "exit_ends_with_zero", "exit button, closed and restored, idle", Expectation::Skip,
         "no task bar: a closed Wayland window comes back through the tray alone (the rows minimised)"},
        {"weston", "tst_exits", "exit_ends_with_zero", "exit button, normal, resting", Expectation::Skip,
         exit_button_under_the_rest},
        {"weston", "tst_exits", "exit_ends_with_zero", "exit button, normal, stopped rest counting", Expectation::Skip,
         exit_button_under_the_rest},
        {"weston", "tst_exits", "exit_ends_with_zero", "exit button, minimised, resting", Expectation::Skip,
         exit_button_under_the_rest},
        {"weston", "tst_exits", "exit_ends_with_zero", "exit button, minimised, stopped rest counting",
         Expectation::Skip, exit_button_under_the_rest},
        {"weston", "tst_exits", "exit_ends_with_zero", "exit button, closed and restored, idle", Expectation::Skip,
         "no task bar: a closed Wayland window comes back through the tray alone (the rows minimised)"},
        {"weston", "tst_exits", "exit_ends_with_zero", "tray item, minimised, resting", Expectation::Skip,
         "weston's close is a click on the title bar, under the rest"},
        {"weston", "tst_exits", "exit_ends_with_zero", "tray item, minimised, stopped rest counting", Expectation::Skip,
         "weston's close is a click on the title bar, under the rest"},
        {"sway", "tst_cycle", "rest_comes_counts_down_goes_and_comes_again", "square picture", Expectation::Skip,
         "the path typed into the file dialog at times does not match the twin's field on sway (once in twelve runs "
         "on two busy cores, its cause not found yet); weston chooses the picture"},
        {"sway", "tst_close", "rest_cannot_be_closed", "window manager's close request", Expectation::Skip,
         "the rest is a layer surface, which sway has no close for"},
        {"weston", "tst_close", "rest_cannot_be_closed", "window manager's close request", Expectation::Skip,
         "weston closes a window only from the title bar its client draws, and the rest has none"},
        // GNOME Shell and Plasma; "gnome-wayland:wayland" is the program forced onto Wayland there.
        {"gnome-wayland:wayland", "tst_tray_menu", "open_settings_brings_the_window_back", "under another window",
         Expectation::Fail,
         "a Wayland client that is not clicked may not take the focus, and Qt 6.4 asks for no attention there"},
        {"plasma:wayland", "tst_tray_menu", "open_settings_brings_the_window_back", "under another window",
         Expectation::Fail,
         "a Wayland client that is not clicked may not take the focus, and Qt 6.4 asks for no attention there"},
        {"gnome-wayland:wayland", "tst_exits", "exit_ends_with_zero", "exit button, normal, resting", Expectation::Skip,
         no_click_past_the_rest},
        {"gnome-wayland:wayland", "tst_exits", "exit_ends_with_zero", "exit button, normal, stopped rest counting",
         Expectation::Skip, no_click_past_the_rest},
        {"gnome-wayland:wayland", "tst_exits", "exit_ends_with_zero", "exit button, minimised, resting",
         Expectation::Skip, no_click_past_the_rest},
        {"gnome-wayland:wayland", "tst_exits", "exit_ends_with_zero", "exit button, minimised, stopped rest counting",
         Expectation::Skip, no_click_past_the_rest},
        {"gnome-wayland:wayland", "tst_exits", "exit_ends_with_zero", "exit button, closed and restored, idle",
         Expectation::Skip, "with a tray, a closed window is hidden on Wayland, where only the tray brings it back"},
        {"plasma:wayland", "tst_exits", "exit_ends_with_zero", "exit button, normal, resting", Expectation::Skip,
         no_click_past_the_rest},
        {"plasma:wayland", "tst_exits", "exit_ends_with_zero", "exit button, normal, stopped rest counting",
         Expectation::Skip, no_click_past_the_rest},
        {"plasma:wayland", "tst_exits", "exit_ends_with_zero", "exit button, minimised, resting", Expectation::Skip,
         no_click_past_the_rest},
        {"plasma:wayland", "tst_exits", "exit_ends_with_zero", "exit button, minimised, stopped rest counting",
         Expectation::Skip, no_click_past_the_rest},
        {"plasma:wayland", "tst_exits", "exit_ends_with_zero", "exit button, closed and restored, idle",
         Expectation::Skip, "with a tray, a closed window is hidden on Wayland, where only the tray brings it back"},
        {"gnome-wayland-without-tray:wayland", "tst_exits", "exit_ends_with_zero", "exit button, normal, resting",
         Expectation::Skip, no_click_past_the_rest},
        {"gnome-wayland-without-tray:wayland", "tst_exits", "exit_ends_with_zero",
         "exit button, normal, stopped rest counting", Expectation::Skip, no_click_past_the_rest},
        {"plasma:wayland", "tst_exits", "exit_ends_with_zero", nullptr, Expectation::Skip, kwin_overlay_unseen},
        {"plasma:wayland", "tst_close", "close_gets_the_settings_window_out_of_the_way", nullptr, Expectation::Skip,
         kwin_overlay_unseen},
        {"plasma:wayland", "tst_close", "rest_cannot_be_closed", nullptr, Expectation::Skip, kwin_overlay_unseen},
        {"plasma:wayland", "tst_cycle", "rest_comes_counts_down_goes_and_comes_again", nullptr, Expectation::Skip,
         kwin_overlay_unseen},
        {"gnome-wayland", "tst_rest_enforcement", "escape_attempts", "show desktop", Expectation::Skip,
         gnome_no_show_desktop},
        {"gnome-wayland-2-monitors", "tst_rest_enforcement", "escape_attempts", "show desktop", Expectation::Skip,
         gnome_no_show_desktop},
        {"gnome-x11", "tst_rest_enforcement", "escape_attempts", "show desktop", Expectation::Skip,
         gnome_no_show_desktop},
        // tst_entry's rest checks, named apart as tags of its one case.
        {"gnome-wayland:wayland", "tst_entry", "windows_belong_to_the_entry", "rest out of the task bar",
         Expectation::Fail,
         "a Wayland client cannot keep a window out of GNOME Shell's task list and switcher: xdg-shell has no such "
         "state, and mutter 43 no layer shell for an overlay"},
        {"plasma:wayland", "tst_entry", "windows_belong_to_the_entry", "rest tied to the entry", Expectation::Fail,
         "the rest is an overlay of the layer shell there, and a layer surface carries no app id"},
        // Not a failure to expect but what the case can judge there: the screen
        // is judged before another window takes the focus.
        {"xfce", "tst_rest_enforcement", "rest_screen_covers_everything", nullptr, Expectation::Fail,
         "xfwm4 sets no _NET_WM_STATE_ABOVE on a full-screen window and keeps it above its panels and other windows "
         "only while it has the focus"},
    };
    return rows;
}

} // namespace desktop
