/*
 * Reads the prompt out of recorded chat-completions requests and builds the matching replies and
 * addresses for tests.
 */
#include "fakes/fake_model_server.hpp"

#include <nlohmann/json.hpp>

namespace fakes {

std::string FakeModelServer::base_url() const { return origin() + "/v1"; }

std::string text_to_translate(const RecordedRequest& request) {
    constexpr std::string_view kMarker = "Text to translate:\n";
    // With exceptions off, malformed JSON parses to a discarded value, which is not an object and
    // so gives the empty result.
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body["messages"].is_array() || body["messages"].empty()) return {};
    const auto& last = body["messages"].back();
    if (!last.is_object() || !last["content"].is_string()) return {};
    const auto& prompt = last["content"].get_ref<const std::string&>();
    auto at = prompt.find(kMarker);
    return at == std::string::npos ? std::string() : prompt.substr(at + kMarker.size());
}

Reply translation(const std::string& text) {
    return Reply::chat(nlohmann::json{{"src", "en"}, {"text", text}}.dump());
}

std::string closed_base_url() {
    // The address is built while the server still has its port; the server is destroyed on return.
    FakeModelServer gone;
    return gone.base_url();
}

}  // namespace fakes
