/*
 * Runs the account client against a local fake server and checks both what it sends and how it
 * reads the replies. AccountServer starts the server and points OV_ACCOUNT_BASE at it for as long
 * as the object lives. A test registers replies by path, calls the client, and then inspects the
 * requests the server recorded. Unreachable servers and redirects are covered as well.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "account/account.hpp"
#include "fakes/fake_account_server.hpp"
#include "support/scoped_env.hpp"
#include "util/file_io.hpp"

namespace {

using fakes::FakeAccountServer;
using fakes::Reply;

// A fake account server that the client is pointed at.
struct AccountServer {
    FakeAccountServer server;
    // Needs the address of the running server, so it must stay declared after server.
    support::ScopedEnv base{"OV_ACCOUNT_BASE", server.base()};
};

std::string raw_machine_id() {
    auto text = util::read_file("/etc/machine-id");
    // An unreadable file gives an empty string, which the caller takes as nothing to compare.
    if (!text) return {};
    std::string id = text.value();
    while (!id.empty() && id.back() == '\n') id.pop_back();
    return id;
}

TEST(AccountRequests, SendTheirFormsWithKeysInOrder) {
    AccountServer fake;
    const std::string session = FakeAccountServer::session_body("a", "r");
    for (const char* path : {"/auth/login", "/auth/register", "/auth/refresh"}) fake.server.on(path, Reply::with(200, session));

    // The identifier, email and username are trimmed, but passwords and the refresh token go out
    // exactly as given, since spaces can be part of them.
    ASSERT_TRUE(account::login("  someone@example.org \n", "  pass word ").ok());
    ASSERT_TRUE(account::register_account(" new@example.org ", " p ", "  name  ").ok());
    ASSERT_TRUE(account::refresh(" r-token ").ok());

    const std::string id = account::machine_id();
    auto requests = fake.server.requests();
    ASSERT_EQ(requests.size(), 3u);
    struct Expected {
        const char* path;
        std::string body;
    };
    // Bodies are compared as text, so the keys must come in alphabetical order with no spaces
    // between them.
    const std::vector<Expected> expected = {
        {"/auth/login", R"({"identifier":"someone@example.org","machine_id":")" + id + R"(","password":"  pass word "})"},
        {"/auth/register",
         R"({"email":"new@example.org","machine_id":")" + id + R"(","password":" p ","username":"name"})"},
        {"/auth/refresh", R"({"refresh_token":" r-token "})"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(requests[i].path, expected[i].path);
        EXPECT_EQ(requests[i].body, expected[i].body);
        EXPECT_EQ(requests[i].header("Content-Type"), "application/json");
        EXPECT_EQ(requests[i].header("Authorization"), std::nullopt);
    }
    // The refresh body has no machine_id field, so the id travels in a header there, while login
    // carries it in the body and sends no such header.
    EXPECT_EQ(requests[2].header("x-machine-id"), id);
    EXPECT_EQ(requests[0].header("x-machine-id"), std::nullopt);

    // The raw machine id never leaves the machine.
    std::string raw = raw_machine_id();
    // Searching for an empty string succeeds at position 0, so without this guard the checks below
    // would fail wherever the id cannot be read.
    if (!raw.empty()) {
        for (const auto& request : requests) {
            EXPECT_EQ(request.body.find(raw), std::string::npos);
            for (const auto& [name, value] : request.headers) EXPECT_EQ(value.find(raw), std::string::npos) << name;
        }
    }
}

TEST(AccountRequests, ProfileReadsTheUserOrTheTopLevel) {
    AccountServer fake;
    struct Case {
        Reply reply;
        account::User user;
    };
    // A user object wins over top-level fields, and a plan that is not a string reads as empty. A
    // user that is null still counts as present, so the top-level email is not used in its place.
    const std::vector<Case> cases = {
        {Reply::with(200, R"({"user":{"id":"1","email":"e@x","plan":"pro"},"email":"top"})"), {"1", "e@x", "pro"}},
        {Reply::with(200, R"({"id":"2","email":"t@x","plan":7})"), {"2", "t@x", ""}},
        {Reply::with(200, R"({"user":null,"email":"top"})"), {"", "", ""}},
    };
    for (const auto& c : cases) {
        fake.server.on("/me", c.reply);
        auto user = account::me("tok");
        ASSERT_TRUE(user.ok()) << c.reply.body;
        EXPECT_EQ(user.value(), c.user) << c.reply.body;
    }
    auto requests = fake.server.requests_to("/me");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok");
}

TEST(AccountRequests, ProfileFailures) {
    AccountServer fake;
    fake.server.on("/me", Reply::with(401, R"({"detail":"expired"})"));
    auto refused = account::me("tok");
    ASSERT_FALSE(refused.ok());
    // The server's own detail, expired, does not appear in the message.
    EXPECT_EQ(refused.error().message(), "signed out (HTTP 401 Unauthorized)");

    fake.server.on("/me", Reply::with(200, "<html>", "text/html"));
    auto not_json = account::me("tok");
    ASSERT_FALSE(not_json.ok());
    EXPECT_NE(not_json.error().message().find("parse error"), std::string::npos) << not_json.error().message();
    // A broken reply with status 200 must not look like a lost session.
    EXPECT_EQ(not_json.error().message().find("signed out"), std::string::npos);

    // This is well-formed JSON, but 200000 levels could exhaust the stack of a recursive parser,
    // so it has to be refused by depth.
    fake.server.on("/me", Reply::with(200, std::string(200000, '[') + std::string(200000, ']')));
    auto too_deep = account::me("tok");
    ASSERT_FALSE(too_deep.ok());
    EXPECT_NE(too_deep.error().message().find("nests deeper"), std::string::npos) << too_deep.error().message();
}

TEST(AccountRequests, SigningOutEverywhereFailsOnlyWhenUnreachable) {
    {
        AccountServer fake;
        fake.server.on("/auth/logout-all", Reply::with(500, "oops", "text/plain"));
        // Any answer from the server counts as done, even a 500. Only a failed connection is an
        // error.
        EXPECT_TRUE(account::logout_all("tok").ok());
        auto requests = fake.server.requests_to("/auth/logout-all");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok");
    }
    std::string closed;
    {
        // The server lives just long enough to give a real address. After this block nothing
        // answers there, so the connection fails.
        FakeAccountServer gone;
        closed = gone.base();
    }
    support::ScopedEnv base("OV_ACCOUNT_BASE", closed);
    auto failed = account::logout_all("tok");
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().message().starts_with("could not reach the account server: ")) << failed.error().message();
    // The error text must not carry the access token.
    EXPECT_EQ(failed.error().message().find("tok"), std::string::npos);

    auto profile = account::me("tok");
    ASSERT_FALSE(profile.ok());
    EXPECT_TRUE(profile.error().message().starts_with("could not reach the account server: ")) << profile.error().message();
}

TEST(AccountRequests, ARedirectIsReadAsItsStatusAndNotFollowed) {
    AccountServer fake;
    fakes::FakeHttpServer elsewhere;
    // A 307 repeats the method and body at the new address, so following it would send the
    // password to another server. That server would answer with a valid session, so a followed
    // redirect would show up as a successful login.
    fake.server.on("/auth/login", Reply::redirect(307, elsewhere.origin() + "/auth/login"));
    elsewhere.on("/auth/login", Reply::with(200, FakeAccountServer::session_body("a", "r")));

    auto login = account::login("me", "secret");
    ASSERT_FALSE(login.ok());
    EXPECT_EQ(login.error().message(), "HTTP 307 Temporary Redirect");
    EXPECT_TRUE(elsewhere.requests().empty());
}

}  // namespace
