#pragma once
// Named events pushed from the native side to the page ("doc-progress", "update-available", ...).

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace events {

using Sink = std::function<void(const std::string& name, const nlohmann::json& payload)>;

// Installs where events go (the window's bridge, or a recording sink in tests).
// Without a sink, events are dropped.
void set_sink(Sink sink);

// Sends one event. Any thread may call it; the sink is responsible for reaching the page's thread.
void emit(const std::string& name, const nlohmann::json& payload);

}  // namespace events
