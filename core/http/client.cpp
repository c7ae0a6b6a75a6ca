#include "http/client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "util/text.hpp"

namespace http {

namespace {

// Idle easy handles kept for reuse. Each handle keeps its own connection cache, so a thread
// that sends request after request gets the same handle back (last in, first out) and with
// it the open connection. libcurl does not support one connection cache shared by
// concurrent threads, so the share object carries only what it can share safely: resolved
// names and TLS sessions.
constexpr std::size_t kMaxIdleHandles = 16;
constexpr long kMaxRedirects = 10;

[[noreturn]] void fatal(const char* what) {
    std::fprintf(stderr, "orvane: cannot build the HTTP client: %s\n", what);
    std::abort();
}

class Client {
public:
    Client() {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) fatal("curl_global_init failed");
        share_ = curl_share_init();
        if (share_ == nullptr) fatal("curl_share_init failed");
        bool ok = curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Client::lock) == CURLSHE_OK &&
                  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Client::unlock) == CURLSHE_OK &&
                  curl_share_setopt(share_, CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
                  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
                  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
        if (!ok) fatal("curl_share_setopt failed");
    }

    // Never destroyed: requests may still run on other threads while the process exits.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    CURL* take() {
        {
            std::lock_guard lock(idle_mutex_);
            if (!idle_.empty()) {
                CURL* handle = idle_.back();
                idle_.pop_back();
                return handle;
            }
        }
        return curl_easy_init();
    }

    void give_back(CURL* handle) {
        std::lock_guard lock(idle_mutex_);
        if (idle_.size() < kMaxIdleHandles) {
            idle_.push_back(handle);
            return;
        }
        curl_easy_cleanup(handle);
    }

    CURLSH* share() const { return share_; }

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Client*>(self)->share_mutexes_.at(static_cast<std::size_t>(data)).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Client*>(self)->share_mutexes_.at(static_cast<std::size_t>(data)).unlock();
    }

    CURLSH* share_ = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> share_mutexes_;
    std::mutex idle_mutex_;
    std::vector<CURL*> idle_;
};

Client& shared_client() {
    static std::once_flag once;
    static Client* client = nullptr;
    std::call_once(once, [] { client = new Client(); });
    return *client;
}

bool has_control_break(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Where one transfer's reply goes: the headers into `response`, the body either appended to
// it or handed chunk by chunk to a streaming receiver.
struct Sink {
    Response* response;
    std::size_t max_body = 0;
    bool too_large = false;
    CURL* curl = nullptr;
    const StreamReceiver* receiver = nullptr;
    bool head_told = false;
    bool stopped = false;

    // Tells the receiver the status and headers once, before the first chunk (or at the end
    // for an empty body). False when the receiver wants no more.
    bool tell_head() {
        if (head_told || receiver == nullptr) return !stopped;
        head_told = true;
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        response->status = static_cast<int>(status);
        if (receiver->on_head && !receiver->on_head(*response)) stopped = true;
        return !stopped;
    }
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    if (sink->response->body.size() + size * count > sink->max_body) {
        sink->too_large = true;
        return 0;  // aborts the transfer
    }
    try {
        if (sink->receiver != nullptr) {
            if (!sink->tell_head()) return 0;
            if (sink->receiver->on_chunk && !sink->receiver->on_chunk(std::string_view(data, size * count))) {
                sink->stopped = true;
                return 0;
            }
            return size * count;
        }
        sink->response->body.append(data, size * count);
    } catch (...) {
        return 0;  // aborts the transfer; reported as a write error
    }
    return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    std::string_view line(data, size * count);
    try {
        // A status line starts the headers of another reply (after a redirect or a 100).
        if (line.starts_with("HTTP/")) {
            sink->response->headers.clear();
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            sink->response->headers.emplace_back(std::string(trim_blanks(line.substr(0, colon))),
                                                 std::string(trim_blanks(line.substr(colon + 1))));
        }
    } catch (...) {
        return 0;
    }
    return size * count;
}

TransportError::Kind kind_of(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_CONNECT: return TransportError::Kind::Refused;
        case CURLE_OPERATION_TIMEDOUT: return TransportError::Kind::TimedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return TransportError::Kind::NameNotFound;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT: return TransportError::Kind::InvalidRequest;
        default: return TransportError::Kind::Other;
    }
}

const char* method_name(Method method) {
    switch (method) {
        case Method::Get: return "GET";
        case Method::Post: return "POST";
        case Method::Put: return "PUT";
        case Method::Patch: return "PATCH";
        case Method::Delete: return "DELETE";
    }
    return "GET";
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    bool add(const std::string& line) {
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (next == nullptr) return false;
        list = next;
        return true;
    }
};

// Returns a handle to the pool whatever way the request ends.
struct Lease {
    Client& client;
    CURL* handle;
    ~Lease() {
        if (handle != nullptr) client.give_back(handle);
    }
};

std::optional<TransportError> check(const Request& request) {
    auto invalid = [](std::string text) { return TransportError{TransportError::Kind::InvalidRequest, std::move(text)}; };
    if (has_control_break(request.url)) return invalid("the URL holds a line break or NUL");
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || has_control_break(name) || name.find(':') != std::string::npos)
            return invalid("bad header name '" + name + "'");
        if (has_control_break(value)) return invalid("the value of header '" + name + "' holds a line break or NUL");
    }
    if (request.bearer && has_control_break(*request.bearer))
        return invalid("the bearer token holds a line break or NUL");
    if (request.authorization && has_control_break(*request.authorization))
        return invalid("the authorization value holds a line break or NUL");
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> Response::header(std::string_view name) const {
    auto same = [](std::string_view a, std::string_view b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
            return lower(x) == lower(y);
        });
    };
    for (const auto& [key, value] : headers) {
        if (same(key, name)) return std::string_view(value);
    }
    return std::nullopt;
}

namespace {

Outcome perform(const Request& request, const StreamReceiver* receiver) {
    if (auto bad = check(request)) return util::err(std::move(*bad));

    Client& client = shared_client();
    Lease lease{client, client.take()};
    CURL* curl = lease.handle;
    if (curl == nullptr) return util::err(TransportError{TransportError::Kind::Other, "curl_easy_init failed"});
    // Clears the previous request's options; the handle keeps its open connections.
    curl_easy_reset(curl);

    Response response;
    Sink sink{&response, request.max_body, false, curl, receiver};
    std::array<char, CURL_ERROR_SIZE> error_text{};
    HeaderList headers;
    for (const auto& [name, value] : request.headers) {
        if (!headers.add(name + ": " + value))
            return util::err(TransportError{TransportError::Kind::Other, "out of memory"});
    }
    // libcurl would otherwise wait for a "100 Continue" before sending larger bodies.
    if (!headers.add("Expect:")) return util::err(TransportError{TransportError::Kind::Other, "out of memory"});

    long timeout_ms = static_cast<long>(std::max<std::chrono::milliseconds::rep>(1, request.timeout.count()));

    curl_easy_setopt(curl, CURLOPT_SHARE, client.share());
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text.data());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);

    if (request.bearer) {
        // libcurl's own bearer authentication is bound to the first host, port and scheme,
        // so a redirect elsewhere never receives the token.
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BEARER));
        curl_easy_setopt(curl, CURLOPT_XOAUTH2_BEARER, request.bearer->c_str());
    } else if (request.authorization) {
        // A custom header would go on to wherever a redirect points; the value is sent only on
        // the first request, and redirects are left unfollowed so it cannot reach another host.
        if (!headers.add("Authorization: " + *request.authorization))
            return util::err(TransportError{TransportError::Kind::Other, "out of memory"});
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    }

    if (request.method == Method::Get) {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        if (request.method != Method::Post) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method_name(request.method));
    }

    CURLcode code = curl_easy_perform(curl);
    // The buffers above die with this call; the pooled handle must not point at them.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    if (code != CURLE_OK && sink.too_large) {
        return util::err(TransportError{TransportError::Kind::Other, "the reply passed " + util::size_text(request.max_body)});
    }
    if (sink.stopped) return util::err(TransportError{TransportError::Kind::Stopped, "stopped by the receiver"});
    if (code != CURLE_OK) {
        std::string text = error_text[0] != '\0' ? std::string(error_text.data()) : curl_easy_strerror(code);
        return util::err(TransportError{kind_of(code), std::move(text)});
    }
    // An empty body never reached on_body: the receiver still learns the status first.
    if (receiver != nullptr && !sink.tell_head())
        return util::err(TransportError{TransportError::Kind::Stopped, "stopped by the receiver"});
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    return response;
}

}  // namespace

Outcome send(const Request& request) { return perform(request, nullptr); }

Outcome send_streaming(const Request& request, const StreamReceiver& receiver) {
    return perform(request, &receiver);
}

}  // namespace http
