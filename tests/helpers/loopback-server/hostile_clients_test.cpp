// Both loopback servers against clients that mean harm, with no key or with one: a flood of
// pipelined keep-alive requests, connections that never read their replies, clients that hang
// up on the work they asked for, a crowd that would take every descriptor, clients without the
// key that ask again and come back as fast as they are answered or closed, and bursts of large
// replies nobody reads or of large requests. Another client still gets in, a client with the key
// loses no request, and the server keeps its memory.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "loopback_servers.hpp"
#include "support/pipelined_flood.hpp"
#include "support/resident_memory.hpp"

namespace {

using namespace server_test;
using support::PipelinedFlood;
using support::resident_kib;

// The request as a client that keeps its connection open sends it.
std::string kept_alive(std::string request) {
    const std::string close = "Connection: close\r\n";
    if (auto at = request.find(close); at != std::string::npos) request.erase(at, close.size());
    return request;
}

// The request without its key: one the server refuses (401 or 403), from a worker.
std::string without_key(std::string request) {
    if (auto at = request.find("Authorization: "); at != std::string::npos) request.erase(at, request.find("\r\n", at) + 2 - at);
    return request;
}

// Keyed requests from `clients` threads, `each` one after another to `address`: on fresh
// connections, or, `kept`, on one connection kept open (opened again when the server closes it).
// How many got no reply at all (the connection was closed or reset first), and how many another
// status than 200.
struct Tally {
    int lost = 0;
    int failed = 0;
    std::string failure;
};

Tally keyed_requests(const char* address, int port, const std::string& request, int clients, int each, bool kept = false) {
    Tally tally;
    std::mutex mutex;
    std::vector<std::thread> threads;
    const std::string kept_request = kept_alive(request);
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&] {
            int fd = -1;
            for (int i = 0; i < each; ++i) {
                std::optional<RawReply> reply;
                if (kept) {
                    if (fd < 0) fd = connect_to(port, 0, address);
                    if (fd >= 0 && send_all(fd, kept_request)) reply = read_reply(fd, Clock::now() + std::chrono::milliseconds(10000));
                    if (!reply && fd >= 0) {
                        ::close(fd);
                        fd = -1;
                    }
                } else {
                    reply = exchange(port, request, std::chrono::milliseconds(10000), address);
                }
                std::lock_guard lock(mutex);
                if (!reply) {
                    ++tally.lost;
                } else if (reply->status != 200) {
                    ++tally.failed;
                    tally.failure = std::to_string(reply->status) + " " + reply->body;
                }
            }
            if (fd >= 0) ::close(fd);
        });
    }
    for (auto& thread : threads) thread.join();
    return tally;
}

// Clients without the key past the bound on connections: each asks again as soon as it is
// answered and comes back as soon as it is closed.
constexpr int kReconnectingFlood = 260;

// How many of `asked` probes, one every 200 ms, were answered 200 within three seconds each. A
// client shut out is reset at once; the time only lets the first probe wait behind a crowd still
// in the listen queue, which the listener takes in at a steady pace (about 0.75 s for a thousand
// here, more on a busy machine).
int probes_answered(const Served& served, int asked) {
    int answered = 0;
    for (int i = 0; i < asked; ++i) {
        auto reply = exchange(served.program->port(), served.probe, std::chrono::milliseconds(3000));
        if (reply && reply->status == 200) ++answered;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return answered;
}

long cpu_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // utime and stime are the 12th and 13th fields after the command's closing parenthesis.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;
    long user = 0, system = 0;
    fields >> user >> system;
    return user + system;
}

// Waits until the program has used no processor time for 150 ms (at most 10 s).
void wait_until_quiet(pid_t pid) {
    long last = -1;
    for (int i = 0; i < 70; ++i) {
        long now = cpu_ticks(pid);
        if (now == last) return;
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
}

std::string handled_log(const Served& served) { return served.program->errors(); }

class HostileClients : public ::testing::TestWithParam<std::string> {};

TEST_P(HostileClients, ANewClientGetsInBesideAPipelinedKeepAliveFlood) {
    Servers servers;
    Served served = servers.start(GetParam());
    ASSERT_TRUE(served.program->up()) << served.program->errors();
    PipelinedFlood flood(served.program->port(), 300, 50, kept_alive(served.probe));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(probes_answered(served, 15), 15) << "beside 300 connections keeping 50 requests each in flight";
    EXPECT_GT(flood.replies(), 0) << "the flood was served too";
    auto translated = exchange(served.program->port(), served.request, std::chrono::milliseconds(3000));
    ASSERT_TRUE(translated.has_value());
    EXPECT_EQ(translated->status, 200) << translated->body;
    EXPECT_TRUE(served.program->running());
}

TEST_P(HostileClients, ANewClientGetsInBesideAThousandConnectionsThatNeverReadTheirReplies) {
    Servers servers;
    Served served = servers.start(GetParam());
    ASSERT_TRUE(served.program->up()) << served.program->errors();
    std::string pipelined;
    for (int i = 0; i < 200; ++i) pipelined += kept_alive(served.probe);
    Crowd crowd;
    for (int i = 0; i < 1000; ++i) {
        int fd = connect_to(served.program->port());
        ASSERT_GE(fd, 0) << "connection " << i;
        crowd.fds.push_back(fd);
        ::send(fd, pipelined.data(), pipelined.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    EXPECT_EQ(probes_answered(served, 5), 5);
    EXPECT_TRUE(served.program->running());
}

TEST_P(HostileClients, WorkForClientsThatHungUpIsDroppedAndTheProbeDoesNotWaitBehindIt) {
    const bool compat = GetParam() == "ov-compat";
    Servers servers;
    // The model answers nothing until released: every translation a worker starts waits.
    servers.model().on("/v1/chat/completions", fakes::Reply::held_until_released(fakes::Reply::chat("Hola")));
    Served served = servers.start(GetParam());
    ASSERT_TRUE(served.program->up()) << served.program->errors();
    constexpr int kClients = 300;
    const std::string request = served.work(60 * 1024, true);
    for (int i = 0; i < kClients; ++i) {
        int fd = connect_to(served.program->port());
        ASSERT_GE(fd, 0);
        send_all(fd, request);
        ::close(fd);
    }
    // The held model answers nothing before its release below: a probe that waited behind the
    // work would get no answer at all.
    auto probe = exchange(served.program->port(), served.probe, std::chrono::milliseconds(3000));
    ASSERT_TRUE(probe.has_value()) << "the probe waited behind the work of clients that are gone";
    EXPECT_EQ(probe->status, 200);

    servers.model().release();
    wait_until_quiet(served.program->pid());
    const auto served_count = compat ? static_cast<long>(servers.model().request_count())
                                     : [&] {
                                           const std::string log = handled_log(served);
                                           long count = 0;
                                           for (auto at = log.find("POST /v1/settings"); at != std::string::npos;
                                                at = log.find("POST /v1/settings", at + 1))
                                               ++count;
                                           return count;
                                       }();
    // Only what workers had started before the hang-ups were seen.
    EXPECT_LT(served_count, kClients / 4) << "requests of clients that had gone were still served";
    auto after = exchange(served.program->port(), served.request, std::chrono::milliseconds(3000));
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->status, 200) << after->body;
}

TEST_P(HostileClients, EveryKeyedRequestIsAnsweredBesideAReconnectingFloodWithoutTheKey) {
    Servers servers;
    Served served = servers.start(GetParam());
    ASSERT_TRUE(served.program->up()) << served.program->errors();
    const int port = served.program->port();
    PipelinedFlood flood(port, kReconnectingFlood, 1, kept_alive(without_key(served.request)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Voxen's settings saved, or a translation: on fresh connections, and on connections kept open.
    Tally kept;
    std::thread keeping([&] { kept = keyed_requests("127.0.0.1", port, served.work(2000, true), 4, 24, true); });
    const Tally fresh = keyed_requests("127.0.0.1", port, served.work(2000, true), 8, 12);
    keeping.join();
    EXPECT_EQ(fresh.lost, 0) << "of 96 keyed requests on fresh connections, closed with no reply";
    EXPECT_EQ(kept.lost, 0) << "of 96 keyed requests on kept connections, closed with no reply";
    EXPECT_EQ(fresh.failed + kept.failed, 0) << fresh.failure << kept.failure;
    EXPECT_GT(flood.replies(), 1000) << "the flood was served too";
    EXPECT_GT(flood.reopened(), 0) << "the flood never had to give way";
    EXPECT_TRUE(served.program->running());
}

TEST(HostileClientsOnTheNetwork, EveryKeyedRequestFromHereAndAnotherDeviceIsAnsweredBesideAReconnectingFlood) {
    const auto network_address = support::own_network_address();
    if (!network_address) GTEST_SKIP() << "this machine has no address outside loopback";
    Servers servers;
    Served served = servers.compat(0, true);
    ASSERT_TRUE(served.program->up()) << served.program->errors();
    const int port = served.program->port();
    PipelinedFlood flood(port, kReconnectingFlood, 1, kept_alive(without_key(served.request)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Tally here, there;
    std::thread other_device([&] { there = keyed_requests(network_address->c_str(), port, served.request, 4, 24); });
    here = keyed_requests("127.0.0.1", port, served.request, 4, 24);
    other_device.join();
    EXPECT_EQ(here.lost, 0) << "of 96 keyed translations from this computer, closed with no reply";
    EXPECT_EQ(there.lost, 0) << "of 96 keyed translations from " << *network_address << ", closed with no reply";
    EXPECT_EQ(here.failed + there.failed, 0) << here.failure << there.failure;
    EXPECT_GT(flood.reopened(), 0) << "the flood never had to give way";
}

TEST_P(HostileClients, AServerWithFewDescriptorsKeepsEnoughForItsWorkBesideACrowd) {
    const bool compat = GetParam() == "ov-compat";
    Servers servers;
    servers.use_on_device();
    servers.on_device().answer(0, R"({"text":"Hola","source":"en"})");
    servers.model().on("/v1/chat/completions", fakes::Reply::chat("Adios"));
    Served served = servers.start(GetParam(), 64);
    ASSERT_TRUE(served.program->up()) << served.program->errors();
    Crowd crowd;
    for (int i = 0; i < 200; ++i) {
        int fd = connect_to(served.program->port());
        ASSERT_GE(fd, 0) << "connection " << i;
        crowd.fds.push_back(fd);
    }
    // The translation runs the on-device helper; Voxen's settings are written to a new file.
    auto reply = exchange(served.program->port(), compat ? served.request : served.work(100, true), std::chrono::milliseconds(3000));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 200) << reply->body;
    if (compat) {
        EXPECT_NE(reply->body.find("Hola"), std::string::npos) << reply->body;
        EXPECT_EQ(servers.on_device().runs(), 1);
    }
    auto probe = exchange(served.program->port(), served.probe, std::chrono::milliseconds(3000));
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->status, 200);
}

TEST_P(HostileClients, MemoryReturnsAfterBurstsOfLargeRepliesNobodyReads) {
    const bool compat = GetParam() == "ov-compat";
    Servers servers;
    // About 127 KB a reply: a translation that long, or Voxen's settings holding a note that long.
    const std::string large(compat ? 127 * 1000 : 60 * 1000, 'x');
    servers.model().on("/v1/chat/completions", fakes::Reply::chat(R"({"src":"en","text":")" + large + R"("})"));
    Served served = servers.start(GetParam());
    ASSERT_TRUE(served.program->up()) << served.program->errors();
    const pid_t pid = served.program->pid();
    if (!compat) {
        auto saved = exchange(served.program->port(), served.work(large.size(), true));
        ASSERT_TRUE(saved.has_value());
        ASSERT_EQ(saved->status, 200) << saved->body;
    }
    auto first = exchange(served.program->port(), served.request);
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->status, 200);
    ASSERT_GT(first->body.size(), large.size());
    wait_until_quiet(pid);
    const long start = resident_kib(pid);

    std::string pipelined;
    for (int i = 0; i < 20; ++i) pipelined += kept_alive(served.request);
    long highest = start;
    for (int round = 0; round < 20; ++round) {
        Crowd crowd;
        for (int i = 0; i < 256; ++i) {
            // A small window: replies never read stay with the server, not in this side's buffers.
            int fd = connect_to(served.program->port(), 4096);
            ASSERT_GE(fd, 0);
            crowd.fds.push_back(fd);
            ::send(fd, pipelined.data(), pipelined.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        wait_until_quiet(pid);
        highest = std::max(highest, resident_kib(pid));
    }
    long end = 0;
    // The bursts have ended: the server may take a moment to give its memory back.
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        end = resident_kib(pid);
        if (end <= start * 6 / 5) break;
    }
    EXPECT_LE(end, start * 6 / 5) << "resident memory " << start << " KiB before the bursts, " << end << " KiB after (at most "
                                  << highest << " KiB during)";
    auto probe = exchange(served.program->port(), served.probe, std::chrono::milliseconds(3000));
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->status, 200);
}

TEST_P(HostileClients, MemoryReturnsWhileKeyedClientsIdleAfterBurstsOfLargeRequestsWithSmallReplies) {
    const bool compat = GetParam() == "ov-compat";
    Servers servers;
    Served served = servers.start(GetParam());
    ASSERT_TRUE(served.program->up()) << served.program->errors();
    const pid_t pid = served.program->pid();
    const int port = served.program->port();
    // An MCP translation of a 120 KB text (answered "Hola"), or a Voxen channel unlinked with a
    // body near the largest it takes; the reply is small, and the connection kept open.
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    std::string path = "/v1/unlink/telegram", key = kVoxenKey, body = R"({"note":")" + std::string(60 * 1000, 'x') + R"("})";
    if (compat) {
        path = "/mcp";
        key = kCompatKey;
        body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"translate-text","arguments":{"text":")" +
               std::string(120 * 1000, 'a') + R"(","target_lang":"ES","source_lang":"EN"}}})";
    }
    const std::string request = "POST " + path + " HTTP/1.1\r\n" + host + "Authorization: Bearer " + key +
                                "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    auto first = server_test::exchange(port, request);
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->status, 200) << first->body;
    ASSERT_LT(first->body.size(), 1000u);
    wait_until_quiet(pid);
    const long start = resident_kib(pid);

    // Clients that keep their connections, as an MCP client does: all their requests at once,
    // then every reply read, twelve times.
    Crowd clients;
    for (int i = 0; i < 200; ++i) {
        int fd = connect_to(port);
        ASSERT_GE(fd, 0);
        clients.fds.push_back(fd);
    }
    long highest = start;
    for (int round = 0; round < 12; ++round) {
        for (int fd : clients.fds) ASSERT_TRUE(send_all(fd, request));
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        int answered = 0;
        for (int fd : clients.fds) {
            auto reply = read_reply(fd, deadline);
            if (reply && reply->status == 200) ++answered;
        }
        ASSERT_EQ(answered, 200) << "round " << round;
        highest = std::max(highest, resident_kib(pid));
    }
    // Idle, the clients still connected: the server may take a moment to give its memory back.
    // A process this small differs by a few pages from one moment to the next.
    const long bound = start * 6 / 5 + 2048;
    long end = 0;
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        end = resident_kib(pid);
        if (end <= bound) break;
    }
    EXPECT_LE(end, bound) << "resident memory " << start << " KiB before the bursts, " << end << " KiB after (at most "
                                  << highest << " KiB during)";
    EXPECT_EQ(clients.closed(), std::vector<bool>(200, false)) << "the clients' connections were closed";
}

INSTANTIATE_TEST_SUITE_P(BothServers, HostileClients, ::testing::Values("ov-compat", "ov-voxen"),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             return param.param == "ov-compat" ? std::string("Compat") : std::string("Voxen");
                         });

}  // namespace
