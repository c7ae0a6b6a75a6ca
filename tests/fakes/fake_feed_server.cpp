/*
 * Maps feed and package names to paths on the inherited scripted server, so serving a name again
 * replaces its earlier reply.
 */
#include "fakes/fake_feed_server.hpp"

namespace fakes {

std::string FakeFeedServer::feed_url() const { return url_of("latest.json"); }

std::string FakeFeedServer::url_of(const std::string& name) const { return origin() + "/" + name; }

void FakeFeedServer::serve_feed(std::string body) { on("/latest.json", Reply::with(200, std::move(body))); }

void FakeFeedServer::serve_file(const std::string& name, std::string bytes, bool with_length) {
    Reply reply = Reply::with(200, std::move(bytes), "application/octet-stream");
    // Makes the base server send chunks, so the client cannot learn the size beforehand.
    reply.without_length = !with_length;
    on("/" + name, std::move(reply));
}

}  // namespace fakes
