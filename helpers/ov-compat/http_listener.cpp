/*
 * Adapts the shared loopback listener to Api: each request is copied into an ApiRequest, answered,
 * and its reply moved back into the listener's type. Requests the listener could not accept take
 * the same path, so their errors also have the endpoint's form.
 */
#include "http_listener.hpp"

namespace compat_server {

namespace {

ApiRequest to_api(const loopback::Request& request) {
    ApiRequest api;
    api.method = request.method;
    api.path = request.path;
    api.query = request.query;
    api.headers = request.headers;
    api.body = request.body;
    return api;
}

loopback::Reply to_reply(ApiReply reply) {
    return loopback::Reply{reply.status, std::move(reply.headers), std::move(reply.body), std::move(reply.content_type), reply.keyed};
}

loopback::Limits limits_for(const Api& api) {
    loopback::Limits limits;
    limits.max_body = kMaxBody;
    limits.workers = 32;
    // The probe that tells our server from another program answers beside any translations.
    limits.quick = [](const loopback::Request& request) { return request.path == "/health"; };
    // Outside LAN mode the listener's own default for this limit stays in force.
    if (api.settings().lan) limits.per_address = loopback::kMaxPerAddress;
    return limits;
}

}  // namespace

// The handler keeps a reference to api, which must outlive this listener; the limits are computed
// once, here.
HttpListener::HttpListener(Api& api)
    : listener_(
          [&api](const loopback::Request& request) {
              ApiRequest given = to_api(request);
              // 413 is tested first because too_large supplies its own message, while other
              // problems pass theirs on.
              if (request.problem_status == 413) return to_reply(api.too_large(given));
              if (request.problem_status != 0) return to_reply(api.refuse(given, request.problem_status, request.problem));
              return to_reply(api.handle(given));
          },
          limits_for(api)) {}

std::string HttpListener::bind(const std::string& host, std::uint16_t port) { return listener_.bind(host, port); }

void HttpListener::serve() { listener_.serve(); }

void HttpListener::stop() { listener_.stop(); }

}  // namespace compat_server
