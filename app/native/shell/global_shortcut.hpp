#pragma once
// A system-wide key combination, grabbed on the X root window. Main thread only.

#include <functional>

#include "shortcut/accelerator.hpp"
#include "util/result.hpp"

namespace shell {

// Grabs the combination (whatever the state of Caps Lock and Num Lock) and runs `on_press` on
// the main thread once per press: while the key is held, its auto-repeat does not run it again. Fails without an X11 display,
// when the key is not on the keyboard, or when another client holds the combination (the X
// error's text, such as "BadAccess (attempt to access private resource denied)").
util::Result<void, std::string> grab_global_shortcut(const shortcut::Accelerator& accelerator,
                                                     std::function<void()> on_press);

}  // namespace shell
