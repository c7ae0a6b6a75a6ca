#include "log_text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(LogText, ControlCharactersAndBrokenUtf8AreEscapedAndTheRestKept) {
    struct Case {
        std::string given;
        std::string logged;
    };
    const Case cases[] = {
        {"/v1/settings", "/v1/settings"},
        {"/v1/x\nov-voxen: POST /v1/settings 200", "/v1/x\\x0aov-voxen: POST /v1/settings 200"},
        {"/\r\t\x1b[2J", "/\\x0d\\x09\\x1b[2J"},
        {std::string("/a\0b", 4), "/a\\x00b"},
        {"/\x7f", "/\\x7f"},
        // C1 controls: U+0085 (next line) and U+009B (a terminal's CSI), as UTF-8.
        {"/\xc2\x85/\xc2\x9b" "2J", "/\\xc2\\x85/\\xc2\\x9b2J"},
        {"/\xe2\x80\xa8/\xe2\x80\xa9", "/\\xe2\\x80\\xa8/\\xe2\\x80\\xa9"},
        // Bytes outside valid UTF-8: a raw CSI, a stray continuation, a cut sequence, an
        // overlong "/", a surrogate; the valid text after each is kept.
        {"/\x9b" "2J", "/\\x9b2J"},
        {"/\x80z", "/\\x80z"},
        {"/\xe2\x82", "/\\xe2\\x82"},
        {"/\xc0\xaf", "/\\xc0\\xaf"},
        {"/\xed\xa0\x80", "/\\xed\\xa0\\x80"},
        {"/\xe2\xc3\xa9", "/\\xe2\xc3\xa9"},
        // A backslash is doubled, so a path that spells an escape is not taken for one.
        {"/\\x0a", "/\\\\x0a"},
        {"/caf\xc3\xa9/\xe4\xb8\xad/\xf0\x9f\x98\x80 \xc2\xa0", "/caf\xc3\xa9/\xe4\xb8\xad/\xf0\x9f\x98\x80 \xc2\xa0"},
    };
    for (const Case& c : cases) EXPECT_EQ(loopback::log_text(c.given), c.logged) << c.logged;
}

}  // namespace
