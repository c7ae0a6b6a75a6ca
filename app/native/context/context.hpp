#pragma once
// The application context: the fixed description of the application that the desktop shell
// reads once at start-up (identity, the one window, the page's security policy, the updater's
// settings, the default window icon). Every value is a build-time constant; the page's own
// files are in embedded_files.hpp.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "context/semver.hpp"

namespace context {

struct Identity {
    std::string_view product_name;  // also the display name
    std::string_view version_text;  // what app_version_cmd answers
    SemVer version;
    // Names the application's configuration and data folders.
    std::string_view identifier;
    std::string_view package_name;
};

// The one window. The usual attributes go without saying: resizable, can be minimised,
// maximised and closed, decorated, visible and focused when created; never full-screen,
// transparent, always on top or on every workspace. Its position is restored at start-up.
struct WindowConfig {
    std::string_view label;
    std::string_view entry;  // path of the entry document in the embedded files
    std::string_view title;
    double width = 0;   // logical pixels
    double height = 0;  // logical pixels
    // The smallest size the user can give it: the page is laid out to show everything whole
    // down to this size.
    double min_width = 0;   // logical pixels
    double min_height = 0;  // logical pixels
    bool resizable = true;
};

struct UpdaterConfig {
    // The feed addresses (OV_UPDATE_FEED replaces them at run time).
    std::array<std::string_view, 1> endpoints;
    // Base64 text of the minisign public key that update packages are verified against.
    std::string_view pubkey;
};

struct Context {
    Identity identity;
    WindowConfig window;
    // Sent with every file of the page as its Content-Security-Policy header.
    std::string_view content_security_policy;
    UpdaterConfig updater;
    // 32 x 32 RGBA pixels.
    std::span<const std::uint8_t, 4096> window_icon;
};

// The context; cannot fail.
const Context& get();

}  // namespace context
