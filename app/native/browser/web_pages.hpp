#pragma once
// Opening web links and translated pages: in the user's default browser, or in a Chromium of
// our own that carries the translating extension. Each call blocks its thread (opening a
// translated page waits up to about 10 s for the server); call them off the main thread.

#include <optional>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace browser {

// Opens an http or https link in the default browser. Errors: "only http(s) links can be
// opened" (nothing is opened), "could not open {address}: {system error}".
util::Result<void, std::string> open_url(const std::string& url);

// Starts the server unless it runs, waits for it, then opens the translated copy of `url`
// (with "https://" in front unless it begins with "http") in the default browser. Errors:
// "no URL", "could not open the browser: {system error}". A server that does not come up does
// not stop the opening: the browser then shows that nothing answers.
util::Result<void, std::string> open_web_translation(const std::string& url, const std::string& target);

// The browser's arguments: its own profile, our extension, no first-run questions, and the
// address last. Web security stays on: pages in this profile must not read other origins
// (our local servers included); the extension reaches the server through its host permission.
std::vector<std::string> browser_arguments(const std::string& profile, const std::string& extension,
                                           const std::string& address);

// Starts the server unless it runs, then Chromium with its own profile and the translating
// extension at `url` (the default start page when absent or blank). Error: "could not launch
// Chromium: {system error}".
util::Result<void, std::string> launch_translate_browser(const std::optional<std::string>& url);

}  // namespace browser
