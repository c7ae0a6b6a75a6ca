#include "commands/browser_commands.hpp"

#include "browser/web_pages.hpp"

namespace commands {

// The bodies start processes and wait for the local server, so they run on the blocking pool.

void open_url_cmd(Call call, std::string url) {
    call.blocking([url = std::move(url)] { return browser::open_url(url); });
}

void open_web_cmd(Call call, std::string url, std::optional<std::string> target) {
    call.blocking([url = std::move(url), target = target.value_or("en")] {
        return browser::open_web_translation(url, target);
    });
}

void open_browse_cmd(Call call, std::optional<std::string> url) {
    call.blocking([url = std::move(url)] { return browser::launch_translate_browser(url); });
}

}  // namespace commands
