/*
 * Checks how addresses of the orvane scheme are recognised, turned into file paths and built from
 * them.
 */
#include "context/page_address.hpp"

#include <gtest/gtest.h>

namespace context {
namespace {

TEST(PageAddressTest, TellsThePagesOwnAddressesFromLookAlikes) {
    // The slash right after the host is required. It is what tells localhost from
    // localhost.example.com or from localhost with a port.
    const std::pair<const char*, bool> cases[] = {
        {"orvane://localhost/", true},
        {"orvane://localhost/index.html?x=1", true},
        {"orvane://localhost", false},
        {"orvane://localhost.example.com/", false},
        {"orvane://localhost:8080/", false},
        {"orvane://evil/", false},
        {"http://localhost/", false},
        {"about:blank", false},
        {"data:text/html,hi", false},
        {"", false},
    };
    for (const auto& [uri, ours] : cases) EXPECT_EQ(is_page_uri(uri), ours) << uri;
}

TEST(PageAddressTest, RequestedPathDecodesAndDropsQueryAndFragment) {
    // An empty path becomes the second argument, /index.html. Escapes are decoded once and dots
    // are kept: %2e%2e/secret gives /../secret, not /secret. An escape that is cut short or not
    // hexadecimal gives no path at all, as does a foreign scheme or host.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"orvane://localhost/", "/index.html"},
        {"orvane://localhost/main.js", "/main.js"},
        {"orvane://localhost/main.js?v=2#top", "/main.js"},
        {"orvane://localhost/i18n/fr.js", "/i18n/fr.js"},
        {"orvane://localhost/a%20b.png", "/a b.png"},
        {"orvane://localhost/%2e%2e/secret", "/../secret"},
        {"orvane://localhost/bad%2", std::nullopt},
        {"orvane://localhost/bad%zz", std::nullopt},
        {"orvane://elsewhere/main.js", std::nullopt},
        {"https://localhost/main.js", std::nullopt},
    };
    for (const auto& [uri, path] : cases) EXPECT_EQ(requested_path(uri, "/index.html"), path) << uri;
}

TEST(PageAddressTest, PageUriJoinsOriginAndPath) {
    EXPECT_EQ(page_uri("/index.html"), "orvane://localhost/index.html");
}

}  // namespace
}  // namespace context
