/*
 * Checks what TranslateError's factory functions produce: the kind, the exact text shown to the
 * user and, for a missing pair, the two language codes. A table sets each ready-made error beside
 * its expected kind and message, and one loop compares them. Messages are compared whole, so a
 * changed word, space or full stop in the texts must be changed here as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error/translate_error.hpp"

namespace {

using error::TranslateError;

TEST(TranslateError, EachVariantHasItsMessage) {
    struct Case {
        TranslateError error;
        TranslateError::Kind kind;
        std::string message;
    };
    // The NotDownloaded rows show how a name is found: " EN " is trimmed and lower-cased to en and
    // reads English, while the underscore makes en_US invalid, so its name is empty and the text
    // begins with the blank before the arrow. The code yue is valid but has no name, so it appears
    // upper-cased.
    const std::vector<Case> cases = {
        {TranslateError::Unreachable("http://localhost:8000/v1/chat/completions: Connection refused"),
         TranslateError::Kind::Unreachable,
         "Nimbo not reachable on http://localhost:8000/v1/chat/completions: Connection refused. "
         "Is the Nimbo server running?"},
        {TranslateError::ModelNotServed("m1"), TranslateError::Kind::ModelNotServed,
         "Nimbo model 'm1' not served. Load it in Nimbo or change `model` in config.toml"},
        {TranslateError::BadResponse("HTTP 500 Internal Server Error: boom"), TranslateError::Kind::BadResponse,
         "Nimbo returned an unexpected response: HTTP 500 Internal Server Error: boom"},
        {TranslateError::Message("Sign-in failed: wrong password"), TranslateError::Kind::Message,
         "Sign-in failed: wrong password"},
        {TranslateError::AneUnavailable("ov-ane helper not found"), TranslateError::Kind::AneUnavailable,
         "On-device translation unavailable: ov-ane helper not found"},
        {TranslateError::Config("/home/u/.config/orvane: Permission denied"), TranslateError::Kind::Config,
         "config error: /home/u/.config/orvane: Permission denied"},
        // The names come from the validated codes; the brackets repeat the codes as stored.
        {TranslateError::NotDownloaded("en", "ko"), TranslateError::Kind::NotDownloaded,
         "English -> Korean is not downloaded on this computer [en>ko]"},
        {TranslateError::NotDownloaded("zh-tw", "yue"), TranslateError::Kind::NotDownloaded,
         "Traditional Chinese -> YUE is not downloaded on this computer [zh-tw>yue]"},
        {TranslateError::NotDownloaded(" EN ", "ko"), TranslateError::Kind::NotDownloaded,
         "English -> Korean is not downloaded on this computer [ EN >ko]"},
        {TranslateError::NotDownloaded("", "ko"), TranslateError::Kind::NotDownloaded,
         " -> Korean is not downloaded on this computer [>ko]"},
        {TranslateError::NotDownloaded("en_US", "Fr"), TranslateError::Kind::NotDownloaded,
         " -> French is not downloaded on this computer [en_US>Fr]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind) << c.message;
        EXPECT_EQ(c.error.message(), c.message);
    }
}

TEST(TranslateError, AMissingPairKeepsItsCodesForTheCaller) {
    // The blanks around EN must survive: the message lookup trims a code, but from() returns what
    // was passed in.
    auto error = TranslateError::NotDownloaded(" EN ", "zh-tw");
    EXPECT_EQ(error.from(), " EN ");
    EXPECT_EQ(error.to(), "zh-tw");
}

}  // namespace
