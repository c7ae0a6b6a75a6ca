#pragma once
// The copy chord heard through XInput 2.1 raw key events, on a connection of its own to the X
// server. From XInput 2.1 on, raw events reach a listener on the root window whatever grabs other
// clients hold, and listening needs no grab: nothing is altered or held back.
//
// The connection goes through XCB, not Xlib: Xlib's error handlers are process-wide and belong
// to GDK, which would then run on this thread for errors of this connection.
//
// The chord is recognised by meaning, not position: a key press counts when that key types "c"
// at its base level in the active layout group (or, where no key does, in the first group where
// one does, as with a Russian layout) while a key the modifier map binds to Control or Mod4 is
// held. Held modifiers are followed from the raw events themselves, since a state query made
// after the event may already see the keys released. The layout and modifier map are read again
// whenever the server announces a change.

#include <memory>
#include <string>

#include "platform/key_source.hpp"

namespace platform {

class XKeySource : public KeySource {
public:
    // `display`: an X display name such as ":5"; empty for $DISPLAY.
    explicit XKeySource(std::string display = {});
    ~XKeySource() override;
    XKeySource(const XKeySource&) = delete;
    XKeySource& operator=(const XKeySource&) = delete;

    // Connects, reads the keymap and the modifier map, and asks for XInput 2.1. Any failure
    // closes the connection again.
    bool open() override;
    // Selects raw key presses and releases of all master devices on the root window, and the XKB
    // notifications of a new keymap, map or layout group (both as checked requests).
    bool subscribe() override;
    // Blocks in the connection until it breaks.
    void listen(const std::function<void(bool chord)>& on_press) override;

    struct Connection;

private:
    std::string display_;
    std::unique_ptr<Connection> connection_;
};

}  // namespace platform
