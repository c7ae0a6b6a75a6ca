/*
 * Drives the HTTP client against fake servers on this machine and compares what the caller gets
 * with what the servers recorded. A test first registers replies by path, then sends requests,
 * then reads back the recorded requests, so both ends of the exchange are checked. Covered are
 * failure kinds, size and time limits, where credentials travel, connection reuse, concurrent use
 * and streamed replies.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <thread>

#include "fakes/fake_model_server.hpp"
#include "http/client.hpp"
#include "http/status.hpp"

namespace {

using namespace std::chrono_literals;
using fakes::FakeModelServer;
using fakes::Reply;
using Kind = http::TransportError::Kind;

http::Request get(std::string url) {
    http::Request request;
    request.url = std::move(url);
    // Bounds the wait, so a server that does not answer fails the test rather than blocking it.
    request.timeout = 5s;
    return request;
}

// Searches from the newest request backwards, since a path may have been asked more than once and
// the latest one counts. A miss is recorded with ADD_FAILURE and an empty record is returned,
// because the ASSERT macros cannot be used in a function that returns a value.
fakes::RecordedRequest last_to(const FakeModelServer& server, const std::string& path) {
    auto requests = server.requests();
    for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
        if (it->path == path) return *it;
    }
    ADD_FAILURE() << "no request to " << path;
    return {};
}

TEST(HttpStatus, ReadsAsNumberAndStandardReasonPhrase) {
    struct Case {
        int status;
        const char* text;
    };
    // 599 has no standard phrase, so the text is the bare number with no trailing blank.
    for (const auto& c : {Case{200, "200 OK"}, Case{404, "404 Not Found"}, Case{422, "422 Unprocessable Entity"},
                          Case{500, "500 Internal Server Error"}, Case{503, "503 Service Unavailable"},
                          Case{599, "599"}}) {
        EXPECT_EQ(http::status_text(c.status), c.text);
    }
}

// A 500 counts as a successful transfer with a status, while a refused connection, a timeout or an
// unusable URL is an error with a kind. Callers can therefore check ok() first and look at the
// status afterwards.
TEST(HttpClient, TellsTransportFailuresApartFromReplies) {
    FakeModelServer server;
    server.on("/slow", Reply::hang());
    server.on("/boom", Reply::with(500, "boom", "text/plain"));

    struct Case {
        std::string name;
        std::string url;
        std::optional<Kind> failure;  // nothing: an HTTP reply
    };
    const std::vector<Case> cases = {
        {"refused", fakes::closed_base_url() + "/models", Kind::Refused},
        {"no answer in time", server.origin() + "/slow", Kind::TimedOut},
        {"not http", "file:///etc/hostname", Kind::InvalidRequest},
        {"server error", server.origin() + "/boom", std::nullopt},
    };
    for (const auto& c : cases) {
        http::Request request = get(c.url);
        // Replaces the 5 s from get(), as the hanging row has to wait out the whole limit.
        request.timeout = 300ms;
        auto outcome = http::send(request);
        if (c.failure) {
            ASSERT_FALSE(outcome.ok()) << c.name;
            EXPECT_EQ(outcome.error().kind, *c.failure) << c.name << ": " << outcome.error().text;
            EXPECT_FALSE(outcome.error().text.empty()) << c.name;
        } else {
            // The text after << is evaluated only when the assertion fails, so error() is not
            // asked of a successful outcome.
            ASSERT_TRUE(outcome.ok()) << c.name << ": " << outcome.error().text;
            EXPECT_EQ(outcome->status, 500);
            EXPECT_EQ(outcome->body, "boom");
            // Header lookup ignores case: the name is asked for in capitals here and in lower case
            // further down.
            EXPECT_EQ(outcome->header("CONTENT-TYPE"), "text/plain");
        }
    }
}

TEST(HttpClient, AReplyLargerThanTheLimitFailsClearly) {
    FakeModelServer server;
    // 3 << 20 is 3145728 bytes, three times the first limit of 1 << 20 and below the second of 4
    // << 20. The same reply thus fails once and then arrives whole.
    server.on("/big", Reply::with(200, std::string(3 << 20, 'x'), "text/plain"));
    http::Request request = get(server.origin() + "/big");
    request.max_body = 1 << 20;
    auto outcome = http::send(request);
    ASSERT_FALSE(outcome.ok());
    // The limit appears in the message in MiB, so 1 << 20 reads as 1 MiB.
    EXPECT_EQ(outcome.error().text, "the reply passed 1 MiB");

    request.max_body = 4 << 20;
    auto whole = http::send(request);
    ASSERT_TRUE(whole.ok()) << whole.error().text;
    EXPECT_EQ(whole->body.size(), std::size_t{3 << 20});
}

TEST(HttpClient, SendsMethodHeadersAndBodyUnchanged) {
    FakeModelServer server;
    server.on("/echo", Reply::with(200, "{}"));
    // Large enough that libcurl would otherwise ask for "100 Continue" first.
    std::string body = "{\"text\":\"caf\xC3\xA9 \\u0000\"}" + std::string(2 << 20, 'x');

    // DELETE is in the list too: a body set on the request is sent with it just as with POST.
    for (auto [method, name] : {std::pair{http::Method::Post, "POST"}, std::pair{http::Method::Put, "PUT"},
                                std::pair{http::Method::Patch, "PATCH"}, std::pair{http::Method::Delete, "DELETE"}}) {
        http::Request request = get(server.origin() + "/echo");
        request.method = method;
        request.headers = {{"Content-Type", "application/json"}, {"X-Extra", "one two"}};
        request.body = body;
        auto outcome = http::send(request);
        ASSERT_TRUE(outcome.ok()) << name << ": " << outcome.error().text;
        // back() is the request just sent, because the loop sends them one after another to the
        // same server.
        auto seen = server.requests().back();
        EXPECT_EQ(seen.method, name);
        EXPECT_EQ(seen.header("content-type"), "application/json");
        EXPECT_EQ(seen.header("x-extra"), "one two");
        // nullopt means that the header was absent, which an empty value would not show.
        EXPECT_EQ(seen.header("expect"), std::nullopt);
        EXPECT_EQ(seen.body, body) << name;
    }
}

// The token stays with a redirect only while host and port remain those of the first request. The
// rows change one thing at a time: nothing, the port, then the host name.
TEST(HttpClient, BearerTokenNeverFollowsARedirectToAnotherServer) {
    FakeModelServer first;
    FakeModelServer second;
    first.on("/landing", Reply::with(200, "first"));
    second.on("/landing", Reply::with(200, "second"));
    std::string first_port = std::to_string(first.port());
    first.on("/same", Reply::redirect(307, first.origin() + "/landing"));
    first.on("/other-port", Reply::redirect(307, second.origin() + "/landing"));
    // Same server and port, but named localhost instead of the name in origin(). The row expects
    // the token to be dropped, so the host is compared as written and not by the machine it leads
    // to.
    first.on("/other-host", Reply::redirect(302, "http://localhost:" + first_port + "/landing"));

    struct Case {
        std::string path;
        const FakeModelServer* lands_on;
        std::string body;
        bool keeps_token;
    };
    const std::vector<Case> cases = {
        {"/same", &first, "first", true},
        {"/other-port", &second, "second", false},
        {"/other-host", &first, "first", false},
    };
    for (const auto& c : cases) {
        http::Request request = get(first.origin() + c.path);
        request.bearer = "secret-key";
        auto outcome = http::send(request);
        ASSERT_TRUE(outcome.ok()) << c.path << ": " << outcome.error().text;
        EXPECT_EQ(outcome->body, c.body) << c.path;
        // The token must have reached the first address in each row; otherwise its absence after
        // the redirect would prove nothing.
        EXPECT_EQ(last_to(first, c.path).header("Authorization"), "Bearer secret-key") << c.path;
        auto landed = last_to(*c.lands_on, "/landing");
        if (c.keeps_token) {
            EXPECT_EQ(landed.header("Authorization"), "Bearer secret-key") << c.path;
        } else {
            EXPECT_EQ(landed.header("Authorization"), std::nullopt) << c.path;
        }
    }
}

// Unlike bearer, the authorization field is sent as it stands, without a scheme word in front. A
// request that carries it does not follow redirects: the caller gets the 307 itself, and the
// second server sees no request.
TEST(HttpClient, AuthorizationValueGoesOnlyToTheAddressAsked) {
    FakeModelServer first;
    FakeModelServer second;
    second.on("/landing", Reply::with(200, "second"));
    first.on("/usage", Reply::with(200, "{}"));
    first.on("/away", Reply::redirect(307, second.origin() + "/landing"));

    http::Request direct = get(first.origin() + "/usage");
    direct.authorization = "DeepL-Auth-Key k:fx";
    ASSERT_TRUE(http::send(direct).ok());
    EXPECT_EQ(last_to(first, "/usage").header("Authorization"), "DeepL-Auth-Key k:fx");

    http::Request redirected = get(first.origin() + "/away");
    redirected.authorization = "DeepL-Auth-Key k:fx";
    auto outcome = http::send(redirected);
    ASSERT_TRUE(outcome.ok()) << outcome.error().text;
    EXPECT_EQ(outcome->status, 307);
    // An empty record shows that the second server was not contacted at all, which is stronger
    // than a missing header.
    EXPECT_TRUE(second.requests().empty());

    http::Request broken = get(first.origin() + "/usage");
    // The raw value gets the same line break check as the other header sources, as it would
    // otherwise end its header and start a new one.
    broken.authorization = "k\r\nX-Injected: yes";
    ASSERT_FALSE(http::send(broken).ok());
}

// The scheme is checked again on the redirect target. A file URL fails with the same kind whether
// it is asked for directly or reached through a 302.
TEST(HttpClient, RedirectsOnlyToHttpOrHttps) {
    FakeModelServer server;
    server.on("/to-file", Reply::redirect(302, "file:///etc/hostname"));
    auto outcome = http::send(get(server.origin() + "/to-file"));
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().kind, Kind::InvalidRequest) << outcome.error().text;
}

TEST(HttpClient, RefusesLineBreaksThatWouldAddHeaders) {
    FakeModelServer server;
    server.on("/models", Reply::with(200, "{}"));
    http::Request bearer = get(server.origin() + "/models");
    bearer.bearer = "key\r\nX-Injected: yes";
    http::Request header = get(server.origin() + "/models");
    header.headers = {{"X-Note", "a\nX-Injected: yes"}};
    // One request carries CR LF in the token and the other a lone LF in a header value; either is
    // enough for refusal.
    for (const auto& request : {bearer, header}) {
        auto outcome = http::send(request);
        ASSERT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.error().kind, Kind::InvalidRequest);
    }
    // The refusal comes before anything is sent, so the server has recorded no request.
    EXPECT_TRUE(server.requests().empty());
}

// Every pass builds a new Request, so the connection must be kept by the client between calls to
// send(). Opening one per call would count 50 connections instead of 1.
TEST(HttpClient, SequentialRequestsShareOneConnection) {
    FakeModelServer server;
    server.on("/models", Reply::with(200, "{}"));
    for (int i = 0; i < 50; ++i) {
        auto outcome = http::send(get(server.origin() + "/models"));
        ASSERT_TRUE(outcome.ok()) << outcome.error().text;
    }
    EXPECT_EQ(server.requests().size(), 50u);
    EXPECT_EQ(server.connections(), 1u);
}

TEST(HttpClient, ManyThreadsMayMakeTheFirstRequestAtOnce) {
    FakeModelServer server;
    server.on("/models", Reply::with(200, "{}"));
    constexpr int kThreads = 12;
    // The latch holds each thread until all 12 have arrived, so their calls to send() overlap as
    // closely as possible and any set-up on first use is raced.
    std::latch start(kThreads);
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            auto outcome = http::send(get(server.origin() + "/models"));
            // The threads only count successes in an atomic; the expectations run on the main
            // thread after the joins. The joins also keep the captured locals alive for as long as
            // the threads use them.
            if (outcome.ok() && outcome->status == 200) ++answered;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(answered.load(), kThreads);
    EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(kThreads));
}


// The receiver gets the head once, then the body in pieces, and either callback can end the
// transfer by returning false. The two large replies differ only in whether their length is
// announced in advance.
TEST(HttpClientStreaming, TellsTheHeadFirstThenEveryPieceAndStopsWhenAsked) {
    fakes::FakeModelServer server;
    const std::string body(200000, 'z');
    fakes::Reply chunked = fakes::Reply::with(200, body, "application/octet-stream");
    // Without a length the client cannot learn the size from the head, so the end of the body has
    // to come from the transfer itself.
    chunked.without_length = true;
    server.on("/whole", fakes::Reply::with(200, body, "application/octet-stream"));
    server.on("/chunked", chunked);
    server.on("/empty", fakes::Reply::with(204, "", "text/plain"));

    for (const char* path : {"/whole", "/chunked"}) {
        std::vector<std::string> order;
        std::string received;
        std::optional<std::string> length;
        http::StreamReceiver receiver{
            .on_head = [&](const http::Response& head) {
                order.push_back("head " + std::to_string(head.status));
                if (auto l = head.header("Content-Length")) length = std::string(*l);
                return true;
            },
            .on_chunk = [&](std::string_view chunk) {
                // Consecutive pieces fold into one entry, because their number depends on how the
                // data arrives. Any split of the 200000 bytes gives "head 200", "chunk", while a
                // second head in between would show.
                if (order.back() != "chunk") order.push_back("chunk");
                received.append(chunk);
                return true;
            },
        };
        http::Request request;
        request.url = server.origin() + path;
        auto outcome = http::send_streaming(request, receiver);
        ASSERT_TRUE(outcome.ok()) << outcome.error().text;
        EXPECT_EQ(outcome->status, 200);
        // The pieces went to the receiver, so the returned response holds status and headers but
        // no copy of the body.
        EXPECT_TRUE(outcome->body.empty());
        EXPECT_EQ(order, (std::vector<std::string>{"head 200", "chunk"})) << path;
        EXPECT_EQ(received, body) << path;
        EXPECT_EQ(length, std::string(path) == "/whole" ? std::optional<std::string>("200000") : std::nullopt);
    }

    // A reply without a body still tells its head; a receiver that says no stops the transfer.
    int heads = 0;
    http::Request empty;
    empty.url = server.origin() + "/empty";
    // on_chunk may be null here since a 204 has no body to deliver. The head must still be told
    // exactly once.
    auto told = http::send_streaming(empty, {.on_head = [&](const http::Response& head) {
                                                 ++heads;
                                                 return head.status == 204;
                                             },
                                             .on_chunk = nullptr});
    EXPECT_TRUE(told.ok());
    EXPECT_EQ(heads, 1);

    std::size_t taken = 0;
    http::Request stopping;
    stopping.url = server.origin() + "/chunked";
    // A null on_head is skipped and the transfer goes on to the pieces. The first false ends it
    // with the kind Stopped, which tells a caller's own decision from a network failure.
    auto stopped = http::send_streaming(stopping, {.on_head = nullptr, .on_chunk = [&](std::string_view chunk) {
                                                       taken += chunk.size();
                                                       return false;
                                                   }});
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error().kind, http::TransportError::Kind::Stopped);
    // Less than the full 200000 bytes shows that the transfer ended early and was not merely
    // reported as stopped at the end.
    EXPECT_LT(taken, body.size());
}

}  // namespace
