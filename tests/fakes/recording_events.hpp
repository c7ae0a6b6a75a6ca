#pragma once
// Records every event the native side emits, in order, while it lives.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "events.hpp"

namespace fakes {

class RecordingEvents {
public:
    struct Event {
        std::string name;
        nlohmann::json payload;
    };

    RecordingEvents() {
        events::set_sink([this](const std::string& name, const nlohmann::json& payload) {
            std::lock_guard lock(mutex_);
            events_.push_back({name, payload});
        });
    }
    ~RecordingEvents() { events::set_sink(nullptr); }
    RecordingEvents(const RecordingEvents&) = delete;
    RecordingEvents& operator=(const RecordingEvents&) = delete;

    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // The payloads of the events called `name`, in order.
    std::vector<nlohmann::json> payloads(const std::string& name) const {
        std::lock_guard lock(mutex_);
        std::vector<nlohmann::json> out;
        for (const auto& e : events_) {
            if (e.name == name) out.push_back(e.payload);
        }
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

}  // namespace fakes
