#pragma once
// A fake update host on a free loopback port: the scripted server of fake_http_server.hpp
// serving a feed at /latest.json and packages beside it.

#include <string>

#include "fakes/fake_http_server.hpp"

namespace fakes {

class FakeFeedServer : public FakeHttpServer {
public:
    // origin() + "/latest.json".
    std::string feed_url() const;
    // origin() + "/" + name.
    std::string url_of(const std::string& name) const;

    // Serves `body` as the feed.
    void serve_feed(std::string body);
    // Serves `bytes` at /{name}, with a Content-Length or in chunked encoding without one.
    void serve_file(const std::string& name, std::string bytes, bool with_length = true);
};

}  // namespace fakes
