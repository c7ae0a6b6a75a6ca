/*
 * Pins down the text that Config::to_toml produces and shows that from_toml_str turns it back into
 * an equal Config. Two tests compare the whole output byte for byte, so a change in key order,
 * blank lines or default values shows up there. The others cover values that are hard to quote and
 * values that must be refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "config/config.hpp"

namespace {

using config::Config;

TEST(ConfigWrite, DefaultsHaveTheFixedLayout) {
    auto text = Config::to_toml(Config::defaults());
    ASSERT_TRUE(text.ok()) << text.error().message();
    // Values equal to the default are written out too, even the empty helper. Targets come in key
    // order because they are kept in a sorted map, and an empty endpoint list takes the short form
    // `endpoints = []`.
    EXPECT_EQ(*text,
              "base_url = \"http://localhost:8000/v1\"\n"
              "api_key = \"vulk\"\n"
              "model = \"Hy-MT2-7B-4bit\"\n"
              "\n"
              "[targets]\n"
              "en = \"English\"\n"
              "es = \"Spanish\"\n"
              "fr = \"French\"\n"
              "ko = \"Korean\"\n"
              "zh = \"Chinese\"\n"
              "\n"
              "[hotkey]\n"
              "window_ms = 400\n"
              "\n"
              "[online]\n"
              "enabled = false\n"
              "endpoints = []\n"
              "\n"
              "[ane]\n"
              "enabled = true\n"
              "helper = \"\"\n");
}

// Shared by the layout test and the round trip. It has no targets, which must still give a bare
// [targets] header because reading requires that table, and its second endpoint has only a model.
Config with_two_endpoints() {
    Config config;
    config.targets.clear();
    config.online.enabled = true;
    config.online.endpoints = {{"Relay", "https://relay.example/v1", "rk", "big"}, {"", "", "", "small"}};
    config.ane = {false, "/usr/lib/orvane/ov-ane"};
    return config;
}

// `enabled` must come before the first [[online.endpoints]] header, as a key after it would belong
// to that endpoint. The `endpoints = []` line has to disappear, since TOML forbids defining the
// same name twice.
TEST(ConfigWrite, EndpointsBecomeAnArrayOfTablesInsideOnline) {
    auto text = Config::to_toml(with_two_endpoints());
    ASSERT_TRUE(text.ok()) << text.error().message();
    EXPECT_EQ(*text,
              "base_url = \"http://localhost:8000/v1\"\n"
              "api_key = \"vulk\"\n"
              "model = \"Hy-MT2-7B-4bit\"\n"
              "\n"
              "[targets]\n"
              "\n"
              "[hotkey]\n"
              "window_ms = 400\n"
              "\n"
              "[online]\n"
              "enabled = true\n"
              "\n"
              "[[online.endpoints]]\n"
              "label = \"Relay\"\n"
              "base_url = \"https://relay.example/v1\"\n"
              "api_key = \"rk\"\n"
              "model = \"big\"\n"
              "\n"
              "[[online.endpoints]]\n"
              "label = \"\"\n"
              "base_url = \"\"\n"
              "api_key = \"\"\n"
              "model = \"small\"\n"
              "\n"
              "[ane]\n"
              "enabled = false\n"
              "helper = \"/usr/lib/orvane/ov-ane\"\n");
}

TEST(ConfigWrite, EveryValueReadsBackUnchanged) {
    // Sized up front, so the reference `odd` taken below stays valid.
    std::vector<Config> cases(3);
    cases[0] = Config::defaults();
    cases[1] = with_two_endpoints();
    Config& odd = cases[2];
    odd.base_url = "quote \" backslash \\ newline \n tab \t cr \r";
    // The length is given because a plain literal would end at the NUL. It counts all 24 bytes,
    // from the "n" to the escape character.
    odd.api_key = std::string("nul \0 bell \x07 del \x7f esc \x1b", 24);
    odd.model = "ünïcödé 模型 🚀 '''";
    // These keys need quotes when written. Unquoted, "a.b" would read back as a table "a" with a
    // key "b", and an empty key would be a syntax error.
    odd.targets = {{"zh tw", "with space"}, {"", "empty key"}, {"a.b", "dotted"}, {"ключ", "non-ASCII key"}};
    odd.hotkey.window_ms = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Text that looks like TOML syntax must stay plain text.
    odd.online.endpoints = {{"\"x\"", "[y]", "=", "#"}};
    odd.ane.helper = "C:\\path with\\backslashes";
    for (const auto& config : cases) {
        auto text = Config::to_toml(config);
        ASSERT_TRUE(text.ok()) << text.error().message();
        auto back = Config::from_toml_str(*text);
        ASSERT_TRUE(back.ok()) << back.error().message() << "\n" << *text;
        EXPECT_EQ(*back, config) << *text;
    }
}

TEST(ConfigWrite, RefusesWhatTomlCannotHold) {
    Config too_big;
    // One more than the signed maximum, the smallest value that has to be refused. The round trip
    // above uses the maximum itself.
    too_big.hotkey.window_ms = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
    auto text = Config::to_toml(too_big);
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().message(),
              "config error: hotkey.window_ms: 9223372036854775808 is out of range for a TOML integer");

    Config bad_bytes;
    // The byte ff cannot occur in UTF-8, and a TOML document must be UTF-8.
    bad_bytes.model = "m\xff";
    auto bytes = Config::to_toml(bad_bytes);
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error().message(), "config error: model is not valid UTF-8");
}

}  // namespace
