#pragma once
// Where the selected-text hotkey hears the copy chord: a listen-only view of the keyboard that
// reduces every key event to "the copy chord was pressed" or nothing. Nothing it sees is altered,
// held back, logged or kept.
//
// All methods are called on the one listener thread.

#include <functional>

namespace platform {

class KeySource {
public:
    virtual ~KeySource() = default;

    // Gets access to the keyboard and reads its layout. False when there is no access (no
    // display, no suitable input extension, an unreadable layout); a failed attempt leaves
    // nothing open, so it may be retried for as long as it takes.
    virtual bool open() = 0;

    // Subscribes to the key events after a successful open(). False when the subscription is
    // refused.
    virtual bool subscribe() = 0;

    // Blocks until the connection to the keyboard breaks, calling `on_press` for each key press,
    // in order, with only whether it is the copy chord (Control or Super held with the key that
    // types "c"). Auto-repeat is never reported as a press.
    virtual void listen(const std::function<void(bool chord)>& on_press) = 0;
};

}  // namespace platform
