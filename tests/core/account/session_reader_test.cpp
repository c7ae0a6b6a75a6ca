/*
 * Checks how account replies are read, without any network. read_session turns JSON text into a
 * Session or an error string. parse adds the HTTP status: a success goes on to the session reader,
 * and a refusal becomes a message for the user, taken from the body where it has usable words and
 * from the status otherwise.
 */
#include <gtest/gtest.h>

#include "account/account.hpp"

namespace {

using account::Session;
using account::User;

TEST(ReadSession, ReadsTheRecordsByNameOrPosition) {
    struct Case {
        const char* json;
        Session expected;
    };
    // Only the access token is required, and the rest falls back to empty strings and 0. An array
    // is read by position, so the third element of the fifth case, 5, becomes expires_in. Unknown
    // fields are skipped, even one that repeats a key inside.
    const std::vector<Case> cases = {
        {R"({"access_token":"a"})", Session{"a", "", 0, User{}}},
        {R"({"access_token":"a","refresh_token":"r","expires_in":60,"user":{"id":"1","email":"e@x","plan":"pro"},"extra":{"k":1,"k":2}})",
         Session{"a", "r", 60, User{"1", "e@x", "pro"}}},
        {R"({"access_token":"a","user":{"email":"e@x","other":true}})", Session{"a", "", 0, User{"", "e@x", ""}}},
        {R"(["a"])", Session{"a", "", 0, User{}}},
        {R"(["a","r",5,["1","e@x","free"]])", Session{"a", "r", 5, User{"1", "e@x", "free"}}},
    };
    for (const auto& c : cases) {
        auto read = account::read_session(c.json);
        ASSERT_TRUE(read.ok()) << c.json << ": " << read.error();
        EXPECT_EQ(read.value(), c.expected) << c.json;
    }
}

TEST(ReadSession, RejectsWhatTheRecordCannotHold) {
    struct Case {
        std::string json;
        const char* error_holds;
    };
    // Repeating a known field is an error here, also inside user, so neither value silently wins.
    // The expiry must be a whole number that is not negative, and a quoted 60 is refused too.
    const std::vector<Case> cases = {
        {R"({"refresh_token":"r"})", "missing field `access_token`"},
        {R"({"access_token":"a","access_token":"b"})", "duplicate field `access_token`"},
        {R"({"access_token":"a","user":{"plan":"x","plan":"y"}})", "duplicate field `plan`"},
        {R"([])", "invalid length 0, expected struct Session with 4 elements"},
        {R"({"access_token":"a","expires_in":-1})", "expires_in"},
        {R"({"access_token":"a","expires_in":1.5})", "expires_in"},
        {R"({"access_token":"a","expires_in":"60"})", "expires_in"},
        {R"({"access_token":"a","user":{"email":7}})", "email"},
        {R"({"access_token":5})", "access_token"},
        {R"("a")", "expected struct Session"},
        {R"({"access_token":)", "parse error"},
        {R"({"access_token":"a","user":)" + std::string(200000, '[') + std::string(200000, ']') + "}", "nests deeper"},
    };
    for (const auto& c : cases) {
        auto read = account::read_session(c.json);
        ASSERT_FALSE(read.ok()) << c.json;
        // Looks for a part of the error only, as the parser's own wording surrounds some of these
        // texts.
        EXPECT_NE(read.error().find(c.error_holds), std::string::npos) << c.json << " gave: " << read.error();
    }
}

TEST(ParseReply, RefusalsGiveTheServersWordsOrTheStatus) {
    struct Case {
        int status;
        std::string body;
        const char* message;
    };
    // For a 422 with a list, the field name after body in loc is reported, so two entries join to
    // "missing: email, missing: password". Entries that name no field are skipped, and if none is
    // left the message is empty rather than the status line. HTML, an empty body, a detail that is
    // an object and nesting that is too deep give the status line.
    const std::vector<Case> cases = {
        {422, R"({"detail":[{"loc":["body","email"]},{"loc":["body","password"],"msg":"x"}]})",
         "missing: email, missing: password"},
        {422, R"({"detail":[{"loc":["body",0]},{"msg":"no loc"},{"loc":[]},"text"]})", ""},
        {401, R"({"detail":"wrong password"})", "wrong password"},
        {401, "<html><body>Unauthorized</body></html>", "HTTP 401 Unauthorized"},
        {500, R"({"detail":{"why":"x"}})", "HTTP 500 Internal Server Error"},
        {503, "", "HTTP 503 Service Unavailable"},
        {500, R"({"detail":)" + std::string(200000, '[') + std::string(200000, ']') + "}", "HTTP 500 Internal Server Error"},
    };
    for (const auto& c : cases) {
        auto parsed = account::parse(c.status, c.body);
        ASSERT_FALSE(parsed.ok()) << c.body;
        EXPECT_EQ(parsed.error().message(), c.message) << c.body;
    }
}

TEST(ParseReply, SuccessReadsTheSessionOrSaysWhyNot) {
    auto only_token = account::parse(200, R"({"access_token":"a"})");
    ASSERT_TRUE(only_token.ok());
    EXPECT_EQ(only_token.value(), (Session{"a", "", 0, User{}}));

    // Status 201 is read as a success as well, so the fault reported is the missing token and not
    // the status. The prefix tells the user that the server answered, but not in the expected
    // form.
    auto without = account::parse(201, R"({"refresh_token":"r"})");
    ASSERT_FALSE(without.ok());
    EXPECT_EQ(without.error().message(), "unexpected reply from the server: missing field `access_token`");

    auto negative = account::parse(200, R"({"access_token":"a","expires_in":-5})");
    ASSERT_FALSE(negative.ok());
    EXPECT_TRUE(negative.error().message().starts_with("unexpected reply from the server: "));
}

}  // namespace
