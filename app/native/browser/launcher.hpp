#pragma once
// Starts the programs that show pages to the user (the default browser's opener, Chromium).
// Tests install a recording stand-in so that nothing reaches the desktop.

#include <string>
#include <vector>

#include "util/result.hpp"

namespace browser {

// The opener of the user's default browser, and the browser of the live translation.
inline constexpr const char* kOpenProgram = "/usr/bin/xdg-open";
inline constexpr const char* kBrowserProgram = "/usr/bin/chromium";

class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts argv[0] (an absolute path) with argv[1..], never through a shell, and does not
    // wait for it. Fails with the system's error text when it cannot be started.
    virtual util::Result<void, std::string> start(const std::vector<std::string>& argv) = 0;
};

// The installed launcher, else the one that starts real processes. Any thread may call it.
Launcher& launcher();

// Installs `replacement` (owned by the caller, alive until it is replaced); nullptr restores the
// real one. For tests.
void set_launcher(Launcher* replacement);

}  // namespace browser
