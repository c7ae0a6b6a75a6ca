/*
 * Turns a request into the line an overlay reads, and supplies the clock for request and log
 * times.
 */
#include "screen/request.hpp"

#include <chrono>

#include <nlohmann/json.hpp>

namespace screen {

std::string request_line(const Request& request) {
    nlohmann::json line = nlohmann::json::array();
    if (request.text) {
        line.push_back(*request.text);
    } else {
        line.push_back(nullptr);
    }
    line.push_back(request.at);
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::uint64_t now_micros() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    // Cast to unsigned, a negative count would become a huge time.
    if (since.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

}  // namespace screen
