#include "relay_task.hpp"

#include <sodium.h>

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

namespace compat_server {

namespace {

using json = nlohmann::json;

// A task is an object whose "headers" member is an object of strings: nothing in it nests
// deeper than its headers' values (depth 2). Anything below that is dropped as it is read, so
// a task of a million brackets costs the reader a flag per level and builds nothing deep.
constexpr int kTaskDepth = 2;
constexpr std::size_t kMaxId = 128;
constexpr std::size_t kMaxMethod = 16;
constexpr std::size_t kMaxPath = 8 * 1024;
constexpr std::size_t kMaxHeaders = 100;
constexpr std::size_t kMaxHeaderName = 256;
constexpr std::size_t kMaxHeaderValue = 8 * 1024;

bool id_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool token_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The id goes into the reply's URL, so only characters that need no escaping are taken; "."
// and ".." would be dot segments there, which a URL resolves away, sending the reply (and the
// token with it) to another of the relay's addresses.
std::string id_of(const json& task) {
    auto id = task.find("id");
    if (id == task.end()) return {};
    if (id->is_number_unsigned()) return std::to_string(id->get<std::uint64_t>());
    if (!id->is_string()) return {};
    const auto& text = id->get_ref<const std::string&>();
    if (text.empty() || text.size() > kMaxId || !std::all_of(text.begin(), text.end(), id_char)) return {};
    if (text == "." || text == "..") return {};
    return text;
}

// The member as a string: absent or null gives `fallback`; another type gives nothing.
std::optional<std::string> string_member(const json& task, const char* name, const char* fallback) {
    auto member = task.find(name);
    if (member == task.end() || member->is_null()) return std::string(fallback);
    if (!member->is_string()) return std::nullopt;
    return member->get<std::string>();
}

std::optional<std::string> from_base64(std::string_view text) {
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(length);
    return out;
}

// "" when the headers are acceptable (and then added to `request`), else why not.
std::string read_headers(const json& task, ApiRequest& request) {
    auto headers = task.find("headers");
    if (headers == task.end() || headers->is_null()) return {};
    if (!headers->is_object()) return "\"headers\" must be an object of strings";
    if (headers->size() > kMaxHeaders) return "more than 100 headers";
    for (const auto& [name, value] : headers->items()) {
        if (name.empty() || name.size() > kMaxHeaderName || !std::all_of(name.begin(), name.end(), token_char))
            return "a header name is not a valid name";
        if (!value.is_string()) return "\"headers\" must be an object of strings";
        const auto& text = value.get_ref<const std::string&>();
        if (text.size() > kMaxHeaderValue) return "a header value is longer than 8 KiB";
        auto control = [](char c) {
            auto byte = static_cast<unsigned char>(c);
            return (byte < 0x20 && byte != '\t') || byte == 0x7f;
        };
        if (std::any_of(text.begin(), text.end(), control)) return "a header value holds control characters";
        request.headers.emplace_back(name, text);
    }
    return {};
}

}  // namespace

RelayTask read_relay_task(std::string_view text) {
    RelayTask task;
    bool too_deep = false;
    json::parser_callback_t shallow = [&too_deep](int depth, json::parse_event_t, json&) {
        if (depth <= kTaskDepth) return true;
        too_deep = true;
        return false;
    };
    const json parsed = json::parse(text, shallow, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        task.problem = "the task is not a JSON object";
        return task;
    }
    task.id = id_of(parsed);
    if (task.id.empty()) {
        task.problem = "the task has no usable \"id\"";
        return task;
    }
    if (too_deep) {
        task.problem = "the task nests deeper than a task can";
        return task;
    }

    auto method = string_member(parsed, "method", "GET");
    if (!method || method->empty() || method->size() > kMaxMethod ||
        !std::all_of(method->begin(), method->end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        task.problem = "\"method\" must be an HTTP method";
        return task;
    }
    auto path = string_member(parsed, "path", "/");
    if (!path || path->empty() || path->front() != '/' || path->size() > kMaxPath ||
        !std::all_of(path->begin(), path->end(), [](char c) { return c > 0x20 && c < 0x7f; })) {
        task.problem = "\"path\" must be a request path of at most 8 KiB";
        return task;
    }
    ApiRequest& request = task.request;
    request.via_relay = true;
    request.method = std::move(*method);
    auto mark = path->find('?');
    request.path = path->substr(0, mark);
    if (mark != std::string::npos) request.query = path->substr(mark + 1);
    if (auto why = read_headers(parsed, request); !why.empty()) {
        task.problem = std::move(why);
        return task;
    }

    auto body = string_member(parsed, "body", "");
    if (!body) {
        task.problem = "\"body\" must be a base64 string";
        return task;
    }
    // Compared before decoding, so an oversized body is never copied out.
    if (body->size() > sodium_base64_encoded_len(kMaxBody, sodium_base64_VARIANT_ORIGINAL)) {
        task.body_too_large = true;
        return task;
    }
    auto decoded = from_base64(*body);
    if (!decoded) {
        task.problem = "\"body\" must be a base64 string";
        return task;
    }
    if (decoded->size() > kMaxBody) {
        task.body_too_large = true;
        return task;
    }
    request.body = std::move(*decoded);
    return task;
}

}  // namespace compat_server
