#pragma once
// A fake remote-access relay on a free loopback port, speaking our client's side of the
// exchange: POST /v1/connect with the bearer token (200 {"public_base"} for the token it was
// made with, 401 otherwise), long polls of GET /v1/next (held for two seconds, then 204, when
// there is nothing to hand out), and POST /v1/reply/{id}. Its public side is forward(): a request as a remote
// client would send it, handed to the connected server and answered with its reply.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_http_server.hpp"

namespace fakes {

class FakeRelay : public FakeHttpServer {
public:
    explicit FakeRelay(std::string token);
    ~FakeRelay() override;

    std::string base() const { return origin(); }
    // What /v1/connect hands out as the server's public address.
    std::string public_base() const { return origin() + "/public/abc"; }
    // From now on /v1/connect answers `status` (with no body) whatever the token.
    void refuse_connections(int status);
    // From now on /v1/next answers `status` with an empty body at once, as a relay that holds
    // no poll (204, 200) or fails (500) would. 0 goes back to long polls.
    void answer_polls_at_once(int status);

    struct Answer {
        int status = 0;
        nlohmann::json headers;
        std::string body;
    };
    // Hands the request to the server polling /v1/next and waits (at most `limit`) for its reply.
    std::optional<Answer> forward(std::string method, std::string path, std::vector<std::pair<std::string, std::string>> headers,
                                  std::string body, std::chrono::seconds limit = std::chrono::seconds(30));
    // Hands out `task` exactly as given, whatever it holds, as the next answer to /v1/next.
    // With an `id`, waits (at most `limit`) for the reply posted to /v1/reply/{id}.
    std::optional<Answer> hand_out(std::string task, const std::string& id = {},
                                   std::chrono::seconds limit = std::chrono::seconds(30));

private:
    struct Queue;
    std::shared_ptr<Queue> queue_;
};

}  // namespace fakes
