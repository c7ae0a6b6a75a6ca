// `ov-voxen`, Orvane's stand-in Voxen server. Started by the application as
//
//     OV_VOXEN_KEY=… ov-voxen --port N --data-dir DIR
//
// it listens on 127.0.0.1 only and answers the page's Voxen tab (voxen_api.hpp), keeping the
// tab's settings in DIR/settings.json. Before it listens, a missing or wrong argument, a missing
// key, an unusable folder or a taken port end it with one line on standard error and status 2.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "listener.hpp"
#include "log_text.hpp"
#include "settings_store.hpp"
#include "voxen_api.hpp"

namespace {

using namespace voxen_server;

constexpr const char* kUsage = "usage: ov-voxen --port N --data-dir DIR";

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "ov-voxen: %s\n", message.c_str());
    std::exit(2);
}

struct Arguments {
    std::uint16_t port = 0;
    std::string folder;
};

Arguments parse_arguments(const std::vector<std::string>& args) {
    std::optional<std::string> port, folder;
    for (std::size_t i = 0; i < args.size(); i += 2) {
        auto& slot = args[i] == "--port" ? port : folder;
        if ((args[i] != "--port" && args[i] != "--data-dir") || i + 1 >= args.size() || slot) fail(kUsage);
        slot = args[i + 1];
    }
    if (!port || !folder) fail(kUsage);
    const bool digits = !port->empty() && port->size() <= 5 && port->find_first_not_of("0123456789") == std::string::npos;
    const long number = digits ? std::stol(*port) : 0;
    if (number < 1 || number > 65535) fail("--port must be a number from 1 to 65535");
    return {static_cast<std::uint16_t>(number), *folder};
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    const Arguments arguments = parse_arguments(std::vector<std::string>(argv + 1, argv + argc));
    const char* key = std::getenv("OV_VOXEN_KEY");
    if (key == nullptr || *key == '\0') fail("no key: OV_VOXEN_KEY is not set");
    const std::string secret = key;
    if (auto failed = prepare_data_folder(arguments.folder))
        fail("cannot use the data folder " + arguments.folder + ": " + *failed);

    // Every thread started from here on inherits the mask, so only the waiter takes the signals.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    SettingsStore store(arguments.folder);
    VoxenApi api(secret, arguments.port, store);
    loopback::Limits limits;
    limits.max_body = kMaxBody;
    limits.workers = 4;
    // The page's proof of the key answers beside any settings being saved.
    limits.quick = [](const loopback::Request& request) { return request.path == "/v1/hello"; };
    loopback::Listener listener(
        [&api](const loopback::Request& request) {
            loopback::Reply reply = api.handle(request);
            // The path only: a query may hold the key or a nonce.
            std::fprintf(stderr, "ov-voxen: %s %s %d\n", request.method.c_str(), loopback::log_text(request.path).c_str(),
                         reply.status);
            return reply;
        },
        limits);
    if (auto failed = listener.bind("127.0.0.1", arguments.port); !failed.empty()) fail(failed);

    std::thread stopper([&store, stops] {
        int received = 0;
        sigwait(&stops, &received);
        // A settings file being replaced is finished first; then the process ends at once.
        store.lock().lock();
        std::fflush(nullptr);
        std::_Exit(0);
    });
    stopper.detach();
    listener.serve();
    std::fflush(nullptr);
    std::_Exit(0);
}
