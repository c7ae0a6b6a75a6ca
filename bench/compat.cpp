// What the compatibility API costs a client beyond the translation itself: POST /v2/translate
// (one text, connection kept alive) through `ov-compat`, beside client::translate called in this
// process and beside an `ov translate` process per text, all against a fake model server that
// answers at once. Then 1, 8 and 32 clients at once beside as many threads calling
// client::translate, and the same again with 1,000 idle connections held open beside them, and
// beside 300 connections that each keep 50 requests for /health pipelined, and beside 260 clients
// without the key that ask again as soon as they are answered and come back as soon as they are
// closed (past the bound on connections). Last, the server's resident memory before, during and
// after 12 bursts of 200 concurrent 120 KB MCP translations with small replies, on connections the
// clients keep open.
// Prints median latencies, requests per second, memory and their ratios.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/client.hpp"
#include "fakes/fake_model_server.hpp"
#include "http/client.hpp"
#include "process/process.hpp"
#include "process/spawn.hpp"
#include "support/loopback.hpp"
#include "support/pipelined_flood.hpp"
#include "support/resident_memory.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kText = "The cat is sleeping on the table.";
constexpr const char* kKey = "bench-key-0000-0000-0000-000000000000:fx";

struct Figures {
    double median_us = 0;
    double per_second = 0;
    int failures = 0;
};

// Runs `once` `count` times on one thread: the median of each call and the calls per second.
Figures sequential(int count, const std::function<bool()>& once) {
    std::vector<double> each;
    Figures figures;
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        auto before = Clock::now();
        if (!once()) ++figures.failures;
        each.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::nth_element(each.begin(), each.begin() + static_cast<long>(each.size() / 2), each.end());
    figures.median_us = each[each.size() / 2];
    figures.per_second = count / seconds;
    return figures;
}

// `threads` threads each running `once` `per_thread` times: calls per second over all.
Figures concurrent(int threads, int per_thread, const std::function<bool()>& once) {
    std::atomic<int> failures{0};
    auto start = Clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < per_thread; ++i)
                if (!once()) ++failures;
        });
    }
    for (auto& worker : workers) worker.join();
    Figures figures;
    figures.per_second = threads * per_thread / std::chrono::duration<double>(Clock::now() - start).count();
    figures.failures = failures;
    return figures;
}

// `request` sent at once on each of `fds` (kept open, as an MCP client keeps its connection),
// then every reply read: how many were answered 200.
int burst(const std::vector<int>& fds, const std::string& request) {
    for (int fd : fds) {
        std::size_t sent = 0;
        while (sent < request.size()) {
            ssize_t now = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (now <= 0) break;
            sent += static_cast<std::size_t>(now);
        }
    }
    int answered = 0;
    for (int fd : fds) {
        std::string reply;
        char buffer[4096];
        pollfd one{fd, POLLIN, 0};
        std::size_t head_end = std::string::npos;
        std::size_t length = 0;
        while (head_end == std::string::npos || reply.size() < head_end + 4 + length) {
            if (::poll(&one, 1, 30000) != 1) break;
            ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            reply.append(buffer, static_cast<std::size_t>(got));
            if (head_end == std::string::npos && (head_end = reply.find("\r\n\r\n")) != std::string::npos) {
                auto at = reply.find("Content-Length: ");
                length = at < head_end ? std::stoul(reply.substr(at + 16)) : 0;
            }
        }
        if (reply.starts_with("HTTP/1.1 200")) ++answered;
    }
    return answered;
}

fs::path bin_folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// `count` connections that send nothing, held open from another thread: once a second each one
// the server has closed (it had waited too long, or gave way to a newer one) is opened again.
class IdleCrowd {
public:
    IdleCrowd(int port, int count) : port_(port), fds_(static_cast<std::size_t>(count), -1) {
        refill();
        keeper_ = std::thread([this] {
            while (!stop_) {
                for (int i = 0; i < 10 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                refill();
            }
        });
    }
    ~IdleCrowd() {
        stop_ = true;
        keeper_.join();
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    int reopened() const { return reopened_; }

private:
    void refill() {
        for (int& fd : fds_) {
            if (fd >= 0) {
                pollfd one{fd, POLLIN, 0};
                if (::poll(&one, 1, 0) == 0) continue;
                ::close(fd);
                ++reopened_;
            }
            fd = support::connect_to(port_);
        }
    }
    int port_;
    std::vector<int> fds_;
    std::atomic<bool> stop_{false};
    std::atomic<int> reopened_{0};
    std::thread keeper_;
};

}  // namespace

int main() {
    support::raise_descriptor_limit();
    fakes::FakeModelServer model;
    model.on("/v1/chat/completions", fakes::Reply::chat(R"({"src":"en","text":"El gato duerme en la mesa."})"));
    model.set_recording(false);

    // A HOME of its own whose config.toml names the fake server (the server and `ov` read it).
    char home_template[] = "/tmp/orvane-bench-compat-XXXXXX";
    if (::mkdtemp(home_template) == nullptr) return 1;
    const fs::path home = home_template;
    fs::create_directories(home / ".config/orvane");
    std::ofstream(home / ".config/orvane/config.toml")
        << "base_url = \"" << model.base_url() << "\"\napi_key = \"k\"\nmodel = \"m\"\n\n[targets]\nes = \"Spanish\"\n\n[ane]\nenabled = false\n";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("OV_CONFIG");
    config::Config config = config::Config::load();

    const int port = support::free_loopback_port();
    auto server = process::spawn(process::SpawnOptions{
        .argv = {(bin_folder() / "ov-compat").string(), "--host", "127.0.0.1"},
        .env = {{"OV_COMPAT_KEY", kKey}, {"OV_COMPAT_PORT", std::to_string(port)}},
        .new_group = true,
    });
    if (!server) {
        std::fprintf(stderr, "bench: ov-compat did not start: %s\n", server.error().c_str());
        return 1;
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    auto post_translate = [&] {
        http::Request request;
        request.method = http::Method::Post;
        request.url = base + "/v2/translate";
        request.headers = {{"Authorization", std::string("DeepL-Auth-Key ") + kKey}};
        request.body = "text=The+cat+is+sleeping+on+the+table.&target_lang=ES&source_lang=EN";
        request.timeout = std::chrono::seconds(30);
        auto answer = http::send(request);
        return answer.ok() && answer->status == 200;
    };
    bool ready = false;
    for (int i = 0; i < 200 && !ready; ++i) {
        ready = post_translate();
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    int status = 0;
    if (ready) {
        auto direct = [&] { return client::translate(config, kText, "es").ok(); };
        auto process_per_text = [&] {
            auto ran = process::run(process::Command{(bin_folder() / "ov").string(), {"translate", "--to", "es", kText}, std::nullopt});
            return ran.ok() && ran->status.code == 0;
        };
        for (int i = 0; i < 50; ++i) post_translate(), direct();  // warm both paths

        Figures api = sequential(1000, post_translate);
        Figures core = sequential(1000, direct);
        Figures per_process = sequential(50, process_per_text);
        std::printf("one text, one client:\n");
        std::printf("  POST /v2/translate via ov-compat  median %8.1f us  %8.0f req/s  (%d failed)\n", api.median_us, api.per_second, api.failures);
        std::printf("  client::translate in process      median %8.1f us  %8.0f req/s  (%d failed)\n", core.median_us, core.per_second, core.failures);
        std::printf("  ov translate, a process per text  median %8.1f us  %8.0f req/s  (%d failed)\n", per_process.median_us, per_process.per_second, per_process.failures);
        std::printf("  latency ratio ov-compat / direct %.2f; ov translate / ov-compat %.2f\n", api.median_us / core.median_us,
                    per_process.median_us / api.median_us);
        std::printf("clients at once (requests per second, ov-compat / as many threads calling client::translate):\n");
        for (int clients : {1, 8, 32}) {
            const int each = 3200 / clients;
            Figures through = concurrent(clients, each, post_translate);
            Figures threads = concurrent(clients, each, direct);
            std::printf("  %2d: %8.0f / %8.0f req/s, ratio %.2f  (%d / %d failed)\n", clients, through.per_second, threads.per_second,
                        through.per_second / threads.per_second, through.failures, threads.failures);
        }
        std::printf("clients at once beside 1000 idle connections, and beside 300 connections each keeping 50 GET /health\n"
                    "pipelined (requests per second through ov-compat, without / beside the idle / beside the pipelined):\n");
        const std::string health = "GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
        for (int clients : {1, 8, 32}) {
            const int each = 3200 / clients;
            Figures alone = concurrent(clients, each, post_translate);
            Figures idle{}, flooded{};
            int reopened = 0, flood_reopened = 0;
            {
                IdleCrowd crowd(port, 1000);
                idle = concurrent(clients, each, post_translate);
                reopened = crowd.reopened();
            }
            {
                support::PipelinedFlood flood(port, 300, 50, health);
                flooded = concurrent(clients, each, post_translate);
                flood_reopened = flood.reopened();
            }
            std::printf("  %2d: %8.0f / %8.0f / %8.0f req/s, ratios %.2f / %.2f  (%d / %d / %d failed; %d idle and %d pipelining "
                        "connections reopened)\n",
                        clients, alone.per_second, idle.per_second, flooded.per_second, idle.per_second / alone.per_second,
                        flooded.per_second / alone.per_second, alone.failures, idle.failures, flooded.failures, reopened,
                        flood_reopened);
        }
        std::printf("clients with the key beside 260 without it that ask again and reconnect (requests per second, without /\n"
                    "beside the flood):\n");
        const std::string refused = "POST /v2/translate HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 9\r\n\r\ntext=Hola";
        for (int clients : {1, 8, 32}) {
            const int each = 3200 / clients;
            Figures alone = concurrent(clients, each, post_translate);
            Figures flooded{};
            int reopened = 0;
            long flood_replies = 0;
            {
                support::PipelinedFlood flood(port, 260, 1, refused);
                flooded = concurrent(clients, each, post_translate);
                reopened = flood.reopened();
                flood_replies = flood.replies();
            }
            std::printf("  %2d: %8.0f / %8.0f req/s, ratio %.2f  (%d / %d failed; the flood had %ld replies, reopened %d)\n", clients,
                        alone.per_second, flooded.per_second, flooded.per_second / alone.per_second, alone.failures, flooded.failures,
                        flood_replies, reopened);
        }

        const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"translate-text","arguments":{"text":")" +
                                 std::string(120 * 1000, 'a') + R"(","target_lang":"ES","source_lang":"EN"}}})";
        const std::string mcp = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nAuthorization: Bearer " + kKey +
                                "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        std::vector<int> clients;
        for (int i = 0; i < 200; ++i) {
            int fd = support::connect_to(port);
            if (fd >= 0) clients.push_back(fd);
        }
        burst({clients.front()}, mcp);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const long start = support::resident_kib(server->pid);
        long highest = start;
        int answered = 0;
        for (int round = 0; round < 12; ++round) {
            answered += burst(clients, mcp);
            highest = std::max(highest, support::resident_kib(server->pid));
        }
        // Idle with the clients still connected (each connection may wait 5 s for its next request).
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const long idle = support::resident_kib(server->pid);
        for (int fd : clients) ::close(fd);
        std::printf("resident memory, 12 bursts of 200 concurrent 120 KB MCP translations on kept connections (%d of %d answered 200):\n"
                    "  %ld KiB before, %ld KiB at most during, %ld KiB idle 3 s after; ratios %.2f / %.2f\n",
                    answered, 12 * static_cast<int>(clients.size()), start, highest, idle, static_cast<double>(highest) / start,
                    static_cast<double>(idle) / start);
    } else {
        std::fprintf(stderr, "bench: ov-compat never answered on %s\n", base.c_str());
        status = 1;
    }
    ::kill(-server->pid, SIGTERM);
    process::wait_status(server->pid);
    fs::remove_all(home);
    return status;
}
