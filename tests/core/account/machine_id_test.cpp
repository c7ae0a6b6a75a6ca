/*
 * Checks how the text of a machine id file becomes the identity sent to the account server.
 * Well-formed text gives a fixed hashed id, and anything else gives one shared fallback.
 */
#include <gtest/gtest.h>

#include <regex>

#include "account/account.hpp"

namespace {

TEST(MachineId, HashesAWellFormedIdAndOtherwiseIsUnknown) {
    const std::string good = "0123456789abcdef0123456789abcdef";
    // Pinned: the identity a machine has must never change between builds.
    const std::string pinned = "ov-9F31DA12-B8FC-8EAD-7701-FCC4ECC6035F";
    struct Case {
        std::optional<std::string> file;
        std::string expected;
    };
    // Upper and lower case give the same identity, and a single final newline is allowed. A second
    // newline, 31 digits, or a g among the hex digits falls back to ov-unknown.
    const std::vector<Case> cases = {
        {good, pinned},
        {good + "\n", pinned},
        {std::string("0123456789ABCDEF0123456789ABCDEF"), pinned},
        {good + "\n\n", "ov-unknown"},
        {std::string(""), "ov-unknown"},
        {good.substr(0, 31), "ov-unknown"},
        {std::string("0123456789abcdef0123456789abcdeg"), "ov-unknown"},
        {std::nullopt, "ov-unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(account::machine_id_from_text(c.file), c.expected) << (c.file ? *c.file : "(missing)");
    }
}

TEST(MachineId, ThisMachinesIdHasTheGroupedForm) {
    std::string id = account::machine_id();
    // A machine without a usable id file is a valid place to run this, so the fallback passes too.
    EXPECT_TRUE(id == "ov-unknown" ||
                std::regex_match(id, std::regex("ov-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << id;
}

}  // namespace
