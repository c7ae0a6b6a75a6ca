// Reading the server's replies to sign-in, registration and renewal.
#include <nlohmann/json.hpp>

#include "account/account.hpp"
#include "http/status.hpp"
#include "util/json_guard.hpp"

namespace account {

namespace {

using error::TranslateError;
using nlohmann::json;

// The message of a refused request: the fields the server missed, its own text, or the status.
std::string refusal(int status, std::string_view body) {
    // A reply nested past the limit would take the process down as it is freed: it is read as
    // no reply at all.
    json value = util::json_nesting_within(body) ? json::parse(body, nullptr, false) : json();
    if (value.is_discarded()) value = nullptr;
    json detail = value.is_object() && value.contains("detail") ? value["detail"] : json();
    if (detail.is_array()) {
        std::string joined;
        for (const auto& element : detail) {
            if (!element.is_object()) continue;
            auto loc = element.find("loc");
            if (loc == element.end() || !loc->is_array() || loc->empty() || !loc->back().is_string()) continue;
            if (!joined.empty()) joined += ", ";
            joined += "missing: " + loc->back().get<std::string>();
        }
        return joined;
    }
    if (detail.is_string()) return detail.get<std::string>();
    return "HTTP " + http::status_text(status);
}

}  // namespace

error::Result<Session> parse(int status, std::string_view body) {
    if (status >= 200 && status <= 299) {
        auto session = read_session(body);
        if (!session) return util::err(TranslateError::Message("unexpected reply from the server: " + session.error()));
        return std::move(session).value();
    }
    return util::err(TranslateError::Message(refusal(status, body)));
}

}  // namespace account
