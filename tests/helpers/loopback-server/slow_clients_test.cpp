// Both loopback servers beside many connections that send nothing, or a byte now and then:
// each started by the test on a free port, answering another client within a second whatever
// the others do, and closing the connections that waited the longest once there are too many.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "listener.hpp"
#include "loopback_servers.hpp"
#include "util/text.hpp"

namespace {

using namespace server_test;

// Both servers side by side, each on its own port.
struct BothServers {
    Servers servers;
    Served compat = servers.compat();
    Served voxen = servers.voxen();
    std::array<Served*, 2> each() { return {&compat, &voxen}; }
};

std::string host_header(const Served& served) { return "Host: 127.0.0.1:" + std::to_string(served.program->port()) + "\r\n"; }

struct Case {
    const char* server;
    int connections;
    bool slow;  // each sends a byte of a request now and then; otherwise nothing at all
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.server << " beside " << c.connections << (c.slow ? " slow" : " idle") << " connections";
}

class SlowClients : public ::testing::TestWithParam<Case> {};

TEST_P(SlowClients, AnotherClientIsAnsweredWithinASecondAndTheLongestWaitingGiveWay) {
    const Case c = GetParam();
    Servers servers;
    Served served = servers.start(c.server);
    ASSERT_TRUE(served.program->up()) << served.program->errors();
    const int port = served.program->port();

    Crowd crowd;
    for (int i = 0; i < c.connections; ++i) {
        int fd = connect_to(port);
        ASSERT_GE(fd, 0) << "connection " << i;
        crowd.fds.push_back(fd);
        if (c.slow) send_all(fd, "G");
    }
    // The slow ones go on with their requests, a byte each.
    if (c.slow) {
        for (int fd : crowd.fds) ::send(fd, "E", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    for (const std::string* request : {&served.probe, &served.request, &served.probe}) {
        const auto started = Clock::now();
        auto reply = exchange(port, *request, std::chrono::milliseconds(1000));
        ASSERT_TRUE(reply.has_value()) << "no answer within a second beside " << c.connections << " connections";
        EXPECT_EQ(reply->status, 200) << reply->body;
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(1));
    }

    const auto closed = crowd.closed();
    const auto closed_count = std::count(closed.begin(), closed.end(), true);
    if (c.connections <= static_cast<int>(loopback::kMaxConnections) - 3) {
        EXPECT_EQ(closed_count, 0) << "below the bound every connection is kept until its time runs out";
    } else {
        EXPECT_GE(closed_count, c.connections - static_cast<long>(loopback::kMaxConnections));
        // The connections that waited the longest were closed first: the newest are all open.
        for (int i = c.connections - 100; i < c.connections; ++i) EXPECT_FALSE(closed[static_cast<std::size_t>(i)]) << "connection " << i;
        EXPECT_TRUE(closed.front());
    }
    EXPECT_TRUE(served.program->running());
}

INSTANTIATE_TEST_SUITE_P(Crowds, SlowClients,
                         ::testing::Values(Case{"ov-compat", 40, false}, Case{"ov-compat", 40, true}, Case{"ov-compat", 1000, false},
                                           Case{"ov-compat", 1000, true}, Case{"ov-voxen", 40, false}, Case{"ov-voxen", 40, true},
                                           Case{"ov-voxen", 1000, false}, Case{"ov-voxen", 1000, true}),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             const Case& c = param.param;
                             return std::string(c.server == std::string("ov-compat") ? "Compat" : "Voxen") +
                                    std::to_string(c.connections) + (c.slow ? "Slow" : "Idle");
                         });

TEST(SlowClient, ARequestSentAByteAtATimeIsCutOffAfterItsTime) {
    Servers servers;
    Served served = servers.compat();
    ASSERT_TRUE(served.program->up()) << served.program->errors();
    int fd = connect_to(served.program->port());
    ASSERT_GE(fd, 0);
    const std::string trickle = "GET /health HTTP/1.1\r\nX-Slow: " + std::string(200, 'a');
    const auto started = Clock::now();
    bool cut = false;
    // A byte every 100 ms: never silent long enough for an idle limit, yet never done.
    for (std::size_t i = 0; i < trickle.size() && !cut; ++i) {
        if (::send(fd, &trickle[i], 1, MSG_NOSIGNAL) != 1) break;
        cut = closed_within(fd, std::chrono::milliseconds(100));
    }
    const auto lasted = Clock::now() - started;
    ::close(fd);
    EXPECT_TRUE(cut) << "the connection was never closed";
    EXPECT_LT(lasted, std::chrono::seconds(8));
    EXPECT_GE(lasted, std::chrono::seconds(4)) << "a request has a few seconds to arrive";
}

TEST(LoopbackHeaders, HostOrOriginSentTwiceIsRefused) {
    BothServers both;
    for (Served* served : both.each()) {
        ASSERT_TRUE(served->program->up()) << served->program->errors();
        const std::string host = host_header(*served);
        struct Twice {
            std::string name;
            std::string headers;
        };
        for (const Twice& t : {Twice{"two Host, ours first", host + "Host: evil.example\r\n"},
                               Twice{"two Host, ours last", "Host: evil.example\r\n" + host},
                               Twice{"two Host, both ours", host + host},
                               Twice{"two Origin", host + "Origin: orvane://localhost\r\nOrigin: https://evil.example\r\n"},
                               Twice{"two Origin, both the page", host + "Origin: orvane://localhost\r\norigin: orvane://localhost\r\n"}}) {
            const std::string path = served == &both.compat ? "/health" : "/v1/hello?nonce=abc";
            auto reply = exchange(served->program->port(), "GET " + path + " HTTP/1.1\r\n" + t.headers + "Connection: close\r\n\r\n");
            ASSERT_TRUE(reply.has_value()) << t.name;
            EXPECT_EQ(reply->status, 400) << t.name << ": " << reply->body;
            EXPECT_EQ(reply->head.find("Access-Control-Allow-Origin"), std::string::npos) << t.name;
        }
        auto once = exchange(served->program->port(), served->probe);
        ASSERT_TRUE(once.has_value());
        EXPECT_EQ(once->status, 200) << "the next request is served";
    }
}

// Whatever a client puts in its path or headers, each server's log holds only its own lines:
// nothing but printable text and the line ends it writes itself.
TEST(LoopbackLog, AClientWritesNoLineAndNoTerminalEscapeIntoTheLog) {
    BothServers both;
    for (Served* served : both.each()) {
        ASSERT_TRUE(served->program->up()) << served->program->errors();
        const std::string host = host_header(*served);
        for (const std::string path : {"/v1/x%0Aov-voxen:%20POST%20/v1/settings%20200", "/%1B[2J%1B]0;title%07", "/a%0Db%00c%7F",
                                       "/%C2%9B2J%E2%80%A8", "/%9B2J%FF%C0%AF"}) {
            auto reply = exchange(served->program->port(),
                                  "GET " + path + " HTTP/1.1\r\n" + host + "X-Note: a\x1b[2J\x9b" "b\r\nConnection: close\r\n\r\n");
            ASSERT_TRUE(reply.has_value()) << path;
        }
        ASSERT_EQ(served->program->stop(), 0);
        const std::string log = served->program->errors();
        const std::string name = served == &both.compat ? "ov-compat: " : "ov-voxen: ";
        EXPECT_TRUE(util::is_valid_utf8(log)) << log;
        std::size_t start = 0;
        for (std::size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = log.substr(start, end - start);
            EXPECT_TRUE(line.starts_with(name) || line.starts_with("orvane: test switch")) << line;
            // Every request here is a GET.
            EXPECT_FALSE(line.starts_with("ov-voxen: POST")) << "a forged line: " << line;
            for (char c : line) {
                const auto byte = static_cast<unsigned char>(c);
                EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << "control character " << int(byte) << " in: " << line;
            }
            EXPECT_EQ(line.find("\xc2\x9b"), std::string::npos) << line;
            EXPECT_EQ(line.find("\xe2\x80\xa8"), std::string::npos) << line;
        }
        EXPECT_EQ(start, log.size()) << "the log ends with a whole line";
        if (served == &both.voxen) {
            // The path is still there to read, escaped.
            EXPECT_NE(log.find("ov-voxen: GET /v1/x\\x0aov-voxen: POST /v1/settings 200 404\n"), std::string::npos) << log;
            EXPECT_NE(log.find("GET /\\x9b2J\\xff\\xc0\\xaf 404\n"), std::string::npos) << log;
        }
    }
}

}  // namespace
