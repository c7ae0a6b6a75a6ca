/*
 * Opens addresses by handing an argument list to the launcher, with kOpenProgram for links and
 * translated pages and kBrowserProgram for the translating browser. A plain link needs only a
 * scheme check; a translated page is opened only after this process's own server has answered; the
 * translating browser merely has a server started before it. A launcher failure comes back as
 * error text with a prefix saying what could not be opened.
 */
#include "browser/web_pages.hpp"

#include "browser/addresses.hpp"
#include "browser/launcher.hpp"
#include "browser/translate_server.hpp"
#include "util/text.hpp"

namespace browser {

util::Result<void, std::string> open_url(const std::string& url) {
    std::string address(util::trim(url));
    if (!address.starts_with("http://") && !address.starts_with("https://")) {
        return util::err(std::string("only http(s) links can be opened"));
    }
    auto started = launcher().start({kOpenProgram, address});
    if (!started) return util::err("could not open " + address + ": " + started.error());
    return {};
}

util::Result<void, std::string> open_web_translation(const std::string& url, const std::string& target) {
    std::string_view trimmed = util::trim(url);
    // A blank address ends here, before a server is started for it.
    if (trimmed.empty()) return util::err(std::string("no URL"));
    std::string page = with_scheme(trimmed);
    // The page's address goes only to a server that proves it is ours.
    if (auto own = ensure_own_translate_server(); !own) return util::err(own.error());
    auto started = launcher().start({kOpenProgram, page_address(page, target)});
    if (!started) return util::err("could not open the browser: " + started.error());
    return {};
}

std::vector<std::string> browser_arguments(const std::string& profile, const std::string& extension,
                                           const std::string& address) {
    return {
        "--user-data-dir=" + profile,
        "--load-extension=" + extension,
        "--no-first-run",
        "--no-default-browser-check",
        address,
    };
}

util::Result<void, std::string> launch_translate_browser(const std::optional<std::string>& url) {
    // Does not wait for the server to take connections, so Chromium may be up first.
    start_translate_server();
    std::string_view given = url ? util::trim(*url) : std::string_view();
    std::string address = with_scheme(given.empty() ? std::string_view(kDefaultStartPage) : given);
    std::vector<std::string> argv{kBrowserProgram};
    for (auto& arg : browser_arguments(profile_folder(), extension_folder(), address)) argv.push_back(std::move(arg));
    auto started = launcher().start(argv);
    if (!started) return util::err("could not launch Chromium: " + started.error());
    return {};
}

}  // namespace browser
