#include "platform/x_key_source.hpp"

#include <algorithm>
#include <bitset>
#include <cstdlib>

#include <xcb/xcb.h>
#include <xcb/xinput.h>
// xkb.h names a member `explicit`, a C++ keyword; it is renamed while the header is read.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace platform {

namespace {

// X key codes fit in one byte.
using KeySet = std::bitset<256>;

template <typename T>
struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

// Every XKB event starts like this; the second byte tells which one it is.
struct XkbAnyEvent {
    uint8_t response_type;
    uint8_t xkb_type;
    uint16_t sequence;
    xcb_timestamp_t time;
    uint8_t device_id;
};

bool gives_c(xkb_keymap* keymap, xkb_keycode_t key, xkb_layout_index_t layout) {
    const xkb_keysym_t* syms = nullptr;
    int count = xkb_keymap_key_get_syms_by_level(keymap, key, layout, 0, &syms);
    for (int i = 0; i < count; ++i) {
        if (syms[i] == XKB_KEY_c) return true;
    }
    return false;
}

}  // namespace

struct XKeySource::Connection {
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    uint8_t xi_opcode = 0;
    uint8_t xkb_first_event = 0;
    int32_t keyboard = -1;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;

    KeySet c_keys;         // keys that type "c" in the layout group now in force
    KeySet chord_mods;     // keys the modifier map binds to Control or Mod4
    KeySet held;           // keys pressed and not yet released, as the raw events tell

    ~Connection() {
        if (state) xkb_state_unref(state);
        if (keymap) xkb_keymap_unref(keymap);
        if (context) xkb_context_unref(context);
        // Also for a connection that failed: xcb_connect always hands back an object to free.
        if (conn) xcb_disconnect(conn);
    }

    bool read_keymap() {
        xkb_keymap* fresh = xkb_x11_keymap_new_from_device(context, conn, keyboard, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!fresh) return false;
        xkb_state* fresh_state = xkb_x11_state_new_from_device(fresh, conn, keyboard);
        if (!fresh_state) {
            xkb_keymap_unref(fresh);
            return false;
        }
        if (state) xkb_state_unref(state);
        if (keymap) xkb_keymap_unref(keymap);
        keymap = fresh;
        state = fresh_state;
        find_c_keys();
        return true;
    }

    bool read_modifier_map() {
        xcb_generic_error_t* error = nullptr;
        XcbReply<xcb_get_modifier_mapping_reply_t> reply(
            xcb_get_modifier_mapping_reply(conn, xcb_get_modifier_mapping(conn), &error));
        std::free(error);
        if (!reply) return false;
        const int per_modifier = reply->keycodes_per_modifier;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
        KeySet mods;
        for (int modifier : {XCB_MAP_INDEX_CONTROL, XCB_MAP_INDEX_4}) {
            for (int i = 0; i < per_modifier; ++i) {
                xcb_keycode_t code = codes[modifier * per_modifier + i];
                if (code != 0) mods.set(code);
            }
        }
        chord_mods = mods;
        return true;
    }

    // The keys typing "c" at their base level in the group now in force; when none does (a
    // Russian layout), those of the first group that has one: the key applications treat as C.
    void find_c_keys() {
        KeySet found;
        const xkb_keycode_t first = xkb_keymap_min_keycode(keymap);
        const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255);
        for (xkb_keycode_t key = first; key <= last; ++key) {
            xkb_layout_index_t layout = xkb_state_key_get_layout(state, key);
            if (layout != XKB_LAYOUT_INVALID && gives_c(keymap, key, layout)) found.set(key);
        }
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts(keymap);
        for (xkb_layout_index_t layout = 0; found.none() && layout < layouts; ++layout) {
            for (xkb_keycode_t key = first; key <= last; ++key) {
                if (layout < xkb_keymap_num_layouts_for_key(keymap, key) && gives_c(keymap, key, layout)) found.set(key);
            }
        }
        c_keys = found;
    }

    void on_xkb_event(const xcb_generic_event_t* event) {
        const auto* any = reinterpret_cast<const XkbAnyEvent*>(event);
        switch (any->xkb_type) {
            case XCB_XKB_NEW_KEYBOARD_NOTIFY:
            case XCB_XKB_MAP_NOTIFY:
                // A keymap that cannot be read now keeps the last one in force.
                read_keymap();
                read_modifier_map();
                break;
            case XCB_XKB_STATE_NOTIFY: {
                const auto* s = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
                xkb_state_update_mask(state, s->baseMods, s->latchedMods, s->lockedMods,
                                      static_cast<xkb_layout_index_t>(s->baseGroup),
                                      static_cast<xkb_layout_index_t>(s->latchedGroup),
                                      static_cast<xkb_layout_index_t>(s->lockedGroup));
                find_c_keys();
                break;
            }
            default:
                break;
        }
    }

    void on_raw_key(const xcb_ge_generic_event_t* event, const std::function<void(bool)>& on_press) {
        if (event->event_type == XCB_INPUT_RAW_KEY_PRESS) {
            const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
            if (raw->detail > 255) return;
            const bool chord = c_keys.test(raw->detail) && (held & chord_mods).any();
            held.set(raw->detail);
            on_press(chord);
        } else if (event->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
            const auto* raw = reinterpret_cast<const xcb_input_raw_key_release_event_t*>(event);
            if (raw->detail <= 255) held.reset(raw->detail);
        }
    }
};

XKeySource::XKeySource(std::string display) : display_(std::move(display)) {}

XKeySource::~XKeySource() = default;

bool XKeySource::open() {
    connection_.reset();
    auto c = std::make_unique<Connection>();
    int screen_number = 0;
    c->conn = xcb_connect(display_.empty() ? nullptr : display_.c_str(), &screen_number);
    if (xcb_connection_has_error(c->conn)) return false;

    const xcb_setup_t* setup = xcb_get_setup(c->conn);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return false;
    c->root = screens.data->root;

    if (!xkb_x11_setup_xkb_extension(c->conn, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &c->xkb_first_event,
                                     nullptr)) {
        return false;
    }
    c->keyboard = xkb_x11_get_core_keyboard_device_id(c->conn);
    if (c->keyboard < 0) return false;
    c->context = xkb_context_new(
        static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!c->context) return false;
    // The keymap comes from the server, so there is nothing to look up; and nothing of the
    // keyboard may reach a log.
    xkb_context_set_log_fn(c->context, [](xkb_context*, xkb_log_level, const char*, va_list) {});
    if (!c->read_keymap() || !c->read_modifier_map()) return false;

    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c->conn, &xcb_input_id);
    if (!xi || !xi->present) return false;
    c->xi_opcode = xi->major_opcode;
    xcb_generic_error_t* error = nullptr;
    XcbReply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(c->conn, xcb_input_xi_query_version(c->conn, 2, 1), &error));
    std::free(error);
    if (!version) return false;
    if (version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1)) return false;

    connection_ = std::move(c);
    return true;
}

bool XKeySource::subscribe() {
    if (!connection_) return false;
    Connection& c = *connection_;

    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask{};
    mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.head.mask_len = 1;
    mask.bits = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
    xcb_generic_error_t* error =
        xcb_request_check(c.conn, xcb_input_xi_select_events_checked(c.conn, c.root, 1, &mask.head));
    if (error) {
        std::free(error);
        return false;
    }

    // Only what changes which key is C or which keys are Control and Super: a new keyboard, a
    // new map (setxkbmap, xmodmap), a new layout group. Modifier state changes are not asked for,
    // so ordinary typing wakes this thread only through the raw events.
    const uint16_t events =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const uint16_t map_parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                               XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                               XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                               XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    const uint16_t group_parts =
        XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = group_parts;
    details.stateDetails = group_parts;
    error = xcb_request_check(c.conn, xcb_xkb_select_events_aux_checked(c.conn, static_cast<xcb_xkb_device_spec_t>(c.keyboard),
                                                                         events, 0, 0, map_parts, map_parts, &details));
    if (error) {
        std::free(error);
        return false;
    }
    return true;
}

void XKeySource::listen(const std::function<void(bool chord)>& on_press) {
    if (!connection_) return;
    Connection& c = *connection_;
    // Blocks in the connection: no timer, no polling. Null means the connection broke.
    while (xcb_generic_event_t* event = xcb_wait_for_event(c.conn)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_GE_GENERIC) {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if (generic->extension == c.xi_opcode) c.on_raw_key(generic, on_press);
        } else if (type == c.xkb_first_event) {
            c.on_xkb_event(event);
        } else if (type == XCB_MAPPING_NOTIFY) {
            c.read_modifier_map();
        }
        // Each event is dropped here: nothing of it is kept.
        std::free(event);
    }
    connection_.reset();
}

}  // namespace platform
