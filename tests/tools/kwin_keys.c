/* Types keys into KWin on Wayland through its fake-input interface, as a
 * hardware keyboard would: KWin 5.27 offers no virtual keyboard to clients, and
 * XWayland hands no XTEST keys to its own. Arguments are Linux key codes, each
 * pressed and released in turn; "+" joins a code held down over the next one
 * (29+30 is ctrl+a). "move:X,Y" moves the pointer there, "xwait:X,Y" waits
 * (up to two seconds) until XWayland has it there too, "button:B" clicks (1
 * left, 2 middle, 3 right): a button from a later connection than the move's
 * is lost.
 *
 *   kwin_keys CODE[+CODE...]|move:X,Y|xwait:X,Y|button:B ...
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <linux/input-event-codes.h>
#include <time.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input *fake_input;

static void global_added(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                         uint32_t version)
{
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void global_removed(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = {global_added, global_removed};

/* Whether XWayland's pointer reaches the point within two seconds. */
static int x_pointer_reaches(int x, int y)
{
    xcb_connection_t *x_server = xcb_connect(NULL, NULL);
    int there = 0;
    if (xcb_connection_has_error(x_server) == 0) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x_server)).data->root;
        for (int tries = 0; tries < 200 && !there; ++tries) {
            xcb_query_pointer_reply_t *reply
                = xcb_query_pointer_reply(x_server, xcb_query_pointer(x_server, root), NULL);
            there = reply && reply->root_x == x && reply->root_y == y;
            free(reply);
            if (!there)
                nanosleep(&(struct timespec){0, 10000000}, NULL);
        }
    }
    xcb_disconnect(x_server);
    return there;
}

int main(int argc, char *argv[])
{
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "kwin_keys: no Wayland display\n");
        return 2;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!fake_input) {
        fprintf(stderr, "kwin_keys: the compositor has no fake input\n");
        return 2;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "tolumar tests", "types the test's keys");
    for (int i = 1; i < argc; ++i) {
        int x, y, button;
        if (sscanf(argv[i], "move:%d,%d", &x, &y) == 2) {
            org_kde_kwin_fake_input_pointer_motion_absolute(fake_input, wl_fixed_from_int(x), wl_fixed_from_int(y));
            wl_display_roundtrip(display);
            continue;
        }
        if (sscanf(argv[i], "xwait:%d,%d", &x, &y) == 2) {
            if (!x_pointer_reaches(x, y))
                fprintf(stderr, "kwin_keys: XWayland's pointer did not come to %d,%d\n", x, y);
            continue;
        }
        if (sscanf(argv[i], "button:%d", &button) == 1) {
            const unsigned code = button == 3 ? BTN_RIGHT : button == 2 ? BTN_MIDDLE : BTN_LEFT;
            org_kde_kwin_fake_input_button(fake_input, code, WL_POINTER_BUTTON_STATE_PRESSED);
            org_kde_kwin_fake_input_button(fake_input, code, WL_POINTER_BUTTON_STATE_RELEASED);
            wl_display_roundtrip(display);
            continue;
        }
        unsigned codes[8];
        int n = 0;
        for (char *part = strtok(argv[i], "+"); part && n < 8; part = strtok(NULL, "+"))
            codes[n++] = (unsigned)strtoul(part, NULL, 10);
        for (int k = 0; k < n; ++k)
            org_kde_kwin_fake_input_keyboard_key(fake_input, codes[k], WL_KEYBOARD_KEY_STATE_PRESSED);
        for (int k = n - 1; k >= 0; --k)
            org_kde_kwin_fake_input_keyboard_key(fake_input, codes[k], WL_KEYBOARD_KEY_STATE_RELEASED);
        /* One key at a time reaches the client, as from a hand. */
        wl_display_roundtrip(display);
    }
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
