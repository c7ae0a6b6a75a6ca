/*
 * Translates text through a server with a chat-completions interface, and asks the same server for
 * its models. A translation runs from the prompt through one POST to the content string of the
 * first choice, which parse_output turns into a result even when the model did not keep to the
 * JSON form it was asked for. Failures come back as error values that tell an unreachable server,
 * an unserved model and an unusable reply apart. Requests take their time-out from one
 * process-wide value, which ScopedRequestTimeout replaces while it lives.
 */
#include "client/client.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <nlohmann/json.hpp>

#include "http/client.hpp"
#include "http/status.hpp"
#include "lang/lang.hpp"
#include "util/json_guard.hpp"
#include "util/text.hpp"

namespace client {

namespace {

using nlohmann::ordered_json;

// In milliseconds, so one minute at the start. It is shared by all threads, and atomic so that a
// request can read it while another thread changes it.
std::atomic<std::chrono::milliseconds::rep> g_timeout_ms{60'000};

// The answer is cut where a chat template's end or turn marker begins: models often run
// on past the JSON object into their template.
constexpr std::array<std::string_view, 7> kStopMarkers{
    "<end_of_turn>", "<start_of_turn>", "<|turn>", "<|im_end|>", "<eos>", "</s>", "<|endoftext|>"};

// The callers append a path that begins with "/", so trailing ones are dropped here: "host/v1//"
// becomes "host/v1".
std::string base_of(const config::Config& config) {
    std::string_view base = config.base_url;
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return std::string(base);
}

// The English name of a code, or the code as passed in upper case when the table lacks it.
std::string name_of(std::string_view code) {
    if (auto name = lang::lang_name(code)) return *name;
    std::string upper(code);
    // Changes only the letters a to z, whatever the locale: "xx-yy" becomes "XX-YY".
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
    return upper;
}

// The keys "src" and "text" asked for here are the ones try_json looks up, so the two must change
// together.
std::string prompt(std::string_view to, std::optional<std::string_view> from) {
    std::string hint = from ? "The source language is " + name_of(*from) + "." : "Detect the source language.";
    return "You are a professional translator. " + hint + " Translate the user's text into " + name_of(to) +
           ". Reply with ONLY a single-line JSON object and nothing else, in the form "
           R"({"src":"<BCP-47 code of the source language>","text":"<the translation>"})"
           ". Do not add explanations, notes, or markdown.";
}

// The float's shortest decimal form read back as a double, so the JSON writer prints 0.2
// and not the double nearest to the float 0.2f.
double shortest(float value) {
    std::array<char, 64> text{};
    auto written = std::to_chars(text.data(), text.data() + text.size(), value);
    // The plainly widened value stays as the result if the text cannot be read back, since
    // from_chars leaves its target alone on failure.
    double wide = static_cast<double>(value);
    std::from_chars(text.data(), written.ptr, wide);
    return wide;
}

// Bytes that are not valid UTF-8 are written as U+FFFD; the default handler would throw on them.
// Keys leave in the order they were inserted, because ordered_json does not sort them.
std::string compact(const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// The time-out is read as the request is built, so a later change does not reach a request that
// already exists.
http::Request request_to(const config::Config& config, http::Method method, std::string url) {
    http::Request request;
    request.method = method;
    request.url = std::move(url);
    request.bearer = config.api_key;
    request.timeout = request_timeout();
    return request;
}

// The message is shown to the user, so a "user:password@" written into base_url is left out.
std::string without_userinfo(const std::string& url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos) return url;
    auto host_start = scheme_end + 3;
    auto authority_end = url.find_first_of("/?#", host_start);
    auto at = url.rfind('@', authority_end == std::string::npos ? std::string::npos : authority_end - 1);
    if (at == std::string::npos || at < host_start) return url;
    return url.substr(0, host_start) + url.substr(at + 1);
}

error::TranslateError unreachable(const http::Request& request, const http::TransportError& failure) {
    return error::TranslateError::Unreachable(without_userinfo(request.url) + ": " + failure.text);
}

error::TranslateError bad_status(const http::Response& response) {
    return error::TranslateError::BadResponse("HTTP " + http::status_text(response.status) + ": " +
                                              util::excerpt(response.body));
}

bool is_success(int status) { return status >= 200 && status <= 299; }

// The body as JSON, or the reader's error text. The reply is outside input: its depth is
// bounded before it is read.
util::Result<ordered_json, std::string> read_json(const std::string& body) {
    std::string why;
    auto value = util::parse_untrusted_json(body, &why);
    if (!value) return util::err(std::move(why));
    return std::move(*value);
}

}  // namespace

std::string to_json(const ChatRequest& request) {
    ordered_json messages = ordered_json::array();
    for (const auto& message : request.messages) {
        ordered_json item = ordered_json::object();
        item["role"] = message.role;
        item["content"] = message.content;
        messages.push_back(std::move(item));
    }
    ordered_json body = ordered_json::object();
    body["model"] = request.model;
    body["messages"] = std::move(messages);
    body["temperature"] = shortest(request.temperature);
    body["max_tokens"] = request.max_tokens;
    return compact(body);
}

error::Result<Translation> translate(const config::Config& config, std::string_view text, std::string_view to,
                                     std::optional<std::string_view> from) {
    // Text of nothing but white space succeeds with an empty translation and no request is sent.
    if (util::trim(text).empty()) return Translation{"", "auto"};

    ChatRequest chat;
    chat.model = config.model;
    // Instructions and text travel in a single user message, instructions first. The temperature
    // and token limit are left at the defaults of ChatRequest.
    chat.messages.push_back(ChatMessage{"user", prompt(to, from) + "\n\nText to translate:\n" + std::string(text)});

    http::Request request = request_to(config, http::Method::Post, base_of(config) + "/chat/completions");
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = to_json(chat);

    auto sent = http::send(request);
    if (!sent) return util::err(unreachable(request, sent.error()));
    const http::Response& response = *sent;

    // Must come before the general status test, which would otherwise report these two as a bad
    // response and not name the model.
    if (response.status == 404 || response.status == 422)
        return util::err(error::TranslateError::ModelNotServed(config.model));
    if (!is_success(response.status)) return util::err(bad_status(response));

    auto reply = read_json(response.body);
    if (!reply) return util::err(error::TranslateError::BadResponse(reply.error()));
    const ordered_json& value = *reply;
    // Walks to choices[0].message.content and checks the type at each step, because using a value
    // as the wrong type would throw. A reply that lacks any step falls through to the error at the
    // end.
    if (value.is_object()) {
        auto choices = value.find("choices");
        if (choices != value.end() && choices->is_array() && !choices->empty()) {
            const ordered_json& first = choices->front();
            if (first.is_object()) {
                auto message = first.find("message");
                if (message != first.end() && message->is_object()) {
                    auto content = message->find("content");
                    if (content != message->end() && content->is_string())
                        return parse_output(content->get_ref<const std::string&>());
                }
            }
        }
    }
    // The reader has already refused deep nesting, so writing the value back is safe; the cut
    // keeps a large reply from filling the message.
    return util::err(error::TranslateError::BadResponse(
        util::excerpt(value.dump(-1, ' ', false, ordered_json::error_handler_t::replace))));
}

// An unexpected shape is no error: without a "data" array the list is empty, and entries without a
// string id are passed over. {"data":[{"id":"a"},{"id":5}]} gives just "a".
error::Result<std::vector<std::string>> list_models(const config::Config& config) {
    http::Request request = request_to(config, http::Method::Get, base_of(config) + "/models");
    auto sent = http::send(request);
    if (!sent) return util::err(unreachable(request, sent.error()));
    if (!is_success(sent->status)) return util::err(bad_status(*sent));

    auto reply = read_json(sent->body);
    if (!reply) return util::err(error::TranslateError::BadResponse(reply.error()));
    std::vector<std::string> ids;
    if (!reply->is_object()) return ids;
    auto data = reply->find("data");
    if (data == reply->end() || !data->is_array()) return ids;
    for (const auto& model : *data) {
        if (!model.is_object()) continue;
        auto id = model.find("id");
        if (id != model.end() && id->is_string()) ids.push_back(id->get<std::string>());
    }
    return ids;
}

// Asks for the model list but judges by the status alone, so a success with an unreadable body
// still counts as online. It can block for as long as the request time-out.
bool server_online(const config::Config& config) {
    auto sent = http::send(request_to(config, http::Method::Get, base_of(config) + "/models"));
    return sent && is_success(sent->status);
}

// Cannot fail: it tries the trimmed answer as JSON, then the part between the outermost braces,
// and finally takes the answer as plain translated text.
Translation parse_output(std::string_view answer) {
    std::size_t cut = answer.size();
    // find() gives npos, the largest size_t, for a marker that is absent, so the minimum ignores
    // it and the earliest marker present wins.
    for (std::string_view marker : kStopMarkers) cut = std::min(cut, answer.find(marker));
    std::string_view trimmed = util::trim(answer.substr(0, cut));

    if (auto whole = try_json(trimmed)) return *whole;
    // Gets past words or a code fence around the object: from `Sure: {"text":"Hi"} Done.` the
    // stretch from the first "{" to the last "}" is read and gives "Hi".
    auto open = trimmed.find('{');
    auto close = trimmed.rfind('}');
    if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
        if (auto inner = try_json(trimmed.substr(open, close - open + 1))) return *inner;
    }
    return Translation{std::string(trimmed), "auto"};
}

// Accepts only an object with a string under "text"; anything else gives nothing, so that
// parse_output moves on to its next attempt. A missing "src", or one that is not a string, leaves
// the source as "auto".
std::optional<Translation> try_json(std::string_view text) {
    if (!util::json_nesting_within(text)) return std::nullopt;
    auto value = ordered_json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    auto found = value.find("text");
    if (found == value.end() || !found->is_string()) return std::nullopt;
    Translation translation{found->get<std::string>(), "auto"};
    auto src = value.find("src");
    if (src != value.end() && src->is_string()) translation.src = src->get<std::string>();
    return translation;
}

std::chrono::milliseconds request_timeout() { return std::chrono::milliseconds(g_timeout_ms.load()); }

// The exchange stores the new value and fetches the old one in a single step. Since the value is
// process-wide, requests built on other threads in the meantime get this time-out too.
ScopedRequestTimeout::ScopedRequestTimeout(std::chrono::milliseconds timeout)
    : previous_(g_timeout_ms.exchange(timeout.count())) {}

// Scopes must end in the reverse order of their start. With 60000 in force, A setting 5000 and
// then B setting 1000, B puts back 5000 and A 60000; were A to end first, B would leave 5000
// behind.
ScopedRequestTimeout::~ScopedRequestTimeout() { g_timeout_ms.store(previous_.count()); }

}  // namespace client
