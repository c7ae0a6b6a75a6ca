#pragma once
// What the Voxen tab may store: the members of its settings form, each of its own type.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace voxen_server {

inline constexpr std::size_t kMaxSentLanguages = 3;

// Nothing when every member is one the form sends, with a value of its type; otherwise the
// text naming the first member that is wrong.
std::optional<std::string> settings_fault(const nlohmann::ordered_json& settings);

}  // namespace voxen_server
