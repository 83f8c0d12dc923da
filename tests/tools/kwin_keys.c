/* Types keys into KWin on Wayland through its fake-input interface, as a
 * hardware keyboard would: KWin 5.27 offers no virtual keyboard to clients, and
 * XWayland hands no XTEST keys to its own. Arguments are Linux key codes, each
 * pressed and released in turn; "+" joins a code held down over the next one
 * (29+30 is ctrl+a). "click:X,Y,BUTTON" moves the pointer there and clicks
 * (1 left, 2 middle, 3 right).
 *
 *   kwin_keys CODE[+CODE...]|click:X,Y,BUTTON ...
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <linux/input-event-codes.h>
#include <wayland-client.h>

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
        if (sscanf(argv[i], "click:%d,%d,%d", &x, &y, &button) == 3) {
            const unsigned code = button == 3 ? BTN_RIGHT : button == 2 ? BTN_MIDDLE : BTN_LEFT;
            org_kde_kwin_fake_input_pointer_motion_absolute(fake_input, wl_fixed_from_int(x), wl_fixed_from_int(y));
            wl_display_roundtrip(display);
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
