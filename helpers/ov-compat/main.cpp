// `ov-compat`, the compatibility API server: the DeepL, Papago and MCP request forms on
// 127.0.0.1 (or every address) at port 8767, translating through the core in this process;
// or MCP over standard input and output for a desktop AI client.
//
//   OV_COMPAT_KEY=… ov-compat --host 127.0.0.1 [--relay]
//   ov-compat --mcp-stdio
//   ov-compat --selftest

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "api.hpp"
#include "http_listener.hpp"
#include "options.hpp"
#include "platform/secret_service_store.hpp"
#include "relay.hpp"
#include "selftest.hpp"
#include "stdio.hpp"
#include "util/env.hpp"
#include "util/port_text.hpp"
#include "util/test_switch.hpp"

namespace {

using namespace compat_server;

constexpr std::chrono::seconds kTranslationLimit{180};

std::uint16_t port_number() {
    if (auto value = util::test_switch("OV_COMPAT_PORT")) {
        if (auto port = util::parse_port(*value)) return *port;
    }
    return 8767;
}

// The signals that end the server in order: SIGTERM and SIGINT, and SIGHUP and SIGQUIT, which
// would otherwise end it without leaving relay.json "stopped".
sigset_t stop_signals() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&stops, signal);
    return stops;
}

// Waits for a stop signal on a thread of its own, blocked in every other thread.
int wait_for_stop_signal() {
    sigset_t stops = stop_signals();
    int received = 0;
    sigwait(&stops, &received);
    return received;
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    auto parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed) {
        std::fprintf(stderr, "ov-compat: %s\n", parsed.error().c_str());
        return 2;
    }
    const Options& options = *parsed;
    if (options.selftest) return run_selftest();
    // The relay's access token, and online endpoints of the account naming their token, are
    // read from the keyring.
    platform::install_secret_service_store();

    Translator translator(default_route(kTranslationLimit), kTranslationLimit);
    if (options.mcp_stdio) {
        // Our own stdio instance: it speaks only to the client that started it, so no key.
        ApiSettings settings;
        settings.version = ORVANE_VERSION;
        Api api(settings, translator);
        serve_stdio(api);
        return 0;
    }

    if (!options.host) {
        std::fprintf(stderr, "ov-compat: --host ADDR is required\n");
        return 2;
    }
    auto key = util::env_text("OV_COMPAT_KEY");
    // Whatever this server starts (the on-device helper) must never inherit the key.
    ::unsetenv("OV_COMPAT_KEY");
    if (!key || key->empty()) {
        std::fprintf(stderr, "ov-compat: OV_COMPAT_KEY must hold the API key\n");
        return 2;
    }

    // Every thread started from here on inherits the mask, so only the waiter takes the signals.
    sigset_t stops = stop_signals();
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    const std::uint16_t port = port_number();
    ApiSettings settings;
    settings.key = *key;
    settings.port = port;
    settings.lan = *options.host != "127.0.0.1" && *options.host != "localhost";
    settings.version = ORVANE_VERSION;
    Api api(settings, translator);
    HttpListener listener(api);
    if (auto failure = listener.bind(*options.host, port); !failure.empty()) {
        std::fprintf(stderr, "ov-compat: %s\n", failure.c_str());
        return 1;
    }
    std::unique_ptr<Relay> relay;
    if (options.relay) {
        relay = std::make_unique<Relay>(api, relay_base(), relay_state_path(), keyring_access_token);
        relay->start();
    }
    std::thread stopper([&] {
        wait_for_stop_signal();
        // Leaves relay.json without "online" and ends at once: idle keep-alive clients and
        // running translations must not hold the stop up.
        if (relay) relay->stop();
        std::fflush(nullptr);
        std::_Exit(0);
    });
    std::fprintf(stderr, "ov-compat: listening on %s:%u\n", options.host->c_str(), static_cast<unsigned>(port));
    listener.serve();
    if (relay) relay->stop();
    stopper.detach();
    // Translations still running on detached workers must not hold the exit up.
    std::fflush(nullptr);
    std::_Exit(0);
}
