/*
 * Runs util::percent_encode over a table of texts and their expected encodings, from plain letters
 * to a zero byte and bytes that are not UTF-8.
 */
#include "util/percent_encode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PercentEncode, KeepsUnreservedCharactersAndEscapesEveryOtherByte) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    // Escaping goes byte by byte with capital hex digits: "é" is the two bytes C3 A9 and becomes
    // %C3%A9.
    const Case cases[] = {
        {"ABCXYZabcxyz0189-._~", "ABCXYZabcxyz0189-._~"},
        {" ", "%20"},
        {"/", "%2F"},
        {":", "%3A"},
        {"é", "%C3%A9"},
        {"https://a.b/c?d=e&f=g#h", "https%3A%2F%2Fa.b%2Fc%3Fd%3De%26f%3Dg%23h"},
        {"%+", "%25%2B"},
        {"日", "%E6%97%A5"},
        {std::string("\0\x7f\xff", 3), "%00%7F%FF"},
        {"", ""},
        // A relay task's id stays one segment of the reply's path.
        {"../v1/connect", "..%2Fv1%2Fconnect"},
        {"a b%?#\xc3\xa9", "a%20b%25%3F%23%C3%A9"},
    };
    for (const auto& c : cases) EXPECT_EQ(util::percent_encode(c.text), c.encoded) << c.text;
}

}  // namespace
