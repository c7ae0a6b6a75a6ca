/*
 * Runs a request parser and the Host and Origin checks on literal input, with no socket in
 * between. Wire text goes through read_all, which feeds one parser piece by piece and collects the
 * requests it finishes. A refusal is no separate result: it comes out as a finished request whose
 * problem_status is not 0. The same texts are fed a byte at a time and whole, so the outcome may
 * not depend on where the input is cut. The header checks take ready-made lists and give back a
 * refusal or nothing.
 */
#include "request_parser.hpp"

#include <gtest/gtest.h>

#include "request_checks.hpp"

namespace {

using loopback::Request;
using loopback::RequestParser;

// Feeds `wire` in pieces of `piece` bytes; the requests read, and what is left unread.
std::vector<Request> read_all(const std::string& wire, std::size_t piece, std::size_t max_body = 64) {
    RequestParser parser(max_body);
    std::vector<Request> done;
    std::string input;
    // One piece may finish several requests or none, hence the inner loop. It ends only if feed
    // takes out of `input` what it has read; a rest stays there and the next piece is added behind
    // it. After a refusal nothing more is fed, so the bytes behind a bad request are never read as
    // a request of their own.
    for (std::size_t at = 0; at < wire.size(); at += piece) {
        input += wire.substr(at, piece);
        while (parser.feed(input) == RequestParser::Step::Done) {
            done.push_back(parser.take());
            if (done.back().problem_status != 0) return done;
        }
    }
    return done;
}

TEST(RequestParser, ReadsRequestsInAnyPieces) {
    // The first request follows an empty line and has %61 for the "a" of "translate". Its body
    // must stop after exactly 5 bytes, since the next GET follows "hello" with nothing between.
    // The chunks of 3 and 2 bytes join to "abcde", while the chunk extension and the trailer stay
    // out of the body. The last request ends its lines with a bare line feed.
    const std::string wire =
        "\r\nPOST /v2/tr%61nslate?a=b%20c HTTP/1.1\r\nHost: 127.0.0.1:1\r\nContent-Length: 5\r\n\r\nhello"
        "GET /health HTTP/1.0\r\nX-Empty:\r\n\r\n"
        "POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n3;ext=1\r\nabc\r\n2\r\nde\r\n0\r\nTrailer: x\r\n\r\n"
        "GET /bare-lf HTTP/1.1\nHost: x\n\n";
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, wire.size()}) {
        auto requests = read_all(wire, piece);
        ASSERT_EQ(requests.size(), 4u) << piece;
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].path, "/v2/translate") << "the path is decoded";
        EXPECT_EQ(requests[0].query, "a=b%20c") << "the query is kept as sent";
        EXPECT_EQ(requests[0].body, "hello");
        EXPECT_FALSE(requests[0].closes);
        EXPECT_EQ(requests[1].path, "/health");
        EXPECT_TRUE(requests[1].closes) << "HTTP/1.0 ends with the reply";
        EXPECT_EQ(loopback::header_value(requests[1].headers, "x-empty"), "");
        EXPECT_EQ(requests[2].body, "abcde");
        EXPECT_TRUE(requests[2].closes);
        EXPECT_EQ(requests[3].path, "/bare-lf");
        for (const auto& r : requests) EXPECT_EQ(r.problem_status, 0) << r.problem;
    }
}

TEST(RequestParser, RefusesWhatItCannotReadSafely) {
    struct Case {
        std::string name;
        std::string wire;
        int status;
    };
    // The limits are met from just above where the body is concerned. With max_body at 64, a
    // length of 65 is refused from the head alone. In the chunked case 0x40 is 64 bytes, which
    // still fits, and the next size line of 1 makes 65, refused before that byte arrives. The
    // first long head has no end at all, so it must be refused while still incomplete.
    const std::vector<Case> cases = {
        {"no version", "GET /\r\n\r\n", 400},
        {"HTTP/2 text", "GET / HTTP/2.0\r\n\r\n", 400},
        {"absolute target", "GET http://evil.example/ HTTP/1.1\r\n\r\n", 400},
        {"space in the method", "G T / HTTP/1.1\r\n\r\n", 400},
        {"header without colon", "GET / HTTP/1.1\r\nHost\r\n\r\n", 400},
        {"folded header", "GET / HTTP/1.1\r\nHost: a\r\n  b\r\n\r\n", 400},
        {"space before colon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", 400},
        {"length not a number", "POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", 400},
        {"negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"two different lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"length and chunks", "POST / HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
        {"another encoding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 501},
        {"bad chunk size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"chunk longer than said", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n", 400},
        {"body over the limit", "POST / HTTP/1.1\r\nContent-Length: 65\r\n\r\n", 413},
        {"chunks over the limit", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n" + std::string(64, 'a') + "\r\n1\r\n", 413},
        {"head over 16 KiB", "GET / HTTP/1.1\r\nX: " + std::string(17 * 1024, 'a'), 431},
        {"head over 16 KiB, complete", "GET / HTTP/1.1\r\nX: " + std::string(17 * 1024, 'a') + "\r\n\r\n", 431},
        {"too many headers", "GET / HTTP/1.1\r\n" + [] {
             // The 101 header lines come to 900 bytes, far below the 16 KiB allowed for a head, so
             // it is their number that gets this request refused and not their size.
             std::string many;
             for (int i = 0; i < 101; ++i) many += "X-" + std::to_string(i) + ": 1\r\n";
             return many;
         }() + "\r\n", 431},
    };
    for (const auto& c : cases) {
        for (std::size_t piece : {std::size_t{1}, c.wire.size()}) {
            auto requests = read_all(c.wire, piece);
            // Exactly one result: a wire that left the parser waiting for more would give none,
            // and one accepted before the refusal would give two.
            ASSERT_EQ(requests.size(), 1u) << c.name;
            EXPECT_EQ(requests[0].problem_status, c.status) << c.name;
            EXPECT_FALSE(requests[0].problem.empty()) << c.name;
        }
    }
}

TEST(RequestParser, AsksToContinueOnlyWhenTheBodyIsWanted) {
    RequestParser parser(64);
    // The head comes without its body, as from a client that waits for the go-ahead.
    // wants_continue gives its answer once and then clears it, so a server calling it after each
    // feed sends a single 100 reply.
    std::string input = "POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n";
    EXPECT_EQ(parser.feed(input), RequestParser::Step::More);
    EXPECT_TRUE(parser.wants_continue());
    EXPECT_FALSE(parser.wants_continue()) << "asked once";
    input = "abc";
    EXPECT_EQ(parser.feed(input), RequestParser::Step::Done);
    EXPECT_EQ(parser.take().body, "abc");

    // The same parser reads on after take(), so nothing of the first request may remain. 99 is
    // over the limit of 64, and the request is finished without a byte of its body.
    std::string too_big = "POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 99\r\n\r\n";
    EXPECT_EQ(parser.feed(too_big), RequestParser::Step::Done);
    EXPECT_FALSE(parser.wants_continue()) << "a body over the limit is refused at once";
    EXPECT_EQ(parser.take().problem_status, 413);
}

TEST(RequestChecks, HostAndOriginAreJudgedWhole) {
    const loopback::Served served{8767, false, "orvane://localhost"};
    const loopback::Served lan{8767, true, "orvane://localhost"};
    struct Case {
        std::string name;
        loopback::HeaderList headers;
        const loopback::Served* as;
        int status;  // 0: served
    };
    const std::vector<Case> cases = {
        {"loopback address", {{"Host", "127.0.0.1:8767"}}, &served, 0},
        {"localhost in any case", {{"host", "LocalHost:8767"}}, &served, 0},
        {"IPv6 loopback", {{"Host", "[::1]:8767"}}, &served, 0},
        {"the page", {{"Host", "127.0.0.1:8767"}, {"Origin", "orvane://localhost"}}, &served, 0},
        {"no Host", {}, &served, 403},
        {"another port", {{"Host", "127.0.0.1:8768"}}, &served, 403},
        {"no port", {{"Host", "127.0.0.1"}}, &served, 403},
        {"a name", {{"Host", "evil.example:8767"}}, &served, 403},
        {"a LAN address on loopback", {{"Host", "192.168.1.5:8767"}}, &served, 403},
        {"a LAN address in LAN mode", {{"Host", "192.168.1.5:8767"}}, &lan, 0},
        {"a name in LAN mode", {{"Host", "evil.example:8767"}}, &lan, 403},
        {"another origin", {{"Host", "127.0.0.1:8767"}, {"Origin", "https://evil.example"}}, &served, 403},
        {"the null origin", {{"Host", "127.0.0.1:8767"}, {"Origin", "null"}}, &served, 403},
        {"two Host", {{"Host", "127.0.0.1:8767"}, {"HOST", "evil.example:8767"}}, &served, 400},
        {"two Origin", {{"Host", "127.0.0.1:8767"}, {"Origin", "orvane://localhost"}, {"origin", "orvane://localhost"}}, &served, 400},
    };
    for (const auto& c : cases) {
        auto refused = loopback::check_host_and_origin(c.headers, *c.as);
        EXPECT_EQ(refused ? refused->status : 0, c.status) << c.name;
    }
    // The last argument turns the Host check off, and with it the refusal of a second Host.
    EXPECT_FALSE(loopback::check_host_and_origin({{"Host", "relay.example"}, {"Host", "x"}}, served, false))
        << "Host is not judged for requests the relay carried";
}

}  // namespace
