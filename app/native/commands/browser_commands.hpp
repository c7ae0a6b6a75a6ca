#pragma once
// The page's commands that open web links and translated web pages. Each answers null, or the
// error text of the browser module (browser/web_pages.hpp).

#include <optional>
#include <string>

#include "commands/call.hpp"

namespace commands {

// Opens an http(s) link in the default browser.
void open_url_cmd(Call call, std::string url);

// Opens the translated copy of a page in the default browser; no target means "en".
void open_web_cmd(Call call, std::string url, std::optional<std::string> target);

// Starts the live translating browser at `url`, or at its start page.
void open_browse_cmd(Call call, std::optional<std::string> url);

}  // namespace commands
