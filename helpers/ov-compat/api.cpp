/*
 * Serves one translator behind three HTTP dialects, DeepL's, Papago's and MCP's JSON-RPC, beside a
 * health check that needs no key. Api::handle checks host and origin, routes by path and method,
 * then adds the headers for a calling page and notes in the reply's keyed whether the request
 * carried the key. Each translating endpoint checks the key before it looks at the body, turns the
 * caller's language names into our codes, makes one Translator::translate call and dresses the
 * Outcome in its own reply shape. Errors take the shape of the path's dialect, also in too_large
 * and refuse, which answer without going through handle.
 */
#include "api.hpp"

#include <algorithm>
#include <array>

#include "codes.hpp"
#include "fields.hpp"
#include "request_checks.hpp"
#include "util/hmac.hpp"
#include "util/json_guard.hpp"

namespace compat_server {

namespace {

using json = nlohmann::ordered_json;

// Newest first: rpc offers the front entry to a client that asks for a version not listed. mcp
// accepts the MCP-Protocol-Version header against the same list, so dropping an entry turns
// requests that name it there into a 400.
constexpr std::array<const char*, 4> kMcpVersions = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

// dump throws on a string that is not valid UTF-8, so texts and messages must be valid before they
// are put into a body.
ApiReply json_reply(int status, const json& body) {
    ApiReply reply;
    reply.status = status;
    reply.body = body.dump();
    return reply;
}

ApiReply deepl_error(int status, std::string message) { return json_reply(status, json{{"message", std::move(message)}}); }

// The status appears twice, as the HTTP status and as a string in the body: 401 gives "errorCode":
// "401".
ApiReply papago_error(int status, std::string message) {
    return json_reply(status, json{{"errorCode", std::to_string(status)}, {"errorMessage", std::move(message)}});
}

// The answer to a body that cannot be read, made by the endpoint's own error form.
std::optional<ApiReply> body_refusal(BodyProblem problem, ApiReply (*error)(int, std::string)) {
    switch (problem) {
        case BodyProblem::Multipart:
            return error(415, "multipart/form-data is not supported: send JSON or form fields");
        case BodyProblem::Malformed:
            return error(400, "the body is not valid JSON or form fields in UTF-8");
        case BodyProblem::NotObject:
            return error(400, "the JSON body must be an object");
        case BodyProblem::None:
            break;
    }
    return std::nullopt;
}

ApiReply rpc_reply(int status, const json& body) { return json_reply(status, body); }

// Takes a refusal already written in the endpoint's error form and adds what HTTP asks of a 405,
// the Allow header with the methods that would work.
ApiReply method_not_allowed(const char* allow, ApiReply reply) {
    reply.status = 405;
    reply.headers.emplace_back("Allow", allow);
    return reply;
}

enum class Form { Plain, DeepL, Papago, Mcp };

// Matches by prefix, so an unknown path such as /v2/other still gets its 404 in the form a DeepL
// client can read. /mcp must match exactly; "/mcp/" counts as Plain.
Form form_of(std::string_view path) {
    if (path.starts_with("/v2/")) return Form::DeepL;
    if (path.starts_with("/v1/papago/")) return Form::Papago;
    if (path == "/mcp") return Form::Mcp;
    return Form::Plain;
}

// Plain has no shape of its own and shares DeepL's {"message"}. The MCP form carries a null id,
// since the request's own id has not been read at this point.
ApiReply error_in_form(Form form, int status, std::string message) {
    switch (form) {
        case Form::Papago:
            return papago_error(status, std::move(message));
        case Form::Mcp:
            return rpc_reply(status, rpc_error(nullptr, -32600, std::move(message)));
        default:
            return deepl_error(status, std::move(message));
    }
}

// The name must stay equal to the one rpc compares in tools/call. In nlohmann's brace lists, items
// that are all pairs led by a string make an object; "required" holds two plain strings and so
// becomes an array, as JSON Schema wants.
json tool_description() {
    return json{
        {"name", "translate-text"},
        {"description", "Translate a text on this computer. Returns only the translation."},
        {"inputSchema",
         {{"type", "object"},
          {"properties",
           {{"text", {{"type", "string"}, {"description", "The text to translate"}}},
            {"target_lang", {{"type", "string"}, {"description", "Target language code, e.g. FR, de, zh-TW"}}},
            {"source_lang", {{"type", "string"}, {"description", "Source language code; omit to detect it"}}}}},
          {"required", {"text", "target_lang"}}}},
    };
}

}  // namespace

std::optional<std::string> ApiRequest::header(std::string_view name) const { return loopback::header_value(headers, name); }

// The first field of that name wins. A query that cannot be parsed gives nothing, just as an
// absent name does, so callers cannot tell the two apart.
std::optional<std::string> query_value(std::string_view query, std::string_view name) {
    auto fields = parse_form(query);
    if (!fields) return std::nullopt;
    for (const auto& [key, value] : *fields) {
        if (key == name) return value;
    }
    return std::nullopt;
}

nlohmann::ordered_json rpc_error(const nlohmann::json& id, int code, std::string message) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", std::move(message)}}}};
}

Api::Api(ApiSettings settings, Translator& translator) : settings_(std::move(settings)), translator_(translator) {}

bool Api::key_matches(std::string_view given) const { return util::same_secret(given, settings_.key); }

// The scheme is compared with its case and its trailing space, and what follows is the key:
// "DeepL-Auth-Key abc" gives "abc". A missing header becomes an empty string, which fails the
// prefix test.
bool Api::deepl_key_given(const ApiRequest& request) const {
    auto auth = request.header("Authorization").value_or("");
    constexpr std::string_view scheme = "DeepL-Auth-Key ";
    return auth.starts_with(scheme) && key_matches(std::string_view(auth).substr(scheme.size()));
}

// There is one key, so the id and the secret must both equal it. They must also come from the same
// pair of headers: an id from one pair with a secret from the other does not count.
bool Api::papago_key_given(const ApiRequest& request) const {
    auto pair_matches = [&](const char* id_name, const char* secret_name) {
        auto id = request.header(id_name);
        auto secret = request.header(secret_name);
        return id && secret && key_matches(*id) && key_matches(*secret);
    };
    return pair_matches("X-NCP-APIGW-API-KEY-ID", "X-NCP-APIGW-API-KEY") || pair_matches("X-Naver-Client-Id", "X-Naver-Client-Secret");
}

// A Bearer header decides alone: when it holds a wrong key, auth_key in the query is not tried.
// The query is read only when the header is absent or uses another scheme.
bool Api::mcp_key_given(const ApiRequest& request) const {
    auto auth = request.header("Authorization").value_or("");
    std::optional<std::string> given = auth.starts_with("Bearer ") ? auth.substr(7) : query_value(request.query, "auth_key");
    return given && key_matches(*given);
}

// The limit is enforced by the caller; the figure in the message has to be changed along with it.
ApiReply Api::too_large(const ApiRequest& request) const {
    return error_in_form(form_of(request.path), 413, "the request body is larger than 128 KiB");
}

ApiReply Api::refuse(const ApiRequest& request, int status, std::string message) const {
    return error_in_form(form_of(request.path), status, std::move(message));
}

ApiReply Api::handle(const ApiRequest& request) {
    const Form form = form_of(request.path);
    const loopback::Served served{settings_.port, settings_.lan, settings_.page_origin};
    // This comes before routing, so it covers preflights and the health check too. A refusal
    // returns at once, without the allow_page step and without keyed being worked out.
    if (auto refused = loopback::check_host_and_origin(request.headers, served, !request.via_relay))
        return error_in_form(form, refused->status, refused->text);
    auto origin = request.header("Origin");

    ApiReply reply;
    // A preflight is answered for whatever path it names and without a key, because browsers send
    // it without the credentials of the request to come.
    if (request.method == "OPTIONS") {
        reply.status = 204;
        reply.content_type.clear();
        // A browser holds back the real request unless its key headers are named here, so a header
        // added to the key checks belongs in this list too. The answer may be reused for 600
        // seconds, ten minutes.
        if (origin) {
            reply.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
            reply.headers.emplace_back("Access-Control-Allow-Headers",
                                       "Authorization, Content-Type, X-NCP-APIGW-API-KEY-ID, X-NCP-APIGW-API-KEY, "
                                       "X-Naver-Client-Id, X-Naver-Client-Secret");
            reply.headers.emplace_back("Access-Control-Max-Age", "600");
        }
    } else if (request.path == "/health") {
        if (request.method != "GET") {
            reply = method_not_allowed("GET, OPTIONS", deepl_error(405, "use GET"));
        } else {
            json body{{"ok", true}};
            // The proof is an HMAC of the caller's nonce under the key, so a caller that knows the
            // key can tell that this server holds it too without either side sending it. A nonce
            // over 256 bytes is passed over: the reply is still 200 with "ok", but has no "proof".
            if (auto nonce = query_value(request.query, "nonce"); nonce && nonce->size() <= 256)
                body["proof"] = util::hmac_sha256_hex(settings_.key, *nonce);
            reply = json_reply(200, body);
        }
    } else if (request.path == "/v2/usage") {
        reply = request.method == "GET" || request.method == "POST" ? deepl_usage(request)
                                                                    : method_not_allowed("GET, POST, OPTIONS", deepl_error(405, "use GET or POST"));
    } else if (request.path == "/v2/translate") {
        reply = request.method == "POST" ? deepl_translate(request)
                                         : method_not_allowed("POST, OPTIONS", deepl_error(405, "use POST"));
    } else if (request.path == "/v1/papago/n2mt") {
        reply = request.method == "POST" ? papago(request) : method_not_allowed("POST, OPTIONS", papago_error(405, "use POST"));
    } else if (request.path == "/mcp") {
        reply = request.method == "POST"
                    ? mcp(request)
                    : method_not_allowed("POST, OPTIONS", rpc_reply(405, rpc_error(nullptr, -32600, "use POST")));
    } else {
        reply = error_in_form(form, 404, "not found");
    }
    // Done after routing so that error replies go through it as well; a page could not read the
    // reason for a 403 or 404 otherwise.
    if (origin) loopback::allow_page(reply.headers, served);
    // Works from the form and not from the outcome, so a request with the right key counts as
    // keyed even when it ended in a 404, a 405 or a failed translation.
    switch (form) {
        case Form::DeepL:
            reply.keyed = deepl_key_given(request);
            break;
        case Form::Papago:
            reply.keyed = papago_key_given(request);
            break;
        case Form::Mcp:
            reply.keyed = mcp_key_given(request);
            break;
        case Form::Plain:
            break;
    }
    return reply;
}

ApiReply Api::deepl_usage(const ApiRequest& request) {
    if (!deepl_key_given(request)) return deepl_error(403, "Authorization failed: wrong or missing key");
    return json_reply(200, json{{"character_count", translator_.characters()}, {"character_limit", 1000000000000LL}});
}

ApiReply Api::deepl_translate(const ApiRequest& request) {
    if (!deepl_key_given(request)) return deepl_error(403, "Authorization failed: wrong or missing key");

    Fields fields = read_fields(request.header("Content-Type").value_or(""), request.body);
    if (auto refused = body_refusal(fields.problem, deepl_error)) return *refused;
    // An empty tag_handling counts as not given; any other value is refused rather than ignored.
    if (auto tags = fields.first("tag_handling"); tags && !tags->empty())
        return deepl_error(400, "tag_handling is not supported: markup would be translated as text");
    std::vector<std::string> texts = fields.all("text");
    if (fields.has_non_string("text")) return deepl_error(400, "Parameter 'text' must be a string or a list of strings");
    if (texts.empty()) return deepl_error(400, "Parameter 'text' not specified");
    // The message spells out the number, so it must change together with kMaxTexts.
    if (texts.size() > kMaxTexts) return deepl_error(400, "Parameter 'text' holds more than 50 texts");
    auto target_given = fields.first("target_lang");
    if (!target_given || fields.has_non_string("target_lang"))
        return deepl_error(400, "Parameter 'target_lang' not specified");
    auto target = our_code(*target_given);
    if (!target) return deepl_error(400, "Value for 'target_lang' not supported");
    std::optional<std::string> source;
    auto source_given = fields.first("source_lang");
    // The dereference below relies on asks_detection answering true for an absent field. An empty
    // source is what tells the translator to detect the language.
    if (!asks_detection(source_given)) {
        source = our_code(*source_given);
        if (!source) return deepl_error(400, "Value for 'source_lang' not supported");
    }

    Outcome outcome = translator_.translate(texts, *target, source);
    if (outcome.kind == Outcome::Kind::TimedOut) return deepl_error(504, "the translation took too long");
    if (outcome.kind == Outcome::Kind::Failed) return deepl_error(500, outcome.message);
    json list = json::array();
    // Each text reports its own source, since with detection the texts of one request may differ
    // in language.
    for (const auto& text : outcome.texts)
        list.push_back(json{{"detected_source_language", deepl_code(text.source)}, {"text", text.text}});
    return json_reply(200, json{{"translations", std::move(list)}});
}

ApiReply Api::papago(const ApiRequest& request) {
    if (!papago_key_given(request)) return papago_error(401, "Authentication failed: wrong or missing key");

    Fields fields = read_fields(request.header("Content-Type").value_or(""), request.body);
    if (auto refused = body_refusal(fields.problem, papago_error)) return *refused;
    std::vector<std::string> texts = fields.all("text");
    if (fields.has_non_string("text") || texts.size() != 1) return papago_error(400, "text must be one string");
    auto target_given = fields.first("target");
    if (!target_given || fields.has_non_string("target")) return papago_error(400, "target not specified");
    auto target = our_code(*target_given);
    if (!target) return papago_error(400, "Unsupported target language");
    std::optional<std::string> source;
    auto source_given = fields.first("source");
    if (!asks_detection(source_given)) {
        source = our_code(*source_given);
        if (!source) return papago_error(400, "Unsupported source language");
    }

    Outcome outcome = translator_.translate(texts, *target, source);
    if (outcome.kind == Outcome::Kind::TimedOut) return papago_error(504, "the translation took too long");
    if (outcome.kind == Outcome::Kind::Failed) return papago_error(500, outcome.message);
    // Our codes for Chinese go back in Papago's spelling: "zh" becomes "zh-CN" and "zh-tw" becomes
    // "zh-TW", while "fr" passes unchanged.
    auto papago_code = [](const std::string& code) {
        if (code == "zh") return std::string("zh-CN");
        if (code == "zh-tw") return std::string("zh-TW");
        return code;
    };
    // front() needs a Done outcome to hold a text, so the two returns for other kinds must stay
    // ahead of it. srcLangType comes from the outcome, which makes a detected language visible to
    // the caller.
    return json_reply(200, json{{"message",
                                 {{"result",
                                   {{"srcLangType", papago_code(outcome.texts.front().source)},
                                    {"tarLangType", papago_code(*target)},
                                    {"translatedText", outcome.texts.front().text}}}}}});
}

ApiReply Api::mcp(const ApiRequest& request) {
    if (!mcp_key_given(request)) {
        ApiReply reply = rpc_reply(401, rpc_error(nullptr, -32001, "Unauthorized: wrong or missing key"));
        reply.headers.emplace_back("WWW-Authenticate", "Bearer");
        return reply;
    }
    if (media_type(request.header("Content-Type").value_or("")) != "application/json")
        return rpc_reply(415, rpc_error(nullptr, -32600, "send application/json"));
    if (auto version = request.header("MCP-Protocol-Version")) {
        if (std::find(kMcpVersions.begin(), kMcpVersions.end(), *version) == kMcpVersions.end())
            return rpc_reply(400, rpc_error(nullptr, -32600, "unsupported MCP-Protocol-Version"));
    }
    // Nesting is bounded before the reader builds anything: answering or dropping a deeply
    // nested value would recurse once per level.
    nlohmann::json message(nlohmann::json::value_t::discarded);
    // The message starts out discarded and parse, told not to throw, gives discarded on bad
    // syntax, so a body nested too deeply and a malformed one share the parse error below.
    if (util::json_nesting_within(request.body)) message = nlohmann::json::parse(request.body, nullptr, false);
    if (message.is_discarded()) return rpc_reply(400, rpc_error(nullptr, -32700, "Parse error"));
    auto answer = rpc(message);
    // rpc gives nothing for a notification, which is acknowledged with 202 and no body, hence no
    // content type.
    if (!answer) {
        ApiReply accepted;
        accepted.status = 202;
        accepted.content_type.clear();
        return accepted;
    }
    // Only an invalid request becomes HTTP 400. An unknown method (-32601) or bad params (-32602)
    // is a proper JSON-RPC answer and goes out with 200.
    bool invalid = answer->contains("error") && (*answer)["error"]["code"] == -32600;
    return rpc_reply(invalid ? 400 : 200, *answer);
}

// Answers one message, or nothing for a notification. The object check must come first, because
// value() throws on any other type.
std::optional<nlohmann::ordered_json> Api::rpc(const nlohmann::json& message) {
    if (message.is_array()) return rpc_error(nullptr, -32600, "Invalid Request: batches are not supported");
    if (!message.is_object()) return rpc_error(nullptr, -32600, "Invalid Request");
    auto id_at = message.find("id");
    nlohmann::json id = id_at == message.end() ? nlohmann::json(nullptr) : *id_at;
    // An id may be absent, a string or an integer; null and 1.5 are refused. An id that fails this
    // is not echoed: the error carries null in its place.
    const bool valid_id = id_at == message.end() || id.is_string() || id.is_number_integer();
    auto method_at = message.find("method");
    if (!valid_id || message.value("jsonrpc", nlohmann::json()) != "2.0" || method_at == message.end() ||
        !method_at->is_string())
        return rpc_error(valid_id ? id : nlohmann::json(nullptr), -32600, "Invalid Request");
    // Tested only after the checks above, so a malformed message without an id still gets an
    // error. A valid one ends here whatever its method: a tools/call without an id translates
    // nothing.
    if (id_at == message.end()) return std::nullopt;  // a notification: nothing to answer

    const std::string method = method_at->get<std::string>();
    const nlohmann::json params = message.value("params", nlohmann::json::object());
    auto result = [&](json value) { return json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(value)}}; };

    if (method == "initialize") {
        // A listed version is echoed and anything else gets the newest: "2025-03-26" returns
        // itself, "2023-01-01" returns "2025-11-25". Missing or odd params are no error here.
        std::string version = kMcpVersions.front();
        if (params.is_object()) {
            auto asked = params.find("protocolVersion");
            if (asked != params.end() && asked->is_string() &&
                std::find(kMcpVersions.begin(), kMcpVersions.end(), asked->get<std::string>()) != kMcpVersions.end())
                version = asked->get<std::string>();
        }
        return result(json{{"protocolVersion", version},
                           {"capabilities", {{"tools", json::object()}}},
                           {"serverInfo", {{"name", "orvane"}, {"version", settings_.version}}}});
    }
    if (method == "ping") return result(json::object());
    if (method == "tools/list") return result(json{{"tools", json::array({tool_description()})}});
    if (method != "tools/call") return rpc_error(id, -32601, "Method not found: " + method);

    if (!params.is_object() || params.value("name", nlohmann::json()) != "translate-text")
        return rpc_error(id, -32602, "Unknown tool: only translate-text exists");
    const nlohmann::json arguments = params.value("arguments", nlohmann::json::object());
    // find is called only on an object; the test below checks the type again before it compares
    // the iterator, so arguments given as an array or a string end in the same -32602.
    auto text = arguments.is_object() ? arguments.find("text") : arguments.end();
    if (!arguments.is_object() || text == arguments.end() || !text->is_string())
        return rpc_error(id, -32602, "Invalid params: 'text' must be a string");
    auto target_at = arguments.find("target_lang");
    if (target_at == arguments.end() || !target_at->is_string())
        return rpc_error(id, -32602, "Invalid params: 'target_lang' must be a language code");
    auto target = our_code(target_at->get<std::string>());
    if (!target) return rpc_error(id, -32602, "Invalid params: 'target_lang' is not a language this computer knows");
    std::optional<std::string> source;
    // A null source_lang is treated as left out, which means detection; any other value that is
    // not a string is an error.
    if (auto source_at = arguments.find("source_lang"); source_at != arguments.end() && !source_at->is_null()) {
        if (!source_at->is_string()) return rpc_error(id, -32602, "Invalid params: 'source_lang' must be a string");
        std::optional<std::string> given = source_at->get<std::string>();
        if (!asks_detection(given)) {
            source = our_code(*given);
            if (!source) return rpc_error(id, -32602, "Invalid params: 'source_lang' is not a language this computer knows");
        }
    }

    Outcome outcome = translator_.translate({text->get<std::string>()}, *target, source);
    // A failed translation is a result with isError set, not a JSON-RPC error: the call itself was
    // valid, and MCP reports a tool's own failure this way so that the model can read the reason.
    if (outcome.kind != Outcome::Kind::Done) {
        std::string failure = outcome.kind == Outcome::Kind::TimedOut ? "the translation took too long" : outcome.message;
        return result(json{{"content", json::array({json{{"type", "text"}, {"text", failure}}})}, {"isError", true}});
    }
    return result(json{{"content", json::array({json{{"type", "text"}, {"text", outcome.texts.front().text}}})}});
}

}  // namespace compat_server
