/*
 * Feeds TOML text straight to Config::from_toml_str, without touching the disk, and checks either
 * the fields that come out or the error message. The accepting tests cover a minimal text and one
 * that sets every section; the rejecting test is a table of broken texts that share a valid
 * beginning. The messages are compared word for word where the parser's own wording is not
 * involved, so rewording an error means changing the table too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.hpp"

namespace {

using config::Config;
using error::TranslateError;

// The four keys without which reading fails. [targets] stands last because keys after a table
// header belong to that table.
const std::string kRequired = R"(base_url = "http://h:1/v1"
api_key = "k"
model = "m"
[targets]
de = "German"
)";

TEST(ConfigRead, OnlyTheRequiredKeysGiveDefaultsForTheRest) {
    auto config = Config::from_toml_str(kRequired);
    // An ASSERT, because the lines below dereference the result and must not run on an error.
    ASSERT_TRUE(config.ok()) << config.error().message();
    EXPECT_EQ(config->base_url, "http://h:1/v1");
    EXPECT_EQ(config->api_key, "k");
    EXPECT_EQ(config->model, "m");
    // The targets of the file replace the default ones and are not merged with them: only "de" is
    // left.
    EXPECT_EQ(config->targets, (std::map<std::string, std::string>{{"de", "German"}}));
    EXPECT_EQ(config->hotkey.window_ms, 400u);
    EXPECT_FALSE(config->online.enabled);
    EXPECT_TRUE(config->online.endpoints.empty());
    EXPECT_TRUE(config->ane.enabled);
    EXPECT_EQ(config->ane.helper, "");
}

// The unknown keys are spread over the top level, [hotkey], [online], an endpoint and a table of
// their own, so ignoring them has to work at each level.
TEST(ConfigRead, ReadsEveryFieldAndIgnoresUnknownKeys) {
    auto config = Config::from_toml_str(R"(
base_url = "u"
api_key = "k"
model = "m"
colour = "blue"
targets = { "zh-tw" = "Traditional Chinese", en = "English" }

[hotkey]
window_ms = 9223372036854775807
extra = 1

[online]
enabled = true
also = [1, 2]

[[online.endpoints]]
label = "one"
base_url = "https://one/v1"
api_key = "k1"
model = "m1"
rank = 3

[[online.endpoints]]
model = "only a model"

[ane]
enabled = false
helper = "/opt/ov-ane"

[elsewhere]
x = 1
)");
    ASSERT_TRUE(config.ok()) << config.error().message();
    EXPECT_EQ(config->targets,
              (std::map<std::string, std::string>{{"en", "English"}, {"zh-tw", "Traditional Chinese"}}));
    // The largest signed 64-bit integer, which is the upper end for TOML; it must arrive without
    // loss in the unsigned field.
    EXPECT_EQ(config->hotkey.window_ms, 9223372036854775807u);
    EXPECT_TRUE(config->online.enabled);
    ASSERT_EQ(config->online.endpoints.size(), 2u);
    EXPECT_EQ(config->online.endpoints[0], (config::Endpoint{"one", "https://one/v1", "k1", "m1"}));
    // Unlike the top-level keys, those of an endpoint are optional, and a missing one becomes an
    // empty string.
    EXPECT_EQ(config->online.endpoints[1], (config::Endpoint{"", "", "", "only a model"}));
    EXPECT_FALSE(config->ane.enabled);
    EXPECT_EQ(config->ane.helper, "/opt/ov-ane");
}

struct Rejected {
    const char* name;
    std::string text;
    // The start of the message; the whole message when `exact`.
    std::string message;
    // False for syntax errors, where the text after the checked beginning comes from the TOML
    // parser.
    bool exact = true;
};

// A missing field is named by its bare key, as in `window_ms`, while a wrong type or value is
// named by its dotted path, as in `hotkey.window_ms`. Entries of the endpoints list are reported
// without their index. A negative window_ms has the right type, so it gets the "invalid value"
// message that quotes the number, whereas 1.5 is a type error.
TEST(ConfigRead, RejectsMissingKeysAndWrongTypes) {
    // Stops before any table header, so a case can still add top-level keys such as `hotkey =
    // 400`.
    const std::string base = "base_url = \"u\"\napi_key = \"k\"\nmodel = \"m\"\n";
    // Here [targets] is already open, so a case may only append further tables; a plain key would
    // be read as a target.
    const std::string full = base + "[targets]\nen = \"English\"\n";
    // Missing keys are reported in a fixed order that does not depend on the text: with both
    // base_url and api_key absent, base_url is the one named.
    const std::vector<Rejected> cases = {
        {"empty file", "", "config error: missing field `base_url`"},
        {"first missing wins", "model = \"m\"\n[targets]\n", "config error: missing field `base_url`"},
        {"no api_key", "base_url = \"u\"\nmodel = \"m\"\n[targets]\n", "config error: missing field `api_key`"},
        {"no model", "base_url = \"u\"\napi_key = \"k\"\n[targets]\n", "config error: missing field `model`"},
        {"no targets", base + "[hotkey]\nwindow_ms = 1\n", "config error: missing field `targets`"},
        {"hotkey without window_ms", full + "[hotkey]\n", "config error: missing field `window_ms`"},
        {"number as base_url", "base_url = 5\napi_key = \"k\"\nmodel = \"m\"\n[targets]\n",
         "config error: invalid type for `base_url`: expected a string, found integer"},
        {"number in targets", base + "[targets]\nen = 1\n",
         "config error: invalid type for `targets.en`: expected a string, found integer"},
        {"targets not a table", base + "targets = \"en\"\n",
         "config error: invalid type for `targets`: expected a table, found string"},
        {"negative window_ms", full + "[hotkey]\nwindow_ms = -1\n",
         "config error: invalid value for `hotkey.window_ms`: -1, expected a non-negative integer"},
        {"fractional window_ms", full + "[hotkey]\nwindow_ms = 1.5\n",
         "config error: invalid type for `hotkey.window_ms`: expected a non-negative integer, found float"},
        {"hotkey not a table", base + "hotkey = 400\n[targets]\n",
         "config error: invalid type for `hotkey`: expected a table, found integer"},
        {"enabled as text", full + "[online]\nenabled = \"yes\"\n",
         "config error: invalid type for `online.enabled`: expected a boolean, found string"},
        {"endpoints not a list", full + "[online]\nendpoints = \"x\"\n",
         "config error: invalid type for `online.endpoints`: expected an array, found string"},
        {"endpoint not a table", full + "[online]\nendpoints = [1]\n",
         "config error: invalid type for `online.endpoints`: expected a table, found integer"},
        {"endpoint label a number", full + "[[online.endpoints]]\nlabel = 2\n",
         "config error: invalid type for `online.endpoints.label`: expected a string, found integer"},
        {"helper a number", full + "[ane]\nhelper = 3\n",
         "config error: invalid type for `ane.helper`: expected a string, found integer"},
        {"not TOML", "base_url = \n", "config error: TOML parse error at line 1", false},
        {"duplicate key", base + "model = \"again\"\n[targets]\n", "config error: TOML parse error at line", false},
    };
    for (const auto& c : cases) {
        auto config = Config::from_toml_str(c.text);
        // Stops the test at the first text that is accepted, since error() is read right after.
        ASSERT_FALSE(config.ok()) << c.name;
        EXPECT_EQ(config.error().kind(), TranslateError::Kind::Config) << c.name;
        if (c.exact) {
            EXPECT_EQ(config.error().message(), c.message) << c.name;
        } else {
            EXPECT_EQ(config.error().message().rfind(c.message, 0), 0u) << c.name << ": " << config.error().message();
        }
    }
}

}  // namespace
