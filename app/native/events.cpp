#include "events.hpp"

#include <mutex>

namespace events {

namespace {
std::mutex g_mutex;
Sink g_sink;
}  // namespace

void set_sink(Sink sink) {
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

void emit(const std::string& name, const nlohmann::json& payload) {
    Sink sink;
    {
        std::lock_guard lock(g_mutex);
        sink = g_sink;
    }
    // Called outside the lock: a sink may emit again or replace itself.
    if (sink) sink(name, payload);
}

}  // namespace events
